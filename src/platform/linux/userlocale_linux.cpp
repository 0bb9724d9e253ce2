#include "platform/userlocale.h"

#include <clocale>
#include <locale.h>

namespace platform {

bool isUserLocaleInstalled()
{
    // "" takes every category from LC_ALL, LC_* and LANG as setlocale(LC_ALL, "") would, and
    // fails when the C library finds no data for one of them (LOCPATH included).
    const locale_t locale = newlocale(LC_ALL_MASK, "", locale_t(nullptr));
    if (locale == locale_t(nullptr))
        return false;
    freelocale(locale);
    return true;
}

} // namespace platform
