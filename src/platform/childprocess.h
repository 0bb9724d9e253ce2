#pragma once

class QProcess;

namespace platform {

// Ties a process not yet started to this program: should the program end, however it ends
// (killed outright included), the process ends with it. Call before start().
void tieToProgram(QProcess& process);

} // namespace platform
