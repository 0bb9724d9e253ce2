#pragma once

#include <QString>

namespace platform {

// Whether the text, a whole path or a single name, holds a character that no path of this system
// can hold, or a control character (codes 1 to 31) that no folder the user means to write into
// should hold. On Windows also a name the system keeps for itself (CON, NUL, COM1, LPT1... with or
// without an extension) or one that ends in a dot or a space; a drive ("C:") and the separators
// of a path are allowed.
bool hasInvalidPathCharacters(const QString& path);

// The longest file name that the file system under the folder takes, in the units of
// fileNameLength (255 where it cannot be asked).
int maxFileNameLength(const QString& folder);

// The length of a name as the file system counts it: bytes of its UTF-8 form on Linux, UTF-16
// code units on Windows.
int fileNameLength(QStringView name);

} // namespace platform
