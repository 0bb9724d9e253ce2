#pragma once

#include <QString>
#include <QtGlobal>

namespace platform {

// A file this program is writing, held under an exclusive lock for as long as this object holds
// it (an advisory lock on Linux, an open handle that shares nothing on Windows), so that a
// clean-up by another run (or another copy of the program) can tell it from one left behind by a
// program that was killed. The lock goes with the program, however it ends.
class LockedFile
{
public:
    LockedFile() = default;
    ~LockedFile();
    LockedFile(const LockedFile&) = delete;
    LockedFile& operator=(const LockedFile&) = delete;

    // Makes a new file at the path (never one already there, never through a link) and locks
    // it. On failure error gets the system's code: kErrorNameTaken when the name is taken,
    // kErrorTryAgain when a clean-up is removing the file (take another name).
    bool create(const QString& path, int* error);
    bool isHeld() const { return m_handle != -1; }
    // Lets go of the lock; the file stays.
    void release();

private:
    qintptr m_handle = -1; // a descriptor on Linux, a HANDLE on Windows
};

// Removes the file when it is a plain file that no one holds a lock on; true when it went.
bool removeIfUnlocked(const QString& path);

// Whatever was written to the file, by this program or another, goes to the disk.
bool syncFile(const QString& path, int* error);

// The folder's entries (names just given or taken away) go to the disk. On Windows a folder cannot
// be flushed on its own: NTFS logs a rename before it returns, so this only checks that the
// folder is there.
bool syncFolder(const QString& folder, int* error);

} // namespace platform
