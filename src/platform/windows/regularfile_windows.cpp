#include "platform/regularfile.h"
#include "platform/windows/widepath.h"

#include <QFile>
#include <QString>

#include <fcntl.h>
#include <io.h>

namespace platform {

OpenResult openRegularFileForReading(QFile& file, QString* reason)
{
    // Opening a named pipe or a device does not block here, but reading one may: only a file on a
    // disk that is not a folder goes on.
    HANDLE handle = ::CreateFileW(windows::widePath(file.fileName()).c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        *reason = windows::errorText(::GetLastError());
        return OpenResult::Failed;
    }
    BY_HANDLE_FILE_INFORMATION info = {};
    if (::GetFileType(handle) != FILE_TYPE_DISK || !::GetFileInformationByHandle(handle, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        ::CloseHandle(handle);
        return OpenResult::NotRegular;
    }
    // QFile takes a C runtime descriptor; the descriptor then owns the handle.
    const int descriptor = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY);
    if (descriptor < 0) {
        ::CloseHandle(handle);
        *reason = QStringLiteral("Cannot open the file");
        return OpenResult::Failed;
    }
    if (!file.open(descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::_close(descriptor);
        *reason = file.errorString();
        return OpenResult::Failed;
    }
    return OpenResult::Opened;
}

} // namespace platform
