#include "platform/commandline.h"
#include "platform/windows/widepath.h"

#include <shellapi.h>

namespace platform {

QStringList programArguments(int argc, char** argv)
{
    // The C runtime splits the command line by the same rules as CommandLineToArgvW.
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    QStringList arguments;
    if (!wide) {
        for (int i = 1; i < argc; ++i)
            arguments << QString::fromLocal8Bit(argv[i]);
        return arguments;
    }
    for (int i = 1; i < count; ++i)
        arguments << QString::fromWCharArray(wide[i]);
    ::LocalFree(wide);
    return arguments;
}

} // namespace platform
