#include "platform/fileidentity.h"
#include "platform/windows/widepath.h"

namespace platform {

FileIdentity fileIdentity(const QString& path)
{
    FileIdentity identity;
    if (path.isEmpty())
        return identity;
    // No access asked for: the attributes can be read whatever others share. Backup semantics
    // open folders too; links are followed, as CreateFileW does unless asked not to.
    const windows::HandleCloser file(::CreateFileW(
        windows::widePath(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    BY_HANDLE_FILE_INFORMATION info = {};
    if (!file.isValid() || !::GetFileInformationByHandle(file.get(), &info))
        return identity;
    identity.exists = true;
    identity.regular = ::GetFileType(file.get()) == FILE_TYPE_DISK &&
                       !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    identity.device = info.dwVolumeSerialNumber;
    identity.inode = quint64(info.nFileIndexHigh) << 32 | info.nFileIndexLow;
    identity.size = qint64(quint64(info.nFileSizeHigh) << 32 | info.nFileSizeLow);
    // FILETIME counts 100 ns steps since 1601; the Unix epoch is 11644473600 s later.
    const qint64 ticks = qint64(quint64(info.ftLastWriteTime.dwHighDateTime) << 32 |
                                info.ftLastWriteTime.dwLowDateTime);
    identity.modifiedNs = (ticks - 116444736000000000LL) * 100;
    return identity;
}

} // namespace platform
