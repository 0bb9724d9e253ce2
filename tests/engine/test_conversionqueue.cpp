/*
 * Tests for ConversionQueue, driven by FakeStep plans that the test ends by hand or sets to end on
 * their own. queueFor builds a queue whose entry source hands out the given sources in order, with
 * each source's index as its id. It also records each entryStarted and entryFinished as text in
 * m_events and keeps each result in m_results. Each test starts the queue with a count of entries
 * to run at once, then ends steps it reaches through startedStep. It checks the order of events,
 * the output names held, the progress fractions, and how stopping and failed plans end the batch.
 */
#include "core/apperror.h"
#include "engine/conversionqueue.h"
#include "engine/outputnaming.h"
#include "fakestep.h"
#include "testfiles.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// The queue runs plans of steps; these steps are the test's own, so that every order of events
// is the test's to choose and nothing waits on FFmpeg. The FFmpeg step has tests of its own.
class TestConversionQueue : public QObject
{
    Q_OBJECT

private slots:
    // Runs before every test function. It clears FakeStep's shared started list and this object's
    // records, so startedStep(0) is the first step the current test starts and ids begin at 0
    // again.
    void init();
    // The _data function adds one row per case; QTest runs the matching test once for each row.
    void startsUpToNAtOnceInListOrder_data();
    void startsUpToNAtOnceInListOrder();
    void runningPlansWithOneNameGetTwoNames();
    void aFailedOutputGivesItsNameBack();
    void stopEndsTheRunningAndStartsNoMore();
    void stopEntryRemovesWhatTheEntryWroteAndGoesOn();
    void aStepAddsTheStepsThatFollowFromIt();
    void progressCoversThePlanByWeight();
    void aNestedEventLoopDoesNotHoldTheBatchUp();
    void aPlanThatCannotBeMadeEndsTheBatch();
    void aFollowingPlanThatCannotBeMadeEndsTheBatch();

private:
    // A queue over the sources; each entry's plan comes from makePlan. Events are written to
    // m_events: "start 0", "end 0 OK".
    std::unique_ptr<ConversionQueue> queueFor(const QStringList& sources,
                                              ConversionQueue::MakePlan makePlan);
    // The step started n-th, waiting for it to start.
    FakeStep* startedStep(int n);

    QTemporaryDir m_dir;
    QStringList m_events;
    // Keyed by entry id; a later entryFinished for the same id replaces the earlier result.
    QHash<int, EntryResult> m_results;
    // Cursor into the sources for the entry source in queueFor; it is also the next entry's id.
    qsizetype m_next = 0;
};

void TestConversionQueue::init()
{
    FakeStep::started().clear();
    m_events.clear();
    m_results.clear();
    m_next = 0;
}

std::unique_ptr<ConversionQueue> TestConversionQueue::queueFor(const QStringList& sources,
                                                               ConversionQueue::MakePlan makePlan)
{
    // The entry source: each call returns the next source, and returns nullopt once every source
    // has been handed out.
    auto queue = std::make_unique<ConversionQueue>(
        [this, sources]() -> std::optional<ConversionQueue::Entry> {
            if (m_next >= sources.size())
                return std::nullopt;
            // The id is read before m_next advances, so it equals the source's index: {"a","b"}
            // gives {0,"a"} and then {1,"b"}.
            const int id = int(m_next);
            return ConversionQueue::Entry{id, sources[m_next++]};
        },
        std::move(makePlan));
    connect(queue.get(), &ConversionQueue::entryStarted, this,
            [this](int id, const QString&) { m_events << "start " + QString::number(id); });
    connect(queue.get(), &ConversionQueue::entryFinished, this,
            [this](int id, const EntryResult& result) {
                // The verdict text is what the tests match on, such as "end 0 OK", "end 0 Stopped"
                // or "end 0 Error".
                m_events << "end " + QString::number(id) + " " + result.verdict();
                m_results.insert(id, result);
            });
    return queue;
}

FakeStep* TestConversionQueue::startedStep(int n)
{
    // Held by reference, so the wait below sees steps appended while events are processed.
    QList<QPointer<FakeStep>>& started = FakeStep::started();
    // qWaitFor spins the event loop for up to 5000 ms. On timeout this returns nullptr, so callers
    // fail on QVERIFY instead of indexing past the list.
    if (started.size() <= n && !QTest::qWaitFor([&] { return started.size() > n; }, 5000))
        return nullptr;
    // QPointer::data() gives null if the step has since been deleted.
    return started[n].data();
}

void TestConversionQueue::startsUpToNAtOnceInListOrder_data()
{
    // How many entries the queue may run at once.
    QTest::addColumn<int>("atOnce");
    // The events expected straight after start(), before any step ends.
    QTest::addColumn<QStringList>("beforeFirstEnds");
    QTest::newRow("one after the other") << 1 << QStringList{"start 0"};
    QTest::newRow("two at once") << 2 << QStringList{"start 0", "start 1"};
}

void TestConversionQueue::startsUpToNAtOnceInListOrder()
{
    QFETCH(int, atOnce);
    QFETCH(QStringList, beforeFirstEnds);
    QTemporaryDir out;
    auto queue = queueFor({"a", "b", "c"}, [&out](const ConversionQueue::Entry& entry, auto&) {
        return ConversionQueue::Steps{new FakeStep(entry.source, out.filePath(entry.source))};
    });
    QSignalSpy done(queue.get(), &ConversionQueue::allFinished);
    QSignalSpy ended(queue.get(), &ConversionQueue::entryFinished);
    // The QCOMPARE calls right after this show that start() begins the first atOnce entries
    // synchronously.
    queue->start(atOnce);
    QCOMPARE(m_events, beforeFirstEnds);
    QCOMPARE(FakeStep::started().size(), atOnce);
    // Each end makes room for the next, in list order.
    for (int n = 0; n < 3; ++n) {
        FakeStep* step = startedStep(n);
        QVERIFY(step);
        QCOMPARE(step->name(), QStringList({"a", "b", "c"})[n]);
        step->end(ConversionStatus::Ok);
        // QSignalSpy::wait only sees new emissions, so the count is checked first in case the end
        // was already signalled.
        QVERIFY(ended.size() > n || ended.wait(5000));
    }
    QCOMPARE(m_events.filter("OK").size(), 3);
    // With atOnce 2, the third entry starts only after entry 0 has ended and freed its slot.
    QCOMPARE(m_events.indexOf("start 2") > m_events.indexOf("end 0 OK"), true);
    QVERIFY(done.size() == 1 || done.wait(5000));
    QVERIFY(!queue->isRunning());
}

void TestConversionQueue::runningPlansWithOneNameGetTwoNames()
{
    QTemporaryDir out;
    QStringList shown;
    auto queue = queueFor({"a/same.mp4", "b/same.mkv"}, [&out](const ConversionQueue::Entry& entry,
                                                               const QSet<QString>& taken) {
        // The name the entry would like in out. uniqueFileName steers it clear of the names in
        // taken, which here include the name the other running plan holds.
        const QString wanted = outputPathFor(out.path(), entry.source, "MP3");
        return ConversionQueue::Steps{new FakeStep(entry.source, uniqueFileName(wanted, taken))};
    });
    connect(queue.get(), &ConversionQueue::entryStarted, this,
            [&](int, const QString& output) { shown << QFileInfo(output).fileName(); });
    queue->start(2);
    // Each running plan has its own name from the start, not only once the first has ended.
    QCOMPARE(shown, (QStringList{"same.mp3", "same (2).mp3"}));
}

void TestConversionQueue::aFailedOutputGivesItsNameBack()
{
    QTemporaryDir out;
    QStringList shown;
    auto queue = queueFor({"bad/clip.mp4", "good/clip.mp4", "late/clip.mp4"},
                          [&out](const ConversionQueue::Entry& entry, const QSet<QString>& taken) {
                              const QString wanted = outputPathFor(out.path(), entry.source, "MP3");
                              return ConversionQueue::Steps{
                                  new FakeStep(entry.source, uniqueFileName(wanted, taken))};
                          });
    connect(queue.get(), &ConversionQueue::entryStarted, this,
            [&](int, const QString& output) { shown << QFileInfo(output).fileName(); });
    QSignalSpy ended(queue.get(), &ConversionQueue::entryFinished);
    queue->start(2);
    // Entry 0 fails while entry 1 still runs, which frees one slot for the third source.
    startedStep(0)->end(ConversionStatus::Failed, "Invalid data");
    QVERIFY(ended.wait(5000));
    // The failed one's name is free again; the running one's is still taken.
    QCOMPARE(shown, (QStringList{"clip.mp3", "clip (2).mp3", "clip.mp3"}));
    // The failure text becomes the entry's details, and a failed entry keeps no output paths.
    QCOMPARE(m_results[0].details(), QString("Invalid data"));
    QCOMPARE(m_results[0].outputPaths(), QStringList());
}

void TestConversionQueue::stopEndsTheRunningAndStartsNoMore()
{
    auto queue = queueFor({"a", "b", "c"}, [](const ConversionQueue::Entry& entry, auto&) {
        return ConversionQueue::Steps{new FakeStep(entry.source)};
    });
    QSignalSpy done(queue.get(), &ConversionQueue::allFinished);
    queue->start(2);
    FakeStep* first = startedStep(0);
    FakeStep* second = startedStep(1);
    // stop() stops every running step before it returns, as the stops() counts show, but
    // allFinished arrives only later through the event loop.
    queue->stop();
    QCOMPARE(first->stops(), 1);
    QCOMPARE(second->stops(), 1);
    QVERIFY(done.wait(5000));
    // The third source never started.
    QCOMPARE(m_events.filter("start").size(), 2);
    QCOMPARE(m_events.filter("Stopped").size(), 2);
    QCOMPARE(done.size(), 1);
    QVERIFY(!queue->isRunning());
}

void TestConversionQueue::stopEntryRemovesWhatTheEntryWroteAndGoesOn()
{
    QTemporaryDir out;
    auto queue = queueFor({"tracks", "clip"}, [&out](const ConversionQueue::Entry& entry, auto&) {
        ConversionQueue::Steps steps;
        // "tracks" plans three steps and "clip" plans one; the outputs are named
        // "<id>-<track>.mp3", so entry 0 writes 0-0, 0-1 and 0-2.
        const int count = entry.source == "tracks" ? 3 : 1;
        for (int track = 0; track < count; ++track)
            steps << new FakeStep(
                entry.source, out.filePath(QStringLiteral("%1-%2.mp3").arg(entry.id).arg(track)));
        return steps;
    });
    QSignalSpy done(queue.get(), &ConversionQueue::allFinished);
    queue->start(1);
    // The first track is whole, the second runs: then the source is dropped.
    startedStep(0)->end(ConversionStatus::Ok);
    FakeStep* second = startedStep(1);
    QVERIFY(second);
    // The first step ended OK, so its output is on disk before the entry is stopped.
    QVERIFY(QFileInfo::exists(out.filePath("0-0.mp3")));
    queue->stopEntry(0);
    // A repeated stop of the same entry must not stop its step again; stops() stays at 1.
    queue->stopEntry(0);
    queue->stopEntry(7); // not running: nothing happens
    QCOMPARE(second->stops(), 1);
    // The batch goes on with the next source.
    FakeStep* next = startedStep(2);
    QVERIFY(next);
    QCOMPARE(next->name(), QString("clip"));
    next->end(ConversionStatus::Ok);
    QVERIFY(done.wait(5000));

    QCOMPARE(m_events, (QStringList{"start 0", "end 0 Stopped", "start 1", "end 1 OK"}));
    // Every output of the dropped source counts as stopped, the one made included, and is gone.
    QCOMPARE(m_results[0].outputs.size(), 3);
    QCOMPARE(m_results[0].outputPaths(), QStringList());
    // 0-0.mp3, which was already whole, was removed along with the entry; only the next source's
    // output is left.
    QCOMPARE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"1-0.mp3"});
}

void TestConversionQueue::aStepAddsTheStepsThatFollowFromIt()
{
    QTemporaryDir out;
    QSet<QString> seenReserved;
    auto queue = queueFor(
        {"src", "other"},
        [&](const ConversionQueue::Entry& entry, const QSet<QString>&) -> ConversionQueue::Steps {
            if (entry.source == "other")
                return {new FakeStep("other", out.filePath("other.mp3"))};
            // Reading decides: two outputs, planned only once it has run.
            auto* read = new FakeStep("read", QString(), 0.0);
            // The follow-up runs only when the read ends OK. It gets the names reserved at that
            // moment, which is just other.mp3, held by the second running entry.
            read->endingAt(ConversionStatus::Ok)->followedBy([&](const QSet<QString>& reserved) {
                seenReserved = reserved;
                return QList<ConversionStep*>{
                    (new FakeStep("one", out.filePath("src.mp3")))->labelled("Track 1"),
                    (new FakeStep("two", out.filePath("src (track 2).mp3")))->labelled("Track 2")};
            });
            return {read};
        });
    QSignalSpy done(queue.get(), &ConversionQueue::allFinished);
    QStringList shown;
    connect(queue.get(), &ConversionQueue::entryStarted, this,
            [&](int, const QString& output) { shown << output; });
    queue->start(2);
    // Nothing to name before the reading; the other entry's output is taken meanwhile.
    QCOMPARE(shown, (QStringList{QString(), out.filePath("other.mp3")}));
    // Steps 0 and 1 are "read" and "other"; the follow-ups are the third and fourth steps to
    // start.
    FakeStep* one = startedStep(2);
    QVERIFY(one);
    QCOMPARE(one->name(), QString("one"));
    QCOMPARE(seenReserved, QSet<QString>{out.filePath("other.mp3")});
    one->end(ConversionStatus::Ok);
    FakeStep* two = startedStep(3);
    QVERIFY(two);
    two->end(ConversionStatus::NoAudio);
    startedStep(1)->end(ConversionStatus::Ok);
    QVERIFY(done.wait(5000));

    const EntryResult& result = m_results[0];
    // One failed track makes the whole entry's verdict that error, although track 1 is kept.
    QCOMPARE(result.verdict(), QString("Error (No audio found)"));
    QCOMPARE(result.outputPaths(), QStringList{out.filePath("src.mp3")});
    QCOMPARE(result.details(), QString("Track 1: OK\nTrack 2: Error (No audio found)"));
    // Every step's log, in order.
    QCOMPARE(result.log, QString("read log\none log\ntwo log\n"));
}

void TestConversionQueue::progressCoversThePlanByWeight()
{
    // The weights 0.5 and 1.0 make 1.5 for the whole plan, and each step's fraction is scaled into
    // its share of that.
    auto queue = queueFor({"src"}, [](const ConversionQueue::Entry&, auto&) {
        // A measuring pass worth half a conversion, then the conversion.
        return ConversionQueue::Steps{new FakeStep("measure", QString(), 0.5),
                                      new FakeStep("convert", "/nowhere/out.mp3", 1.0)};
    });
    QList<double> fractions;
    connect(queue.get(), &ConversionQueue::entryProgress, this,
            [&](int, double fraction, qint64, double) { fractions << fraction; });
    QSignalSpy done(queue.get(), &ConversionQueue::allFinished);
    queue->start(1);
    FakeStep* measure = startedStep(0);
    measure->report(0.5);
    measure->report(-1.0); // a step that cannot tell says so, and so does the plan
    measure->report(1.0);
    measure->end(ConversionStatus::Ok);
    FakeStep* convert = startedStep(1);
    QVERIFY(convert);
    convert->report(0.0);
    convert->report(0.5);
    convert->report(1.0);
    QCOMPARE(fractions.size(), 6);
    // The measure at 0.5 gives 0.25/1.5, about 0.167; -1 passes through as is; the measure at 1.0
    // gives 0.5/1.5; the convert at 0 gives 0.5/1.5, at 0.5 gives (0.5+0.5)/1.5, and at 1.0 gives
    // 1.5/1.5 = 1. Ending the measure adds no report of its own.
    const QList<double> expected{0.5 * 0.5 / 1.5, -1.0, 0.5 / 1.5, 0.5 / 1.5, 1.0 / 1.5, 1.0};
    for (int i = 0; i < expected.size(); ++i)
        QVERIFY2(qAbs(fractions[i] - expected[i]) < 1e-9, qPrintable(QString::number(i)));
    // Ends the convert step, which is still running, so that allFinished can come.
    convert->stop();
    QVERIFY(done.wait(5000));
}

void TestConversionQueue::aNestedEventLoopDoesNotHoldTheBatchUp()
{
    // A modal box runs an event loop of its own inside a handler; the batch goes on under it.
    QTemporaryDir out;
    auto queue = queueFor({"a", "b"}, [&out](const ConversionQueue::Entry& entry, auto&) {
        // endingAt(Ok) makes the step end by itself, with no call from the test.
        return ConversionQueue::Steps{(new FakeStep(entry.source, out.filePath(entry.source)))
                                          ->endingAt(ConversionStatus::Ok)};
    });
    bool secondStartedInside = false;
    connect(queue.get(), &ConversionQueue::entryStarted, this, [&](int id, const QString&) {
        if (id != 0)
            return;
        QEventLoop box;
        // With box as the context, this connection goes away when box is destroyed at the end of
        // the handler.
        connect(queue.get(), &ConversionQueue::entryStarted, &box, [&](int next, const QString&) {
            secondStartedInside = next == 1;
            box.quit();
        });
        // Blocks inside the handler for entry 0's start; it returns only if the queue starts entry
        // 1 from within this nested loop.
        box.exec();
    });
    QSignalSpy done(queue.get(), &ConversionQueue::allFinished);
    queue->start(1);
    QVERIFY(done.count() == 1 || done.wait(5000));
    QVERIFY(secondStartedInside);
    QCOMPARE(m_events.filter("OK").size(), 2);
}

void TestConversionQueue::aPlanThatCannotBeMadeEndsTheBatch()
{
    int made = 0;
    // The entry source never runs out, so only the failure can stop the queue from making more
    // plans.
    ConversionQueue queue(
        [&]() -> std::optional<ConversionQueue::Entry> {
            return ConversionQueue::Entry{made, "a"};
        },
        [&](const ConversionQueue::Entry&, const QSet<QString>&) -> ConversionQueue::Steps {
            ++made;
            throw AppError("Unable to create directory");
        });
    QSignalSpy failed(&queue, &ConversionQueue::failed);
    QSignalSpy done(&queue, &ConversionQueue::allFinished);
    queue.start(2);
    QCOMPARE(failed.size(), 1);
    QCOMPARE(failed.first().first().toString(), QString("Unable to create directory"));
    QCOMPARE(done.size(), 1);
    // Even with two allowed at once, no second plan was attempted after the first threw.
    QCOMPARE(made, 1);
    QVERIFY(!queue.isRunning());
}

void TestConversionQueue::aFollowingPlanThatCannotBeMadeEndsTheBatch()
{
    QTemporaryDir out;
    auto queue = queueFor({"a", "b", "c"}, [&out](const ConversionQueue::Entry& entry, auto&) {
        // The first reads and then cannot plan; the others convert.
        auto* read = new FakeStep(entry.source,
                                  entry.source == "a" ? QString() : out.filePath(entry.source));
        // Only "a" gets a follow-up, and that follow-up throws once the read ends OK.
        if (entry.source == "a")
            read->endingAt(ConversionStatus::Ok)
                ->followedBy([](const QSet<QString>&) -> QList<ConversionStep*> {
                    throw AppError("Unable to create directory");
                });
        return ConversionQueue::Steps{read};
    });
    QSignalSpy failed(queue.get(), &ConversionQueue::failed);
    QSignalSpy done(queue.get(), &ConversionQueue::allFinished);
    queue->start(2);
    // failed comes when "a"'s follow-up cannot be planned, while "b" is still running.
    QVERIFY(failed.wait(5000));
    // The running one ends as it would; no other starts.
    startedStep(1)->end(ConversionStatus::Ok);
    QVERIFY(done.wait(5000));
    // Entry 0 ends as an Error carrying the thrown message, and "b" still ends OK afterwards.
    QCOMPARE(m_events, (QStringList{"start 0", "start 1", "end 0 Error", "end 1 OK"}));
    QCOMPARE(m_results[0].details(), QString("Unable to create directory"));
}

// Runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestConversionQueue)
#include "test_conversionqueue.moc"
