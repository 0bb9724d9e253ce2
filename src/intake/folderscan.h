#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>

// Whether a file name ends with one of the media extensions the program converts. Only the ASCII
// capitals A-Z count as their small letters.
bool isMediaFileName(const QString& fileName);

// Whether an extension (dot included, as taken from a file name) is one of the media extensions,
// again folding only the ASCII capitals.
bool isMediaExtension(const QString& extension);

// The order people expect of names: runs of the digits 0-9 compare by value ("clip 2" before
// "clip 10"), everything else by case-folded character. Names equal that way (differing only in
// letter case or leading zeros) fall back to the plain case-sensitive comparison, so only equal
// names compare equal. Negative, zero or positive, like QString::compare.
int compareNamesNaturally(QStringView a, QStringView b);

struct FolderScanReport
{
    // Media files and folders whose names are not valid UTF-8: a QString cannot hold such a name,
    // so they were left out.
    int skippedNames = 0;
};

// Appends the paths of the media files under the folder and all its subfolders, each folder's
// entries in natural name order, a subfolder's files standing where the subfolder's name sorts.
// Folder links are followed unless they lead back into a folder being scanned. The paths begin
// with the folder as given. progress, when set, is called for every entry met, so a caller can
// keep a window alive during a long scan.
FolderScanReport scanFolder(const QString& folder, QStringList& results,
                            const std::function<void()>& progress = {});
