#include "platform/colourpreference.h"
#include "platform/windows/widepath.h"

namespace platform {

ColourPreference desktopColourPreference()
{
    // Set by "Choose your default app mode" in the colour settings; absent before Windows 10.
    DWORD light = 0;
    DWORD size = sizeof light;
    if (::RegGetValueW(
            HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
            L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &light, &size) != ERROR_SUCCESS)
        return ColourPreference::None;
    return light == 0 ? ColourPreference::Dark : ColourPreference::Light;
}

} // namespace platform
