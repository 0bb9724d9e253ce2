#pragma once

#include <QString>

namespace platform {

// What the program tells about the system it runs on.
struct OsInfo
{
    QString releaseName;  // the distribution's name for itself, "Linux" when it has none;
                          // "Windows" on Windows
    int majorVersion = 0; // the kernel's version numbers (Windows': 10, 0, build); 0 for those
                          // it does not give
    int minorVersion = 0;
    int buildNumber = 0;
    bool is64Bit = false; // the architecture of the system, not of this program
};

// Reads the release name, the kernel version and the architecture. Never fails.
OsInfo readOsInfo();

} // namespace platform
