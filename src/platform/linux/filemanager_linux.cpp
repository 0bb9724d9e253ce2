/*
 * Asks a file manager over the session D-Bus, through the freedesktop FileManager1 interface, to
 * show files or their properties; both public calls share one blocking call, so the result says
 * only whether a reply rather than an error came back.
 */
#include "platform/filemanager.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QUrl>

namespace platform {
namespace {

// The freedesktop file-manager interface, which the common Linux file managers offer.
bool callFileManager(const char* method, const QStringList& files)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    const QString service = QStringLiteral("org.freedesktop.FileManager1");
    const QDBusConnectionInterface* registry = bus.interface();
    // A service that is neither running nor startable would only time out.
    if (!registry || (!registry->isServiceRegistered(service).value() &&
                      !registry->activatableServiceNames().value().contains(service)))
        return false;

    // Local paths are sent as file URLs.
    QStringList uris;
    for (const QString& file : files)
        uris << QUrl::fromLocalFile(file).toString();
    QDBusMessage call = QDBusMessage::createMethodCall(
        service, QStringLiteral("/org/freedesktop/FileManager1"), service, QLatin1String(method));
    call << uris << QString();
    // Blocks the caller for up to five seconds; a timeout returns an error message and counts as
    // no answer.
    const QDBusMessage reply = bus.call(call, QDBus::Block, 5000);
    return reply.type() == QDBusMessage::ReplyMessage;
}

} // namespace

bool fileManagerShowItems(const QStringList& files)
{
    return callFileManager("ShowItems", files);
}

bool fileManagerShowItemProperties(const QStringList& files)
{
    return callFileManager("ShowItemProperties", files);
}

} // namespace platform
