#include "platform/colourpreference.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>

namespace platform {
namespace {

// Long enough for a running portal to answer, short enough to go unnoticed at start-up.
constexpr int kPortalTimeoutMs = 250;

ColourPreference fromGtkTheme()
{
    const QString theme = qEnvironmentVariable("GTK_THEME");
    return theme.endsWith(QLatin1String(":dark"), Qt::CaseInsensitive) ? ColourPreference::Dark
                                                                       : ColourPreference::None;
}

// org.freedesktop.appearance color-scheme: 0 no preference, 1 prefer dark, 2 prefer light.
ColourPreference fromPortal()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return ColourPreference::None;
    const QString service = QStringLiteral("org.freedesktop.portal.Desktop");
    const QDBusConnectionInterface* registry = bus.interface();
    // A service that is neither running nor startable would only time out.
    if (!registry || (!registry->isServiceRegistered(service).value() &&
                      !registry->activatableServiceNames().value().contains(service)))
        return ColourPreference::None;

    QDBusMessage call = QDBusMessage::createMethodCall(
        service, QStringLiteral("/org/freedesktop/portal/desktop"),
        QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("Read"));
    call << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme");
    const QDBusMessage reply = bus.call(call, QDBus::Block, kPortalTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return ColourPreference::None;
    // Read wraps the value in a variant of its own; the newer ReadOne does not.
    QVariant value = reply.arguments().constFirst();
    while (value.metaType() == QMetaType::fromType<QDBusVariant>())
        value = qvariant_cast<QDBusVariant>(value).variant();
    const int type = value.metaType().id();
    if (type != QMetaType::UInt && type != QMetaType::Int)
        return ColourPreference::None;
    switch (value.toUInt()) {
    case 1:
        return ColourPreference::Dark;
    case 2:
        return ColourPreference::Light;
    default:
        return ColourPreference::None;
    }
}

} // namespace

ColourPreference desktopColourPreference()
{
    const ColourPreference gtk = fromGtkTheme();
    return gtk != ColourPreference::None ? gtk : fromPortal();
}

} // namespace platform
