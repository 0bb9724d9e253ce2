#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <fcntl.h>
#include <ftw.h>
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

// A file with some contents, its folders made first.
inline bool makeFile(const QString& path)
{
    return QDir().mkpath(QFileInfo(path).path()) && write(path, "x");
}

// Files and folders named with raw bytes, which QFile would take as UTF-8.
inline bool makeRawFile(const QByteArray& path)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    return fd >= 0 && ::close(fd) == 0;
}

inline bool makeRawFolder(const QByteArray& path)
{
    return ::mkdir(path.constData(), 0755) == 0;
}

// QTemporaryDir cannot remove names Qt cannot represent; this goes first and removes all.
class RawCleanup
{
public:
    explicit RawCleanup(const QString& folder) : m_folder(QFile::encodeName(folder)) {}
    ~RawCleanup()
    {
        ::nftw(
            m_folder.constData(),
            [](const char* path, const struct stat*, int, FTW*) { return ::remove(path); }, 16,
            FTW_DEPTH | FTW_PHYS);
    }
    RawCleanup(const RawCleanup&) = delete;
    RawCleanup& operator=(const RawCleanup&) = delete;

private:
    QByteArray m_folder;
};

} // namespace testfiles
