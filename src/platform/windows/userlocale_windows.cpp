#include "platform/userlocale.h"
#include "platform/windows/widepath.h"

namespace platform {

bool isUserLocaleInstalled()
{
    // Every locale Windows can name for the user is one it has the data of; a custom or
    // replacement locale that lost its data is the one that is not.
    wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
    if (::GetUserDefaultLocaleName(name, LOCALE_NAME_MAX_LENGTH) == 0)
        return false;
    return ::IsValidLocaleName(name);
}

} // namespace platform
