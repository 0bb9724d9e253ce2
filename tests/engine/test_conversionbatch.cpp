/*
 * Checks a ConversionBatch whose plan maker is swapped for oneOutput, so every source becomes one
 * FakeStep instead of a real conversion. FakeStep::started() is a static list, shared by all
 * tests, of the steps in the order they began. init empties it, and endStep ends a step by its
 * place in that list and waits for the batch to report the entry's end. Each test sets the plan
 * maker, adds sources and only then starts. request() gives a fresh temporary destination with one
 * step at a time, so steps begin in row order. states() turns every row into a word so a whole
 * batch compares in one line.
 */
#include "core/apperror.h"
#include "engine/conversionbatch.h"
#include "fakestep.h"
#include "testfiles.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// The batch both front ends share, over plans of the test's own steps: what each entry shows,
// what a new batch takes, what the outcome counts. The FFmpeg step and the window have tests of
// their own.
class TestConversionBatch : public QObject
{
    Q_OBJECT

private slots:
    // Runs before every test. The step indexes that endStep uses count from zero again only
    // because the static list is emptied here.
    void init();
    void sourcesAreListedOnceUnlessRepeatsAreKept();
    void aDestinationThatCannotTakeFilesStartsNothing_data();
    void aDestinationThatCannotTakeFilesStartsNothing();
    void entriesShowTheirStateAndTheOutcomeCountsThem();
    void aNewBatchTakesWhatIsNotConvertedWithItsChoice();
    void convertAgainTakesTheRowsGivenAndClearsTheirResults();
    void rowsAddedAndRemovedWhileItRuns();
    void stopLeavesTheRestWaiting();

private:
    // Through oneOutput the profile also becomes the output's extension, so the default gives
    // names such as "a.MP3".
    ConversionBatch::Request request(const QString& profile = "MP3") const;
    // Ends the step started n-th (waiting for it to start) and waits for its entry's end.
    void endStep(ConversionBatch& batch, int n, ConversionStatus status);
    // Done rows show their result's verdict, so a finished row reads for example "OK" or "Error".
    static QStringList states(const ConversionBatch& batch);

    // Replaced in init. Assigning a new directory destroys the previous one, so files written by
    // one test never show up in another test's listing.
    std::unique_ptr<QTemporaryDir> m_dest;
};

void TestConversionBatch::init()
{
    // The list is static and would otherwise still hold the steps of the test before.
    FakeStep::started().clear();
    m_dest = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dest->isValid());
}

ConversionBatch::Request TestConversionBatch::request(const QString& profile) const
{
    ConversionBatch::Request request;
    request.destination = m_dest->path();
    request.profile = profile;
    request.parallel = 1;
    return request;
}

void TestConversionBatch::endStep(ConversionBatch& batch, int n, ConversionStatus status)
{
    QList<QPointer<FakeStep>>& started = FakeStep::started();
    // The n-th step may already be running or may start later from the event loop. qWaitFor keeps
    // the loop turning for up to 5 s until the list is long enough.
    QVERIFY(started.size() > n || QTest::qWaitFor([&] { return started.size() > n; }, 5000));
    // The list holds QPointers, so a step that no longer exists reads as null here.
    QVERIFY(started[n]);
    // The spy is in place before the step ends, so the entry's end cannot pass unseen.
    QSignalSpy ended(&batch, &ConversionBatch::entryFinished);
    // Every status but Ok carries the reason "why", which later shows as the entry's details.
    started[n]->end(status, status == ConversionStatus::Ok ? QString() : "why");
    QVERIFY(ended.wait(5000));
}

QStringList TestConversionBatch::states(const ConversionBatch& batch)
{
    QStringList texts;
    for (int row = 0; row < batch.count(); ++row) {
        const ConversionBatch::Entry& entry = batch.entryAt(row);
        switch (entry.state) {
        case ConversionBatch::State::Waiting:
            texts << "waiting";
            break;
        case ConversionBatch::State::Running:
            texts << "running";
            break;
        case ConversionBatch::State::Done:
            texts << entry.result.verdict();
            break;
        }
    }
    return texts;
}

namespace {

// One output per source, named after it, in the batch's destination.
ConversionQueue::Steps oneOutput(const ConversionChoice& choice, const QString& source,
                                 const QSet<QString>&)
{
    // The reserved names are ignored. For source "a" with profile "MP3", the single step writes
    // "<destination>/a.MP3".
    return {new FakeStep(source, QDir(choice.destination).filePath(source + "." + choice.profile))};
}

} // namespace

void TestConversionBatch::sourcesAreListedOnceUnlessRepeatsAreKept()
{
    ConversionBatch batch;
    QSignalSpy added(&batch, &ConversionBatch::rowsAdded);
    // Four are given and two are listed: the second "/a.mp4" is a repeat and the empty string is
    // skipped.
    QCOMPARE(batch.addSources({"/a.mp4", "/b.mp4", "/a.mp4", QString()}), 2);
    QCOMPARE(batch.addSources({"/b.mp4"}), 0);
    // Letter case makes another file.
    QCOMPARE(batch.addSources({"/A.mp4"}), 1);
    // The call that added nothing emitted no rowsAdded, so the two calls that added rows give two
    // signals.
    QCOMPARE(added.size(), 2);
    // The first signal's arguments are 0 and 1, the two rows it added.
    QCOMPARE(added.first(), (QVariantList{0, 1}));
    // A script that names a file twice has it converted twice.
    QCOMPARE(batch.addSources({"/a.mp4"}, ConversionBatch::Repeats::Keep), 1);
    // The rows are now "/a.mp4", "/b.mp4", "/A.mp4" and "/a.mp4".
    QCOMPARE(batch.count(), 4);
    // Once every entry of a source is gone, it may come back.
    batch.removeRows({3, 0});
    QCOMPARE(batch.addSources({"/a.mp4"}), 1);
    QCOMPARE(batch.entryAt(2).source, QString("/a.mp4"));
    // The re-added entry gets an id that differs from the id of the row now first.
    QVERIFY(batch.entryAt(2).id != batch.entryAt(0).id);
}

void TestConversionBatch::aDestinationThatCannotTakeFilesStartsNothing_data()
{
    QTest::addColumn<QString>("destination");
    QTest::addColumn<QString>("message");
    // The destination is only blanks. The message must begin with the text in the second column.
    QTest::newRow("empty") << " \t"
                           << "Unable to create directory";
    QTest::newRow("line break") << "/tmp/a\nb"
                                << "Invalid characters in path";
    // "FILE" is not a path: the test body swaps it for a plain file that it writes in the
    // temporary destination.
    QTest::newRow("a file") << "FILE"
                            << "Cannot create the folder";
}

void TestConversionBatch::aDestinationThatCannotTakeFilesStartsNothing()
{
    QFETCH(QString, destination);
    QFETCH(QString, message);
    if (destination == "FILE") {
        destination = m_dest->filePath("file");
        QVERIFY(testfiles::write(destination, "x"));
    }
    ConversionBatch batch;
    batch.setPlanMaker(oneOutput);
    // A source is listed, so the refusal comes from the destination and not from an empty batch.
    batch.addSources({"a"});
    ConversionBatch::Request asked = request();
    asked.destination = destination;
    QSignalSpy started(&batch, &ConversionBatch::batchStarted);
    try {
        // start throws AppError for each of these destinations; only the beginning of its message
        // is compared.
        batch.start(asked);
        QFAIL("the batch started");
    } catch (const AppError& error) {
        QVERIFY2(error.message().startsWith(message), qPrintable(error.message()));
    }
    // The batch is refused before anything begins: no batchStarted, not running, and no step made.
    QCOMPARE(started.size(), 0);
    QVERIFY(!batch.isRunning());
    QCOMPARE(FakeStep::started().size(), 0);
}

void TestConversionBatch::entriesShowTheirStateAndTheOutcomeCountsThem()
{
    ConversionBatch batch;
    batch.setPlanMaker(oneOutput);
    batch.addSources({"a", "b", "c"});
    QSignalSpy finished(&batch, &ConversionBatch::batchFinished);
    // With one step at a time only the first row runs and the others wait.
    QCOMPARE(batch.start(request()), ConversionBatch::Started::Yes);
    QVERIFY(batch.isRunning());
    QCOMPARE(states(batch), (QStringList{"running", "waiting", "waiting"}));
    QCOMPARE(batch.totalCount(), 3);
    // With one of three entries at 0.5 and the others at 0, the share is 0.5 / 3, about 0.167.
    QCOMPARE(batch.share(), 0.0);
    FakeStep::started().first()->report(0.5);
    QCOMPARE(batch.entryAt(0).fraction, 0.5);
    QCOMPARE(batch.share(), 0.5 / 3);

    endStep(batch, 0, ConversionStatus::Ok);
    QCOMPARE(batch.doneCount(), 1);
    QCOMPARE(batch.entryAt(0).result.outputPaths(), QStringList{m_dest->filePath("a.MP3")});
    endStep(batch, 1, ConversionStatus::NoAudio);
    endStep(batch, 2, ConversionStatus::Failed);
    // batchFinished may already have come while endStep waited for the last entry. It is waited
    // for only if it has not.
    QVERIFY(finished.size() == 1 || finished.wait(5000));
    QVERIFY(!batch.isRunning());
    // Each status has its own words: NoAudio names its reason, while Failed is a plain "Error".
    QCOMPARE(states(batch), (QStringList{"OK", "Error (No audio found)", "Error"}));
    QCOMPARE(batch.entryAt(2).result.details(), QString("why"));
    // The log that the step for source "c" produced is kept on the entry.
    QCOMPARE(batch.entryAt(2).result.log, QString("c log\n"));
    // The outcome is the first argument of the only batchFinished.
    const auto outcome = finished.first().first().value<BatchOutcome>();
    QCOMPARE(outcome.converted, 1);
    QCOMPARE(outcome.failed, 2);
    QVERIFY(!outcome.stopped);
    QVERIFY(outcome.error.isEmpty());
}

void TestConversionBatch::aNewBatchTakesWhatIsNotConvertedWithItsChoice()
{
    ConversionBatch batch;
    batch.setPlanMaker(oneOutput);
    batch.addSources({"a", "b"});
    QSignalSpy finished(&batch, &ConversionBatch::batchFinished);
    // First run: "a" ends OK and "b" fails.
    batch.start(request());
    endStep(batch, 0, ConversionStatus::Ok);
    endStep(batch, 1, ConversionStatus::Failed);
    QVERIFY(finished.size() == 1 || finished.wait(5000));

    // The same choice: only the failed one again, its old verdict gone meanwhile.
    QCOMPARE(batch.start(request()), ConversionBatch::Started::Yes);
    // Row 0 keeps its earlier OK and is not run again. Step 2 is the second try of "b".
    QCOMPARE(states(batch), (QStringList{"OK", "running"}));
    endStep(batch, 2, ConversionStatus::Ok);
    QVERIFY(finished.size() == 2 || finished.wait(5000));
    QCOMPARE(FakeStep::started().last()->name(), QString("b"));
    // Nothing left with this choice; another profile converts both anew.
    QCOMPARE(batch.start(request()), ConversionBatch::Started::NothingToConvert);
    QVERIFY(!batch.isRunning());
    // A different profile makes a different choice, so both rows are taken again, the converted
    // one included.
    QCOMPARE(batch.start(request("OGG")), ConversionBatch::Started::Yes);
    QCOMPARE(states(batch), (QStringList{"running", "waiting"}));
    // Stopping here only ends the batch, so the test leaves nothing running.
    batch.stop();
    QVERIFY(finished.wait(5000));
}

void TestConversionBatch::convertAgainTakesTheRowsGivenAndClearsTheirResults()
{
    ConversionBatch batch;
    batch.setPlanMaker(oneOutput);
    batch.addSources({"a", "b", "c"});
    QSignalSpy finished(&batch, &ConversionBatch::batchFinished);
    batch.start(request());
    for (int n = 0; n < 3; ++n)
        endStep(batch, n, ConversionStatus::Ok);
    QVERIFY(finished.size() == 1 || finished.wait(5000));

    ConversionBatch::Request again = request();
    // The rows are given out of order and row 1 is left out. They still run in row order, row 0
    // first.
    again.againRows = QList<int>{2, 0};
    QCOMPARE(batch.start(again), ConversionBatch::Started::Yes);
    QCOMPARE(states(batch), (QStringList{"running", "OK", "waiting"}));
    // Row 2 is still waiting but has already lost its earlier output.
    QCOMPARE(batch.entryAt(2).result.outputPaths(), QStringList());
    // Only the two rows taken count towards the total.
    QCOMPARE(batch.totalCount(), 2);
    endStep(batch, 3, ConversionStatus::Ok);
    endStep(batch, 4, ConversionStatus::Ok);
    QVERIFY(finished.size() == 2 || finished.wait(5000));
    // Step 4, the second of this run, was for "c", so row 2 ran after row 0.
    QCOMPARE(FakeStep::started()[4]->name(), QString("c"));
}

void TestConversionBatch::rowsAddedAndRemovedWhileItRuns()
{
    ConversionBatch batch;
    batch.setPlanMaker(oneOutput);
    batch.addSources({"a", "b", "c"});
    QSignalSpy finished(&batch, &ConversionBatch::batchFinished);
    batch.start(request());
    // The step now converting "a", kept so its stops can be counted after its row goes.
    FakeStep* first = FakeStep::started().first();
    // The converting row and a waiting one go; a new one comes.
    batch.removeRows({0, 1});
    batch.addSources({"d"});
    QCOMPARE(first->stops(), 1);
    // Of three rows, two are removed and one is added, which leaves "c" and "d".
    QCOMPARE(batch.totalCount(), 2);
    // Step 1, the next to start after the stopped one, is the one for "c".
    endStep(batch, 1, ConversionStatus::Ok);
    QCOMPARE(FakeStep::started()[1]->name(), QString("c"));
    endStep(batch, 2, ConversionStatus::Ok);
    QCOMPARE(FakeStep::started()[2]->name(), QString("d"));
    QVERIFY(finished.size() == 1 || finished.wait(5000));
    // "b" never started, so only three steps were ever made.
    QCOMPARE(FakeStep::started().size(), 3);
    QCOMPARE(states(batch), (QStringList{"OK", "OK"}));
    // The row that went counts neither as converted nor as failed.
    const auto outcome = finished.first().first().value<BatchOutcome>();
    QCOMPARE(outcome.converted, 2);
    QCOMPARE(outcome.failed, 0);
    // Only the outputs of the two finished rows are in the destination.
    QCOMPARE(QDir(m_dest->path()).entryList(QDir::Files), (QStringList{"c.MP3", "d.MP3"}));
}

void TestConversionBatch::stopLeavesTheRestWaiting()
{
    ConversionBatch batch;
    batch.setPlanMaker(oneOutput);
    batch.addSources({"a", "b", "c"});
    QSignalSpy finished(&batch, &ConversionBatch::batchFinished);
    ConversionBatch::Request asked = request();
    // Two steps run together: "a" and "b" start while "c" waits.
    asked.parallel = 2;
    batch.start(asked);
    // Passing true marks the stop as the program ending, which the outcome reports.
    batch.stop(true);
    QVERIFY(finished.wait(5000));
    // The two running rows end as "Stopped"; the row that never started stays waiting.
    QCOMPARE(states(batch), (QStringList{"Stopped", "Stopped", "waiting"}));
    const auto outcome = finished.first().first().value<BatchOutcome>();
    QVERIFY(outcome.stopped);
    QVERIFY(outcome.programEnding);
    QCOMPARE(outcome.converted + outcome.failed, 0);
    QVERIFY(!batch.isRunning());
}

// Runs the tests under a QCoreApplication, which gives the signals an event loop without a GUI.
QTEST_GUILESS_MAIN(TestConversionBatch)
#include "test_conversionbatch.moc"
