/*
 * Opens a file through a raw descriptor first, so its type is checked with fstat before Qt takes
 * it over.
 */
#include "platform/regularfile.h"

#include <QFile>
#include <QString>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

OpenResult openRegularFileForReading(QFile& file, QString* reason)
{
    // O_NONBLOCK keeps open from waiting for a FIFO's writer; O_NOCTTY keeps a terminal from
    // becoming the controlling one.
    const int fd = ::open(QFile::encodeName(file.fileName()).constData(),
                          O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        *reason = qt_error_string(errno);
        return OpenResult::Failed;
    }
    struct stat status;
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return OpenResult::NotRegular;
    }
    // On success AutoCloseHandle gives the descriptor to file, which closes it.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        *reason = file.errorString();
        return OpenResult::Failed;
    }
    return OpenResult::Opened;
}

} // namespace platform
