#pragma once

#include <QByteArray>

namespace platform {

// The identifier the system keeps for this installation, as it is stored (on Linux the text
// of /etc/machine-id, without the line break; on Windows the MachineGuid of the Cryptography
// key); empty when the system has none.
QByteArray readSystemMachineId();

} // namespace platform
