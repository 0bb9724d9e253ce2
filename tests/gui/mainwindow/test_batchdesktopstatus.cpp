/*
 * Checks how the main window reports a conversion batch to the desktop over D-Bus: the notice text
 * for each kind of outcome, keeping the computer awake through logind or the screen saver,
 * launcher progress updates, and a notification when the user is at another window. initTestCase
 * starts a private bus, points both the session and system bus addresses at it, and runs a
 * DesktopRecorder on its own thread and connection at the desktop services' object paths. Each
 * test claims the service names it needs through offer(), and cleanup gives them back; init clears
 * the recorder and builds a fresh form. GatedFFmpeg keeps the first file waiting so the running
 * batch can be inspected, and barrier() makes sure the program's earlier messages have been
 * recorded before they are checked.
 */
#include "app/applicationsetup.h"
#include "controls.h"
#include "filelist.h"
#include "formfixture.h"
#include "gui/mainwindow/batchconversion.h"
#include "gui/mainwindow/batchdesktopstatus.h"
#include "gui/mainwindow/mainwindow.h"
#include "testbus.h"
#include "testfiles.h"
#include "testmedia.h"
#include "widgets/messageboxes.h"
#include "widgets/userdialogs.h"

#include <QApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusUnixFileDescriptor>
#include <QDBusVirtualObject>
#include <QLineEdit>
#include <QMutex>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTreeView>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kNotifications = QStringLiteral("org.freedesktop.Notifications");
const QString kScreenSaver = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kLogin = QStringLiteral("org.freedesktop.login1");
// What the recorder answers to the screen saver's Inhibit; the program must hand this same value
// back in UnInhibit to release the computer.
constexpr uint kCookie = 4711;

// Arrays and dictionaries arrive still packed; the plain value compares in QCOMPARE.
QVariant unpacked(const QVariant& value)
{
    // Plain values pass through untouched. Only the two signatures the tests compare, a{sv} and
    // as, are demarshalled; any other packed argument comes back still packed.
    if (value.metaType() != QMetaType::fromType<QDBusArgument>())
        return value;
    const auto argument = value.value<QDBusArgument>();
    if (argument.currentSignature() == QLatin1String("a{sv}"))
        return qdbus_cast<QVariantMap>(argument);
    if (argument.currentSignature() == QLatin1String("as"))
        return qdbus_cast<QStringList>(argument);
    return value;
}

QVariantList unpacked(const QVariantList& values)
{
    // Keeps the message's order, so index 3 here is still the call's fourth argument.
    QVariantList plain;
    for (const QVariant& value : values)
        plain << unpacked(value);
    return plain;
}

// The desktop's services played on the test's own bus: a notification server, the screen
// saver, logind and a launcher. It notes every call and launcher update that reaches it and
// answers as the real ones do, or holds answers back when told to. It has a connection and a
// thread of its own, so the window's calls reach it however busy the test's thread is.
class DesktopRecorder : public QDBusVirtualObject
{
    Q_OBJECT

public:
    // AtOnce replies to everything at once; InhibitorsLater holds back only Inhibit calls; Never
    // holds back every call except Barrier.
    enum class Answers
    {
        AtOnce,
        InhibitorsLater, // held until answerHeld()
        Never
    };
    struct Call
    {
        QString member;
        QVariantList arguments;
    };
    // One launcher signal. progress stays -1 when the signal carried no progress, and visible
    // stays false when progress-visible is missing.
    struct Update
    {
        QString application;
        double progress = -1;
        bool visible = false;
    };

    ~DesktopRecorder() override
    {
        // Read ends still held when the recorder is destroyed are closed here; clear() does the
        // same between tests.
        for (const int end : std::as_const(m_lockReadEnds))
            ::close(end);
    }

    void setAnswers(Answers answers)
    {
        // m_mutex guards everything the test's thread and the recorder's thread both touch.
        QMutexLocker lock(&m_mutex);
        m_answers = answers;
    }

    void answerHeld(const QDBusConnection& bus)
    {
        // The held calls are taken out under the lock but answered outside it, because answerTo
        // locks the same non-recursive mutex for logind replies and would otherwise deadlock.
        QList<QDBusMessage> held;
        {
            QMutexLocker lock(&m_mutex);
            held.swap(m_held);
        }
        for (const QDBusMessage& call : std::as_const(held))
            bus.send(answerTo(call));
    }

    // Matches on the member name alone, whatever the interface, so "Inhibit" finds both logind's
    // and the screen saver's calls, in the order they arrived.
    QList<QVariantList> calls(const QString& member) const
    {
        QMutexLocker lock(&m_mutex);
        QList<QVariantList> found;
        for (const Call& call : m_calls) {
            if (call.member == member)
                found << call.arguments;
        }
        return found;
    }

    QList<Update> updates() const
    {
        QMutexLocker lock(&m_mutex);
        return m_updates;
    }

    // How many descriptors went out as logind's inhibitors, and whether every one of them has
    // been closed since (by everyone who held a copy).
    int locksHandedOut() const
    {
        QMutexLocker lock(&m_mutex);
        return int(m_lockReadEnds.size());
    }
    // Each read end is non-blocking: read() returns 0 only at end of file, once every copy of the
    // write end is closed, and -1 while one is still open, which counts as not released. With no
    // pipes handed out this returns true, so callers also check locksHandedOut().
    bool locksReleased() const
    {
        QMutexLocker lock(&m_mutex);
        for (const int end : m_lockReadEnds) {
            char byte = 0;
            if (::read(end, &byte, 1) != 0)
                return false;
        }
        return true;
    }

    // Held calls are dropped without ever being answered, and the answer mode goes back to AtOnce
    // for the next test.
    void clear()
    {
        QMutexLocker lock(&m_mutex);
        m_calls.clear();
        m_updates.clear();
        m_held.clear();
        for (const int end : std::as_const(m_lockReadEnds))
            ::close(end);
        m_lockReadEnds.clear();
        m_answers = Answers::AtOnce;
    }

    // Always returns true, so every call on the registered paths is handled here and nothing else
    // answers it.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        // The test's own call: by the time it is answered, everything sent before it on the
        // same connection has been noted.
        if (message.member() == QLatin1String("Barrier")) {
            connection.send(message.createReply());
            return true;
        }
        {
            QMutexLocker lock(&m_mutex);
            m_calls << Call{message.member(), unpacked(message.arguments())};
            // A held call gets no reply until answerHeld(); under Never that includes UnInhibit
            // and Notify.
            if (m_answers == Answers::Never || (m_answers == Answers::InhibitorsLater &&
                                                message.member() == QLatin1String("Inhibit"))) {
                m_held << message;
                return true;
            }
        }
        connection.send(answerTo(message));
        return true;
    }

    QString introspect(const QString&) const override { return QString(); }

public slots:
    void launcherUpdate(const QDBusMessage& signal)
    {
        // The signal carries the application's URI first and a property map second; unpacked()
        // turns the map into a QVariantMap.
        const QVariantList arguments = unpacked(signal.arguments());
        const QVariantMap properties = arguments.value(1).toMap();
        QMutexLocker lock(&m_mutex);
        m_updates << Update{arguments.value(0).toString(),
                            properties.value(QStringLiteral("progress"), -1.0).toDouble(),
                            properties.value(QStringLiteral("progress-visible")).toBool()};
    }

private:
    // Every call on logind's Manager interface gets a descriptor, not only Inhibit. Other calls
    // get the cookie, notification id 1, or an empty reply.
    QDBusMessage answerTo(const QDBusMessage& call)
    {
        if (call.interface() == QLatin1String("org.freedesktop.login1.Manager")) {
            // logind's inhibitor is a descriptor; this one is a pipe's writing end, so the
            // reading end tells when the last copy has been closed.
            int ends[2];
            if (::pipe2(ends, O_CLOEXEC) != 0)
                return call.createErrorReply(QDBusError::Failed, QStringLiteral("no pipe"));
            ::fcntl(ends[0], F_SETFL, O_NONBLOCK);
            const QDBusMessage reply =
                call.createReply(QVariant::fromValue(QDBusUnixFileDescriptor(ends[1])));
            ::close(ends[1]);
            QMutexLocker lock(&m_mutex);
            m_lockReadEnds << ends[0];
            return reply;
        }
        if (call.member() == QLatin1String("Inhibit"))
            return call.createReply(QVariant::fromValue(kCookie));
        if (call.member() == QLatin1String("Notify"))
            return call.createReply(QVariant::fromValue(uint(1)));
        return call.createReply();
    }

    // mutable so that the const readers can lock it too.
    mutable QMutex m_mutex;
    Answers m_answers = Answers::AtOnce;
    QList<Call> m_calls;
    QList<Update> m_updates;
    QList<QDBusMessage> m_held;
    // Read ends of every pipe handed out since the last clear(), owned here.
    QList<int> m_lockReadEnds;
};

// FFmpeg held back until the test lets it start: a stand-in in the program's folder (where the
// program looks first) that waits for a gate file, then becomes the real FFmpeg. The batch is
// thus certain to be running meanwhile.
class GatedFFmpeg
{
public:
    explicit GatedFFmpeg(const QString& programFolder)
        : m_path(programFolder + "/ffmpeg"), m_gate(programFolder + "/ffmpeg-may-start")
    {
        const QString real = QStandardPaths::findExecutable("ffmpeg");
        // The script polls every 0.05 s for the gate file, then replaces itself with the real
        // FFmpeg and passes on all of its arguments.
        const QString script = "#!/bin/sh\nwhile [ ! -e '" + m_gate +
                               "' ]; do sleep 0.05; done\nexec '" + real + "' \"$@\"\n";
        // made() stays false if FFmpeg is not on the path, the script cannot be written, or it
        // cannot be made executable.
        m_made = !real.isEmpty() && testfiles::write(m_path, script.toUtf8()) &&
                 ::chmod(QFile::encodeName(m_path).constData(), 0755) == 0;
    }
    ~GatedFFmpeg()
    {
        QFile::remove(m_path);
        QFile::remove(m_gate);
    }

    bool made() const { return m_made; }
    // An empty file is enough: the script only tests whether the gate exists.
    void open() { testfiles::write(m_gate, QByteArray()); }

private:
    QString m_path;
    QString m_gate;
    bool m_made = false;
};

// Reads column 1, each file's status text, row by row in list order.
QStringList results(const MainWindow& form)
{
    QStringList texts;
    const auto* list = control<QTreeView>(&form, "fileList");
    for (int i = 0; i < filelist::count(list); ++i)
        texts << filelist::text(list, i, 1);
    return texts;
}

} // namespace

class TestBatchDesktopStatus : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void noticeText_data();
    void noticeText();
    void batchShowsOnTheDesktop_data();
    void batchShowsOnTheDesktop();
    void stoppedBatchSaysSo();
    void closingTheWindowEndsTheBatchWithoutANotice();
    void inhibitorAnsweredAfterTheBatchIsReleasedAtOnce_data();
    void inhibitorAnsweredAfterTheBatchIsReleasedAtOnce();
    void silentDesktopLeavesTheBatchAlone_data();
    void silentDesktopLeavesTheBatchAlone();

private:
    void offer(const QStringList& services);
    // Makes the form the active window, or another window of the program's.
    bool activate(bool formActive);
    // Waits until everything the program sent on the bus so far has reached the recorder.
    bool barrier(QDBusConnection bus);
    QString clip(const QString& name);

    TestBus m_bus;
    QThread m_recorderThread;
    DesktopRecorder* m_recorder = nullptr;
    // Names claimed through offer(), given back in cleanup so the next test starts with none.
    QStringList m_offered;
    QTemporaryDir m_media;
    QString m_clip;
    std::unique_ptr<FormFixture> m_fixture;
    std::unique_ptr<MainWindow> m_form;
    // The second window that takes the focus when a test wants the user elsewhere.
    std::unique_ptr<QWidget> m_elsewhere;
    // Each message box shown, as caption and text joined by "|".
    QStringList m_boxes;
};

void TestBatchDesktopStatus::initTestCase()
{
    setUpApplication();
    m_clip = m_media.filePath("source.mp4");
    QVERIFY(testmedia::videoWithSound(m_clip));

    QVERIFY(m_bus.start());
    // Both of the program's buses lead to it, before anything can reach for the user's: the
    // recorder plays logind on it too.
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_bus.address().toUtf8());
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", m_bus.address().toUtf8());

    QDBusConnection bus =
        QDBusConnection::connectToBus(m_bus.address(), QStringLiteral("recorder"));
    QVERIFY(bus.isConnected());
    m_recorder = new DesktopRecorder;
    // The recorder lives on its own thread and is deleted there through deleteLater once that
    // thread finishes.
    m_recorder->moveToThread(&m_recorderThread);
    connect(&m_recorderThread, &QThread::finished, m_recorder, &QObject::deleteLater);
    m_recorderThread.start();
    // The three desktop services' paths, plus /Recorder, where barrier() sends its calls.
    for (const char* path : {"/org/freedesktop/Notifications", "/org/freedesktop/ScreenSaver",
                             "/org/freedesktop/login1", "/Recorder"})
        QVERIFY(bus.registerVirtualObject(QLatin1String(path), m_recorder));
    // An empty service and path accept the launcher's Update signal from any sender and any object
    // path.
    QVERIFY(bus.connect(QString(), QString(), QStringLiteral("com.canonical.Unity.LauncherEntry"),
                        QStringLiteral("Update"), m_recorder, SLOT(launcherUpdate(QDBusMessage))));

    // The program's own connections reach the test's bus, never the user's.
    for (const QDBusConnection& own :
         {QDBusConnection::sessionBus(), QDBusConnection::systemBus()}) {
        QVERIFY(own.isConnected());
        // A unique name resolves to itself only on the bus where it exists, so this proves each of
        // the program's connections reaches the test's bus.
        QCOMPARE(own.interface()->serviceOwner(bus.baseService()).value(), bus.baseService());
    }
}

void TestBatchDesktopStatus::cleanupTestCase()
{
    // The recorder's connection goes first; quitting the thread then fires finished, which deletes
    // the recorder.
    QDBusConnection::disconnectFromBus(QStringLiteral("recorder"));
    m_recorderThread.quit();
    m_recorderThread.wait();
}

void TestBatchDesktopStatus::init()
{
    // Cleared before the new form exists, so nothing from the previous test's window is counted in
    // this one.
    m_recorder->clear();
    m_fixture = std::make_unique<FormFixture>();
    // One file at a time: the gated file holds the whole batch up.
    m_form = m_fixture->start("[Settings]\r\nParallelConversions=1\r\n");
    QVERIFY(m_form);
    control<QLineEdit>(m_form, "destinationEdit")->setText(m_fixture->home.filePath("out"));
    m_boxes.clear();
    // Beeps are silenced here; message boxes are only recorded, never shown.
    UserDialogs::setBeepRecorder([] {});
    MessageBoxes::setRecorder([this](MessageBoxes::Icon, const QString& caption,
                                     const QString& text) { m_boxes << caption + "|" + text; });
}

void TestBatchDesktopStatus::cleanup()
{
    // Destroying the form first lets it send its last messages, such as hiding the launcher
    // progress, before the barrier.
    m_form.reset();
    m_elsewhere.reset();
    // Whatever the window still sent reaches the recorder before the next test clears it.
    QVERIFY(barrier(QDBusConnection::sessionBus()));
    // The last launcher update, if there was any, must hide the progress bar.
    QTRY_VERIFY(m_recorder->updates().isEmpty() || !m_recorder->updates().last().visible);
    QDBusConnection bus(QStringLiteral("recorder"));
    for (const QString& service : std::as_const(m_offered))
        bus.unregisterService(service);
    m_offered.clear();
    UserDialogs::setBeepRecorder(nullptr);
    MessageBoxes::setRecorder(nullptr);
}

void TestBatchDesktopStatus::offer(const QStringList& services)
{
    // Names are claimed on the recorder's connection, so calls to them reach the recorder's
    // virtual objects.
    QDBusConnection bus(QStringLiteral("recorder"));
    for (const QString& service : services) {
        QVERIFY(bus.registerService(service));
        m_offered << service;
    }
}

bool TestBatchDesktopStatus::activate(bool formActive)
{
    m_form->show();
    if (!QTest::qWaitForWindowExposed(m_form.get()))
        return false;
    QWidget* active = m_form.get();
    if (!formActive) {
        // The user has turned to another window.
        m_elsewhere = std::make_unique<QWidget>();
        m_elsewhere->show();
        active = m_elsewhere.get();
    }
    active->activateWindow();
    // True only if the intended window became active and the form's active state matches what was
    // asked.
    return QTest::qWaitForWindowActive(active) && m_form->isActiveWindow() == formActive;
}

bool TestBatchDesktopStatus::barrier(QDBusConnection bus)
{
    const QString recorder = QDBusConnection(QStringLiteral("recorder")).baseService();
    // Sent on the given connection, so it queues behind everything that connection sent before;
    // the recorder answers Barrier in every answer mode.
    QDBusPendingCall call = bus.asyncCall(QDBusMessage::createMethodCall(
        recorder, QStringLiteral("/Recorder"), QStringLiteral("local.Recorder"),
        QStringLiteral("Barrier")));
    QDBusPendingCallWatcher watcher(call);
    QSignalSpy answered(&watcher, &QDBusPendingCallWatcher::finished);
    // The isFinished() check covers a reply that came before the spy existed; false on an error
    // reply or after 30 s.
    return (call.isFinished() || answered.wait(30000)) && !call.isError();
}

QString TestBatchDesktopStatus::clip(const QString& name)
{
    // Each name gets its own copy of the one generated clip, made only once, so every list entry
    // is a distinct file.
    const QString path = m_media.filePath(name);
    if (!QFileInfo::exists(path))
        QFile::copy(m_clip, path);
    return path;
}

void TestBatchDesktopStatus::noticeText_data()
{
    QTest::addColumn<int>("converted");
    QTest::addColumn<int>("failed");
    QTest::addColumn<int>("skipped");
    QTest::addColumn<bool>("stopped");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("summary");
    QTest::addColumn<QString>("body");
    // Counts and singular or plural forms come from the outcome; failures and skips show only when
    // there are some, and an error becomes a second line of the body.
    QTest::newRow("all converted") << 12 << 0 << 0 << false << ""
                                   << "Conversion finished"
                                   << "12 files converted.";
    QTest::newRow("some failed") << 12 << 1 << 0 << false << ""
                                 << "Conversion finished"
                                 << "12 files converted, 1 failed.";
    QTest::newRow("one file") << 1 << 0 << 0 << false << ""
                              << "Conversion finished"
                              << "1 file converted.";
    QTest::newRow("none converted") << 0 << 2 << 0 << false << ""
                                    << "Conversion finished"
                                    << "0 files converted, 2 failed.";
    // Stopped changes only the summary; the counts are still given.
    QTest::newRow("stopped") << 3 << 1 << 0 << true << ""
                             << "Conversion stopped"
                             << "3 files converted, 1 failed.";
    QTest::newRow("some skipped") << 1 << 0 << 2 << false << ""
                                  << "Conversion finished"
                                  << "1 file converted, 2 skipped as converted before.";
    // An error turns the summary into "Conversion failed" even though files were converted.
    QTest::newRow("error") << 2 << 0 << 0 << false << "Unable to create directory"
                           << "Conversion failed"
                           << "2 files converted.\nUnable to create directory";
}

// Calls noticeFor directly, with no window and no bus.
void TestBatchDesktopStatus::noticeText()
{
    QFETCH(int, converted);
    QFETCH(int, failed);
    QFETCH(int, skipped);
    QFETCH(bool, stopped);
    QFETCH(QString, error);
    BatchOutcome outcome;
    outcome.converted = converted;
    outcome.failed = failed;
    outcome.skipped = skipped;
    outcome.stopped = stopped;
    outcome.error = error;
    const BatchDesktopStatus::Notice notice = BatchDesktopStatus::noticeFor(outcome);
    QTEST(notice.summary, "summary");
    QTEST(notice.body, "body");
}

void TestBatchDesktopStatus::batchShowsOnTheDesktop_data()
{
    QTest::addColumn<bool>("logind");
    QTest::addColumn<bool>("windowActive");
    // The two rows pair logind with the user at another window, and the screen saver with the user
    // at this one.
    QTest::newRow("logind, the user elsewhere") << true << false;
    QTest::newRow("screen saver, the user watching") << false << true;
}

void TestBatchDesktopStatus::batchShowsOnTheDesktop()
{
    QFETCH(bool, logind);
    QFETCH(bool, windowActive);
    offer({kNotifications, kScreenSaver});
    if (logind)
        offer({kLogin});
    GatedFFmpeg gate(m_fixture->programDir.path());
    QVERIFY(gate.made());
    // The gated first file holds up the other two; the file of repeated bytes is no media and must
    // end as an error.
    m_form->addEntry(clip("gate.mp4"));
    m_form->addEntry(clip("second.mp4"));
    const QString garbage = m_media.filePath("garbage.avi");
    QVERIFY(testfiles::write(garbage, QByteArray(2048, '\x11')));
    m_form->addEntry(garbage);
    QVERIFY(activate(windowActive));

    QSignalSpy finished(m_form.get(), &MainWindow::batchFinished);
    m_form->convertAll();

    // While the first file waits for FFmpeg, the computer is kept awake.
    QTRY_COMPARE(m_recorder->calls("Inhibit").size(), 1);
    // Once the program has had the answer and dropped what it does not keep, and whatever it
    // sent on has arrived, it still holds the inhibitor.
    QVERIFY(barrier(logind ? QDBusConnection::systemBus() : QDBusConnection::sessionBus()));
    // Runs pending deferred deletions, so any object the program dropped, and any descriptor copy
    // it held, is gone before the lock is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(barrier(QDBusConnection::sessionBus()));
    const QVariantList inhibit = m_recorder->calls("Inhibit").first();
    if (logind) {
        // logind gets what to block, who, why and the mode; the screen saver gets only the
        // application and the reason.
        QCOMPARE(inhibit, (QVariantList{"sleep:idle", "Tonewright", "Converting files", "block"}));
        QCOMPARE(m_recorder->locksHandedOut(), 1);
        QVERIFY(!m_recorder->locksReleased());
    } else {
        QCOMPARE(inhibit, (QVariantList{"Tonewright", "Converting files"}));
        QCOMPARE(m_recorder->locksHandedOut(), 0);
    }
    // Nothing is released while the batch still runs, and the button now reads Stop.
    QCOMPARE(m_recorder->calls("UnInhibit"), QList<QVariantList>());
    QCOMPARE(control<QPushButton>(m_form, "convertButton")->text(), QString("Stop"));

    gate.open();
    QVERIFY(finished.count() > 0 || finished.wait(180000));
    QCOMPARE(results(*m_form), (QStringList{"OK", "OK", "Error (Invalid file)"}));

    // Released after the batch.
    if (logind)
        QTRY_VERIFY(m_recorder->locksReleased());
    else
        QTRY_COMPARE(m_recorder->calls("UnInhibit"), QList<QVariantList>{{kCookie}});

    // The launcher saw the progress rise in steps of at least a hundredth, then vanish.
    QTRY_VERIFY(!m_recorder->updates().isEmpty() && !m_recorder->updates().last().visible);
    const QList<DesktopRecorder::Update> updates = m_recorder->updates();
    // Every update but the last must show progress at least 0.01 above the one before: 0.0, 0.5,
    // 1.0 and then hidden passes, but 0.0 followed by 0.005 fails. The first comparison is against
    // -1, so only the first value itself is checked, by the later QCOMPARE.
    QVERIFY(updates.size() >= 3);
    double last = -1.0;
    for (int i = 0; i + 1 < updates.size(); ++i) {
        QCOMPARE(updates[i].application, QString("application://com.orvante.Tonewright.desktop"));
        QVERIFY(updates[i].visible);
        QVERIFY2(updates[i].progress >= last + 0.01,
                 qPrintable(QString("%1 after %2").arg(updates[i].progress).arg(last)));
        last = updates[i].progress;
    }
    QCOMPARE(updates.first().progress, 0.0);
    QVERIFY(last >= 0.99);

    // A notice for the user elsewhere; the user at the window saw it end there.
    QVERIFY(barrier(QDBusConnection::sessionBus()));
    const QList<QVariantList> notices = m_recorder->calls("Notify");
    if (windowActive) {
        QCOMPARE(notices.size(), 0);
    } else {
        QCOMPARE(notices.size(), 1);
        // The arguments follow the Notify method: application name, no notice to replace, icon,
        // summary, body, no actions, hints naming the desktop entry, and a timeout of -1.
        QCOMPARE(notices.first(),
                 (QVariantList{"Tonewright", 0u, "com.orvante.Tonewright", "Conversion finished",
                               "2 files converted, 1 failed.", QStringList(),
                               QVariantMap{{"desktop-entry", "com.orvante.Tonewright"}}, -1}));
    }
    // The outcome reaches the user through the desktop only; no message box is shown.
    QCOMPARE(m_boxes, QStringList());
}

void TestBatchDesktopStatus::stoppedBatchSaysSo()
{
    offer({kNotifications, kScreenSaver, kLogin});
    GatedFFmpeg gate(m_fixture->programDir.path());
    QVERIFY(gate.made());
    m_form->addEntry(clip("held.mp4"));
    m_form->addEntry(clip("never.mp4"));
    QVERIFY(activate(false));
    QSignalSpy started(m_form.get(), &MainWindow::fileConversionStarted);
    QSignalSpy finished(m_form.get(), &MainWindow::batchFinished);
    m_form->convertAll();
    // The batch must have started before Stop is pressed, or the click would start a conversion
    // instead.
    QVERIFY(started.count() > 0 || started.wait(30000));

    // The first file waits for FFmpeg when the user presses Stop.
    QTest::mouseClick(control<QPushButton>(m_form, "convertButton"), Qt::LeftButton);
    QVERIFY(finished.count() > 0 || finished.wait(60000));
    // The held file reads "Stopped", and the file that never started keeps an empty status.
    QCOMPARE(results(*m_form), (QStringList{"Stopped", ""}));
    QVERIFY(barrier(QDBusConnection::sessionBus()));
    const QList<QVariantList> notices = m_recorder->calls("Notify");
    QCOMPARE(notices.size(), 1);
    QCOMPARE(notices.first().value(3), QVariant("Conversion stopped"));
    // The stopped file is counted neither as converted nor as failed, so the body names no
    // failures.
    QCOMPARE(notices.first().value(4), QVariant("0 files converted."));
    QTRY_VERIFY(m_recorder->locksHandedOut() == 1 && m_recorder->locksReleased());
}

void TestBatchDesktopStatus::closingTheWindowEndsTheBatchWithoutANotice()
{
    offer({kNotifications, kScreenSaver, kLogin});
    GatedFFmpeg gate(m_fixture->programDir.path());
    QVERIFY(gate.made());
    m_form->addEntry(clip("closing.mp4"));
    QVERIFY(activate(false));
    QSignalSpy finished(m_form.get(), &MainWindow::batchFinished);
    m_form->convertAll();
    // Waits until the inhibitor is handed out, so the later release check is not trivially true
    // with no pipes at all.
    QTRY_COMPARE(m_recorder->locksHandedOut(), 1);

    // The program ends with the window, once the user agrees: nobody is left to tell.
    MessageBoxes::setAnswerer([](const QString&, const QString&) { return true; });
    // Resets the answerer even if a check returns from the test early.
    const auto forget = qScopeGuard([] { MessageBoxes::setAnswerer(nullptr); });
    m_form->close();
    QVERIFY(finished.count() > 0 || finished.wait(60000));
    QTRY_VERIFY(m_recorder->locksReleased());
    QTRY_VERIFY(!m_recorder->updates().isEmpty() && !m_recorder->updates().last().visible);
    QVERIFY(barrier(QDBusConnection::sessionBus()));
    // The window's end counts as a finished batch and releases everything, but sends no
    // notification.
    QCOMPARE(m_recorder->calls("Notify"), QList<QVariantList>());
}

void TestBatchDesktopStatus::inhibitorAnsweredAfterTheBatchIsReleasedAtOnce_data()
{
    QTest::addColumn<bool>("logind");
    QTest::newRow("logind") << true;
    QTest::newRow("screen saver") << false;
}

void TestBatchDesktopStatus::inhibitorAnsweredAfterTheBatchIsReleasedAtOnce()
{
    QFETCH(bool, logind);
    offer({kNotifications, kScreenSaver});
    if (logind)
        offer({kLogin});
    // No gate here: the batch runs to its end while the Inhibit reply is still held back.
    m_recorder->setAnswers(DesktopRecorder::Answers::InhibitorsLater);
    m_form->addEntry(clip("quick.mp4"));
    QSignalSpy finished(m_form.get(), &MainWindow::batchFinished);
    m_form->convertAll();
    QVERIFY(finished.count() > 0 || finished.wait(180000));
    QCOMPARE(results(*m_form), QStringList{"OK"});

    // The answer comes when the batch is over: the program gives the inhibitor back.
    QTRY_COMPARE(m_recorder->calls("Inhibit").size(), 1);
    // The late reply reaches a program whose batch is already over, so it must release at once:
    // close the descriptor for logind, or call UnInhibit with the cookie for the screen saver.
    m_recorder->answerHeld(QDBusConnection(QStringLiteral("recorder")));
    if (logind)
        QTRY_VERIFY(m_recorder->locksHandedOut() == 1 && m_recorder->locksReleased());
    else
        QTRY_COMPARE(m_recorder->calls("UnInhibit"), QList<QVariantList>{{kCookie}});
}

void TestBatchDesktopStatus::silentDesktopLeavesTheBatchAlone_data()
{
    QTest::addColumn<bool>("servicesThere");
    // With no names claimed nobody owns the services; with Never they are there but leave every
    // call pending.
    QTest::newRow("no services") << false;
    QTest::newRow("services that never answer") << true;
}

void TestBatchDesktopStatus::silentDesktopLeavesTheBatchAlone()
{
    QFETCH(bool, servicesThere);
    if (servicesThere) {
        offer({kNotifications, kScreenSaver, kLogin});
        m_recorder->setAnswers(DesktopRecorder::Answers::Never);
    }
    m_form->addEntry(clip("alone.mp4"));
    QVERIFY(activate(false));
    QSignalSpy finished(m_form.get(), &MainWindow::batchFinished);
    m_form->convertAll();
    QVERIFY(finished.count() > 0 || finished.wait(180000));
    QCOMPARE(results(*m_form), QStringList{"OK"});
    // The batch ends normally: the button is back to Convert and no message box appeared.
    QCOMPARE(control<QPushButton>(m_form, "convertButton")->text(), QString("Convert"));
    QCOMPARE(m_boxes, QStringList());
    // The calls went out all the same, and the window never waited for them.
    QVERIFY(barrier(QDBusConnection::sessionBus()));
    // The notice is sent for the user elsewhere only when something owns the notification name.
    QCOMPARE(m_recorder->calls("Notify").size(), servicesThere ? 1 : 0);
}

QTEST_MAIN(TestBatchDesktopStatus)
#include "test_batchdesktopstatus.moc"
