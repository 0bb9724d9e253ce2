/*
 * Drives the main window end to end through a FormFixture, which starts a MainWindow on given
 * settings bytes and arguments and keeps the home, program folder and settings path the tests
 * inspect. A BoxRecorder collects message boxes so that no test stops on one. init gives each test
 * a fresh fixture and recorder, cleanup drops the recorder, and a test that wants a real modal box
 * drops it itself. Tests find controls by object name through control<>, read the settings file
 * back as raw bytes, and swap in file-dialog answerers and shell-action recorders that they clear
 * again before returning. Work driven by timers, such as delayed settings writes, the command-line
 * run, the update check and folder searches, is awaited with the QTRY macros rather than assumed
 * finished.
 */
#include "app/applicationsetup.h"
#include "boxrecorder.h"
#include "controls.h"
#include "core/apperror.h"
#include "core/errortext.h"
#include "core/settings.h"
#include "filelist.h"
#include "formfixture.h"
#include "gui/about/aboutbox.h"
#include "gui/audiosettings/audiosettingsdialog.h"
#include "gui/audiosettings/outputnamedialog.h"
#include "gui/feedback/feedbackdialog.h"
#include "gui/mainwindow/mainwindow.h"
#include "gui/mainwindow/updatecheckcontroller.h"
#include "gui/updatenotice/updatenotice.h"
#include "platform/specialfolders.h"
#include "service/serviceclient.h"
#include "testfiles.h"
#include "testserviceserver.h"
#include "widgets/messageboxes.h"
#include "widgets/shellactions.h"
#include "widgets/userdialogs.h"

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>

#include <csignal>
#include <optional>

namespace {

// The prefix the written settings file starts with, as the first-start test compares it byte for
// byte.
const QByteArray kBom("\xEF\xBB\xBF");

// Reduces a menu, menu bar or tool bar to one string per action, a separator as "-", so that a
// whole layout, order included, can be checked in one QCOMPARE.
QStringList actionTexts(const QList<QAction*>& actions)
{
    QStringList texts;
    for (const QAction* a : actions)
        texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return texts;
}

} // namespace

namespace {

// Where "Add Folder..." opens its dialog now (the dialog is answered with a cancel).
QString folderDialogStart(MainWindow& form)
{
    // The answerer replaces the real dialog and returns an empty list, which counts as a cancel,
    // so nothing is added. startFolder is read after trigger returns, so the code relies on the
    // request arriving while trigger runs.
    QString startFolder;
    UserDialogs::setDialogAnswerer([&](const UserDialogs::FileRequest& request) {
        startFolder = request.startFolder;
        return QStringList();
    });
    control<QAction>(&form, "addFolderAction")->trigger();
    // Cleared so that a later dialog is not answered by a lambda that still refers to this
    // function's local, which is gone by then.
    UserDialogs::setDialogAnswerer(nullptr);
    return startFolder;
}

} // namespace

// Each private slot is one test. They share only the fixture and recorder, which init builds anew
// each time.
class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before any test, so the application-wide setup is in place for every MainWindow
    // started below.
    void initTestCase() { setUpApplication(); }
    void init();
    void cleanup();
    void firstStartStoresMusicFolderAsDestination();
    void storedEmptyDestinationWritesNothing();
    void rememberAudioSettingsOnlyForExactOn_data();
    void rememberAudioSettingsOnlyForExactOn();
    void failedSettingsWriteShowsErrorBox();
    void errorBoxTextEndsWithAFullStop_data();
    void errorBoxTextEndsWithAFullStop();
    void shownBoxBreaksLinesAtCarriageReturns();
    void windowHasItsControlsAndMenus();
    void storedSplitIsChecked_data();
    void storedSplitIsChecked();
    void namingChoicesAreKept();
    void statusBarStaysLowest();
    void toolBarButtonsFitInsideTheBar();
    void pastedLineBreaksNeverReachTheSettings();
    void commandLineRunReportsWithoutBoxes();
    void selectedRowsShowTheirSelection();
    void desktopConventions();
    void plainArgumentsOpenTheirFiles();
    void dropOntoWindowAddsMediaAndFolders();
    void buttonsAndKeysReachTheirCommands();
    void updateCheckRunsFromTheTimer();
    void feedbackOpensModally();
    void aboutBoxOpensModally();

private:
    // An empty array is the default. The first-start test shows that the window then writes a
    // fresh settings file itself.
    std::unique_ptr<MainWindow> start(const QByteArray& settings = QByteArray())
    {
        return m_fixture->start(settings);
    }
    QString settingsPath() const { return m_fixture->settingsPath(); }

    // Held by pointer so that init can build a new fixture each time, with its own settings file
    // and folders, and nothing leaks from one test into the next.
    std::unique_ptr<FormFixture> m_fixture;
    // Optional so it can be emplaced in init and reset in cleanup, or earlier by a test that needs
    // real boxes to appear.
    std::optional<BoxRecorder> m_recorder;
};

void TestMainWindow::init()
{
    m_fixture = std::make_unique<FormFixture>();
    m_recorder.emplace();
}

void TestMainWindow::cleanup()
{
    m_recorder.reset();
}

void TestMainWindow::firstStartStoresMusicFolderAsDestination()
{
    auto form = start();
    QVERIFY(form);
    QCOMPARE(form->windowTitle(), QStringLiteral("ORVANTE - Tonewright"));
    QCOMPARE(m_fixture->context().info().title(), QStringLiteral("ORVANTE - Tonewright"));
    QCOMPARE(m_fixture->context().info().version, QStringLiteral("2.4"));
    // The settings folder is the fixture's program folder with a trailing slash, not a folder
    // under the user's profile.
    QCOMPARE(m_fixture->context().settingsFolder(),
             m_fixture->programDir.path() + QLatin1Char('/'));

    // Named only: the folder is made when a batch first needs it. Windows names the user's own
    // Music folder, which the system made with the profile.
#ifdef Q_OS_WIN
    const QString music = platform::musicPath();
#else
    // Outside Windows the default is the Music folder under the fixture home. The next check
    // proves that starting the window only names it and does not create it.
    const QString music = m_fixture->home.filePath(QStringLiteral("Music"));
    QVERIFY(!QFileInfo::exists(music));
#endif
    QCOMPARE(control<QLineEdit>(form, "destinationEdit")->text(), music);
    // The whole file must match exactly: the prefix, the section line, CRLF line ends and a blank
    // line at the end. Any other key or ordering fails this test.
    QCOMPARE(testfiles::read(settingsPath()),
             kBom + "[Settings]\r\nDestination=" + music.toUtf8() + "\r\n\r\n");
    // Nothing is written to the per-user config folder, since settings live beside the program.
    QVERIFY(!QFileInfo::exists(m_fixture->home.filePath(QStringLiteral(".config/ORVANTE"))));
    QVERIFY(m_recorder->boxes.isEmpty());

    // Typing is stored a moment later, several keys in one write, and at the latest when the
    // window closes.
    QTest::keyClicks(control<QLineEdit>(form, "destinationEdit"), "xy");
    // Checked right after typing: even the first key has not reached the file yet, which shows
    // that the write is delayed rather than done per key.
    QVERIFY(!testfiles::read(settingsPath()).contains(music.toUtf8() + "x"));
    // Waits for the delayed write. Both keys arrive together as "xy".
    QTRY_VERIFY(testfiles::read(settingsPath()).contains(music.toUtf8() + "xy\r\n"));
    QTest::keyClick(control<QLineEdit>(form, "destinationEdit"), Qt::Key_Z);
    // No wait after close. The pending "z" must already be written by the time close returns.
    form->close();
    QVERIFY(testfiles::read(settingsPath()).contains(music.toUtf8() + "xyz\r\n"));
}

void TestMainWindow::storedEmptyDestinationWritesNothing()
{
    // A comment line and LF line ends, neither of which a rewrite would keep, since writes use
    // CRLF and the prefix. So an unchanged file proves that nothing was written at start.
    const QByteArray settings("; kept until the next write\n[Settings]\nDestination=\n");
    auto form = start(settings);
    QVERIFY(form);
    QCOMPARE(control<QLineEdit>(form, "destinationEdit")->text(), QString());
    QCOMPARE(testfiles::read(settingsPath()), settings);
}

void TestMainWindow::rememberAudioSettingsOnlyForExactOn_data()
{
    // Only the exact upper-case "ON" turns remembering on. Other cases, "OFF" and a missing key
    // all leave it off.
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<bool>("loaded");
    QTest::newRow("ON") << QByteArray("ON") << true;
    QTest::newRow("on") << QByteArray("on") << false;
    QTest::newRow("On") << QByteArray("On") << false;
    QTest::newRow("OFF") << QByteArray("OFF") << false;
    QTest::newRow("absent") << QByteArray() << false;
}

void TestMainWindow::rememberAudioSettingsOnlyForExactOn()
{
    QFETCH(QByteArray, stored);
    QFETCH(bool, loaded);
    // The stored parameters have leading spaces, so the later comparison also shows that they are
    // trimmed when loaded.
    QByteArray settings =
        "[Settings]\r\nDestination=/tmp\r\nFFmpegParameters=  -ac 1 -ar 22050\r\n";
    // The "absent" row's empty array adds no key at all, as opposed to an empty value.
    if (!stored.isEmpty())
        settings += "RememberAudioSettings=" + stored + "\r\n";
    auto form = start(settings);
    QVERIFY(form);
    QCOMPARE(control<QAction>(form, "rememberAudioSettingsAction")->isChecked(), loaded);
    // Remembered parameters come back trimmed. When not remembered, the stored ones are ignored
    // and the result is empty.
    QCOMPARE(form->audioParameters(), loaded ? QStringLiteral("-ac 1 -ar 22050") : QString());

    // One click on the item flips what is stored, and its check mark with it.
    control<QAction>(form, "rememberAudioSettingsAction")->trigger();
    // trigger flips the checkable action, and the handler writes the opposite of what was loaded
    // straight away, with no QTRY needed.
    QCOMPARE(control<QAction>(form, "rememberAudioSettingsAction")->isChecked(), !loaded);
    QVERIFY(
        testfiles::read(settingsPath())
            .contains(loaded ? "RememberAudioSettings=OFF\r\n" : "RememberAudioSettings=ON\r\n"));
}

void TestMainWindow::failedSettingsWriteShowsErrorBox()
{
    auto form = start();
    QVERIFY(form);
    // A folder where the file should be: no file can be made under that name.
    QVERIFY(QFile::remove(settingsPath()));
    QVERIFY(QDir().mkdir(settingsPath()));

    control<QLineEdit>(form, "destinationEdit")->setText(QStringLiteral("/music"));
    // QTRY because the write, and so the failure box, comes only after the delay that follows
    // setText.
    QTRY_COMPARE(m_recorder->boxes.size(), 1);
    QCOMPARE(m_recorder->boxes[0].icon, MessageBoxes::Icon::Error);
    QCOMPARE(m_recorder->boxes[0].caption, QStringLiteral("Tonewright"));
    // The message names the path with native separators and goes on with the reason. The whole
    // text is printed if the check fails.
    QVERIFY2(
        m_recorder->boxes[0].text.startsWith(QStringLiteral("Cannot create file \"%1\". ")
                                                 .arg(QDir::toNativeSeparators(settingsPath()))),
        qPrintable(m_recorder->boxes[0].text));
    // Whatever reason follows, errorBoxText has made the text end in a full stop.
    QVERIFY(m_recorder->boxes[0].text.endsWith(QLatin1Char('.')));

    // The value stayed in memory; the next successful write stores it.
    QVERIFY(QDir().rmdir(settingsPath()));
    control<QAction>(form, "rememberAudioSettingsAction")->setChecked(false);
    // Calling the settings directly makes a write happen now. The file then holds the destination
    // that failed to save earlier, which shows it was kept in memory.
    m_fixture->context().settings().setRemembersAudioSettings(false);
    QVERIFY(testfiles::read(settingsPath()).contains("Destination=/music\r\n"));
}

// A full stop is added after a letter, digit or slash. Text ending in '.', '!', ')' or ',' is left
// as it is, and empty text stays empty rather than becoming ".".
void TestMainWindow::errorBoxTextEndsWithAFullStop_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("letter") << "Unable to create directory"
                            << "Unable to create directory.";
    QTest::newRow("full stop") << "Done."
                               << "Done.";
    QTest::newRow("exclamation") << "File not found!"
                                 << "File not found!";
    QTest::newRow("bracket") << "Error (x)"
                             << "Error (x)";
    QTest::newRow("comma") << "a,"
                           << "a,";
    QTest::newRow("slash") << "/tmp/"
                           << "/tmp/.";
    QTest::newRow("digit") << "Code 5"
                           << "Code 5.";
    QTest::newRow("empty") << ""
                           << "";
}

void TestMainWindow::errorBoxTextEndsWithAFullStop()
{
    QFETCH(QString, message);
    QFETCH(QString, shown);
    // Tests the text builder alone, without showing any box.
    QCOMPARE(errorBoxText(message), shown);
}

void TestMainWindow::shownBoxBreaksLinesAtCarriageReturns()
{
    // Without the recorder a real QMessageBox appears, and MessageBoxes::show blocks until it is
    // closed.
    m_recorder.reset();
    QString shown;
    QString caption;
    // A zero-delay timer fires inside the box's own event loop, reads the box while it is the
    // active modal widget and accepts it, which lets show return.
    QTimer::singleShot(0, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            shown = box->text();
            caption = box->windowTitle();
            box->accept();
        }
    });
    // Two carriage returns must arrive as two line breaks, that is, one blank line between the
    // sentences.
    MessageBoxes::show(nullptr, MessageBoxes::Icon::Information, "Success",
                       "Your feedback is received.\r\rThank you!");
    QCOMPARE(shown, QString("Your feedback is received.\n\nThank you!"));
    QCOMPARE(caption, QString("Success"));
}

void TestMainWindow::windowHasItsControlsAndMenus()
{
    auto form = start();
    QVERIFY(form);

    // Only File and Help are on the menu bar. The list and destination menus are used elsewhere,
    // through the tree view and the tool buttons.
    QCOMPARE(actionTexts(form->menuBar()->actions()),
             (QStringList{QStringLiteral("&File"), QStringLiteral("&Help")}));
    QCOMPARE(actionTexts(control<QMenu>(form, "fileMenu")->actions()),
             (QStringList{QStringLiteral("&Add File..."), QStringLiteral("Add F&older..."),
                          QStringLiteral("-"), QStringLiteral("E&xit")}));
    QCOMPARE(actionTexts(control<QMenu>(form, "helpMenu")->actions()),
             (QStringList{QStringLiteral("Online &Help"), QStringLiteral("-"),
                          QStringLiteral("&Update Notifications"), QStringLiteral("-"),
                          QStringLiteral("Send &Feedback..."), QStringLiteral("&About...")}));
    QCOMPARE(control<QAction>(form, "onlineHelpAction")->shortcut(), QKeySequence(Qt::Key_F1));
    // Checked yet disabled at start. The update-check test shows it becomes enabled once the check
    // has finished.
    QVERIFY(control<QAction>(form, "updateNotificationsAction")->isChecked());
    QVERIFY(!control<QAction>(form, "updateNotificationsAction")->isEnabled());
    QCOMPARE(
        actionTexts(control<QMenu>(form, "listMenu")->actions()),
        (QStringList{QStringLiteral("&Open"), QStringLiteral("Show in &Folder"),
                     QStringLiteral("-"), QStringLiteral("&Delete"), QStringLiteral("Delete &All"),
                     QStringLiteral("-"), QStringLiteral("Convert A&gain"), QStringLiteral("-"),
                     QStringLiteral("&Properties"), QStringLiteral("Show &Log")}));
    // Open is the list menu's default action, so it is the one shown as the default.
    QCOMPARE(control<QMenu>(form, "listMenu")->defaultAction(),
             control<QAction>(form, "openAction"));
    QCOMPARE(actionTexts(control<QMenu>(form, "destinationMenu")->actions()),
             (QStringList{QStringLiteral("&Change Destination Folder..."),
                          QStringLiteral("Show in &Folder")}));
    QCOMPARE(actionTexts(control<QMenu>(form, "audioSettingsMenu")->actions()),
             (QStringList{QStringLiteral("&Audio Settings..."),
                          QStringLiteral("&Remember Audio Settings"),
                          QStringLiteral("Files at &Once"), QStringLiteral("Audio &Tracks"),
                          QStringLiteral("&Loudness"), QStringLiteral("&Split"),
                          QStringLiteral("Output &Names"), QStringLiteral("&Keep Folder Structure"),
                          QStringLiteral("When the Output &Exists")}));
    // Loudness left alone until the user chooses; the choice is kept.
    QCOMPARE(actionTexts(control<QMenu>(form, "loudnessMenu")->actions()),
             (QStringList{"&Off", "-23 LUFS (&Broadcast)", "-16 LUFS (&Podcast)",
                          "-14 LUFS (&Streaming)", "&ReplayGain Tags Only"}));
    // Off is checked until the user chooses, and each choice is written at once, with no delay.
    QVERIFY(control<QAction>(form, "loudnessOffAction")->isChecked());
    control<QAction>(form, "loudnessPodcastAction")->trigger();
    QVERIFY(testfiles::read(settingsPath()).contains("Loudness=-16\r\n"));
    // The choice is stored and returned as the bare number, "-16", without the unit or label.
    QCOMPARE(form->loudnessChoice().text(), QString("-16"));
    control<QAction>(form, "loudnessReplayGainAction")->trigger();
    QVERIFY(testfiles::read(settingsPath()).contains("Loudness=replaygain\r\n"));
    // The loudness choices are exclusive, so picking ReplayGain unchecks Podcast.
    QVERIFY(!control<QAction>(form, "loudnessPodcastAction")->isChecked());
    // Put back to Off so the file ends as it started for this key.
    control<QAction>(form, "loudnessOffAction")->trigger();
    // Whole files until the user chooses chapters; the choice is kept.
    QCOMPARE(actionTexts(control<QMenu>(form, "splitMenu")->actions()),
             (QStringList{"&Whole File", "By &Chapters"}));
    QVERIFY(control<QAction>(form, "splitWholeAction")->isChecked());
    QCOMPARE(form->splitMode(), SplitMode::Whole);
    // The chapters choice is stored as "chapters" and returning to whole files as "none", with
    // splitMode following each click.
    control<QAction>(form, "splitChaptersAction")->trigger();
    QVERIFY(testfiles::read(settingsPath()).contains("Split=chapters\r\n"));
    QCOMPARE(form->splitMode(), SplitMode::ByChapters);
    QVERIFY(!control<QAction>(form, "splitWholeAction")->isChecked());
    control<QAction>(form, "splitWholeAction")->trigger();
    QVERIFY(testfiles::read(settingsPath()).contains("Split=none\r\n"));
    QCOMPARE(form->splitMode(), SplitMode::Whole);
    // The first track only, until the user chooses all.
    QVERIFY(control<QAction>(form, "firstTrackAction")->isChecked());
    QVERIFY(!control<QAction>(form, "allTracksAction")->isChecked());
    // How many files convert at once: the processor count until the user chooses.
    QStringList atOnce;
    for (QAction* choice : control<QMenu>(form, "filesAtOnceMenu")->actions()) {
        if (choice->isChecked())
            atOnce << choice->text();
    }
    // The default is the processor count clamped to the range 1 to
    // Settings::kMaxParallelConversions. A count above the cap shows as the cap, and a count below
    // 1 shows as 1.
    QCOMPARE(atOnce, QStringList{QString::number(qBound(1, QThread::idealThreadCount(),
                                                        Settings::kMaxParallelConversions))});
    // Choosing a count is written straight away.
    control<QAction>(form, "filesAtOnce1")->trigger();
    QVERIFY(testfiles::read(settingsPath()).contains("ParallelConversions=1\r\n"));
    // Both tool buttons carry their menus, which is how the destination and audio menus are
    // reached.
    QCOMPARE(control<QToolButton>(form, "destinationButton")->menu(),
             control<QMenu>(form, "destinationMenu"));
    QCOMPARE(control<QToolButton>(form, "audioSettingsButton")->menu(),
             control<QMenu>(form, "audioSettingsMenu"));
    QCOMPARE(control<QToolButton>(form, "destinationButton")->toolTip(),
             QStringLiteral("Change Destination Folder"));
    QCOMPARE(control<QToolButton>(form, "audioSettingsButton")->toolTip(),
             QStringLiteral("Audio Settings"));

    // Builds "text|tooltip" for each button and "-" for each separator, and checks the size and
    // icon of each button along the way.
    QStringList toolBar;
    for (QAction* a : control<QToolBar>(form, "toolBar")->actions()) {
        if (a->isSeparator()) {
            toolBar << QStringLiteral("-");
            continue;
        }
        const auto* button =
            qobject_cast<QToolButton*>(control<QToolBar>(form, "toolBar")->widgetForAction(a));
        QVERIFY(button);
        // Every button has the same fixed 71 by 84 size, and the next test proves that size fits
        // inside the bar.
        QCOMPARE(button->size(), QSize(71, 84));
        QVERIFY(!button->icon().isNull());
        toolBar << button->text() + QLatin1Char('|') + button->toolTip();
    }
    QCOMPARE(toolBar, (QStringList{QStringLiteral("Add File|Select video files"),
                                   QStringLiteral("Add Folder|Select video folders"),
                                   QStringLiteral("-"), QStringLiteral("Feedback|Send feedback"),
                                   QStringLiteral("About|Show aboutbox"),
                                   QStringLiteral("Help|Online help")}));

    QCOMPARE(
        control<QTreeView>(form, "fileList")->model()->headerData(0, Qt::Horizontal).toString(),
        QStringLiteral("File"));
    QCOMPARE(
        control<QTreeView>(form, "fileList")->model()->headerData(1, Qt::Horizontal).toString(),
        QStringLiteral("Result"));
    // Only the Result column has a fixed width of 150. The File column's width is left to the
    // view.
    QCOMPARE(control<QTreeView>(form, "fileList")->columnWidth(1), 150);
    QCOMPARE(control<QTreeView>(form, "fileList")->selectionMode(),
             QAbstractItemView::ExtendedSelection);
    QCOMPARE(control<QLabel>(form, "profileLabel")->text(), QStringLiteral("Profile:"));
    QCOMPARE(control<QLabel>(form, "destinationLabel")->text(), QStringLiteral("Destination:"));
    QStringList profiles;
    for (int i = 0; i < control<QComboBox>(form, "profileCombo")->count(); ++i)
        profiles << control<QComboBox>(form, "profileCombo")->itemText(i);
    // The profiles in order, joined with spaces, and MP3 selected at start.
    QCOMPARE(profiles.join(QLatin1Char(' ')),
             QStringLiteral("MP3 WMA FLAC WAV AIFF AAC M4A OGG OPUS AC3 EAC3 Original"));
    QCOMPARE(control<QComboBox>(form, "profileCombo")->currentText(), QStringLiteral("MP3"));
    QCOMPARE(control<QPushButton>(form, "convertButton")->text(), QStringLiteral("Convert"));
    QCOMPARE(control<QPushButton>(form, "convertButton")->size(), QSize(211, 37));
    // The per-file logs replace a console memo.
    QVERIFY(!control<QPlainTextEdit>(form, "logView"));
    // The progress bar is hidden until needed and counts to 10 steps.
    QVERIFY(control<QProgressBar>(form, "progressBar")->isHidden());
    QCOMPARE(control<QProgressBar>(form, "progressBar")->maximum(), 10);
    // The update check waits 1000 ms, while the command-line run starts 1 ms after the window.
    QCOMPARE(control<QTimer>(form, "updateCheckTimer")->interval(), 1000);
    QCOMPARE(control<QTimer>(form, "commandLineTimer")->interval(), 1);
    QVERIFY(control<QTimer>(form, "updateCheckTimer")->isActive());
    // Drops are taken by the window itself; the drop test sends its events to the window, not to
    // the list.
    QVERIFY(form->acceptDrops());

    // The command-line timer runs once.
    QTRY_VERIFY(!control<QTimer>(form, "commandLineTimer")->isActive());
}

void TestMainWindow::storedSplitIsChecked_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<bool>("chapters");
    // "chapters" is matched regardless of case. Any other word, known or not, gives whole files.
    QTest::newRow("chapters") << QByteArray("Split=chapters") << true;
    QTest::newRow("chapters in capitals") << QByteArray("Split=CHAPTERS") << true;
    QTest::newRow("none") << QByteArray("Split=none") << false;
    QTest::newRow("unknown word") << QByteArray("Split=pages") << false;
}

void TestMainWindow::storedSplitIsChecked()
{
    QFETCH(QByteArray, stored);
    QFETCH(bool, chapters);
    // The stored line is the only key, so every other setting takes its default.
    auto form = start("[Settings]\r\n" + stored + "\r\n");
    QVERIFY(form);
    QCOMPARE(control<QAction>(form, "splitChaptersAction")->isChecked(), chapters);
    QCOMPARE(control<QAction>(form, "splitWholeAction")->isChecked(), !chapters);
    QCOMPARE(form->splitMode(), chapters ? SplitMode::ByChapters : SplitMode::Whole);
}

void TestMainWindow::namingChoicesAreKept()
{
    // A template typed by hand that names no known field leaves the outputs named as ever.
    auto form = start("[Settings]\r\nOutputName={artist} - {year}\r\n");
    QVERIFY(form);
    // Defaults: names like the source, folders not kept, and a number added when the output
    // exists.
    QVERIFY(control<QAction>(form, "namesLikeSourceAction")->isChecked());
    QVERIFY(!control<QAction>(form, "keepFoldersAction")->isChecked());
    QVERIFY(control<QAction>(form, "existingNumberAction")->isChecked());

    control<QAction>(form, "keepFoldersAction")->trigger();
    // Each menu choice is written at once, as "ON" and "skip".
    QVERIFY(testfiles::read(settingsPath()).contains("KeepFolders=ON\r\n"));
    control<QAction>(form, "existingSkipAction")->trigger();
    QVERIFY(testfiles::read(settingsPath()).contains("ExistingOutput=skip\r\n"));

    // The template is asked for; an unknown field is named and cannot be taken.
    control<QAction>(form, "namesTemplateAction")->trigger();
    // trigger returns with the dialog still visible as a child of the form, so the test can drive
    // it directly.
    auto* dialog = form->findChild<OutputNameDialog*>();
    QVERIFY(dialog);
    QVERIFY(dialog->isVisible());
    auto* edit = dialog->findChild<QLineEdit*>("outputNameEdit");
    auto* ok = dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
    edit->setText("{artist} - {year}");
    // OK stays disabled while the template names an unknown field, and the problem label names
    // that field.
    QVERIFY(!ok->isEnabled());
    QVERIFY(dialog->findChild<QLabel*>("outputNameProblem")->text().contains("{year}"));
    // Until a template is taken, the menu shows what is stored.
    QVERIFY(control<QAction>(form, "namesLikeSourceAction")->isChecked());
    // Known fields only, so OK enables, and clicking it stores the template and checks the
    // template item, whose text shows the template.
    edit->setText("{index} {title}");
    QVERIFY(ok->isEnabled());
    ok->click();
    QVERIFY(testfiles::read(settingsPath()).contains("OutputName={index} {title}\r\n"));
    QVERIFY(control<QAction>(form, "namesTemplateAction")->isChecked());
    QVERIFY(control<QAction>(form, "namesTemplateAction")->text().contains("{index} {title}"));

    control<QAction>(form, "namesLikeSourceAction")->trigger();
    // Going back to source names stores an empty value rather than removing the key.
    QVERIFY(testfiles::read(settingsPath()).contains("OutputName=\r\n"));

    // Kept for the next start.
    form.reset();
    form = start();
    QVERIFY(control<QAction>(form, "keepFoldersAction")->isChecked());
    QVERIFY(control<QAction>(form, "existingSkipAction")->isChecked());
}

void TestMainWindow::statusBarStaysLowest()
{
    auto form = start();
    QVERIFY(form);
    form->show();
    // Shown by hand because it is hidden at start; otherwise the layout would not place it above
    // the status bar.
    control<QProgressBar>(form, "progressBar")->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    QTRY_VERIFY(control<QProgressBar>(form, "progressBar")->isVisible());
    // The bottom of the progress bar in window coordinates, found by mapping its bottom-left
    // point.
    const int progressBottom =
        control<QProgressBar>(form, "progressBar")
            ->mapTo(form.get(), QPoint(0, control<QProgressBar>(form, "progressBar")->height()))
            .y();
    QVERIFY(form->statusBar()->geometry().top() >= progressBottom);
    // The status bar sits flush with the window's bottom edge and its label is visible.
    QCOMPARE(form->statusBar()->geometry().bottom(), form->rect().bottom());
    QVERIFY(control<QLabel>(form, "statusLabel")->isVisible());
}

void TestMainWindow::toolBarButtonsFitInsideTheBar()
{
    auto form = start();
    QVERIFY(form);
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    for (QToolButton* button :
         {control<QToolButton>(form, "addFileButton"),
          control<QToolButton>(form, "addFolderButton"),
          control<QToolButton>(form, "feedbackButton"), control<QToolButton>(form, "aboutButton"),
          control<QToolButton>(form, "helpButton")}) {
        // Each button's rectangle in the bar's coordinates. Containment fails if the layout pushes
        // any button partly outside the bar.
        const QRect inBar(button->mapTo(control<QToolBar>(form, "toolBar"), QPoint(0, 0)),
                          button->size());
        QVERIFY2(control<QToolBar>(form, "toolBar")->rect().contains(inBar),
                 qPrintable(button->text() + QStringLiteral(" clipped")));
    }
}

void TestMainWindow::pastedLineBreaksNeverReachTheSettings()
{
    auto form = start();
    QVERIFY(form);
    form->show();
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    control<QLineEdit>(form, "destinationEdit")->clear();
    // The clipboard holds an LF, then a CRLF with a settings-style line between them.
    QApplication::clipboard()->setText("/music/evil\nRememberAudioSettings=ON\r\n");
    control<QLineEdit>(form, "destinationEdit")->setFocus();
    QTest::keySequence(control<QLineEdit>(form, "destinationEdit"), QKeySequence::Paste);
    // In the destination, line breaks vanish with nothing put in their place, so the value stays
    // one line and cannot add a second key to the file.
    QCOMPARE(control<QLineEdit>(form, "destinationEdit")->text(),
             QStringLiteral("/music/evilRememberAudioSettings=ON"));

    // In the audio settings, a line break between two arguments keeps them apart.
    control<QAction>(form, "audioSettingsAction")->trigger();
    auto* dialog = form->findChild<AudioSettingsDialog*>();
    QVERIFY(dialog);
    control<QLineEdit>(dialog, "parametersEdit")->clear();
    QApplication::clipboard()->setText("-ac 2\n-ar 44100\n");
    control<QLineEdit>(dialog, "parametersEdit")->setFocus();
    QTest::keySequence(control<QLineEdit>(dialog, "parametersEdit"), QKeySequence::Paste);
    // In the parameters each line break becomes a space, so "-ac 2" and "-ar 44100" stay separate,
    // and the trailing break leaves no trailing space.
    QCOMPARE(control<QLineEdit>(dialog, "parametersEdit")->text(),
             QStringLiteral("-ac 2 -ar 44100"));
    QTest::mouseClick(control<QPushButton>(dialog, "saveButton"), Qt::LeftButton);

    // Closing flushes the delayed writes, so the file is read without waiting.
    form->close();
    const QByteArray stored = testfiles::read(settingsPath());
    QVERIFY(stored.contains("Destination=/music/evilRememberAudioSettings=ON\r\n"));
    QVERIFY(stored.contains("FFmpegParameters=-ac 2 -ar 44100\r\n"));
    // No line of the file begins with the pasted key; the text appears only inside the Destination
    // value.
    QVERIFY(!stored.contains("\r\nRememberAudioSettings=ON"));
    QVERIFY(m_recorder->boxes.isEmpty());
}

void TestMainWindow::commandLineRunReportsWithoutBoxes()
{
    // A bare output name cannot have its folder made: a box for the user, but not in a run a
    // script started.
    auto form = m_fixture->start(QByteArray(), {"-input", TONEWRIGHT_EXE, "-output", "bare.mp3"});
    QVERIFY(form);
    // The run has happened once the one-shot timer has stopped.
    QTRY_VERIFY(!control<QTimer>(form, "commandLineTimer")->isActive());
    QCOMPARE(control<QLabel>(form, "statusLabel")->text(),
             QStringLiteral("Unable to create directory."));
    // The failure went to the status label only and no box was recorded.
    QVERIFY(m_recorder->boxes.isEmpty());
    // The run is over: from now on the window is the user's, and so are the boxes.
    MessageBoxes::showError(AppError(QStringLiteral("Later")));
    QCOMPARE(m_recorder->boxes.size(), 1);

    // Ended by File > Exit after a failed run: not a success.
    control<QAction>(form, "exitAction")->trigger();
    // A failed run followed by Exit gives status 1, even though 0 is passed in.
    QCOMPARE(form->exitStatus(0), 1);
    form->endBySignal(SIGTERM);
    // Ending by a signal gives 128 plus the signal number, for example 143 where SIGTERM is 15.
    QCOMPARE(form->exitStatus(0), 128 + SIGTERM);

    // A relative source means the caller's folder; the entry it leaves is absolute.
    auto missing = m_fixture->start(QByteArray(), {"-input", "no/such.mp4", "-output", "/x/y.mp3"});
    QVERIFY(missing);
    QTRY_COMPARE(control<QLabel>(missing, "statusLabel")->text(),
                 QStringLiteral("File not found!"));
    // The list entry is made absolute against the current folder, even though the file is missing.
    QCOMPARE(filelist::text(control<QTreeView>(missing, "fileList"), 0, 0),
             QDir::current().filePath(QStringLiteral("no/such.mp4")));
    missing.reset();

    // Without arguments, closing is a normal end.
    auto plain = start();
    QVERIFY(plain);
    control<QAction>(plain, "exitAction")->trigger();
    // Without arguments Exit passes the given 0 through.
    QCOMPARE(plain->exitStatus(0), 0);
}

void TestMainWindow::desktopConventions()
{
    // The dialogs first open in the Videos folder.
#ifdef Q_OS_WIN
    // The user's own Videos folder, wherever the profile keeps it.
    const QString videos = platform::videosPath();
#else
    // Outside Windows the Videos folder lies under the fixture home. It is created first, so the
    // dialogs have an existing folder to start in.
    const QString videos = m_fixture->home.filePath("Videos");
#endif
    QVERIFY(QDir().mkpath(videos));
    auto form = start();
    QVERIFY(form);
    const QString startFolder = folderDialogStart(*form);
    QCOMPARE(startFolder, videos);

    // Ctrl+A selects every row, the Delete key removes the selected ones.
    QTemporaryDir media;
    // The files are only named, not created, because addEntry lists paths directly.
    for (const char* name : {"a.mp4", "b.mp4", "c.mp4"})
        form->addEntry(media.filePath(name));
    form->show();
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    QTreeView* list = control<QTreeView>(form, "fileList");
    list->setFocus();
    // Ctrl+A on the focused list selects all three rows.
    QTest::keyClick(list, Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(filelist::selectedCount(list), 3);
    list->clearSelection();
    // Row 1 is b.mp4. After Delete, two rows remain, with c.mp4 moved up to row 1.
    filelist::select(list, 1);
    QTest::keyClick(list, Qt::Key_Delete);
    QCOMPARE(filelist::count(list), 2);
    QCOMPARE(filelist::text(list, 1, 0), media.filePath("c.mp4"));

    // Alt+F opens the File menu.
    QTest::keyClick(form.get(), Qt::Key_F, Qt::AltModifier);
    // QTRY because the menu pops up through the event loop, and closing it keeps it from staying
    // open into the next test.
    QTRY_VERIFY(control<QMenu>(form, "fileMenu")->isVisible());
    control<QMenu>(form, "fileMenu")->close();
}

void TestMainWindow::plainArgumentsOpenTheirFiles()
{
    // "Open With": folders are searched for media files; files named one by one are listed
    // whatever their extension.
    QTemporaryDir media;
    QVERIFY(testfiles::write(media.filePath("a.mp4"), "x"));
    // If the write fails because the folder is missing, the folder is made and the write is tried
    // again.
    QVERIFY(testfiles::write(media.filePath("folder/b.mkv"), "x") ||
            (QDir().mkpath(media.filePath("folder")) &&
             testfiles::write(media.filePath("folder/b.mkv"), "x")));
    QVERIFY(testfiles::write(media.filePath("notes.txt"), "x"));
    auto form = m_fixture->start(QByteArray(), {media.filePath("a.mp4"), media.filePath("folder"),
                                                media.filePath("notes.txt")});
    QVERIFY(form);
    QTreeView* list = control<QTreeView>(form, "fileList");
    // QTRY because the folder is searched after start. Three rows: the file, b.mkv found in the
    // folder, and notes.txt kept because it was named directly.
    QTRY_COMPARE(filelist::count(list), 3);
    QCOMPARE(filelist::text(list, 0, 0), media.filePath("a.mp4"));
    QCOMPARE(filelist::text(list, 1, 0), media.filePath("folder/b.mkv"));
    QCOMPARE(filelist::text(list, 2, 0), media.filePath("notes.txt"));
    QVERIFY(m_recorder->boxes.isEmpty());
    // Not a conversion run: closing is a normal end.
    form->close();
    // Plain file arguments are not a conversion run, so the given 0 is kept.
    QCOMPARE(form->exitStatus(0), 0);
}

void TestMainWindow::selectedRowsShowTheirSelection()
{
    auto form = start();
    QVERIFY(form);
    QTemporaryDir media;
    // A path well over 200 characters, so the list must elide it. It ends in "-the-end.mp4" so the
    // middle elision can be seen to keep the name.
    const QString longName =
        media.filePath(QString(20, QLatin1Char('d')) + QStringLiteral("/") +
                       QString(200, QLatin1Char('x')) + QStringLiteral("-the-end.mp4"));
    form->addEntry(media.filePath(QStringLiteral("first.mp4")));
    form->addEntry(longName);
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    filelist::select(control<QTreeView>(form, "fileList"), 0);

    // A grab of the viewport as an image, so that pixels can be counted against the palette's
    // highlight colour.
    const QImage image = control<QTreeView>(form, "fileList")->viewport()->grab().toImage();
    const QColor highlight =
        control<QTreeView>(form, "fileList")->palette().color(QPalette::Highlight);
    // Counts the pixels in the rectangle, edges included, for which the predicate holds.
    const auto countIn = [&](const QRect& rect, const auto& wanted) {
        int count = 0;
        for (int y = rect.top(); y <= rect.bottom(); ++y) {
            for (int x = rect.left(); x <= rect.right(); ++x)
                count += wanted(image.pixelColor(x, y)) ? 1 : 0;
        }
        return count;
    };
    const auto isHighlight = [&](const QColor& c) {
        return c == highlight;
    };
    // Rows inset by 2 pixels on each side to stay off the borders. For example, a 100 by 20 row
    // becomes 96 by 16, which is 1536 pixels.
    const QRect selected =
        filelist::rowRect(control<QTreeView>(form, "fileList"), 0).adjusted(2, 2, -2, -2);
    const QRect other =
        filelist::rowRect(control<QTreeView>(form, "fileList"), 1).adjusted(2, 2, -2, -2);
    // The selected row is drawn in the highlight, with its text on it; the other row is not.
    QVERIFY(countIn(selected, isHighlight) > selected.width() * selected.height() / 2);
    // More than 10 pixels of another colour, which is the text drawn over the highlight.
    QVERIFY(countIn(selected, [&](const QColor& c) { return !isHighlight(c); }) > 10);
    QCOMPARE(countIn(other, isHighlight), 0);

    // A long path keeps its file name in view; the tooltip holds all of it.
    QCOMPARE(control<QTreeView>(form, "fileList")->textElideMode(), Qt::ElideMiddle);
    QCOMPARE(filelist::toolTip(control<QTreeView>(form, "fileList"), 1, 0), longName);
}

void TestMainWindow::dropOntoWindowAddsMediaAndFolders()
{
    auto form = start();
    QVERIFY(form);
    QTemporaryDir dir;
    QVERIFY(QDir().mkpath(dir.filePath("folder/deeper")));
    // Upper-case extension, two folders deep, so the search has to go into subfolders and ignore
    // case.
    QVERIFY(testfiles::write(dir.filePath("folder/deeper/b.MKV"), "x"));
    QVERIFY(testfiles::write(dir.filePath("a clip.mp4"), "x"));
    QVERIFY(testfiles::write(dir.filePath("notes.txt"), "x"));

    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(dir.filePath("a clip.mp4")),
                  QUrl::fromLocalFile(dir.filePath("notes.txt")),
                  QUrl::fromLocalFile(dir.filePath("folder"))});
    const QPoint at = form->rect().center();
    // Accepting the enter event is what allows the following drop to be delivered.
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form.get(), &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form.get(), &drop);

    // The folder is searched while the window goes on.
    const auto captions = [&form] {
        QStringList texts;
        for (int i = 0; i < filelist::count(control<QTreeView>(form, "fileList")); ++i)
            texts << filelist::text(control<QTreeView>(form, "fileList"), i, 0);
        return texts;
    };
    // Unlike plain arguments, a dropped notes.txt is not listed: dropped files are kept only as
    // media. The MKV found in the folder is added without blocking the window.
    QTRY_COMPARE(captions(),
                 (QStringList{dir.filePath("a clip.mp4"), dir.filePath("folder/deeper/b.MKV")}));
    // The dropped folder is where the folder dialog opens next.
    const QString startFolder = folderDialogStart(*form);
    QCOMPARE(startFolder, dir.filePath("folder"));
}

void TestMainWindow::buttonsAndKeysReachTheirCommands()
{
    auto form = start();
    QVERIFY(form);
    QStringList seen;
    // Every shell action and file dialog is recorded in seen, in order, and the dialog answers
    // with one folder.
    ShellActions::setRecorder([&](ShellActions::Action, const QString& target) { seen << target; });
    UserDialogs::setDialogAnswerer([&](const UserDialogs::FileRequest& request) {
        seen << request.title;
        return QStringList{"/chosen/folder"};
    });
    form->show();
    QVERIFY(QTest::qWaitForWindowActive(form.get()));

    // F1 reaches the help action while the list has focus.
    QTest::keyClick(control<QTreeView>(form, "fileList"), Qt::Key_F1);
    QTest::mouseClick(control<QToolButton>(form, "helpButton"), Qt::LeftButton);
    // Clicked at (5,5) inside the button. The result below shows that this runs the folder command
    // and not only the menu.
    QTest::mouseClick(control<QToolButton>(form, "destinationButton"), Qt::LeftButton, {},
                      QPoint(5, 5));
    // Cleared before any check, so a failing check cannot leave lambdas holding references to this
    // function's locals.
    ShellActions::setRecorder(nullptr);
    UserDialogs::setDialogAnswerer(nullptr);

    const QString help = "https://www.orvante.com/help/tonewright/";
    // Both help routes open the same address, then the folder dialog asks with its title.
    QCOMPARE(seen, (QStringList{help, help, "Select folder:"}));
    QCOMPARE(control<QLineEdit>(form, "destinationEdit")->text(), QString("/chosen/folder"));
    // The chosen folder shows at once, and the delayed write stores it.
    QTRY_VERIFY(testfiles::read(settingsPath()).contains("Destination=/chosen/folder\r\n"));
}

void TestMainWindow::updateCheckRunsFromTheTimer()
{
    // A local HTTPS server whose certificate is trusted only for this test. The scope guard
    // removes that trust even when a check fails early.
    TestServiceServer server(TestServiceServer::Mode::Https);
    QVERIFY(server.isListening());
    setExtraTrustedCertificates(server.certificateFile());
    const auto untrust = qScopeGuard([] { setExtraTrustedCertificates(QString()); });
    TestServiceServer::Reply reply;
    // The reply names version 9.9 and a download address in the tagged form the check reads.
    reply.body =
        "<version>9.9</version>\r\n<url>https://x.test/dl</url>\r\n\r\n<result>1</result>\r\n";
    server.setReply(reply);
    auto form = start();
    QVERIFY(form);
    // The endpoint is redirected right after start, before the 1000 ms timer fires, so the check
    // goes to the local server.
    UpdateCheckContext context = form->updateCheck()->context();
    context.endpoint = server.endpoint("/php/check2.php");
    form->updateCheck()->setContext(context);

    // The first tick starts the check; a later one sees it done.
    QTRY_VERIFY_WITH_TIMEOUT(control<QAction>(form, "updateNotificationsAction")->isEnabled(),
                             60000);
    QVERIFY(control<QAction>(form, "updateNotificationsAction")->isChecked());
    // The timer stops itself, and exactly one request was sent.
    QVERIFY(!control<QTimer>(form, "updateCheckTimer")->isActive());
    QCOMPARE(server.requests().size(), 1);
    const auto fields = TestServiceServer::formFields(server.requests()[0].body);
    // The request form carries the window's application name and version at positions 1 and 2.
    QCOMPARE(fields.value(1), qMakePair(QString("appname"), QString("ORVANTE - Tonewright")));
    QCOMPARE(fields.value(2), qMakePair(QString("version"), QString("2.4")));
    // A notice exists, and its link names the version from the reply.
    QVERIFY(form->updateCheck()->notice());
    QVERIFY(control<QLabel>(form->updateCheck()->notice(), "linkLabel")
                ->text()
                .endsWith("Tonewright 9.9"));
}

void TestMainWindow::feedbackOpensModally()
{
    auto form = start();
    QVERIFY(form);
    form->show();
    QString caption;
    bool modal = false;
    // Runs inside the dialog's modal loop, with the form as context, so it is dropped if the form
    // goes away first.
    QTimer::singleShot(0, form.get(), [&] {
        auto* dialog = qobject_cast<FeedbackDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        caption = dialog->windowTitle();
        modal = dialog->isModal();
        dialog->close();
    });
    QTest::mouseClick(control<QToolButton>(form, "feedbackButton"), Qt::LeftButton);
    QCOMPARE(caption, QString("Tonewright feedback"));
    QVERIFY(modal);
    // After closing, no FeedbackDialog remains as a child of the form.
    QVERIFY(form->findChildren<FeedbackDialog*>().isEmpty());
}

void TestMainWindow::aboutBoxOpensModally()
{
    auto form = start();
    QVERIFY(form);
    form->show();
    QString caption;
    // The same pattern as for feedback: read the title from inside the modal loop, then close the
    // box so the click returns.
    QTimer::singleShot(0, form.get(), [&] {
        auto* box = qobject_cast<AboutBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        caption = box->windowTitle();
        box->close();
    });
    QTest::mouseClick(control<QToolButton>(form, "aboutButton"), Qt::LeftButton);
    QCOMPARE(caption, QString("About Tonewright"));
    // No AboutBox child remains once it is closed.
    QVERIFY(form->findChildren<AboutBox*>().isEmpty());
}

// Supplies main, creating the application the tests run in.
QTEST_MAIN(TestMainWindow)
#include "test_mainwindow.moc"
