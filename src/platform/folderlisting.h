#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

namespace platform {

// One name in a folder, as the system lists it.
struct FolderEntry
{
    // The name. When validUtf8 is false it only looks like the real one (the bytes that are not
    // UTF-8 became replacement characters) and cannot be used to open anything.
    QString name;
    // Whether the system's name is valid UTF-8, which is what a QString can hold of a file name.
    // On Windows, whose names are UTF-16, whether it is whole UTF-16 (no lone surrogate).
    bool validUtf8 = true;
    // A folder, or a link that leads to one.
    bool isFolder = false;
    // A regular file, or a link that leads to one: the only kind that can be read without
    // waiting on whatever is at the other end (a FIFO, a socket, a device).
    bool isRegularFile = false;
};

// Which folder it is, whatever path or link leads there.
struct FolderId
{
    quint64 device = 0;
    quint64 inode = 0;

    bool operator==(const FolderId& other) const
    {
        return device == other.device && inode == other.inode;
    }
};

struct FolderListing
{
    // False when the folder cannot be read: missing, not a folder, not permitted, or its path
    // too long for the system.
    bool opened = false;
    // Why it could not be read, in the system's words.
    QString failure;
    // The path is longer than the system takes.
    bool pathTooLong = false;
    FolderId id;
    // In the system's order, without "." and "..", hidden names included.
    QList<FolderEntry> entries;
};

// The names in a folder, read from the system directly so that names Qt cannot represent are
// seen too, not silently dropped.
FolderListing listFolder(const QString& folder);

// Whether a path is longer than the system can open.
bool isPathTooLong(const QString& path);

} // namespace platform
