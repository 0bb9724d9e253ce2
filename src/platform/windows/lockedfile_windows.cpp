#include "platform/lockedfile.h"
#include "platform/systemerror.h"
#include "platform/windows/widepath.h"

namespace platform {
namespace {

// The lock is a byte-range lock far past any data: Windows enforces byte-range locks on reads
// and writes, and no file gets that large, so FFmpeg and the writers of this program write on
// unhindered while every other locker is refused.
bool lockFarEnd(HANDLE file)
{
    OVERLAPPED at = {};
    at.Offset = 0xFFFFFFF0u;
    at.OffsetHigh = 0x7FFFFFFFu;
    return ::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at);
}

// A clean-up may have marked the file for removal between its making and its lock.
bool isDeletePending(HANDLE file)
{
    FILE_STANDARD_INFO info = {};
    return ::GetFileInformationByHandleEx(file, FileStandardInfo, &info, sizeof info) &&
           info.DeletePending;
}

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

} // namespace

LockedFile::~LockedFile()
{
    release();
}

bool LockedFile::create(const QString& path, int* error)
{
    release();
    const std::wstring name = windows::widePath(path);
    // Shared for writing and renaming, so that FFmpeg can write it and its owner give it its
    // final name; the lock below is what keeps clean-ups away. CREATE_NEW refuses any name that
    // is there, a link to nowhere included, and never follows one.
    const HANDLE file = ::CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll,
                                      nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD code = ::GetLastError();
        if (code == ERROR_ALREADY_EXISTS)
            *error = kErrorNameTaken;
        // A name that is there yet cannot be opened is a file on its way out, or a folder.
        else if (code == ERROR_ACCESS_DENIED &&
                 ::GetFileAttributesW(name.c_str()) != INVALID_FILE_ATTRIBUTES)
            *error = kErrorTryAgain;
        else
            *error = int(code);
        return false;
    }
    if (!lockFarEnd(file) || isDeletePending(file)) {
        ::CloseHandle(file);
        *error = kErrorTryAgain;
        return false;
    }
    m_handle = reinterpret_cast<qintptr>(file);
    return true;
}

void LockedFile::release()
{
    if (m_handle == -1)
        return;
    // Closing the handle takes its lock away.
    ::CloseHandle(reinterpret_cast<HANDLE>(m_handle));
    m_handle = -1;
}

bool removeIfUnlocked(const QString& path)
{
    // The link itself is opened, never what it leads to, and then left alone.
    const windows::HandleCloser file(::CreateFileW(
        windows::widePath(path).c_str(), GENERIC_READ | DELETE, kShareAll, nullptr, OPEN_EXISTING,
        FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!file.isValid())
        return false;
    BY_HANDLE_FILE_INFORMATION info = {};
    if (::GetFileType(file.get()) != FILE_TYPE_DISK ||
        !::GetFileInformationByHandle(file.get(), &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))
        return false;
    // Removed under the lock, through the very handle that was locked: its owner, should it lock
    // the file after this, finds it on its way out and takes another name.
    if (!lockFarEnd(file.get()))
        return false;
    FILE_DISPOSITION_INFO disposition = {};
    disposition.DeleteFile = TRUE;
    return ::SetFileInformationByHandle(file.get(), FileDispositionInfo, &disposition,
                                        sizeof disposition);
}

bool syncFile(const QString& path, int* error)
{
    // FlushFileBuffers writes out the file's cached data, whichever handle wrote it; it needs a
    // handle that may write.
    const windows::HandleCloser file(::CreateFileW(windows::widePath(path).c_str(), GENERIC_WRITE,
                                                   kShareAll, nullptr, OPEN_EXISTING,
                                                   FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.isValid() || !::FlushFileBuffers(file.get())) {
        *error = int(::GetLastError());
        return false;
    }
    return true;
}

bool syncFolder(const QString& folder, int* error)
{
    // A folder handle cannot be flushed on Windows; NTFS writes a rename to its log before
    // MoveFileExW with MOVEFILE_WRITE_THROUGH returns. What is left to tell is whether the folder
    // is there.
    const windows::HandleCloser handle(
        ::CreateFileW(windows::widePath(folder).c_str(), FILE_LIST_DIRECTORY, kShareAll, nullptr,
                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!handle.isValid()) {
        *error = int(::GetLastError());
        return false;
    }
    return true;
}

} // namespace platform
