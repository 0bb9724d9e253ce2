#include "platform/childprocess.h"

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace platform {

qint64 currentProcessId()
{
    return ::getpid();
}

void dieWithParent(qint64 parentId)
{
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The parent may have died between fork and prctl: then nobody would send the signal.
    if (::getppid() != pid_t(parentId))
        ::_exit(127);
}

} // namespace platform
