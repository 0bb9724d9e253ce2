/*
 * Checks that the main window's list outlives the program through list.json in the fixture's
 * program folder. Each test starts a MainWindow through FormFixture with a short settings text and
 * adds or converts entries. It then reads the state file back through parseBatchState in kept, or
 * starts a second window and looks at what that window lists. The test media are generated once
 * for all tests. Before each test, questions are answered yes, beeps are dropped and a BoxRecorder
 * collects the message boxes that tests expect to stay empty.
 */
#include "app/applicationsetup.h"
#include "boxrecorder.h"
#include "controls.h"
#include "engine/batchstate.h"
#include "engine/batchstatekeeper.h"
#include "filelist.h"
#include "formfixture.h"
#include "gui/mainwindow/mainwindow.h"
#include "testfiles.h"
#include "testmedia.h"
#include "widgets/messageboxes.h"
#include "widgets/userdialogs.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QTreeView>

namespace {

// Returns the text in the given column for every row of the fileList view.
QStringList column(const MainWindow& form, int number)
{
    QStringList texts;
    const auto* list = control<QTreeView>(&form, "fileList");
    for (int i = 0; i < filelist::count(list); ++i)
        texts << filelist::text(list, i, number);
    return texts;
}

// Column 1 holds each row's result, such as "OK", "Missing", "Stopped" or an "Error" text.
QStringList results(const MainWindow& form)
{
    return column(form, 1);
}

} // namespace

// The window's list outlives the program: what a new start lists after the last one ended,
// however it ended, and what it does with a state file it cannot use.
class TestListState : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void theListSurvivesAnEndWithoutClosing();
    void closingKeepsConvertingRowsAsWaiting();
    void deleteAllEmptiesTheKeptList();
    void aDamagedFileIsSetAsideWithAStatusLine();
    void aOneFileConversionLeavesTheListAlone();

private:
    // The state file sits in the fixture's program folder, next to where the damaged copies are
    // set aside.
    QString stateFile() const { return m_fixture->programDir.filePath("list.json"); }
    // The sources and states the state file holds now; one line saying why when it cannot be
    // read.
    QStringList kept() const;
    // Starts a window whose settings allow one conversion at a time and whose destination is the
    // given folder under the fixture's home.
    std::unique_ptr<MainWindow> start(const QString& out);

    // Shared by all tests and created once, so the generated clips are made a single time.
    QTemporaryDir m_media;
    QString m_clip;
    QString m_silent;
    QString m_longClip;
    std::unique_ptr<FormFixture> m_fixture;
    std::unique_ptr<BoxRecorder> m_boxes;
};

void TestListState::initTestCase()
{
    setUpApplication();
    m_clip = m_media.filePath("clip.mp4");
    m_silent = m_media.filePath("silent.mp4");
    m_longClip = m_media.filePath("long.mp4");
    QVERIFY(testmedia::videoWithSound(m_clip));
    QVERIFY(testmedia::videoWithoutSound(m_silent));
    // A 60-second clip with sound, long enough to still be converting when the window is closed.
    QVERIFY(testmedia::videoWithSound(m_longClip, 60));
}

void TestListState::init()
{
    m_fixture = std::make_unique<FormFixture>();
    m_boxes = std::make_unique<BoxRecorder>();
    // Every question is answered yes, including the one asked when closing during a conversion.
    MessageBoxes::setAnswerer([](const QString&, const QString&) { return true; });
    UserDialogs::setBeepRecorder([] {});
}

void TestListState::cleanup()
{
    MessageBoxes::setAnswerer(nullptr);
    UserDialogs::setBeepRecorder(nullptr);
    m_boxes.reset();
}

QStringList TestListState::kept() const
{
    QString problem;
    const auto entries = parseBatchState(testfiles::read(stateFile()), &problem);
    if (!entries)
        return {"unreadable: " + problem};
    QStringList lines;
    for (const ConversionBatch::Entry& entry : *entries) {
        // Indexes by the entry's state, assuming the values waiting, running and done are 0, 1 and
        // 2 in that order.
        const char* states[] = {"waiting", "running", "done"};
        lines << QFileInfo(entry.source).fileName() + " " + states[int(entry.state)];
    }
    return lines;
}

std::unique_ptr<MainWindow> TestListState::start(const QString& out)
{
    // One conversion at a time makes the order in which files start follow the list.
    return m_fixture->start("[Settings]\r\nParallelConversions=1\r\nDestination=" +
                            m_fixture->home.filePath(out).toUtf8() + "\r\n");
}

void TestListState::theListSurvivesAnEndWithoutClosing()
{
    const QString waiting = m_media.filePath("waiting.mp4");
    const QString vanishing = m_media.filePath("vanishing.mp4");
    QVERIFY(QFile::copy(m_clip, waiting) && QFile::copy(m_clip, vanishing));
    {
        auto form = start("out");
        QVERIFY(form);
        QSignalSpy finished(form.get(), &MainWindow::batchFinished);
        form->addEntry(m_clip);
        form->addEntry(m_silent);
        form->convertAll();
        // The silent clip fails for lack of audio, and the two entries added after the batch show
        // no result yet.
        QVERIFY(finished.wait(60000));
        form->addEntry(waiting);
        form->addEntry(vanishing);
        QCOMPARE(results(*form), (QStringList{"OK", "Error (No audio found)", "", ""}));
        // QTRY waits because the state file is written some time after the list changes.
        QTRY_COMPARE(kept(), (QStringList{"clip.mp4 done", "silent.mp4 done", "waiting.mp4 waiting",
                                          "vanishing.mp4 waiting"}));
        // Gone without closing, as a killed program goes.
    }
    // Removed while no window runs, so the next start finds an entry whose file is gone.
    QVERIFY(QFile::remove(vanishing));

    auto again = start("out");
    QVERIFY(again);
    QCOMPARE(column(*again, 0), (QStringList{m_clip, m_silent, waiting, vanishing}));
    // The vanished file is listed as Missing, with a tooltip giving the reason.
    QCOMPARE(results(*again), (QStringList{"OK", "Error (No audio found)", "", "Missing"}));
    const auto* list = control<QTreeView>(again, "fileList");
    QCOMPARE(filelist::toolTip(list, 3, 1), QString("The file is no longer there."));
    // Row 0's log mentions the earlier run its result came from.
    QVERIFY2(filelist::log(list, 0).contains("earlier run"), qPrintable(filelist::log(list, 0)));

    // The converted row is not converted again with the same choice; the missing one fails
    // with the reason.
    QSignalSpy started(again.get(), &MainWindow::fileConversionStarted);
    QSignalSpy finished(again.get(), &MainWindow::batchFinished);
    again->convertAll();
    QVERIFY(finished.wait(60000));
    QStringList converted;
    // Each started signal carries the source path as its first argument; only the file names are
    // kept.
    for (const QList<QVariant>& call : std::as_const(started))
        converted << QFileInfo(call.first().toString()).fileName();
    QVERIFY2(!converted.contains("clip.mp4"), qPrintable(converted.join(", ")));
    QVERIFY2(converted.contains("waiting.mp4"), qPrintable(converted.join(", ")));
    const QStringList shown = results(*again);
    QCOMPARE(shown.mid(0, 3), (QStringList{"OK", "Error (No audio found)", "OK"}));
    // The missing row ends with an error rather than being skipped.
    QVERIFY2(shown[3].startsWith("Error"), qPrintable(shown[3]));
    QVERIFY(!filelist::toolTip(list, 3, 1).isEmpty());
    // Neither start nor the conversion showed any message box.
    QVERIFY(m_boxes->boxes.isEmpty());
}

void TestListState::closingKeepsConvertingRowsAsWaiting()
{
    // The arealtime audio filter makes FFmpeg process audio in real time, so the long clip is
    // still converting when the window closes.
    auto form = m_fixture->start("[Settings]\r\nParallelConversions=1\r\nRememberAudioSettings=ON"
                                 "\r\nFFmpegParameters=-af arealtime\r\nDestination=" +
                                 m_fixture->home.filePath("out").toUtf8() + "\r\n");
    QVERIFY(form);
    form->addEntry(m_longClip);
    form->addEntry(m_clip);
    QSignalSpy started(form.get(), &MainWindow::fileConversionStarted);
    form->convertAll();
    // The started signal may already have been emitted before the spy existed, so a count above
    // zero also passes.
    QVERIFY(started.count() > 0 || started.wait(60000));
    QTRY_VERIFY(results(*form).value(0).startsWith("Converting"));
    // Closing stops the batch (the question is answered "yes"); the list is kept as it was
    // before the stop, and the stop itself is not kept.
    form->close();
    QTRY_COMPARE_WITH_TIMEOUT(results(*form).value(0), QString("Stopped"), 30000);
    // The keeper was finished before the stop: no write waits, none is to come.
    auto* keeper = form->findChild<BatchStateKeeper*>();
    QVERIFY(keeper);
    QVERIFY(!keeper->isWritePending());
    // The rows are kept as they stood before the stop: the long clip running and the short clip
    // waiting.
    QCOMPARE(kept(), (QStringList{"long.mp4 running", "clip.mp4 waiting"}));
    form.reset();

    auto again = start("out");
    QVERIFY(again);
    // A new start shows neither row as stopped or converting; both have blank results.
    QCOMPARE(results(*again), (QStringList{"", ""}));
}

void TestListState::deleteAllEmptiesTheKeptList()
{
    auto form = start("out");
    QVERIFY(form);
    form->addEntry(m_clip);
    // Waits for the added entry to reach the state file before Delete All runs.
    QTRY_COMPARE(kept(), QStringList{"clip.mp4 waiting"});
    control<QAction>(form, "deleteAllAction")->trigger();
    QTRY_COMPARE(kept(), QStringList());
    form.reset();
    auto again = start("out");
    QVERIFY(again);
    // A new start finds nothing to list.
    QCOMPARE(results(*again), QStringList());
}

void TestListState::aDamagedFileIsSetAsideWithAStatusLine()
{
    // Writes a state file that breaks off in the middle, so it cannot be parsed.
    QVERIFY(testfiles::write(stateFile(), "{\"format\":\"tonewright-list\",\"version\":1,\"entr"));
    auto form = start("out");
    QVERIFY(form);
    QCOMPARE(results(*form), QStringList());
    const QString status = control<QLabel>(form, "statusLabel")->text();
    // The status line says the last list could not be read and names the copy it was set aside as.
    QVERIFY2(status.startsWith("The list of the last run could not be read") &&
                 status.contains("list.json.damaged-"),
             qPrintable(status));
    QVERIFY(m_boxes->boxes.isEmpty());
    // Exactly one set-aside copy is made and the original file is gone, so the next write starts
    // fresh.
    const QStringList aside =
        QDir(m_fixture->programDir.path()).entryList({"list.json.damaged-*"}, QDir::Files);
    QCOMPARE(aside.size(), 1);
    QVERIFY(!QFileInfo::exists(stateFile()));
    // The list goes on as usual.
    form->addEntry(m_clip);
    QTRY_COMPARE(kept(), QStringList{"clip.mp4 waiting"});
}

void TestListState::aOneFileConversionLeavesTheListAlone()
{
    {
        auto form = start("out");
        QVERIFY(form);
        form->addEntry(m_silent);
        // Puts one entry into the state file before the one-file run, so there is something to
        // leave alone.
        QTRY_COMPARE(kept(), QStringList{"silent.mp4 waiting"});
    }
    // The exact bytes of the state file before the command-line run.
    const QByteArray before = testfiles::read(stateFile());
    // No settings text; the input and output arguments make this a one-file conversion.
    auto run = m_fixture->start(
        QByteArray(), {"-input", m_clip, "-output", m_fixture->home.filePath("one/clip.mp3")});
    QVERIFY(run);
    QSignalSpy over(run.get(), &MainWindow::commandLineFinished);
    QTRY_VERIFY_WITH_TIMEOUT(over.count() > 0, 60000);
    // Only the file the run converts is listed, and the kept list is not touched.
    QCOMPARE(column(*run, 0), QStringList{m_clip});
    run->close();
    run.reset();
    // The state file is byte for byte what it was before the run.
    QCOMPARE(testfiles::read(stateFile()), before);
}

QTEST_MAIN(TestListState)
#include "test_liststate.moc"
