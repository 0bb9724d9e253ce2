/*
 * Decodes each argument after the program's name from the system's local bytes.
 */
#include "platform/commandline.h"

namespace platform {

QStringList programArguments(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

} // namespace platform
