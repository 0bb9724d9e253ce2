#include "platform/machineid.h"

#include <QFile>

namespace platform {

QByteArray readSystemMachineId()
{
    // D-Bus keeps a copy of its own on systems without systemd.
    for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
        QFile file(QString::fromLatin1(path));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray id = file.read(4096).trimmed();
        // systemd writes this word while the id is not yet settled in early boot.
        if (!id.isEmpty() && id != "uninitialized")
            return id;
    }
    return {};
}

} // namespace platform
