#pragma once

namespace platform {

// Which colours the desktop asks programs to use.
enum class ColourPreference
{
    None,
    Light,
    Dark
};

// The desktop's preference. On Linux a GTK_THEME that names a dark variant ("Adwaita:dark"), else
// the freedesktop appearance setting as the desktop's settings portal gives it; the portal is
// asked only when the session bus has it running or can start it, and for a moment at most, so
// that start-up never hangs on a desktop without one. On Windows the user's app mode (light or
// dark). None when nothing says.
ColourPreference desktopColourPreference();

} // namespace platform
