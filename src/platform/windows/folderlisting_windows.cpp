/*
 * Lists one folder's entries on Windows. listFolder first rejects a path that isPathTooLong flags,
 * then opens the folder itself to confirm it is a folder and to take its volume serial and file
 * index as the listing's id. It then walks the entries with FindFirstFileExW and FindNextFileW,
 * skipping "." and "..". Links and junctions go through followLink, which opens their target to
 * learn its kind, and isWholeUtf16 marks names holding lone surrogates.
 */
#include "platform/folderlisting.h"
#include "platform/windows/widepath.h"

namespace platform {
namespace {

// The longest path the wide-character APIs take with the "\\?\" prefix.
constexpr qsizetype kLongestPath = 32767;

// Whether the name is whole UTF-16: Windows allows lone surrogates in names, which no other
// encoding can carry.
bool isWholeUtf16(const QString& name)
{
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name[i];
        if (c.isHighSurrogate() && i + 1 < name.size() && name[i + 1].isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            return false;
    }
    return true;
}

// What a link or junction leads to: a folder, a regular file, or neither when it leads nowhere.
void followLink(const QString& path, FolderEntry& item)
{
    // Opened with no access and followed through links, so the final target's attributes are read;
    // if it cannot be opened, the item keeps its defaults and counts as neither folder nor regular
    // file.
    const windows::HandleCloser target(::CreateFileW(
        windows::widePath(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    BY_HANDLE_FILE_INFORMATION info = {};
    if (!target.isValid() || !::GetFileInformationByHandle(target.get(), &info))
        return;
    item.isFolder = info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
    item.isRegularFile = !item.isFolder && ::GetFileType(target.get()) == FILE_TYPE_DISK;
}

} // namespace

FolderListing listFolder(const QString& folder)
{
    FolderListing listing;
    // Reported like the system's own too-long error, with pathTooLong set, before any handle is
    // opened.
    if (isPathTooLong(folder)) {
        listing.pathTooLong = true;
        listing.failure = windows::errorText(ERROR_FILENAME_EXCED_RANGE);
        return listing;
    }
    const std::wstring path = windows::widePath(folder);
    const windows::HandleCloser self(::CreateFileW(
        path.c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    BY_HANDLE_FILE_INFORMATION info = {};
    if (!self.isValid() || !::GetFileInformationByHandle(self.get(), &info)) {
        const DWORD code = ::GetLastError();
        listing.pathTooLong = code == ERROR_FILENAME_EXCED_RANGE;
        listing.failure = windows::errorText(code);
        return listing;
    }
    if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        listing.failure = windows::errorText(ERROR_DIRECTORY);
        return listing;
    }
    // The file index's two halves join into 64 bits: high 1 and low 2 give 0x100000002.
    listing.id = {info.dwVolumeSerialNumber,
                  quint64(info.nFileIndexHigh) << 32 | info.nFileIndexLow};

    std::wstring pattern = path;
    // "C:\Music" becomes "C:\Music\*", while a root such as "C:\" only gains the star.
    if (!pattern.empty() && pattern.back() != L'\\')
        pattern += L'\\';
    pattern += L'*';
    WIN32_FIND_DATAW found = {};
    // The short 8.3 names are left out: they are only asked for by old programs and cost time.
    const HANDLE search =
        ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr,
                           FIND_FIRST_EX_LARGE_FETCH);
    if (search == INVALID_HANDLE_VALUE) {
        const DWORD code = ::GetLastError();
        // An empty drive root has not even "." and "..".
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_NO_MORE_FILES) {
            listing.opened = true;
            return listing;
        }
        listing.failure = windows::errorText(code);
        return listing;
    }
    listing.opened = true;
    // The separator the caller used at the end is kept; otherwise '/' joins the folder and the
    // name.
    const QString prefix = folder.endsWith(QLatin1Char('/')) || folder.endsWith(QLatin1Char('\\'))
                               ? folder
                               : folder + QLatin1Char('/');
    do {
        const QString name = QString::fromWCharArray(found.cFileName);
        if (name == QLatin1String(".") || name == QLatin1String(".."))
            continue;
        FolderEntry item;
        item.name = name;
        item.validUtf8 = isWholeUtf16(name);
        // For a link, the find data describes the link itself, not what it leads to.
        if (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
            followLink(prefix + name, item);
        } else {
            item.isFolder = found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
            // Anything that is neither a link nor a folder counts as a regular file, without
            // asking its file type.
            item.isRegularFile = !item.isFolder;
        }
        listing.entries.append(std::move(item));
    } while (::FindNextFileW(search, &found));
    // Read before FindClose can change it; an error other than the normal end discards the partial
    // list.
    const DWORD code = ::GetLastError();
    ::FindClose(search);
    if (code != ERROR_NO_MORE_FILES) {
        listing.opened = false;
        listing.failure = windows::errorText(code);
        listing.entries.clear();
    }
    return listing;
}

bool isPathTooLong(const QString& path)
{
    // Measured on widePath's result; 32767 characters or more counts as too long.
    return qsizetype(windows::widePath(path).size()) >= kLongestPath;
}

} // namespace platform
