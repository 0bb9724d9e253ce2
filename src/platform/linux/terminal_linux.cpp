/*
 * Terminal helpers on Linux, where the bytes go out unchanged.
 */
#include "platform/terminal.h"

#include <unistd.h>

namespace platform {

bool standardErrorIsTerminal()
{
    return ::isatty(STDERR_FILENO) == 1;
}

bool writeText(std::FILE* stream, const QByteArray& utf8)
{
    const bool written =
        std::fwrite(utf8.constData(), 1, size_t(utf8.size()), stream) == size_t(utf8.size());
    // The flush runs even after a short write; either failure makes the result false.
    return std::fflush(stream) == 0 && written;
}

void useParentConsole() {}

} // namespace platform
