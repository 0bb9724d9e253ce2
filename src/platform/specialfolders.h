#pragma once

#include <QString>

namespace platform {

// The user's music folder, whether or not it exists yet: XDG_MUSIC_DIR (from the environment or
// the desktop's user-dirs.dirs), else ~/Music; on Windows the Music known folder.
QString musicPath();

// Where the file and folder dialogs open first: the user's Videos folder, the home folder when
// there is none.
QString videosPath();

// The per-user folder under which programs keep their configuration (~/.config on Linux, the
// roaming AppData on Windows).
QString userConfigPath();

// The per-user folder under which programs keep their data (XDG_DATA_HOME, normally
// ~/.local/share on Linux; the local AppData on Windows, as the data belongs to this computer).
QString userDataPath();

} // namespace platform
