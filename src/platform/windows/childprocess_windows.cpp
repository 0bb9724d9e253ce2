#include "platform/childprocess.h"
#include "platform/windows/widepath.h"

#include <QProcess>

#include <memory>

namespace platform {
namespace {

// One job for every child, never closed by hand: when the program ends, however it ends,
// Windows closes its handle, and closing the last handle of a job that says
// JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE ends every process in it. Not inherited by the children.
HANDLE programJob()
{
    static const HANDLE job = [] {
        HANDLE made = ::CreateJobObjectW(nullptr, nullptr);
        if (!made)
            return HANDLE(nullptr);
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        if (!::SetInformationJobObject(made, JobObjectExtendedLimitInformation, &limits,
                                       sizeof limits)) {
            ::CloseHandle(made);
            return HANDLE(nullptr);
        }
        return made;
    }();
    return job;
}

} // namespace

void tieToProgram(QProcess& process)
{
    // The child starts suspended and runs only once it is in the job, so that not even its
    // first instruction runs untied. Qt keeps the PROCESS_INFORMATION it hands over here until
    // the process is gone; it is filled in by the time the state turns to Running.
    auto started = std::make_shared<PROCESS_INFORMATION*>(nullptr);
    process.setCreateProcessArgumentsModifier(
        [started](QProcess::CreateProcessArguments* arguments) {
            arguments->flags |= CREATE_SUSPENDED;
            *started = arguments->processInformation;
        });
    // Connected before any other handler of the process, so it runs first.
    QObject::connect(&process, &QProcess::stateChanged, &process,
                     [started](QProcess::ProcessState state) {
                         PROCESS_INFORMATION* information = *started;
                         if (state != QProcess::Running || !information)
                             return;
                         *started = nullptr;
                         if (const HANDLE job = programJob())
                             ::AssignProcessToJobObject(job, information->hProcess);
                         ::ResumeThread(information->hThread);
                     });
}

} // namespace platform
