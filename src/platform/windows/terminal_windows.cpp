#include "platform/terminal.h"
#include "platform/windows/widepath.h"

namespace platform {

bool standardErrorIsTerminal()
{
    // Only a console has a console mode; _isatty would also say yes for the NUL device.
    DWORD mode = 0;
    const HANDLE error = ::GetStdHandle(STD_ERROR_HANDLE);
    return error && error != INVALID_HANDLE_VALUE && ::GetConsoleMode(error, &mode);
}

} // namespace platform
