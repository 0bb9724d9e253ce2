/*
 * Tests UpdateCheckController, which is driven by a timer's ticks. Each test builds a widget with
 * that timer and a checkable, disabled "Update Notifications" action, then hands them and an
 * UpdateCheckContext to a controller. The first tick starts one background check against a local
 * HTTPS TestServiceServer. Later ticks do nothing until the check is done; the tick after that
 * applies the result. Toggling the action stores ShowUpdate. The context's openStore waits on a
 * shared semaphore so a test can hold the check mid-way, and cleanup waits for the check thread to
 * end before destroying the widget.
 */
#include "controls.h"
#include "gui/mainwindow/updatecheckcontroller.h"
#include "gui/updatenotice/updatenotice.h"
#include "testserviceserver.h"

#include <QAction>
#include <QLabel>
#include <QLocale>
#include <QSemaphore>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <memory>

namespace {

// Path of the endpoint the check requests from the local server.
const QString kPath = "/php/check2.php";
const QString kAppVersion = "2.4.0.0";
const QString kNewer = "2.5.0.0";

// Waits for something that must come; the test fails only if it never does.
constexpr int kWaitMs = 60000;

// Builds the text the server replies with: version, download address and result tags on CRLF
// lines; only the version varies between tests.
QByteArray replyBody(const QString& version)
{
    return QString("<version>" + version +
                   "</version>\r\n<url>https://www.orvante.com/dl</url>\r\n\r\n"
                   "<result>1</result>\r\n")
        .toUtf8();
}

} // namespace

class TestUpdateController : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void ticks_data();
    void ticks();
    void timerDrivesCheck();
    void updateNotificationsClick_data();
    void updateNotificationsClick();

private:
    // The check waits at the store until the gate opens, so that ticks can come before its end.
    UpdateCheckContext context(std::shared_ptr<QSemaphore> gate) const;
    void seedShowUpdate(const QString& value) const;
    QString storedShowUpdate() const;
    int notices() const { return m_main->findChildren<UpdateNotice*>().size(); }

    TestServiceServer m_server{TestServiceServer::Mode::Https};
    QTemporaryDir m_dir;
    QString m_storePath;
    std::unique_ptr<QWidget> m_main;
    QTimer* m_timer = nullptr;
    QAction* m_action = nullptr;
};

void TestUpdateController::initTestCase()
{
    QVERIFY2(m_server.isListening(), qPrintable(m_server.errorString()));
    QVERIFY(m_dir.isValid());
    // The server's certificate is added to those accepted, so the HTTPS request can succeed.
    setExtraTrustedCertificates(m_server.certificateFile());
    m_storePath = m_dir.filePath("store.ini");
}

void TestUpdateController::init()
{
    // With no store file, a test starts from "nothing stored"; seedShowUpdate adds a value when a
    // row needs one.
    QFile::remove(m_storePath);
    TestServiceServer::Reply reply;
    // By default the server offers a newer version; ticks sets its own reply per row.
    reply.body = replyBody(kNewer);
    m_server.setReply(reply);
    // Cleared so that timerDrivesCheck counts only its own requests.
    m_server.clearRequests();

    // As the main window makes them.
    m_main = std::make_unique<QWidget>();
    m_main->setGeometry(20, 200, 400, 300);
    // The timer and the action are children of m_main, so m_main.reset() in cleanup destroys them.
    m_timer = new QTimer(m_main.get());
    m_timer->setInterval(1000);
    m_action = new QAction("Update Notifications", m_main.get());
    m_action->setCheckable(true);
    m_action->setChecked(true);
    // Disabled until the controller applies a finished check; the tests check it turns enabled
    // then.
    m_action->setEnabled(false);
    m_main->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_main.get()));
}

void TestUpdateController::cleanup()
{
    // A check thread outlives its window; wait for it so that tests do not overlap.
    QTRY_VERIFY_WITH_TIMEOUT(!updateCheckStillRunning(), kWaitMs);
    m_main.reset();
}

UpdateCheckContext TestUpdateController::context(std::shared_ptr<QSemaphore> gate) const
{
    UpdateCheckContext ctx;
    ctx.endpoint = m_server.endpoint(kPath);
    ctx.appInfo = AppInfo{"ORVANTE", "Tonewright", kAppVersion};
    // A fixed date, so the outcome does not depend on the clock.
    ctx.today = [] {
        return QDate(2024, 3, 14);
    };
    // Acquire then release waits until the gate holds a permit and puts it back. A gate made with
    // one permit never blocks; a gate made with none blocks the check thread until the test
    // releases one.
    ctx.openStore = [path = m_storePath, gate] {
        gate->acquire();
        gate->release();
        return std::make_unique<QSettings>(path, QSettings::IniFormat);
    };
    return ctx;
}

void TestUpdateController::seedShowUpdate(const QString& value) const
{
    // A null string means "not stored" and writes nothing; an empty, non-null string would still
    // be written.
    if (value.isNull())
        return;
    QSettings settings(m_storePath, QSettings::IniFormat);
    settings.setValue("Settings/ShowUpdate", value);
}

QString TestUpdateController::storedShowUpdate() const
{
    QSettings settings(m_storePath, QSettings::IniFormat);
    return settings.value("Settings/ShowUpdate").toString();
}

void TestUpdateController::ticks_data()
{
    QTest::addColumn<QString>("showUpdate"); // null: not stored
    QTest::addColumn<QString>("latest");
    QTest::addColumn<bool>("checked");
    QTest::addColumn<bool>("notice");

    QTest::newRow("newer, nothing stored") << QString() << kNewer << true << true;
    QTest::newRow("newer, notices on") << "1" << kNewer << true << true;
    QTest::newRow("same version") << "1" << kAppVersion << true << false;
    QTest::newRow("notices off") << "0" << kNewer << false << false;
    // A stored value other than "0" or "1" leaves the action checked but shows no notice.
    QTest::newRow("unknown choice") << "2" << kNewer << true << false;
}

void TestUpdateController::ticks()
{
    QFETCH(QString, showUpdate);
    QFETCH(QString, latest);
    QFETCH(bool, checked);
    QFETCH(bool, notice);

    seedShowUpdate(showUpdate);
    TestServiceServer::Reply reply;
    reply.body = replyBody(latest);
    m_server.setReply(reply);
    auto gate = std::make_shared<QSemaphore>(0);
    auto* controller = new UpdateCheckController(m_main.get(), m_timer, m_action, context(gate));
    // Running, but the test gives the ticks itself.
    m_timer->start(3600 * 1000);

    QVERIFY(!controller->checkStarted());
    QVERIFY(!updateCheckStillRunning());
    // The check thread starts and then blocks in openStore because the gate has no permit.
    controller->tick();
    QVERIFY(controller->checkStarted());
    QVERIFY(updateCheckStillRunning());

    // Ticks while the check runs change nothing.
    controller->tick();
    controller->tick();
    // checkDone is set by the check thread, so it is read with acquire ordering.
    QVERIFY(!controller->result().checkDone.load(std::memory_order_acquire));
    QVERIFY(m_timer->isActive());
    QVERIFY(!m_action->isEnabled());
    QVERIFY(m_action->isChecked());
    QCOMPARE(notices(), 0);

    gate->release();
    QTRY_VERIFY_WITH_TIMEOUT(controller->result().checkDone.load(std::memory_order_acquire),
                             kWaitMs);
    // A finished check alone changes nothing on the window side; only the next tick applies it.
    QVERIFY(m_timer->isActive());
    QVERIFY(!m_action->isEnabled());

    // This tick stops the timer, enables the action, sets its check from the stored choice, and
    // shows a notice only for a newer version with notices on.
    controller->tick();
    QVERIFY(!m_timer->isActive());
    QVERIFY(m_action->isEnabled());
    QCOMPARE(m_action->isChecked(), checked);
    QCOMPARE(notices(), notice ? 1 : 0);
    QCOMPARE(controller->notice() != nullptr, notice);
    if (notice) {
        QCOMPARE(control<QLabel>(controller->notice(), "linkLabel")->text(),
                 "Click to download Tonewright " + latest);
        // The notice appears only after its own opening delay, so visibility is awaited.
        QTRY_VERIFY_WITH_TIMEOUT(controller->notice()->isVisible(), kWaitMs);
    }

    // Once done, further ticks show nothing more.
    controller->tick();
    QCOMPARE(notices(), notice ? 1 : 0);
    QCOMPARE(m_action->isChecked(), checked);
}

void TestUpdateController::timerDrivesCheck()
{
    // A gate with one permit never blocks, so the real 10 ms ticks can run the whole check.
    auto gate = std::make_shared<QSemaphore>(1);
    auto* controller = new UpdateCheckController(m_main.get(), m_timer, m_action, context(gate));
    m_timer->start(10);

    // The timer stops only when a tick applies the finished check.
    QTRY_VERIFY_WITH_TIMEOUT(!m_timer->isActive(), kWaitMs);
    QVERIFY(controller->checkStarted());
    QVERIFY(m_action->isEnabled());
    QVERIFY(m_action->isChecked());
    QCOMPARE(notices(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(controller->notice()->isVisible(), kWaitMs);
    // Exactly one request, although many ticks came while the check ran.
    QCOMPARE(m_server.requests().size(), 1);
}

void TestUpdateController::updateNotificationsClick_data()
{
    QTest::addColumn<bool>("initiallyChecked");
    QTest::addColumn<bool>("fromMenu"); // through the action's trigger, as the menu does

    QTest::newRow("checked, handler") << true << false;
    QTest::newRow("checked, menu") << true << true;
    QTest::newRow("unchecked, handler") << false << false;
    QTest::newRow("unchecked, menu") << false << true;
}

void TestUpdateController::updateNotificationsClick()
{
    QFETCH(bool, initiallyChecked);
    QFETCH(bool, fromMenu);

    // No tick is given, so no check starts; toggling must work without one.
    auto* controller = new UpdateCheckController(m_main.get(), m_timer, m_action,
                                                 context(std::make_shared<QSemaphore>(1)));
    m_action->setEnabled(true);
    m_action->setChecked(initiallyChecked);
    // The menu path triggers the action, which flips its check and then reaches the controller;
    // the handler path calls the controller directly. Each click must flip the check exactly once,
    // whichever path is used.
    const auto click = [&] {
        if (fromMenu)
            m_action->trigger();
        else
            controller->toggleNotifications();
    };

    click();
    QCOMPARE(m_action->isChecked(), !initiallyChecked);
    // "0" is stored when notices are turned off, and "1" when they are turned on.
    QCOMPARE(storedShowUpdate(), QString(initiallyChecked ? "0" : "1"));

    click();
    QCOMPARE(m_action->isChecked(), initiallyChecked);
    QCOMPARE(storedShowUpdate(), QString(initiallyChecked ? "1" : "0"));
    QVERIFY(!controller->checkStarted());
}

QTEST_MAIN(TestUpdateController)
#include "test_updatecheckcontroller.moc"
