#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <climits>
#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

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

// A file with some contents, its folders made first.
inline bool makeFile(const QString& path)
{
    return QDir().mkpath(QFileInfo(path).path()) && write(path, "x");
}

// A copy of the built program. On Windows FFmpeg's libraries come along: the program loads them
// from its own folder only.
inline bool copyProgram(const QString& program, const QString& copy)
{
    if (!QFile::copy(program, copy))
        return false;
#ifdef Q_OS_WIN
    const QDir from = QFileInfo(program).dir();
    const QDir to = QFileInfo(copy).dir();
    for (const QString& library :
         from.entryList({QStringLiteral("av*-*.dll"), QStringLiteral("sw*-*.dll")}, QDir::Files)) {
        if (!to.exists(library) && !QFile::copy(from.filePath(library), to.filePath(library)))
            return false;
    }
#endif
    return true;
}

// The program's file name as the system names programs: tonewright.exe on Windows, where a
// name without it does not start.
inline QString programFileName()
{
#ifdef Q_OS_WIN
    return QStringLiteral("tonewright.exe");
#else
    return QStringLiteral("tonewright");
#endif
}

// A second name for the same file: a symbolic link on Linux; on Windows, where making one takes
// a privilege and QFile::link makes a shortcut file, a hard link.
inline bool secondName(const QString& target, const QString& name)
{
#ifdef Q_OS_WIN
    return ::CreateHardLinkW(
        reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(name).utf16()),
        reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(target).utf16()), nullptr);
#else
    return QFile::link(target, name);
#endif
}

#ifdef Q_OS_WIN
// A folder in which no new file can be made: its access list denies everyone adding files or
// folders. Wine keeps access lists without applying them; there the Linux root's /proc/self,
// where nothing can be made either, stands in.
inline QString unwritableFolder(const QString& candidate)
{
    QDir().mkpath(candidate);
    QProcess::execute(QStringLiteral("icacls"),
                      {QDir::toNativeSeparators(candidate), QStringLiteral("/deny"),
                       QStringLiteral("*S-1-1-0:(AD,WD)")});
    QFile probe(candidate + QStringLiteral("/probe.tmp"));
    if (!probe.open(QIODevice::WriteOnly))
        return candidate;
    probe.close();
    probe.remove();
    return QStringLiteral("Z:/proc/self");
}
#else
// What follows works with POSIX's own means: signals, permission bits, raw byte names and
// descriptor-relative calls. Windows has none of them, and tests that need them say so there.

// Whether the process catches the signal yet, from the kernel's own account of it.
inline bool catchesSignal(qint64 pid, int number)
{
    const QByteArray status = read(QStringLiteral("/proc/%1/status").arg(pid));
    for (const QByteArray& line : status.split('\n')) {
        if (line.startsWith("SigCgt:"))
            return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (number - 1) & 1) != 0;
    }
    return false;
}

// A copy of the program as <folder>/app/tonewright, and <folder>/home with update notices off,
// so that the copy started with that home never contacts the real service from a test. The
// copy's path, empty when it could not be made.
inline QString programCopyWithQuietHome(const QString& folder, const QString& program)
{
    const QString copy = folder + QStringLiteral("/app/tonewright");
    const QString config = folder + QStringLiteral("/home/.config/ORVANTE");
    if (!QDir().mkpath(folder + QStringLiteral("/app")) || !copyProgram(program, copy) ||
        !QDir().mkpath(config) ||
        !write(config + QStringLiteral("/Tonewright.conf"), "[Settings]\nShowUpdate=0\n"))
        return QString();
    return copy;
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

inline void removeTreeAt(int parent, const char* name);

// QTemporaryDir cannot remove names Qt cannot represent, nor paths too long for the system;
// this goes first and removes all.
class RawCleanup
{
public:
    explicit RawCleanup(const QString& folder) : m_folder(QFile::encodeName(folder)) {}
    ~RawCleanup() { removeTreeAt(AT_FDCWD, m_folder.constData()); }
    RawCleanup(const RawCleanup&) = delete;
    RawCleanup& operator=(const RawCleanup&) = delete;

private:
    QByteArray m_folder;
};

// Removes a tree below a folder by descriptors, so that paths too long for the system go too.
inline void removeTreeAt(int parent, const char* name)
{
    const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    if (fd >= 0) {
        if (DIR* dir = ::fdopendir(fd)) {
            QList<QByteArray> names;
            while (const dirent* entry = ::readdir(dir)) {
                if (qstrcmp(entry->d_name, ".") != 0 && qstrcmp(entry->d_name, "..") != 0)
                    names << entry->d_name;
            }
            for (const QByteArray& inner : std::as_const(names))
                removeTreeAt(::dirfd(dir), inner.constData());
            ::closedir(dir);
        }
        ::unlinkat(parent, name, AT_REMOVEDIR);
    } else {
        ::unlinkat(parent, name, 0);
    }
}

// Makes folder/name/name/... as deep as the system lets a folder's path be, and in the last one a
// media file and a folder whose paths are just too long; answers those two paths.
inline QStringList makeTooDeepTree(const QString& folder, const QString& name)
{
    QString path = folder;
    int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    while (fd >= 0 && QFile::encodeName(path + '/' + name).size() < PATH_MAX - 1) {
        const QByteArray encoded = QFile::encodeName(name);
        ::mkdirat(fd, encoded.constData(), 0755);
        const int inner = ::openat(fd, encoded.constData(), O_RDONLY | O_DIRECTORY);
        ::close(fd);
        fd = inner;
        path += '/' + name;
    }
    if (fd < 0)
        return {};
    const qsizetype free = PATH_MAX - QFile::encodeName(path + '/').size();
    const QString file = QString(free - 4, 'f') + ".mp4";
    const QString inner(free, 'd');
    const int made = ::openat(fd, QFile::encodeName(file).constData(), O_WRONLY | O_CREAT, 0644);
    const bool folderMade = ::mkdirat(fd, QFile::encodeName(inner).constData(), 0755) == 0;
    ::close(fd);
    if (made < 0 || !folderMade)
        return {};
    ::close(made);
    return {path + '/' + file, path + '/' + inner};
}
#endif

} // namespace testfiles
