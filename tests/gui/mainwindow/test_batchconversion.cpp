/*
 * Drives the main window's batch conversion end to end under Qt Test. Each test gets a window
 * built from a settings text by FormFixture, adds source clips copied from one generated video,
 * starts a batch by a click or by convertAll, and waits for batchFinished. init routes
 * fileConversionStarted, beeps and message boxes into member lists so a test can compare which
 * files started, how many beeps sounded and which boxes showed. cleanup destroys the window and
 * unhooks both recorders. Many tests act mid-batch from a fileConversionStarted handler and defer
 * that action with a zero-delay timer, so it runs after the signal has returned.
 */
#include "app/applicationsetup.h"
#include "controls.h"
#include "core/programcontext.h"
#include "core/settings.h"
#include "engine/conversionbatch.h"
#include "filelist.h"
#include "formfixture.h"
#include "gui/audiosettings/audiosettingsdialog.h"
#include "gui/mainwindow/batchconversion.h"
#include "gui/mainwindow/logwindow.h"
#include "gui/mainwindow/mainwindow.h"
#include "testfiles.h"
#include "testmedia.h"
#include "widgets/messageboxes.h"
#include "widgets/userdialogs.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QDir>
#include <QDirIterator>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPair>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <algorithm>

namespace {

// Collects column 1, the status text, of every row from top to bottom, for example {"OK", "Error
// (Invalid file)"}; a list with no rows gives an empty QStringList.
QStringList results(const MainWindow& form)
{
    QStringList texts;
    for (int i = 0; i < filelist::count(control<QTreeView>(&form, "fileList")); ++i)
        texts << filelist::text(control<QTreeView>(&form, "fileList"), i, 1);
    return texts;
}

// Selects the row and presses Delete, as a user does.
void removeRow(MainWindow& form, const QString& caption)
{
    auto* list = control<QTreeView>(&form, "fileList");
    for (int i = 0; i < filelist::count(list); ++i) {
        // Column 0 holds the source path as it was added. Only the first matching row is removed,
        // and nothing happens when no row matches.
        if (filelist::text(list, i, 0) == caption) {
            filelist::setCurrent(list, i);
            control<QAction>(&form, "deleteAction")->trigger();
            return;
        }
    }
}

// Whether any process runs with the text in its command line.
bool processRunsWith(const QString& text)
{
    // Walks every directory under /proc, which on Linux holds one numbered directory per running
    // process next to other entries.
    QDirIterator it("/proc", QDir::Dirs | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        QByteArray cmdline = testfiles::read(it.next() + "/cmdline");
        // cmdline separates the arguments with NUL bytes. Turning them into spaces lets contains()
        // search the whole command, so a path given as one argument is found.
        if (cmdline.replace('\0', ' ').contains(text.toUtf8()))
            return true;
    }
    return false;
}

// Runs the batch as a click on "Convert" does and waits for it to end.
bool convertAndWait(MainWindow& form, bool click = false)
{
    // The spy exists before the batch starts, so a finish emitted while convertAll or the click is
    // still running is counted too.
    QSignalSpy finished(&form, &MainWindow::batchFinished);
    if (click)
        QTest::mouseClick(control<QPushButton>(&form, "convertButton"), Qt::LeftButton);
    else
        form.convertAll();
    // count() is checked first because wait() only sees emissions made after it is called. Without
    // that check, a batch that already finished would block for the full 180000 ms, three minutes,
    // and then return false.
    return finished.count() > 0 || finished.wait(180000);
}

} // namespace

// Qt Test runs these private slots in declaration order, calling init before each one and cleanup
// after it.
class TestBatchConversion : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void convertsEveryEntryWithItsVerdict();
    void emptyListDoesNothing();
    void existingOutputIsNeverOverwritten();
    void rowsRemovedDuringTheBatch();
    void deletingAConvertingRowStopsItAndRemovesItsOutput();
    void deleteAllStopsTheBatch();
    void emptyDestinationReachesTheErrorBox();
    void unwritableDestinationIsOneBoxAndNothingStarts();
    void destinationIsTrimmedWhenReadAndStored();
    void destinationIsResolvedBeforeUse_data();
    void destinationIsResolvedBeforeUse();
    void convertTakesOnlyTheRowsNotConvertedWithTheCurrentChoice();
    void aBatchKeepsTheSettingsItStartedWith();
    void filesRunInParallelAndShowTheirProgress();
    void stopEndsTheRunningFilesAndLeavesTheRest();
    void aModalBoxDoesNotHoldTheBatchUp();
    void everyTrackOfTheOriginalSound();
    void loudnessChosenInTheMenuShowsInTheRow();
    void splitAndPartComeFromTheSettings();
    // Exit quits the application for good, so this one runs last.
    void exitDuringAConversionStopsFFmpeg();

private:
    // Returns a path under m_media for name, holding a copy of the shared clip.
    QString clip(const QString& name);

    // Scratch folder for the generated media. It lives as long as the test object, so clips made
    // by one test stay there for later ones.
    QTemporaryDir m_media;
    QString m_clip;
    // Members are destroyed in reverse order, so m_form is always destroyed before m_fixture.
    std::unique_ptr<FormFixture> m_fixture;
    std::unique_ptr<MainWindow> m_form;
    // Source paths in the order fileConversionStarted reported them. A test that starts a new
    // window must connect again, because the connection goes away with the old window.
    QStringList m_started;
    int m_beeps = 0;
    // Each entry is the box's caption and text joined by "|".
    QStringList m_boxes;
};

// Runs once before any test. A failed QVERIFY here aborts the whole case, since every clip()
// copies this one video.
void TestBatchConversion::initTestCase()
{
    setUpApplication();
    m_clip = m_media.filePath("source.mp4");
    QVERIFY(testmedia::videoWithSound(m_clip));
}

void TestBatchConversion::init()
{
    // A new fixture for each test gives each test its own home folder and settings file.
    m_fixture = std::make_unique<FormFixture>();
    // One file at a time: the order the tests below look at. Parallel runs have tests of their
    // own.
    m_form = m_fixture->start("[Settings]\r\nParallelConversions=1\r\n");
    QVERIFY(m_form);
    // Tests that use this window write under home/out/music. Tests that call start() again pass
    // their own Destination in the settings text instead.
    control<QLineEdit>(m_form, "destinationEdit")->setText(m_fixture->home.filePath("out/music"));
    m_started.clear();
    m_beeps = 0;
    m_boxes.clear();
    // The connection is tied to this window only, which is why tests that replace m_form connect
    // again themselves.
    connect(m_form.get(), &MainWindow::fileConversionStarted, this,
            [this](const QString& source) { m_started << source; });
    // Routes beeps and message boxes into the counters, so tests compare them rather than wait on
    // a user.
    UserDialogs::setBeepRecorder([this] { ++m_beeps; });
    MessageBoxes::setRecorder([this](MessageBoxes::Icon, const QString& caption,
                                     const QString& text) { m_boxes << caption + "|" + text; });
}

void TestBatchConversion::cleanup()
{
    // The window goes first, then both hooks are set to null, so a beep or box from a later test's
    // set-up is never added to this test's counters.
    m_form.reset();
    UserDialogs::setBeepRecorder(nullptr);
    MessageBoxes::setRecorder(nullptr);
}

QString TestBatchConversion::clip(const QString& name)
{
    const QString path = m_media.filePath(name);
    // mkpath creates subfolders such as "one/" for names like "one/clip.mkv".
    QDir().mkpath(QFileInfo(path).path());
    // The copy is made only when missing, so later calls with the same name reuse the file. The
    // extension comes from name, whatever the content is.
    if (!QFileInfo::exists(path))
        QFile::copy(m_clip, path);
    return path;
}

void TestBatchConversion::convertsEveryEntryWithItsVerdict()
{
    const QString silent = m_media.filePath("silent.mp4");
    QVERIFY(testmedia::videoWithoutSound(silent));
    const QString garbage = m_media.filePath("garbage.avi");
    // 2048 identical bytes are no media container, so this source should end as "Error (Invalid
    // file)".
    QVERIFY(testfiles::write(garbage, QByteArray(2048, '\x11')));
    // Two sources share the base name "clip" in different folders, which forces the second output
    // to be named "clip (2).ogg".
    const QStringList sources{clip("one/clip.mkv"), clip("two/clip.mp4"), silent, garbage};
    for (const QString& s : sources)
        m_form->addEntry(s);
    control<QComboBox>(m_form, "profileCombo")->setCurrentText("OGG");

    // What the window shows when the first file starts.
    QStringList firstView;
    QString buttonText;
    bool progressShown = false;
    bool busyCursor = false;
    // Only the first start is recorded, because firstView is no longer empty after it. The lambda
    // refers to locals; the connection lasts as long as the window, which cleanup destroys before
    // any other batch can emit.
    connect(m_form.get(), &MainWindow::fileConversionStarted, this, [&] {
        if (!firstView.isEmpty())
            return;
        firstView = results(*m_form);
        buttonText = control<QPushButton>(m_form, "convertButton")->text();
        progressShown = control<QProgressBar>(m_form, "progressBar")->isVisible();
        busyCursor = QApplication::overrideCursor() &&
                     QApplication::overrideCursor()->shape() == Qt::BusyCursor;
    });
    // The bar follows the whole batch: it only ever moves forward, and ends full.
    QList<int> progress;
    // Every value the bar takes during the batch is recorded. std::is_sorted then checks that the
    // values never go down.
    connect(control<QProgressBar>(m_form, "progressBar"), &QProgressBar::valueChanged, this,
            [&](int value) { progress << value; });
    // The window must be shown and exposed, or isVisible() on the progress bar would be false
    // however the batch went.
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    QVERIFY(convertAndWait(*m_form, true));

    // The first row shows it is converting; the others are blank.
    QCOMPARE(firstView, (QStringList{"Converting", "", "", ""}));
    QCOMPARE(buttonText, QString("Stop"));
    QVERIFY(progressShown);
    QVERIFY(busyCursor);
    QVERIFY(!progress.isEmpty());
    QVERIFY(std::is_sorted(progress.begin(), progress.end()));
    QCOMPARE(progress.last(), control<QProgressBar>(m_form, "progressBar")->maximum());
    // With one conversion at a time, files start in the order they were added.
    QCOMPARE(m_started, sources);
    QCOMPARE(results(*m_form),
             (QStringList{"OK", "OK", "Error (No audio found)", "Error (Invalid file)"}));
    const QDir out(m_fixture->home.filePath("out/music"));
    // QDir::Hidden makes any leftover hidden partial file appear. Only the two outputs remain; the
    // silent and the garbage sources wrote nothing.
    QCOMPARE(out.entryList(QDir::Files | QDir::Hidden, QDir::Name),
             (QStringList{"clip (2).ogg", "clip.ogg"}));
    QVERIFY(testmedia::streams(out.filePath("clip (2).ogg")).contains("codec_type=audio"));
    QVERIFY(control<QProgressBar>(m_form, "progressBar")->isHidden());
    QCOMPARE(control<QPushButton>(m_form, "convertButton")->text(), QString("Convert"));
    QVERIFY(!QApplication::overrideCursor());
    // Exactly one beep for the whole batch, even though two files failed.
    QCOMPARE(m_beeps, 1);

    // Why a file failed is in its row's tooltip and, whole, in its log.
    auto* list = control<QTreeView>(m_form, "fileList");
    // Row 3 is the garbage file, the fourth source.
    const int failedRow = 3;
    QVERIFY2(
        filelist::toolTip(list, failedRow, 1).contains("Invalid data found when processing input"),
        qPrintable(filelist::toolTip(list, failedRow, 1)));
    QVERIFY(filelist::toolTip(list, 0, 1).isEmpty());
    const QString log = filelist::log(list, failedRow);
    // The log's first line is the FFmpeg command, and it names the source path.
    QVERIFY2(log.startsWith("ffmpeg ") && log.section('\n', 0, 0).contains(garbage),
             qPrintable(log.left(300)));
    filelist::setCurrent(list, failedRow);
    control<QAction>(m_form, "showLogAction")->trigger();
    auto* window = m_form->findChild<LogWindow*>();
    QVERIFY(window);
    // The log window shows the same first line as the row's stored log.
    QCOMPARE(control<QPlainTextEdit>(window, "logText")->toPlainText().section('\n', 0, 0),
             log.section('\n', 0, 0));
    QVERIFY(control<QPlainTextEdit>(window, "logText")->isReadOnly());
    window->close();
}

void TestBatchConversion::emptyListDoesNothing()
{
    // With no rows, clicking Convert does nothing: no file starts, no beep sounds, and not even
    // the parent "out" of the destination is created.
    QTest::mouseClick(control<QPushButton>(m_form, "convertButton"), Qt::LeftButton);
    QCOMPARE(m_beeps, 0);
    QVERIFY(m_started.isEmpty());
    QVERIFY(!QFileInfo::exists(m_fixture->home.filePath("out")));
}

void TestBatchConversion::existingOutputIsNeverOverwritten()
{
    const QString dest = m_fixture->home.filePath("out/music");
    QVERIFY(QDir().mkpath(dest));
    // A file already sits at the name the default profile would give the output,
    // home/out/music/song.mp3.
    QVERIFY(testfiles::write(dest + "/song.mp3", "mine"));
    m_form->addEntry(clip("song.mp4"));
    QVERIFY(convertAndWait(*m_form));
    QCOMPARE(results(*m_form), QStringList{"OK"});
    QCOMPARE(testfiles::read(dest + "/song.mp3"), QByteArray("mine"));
    // The new output gets the " (2)" suffix, and the existing file keeps its bytes.
    QVERIFY(QFileInfo(dest + "/song (2).mp3").size() > 0);
}

void TestBatchConversion::rowsRemovedDuringTheBatch()
{
    const QStringList sources{clip("r1.mp4"), clip("r2.mp4"), clip("r3.mp4"), clip("r4.mp4")};
    for (const QString& s : sources)
        m_form->addEntry(s);
    // While the first file converts, the user removes it and the third, and adds a fifth.
    const QString added = clip("r5.mp4");
    connect(m_form.get(), &MainWindow::fileConversionStarted, this, [&](const QString& source) {
        if (source != sources[0])
            return;
        // Deferred with a zero-delay timer, so the rows change after fileConversionStarted has
        // returned and not while it is being emitted.
        QTimer::singleShot(0, m_form.get(), [&] {
            removeRow(*m_form, sources[0]);
            removeRow(*m_form, sources[2]);
            m_form->addEntry(added);
        });
    });
    QVERIFY(convertAndWait(*m_form));

    // r3 never starts because its row is gone. r5 was added at the end, so it runs after r4.
    QCOMPARE(m_started, (QStringList{sources[0], sources[1], sources[3], added}));
    // Three rows are left, r2, r4 and r5, and all of them succeeded.
    QCOMPARE(results(*m_form), (QStringList{"OK", "OK", "OK"}));
    // The first file was converting when its row went: nothing of it is left.
    QCOMPARE(QDir(m_fixture->home.filePath("out/music")).entryList(QDir::Files | QDir::Hidden),
             (QStringList{"r2.mp3", "r4.mp3", "r5.mp3"}));
    QCOMPARE(m_beeps, 1);
}

void TestBatchConversion::deletingAConvertingRowStopsItAndRemovesItsOutput()
{
    // Played back at its own speed, the long clip is still converting when its row goes.
    const QString longClip = m_media.filePath("long.mp4");
    // The long clip is made once and reused by the later tests that need it.
    QVERIFY(QFileInfo::exists(longClip) || testmedia::videoWithSound(longClip, 60));
    const QString out = m_fixture->home.filePath("out/deleted");
    // Two files at a time. The remembered parameters add -af arealtime, so FFmpeg works through
    // the audio at playback speed.
    m_form = m_fixture->start("[Settings]\r\nParallelConversions=2\r\nRememberAudioSettings=ON"
                              "\r\nFFmpegParameters=-af arealtime\r\nDestination=" +
                              out.toUtf8() + "\r\n");
    QVERIFY(m_form);
    // This is a new window, so m_started needs its own connection.
    connect(m_form.get(), &MainWindow::fileConversionStarted, this,
            [this](const QString& source) { m_started << source; });
    const QStringList sources{longClip, clip("deleted/second.mp4"), clip("deleted/third.mp4")};
    for (const QString& s : sources)
        m_form->addEntry(s);
    auto* list = control<QTreeView>(m_form, "fileList");
    auto* status = control<QLabel>(m_form, "statusLabel");

    // Once FFmpeg has written part of the long clip's output, the user deletes its row.
    QStringList written;
    QStringList totalsAfter;
    bool deleted = false;
    // dataChanged fires on every model update. The handler acts once, and only while row 0 is
    // still the long clip and its status is "Converting" followed by a nonzero digit: "Converting
    // 12 %" passes, "Converting 0 %" does not.
    connect(list->model(), &QAbstractItemModel::dataChanged, this, [&] {
        if (deleted || filelist::text(list, 0, 0) != longClip ||
            !filelist::text(list, 0, 1).contains(QRegularExpression("^Converting [1-9]")))
            return;
        // The folder is listed at that moment so the hidden partial file can be checked after the
        // batch.
        written = QDir(out).entryList(QDir::Files | QDir::Hidden);
        deleted = true;
        QTimer::singleShot(0, m_form.get(), [&] {
            // Clearing the selection first makes Delete remove row 0 alone.
            list->clearSelection();
            filelist::select(list, 0);
            control<QAction>(m_form, "deleteAction")->trigger();
            // From here on the batch counts the two files left.
            totalsAfter << status->text();
        });
    });
    QVERIFY(convertAndWait(*m_form));

    QVERIFY(deleted);
    // The hidden file FFmpeg was writing into.
    const QStringList partial = written.filter(QRegularExpression("^\\.long\\..*\\.mp3$"));
    QVERIFY2(partial.size() == 1, qPrintable(written.join(',')));
    // All three files start: the second runs alongside the long clip, and the third takes the slot
    // the deleted row freed.
    QCOMPARE(m_started, sources);
    QCOMPARE(results(*m_form), (QStringList{"OK", "OK"}));
    QCOMPARE(QDir(out).entryList(QDir::Files | QDir::Hidden, QDir::Name),
             (QStringList{"second.mp3", "third.mp3"}));
    // No process still has the partial file's path on its command line, so that FFmpeg run was
    // ended.
    QVERIFY(!processRunsWith(QDir(out).filePath(partial.first())));
    QCOMPARE(totalsAfter.size(), 1);
    // Read right after the delete, the status counts only the two remaining rows, for example "1
    // of 2 done".
    QVERIFY2(totalsAfter.first().contains(QRegularExpression("^\\d of 2 done")),
             qPrintable(totalsAfter.first()));
    QCOMPARE(m_beeps, 1);
}

void TestBatchConversion::deleteAllStopsTheBatch()
{
    const QStringList sources{clip("d1.mp4"), clip("d2.mp4"), clip("d3.mp4")};
    for (const QString& s : sources)
        m_form->addEntry(s);
    connect(m_form.get(), &MainWindow::fileConversionStarted, this, [&] {
        // Every start schedules Delete All. The first one empties the list, so no other file
        // starts.
        QTimer::singleShot(0, control<QAction>(m_form, "deleteAllAction"), &QAction::trigger);
    });
    QVERIFY(convertAndWait(*m_form));
    QCOMPARE(m_started, QStringList{sources[0]});
    QCOMPARE(filelist::count(control<QTreeView>(m_form, "fileList")), 0);
    // The file converting when the list was emptied leaves nothing behind.
    QCOMPARE(QDir(m_fixture->home.filePath("out/music")).entryList(QDir::Files | QDir::Hidden),
             QStringList());
    QVERIFY(control<QPushButton>(m_form, "convertButton")->isEnabled());
    QCOMPARE(m_beeps, 1);
}

void TestBatchConversion::emptyDestinationReachesTheErrorBox()
{
    m_form->addEntry(clip("e1.mp4"));
    // Blanks alone are no folder either.
    for (const QString& typed : {QString(), QString(" \t ")}) {
        m_boxes.clear();
        control<QLineEdit>(m_form, "destinationEdit")->setText(typed);
        QTest::mouseClick(control<QPushButton>(m_form, "convertButton"), Qt::LeftButton);
        // Exactly one box for each click, with the fixed caption and text.
        QCOMPARE(m_boxes, QStringList{"Tonewright|Unable to create directory."});
    }
    QVERIFY(m_started.isEmpty());
    QVERIFY(control<QPushButton>(m_form, "convertButton")->isEnabled());
    QVERIFY(control<QProgressBar>(m_form, "progressBar")->isHidden());
    QVERIFY(!QApplication::overrideCursor());
}

void TestBatchConversion::unwritableDestinationIsOneBoxAndNothingStarts()
{
    const QString folder = testfiles::unwritableFolder(m_fixture->home.filePath("locked"));
    const QString other = m_fixture->home.filePath("other");
    // A plain file named "other" means "other/sub" can never be created as a folder.
    QVERIFY(testfiles::write(other, "a file, not a folder"));
    m_form->addEntry(clip("u1.mp4"));
    m_form->addEntry(clip("u2.mp4"));
    // The spy counts batchFinished despite its name. A count of zero means no batch ran at all.
    QSignalSpy started(m_form.get(), &MainWindow::batchFinished);
    // A folder that takes no files, and one that cannot be made.
    const QList<QPair<QString, QString>> cases{
        {folder, "Tonewright|Cannot write to " + folder + ": "},
        {" " + other + "/sub", "Tonewright|Cannot create the folder " + other + "/sub: "}};
    for (const auto& [typed, box] : cases) {
        m_boxes.clear();
        control<QLineEdit>(m_form, "destinationEdit")->setText(typed);
        QTest::mouseClick(control<QPushButton>(m_form, "convertButton"), Qt::LeftButton);
        QCOMPARE(m_boxes.size(), 1);
        QVERIFY2(m_boxes.first().startsWith(box), qPrintable(m_boxes.first()));
        // Each box ends with a period after the reason the system gave.
        QVERIFY(m_boxes.first().endsWith("."));
    }
    QVERIFY(m_started.isEmpty());
    QCOMPARE(started.count(), 0);
    QCOMPARE(results(*m_form), (QStringList{"", ""}));
    QCOMPARE(control<QPushButton>(m_form, "convertButton")->text(), QString("Convert"));
    QVERIFY(control<QProgressBar>(m_form, "progressBar")->isHidden());
    QVERIFY(!QApplication::overrideCursor());
    // Gives the owner back full access to the locked folder at the end of the test.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void TestBatchConversion::destinationIsTrimmedWhenReadAndStored()
{
    // Blanks and control characters around the stored folder, as a hand-edited file may have.
    const QString stored = m_fixture->home.filePath("stored");
    m_form =
        m_fixture->start("[Settings]\r\nDestination=\xc2\xa0" + stored.toUtf8() + "\x7f\t\r\n");
    QVERIFY(m_form);
    auto* edit = control<QLineEdit>(m_form, "destinationEdit");
    // The edit shows the stored folder with the surrounding bytes stripped.
    QCOMPARE(edit->text(), stored);
    // The settings file is written back with the trimmed value followed by CRLF.
    QVERIFY(testfiles::read(m_fixture->settingsPath())
                .contains("Destination=" + stored.toUtf8() + "\r\n"));

    // Typed or pasted with blanks around: stored without them, and shown without them once
    // the edit is left.
    const QString typed = m_fixture->home.filePath("typed");
    edit->setText(" " + typed + "\n");
    // Writes the destination immediately, so the file can be read back right away.
    m_form->saveDestinationNow();
    QVERIFY(testfiles::read(m_fixture->settingsPath())
                .contains("Destination=" + typed.toUtf8() + "\r\n"));
    // Emitting editingFinished acts as the user leaving the edit, and that is when the shown text
    // is trimmed.
    emit edit->editingFinished();
    QCOMPARE(edit->text(), typed);
}

void TestBatchConversion::destinationIsResolvedBeforeUse_data()
{
    // Data for the resolve test. typed is entered in the edit with "$H" replaced by the home
    // folder; folder is where the output is expected under home, and an empty folder means the
    // destination must be refused.
    QTest::addColumn<QString>("typed");  // "$H": the home folder
    QTest::addColumn<QString>("folder"); // below the home folder; empty: refused
    QTest::newRow("relative") << "rel/music"
                              << "rel/music";
    QTest::newRow("tilde") << "~/tilde"
                           << "tilde";
    // Only "~/" expands to home. "~name" stays a plain relative folder of that name under home.
    QTest::newRow("tilde name") << "~name"
                                << "~name";
    // A pasted folder with a blank or a line break around it means that folder.
    QTest::newRow("blank before absolute") << " $H/abs"
                                           << "abs";
    QTest::newRow("tab and line break around") << "\t~/around\n"
                                               << "around";
    QTest::newRow("escape at the end") << "~/escape\x1b"
                                       << "escape";
    // Never handed to FFmpeg as an address to upload to.
    QTest::newRow("web address") << "http://127.0.0.1:9/up"
                                 << "http:/127.0.0.1:9/up";
    // A control byte inside the path, and not at its ends, is refused instead of trimmed.
    QTest::newRow("control character inside") << "/tmp/a\x01"
                                                 "b"
                                              << "";
}

void TestBatchConversion::destinationIsResolvedBeforeUse()
{
    QFETCH(QString, typed);
    QFETCH(QString, folder);
    // Substitutes the fixture's home folder for "$H", as the data rows expect.
    typed.replace("$H", m_fixture->home.path());
#ifdef Q_OS_WIN
    // On Windows, rows whose typed text is not absolute and that expect a folder are skipped.
    if (!folder.isEmpty() && !QDir::isAbsolutePath(typed.trimmed()))
        QSKIP("the home folder comes from the user's profile there, which a test cannot move");
#endif
    m_form->addEntry(clip("rel.mp4"));
    // The program runs elsewhere: a relative destination must not land beside it. That place
    // is a scratch folder too, so what a faulty build writes there goes with it.
    QTemporaryDir elsewhere;
    QVERIFY(elsewhere.isValid());
    const QString before = QDir::currentPath();
    // The current directory is moved to an empty scratch folder. A relative destination must be
    // resolved against home, not against this folder.
    QVERIFY(QDir::setCurrent(elsewhere.path()));
    // The guard puts the old current directory back on every exit, including the early return and
    // any failing QVERIFY.
    const auto back = qScopeGuard([&] { QDir::setCurrent(before); });
    control<QLineEdit>(m_form, "destinationEdit")->setText(typed);
    if (folder.isEmpty()) {
        QTest::mouseClick(control<QPushButton>(m_form, "convertButton"), Qt::LeftButton);
        QCOMPARE(m_boxes, QStringList{"Tonewright|Invalid characters in path."});
        QVERIFY(m_started.isEmpty());
        // The refused path was never created.
        QVERIFY(!QFileInfo::exists("/tmp/a"));
        return;
    }
    QVERIFY(convertAndWait(*m_form, true));
    QCOMPARE(results(*m_form), QStringList{"OK"});
    QVERIFY(QFileInfo(m_fixture->home.filePath(folder + "/rel.mp3")).size() > 0);
    // Nothing at all, hidden entries included, was written into the current directory.
    QCOMPARE(
        QDir(elsewhere.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList());
    // FFmpeg was given an absolute path in that folder (a hidden name, renamed when whole).
    const QString command =
        filelist::log(control<QTreeView>(m_form, "fileList"), 0).section('\n', 0, 0);
    // The command holds the quoted, cleaned absolute folder followed by "/.", the start of the
    // hidden name FFmpeg writes to.
    QVERIFY2(command.contains("\"" + QDir::cleanPath(m_fixture->home.filePath(folder)) + "/."),
             qPrintable(command));
}

void TestBatchConversion::convertTakesOnlyTheRowsNotConvertedWithTheCurrentChoice()
{
    const QString garbage = m_media.filePath("again/garbage.avi");
    QVERIFY(testfiles::makeFile(garbage));
    QVERIFY(testfiles::write(garbage, QByteArray(2048, '\x11')));
    const QStringList sources{clip("again/a.mp4"), clip("again/b.mp4"), garbage};
    auto* list = control<QTreeView>(m_form, "fileList");
    auto* convertAgain = control<QAction>(m_form, "convertAgainAction");
    auto* status = control<QLabel>(m_form, "statusLabel");
    const QDir out(m_fixture->home.filePath("out/music"));
    const auto files = [](const QDir& folder) {
        return folder.entryList(QDir::Files | QDir::Hidden, QDir::Name);
    };
    m_form->addEntry(sources[0]);
    m_form->addEntry(sources[1]);
    // A first batch converts both rows to mp3 with the default profile.
    QVERIFY(convertAndWait(*m_form));
    QCOMPARE(files(out), (QStringList{"a.mp3", "b.mp3"}));

    // Nothing left to convert: no batch, no new file, and the status bar says why.
    QSignalSpy finished(m_form.get(), &MainWindow::batchFinished);
    m_started.clear();
    // With every row already converted under the same choice, a click starts no batch, so the spy
    // stays at 0.
    QTest::mouseClick(control<QPushButton>(m_form, "convertButton"), Qt::LeftButton);
    QCOMPARE(finished.count(), 0);
    QVERIFY(m_started.isEmpty());
    QVERIFY2(status->text().contains("converted already"), qPrintable(status->text()));
    QCOMPARE(results(*m_form), (QStringList{"OK", "OK"}));
    QCOMPARE(files(out), (QStringList{"a.mp3", "b.mp3"}));

    // A row added, and one that failed: those are converted, and the failed one again.
    m_form->addEntry(garbage);
    // Only the newly added row runs. The batch after it runs the same row again, because it
    // failed; m_started is not cleared between the two, which is why it holds garbage twice.
    QVERIFY(convertAndWait(*m_form));
    QCOMPARE(m_started, QStringList{garbage});
    QVERIFY(convertAndWait(*m_form));
    QCOMPARE(m_started, (QStringList{garbage, garbage}));
    QCOMPARE(results(*m_form), (QStringList{"OK", "OK", "Error (Invalid file)"}));

    // Another profile, then another destination: every row is converted anew.
    control<QComboBox>(m_form, "profileCombo")->setCurrentText("OGG");
    m_started.clear();
    QVERIFY(convertAndWait(*m_form));
    QCOMPARE(m_started, sources);
    QCOMPARE(files(out), (QStringList{"a.mp3", "a.ogg", "b.mp3", "b.ogg"}));
    const QDir other(m_fixture->home.filePath("out/other"));
    // A new destination also converts every row anew, this time into out/other.
    control<QLineEdit>(m_form, "destinationEdit")->setText(other.path());
    m_started.clear();
    QVERIFY(convertAndWait(*m_form));
    QCOMPARE(m_started, sources);
    QCOMPARE(files(other), (QStringList{"a.ogg", "b.ogg"}));

    // "Convert Again" redoes the selected rows, OK or not; it waits for a selection and for
    // the batch to end.
    list->clearSelection();
    QVERIFY(!convertAgain->isEnabled());
    filelist::select(list, 1);
    QVERIFY(convertAgain->isEnabled());
    bool enabledWhileRunning = true;
    // Records whether Convert Again is enabled when the file starts; it should be off while the
    // batch runs.
    connect(m_form.get(), &MainWindow::fileConversionStarted, this,
            [&] { enabledWhileRunning = convertAgain->isEnabled(); });
    m_started.clear();
    QSignalSpy againFinished(m_form.get(), &MainWindow::batchFinished);
    convertAgain->trigger();
    QVERIFY(againFinished.count() > 0 || againFinished.wait(180000));
    QCOMPARE(m_started, QStringList{sources[1]});
    QVERIFY(!enabledWhileRunning);
    QVERIFY(convertAgain->isEnabled());
    // b.ogg already exists there, so the redone row writes "b (2).ogg".
    QCOMPARE(files(other), (QStringList{"a.ogg", "b (2).ogg", "b.ogg"}));
    QCOMPARE(results(*m_form), (QStringList{"OK", "OK", "Error (Invalid file)"}));
}

void TestBatchConversion::aBatchKeepsTheSettingsItStartedWith()
{
    const QStringList sources{clip("s1.mp4"), clip("s2.mp4")};
    for (const QString& s : sources)
        m_form->addEntry(s);
    // The audio settings window is open from before the batch.
    control<QAction>(m_form, "audioSettingsAction")->trigger();
    auto* dialog = m_form->findChild<AudioSettingsDialog*>();
    QVERIFY(dialog);
    dialog->show();
    auto* note = control<QLabel>(dialog, "batchNoteLabel");
    QVERIFY(!note->isVisible());
    // While the first file converts, the user saves new audio settings and picks another
    // profile and destination.
    bool noteShown = false;
    connect(m_form.get(), &MainWindow::fileConversionStarted, this, [&](const QString& source) {
        if (source != sources[0])
            return;
        noteShown = note->isVisible();
        // Deferred so that saving the settings and changing the choices happen after the start
        // signal has returned.
        QTimer::singleShot(0, m_form.get(), [&] {
            control<QLineEdit>(dialog, "parametersEdit")->setText("-ac 2");
            QTest::mouseClick(control<QPushButton>(dialog, "saveButton"), Qt::LeftButton);
            control<QComboBox>(m_form, "profileCombo")->setCurrentText("OGG");
            control<QLineEdit>(m_form, "destinationEdit")
                ->setText(m_fixture->home.filePath("out/next"));
        });
    });
    QVERIFY(convertAndWait(*m_form));

    QVERIFY(noteShown);
    QVERIFY(!note->isVisible());
    QCOMPARE(results(*m_form), (QStringList{"OK", "OK"}));
    const QString out = m_fixture->home.filePath("out/music/");
    // Both files still have one channel, so the "-ac 2" saved mid-batch did not reach the running
    // batch.
    QVERIFY(testmedia::streams(out + "s1.mp3").contains("channels=1\n"));
    QVERIFY(testmedia::streams(out + "s2.mp3").contains("channels=1\n"));
    // The destination changed mid-batch was never created during that batch.
    QVERIFY(!QFileInfo::exists(m_fixture->home.filePath("out/next")));

    // The next batch takes the new choice.
    QVERIFY(convertAndWait(*m_form));
    QCOMPARE(results(*m_form), (QStringList{"OK", "OK"}));
    QVERIFY(
        testmedia::streams(m_fixture->home.filePath("out/next/s2.ogg")).contains("channels=2\n"));
}

void TestBatchConversion::filesRunInParallelAndShowTheirProgress()
{
    m_form = m_fixture->start("[Settings]\r\nParallelConversions=2\r\nDestination=" +
                              m_fixture->home.filePath("out/par").toUtf8() + "\r\n");
    QVERIFY(m_form);
    // ParallelConversions=2 in the settings shows as the checked "2 files at once" menu entry.
    QVERIFY(control<QAction>(m_form, "filesAtOnce2")->isChecked());
    const QString slow = m_media.filePath("slow.mp4");
    QVERIFY(QFileInfo::exists(slow) || testmedia::videoWithSound(slow, 3));
    // The window is started again with the realtime filter, so the two conversions last long
    // enough to overlap.
    m_form = m_fixture->start("[Settings]\r\nParallelConversions=2\r\nRememberAudioSettings=ON"
                              "\r\nFFmpegParameters=-af arealtime\r\nDestination=" +
                              m_fixture->home.filePath("out/par").toUtf8() + "\r\n");
    QVERIFY(m_form);
    const QString other = m_media.filePath("other/slow.mp4");
    QVERIFY(QDir().mkpath(m_media.filePath("other")));
    // A second copy with the same base name in another folder.
    QVERIFY(QFileInfo::exists(other) || QFile::copy(slow, other));
    m_form->addEntry(slow);
    m_form->addEntry(other);
    // Both start before either ends, and a row shows how far its file is.
    QStringList events;
    QStringList rowTexts;
    connect(m_form.get(), &MainWindow::fileConversionStarted, this,
            [&](const QString& source) { events << "start " + source; });
    QTreeView* list = control<QTreeView>(m_form, "fileList");
    // Takes a snapshot of every row's status at each model change, to catch progress texts such as
    // "Converting 37 %".
    connect(list->model(), &QAbstractItemModel::dataChanged, this, [&] {
        for (int i = 0; i < filelist::count(list); ++i)
            rowTexts << filelist::text(list, i, 1);
    });
    QVERIFY(convertAndWait(*m_form));
    QCOMPARE(events.size(), 2);
    QVERIFY(!rowTexts.filter(QRegularExpression("^Converting \\d+ %$")).isEmpty());
    QCOMPARE(results(*m_form), (QStringList{"OK", "OK"}));
    // One base name, two running files: two names.
    QCOMPARE(QDir(m_fixture->home.filePath("out/par")).entryList(QDir::Files | QDir::Hidden),
             (QStringList{"slow (2).mp3", "slow.mp3"}));
}

void TestBatchConversion::stopEndsTheRunningFilesAndLeavesTheRest()
{
    const QString longClip = m_media.filePath("long.mp4");
    QVERIFY(QFileInfo::exists(longClip) || testmedia::videoWithSound(longClip, 60));
    m_form = m_fixture->start("[Settings]\r\nParallelConversions=2\r\nRememberAudioSettings=ON"
                              "\r\nFFmpegParameters=-af arealtime\r\nDestination=" +
                              m_fixture->home.filePath("out/stop").toUtf8() + "\r\n");
    QVERIFY(m_form);
    m_form->addEntry(longClip);
    m_form->addEntry(clip("stop/long.mkv"));
    m_form->addEntry(clip("stop/third.mp4"));
    QPushButton* button = control<QPushButton>(m_form, "convertButton");
    int started = 0;
    connect(m_form.get(), &MainWindow::fileConversionStarted, this, [&] {
        // Once both places are taken, the user presses Stop.
        if (++started == 2)
            QTimer::singleShot(500, button,
                               [button] { QTest::mouseClick(button, Qt::LeftButton); });
    });
    QVERIFY(convertAndWait(*m_form));
    QCOMPARE(started, 2);
    // The two running rows show "Stopped". The third never started, so its status stays blank.
    QCOMPARE(results(*m_form), (QStringList{"Stopped", "Stopped", ""}));
    QCOMPARE(button->text(), QString("Convert"));
    // Stopping leaves neither outputs nor hidden partial files behind.
    QCOMPARE(QDir(m_fixture->home.filePath("out/stop")).entryList(QDir::Files | QDir::Hidden),
             QStringList());
}

void TestBatchConversion::aModalBoxDoesNotHoldTheBatchUp()
{
    const QStringList sources{clip("m1.mp4"), clip("m2.mp4")};
    for (const QString& s : sources)
        m_form->addEntry(s);
    MessageBoxes::setRecorder(nullptr);
    // While the first file converts, a real modal box opens and stays open until the second
    // file has started under it.
    bool secondStartedUnderTheBox = false;
    connect(m_form.get(), &MainWindow::fileConversionStarted, this, [&](const QString& source) {
        if (source == sources[1]) {
            // When the second file starts under the open box, the handler notes it and closes the
            // box, which makes exec() return.
            if (QWidget* box = QApplication::activeModalWidget()) {
                secondStartedUnderTheBox = true;
                box->close();
            }
            return;
        }
        // The box is opened from a deferred lambda, so exec() spins its own event loop outside the
        // start signal. The batch has to keep going inside that loop.
        QTimer::singleShot(0, m_form.get(), [&] {
            QMessageBox box(QMessageBox::Information, "Tonewright", "Hello", QMessageBox::Ok,
                            m_form.get());
            // If the second file never starts, the box rejects itself after 60000 ms so the test
            // still ends.
            QTimer::singleShot(60000, &box, &QMessageBox::reject);
            box.exec();
        });
    });
    m_form->show();
    QVERIFY(convertAndWait(*m_form));
    QVERIFY(secondStartedUnderTheBox);
    QCOMPARE(results(*m_form), (QStringList{"OK", "OK"}));
}

void TestBatchConversion::loudnessChosenInTheMenuShowsInTheRow()
{
    m_form->addEntry(clip("loud.mp4"));
    // Picks the broadcast loudness choice before the batch starts.
    control<QAction>(m_form, "loudnessBroadcastAction")->trigger();
    QVERIFY(convertAndWait(*m_form));
    QCOMPARE(results(*m_form), QStringList{"OK"});
    // What was measured and done: in the tooltip and, after the commands, in the log.
    auto* list = control<QTreeView>(m_form, "fileList");
    const QString note = filelist::toolTip(list, 0, 1);
    // The tooltip looks like "-23.0 LUFS, peak -1.0 dBTP, gain +2.5 dB", with one decimal place
    // each and an explicit sign on the gain.
    QVERIFY2(
        QRegularExpression("^-?\\d+\\.\\d LUFS, peak -?\\d+\\.\\d dBTP, gain [+-]\\d+\\.\\d dB$")
            .match(note)
            .hasMatch(),
        qPrintable(note));
    QVERIFY(filelist::log(list, 0).contains("Loudness: " + note));
    QVERIFY(filelist::log(list, 0).contains("Measuring the loudness of audio track 1"));
    // Another choice is another batch: the row is converted anew.
    control<QAction>(m_form, "loudnessReplayGainAction")->trigger();
    QVERIFY(convertAndWait(*m_form));
    QVERIFY2(filelist::toolTip(list, 0, 1).endsWith("in tags"),
             qPrintable(filelist::toolTip(list, 0, 1)));
}

void TestBatchConversion::splitAndPartComeFromTheSettings()
{
    // The choice each batch hands its plans; converted whole, since only the choice is looked at.
    QList<ConversionChoice> choices;
    auto* batch = m_form->findChild<ConversionBatch*>("conversionBatch");
    QVERIFY(batch);
    // Swaps in a plan maker that records each choice it gets and then plans the file whole with no
    // part, so the conversions stay simple.
    batch->setPlanMaker([&choices](const ConversionChoice& choice, const QString& source,
                                   const QSet<QString>& reserved) {
        choices << choice;
        ConversionChoice whole = choice;
        whole.split = SplitMode::Whole;
        whole.part = PartChoice();
        return conversionSteps(whole, source, reserved);
    });
    Settings& settings = m_fixture->context().settings();
    m_form->addEntry(clip("part.mp4"));

    control<QAction>(m_form, "splitChaptersAction")->trigger();
    // "0:00.5" becomes 500000 microseconds, half a second.
    settings.setValue(Settings::PartStart, "0:00.5");
    // Edited by hand into something that is no time: the source's end.
    settings.setValue(Settings::PartEnd, "1:7x");
    QVERIFY(convertAndWait(*m_form));
    // One source and one batch give exactly one recorded choice.
    QCOMPARE(choices.size(), 1);
    QCOMPARE(choices[0].split, SplitMode::ByChapters);
    QCOMPARE(choices[0].part.fromUs, std::optional<qint64>(500000));
    QCOMPARE(choices[0].part.toUs, std::optional<qint64>());

    // Changed between batches: the next one takes the new choice, and the row is converted anew.
    control<QAction>(m_form, "splitWholeAction")->trigger();
    settings.setValue(Settings::PartStart, "");
    // "-0:01" becomes -1000000 microseconds, and the empty start gives no fromUs.
    settings.setValue(Settings::PartEnd, "-0:01");
    QVERIFY(convertAndWait(*m_form));
    QCOMPARE(choices.size(), 2);
    QCOMPARE(choices[1].split, SplitMode::Whole);
    QCOMPARE(choices[1].part.fromUs, std::optional<qint64>());
    QCOMPARE(choices[1].part.toUs, std::optional<qint64>(-1000000));
    QCOMPARE(results(*m_form), QStringList{"OK"});
}

void TestBatchConversion::everyTrackOfTheOriginalSound()
{
    const QString tracks = m_media.filePath("tracks.mkv");
    // A source with two audio tracks, one AAC and one Opus.
    QVERIFY(testmedia::videoWithTracks(tracks, {"aac", "libopus"}));
    m_form->addEntry(tracks);
    m_form->addEntry(clip("single.mp4"));
    auto* profile = control<QComboBox>(m_form, "profileCombo");
    // There are twelve profiles, and "Original" is the last one, at index 11.
    QCOMPARE(profile->count(), 12);
    QCOMPARE(profile->itemText(11), QString("Original"));
    profile->setCurrentText("Original");

    // The audio settings window says that its settings do not apply, and the arguments indeed
    // stay out of the command.
    control<QAction>(m_form, "audioSettingsAction")->trigger();
    auto* dialog = m_form->findChild<AudioSettingsDialog*>();
    QVERIFY(dialog);
    // The note follows the profile: it is visible for Original, hidden for MP3, and visible again
    // on switching back.
    QVERIFY(control<QLabel>(dialog, "originalNoteLabel")->isVisible());
    profile->setCurrentText("MP3");
    QVERIFY(!control<QLabel>(dialog, "originalNoteLabel")->isVisible());
    profile->setCurrentText("Original");
    QVERIFY(control<QLabel>(dialog, "originalNoteLabel")->isVisible());
    // These arguments are saved but must be ignored under Original.
    control<QLineEdit>(dialog, "parametersEdit")->setText("-ac 1 -b:a 8k");
    QTest::mouseClick(control<QPushButton>(dialog, "saveButton"), Qt::LeftButton);
    dialog->close();

    // Every track, chosen in the menu and kept in the settings. What a conversion killed
    // earlier left in the destination goes when the batch starts.
    const QString out = m_fixture->home.filePath("out/music/");
    QVERIFY(QDir().mkpath(out));
    // A hidden file shaped like an abandoned partial output. It is gone from the listing after the
    // batch.
    QVERIFY(testfiles::write(out + ".old.tonewright-abcd1234.m4a", "abandoned"));
    control<QAction>(m_form, "allTracksAction")->trigger();
    QVERIFY(testfiles::read(m_fixture->settingsPath()).contains("AudioTracks=all"));
    QVERIFY(convertAndWait(*m_form));

    QCOMPARE(results(*m_form), (QStringList{"OK", "OK"}));
    QStringList written = QDir(out).entryList(QDir::Files | QDir::Hidden);
    written.sort();
    // Each track keeps its own format: the AAC tracks become .m4a, the Opus track becomes .opus,
    // and only the two-track source gets "(track N)" in its names.
    QCOMPARE(written, (QStringList{"single.m4a", "tracks (track 1).m4a", "tracks (track 2).opus"}));
    // The second track (index 1) was stored unchanged: its audio checksum matches the source's.
    QCOMPARE(testmedia::storedAudioMd5(out + "tracks (track 2).opus"),
             testmedia::storedAudioMd5(tracks, 1));
    // The row's tooltip lists each track; a source with one track needs none.
    auto* list = control<QTreeView>(m_form, "fileList");
    QCOMPARE(filelist::toolTip(list, 0, 1), QString("Track 1: OK\nTrack 2: OK"));
    QCOMPARE(filelist::toolTip(list, 1, 1), QString());

    // Back to the first track only.
    control<QAction>(m_form, "firstTrackAction")->trigger();
    // Choosing the first track again is written straight into the settings file.
    QVERIFY(testfiles::read(m_fixture->settingsPath()).contains("AudioTracks=first"));
}

void TestBatchConversion::exitDuringAConversionStopsFFmpeg()
{
    // Played back at its own speed, the long clip keeps FFmpeg busy until the window closes.
    const QString longClip = m_media.filePath("long.mp4");
    // Regenerates the long clip instead of reusing it.
    QVERIFY(testmedia::videoWithSound(longClip, 60));
    // Remembered audio arguments: played back in real time.
    m_form = m_fixture->start("[Settings]\r\nParallelConversions=1\r\nRememberAudioSettings=ON"
                              "\r\nFFmpegParameters=-af arealtime\r\nDestination=" +
                              m_fixture->home.filePath("out/music").toUtf8() + "\r\n");
    QVERIFY(m_form);
    // The remembered parameters were read from the settings on start.
    QCOMPARE(m_form->audioParameters(), QString("-af arealtime"));
    connect(m_form.get(), &MainWindow::fileConversionStarted, this,
            [this](const QString& source) { m_started << source; });
    m_form->addEntry(longClip);
    m_form->addEntry(clip("after.mp4"));
    m_form->show();
    // File > Exit while FFmpeg works ends the program like closing the window does, once the
    // user says so.
    QStringList questions;
    // Answers yes to any question and records its text, standing in for the user confirming the
    // exit.
    MessageBoxes::setAnswerer([&questions](const QString&, const QString& text) {
        questions << text;
        return true;
    });
    // The answerer is cleared however the test ends.
    const auto forget = qScopeGuard([] { MessageBoxes::setAnswerer(nullptr); });
    connect(m_form.get(), &MainWindow::fileConversionStarted, this, [&] {
        // Exit fires 1500 ms after the long file starts, while FFmpeg is busy with it.
        QTimer::singleShot(1500, control<QAction>(m_form, "exitAction"), &QAction::trigger);
    });
    const QString output = m_fixture->home.filePath("out/music/long.mp3");
    // batchFinished is still emitted when the exit stops the batch, so the wait returns.
    QVERIFY(convertAndWait(*m_form));

    QCOMPARE(m_started, QStringList{longClip});
    QCOMPARE(questions, QStringList{"A conversion is running. Stop it and quit?"});
    QVERIFY(!m_form->isVisible());
    // The running row shows "Stopped", and the second file never started.
    QCOMPARE(results(*m_form), (QStringList{"Stopped", ""}));
    QCOMPARE(QDir(m_fixture->home.filePath("out/music")).entryList(QDir::Files | QDir::Hidden),
             QStringList());
    QVERIFY(!QFileInfo::exists(output));
    // No process is left with the output path on its command line.
    QVERIFY(!processRunsWith(output));
    // Stopping through Exit sounds no beep.
    QCOMPARE(m_beeps, 0);
}

// QTEST_MAIN creates the application and runs the slots. The .moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestBatchConversion)
#include "test_batchconversion.moc"
