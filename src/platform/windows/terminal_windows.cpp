#include "platform/terminal.h"
#include "platform/windows/widepath.h"

#include <QString>

#include <cstdio>
#include <io.h>

namespace platform {

namespace {

// Only a console has a console mode; _isatty would also say yes for the NUL device.
bool isConsole(HANDLE handle)
{
    DWORD mode = 0;
    return handle && handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode);
}

} // namespace

bool standardErrorIsTerminal()
{
    // The line that rewrites itself moves the cursor with terminal sequences, which a console
    // follows once asked to (Windows 10 and later); an older one would print them.
    const HANDLE error = ::GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0;
    if (!error || error == INVALID_HANDLE_VALUE || !::GetConsoleMode(error, &mode))
        return false;
    return (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) ||
           ::SetConsoleMode(error, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
}

bool writeText(std::FILE* stream, const QByteArray& utf8)
{
    const HANDLE handle = reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(stream)));
    if (!isConsole(handle)) {
        const bool written =
            std::fwrite(utf8.constData(), 1, size_t(utf8.size()), stream) == size_t(utf8.size());
        return std::fflush(stream) == 0 && written;
    }
    // What the C library holds goes first.
    std::fflush(stream);
    const QString text = QString::fromUtf8(utf8);
    const wchar_t* next = reinterpret_cast<const wchar_t*>(text.utf16());
    DWORD left = DWORD(text.size());
    while (left > 0) {
        DWORD written = 0;
        if (!::WriteConsoleW(handle, next, left, &written, nullptr) || written == 0)
            return false;
        next += written;
        left -= written;
    }
    return true;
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
    // Streams a caller redirected (a script's pipe or file, or tonewright.com's handles) stay
    // as they are. The console is joined all the same: Ctrl+C typed in it reaches only the
    // programs it has.
    const bool out = leadsNowhere(STD_OUTPUT_HANDLE);
    const bool error = leadsNowhere(STD_ERROR_HANDLE);
    const bool in = leadsNowhere(STD_INPUT_HANDLE);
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
