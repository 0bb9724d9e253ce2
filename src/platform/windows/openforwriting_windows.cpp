#include "platform/openforwriting.h"
#include "platform/windows/widepath.h"

namespace platform {

QSet<QString> filesOpenForWriting(const QStringList& files)
{
    // Windows tells no one who holds a file open, but it refuses an open that would not share
    // writing with a writer: a probe that reads and shares only reading meets a sharing violation
    // exactly when some process (any user's) holds the file open for writing.
    QSet<QString> open;
    for (const QString& file : files) {
        const HANDLE probe =
            ::CreateFileW(windows::widePath(file).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (probe != INVALID_HANDLE_VALUE)
            ::CloseHandle(probe);
        else if (::GetLastError() == ERROR_SHARING_VIOLATION)
            open.insert(file);
    }
    return open;
}

} // namespace platform
