#include "platform/machineid.h"
#include "platform/windows/widepath.h"

namespace platform {

QByteArray readSystemMachineId()
{
    // Set up when Windows is installed. A 32-bit program must ask for the 64-bit view, or it
    // reads the redirected key, which has no such value.
    wchar_t value[128] = {};
    DWORD size = sizeof value;
    if (::RegGetValueW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Cryptography", L"MachineGuid",
                       RRF_RT_REG_SZ | RRF_SUBKEY_WOW6464KEY, nullptr, value,
                       &size) != ERROR_SUCCESS)
        return {};
    return QString::fromWCharArray(value).trimmed().toUtf8();
}

} // namespace platform
