#pragma once

namespace platform {

// Whether the system has the locale the user's environment asks for installed, so that the
// C library could switch to it. False when it would have to fall back to the C locale. On
// Windows, whether the user's locale is one Windows knows.
bool isUserLocaleInstalled();

} // namespace platform
