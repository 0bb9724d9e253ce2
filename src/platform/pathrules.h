#pragma once

#include <QString>

namespace platform {

// Whether the text holds a character that no path of this system can hold.
bool hasInvalidPathCharacters(const QString& path);

} // namespace platform
