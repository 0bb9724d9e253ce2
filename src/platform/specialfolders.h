#pragma once

#include <QString>

namespace platform {

// The user's desktop folder; the home folder when the desktop cannot be found.
QString desktopPath();

// Where the file and folder dialogs open first: the user's Videos folder, the home folder when
// there is none.
QString videosPath();

// The per-user folder under which programs keep their configuration (~/.config on Linux).
QString userConfigPath();

} // namespace platform
