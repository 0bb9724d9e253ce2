/*
 * Tests how a main window starts from a saved settings text and how it ends. Each window is made
 * by FormFixture from a settings text. A one-file batch is slowed to playback speed so that
 * closing, a termination signal and a double click on the convert button can all happen while it
 * runs. Profile, geometry and list column width must come back after a restart. Question boxes and
 * beeps go to handlers set in init and cleared in cleanup, so every question lands in m_questions
 * and is answered with m_answer. The double-click interval is process-wide, so it is saved once
 * and restored after each test.
 */
#include "app/applicationsetup.h"
#include "controls.h"
#include "filelist.h"
#include "formfixture.h"
#include "gui/mainwindow/mainwindow.h"
#include "testfiles.h"
#include "testmedia.h"
#include "widgets/messageboxes.h"
#include "widgets/userdialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QTreeView>

#include <csignal>
#include <sys/stat.h>

namespace {

const QString kQuestion = "A conversion is running. Stop it and quit?";

// Reads column 1 of each row of "fileList", top to bottom; the tests treat it as each entry's
// status, such as "Converting 12 %" or "Stopped".
QStringList results(const MainWindow& form)
{
    QStringList texts;
    const auto* list = control<QTreeView>(&form, "fileList");
    for (int i = 0; i < filelist::count(list); ++i)
        texts << filelist::text(list, i, 1);
    return texts;
}

// The percentage the first row shows while it converts; -1 when it is not converting.
int convertingPercent(const MainWindow& form)
{
    // The space before % is optional, so "Converting 37%" and "Converting 37 %" both give 37;
    // value(0) on an empty list gives an empty string, which does not match and yields -1.
    static const QRegularExpression pattern("^Converting (\\d+) ?%");
    const QRegularExpressionMatch match = pattern.match(results(form).value(0));
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

} // namespace

// How a window's session begins and ends: what it remembers of the last one, and how closing
// meets a running batch.
class TestMainWindowSession : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void closingDuringABatchAsks();
    void signalDuringABatchAsksNoOne();
    void doubleClickOnConvertKeepsTheBatch();
    void windowIsAsTheUserLeftIt();
    void unreadableStateGivesTheDefaults();

private:
    // A window with a batch that runs until it is stopped: the clip plays back in real time.
    std::unique_ptr<MainWindow> startSlowBatchWindow();

    // Holds the clip made once in initTestCase; it is shared by every test.
    QTemporaryDir m_media;
    QString m_longClip;
    std::unique_ptr<FormFixture> m_fixture;
    // Text of each question the answerer received in the current test, in the order asked.
    QStringList m_questions;
    // Returned by the answerer: false answers "No", true answers "Yes".
    bool m_answer = false;
    // The application's interval before any test changed it; cleanup puts it back.
    int m_defaultDoubleClick = 0;
};

void TestMainWindowSession::initTestCase()
{
    setUpApplication();
    m_defaultDoubleClick = QApplication::doubleClickInterval();
    m_longClip = m_media.filePath("long.mp4");
    // Sixty seconds with sound; with the real-time audio filter in startSlowBatchWindow the
    // conversion lasts about that long, which gives the tests room to act mid-batch.
    QVERIFY(testmedia::videoWithSound(m_longClip, 60));
}

void TestMainWindowSession::init()
{
    // A new fixture per test, so each test starts from its own settings home.
    m_fixture = std::make_unique<FormFixture>();
    m_questions.clear();
    // Every question box is answered at once from m_answer instead of waiting for a user, and its
    // text is recorded.
    MessageBoxes::setAnswerer([this](const QString&, const QString& text) {
        m_questions << text;
        return m_answer;
    });
    // Message boxes and beeps are swallowed so none blocks the test.
    MessageBoxes::setRecorder([](MessageBoxes::Icon, const QString&, const QString&) {});
    UserDialogs::setBeepRecorder([] {});
}

void TestMainWindowSession::cleanup()
{
    // Removes the handlers set in init so nothing refers to this test after it ends.
    MessageBoxes::setAnswerer(nullptr);
    MessageBoxes::setRecorder(nullptr);
    UserDialogs::setBeepRecorder(nullptr);
    QApplication::setDoubleClickInterval(m_defaultDoubleClick);
}

std::unique_ptr<MainWindow> TestMainWindowSession::startSlowBatchWindow()
{
    // One conversion at a time; the audio filter makes it run at playback speed; the destination
    // lies in the fixture home so the tests can check what is left there.
    auto form = m_fixture->start("[Settings]\r\nParallelConversions=1\r\nRememberAudioSettings=ON"
                                 "\r\nFFmpegParameters=-af arealtime\r\nDestination=" +
                                 m_fixture->home.filePath("out").toUtf8() + "\r\n");
    // Null when the fixture cannot start a window; every caller checks it with QVERIFY.
    if (!form)
        return nullptr;
    form->addEntry(m_longClip);
    form->show();
    return form;
}

void TestMainWindowSession::closingDuringABatchAsks()
{
    auto form = startSlowBatchWindow();
    QVERIFY(form);
    QSignalSpy started(form.get(), &MainWindow::fileConversionStarted);
    QSignalSpy finished(form.get(), &MainWindow::batchFinished);
    form->convertAll();
    // The count covers a start that came before wait was called, since wait only sees later
    // emissions.
    QVERIFY(started.count() > 0 || started.wait(60000));

    // "No": the window and the batch stay.
    m_answer = false;
    // close returns false because the close was refused after the "No" answer.
    QVERIFY(!form->close());
    QCOMPARE(m_questions, QStringList{kQuestion});
    // Still converting a while after the answer.
    const int percent = convertingPercent(*form);
    QTRY_VERIFY_WITH_TIMEOUT(convertingPercent(*form) > percent, 30000);
    QVERIFY(form->isVisible());
    QCOMPARE(finished.count(), 0);
    QVERIFY(results(*form).value(0).startsWith("Converting"));
    QCOMPARE(control<QPushButton>(form, "convertButton")->text(), QString("Stop"));

    // "Yes": FFmpeg stops, its output goes, the window closes.
    m_answer = true;
    // The result is not checked; the test instead waits up to 30 s for the window to hide.
    form->close();
    QTRY_VERIFY_WITH_TIMEOUT(!form->isVisible(), 30000);
    QVERIFY(finished.count() > 0 || finished.wait(30000));
    // One more question, for the second close only.
    QCOMPARE(m_questions, (QStringList{kQuestion, kQuestion}));
    QCOMPARE(results(*form), QStringList{"Stopped"});
    // Hidden files count too: no output, finished or partial, may remain in the destination.
    QCOMPARE(QDir(m_fixture->home.filePath("out")).entryList(QDir::Files | QDir::Hidden),
             QStringList());
}

void TestMainWindowSession::signalDuringABatchAsksNoOne()
{
    auto form = startSlowBatchWindow();
    QVERIFY(form);
    QSignalSpy started(form.get(), &MainWindow::fileConversionStarted);
    QSignalSpy finished(form.get(), &MainWindow::batchFinished);
    form->convertAll();
    QVERIFY(started.count() > 0 || started.wait(60000));

    // Checked right after the call, without waiting: the window is already hidden, and no question
    // was asked.
    form->endBySignal(SIGTERM);
    QVERIFY(!form->isVisible());
    QVERIFY(finished.count() > 0 || finished.wait(30000));
    QCOMPARE(m_questions, QStringList());
    QCOMPARE(results(*form), QStringList{"Stopped"});
    // 128 plus the signal number is the status shells report for a process ended by that signal.
    QCOMPARE(form->exitStatus(0), 128 + SIGTERM);
}

void TestMainWindowSession::doubleClickOnConvertKeepsTheBatch()
{
    auto form = startSlowBatchWindow();
    QVERIFY(form);
    // The button must be on screen for the simulated clicks to reach it.
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    QSignalSpy started(form.get(), &MainWindow::fileConversionStarted);
    QSignalSpy finished(form.get(), &MainWindow::batchFinished);
    auto* button = control<QPushButton>(form, "convertButton");

    // However slow this machine, the second press falls within the double-click interval.
    QApplication::setDoubleClickInterval(3600 * 1000);
    // Both presses of a double click.
    QTest::mouseClick(button, Qt::LeftButton);
    // Had this press counted as a press on "Stop", the batch would have ended; the checks below
    // need exactly one start and no finish.
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(started.count() > 0 || started.wait(60000));
    QCOMPARE(started.count(), 1);
    QCOMPARE(finished.count(), 0);
    QCOMPARE(button->text(), QString("Stop"));
    // Still converting a while after the second press.
    QTRY_VERIFY_WITH_TIMEOUT(convertingPercent(*form) > 0, 30000);

    // A press after the interval is a press on "Stop".
    QApplication::setDoubleClickInterval(0);
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(finished.count() > 0 || finished.wait(30000));
    QCOMPARE(results(*form), QStringList{"Stopped"});
    // Still one start: this press stopped the batch and did not start it again.
    QCOMPARE(started.count(), 1);
}

void TestMainWindowSession::windowIsAsTheUserLeftIt()
{
    // A geometry unlike the default, so restoring it shows the saved value was used.
    const QRect placed(20, 30, 700, 540);
    {
        // The window lives only inside this block, so it is closed and destroyed before the
        // settings file is read and a second window starts.
        auto form = m_fixture->start();
        QVERIFY(form);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        control<QComboBox>(form, "profileCombo")->setCurrentText("OGG");
        form->setGeometry(placed);
        control<QTreeView>(form, "fileList")->setColumnWidth(1, 210);
        // Retried because the window system may apply the new geometry later.
        QTRY_COMPARE(form->normalGeometry(), placed);
        QVERIFY(form->close());
    }
    // The file is checked as raw text with CRLF line ends; QVERIFY2 prints the file when a check
    // fails.
    const QByteArray file = testfiles::read(m_fixture->settingsPath());
    QVERIFY2(file.contains("Profile=OGG\r\n"), file.constData());
    QVERIFY2(file.contains("WindowGeometry=20,30,700,540\r\n"), file.constData());
    // Only the end of the column-width line is pinned; the key and the other widths are not
    // checked.
    QVERIFY2(file.contains(",210\r\n"), file.constData());

    auto again = m_fixture->start();
    QVERIFY(again);
    again->show();
    QVERIFY(QTest::qWaitForWindowExposed(again.get()));
    QCOMPARE(control<QComboBox>(again, "profileCombo")->currentText(), QString("OGG"));
    QCOMPARE(again->geometry(), placed);
    QCOMPARE(control<QTreeView>(again, "fileList")->columnWidth(1), 210);

    // Closing an unchanged window writes nothing (a write replaces the file by a new one).
    const auto fileId = [this] {
        struct stat info = {};
        return ::stat(QFile::encodeName(m_fixture->settingsPath()).constData(), &info) == 0
                   ? qint64(info.st_ino)
                   : qint64(-1);
    };
    const qint64 before = fileId();
    QVERIFY(before >= 0);
    QVERIFY(again->close());
    QCOMPARE(fileId(), before);
}

void TestMainWindowSession::unreadableStateGivesTheDefaults()
{
    // A window started with no settings text shows the default values; it is destroyed before the
    // next start.
    auto fresh = m_fixture->start();
    QVERIFY(fresh);
    const QRect defaultGeometry = fresh->geometry();
    const int defaultWidth = control<QTreeView>(fresh, "fileList")->columnWidth(1);
    fresh.reset();

    // Each value is unusable: the profile matches none in the list, and the geometry and widths
    // hold non-numbers or a negative width. Each one falls back to its default.
    auto form = m_fixture->start("[Settings]\r\nProfile=Vorbis\r\nWindowGeometry=1,2,wide,3\r\n"
                                 "ListColumnWidths=-4,x\r\n");
    QVERIFY(form);
    QCOMPARE(control<QComboBox>(form, "profileCombo")->currentIndex(), 0);
    QCOMPARE(form->geometry(), defaultGeometry);
    QCOMPARE(control<QTreeView>(form, "fileList")->columnWidth(1), defaultWidth);

    // A place on a screen that is gone: back on this one.
    auto away = m_fixture->start("[Settings]\r\nWindowGeometry=50000,50000,700,540\r\n");
    QVERIFY(away);
    QCOMPARE(away->geometry().size(), QSize(700, 540));
    QVERIFY(QGuiApplication::primaryScreen()->availableGeometry().intersects(away->geometry()));
}

QTEST_MAIN(TestMainWindowSession)
#include "test_mainwindowsession.moc"
