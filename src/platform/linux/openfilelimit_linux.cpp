#include "platform/openfilelimit.h"

#include <dirent.h>
#include <sys/resource.h>

namespace platform {

long openFilesLeft()
{
    rlimit limit = {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return 1L << 20;
    // The listing's own descriptor is counted too, which leaves one spare.
    long open = 0;
    if (DIR* folder = ::opendir("/proc/self/fd")) {
        while (const dirent* entry = ::readdir(folder)) {
            if (entry->d_name[0] != '.')
                ++open;
        }
        ::closedir(folder);
    }
    const long left = long(limit.rlim_cur) - open;
    return left > 0 ? left : 0;
}

} // namespace platform
