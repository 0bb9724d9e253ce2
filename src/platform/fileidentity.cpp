#include "platform/fileidentity.h"

namespace platform {

// The same on every system: each gives its own identity in fileIdentity().
bool isSameFile(const QString& a, const QString& b)
{
    const FileIdentity first = fileIdentity(a);
    const FileIdentity second = fileIdentity(b);
    return first.exists && second.exists && first.device == second.device &&
           first.inode == second.inode;
}

} // namespace platform
