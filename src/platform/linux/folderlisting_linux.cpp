#include "platform/folderlisting.h"

#include <QFile>
#include <QStringDecoder>

#include <dirent.h>
#include <memory>
#include <sys/stat.h>

namespace platform {

namespace {

struct FolderCloser
{
    void operator()(DIR* folder) const { ::closedir(folder); }
};

bool leadsToFolder(int folderFd, const char* name)
{
    struct stat target = {};
    // fstatat without AT_SYMLINK_NOFOLLOW follows links; a dangling one is no folder.
    return ::fstatat(folderFd, name, &target, 0) == 0 && S_ISDIR(target.st_mode);
}

} // namespace

FolderListing listFolder(const QString& folder)
{
    FolderListing listing;
    const std::unique_ptr<DIR, FolderCloser> dir(::opendir(QFile::encodeName(folder).constData()));
    if (!dir)
        return listing;
    const int fd = ::dirfd(dir.get());
    struct stat self = {};
    if (::fstat(fd, &self) != 0)
        return listing;
    listing.opened = true;
    listing.id = {static_cast<quint64>(self.st_dev), static_cast<quint64>(self.st_ino)};

    // A name may begin with a byte order mark; the default decoder would drop it, and the name
    // would then lead nowhere.
    QStringDecoder utf8(QStringDecoder::Utf8,
                        QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    while (const dirent* entry = ::readdir(dir.get())) {
        const char* raw = entry->d_name;
        if (qstrcmp(raw, ".") == 0 || qstrcmp(raw, "..") == 0)
            continue;
        const QByteArray bytes = QByteArray::fromRawData(raw, qsizetype(qstrlen(raw)));
        FolderEntry item;
        item.name = utf8.decode(bytes);
        // Invalid sequences decode to replacement characters, which encode to other bytes.
        item.validUtf8 = item.name.toUtf8() == bytes;
        switch (entry->d_type) {
        case DT_DIR:
            item.isFolder = true;
            break;
        case DT_LNK:
        case DT_UNKNOWN:
            item.isFolder = leadsToFolder(fd, raw);
            break;
        default:
            break;
        }
        listing.entries.append(std::move(item));
    }
    return listing;
}

} // namespace platform
