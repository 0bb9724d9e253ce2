#pragma once

#include <QString>

namespace platform {

// What tells one file from another, and whether it changed: links are followed.
struct FileIdentity
{
    bool exists = false;
    bool regular = false; // a plain file, not a folder, device or pipe
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 modifiedNs = 0; // last change of the contents, nanoseconds since the epoch
};

FileIdentity fileIdentity(const QString& path);

// Whether the two paths name one and the same file (a link, a second hard link, or the same
// name written twice). False when either does not exist.
bool isSameFile(const QString& a, const QString& b);

} // namespace platform
