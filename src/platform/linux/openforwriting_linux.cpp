/*
 * Finds which of the given files any process holds open for writing by walking /proc. Each file
 * that stats is keyed by device and inode; every numbered process's descriptors are matched
 * against those keys with fstatat, and only a match has its fdinfo flags read for the access mode.
 * Several names of one file (hard links, or one path given twice) share a key, so one match marks
 * them all, and the walk ends early once the set holds as many names as were given.
 */
#include "platform/openforwriting.h"

#include <QFile>
#include <QHash>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

using FileKey = QPair<quint64, quint64>; // device and inode

// Whether /proc/<pid>/fdinfo/<fd> gives the descriptor a write access mode.
bool opensForWriting(const char* pid, const char* fd)
{
    char path[600];
    std::snprintf(path, sizeof path, "/proc/%s/fdinfo/%s", pid, fd);
    FILE* info = std::fopen(path, "re");
    if (!info)
        return false;
    char line[128];
    bool writing = false;
    while (std::fgets(line, sizeof line, info)) {
        if (std::strncmp(line, "flags:", 6) == 0) {
            // The flags field is printed in octal: 0100002 masked with O_ACCMODE leaves 2, which
            // is O_RDWR.
            const unsigned long flags = std::strtoul(line + 6, nullptr, 8);
            const unsigned long mode = flags & O_ACCMODE;
            writing = mode == O_WRONLY || mode == O_RDWR;
            break;
        }
    }
    std::fclose(info);
    return writing;
}

} // namespace

QSet<QString> filesOpenForWriting(const QStringList& files)
{
    QMultiHash<FileKey, QString> wanted;
    for (const QString& file : files) {
        struct stat status = {};
        if (::stat(QFile::encodeName(file).constData(), &status) == 0)
            wanted.insert({quint64(status.st_dev), quint64(status.st_ino)}, file);
    }
    QSet<QString> open;
    if (wanted.isEmpty())
        return open;
    DIR* processes = ::opendir("/proc");
    if (!processes)
        return open;
    while (const dirent* process = ::readdir(processes)) {
        // Only entries starting with a digit from 1 to 9 are process ids; self, thread-self and
        // the other names are skipped.
        if (process->d_name[0] < '1' || process->d_name[0] > '9')
            continue;
        char fdPath[300];
        std::snprintf(fdPath, sizeof fdPath, "/proc/%s/fd", process->d_name);
        // Another user's process, or one that ended meanwhile.
        DIR* descriptors = ::opendir(fdPath);
        if (!descriptors)
            continue;
        const int folder = ::dirfd(descriptors);
        while (const dirent* fd = ::readdir(descriptors)) {
            if (fd->d_name[0] == '.')
                continue;
            // Pipes, sockets and the like read as "pipe:[...]": only paths can be the files.
            char target[8];
            // Only the first byte is looked at, so eight suffice; readlinkat writes no closing
            // zero, which is why the length is checked before target[0].
            const ssize_t length = ::readlinkat(folder, fd->d_name, target, sizeof target);
            if (length <= 0 || target[0] != '/')
                continue;
            struct stat status = {};
            // Without AT_SYMLINK_NOFOLLOW this stats the file the descriptor refers to, not the
            // link in /proc.
            if (::fstatat(folder, fd->d_name, &status, 0) != 0)
                continue;
            const QStringList names =
                wanted.values({quint64(status.st_dev), quint64(status.st_ino)});
            // Names already marked need no second fdinfo read.
            if (names.isEmpty() || open.contains(names.first()) ||
                !opensForWriting(process->d_name, fd->d_name))
                continue;
            for (const QString& name : names)
                open.insert(name);
        }
        ::closedir(descriptors);
        // A file that failed to stat, or a name given twice, keeps the set short of files.size(),
        // and then every process is walked.
        if (open.size() == files.size())
            break;
    }
    ::closedir(processes);
    return open;
}

} // namespace platform
