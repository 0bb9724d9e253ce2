/*
 * Tests platform::desktopColourPreference against a private bus started by TestBus. On that bus,
 * SettingsPortal runs on its own thread and connection and answers the colour-scheme Read with
 * whatever reply the current row sets. initTestCase must run first: it starts the bus, exports the
 * portal and points DBUS_SESSION_BUS_ADDRESS at that bus, so the code under test connects there.
 * Each row sets GTK_THEME, claims or releases the portal's well-known name, then checks both the
 * returned preference and the number of Read calls the portal saw.
 */
#include "platform/colourpreference.h"
#include "testbus.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QTest>
#include <QThread>

#include <atomic>

using platform::ColourPreference;

namespace {

const QString kPortal = "org.freedesktop.portal.Desktop";

// The desktop's settings portal as far as the program asks it: the appearance setting's
// colour scheme, answered with whatever the test puts on the wire.
class SettingsPortal : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

public:
    QVariant value; // the reply's one argument, variants and all; none: "not found"
    // Atomic because it is incremented on the portal thread and read on the test thread.
    std::atomic<int> calls = 0;

public slots:
    QDBusVariant Read(const QString& nameSpace, const QString& key)
    {
        ++calls;
        // Any other namespace or key, or no value set, gets the NotFound error reply; the empty
        // return value is then not sent, because an error reply was already given.
        if (!value.isValid() || nameSpace != "org.freedesktop.appearance" ||
            key != "color-scheme") {
            sendErrorReply("org.freedesktop.portal.Error.NotFound", "Requested setting not found");
            return {};
        }
        // value holds a QDBusVariant, so the reply carries that variant; when it wraps another
        // QDBusVariant, the wire shows a variant inside a variant.
        return value.value<QDBusVariant>();
    }
};

QVariant variant(const QVariant& inner)
{
    // Wraps inner once; calling it twice gives the nested form the portal's Read normally sends.
    return QVariant::fromValue(QDBusVariant(inner));
}

} // namespace

// Lets ColourPreference serve as a QTest column and QFETCH type.
Q_DECLARE_METATYPE(ColourPreference)

class TestColourPreference : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void desktopPreference_data();
    void desktopPreference();

private:
    TestBus m_bus;
    QThread m_portalThread;
    // Owned by m_portalThread's finished signal through deleteLater, not deleted directly.
    SettingsPortal* m_portal = nullptr;
};

void TestColourPreference::initTestCase()
{
    if (!m_bus.start())
        QSKIP("dbus-daemon cannot run here.");
    // The portal answers from a thread of its own: the program waits for it on this one.
    QDBusConnection bus = QDBusConnection::connectToBus(m_bus.address(), "portal");
    QVERIFY(bus.isConnected());
    m_portal = new SettingsPortal;
    m_portal->moveToThread(&m_portalThread);
    // Connected before the thread starts, so the portal is destroyed on its own thread once
    // cleanupTestCase stops it.
    connect(&m_portalThread, &QThread::finished, m_portal, &QObject::deleteLater);
    m_portalThread.start();
    QVERIFY(bus.registerObject("/org/freedesktop/portal/desktop", m_portal,
                               QDBusConnection::ExportAllSlots));
    // Set only after the portal is exported, so any session bus the code under test opens is this
    // private one.
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_bus.address().toUtf8());
}

void TestColourPreference::cleanupTestCase()
{
    // The connection goes first, so no call reaches the portal while its thread winds down.
    QDBusConnection::disconnectFromBus("portal");
    m_portalThread.quit();
    m_portalThread.wait();
}

void TestColourPreference::desktopPreference_data()
{
    QTest::addColumn<QString>("gtkTheme");
    QTest::addColumn<bool>("portalRuns");
    QTest::addColumn<QVariant>("reply");
    QTest::addColumn<ColourPreference>("expected");

    // The usual portal form: a uint inside two variants.
    const auto unsignedValue = [](uint value) {
        return variant(variant(value));
    };
    QTest::newRow("portal: dark") << "" << true << unsignedValue(1) << ColourPreference::Dark;
    QTest::newRow("portal: light") << "" << true << unsignedValue(2) << ColourPreference::Light;
    QTest::newRow("portal: no preference")
        << "" << true << unsignedValue(0) << ColourPreference::None;
    // ReadOne, and some portals' Read, send the value in one variant only.
    QTest::newRow("portal: one variant") << "" << true << variant(1u) << ColourPreference::Dark;
    // A string, even a dark-sounding one, is not a recognised value and gives None.
    QTest::newRow("portal: not a number")
        << "" << true << variant(variant("dark")) << ColourPreference::None;
    QTest::newRow("portal: setting unknown") << "" << true << QVariant() << ColourPreference::None;
    QTest::newRow("no portal") << "" << false << QVariant() << ColourPreference::None;
    QTest::newRow("GTK theme: dark variant")
        << "Adwaita:dark" << false << QVariant() << ColourPreference::Dark;
    QTest::newRow("GTK theme: dark variant, portal light")
        << "Adwaita:dark" << true << unsignedValue(2) << ColourPreference::Dark;
    QTest::newRow("GTK theme without a variant: portal dark")
        << "Adwaita" << true << unsignedValue(1) << ColourPreference::Dark;
}

void TestColourPreference::desktopPreference()
{
    QFETCH(QString, gtkTheme);
    QFETCH(bool, portalRuns);
    QFETCH(QVariant, reply);
    QFETCH(ColourPreference, expected);

    // An empty theme column means GTK_THEME is unset, so the preference must come from the portal
    // alone.
    if (gtkTheme.isEmpty())
        qunsetenv("GTK_THEME");
    else
        qputenv("GTK_THEME", gtkTheme.toUtf8());
    // Reopens the named connection from initTestCase; owning or releasing kPortal decides whether
    // a portal seems to run.
    QDBusConnection bus = QDBusConnection("portal");
    if (portalRuns)
        QVERIFY(bus.registerService(kPortal));
    else
        bus.unregisterService(kPortal);
    m_portal->value = reply;
    // Read just before the call, so only this row's Read calls are counted.
    const int callsBefore = m_portal->calls;

    QCOMPARE(platform::desktopColourPreference(), expected);
    // A dark GTK theme settles it without the bus, and a portal that does not run is not called.
    if (gtkTheme.endsWith(":dark") || !portalRuns)
        QCOMPARE(m_portal->calls, callsBefore);
    else
        QCOMPARE(m_portal->calls, callsBefore + 1);
}

QTEST_GUILESS_MAIN(TestColourPreference)
#include "test_colourpreference.moc"
