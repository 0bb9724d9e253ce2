#include "platform/lockedfile.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

// Whether the path still names the open file: a clean-up may remove a name between its open and
// its lock.
bool pathNamesDescriptor(const QByteArray& path, int descriptor)
{
    struct stat opened;
    struct stat named;
    return ::fstat(descriptor, &opened) == 0 && ::lstat(path.constData(), &named) == 0 &&
           opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

} // namespace

LockedFile::~LockedFile()
{
    release();
}

bool LockedFile::create(const QString& path, int* error)
{
    release();
    const QByteArray name = QFile::encodeName(path);
    const int descriptor =
        ::open(name.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (descriptor < 0) {
        *error = errno;
        return false;
    }
    // Held by someone else already means a clean-up has it and is about to remove it.
    if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0 || !pathNamesDescriptor(name, descriptor)) {
        ::close(descriptor);
        *error = EAGAIN;
        return false;
    }
    m_handle = descriptor;
    return true;
}

void LockedFile::release()
{
    if (m_handle == -1)
        return;
    ::close(int(m_handle));
    m_handle = -1;
}

bool removeIfUnlocked(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    const int descriptor =
        ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (descriptor < 0)
        return false;
    struct stat info;
    bool removed = false;
    // Removed under the lock, and only the very file that was locked: its owner, should it lock
    // the file after this, finds its name gone and takes another.
    if (::fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode) &&
        ::flock(descriptor, LOCK_EX | LOCK_NB) == 0 && pathNamesDescriptor(name, descriptor))
        removed = ::unlink(name.constData()) == 0;
    ::close(descriptor);
    return removed;
}

namespace {

bool syncPath(const QString& path, int flags, int* error)
{
    // fsync flushes the file itself, whichever descriptor wrote to it.
    const int descriptor = ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC);
    if (descriptor < 0 || ::fsync(descriptor) != 0) {
        *error = errno;
        if (descriptor >= 0)
            ::close(descriptor);
        return false;
    }
    ::close(descriptor);
    return true;
}

} // namespace

bool syncFile(const QString& path, int* error)
{
    return syncPath(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK, error);
}

bool syncFolder(const QString& folder, int* error)
{
    return syncPath(folder, O_RDONLY | O_DIRECTORY, error);
}

} // namespace platform
