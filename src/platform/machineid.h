#pragma once

#include <QByteArray>

namespace platform {

// The identifier the system keeps for this installation: on Linux the text of /etc/machine-id,
// without the line break; on Windows the MachineGuid of the Cryptography key, its 32 hexadecimal
// digits without the dashes when it has the shape of a GUID, else as it is stored. Empty when
// the system has none.
QByteArray readSystemMachineId();

} // namespace platform
