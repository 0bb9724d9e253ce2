#pragma once

namespace platform {

// Which colours the desktop asks programs to use.
enum class ColourPreference
{
    None,
    Light,
    Dark
};

// The desktop's preference: a GTK_THEME that names a dark variant ("Adwaita:dark"), else the
// freedesktop appearance setting as the desktop's settings portal gives it. Asks the portal
// only when the session bus has it running or can start it, and waits a moment at most, so
// that start-up never hangs on a desktop without one; None when nothing says.
ColourPreference desktopColourPreference();

} // namespace platform
