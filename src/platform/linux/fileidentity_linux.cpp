#include "platform/fileidentity.h"

#include <QFile>

#include <sys/stat.h>

namespace platform {

FileIdentity fileIdentity(const QString& path)
{
    FileIdentity identity;
    struct stat info;
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &info) != 0)
        return identity;
    identity.exists = true;
    identity.regular = S_ISREG(info.st_mode);
    identity.device = info.st_dev;
    identity.inode = info.st_ino;
    identity.size = info.st_size;
    identity.modifiedNs = qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    return identity;
}

bool isSameFile(const QString& a, const QString& b)
{
    const FileIdentity first = fileIdentity(a);
    const FileIdentity second = fileIdentity(b);
    return first.exists && second.exists && first.device == second.device &&
           first.inode == second.inode;
}

} // namespace platform
