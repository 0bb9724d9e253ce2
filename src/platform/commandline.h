#pragma once

#include <QStringList>

namespace platform {

// The arguments the program was started with, without the program's own name, whole: on Linux
// argv as the system's bytes; on Windows the wide command line, since argv there holds only what
// the ANSI code page can write.
QStringList programArguments(int argc, char** argv);

} // namespace platform
