#pragma once

#include <QString>

namespace platform {

// Whether the text holds a character that no path of this system can hold, or a control
// character (codes 1 to 31) that no folder the user means to write into should hold.
bool hasInvalidPathCharacters(const QString& path);

// The longest file name, in bytes of its encoded form, that the file system under the folder
// takes (255 where it cannot be asked).
int maxFileNameBytes(const QString& folder);

} // namespace platform
