#include "platform/folderlisting.h"
#include "platform/systemerror.h"

#include <QFile>
#include <QStringDecoder>

#include <cerrno>
#include <climits>
#include <dirent.h>
#include <memory>
#include <sys/stat.h>

namespace platform {

namespace {

struct FolderCloser
{
    void operator()(DIR* folder) const { ::closedir(folder); }
};

// What a link (or a name of unknown type) leads to: a folder, a regular file, or neither.
void followLink(int folderFd, const char* name, FolderEntry& item)
{
    struct stat target = {};
    // fstatat without AT_SYMLINK_NOFOLLOW follows links; a dangling one leads nowhere.
    if (::fstatat(folderFd, name, &target, 0) != 0)
        return;
    item.isFolder = S_ISDIR(target.st_mode);
    item.isRegularFile = S_ISREG(target.st_mode);
}

} // namespace

FolderListing listFolder(const QString& folder)
{
    FolderListing listing;
    const std::unique_ptr<DIR, FolderCloser> dir(::opendir(QFile::encodeName(folder).constData()));
    if (!dir) {
        listing.pathTooLong = errno == ENAMETOOLONG;
        listing.failure = systemErrorMessage(errno);
        return listing;
    }
    const int fd = ::dirfd(dir.get());
    struct stat self = {};
    if (::fstat(fd, &self) != 0) {
        listing.failure = systemErrorMessage(errno);
        return listing;
    }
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
        case DT_REG:
            item.isRegularFile = true;
            break;
        case DT_LNK:
        case DT_UNKNOWN:
            followLink(fd, raw, item);
            break;
        default:
            break;
        }
        listing.entries.append(std::move(item));
    }
    return listing;
}

bool isPathTooLong(const QString& path)
{
    // PATH_MAX counts the terminating zero.
    return QFile::encodeName(path).size() >= PATH_MAX;
}

} // namespace platform
