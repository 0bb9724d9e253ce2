#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <sys/stat.h>
#include <unistd.h>

// Small helpers for tests that work on real files.
namespace testfiles {

inline bool write(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

inline QByteArray read(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A folder in which no new file can be made. The owner's write bit is taken away; an
// administrator ignores that, so for one the folder is a read-only system folder instead.
inline QString unwritableFolder(const QString& candidate)
{
    QDir().mkpath(candidate);
    ::chmod(QFile::encodeName(candidate).constData(), 0555);
    if (::access(QFile::encodeName(candidate).constData(), W_OK) != 0)
        return candidate;
    return QStringLiteral("/proc/self");
}

} // namespace testfiles
