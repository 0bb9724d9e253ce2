#include "platform/openfilelimit.h"

namespace platform {

long openFilesLeft()
{
    // Windows sets no small per-process limit on handles (about 16 million), and QProcess's
    // pipes are handles, not C runtime descriptors, so nothing near the counts this program uses
    // can run out.
    return 1L << 20;
}

} // namespace platform
