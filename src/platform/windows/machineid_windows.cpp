#include "platform/machineid.h"
#include "platform/windows/widepath.h"

#include <QRegularExpression>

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
    // Stored as a GUID, "1c3f9d58-0e7a-4f4b-9d3e-5a2b7c6d8e9f": its 32 digits are the id, as
    // Linux keeps its machine id. Anything else is handed on as it is, and fails as not an id.
    QString id = QString::fromWCharArray(value).trimmed();
    static const QRegularExpression guid(
        QStringLiteral("^\\{?([0-9A-Fa-f]{8})-([0-9A-Fa-f]{4})-([0-9A-Fa-f]{4})-([0-9A-Fa-f]{4})-"
                       "([0-9A-Fa-f]{12})\\}?$"));
    const QRegularExpressionMatch match = guid.match(id);
    if (match.hasMatch())
        id = match.captured(1) + match.captured(2) + match.captured(3) + match.captured(4) +
             match.captured(5);
    return id.toUtf8();
}

} // namespace platform
