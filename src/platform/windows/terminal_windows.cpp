#include "platform/terminal.h"
#include "platform/windows/widepath.h"

#include <cstdio>

namespace platform {

bool standardErrorIsTerminal()
{
    // Only a console has a console mode; _isatty would also say yes for the NUL device.
    DWORD mode = 0;
    const HANDLE error = ::GetStdHandle(STD_ERROR_HANDLE);
    return error && error != INVALID_HANDLE_VALUE && ::GetConsoleMode(error, &mode);
}

namespace {

bool leadsNowhere(DWORD which)
{
    const HANDLE handle = ::GetStdHandle(which);
    return !handle || handle == INVALID_HANDLE_VALUE;
}

} // namespace

void useParentConsole()
{
    // Streams a caller redirected (a script's pipe or file) stay as they are.
    const bool out = leadsNowhere(STD_OUTPUT_HANDLE);
    const bool error = leadsNowhere(STD_ERROR_HANDLE);
    const bool in = leadsNowhere(STD_INPUT_HANDLE);
    if (!out && !error && !in)
        return;
    if (!::AttachConsole(ATTACH_PARENT_PROCESS))
        return; // started from Explorer: no console, and none is wanted
    // The C library's streams were set up at start, without a console: open them anew on it.
    if (out)
        std::freopen("CONOUT$", "w", stdout);
    if (error)
        std::freopen("CONOUT$", "w", stderr);
    if (in)
        std::freopen("CONIN$", "r", stdin);
}

} // namespace platform
