#pragma once

#include <QString>
#include <QStringList>

// Whether a file name ends with one of the media extensions the program converts. Only the ASCII
// capitals A-Z count as their small letters.
bool IsSupportedMediaName(const QString& fileName);

// Whether an extension (dot included, as taken from a file name) is one of the media extensions,
// again folding only the ASCII capitals.
bool IsSupportedMediaExtension(const QString& extension);

// Appends the paths of the media files under the folder and all its subfolders, in the order the
// file system lists them; a subfolder's files stand where the subfolder was met. Folder links are
// followed unless they lead back into a folder being scanned.
void ScanFolder(const QString& folder, QStringList& results);
