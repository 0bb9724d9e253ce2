#include "platform/childprocess.h"

#include <QProcess>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace platform {

void tieToProgram(QProcess& process)
{
    // Runs in the forked child before it runs its program: only calls that are safe between
    // fork and exec.
    process.setChildProcessModifier([parent = ::getpid()] {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The parent may have died between fork and prctl: then nobody would send the signal.
        if (::getppid() != parent)
            ::_exit(127);
    });
}

} // namespace platform
