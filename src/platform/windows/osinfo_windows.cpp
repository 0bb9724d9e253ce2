/*
 * Reads the running Windows version and whether the machine is 64-bit into an OsInfo. The version
 * comes from ntdll's RtlGetVersion, looked up at run time. Bitness comes from the native system
 * info, so a 32-bit process on 64-bit Windows still reports 64-bit. If the lookup or call fails,
 * the version fields are left as OsInfo sets them.
 */
#include "platform/osinfo.h"
#include "platform/windows/widepath.h"

namespace platform {
namespace {

using RtlGetVersionFunction = LONG(WINAPI*)(OSVERSIONINFOW*);

} // namespace

OsInfo readOsInfo()
{
    OsInfo info;
    info.releaseName = QStringLiteral("Windows");
    // GetVersionEx answers what the program's manifest claims to know; ntdll tells the truth.
    if (const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll")) {
        const auto getVersion = reinterpret_cast<RtlGetVersionFunction>(
            reinterpret_cast<void*>(::GetProcAddress(ntdll, "RtlGetVersion")));
        OSVERSIONINFOW version = {};
        version.dwOSVersionInfoSize = sizeof version;
        // A status of zero is success, so only a filled-in structure is copied.
        if (getVersion && getVersion(&version) == 0) {
            info.majorVersion = int(version.dwMajorVersion);
            info.minorVersion = int(version.dwMinorVersion);
            info.buildNumber = int(version.dwBuildNumber);
        }
    }
    SYSTEM_INFO system = {};
    ::GetNativeSystemInfo(&system);
    // AMD64, ARM64 and IA64 count as 64-bit; x86 and any unknown value give false.
    switch (system.wProcessorArchitecture) {
    case PROCESSOR_ARCHITECTURE_AMD64:
    case PROCESSOR_ARCHITECTURE_ARM64:
    case PROCESSOR_ARCHITECTURE_IA64:
        info.is64Bit = true;
        break;
    default:
        info.is64Bit = false;
        break;
    }
    return info;
}

} // namespace platform
