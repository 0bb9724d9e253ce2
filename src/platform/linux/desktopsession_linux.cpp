#include "platform/desktopsession.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <optional>

// Everything goes over D-Bus, with the interfaces the common Linux desktops offer: freedesktop
// Notifications for the notice; Unity's launcher entry, which KDE's task manager and the usual
// docks follow, for the progress; logind's inhibitor against sleep and, where there is no
// logind or it refuses, the screen saver's inhibition.

namespace platform {
namespace {

const QString kScreenSaver = QStringLiteral("org.freedesktop.ScreenSaver");

// The launcher matches the progress to the program by its desktop entry; the signal comes from
// a path of the program's own, made of the entry's name (only letters, digits and "_" may stand
// between the slashes of a path).
QString launcherPathFor(const QString& desktopId)
{
    QString path;
    const QStringList segments = desktopId.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    for (const QString& segment : segments) {
        path += QLatin1Char('/');
        for (const QChar c : segment) {
            const bool allowed = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
                                 (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
                                 (c >= QLatin1Char('0') && c <= QLatin1Char('9'));
            path += allowed ? c : QLatin1Char('_');
        }
    }
    return path + QStringLiteral("/LauncherEntry");
}

} // namespace

class DesktopSession::Private
{
public:
    Private(const QString& name, const QString& id)
        : applicationName(name), desktopId(id), launcherPath(launcherPathFor(id))
    {}

    void sendProgress(bool visible, double fraction)
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected())
            return;
        QDBusMessage update = QDBusMessage::createSignal(
            launcherPath, QStringLiteral("com.canonical.Unity.LauncherEntry"),
            QStringLiteral("Update"));
        update << QStringLiteral("application://%1.desktop").arg(desktopId)
               << QVariantMap{{QStringLiteral("progress"), fraction},
                              {QStringLiteral("progress-visible"), visible}};
        bus.send(update);
    }

    // The answer is taken up when it comes; once this object is gone, it goes nowhere.
    void whenAnswered(const QDBusPendingCall& call,
                      std::function<void(const QDBusPendingCall&)> handle)
    {
        auto* watcher = new QDBusPendingCallWatcher(call, &answers);
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, &answers,
                         [handle = std::move(handle)](QDBusPendingCallWatcher* finished) {
                             handle(*finished);
                             finished->deleteLater();
                         });
    }

    void askLogin()
    {
        QDBusConnection bus = QDBusConnection::systemBus();
        // logind hands over a descriptor: a bus that cannot carry one cannot give it.
        if (!bus.isConnected() ||
            !(bus.connectionCapabilities() & QDBusConnection::UnixFileDescriptorPassing)) {
            askScreenSaver();
            return;
        }
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
            QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Inhibit"));
        call << QStringLiteral("sleep:idle") << applicationName << reason
             << QStringLiteral("block");
        asking = true;
        whenAnswered(bus.asyncCall(call), [this](const QDBusPendingCall& answer) {
            asking = false;
            QDBusPendingReply<QDBusUnixFileDescriptor> reply = answer;
            if (reply.isError() || !reply.value().isValid()) {
                if (awakeWanted)
                    askScreenSaver();
                return;
            }
            // Had the work ended meanwhile, the descriptor closes with the reply, and sleep is
            // allowed again at once.
            if (awakeWanted)
                loginLock = reply.value();
        });
    }

    void askScreenSaver()
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected())
            return;
        QDBusMessage call = QDBusMessage::createMethodCall(
            kScreenSaver, QStringLiteral("/org/freedesktop/ScreenSaver"), kScreenSaver,
            QStringLiteral("Inhibit"));
        call << applicationName << reason;
        asking = true;
        whenAnswered(bus.asyncCall(call), [this](const QDBusPendingCall& answer) {
            asking = false;
            const QDBusPendingReply<uint> reply = answer;
            if (reply.isError())
                return;
            if (awakeWanted)
                screenSaverCookie = reply.value();
            else
                releaseScreenSaver(reply.value());
        });
    }

    void releaseScreenSaver(uint cookie)
    {
        QDBusMessage call = QDBusMessage::createMethodCall(
            kScreenSaver, QStringLiteral("/org/freedesktop/ScreenSaver"), kScreenSaver,
            QStringLiteral("UnInhibit"));
        call << cookie;
        QDBusConnection::sessionBus().send(call);
    }

    void allowSleep()
    {
        awakeWanted = false;
        loginLock = QDBusUnixFileDescriptor();
        if (screenSaverCookie) {
            releaseScreenSaver(*screenSaverCookie);
            screenSaverCookie.reset();
        }
    }

    void hideProgress()
    {
        if (!progressShown)
            return;
        progressShown = false;
        sendProgress(false, progressSent);
    }

    const QString applicationName;
    const QString desktopId;
    const QString launcherPath;

    bool progressShown = false;
    double progressSent = 0.0;

    bool awakeWanted = false;
    bool asking = false; // an inhibitor has been asked for and its answer has not come yet
    QString reason;
    QDBusUnixFileDescriptor loginLock; // closing it lets logind put the computer to sleep
    std::optional<uint> screenSaverCookie;

    // Parent of the watchers of unanswered calls; goes first, so no answer finds a half-gone
    // object.
    QObject answers;
};

DesktopSession::DesktopSession(const QString& applicationName, const QString& desktopId)
    : d(std::make_unique<Private>(applicationName, desktopId))
{}

DesktopSession::~DesktopSession()
{
    d->allowSleep();
    d->hideProgress();
}

void DesktopSession::setWindow(quintptr) {}

void DesktopSession::notify(const QString& summary, const QString& body)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    const QString service = QStringLiteral("org.freedesktop.Notifications");
    QDBusMessage call =
        QDBusMessage::createMethodCall(service, QStringLiteral("/org/freedesktop/Notifications"),
                                       service, QStringLiteral("Notify"));
    // No actions, the server's own time-out; the desktop entry lets the desktop group the
    // notice with the program and honour the user's settings for it.
    call << d->applicationName << uint(0) << d->desktopId << summary << body << QStringList()
         << QVariantMap{{QStringLiteral("desktop-entry"), d->desktopId}} << qint32(-1);
    bus.send(call);
}

void DesktopSession::showProgress(double fraction)
{
    fraction = qBound(0.0, fraction, 1.0);
    if (d->progressShown && qAbs(fraction - d->progressSent) < 0.01)
        return;
    d->progressShown = true;
    d->progressSent = fraction;
    d->sendProgress(true, fraction);
}

void DesktopSession::hideProgress()
{
    d->hideProgress();
}

void DesktopSession::preventSleep(const QString& reason)
{
    d->awakeWanted = true;
    d->reason = reason;
    // One inhibitor at a time; one on its way is taken when it comes.
    if (d->asking || d->loginLock.isValid() || d->screenSaverCookie)
        return;
    d->askLogin();
}

void DesktopSession::allowSleep()
{
    d->allowSleep();
}

} // namespace platform
