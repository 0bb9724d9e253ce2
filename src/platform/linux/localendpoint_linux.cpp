#include "platform/localendpoint.h"

#include <QDir>
#include <QFileInfo>

#include <sys/socket.h>
#include <unistd.h>

namespace platform {

namespace {

// The display as a name part: X11's ":0", or Wayland's "wayland-0"; anything but letters,
// digits, "-" and "." becomes "_".
QString displayName()
{
    QString display = qEnvironmentVariable("WAYLAND_DISPLAY");
    if (display.isEmpty())
        display = qEnvironmentVariable("DISPLAY");
    if (display.isEmpty())
        display = QStringLiteral("none");
    QString name;
    for (const QChar c : std::as_const(display).left(64)) {
        const bool kept = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
                          (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
                          (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
                          c == QLatin1Char('-') || c == QLatin1Char('.');
        name += kept ? c : QLatin1Char('_');
    }
    return name;
}

} // namespace

QString windowEndpointName()
{
    // The runtime folder belongs to the user alone (mode 0700); without one, the socket goes
    // into the shared temporary folder, where the peer check below keeps other users out.
    QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (folder.isEmpty() || !QDir::isAbsolutePath(folder) || !QFileInfo(folder).isDir())
        folder = QDir::tempPath();
    return QDir(folder).filePath(
        QStringLiteral("tonewright-window-%1-%2").arg(::getuid()).arg(displayName()));
}

bool peerIsSameUser(qintptr socketDescriptor)
{
    struct ucred peer = {};
    socklen_t size = sizeof(peer);
    if (::getsockopt(int(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 ||
        size != sizeof(peer))
        return false;
    return peer.uid == ::getuid();
}

} // namespace platform
