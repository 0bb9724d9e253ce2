/*
 * Tests how the batch's list is kept between runs. batchStateBytes and parseBatchState turn
 * entries into bytes and back, and readBatchStateFile sets aside files that do not parse.
 * entriesToRestore prepares parsed rows for a new start, and writeBatchStateFile and
 * removeAbandonedStateFiles handle the file on disk. BatchStateKeeper writes the list whenever the
 * batch changes. Before each test, init gives a fresh temporary folder with an empty "state"
 * subfolder, and the describe helpers flatten entries into text so that QCOMPARE shows any field
 * lost on the way.
 */
#include "engine/batchstate.h"
#include "engine/batchstatekeeper.h"
#include "fakestep.h"
#include "platform/lockedfile.h"
#include "testfiles.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using Entry = ConversionBatch::Entry;
using State = ConversionBatch::State;

// The window's list kept between runs: the bytes of the state file and back, what a new start
// makes of them, how the file is written and how the keeper follows a batch.
class TestBatchState : public QObject
{
    Q_OBJECT

private slots:
    // Qt runs this before every test function, so no test sees another's files or its count of
    // started fake steps.
    void init();
    void everyRowComesBackAsItWasWritten();
    void damagedOrForeignFilesAreSetAside_data();
    void damagedOrForeignFilesAreSetAside();
    void aNewStartWaitsAgainAndTellsWhatIsMissing();
    void restoredRowsConvertedWithTheChoiceAreNotRedone();
    void writesLeaveTheOldFileOrTheNewOneAndNothingElse();
    void aFileThatCannotBeWrittenIsReported();
    void theKeeperFollowsTheBatchAndStopsAtTheEnd();

private:
    // The file itself does not exist until a test or a write makes it; only its folder is made by
    // init.
    QString stateFile() const { return m_dir->filePath("state/list.json"); }
    // Hidden and system files are listed too, so that dot-named temporary files left by a write
    // show up. Sorting by name lets tests compare against fixed lists.
    QStringList folderEntries() const
    {
        return QDir(m_dir->filePath("state"))
            .entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    }

    // A pointer so that init can replace the folder for each test; the previous one is removed
    // when it is destroyed.
    std::unique_ptr<QTemporaryDir> m_dir;
};

namespace {

// Every field of a record, so that a field lost on the way shows.
QString describe(const Entry& entry)
{
    QStringList parts{entry.source, entry.throughFolder, QString::number(int(entry.state)),
                      entry.convertedWith, QString::number(int(entry.result.status))};
    // Each output becomes one part with its fields joined by '|', so a field moved from one output
    // to another also changes the text. The result's log is left out, because logs are not kept.
    for (const OutputRecord& record : entry.result.outputs)
        parts << QStringList{record.label, QString::number(int(record.status)),
                             record.path,  record.reason,
                             record.note,  record.remark}
                     .join('|');
    return parts.join(" / ");
}

// One line per entry, so a failing comparison points at the row that differs.
QStringList describe(const QList<Entry>& entries)
{
    QStringList lines;
    for (const Entry& entry : entries)
        lines << describe(entry);
    return lines;
}

// Status and outputs are set only for Done rows; for any other state they are ignored and the
// result keeps its defaults.
Entry entry(const QString& source, State state, ConversionStatus status = ConversionStatus::Failed,
            const QList<OutputRecord>& outputs = {})
{
    Entry made;
    made.source = source;
    made.state = state;
    if (state == State::Done) {
        made.result.status = status;
        made.result.outputs = outputs;
    }
    return made;
}

OutputRecord record(ConversionStatus status, const QString& path = QString())
{
    OutputRecord made;
    made.status = status;
    made.path = path;
    return made;
}

} // namespace

void TestBatchState::init()
{
    // The count of started steps is checked in restoredRowsConvertedWithTheChoiceAreNotRedone, so
    // it must start at zero.
    FakeStep::started().clear();
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QVERIFY(QDir().mkpath(m_dir->filePath("state")));
}

void TestBatchState::everyRowComesBackAsItWasWritten()
{
    QList<Entry> entries;
    Entry waiting = entry("/v/waiting.mp4", State::Waiting);
    waiting.throughFolder = "/v";
    // Quotes and a non-ASCII letter in the path must survive the encoding unchanged.
    Entry running = entry("/v/running \"quoted\" ü.mp4", State::Running);
    running.fraction = 0.4;
    entries << waiting << running;
    // Every status a result can have, with every field of an output filled.
    const QList<ConversionStatus>& statuses = conversionStatuses();
    for (const ConversionStatus status : statuses) {
        // A newline in the path and a tab in the reason check that control characters round-trip.
        OutputRecord first = record(status, "/out/a\nb.mp3");
        first.label = "Track 1";
        first.reason = "why, in\tFFmpeg's words";
        first.note = "-23.0 LUFS, gain +2.1 dB";
        first.remark = "no chapters";
        OutputRecord second = record(ConversionStatus::Ok, "/out/2.mp3");
        second.label = "Track 2";
        Entry done =
            entry(QString("/v/%1.mkv").arg(int(status)), State::Done, status, {first, second});
        done.throughFolder = "/v";
        // A marker that must not appear anywhere in the written bytes.
        done.result.log = "LOG-TEXT-NOT-KEPT";
        // The key of a choice holds NUL characters between its parts.
        done.convertedWith = QString("dest") + QChar(0) + "MP3" + QChar(0) + "1";
        entries << done;
    }
    // A result without outputs (refused before any step) comes back without any.
    entries << entry("/v/none.mp4", State::Done, ConversionStatus::Failed);

    // Entries go out in this order: waiting, running, one Done row per status, then the Done row
    // without outputs.
    const QByteArray bytes = batchStateBytes(entries);
    QVERIFY2(!bytes.contains("LOG-TEXT-NOT-KEPT"), "logs are not kept");
    QString problem;
    // On failure the optional is empty and problem says why, which the assertion then prints.
    const std::optional<QList<Entry>> back = parseBatchState(bytes, &problem);
    QVERIFY2(back, qPrintable(problem));
    QCOMPARE(describe(*back), describe(entries));
    // Index 2 is the first Done row, the one that had a log before writing.
    QVERIFY(back->at(2).result.log.isEmpty());

    // Long texts are bounded; paths are kept whole.
    Entry wordy = entry("/v/" + QString(9000, 'p'), State::Done, ConversionStatus::Failed,
                        {record(ConversionStatus::Failed)});
    // A reason of 100000 characters comes back cut to kBatchStateMaxText, while the 9003-character
    // source is compared whole.
    wordy.result.outputs[0].reason = QString(100000, 'r');
    const std::optional<QList<Entry>> bounded = parseBatchState(batchStateBytes({wordy}), &problem);
    QVERIFY2(bounded, qPrintable(problem));
    QCOMPARE(bounded->first().source, wordy.source);
    QCOMPARE(bounded->first().result.outputs.first().reason.size(), kBatchStateMaxText);

    // An empty list is a list.
    const std::optional<QList<Entry>> none = parseBatchState(batchStateBytes({}), &problem);
    QVERIFY2(none && none->isEmpty(), qPrintable(problem));
}

void TestBatchState::damagedOrForeignFilesAreSetAside_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // One Done row with an OK output; each row below is a copy of these bytes with one part of the
    // text changed.
    const QByteArray good = batchStateBytes(
        {entry("/v/a.mp4", State::Done, ConversionStatus::Ok, {record(ConversionStatus::Ok)})});
    // Replaces every occurrence of the text, on a copy, so that good itself stays the same for
    // later rows.
    const auto edited = [&good](const char* from, const char* to) {
        QByteArray changed = good;
        return changed.replace(from, to);
    };
    // Checks that the texts the edits below replace are really there; otherwise an edit would
    // silently change nothing and its row would test valid bytes.
    QVERIFY(good.contains("\"format\":\"tonewright-list\"") && good.contains("\"version\":1") &&
            good.contains("\"state\":\"done\"") && good.contains("\"status\":\"ok\""));
    QTest::newRow("empty file") << QByteArray();
    QTest::newRow("truncated") << good.left(good.size() / 2);
    // The length is given so that the text is not cut short at its leading NUL byte.
    QTest::newRow("not json") << QByteArray("\x00\xff garbage", 10);
    QTest::newRow("a list, not an object") << QByteArray("[1,2]");
    QTest::newRow("another format") << edited("tonewright-list", "other-list");
    QTest::newRow("no format") << edited("\"format\"", "\"formats\"");
    QTest::newRow("a newer version") << edited("\"version\":1", "\"version\":2");
    QTest::newRow("version as text") << edited("\"version\":1", "\"version\":\"1\"");
    // The key now holds an empty string, and the original array moves under an unknown key.
    QTest::newRow("entries not a list") << edited("\"entries\":[", "\"entries\":\"\",\"x\":[");
    QTest::newRow("entry not an object") << edited("\"entries\":[", "\"entries\":[3,");
    QTest::newRow("source a number") << edited("\"source\":\"/v/a.mp4\"", "\"source\":7");
    // Only the leading slash is removed, so the path becomes relative and must be refused.
    QTest::newRow("source relative") << edited("\"/v/a.mp4\"", "\"v/a.mp4\"");
    QTest::newRow("unknown state") << edited("\"state\":\"done\"", "\"state\":\"paused\"");
    // Renaming the key leaves a Done row with no result.
    QTest::newRow("done without result") << edited("\"result\"", "\"outcome\"");
    QTest::newRow("unknown status") << edited("\"status\":\"ok\"", "\"status\":\"fine\"");
    QTest::newRow("outputs not a list") << edited("\"outputs\":[", "\"outputs\":{},\"x\":[");
    QTest::newRow("output not an object") << edited("\"outputs\":[", "\"outputs\":[1,");
    // The default record has an empty label, so the text "label":"" is there to replace.
    QTest::newRow("label a bool") << edited("\"label\":\"\"", "\"label\":true");
    // Spaces only, one byte over the limit: refused for its size whatever the contents.
    QTest::newRow("too large") << QByteArray(kBatchStateMaxSize + 1, ' ');
}

void TestBatchState::damagedOrForeignFilesAreSetAside()
{
    QFETCH(QByteArray, bytes);
    // Seeded with other text to prove that a failed parse overwrites problem and does not just
    // leave it as it was.
    QString problem = "left over";
    QVERIFY(!parseBatchState(bytes, &problem));
    QVERIFY(!problem.isEmpty() && problem != "left over");

    // The same bytes as a file, to check what reading makes of them.
    QVERIFY(testfiles::write(stateFile(), bytes));
    const BatchStateReading reading = readBatchStateFile(stateFile());
    // Compared as ints so that a failure prints the numbers.
    QCOMPARE(int(reading.outcome), int(BatchStateReading::Outcome::SetAside));
    QVERIFY(reading.entries.isEmpty());
    QVERIFY(!reading.problem.isEmpty());
    // Out of the way, next to where it was, whole.
    QVERIFY(!QFileInfo::exists(stateFile()));
    QVERIFY2(reading.setAsideAs.startsWith(stateFile() + ".damaged-"),
             qPrintable(reading.setAsideAs));
    QCOMPARE(testfiles::read(reading.setAsideAs), bytes);
    // A second damaged file in the same second does not replace the first.
    QVERIFY(testfiles::write(stateFile(), "{"));
    const BatchStateReading again = readBatchStateFile(stateFile());
    QVERIFY(!again.setAsideAs.isEmpty() && again.setAsideAs != reading.setAsideAs);
    QCOMPARE(testfiles::read(reading.setAsideAs), bytes);
    // Just the two set-aside copies; no state file is left.
    QCOMPARE(folderEntries().size(), 2);
}

void TestBatchState::aNewStartWaitsAgainAndTellsWhatIsMissing()
{
    // here and back exist on disk; gone is never made.
    const QString here = m_dir->filePath("here.mp4");
    const QString back = m_dir->filePath("back.mp4");
    QVERIFY(testfiles::write(here, "x") && testfiles::write(back, "x"));
    const QString gone = m_dir->filePath("gone.mp4");

    Entry ok = entry(here, State::Done, ConversionStatus::Ok,
                     {record(ConversionStatus::Ok, "/out/here.mp3")});
    ok.convertedWith = "key";
    Entry stopped =
        entry(here, State::Done, ConversionStatus::Stopped, {record(ConversionStatus::Stopped)});
    Entry goneOk = entry(gone, State::Done, ConversionStatus::Ok,
                         {record(ConversionStatus::Ok, "/out/gone.mp3")});
    goneOk.convertedWith = "key";
    // Expected result, row by row: the waiting and running rows for here wait, the Done rows for
    // here keep OK and Stopped, both rows for the missing gone become Missing, and back, Missing
    // before but present now, waits again.
    const QList<Entry> restored = entriesToRestore(
        {entry(here, State::Waiting), entry(here, State::Running), ok, stopped,
         entry(gone, State::Waiting), goneOk,
         entry(back, State::Done, ConversionStatus::Missing, {record(ConversionStatus::Missing)})});

    QStringList shown;
    for (const Entry& row : restored) {
        // Done rows are shown by their verdict, the others by their state's number.
        shown << (row.state == State::Done ? row.result.shownVerdict()
                                           : QString::number(int(row.state)));
    }
    const QString waiting = QString::number(int(State::Waiting));
    QCOMPARE(shown,
             (QStringList{waiting, waiting, "OK", "Stopped", "Missing", "Missing", waiting}));
    // Done rows keep what they made and the choice they were made with; the log says why it is
    // not there.
    QCOMPARE(restored[2].result.outputPaths(), QStringList{"/out/here.mp3"});
    QCOMPARE(restored[2].convertedWith, QString("key"));
    QVERIFY(restored[2].result.log.contains("earlier run"));
    // A missing source says so, and is no longer counted as converted.
    QCOMPARE(restored[5].result.details(), QString("The file is no longer there."));
    QVERIFY(restored[5].convertedWith.isEmpty());
    QVERIFY(restored[5].result.outputPaths().isEmpty());

    // The batch lists them with ids of its own and nothing running.
    ConversionBatch batch;
    QSignalSpy added(&batch, &ConversionBatch::rowsAdded);
    // All seven rows are taken, with a single rowsAdded signal for the lot.
    QCOMPARE(batch.restoreEntries(restored), int(restored.size()));
    QCOMPARE(added.size(), 1);
    QCOMPARE(batch.count(), int(restored.size()));
    QVERIFY(batch.entryAt(0).id != batch.entryAt(1).id);
    QCOMPARE(batch.entryAt(2).result.shownVerdict(), QString("OK"));
    // Its sources count as listed.
    QCOMPARE(batch.addSources({here, gone, m_dir->filePath("new.mp4")}), 1);
}

void TestBatchState::restoredRowsConvertedWithTheChoiceAreNotRedone()
{
    QTemporaryDir destination;
    ConversionBatch::Request request;
    request.destination = destination.path();
    request.profile = "MP3";
    // Each source gets one fake step that writes "<name>.mp3" into the destination and ends OK;
    // the set argument is not used.
    const auto plan = [](const ConversionChoice& choice, const QString& source,
                         const QSet<QString>&) -> ConversionQueue::Steps {
        return {
            (new FakeStep(source,
                          QDir(choice.destination).filePath(QFileInfo(source).fileName() + ".mp3")))
                ->endingAt(ConversionStatus::Ok)};
    };
    const QString source = m_dir->filePath("a.mp4");
    QVERIFY(testfiles::write(source, "x"));

    ConversionBatch first;
    first.setPlanMaker(plan);
    first.addSources({source});
    QSignalSpy firstDone(&first, &ConversionBatch::batchFinished);
    QCOMPARE(first.start(request), ConversionBatch::Started::Yes);
    QVERIFY(firstDone.wait(5000));
    QCOMPARE(first.entryAt(0).result.verdict(), QString("OK"));

    QString problem;
    // Passed through the bytes so that the restored row holds only the choice the file keeps.
    const std::optional<QList<Entry>> kept =
        parseBatchState(batchStateBytes({first.entryAt(0)}), &problem);
    QVERIFY2(kept, qPrintable(problem));
    ConversionBatch next;
    next.setPlanMaker(plan);
    next.restoreEntries(entriesToRestore(*kept));
    // The only row was converted with this same choice, so nothing starts and no second step is
    // made.
    QCOMPARE(next.start(request), ConversionBatch::Started::NothingToConvert);
    QCOMPARE(FakeStep::started().size(), 1);
    // Another choice converts it again.
    request.profile = "OGG";
    QSignalSpy nextDone(&next, &ConversionBatch::batchFinished);
    QCOMPARE(next.start(request), ConversionBatch::Started::Yes);
    QVERIFY(nextDone.wait(5000));
    QCOMPARE(FakeStep::started().size(), 2);
}

void TestBatchState::writesLeaveTheOldFileOrTheNewOneAndNothingElse()
{
    // The folder is made on the first write.
    QString problem;
    QVERIFY2(writeBatchStateFile(stateFile(), "old", &problem), qPrintable(problem));
    QVERIFY2(writeBatchStateFile(stateFile(), "new", &problem), qPrintable(problem));
    QCOMPARE(testfiles::read(stateFile()), QByteArray("new"));
    // The replacing write leaves no temporary file behind.
    QCOMPARE(folderEntries(), QStringList{"list.json"});

    // What a write cut short by a kill left goes at the next start; another copy's write in
    // progress (its file locked) stays.
    const QString abandoned = m_dir->filePath("state/.list.json.1-dead.tmp");
    const QString inProgress = m_dir->filePath("state/.list.json.2-busy.tmp");
    const QString foreign = m_dir->filePath("state/.other.tmp");
    QVERIFY(testfiles::write(abandoned, "half") && testfiles::write(foreign, "x"));
    // busy keeps inProgress locked while the cleanup runs, as a write by another copy would.
    platform::LockedFile busy;
    int error = 0;
    QVERIFY(busy.create(inProgress, &error));
    removeAbandonedStateFiles(stateFile());
    // Sorted by name. Only the unlocked temporary file of list.json is gone; the locked one, the
    // foreign file and the list itself stay.
    QCOMPARE(folderEntries(), (QStringList{".list.json.2-busy.tmp", ".other.tmp", "list.json"}));
    QCOMPARE(testfiles::read(stateFile()), QByteArray("new"));
}

void TestBatchState::aFileThatCannotBeWrittenIsReported()
{
    // Something else by that name is never replaced, nor read.
    QString problem;
    // A folder with the list's name stands where the file would go.
    const QString folderThere = m_dir->filePath("taken/list.json");
    QVERIFY(QDir().mkpath(folderThere));
    QVERIFY(!writeBatchStateFile(folderThere, "new", &problem));
    QVERIFY2(problem.contains("list.json") && problem.contains("Not a regular file"),
             qPrintable(problem));
    // Neither the failed write nor the reading below may remove or replace the folder.
    QVERIFY(QFileInfo(folderThere).isDir());
    QCOMPARE(int(readBatchStateFile(folderThere).outcome),
             int(BatchStateReading::Outcome::NotRegular));
    QVERIFY(QFileInfo(folderThere).isDir());

    // A folder where no file can be made: the old file stays as it was, nothing is left. (An
    // administrator writes anywhere; then the folder is one of the system's, without an old file.)
    QVERIFY2(writeBatchStateFile(stateFile(), "old", &problem), qPrintable(problem));
    // The folder returned may be a system folder, in which case state is untouched.
    const QString locked = testfiles::unwritableFolder(m_dir->filePath("state"));
    const QString target = locked + "/list.json";
    problem.clear();
    const bool written = writeBatchStateFile(target, "new", &problem);
    // Permissions are restored before any check, because a failing QVERIFY returns at once and the
    // temporary folder would then stay unremovable.
    QFile::setPermissions(m_dir->filePath("state"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QVERIFY(!written);
    QVERIFY2(problem.contains("list.json"), qPrintable(problem));
    // Only when the locked folder is the state folder itself is there an old file to check.
    if (target == stateFile()) {
        QCOMPARE(testfiles::read(stateFile()), QByteArray("old"));
        QCOMPARE(folderEntries(), QStringList{"list.json"});
    }
}

void TestBatchState::theKeeperFollowsTheBatchAndStopsAtTheEnd()
{
    const QString a = m_dir->filePath("a.mp4");
    const QString b = m_dir->filePath("b.mp4");
    QVERIFY(testfiles::write(a, "x") && testfiles::write(b, "x"));
    // An unreadable file gives one line naming the problem, so a polling comparison shows why it
    // failed.
    const auto keptSources = [this]() -> QStringList {
        QString problem;
        const std::optional<QList<Entry>> kept =
            parseBatchState(testfiles::read(stateFile()), &problem);
        if (!kept)
            return {"unreadable: " + problem};
        QStringList sources;
        for (const Entry& row : *kept)
            sources << row.source;
        return sources;
    };
    {
        ConversionBatch batch;
        BatchStateKeeper keeper(batch, stateFile());
        // No file exists yet, so restoring has nothing to tell.
        QCOMPARE(keeper.restore(), QString());
        batch.addSources({a});
        batch.addSources({b});
        // Both changes in one write.
        QTRY_COMPARE(keptSources(), (QStringList{a, b}));
        // Writing leaves no temporary file beside the list.
        QCOMPARE(folderEntries(), QStringList{"list.json"});

        batch.removeAll();
        QTRY_COMPARE(keptSources(), QStringList());
        batch.addSources({b});
        // The end writes what waits, and nothing after it.
        keeper.finish();
        QCOMPARE(keptSources(), QStringList{b});
        batch.addSources({a});
        // After finish, changes to the batch no longer set up a write.
        QVERIFY(!keeper.isWritePending());
        QCOMPARE(keptSources(), QStringList{b});
    }
    {
        // A new start lists them; a change that came too late for the last write is lost.
        ConversionBatch batch;
        BatchStateKeeper keeper(batch, stateFile());
        QCOMPARE(keeper.restore(), QString());
        QCOMPARE(batch.count(), 1);
        QCOMPARE(batch.entryAt(0).source, b);
        // A write that fails is told.
        QSignalSpy failed(&keeper, &BatchStateKeeper::failed);
        QVERIFY(QFile::remove(stateFile()));
        // A folder now stands at the file's path, so every write fails.
        QVERIFY(QDir().mkpath(stateFile()));
        batch.addSources({a});
        QVERIFY(failed.wait(5000));
        // The signal's first argument is the message.
        QVERIFY2(failed.first().first().toString().contains("Not a regular file"),
                 qPrintable(failed.first().first().toString()));
        // Told once while the same problem stays; kept again once it is gone.
        batch.addSources({m_dir->filePath("c.mp4")});
        // The new change sets up another write, which fails again for the same reason.
        QVERIFY(keeper.isWritePending());
        QTRY_VERIFY_WITH_TIMEOUT(!keeper.isWritePending(), 5000);
        // That second failure sent no second signal.
        QCOMPARE(failed.size(), 1);
        QVERIFY(QDir().rmdir(stateFile()));
        // Removing a row is a change that sets up a new write; row 0 is the restored b, so a and c
        // are what stays.
        batch.removeRows({0});
        QTRY_COMPARE(keptSources(), (QStringList{a, m_dir->filePath("c.mp4")}));
    }
    {
        // A damaged file is set aside and said so; the list starts empty.
        QVERIFY(testfiles::write(stateFile(), "{\"format\":\"tonewright-list\",\"version\":"));
        ConversionBatch batch;
        BatchStateKeeper keeper(batch, stateFile());
        const QString told = keeper.restore();
        QVERIFY2(told.contains("could not be read") && told.contains("list.json.damaged-"),
                 qPrintable(told));
        QCOMPARE(batch.count(), 0);
        QVERIFY(!QFileInfo::exists(stateFile()));
    }
}

// Uses a core application without a GUI, which gives the event loop that signals, timers and waits
// need.
QTEST_GUILESS_MAIN(TestBatchState)
#include "test_batchstate.moc"
