#include "core/apperror.h"
#include "engine/conversionqueue.h"
#include "engine/outputnaming.h"
#include "testfiles.h"
#include "testmedia.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

class TestConversionQueue : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void startsUpToNAtOnceInListOrder_data();
    void startsUpToNAtOnceInListOrder();
    void runningSourcesWithOneBaseNameGetTwoNames();
    void aFailedSourceGivesItsNameBack_data();
    void aFailedSourceGivesItsNameBack();
    void stopEndsTheRunningAndStartsNoMore();
    void stopEntryRemovesWhatTheEntryWroteAndGoesOn();
    void aNestedEventLoopDoesNotHoldTheBatchUp();
    void aRequestThatCannotBeMadeEndsTheBatch();

private:
    // A queue over the sources, into the folder, as the window and the command use it.
    std::unique_ptr<ConversionQueue> queueFor(const QStringList& sources, const QString& folder,
                                              const QString& parameters = QString());

    QTemporaryDir m_dir;
    QString m_clip;     // one second
    QString m_slowClip; // converted in real time: a few seconds
    QStringList m_events;
    qsizetype m_next = 0;
};

void TestConversionQueue::initTestCase()
{
    m_clip = m_dir.filePath("clip.mp4");
    QVERIFY(testmedia::videoWithSound(m_clip));
    m_slowClip = m_dir.filePath("slow.mp4");
    QVERIFY(testmedia::videoWithSound(m_slowClip, 3));
}

std::unique_ptr<ConversionQueue> TestConversionQueue::queueFor(const QStringList& sources,
                                                               const QString& folder,
                                                               const QString& parameters)
{
    m_next = 0;
    m_events.clear();
    auto queue = std::make_unique<ConversionQueue>(
        [this, sources]() -> std::optional<ConversionQueue::Entry> {
            if (m_next >= sources.size())
                return std::nullopt;
            const int id = int(m_next);
            return ConversionQueue::Entry{id, sources[m_next++]};
        },
        [folder, parameters](const ConversionQueue::Entry& entry, const QSet<QString>& reserved) {
            ConversionRequest request;
            request.source = entry.source;
            request.wantedOutput = outputPathFor(folder, entry.source, "MP3");
            request.output = uniqueFileName(request.wantedOutput, reserved);
            request.parameters = parameters;
            request.programFolder = folder;
            return request;
        });
    connect(queue.get(), &ConversionQueue::entryStarted, this,
            [this](int id, const QString&) { m_events << "start " + QString::number(id); });
    connect(queue.get(), &ConversionQueue::entryFinished, this,
            [this](int id, const ConversionResult& result) {
                m_events << "end " + QString::number(id) + " " + result.verdict;
            });
    return queue;
}

void TestConversionQueue::startsUpToNAtOnceInListOrder_data()
{
    QTest::addColumn<int>("atOnce");
    QTest::addColumn<QStringList>("firstEvents");
    QTest::newRow("one after the other") << 1 << QStringList{"start 0", "end 0 OK", "start 1"};
    QTest::newRow("two at once") << 2 << QStringList{"start 0", "start 1"};
}

void TestConversionQueue::startsUpToNAtOnceInListOrder()
{
    QFETCH(int, atOnce);
    QFETCH(QStringList, firstEvents);
    QTemporaryDir out;
    auto queue = queueFor({m_slowClip, m_clip, m_clip}, out.path(), "-af arealtime");
    QSignalSpy done(queue.get(), &ConversionQueue::allFinished);
    queue->start(atOnce);
    QVERIFY(done.wait(120000));
    QCOMPARE(m_events.mid(0, firstEvents.size()), firstEvents);
    QCOMPARE(m_events.filter("end").size(), 3);
    QCOMPARE(m_events.filter("OK").size(), 3);
    QCOMPARE(done.size(), 1);
    QVERIFY(!queue->isRunning());
}

void TestConversionQueue::runningSourcesWithOneBaseNameGetTwoNames()
{
    QTemporaryDir out;
    QVERIFY(QDir().mkpath(m_dir.filePath("a")) && QDir().mkpath(m_dir.filePath("b")));
    const QString first = m_dir.filePath("a/same.mp4");
    const QString second = m_dir.filePath("b/same.mkv");
    QVERIFY(QFileInfo::exists(first) || QFile::copy(m_clip, first));
    QVERIFY(QFileInfo::exists(second) || QFile::copy(m_clip, second));
    auto queue = queueFor({first, second}, out.path());
    QStringList reserved;
    connect(queue.get(), &ConversionQueue::entryStarted, this,
            [&](int, const QString& output) { reserved << output; });
    QStringList outputs;
    connect(queue.get(), &ConversionQueue::entryFinished, this,
            [&](int, const ConversionResult& result) { outputs << result.output; });
    QSignalSpy done(queue.get(), &ConversionQueue::allFinished);
    queue->start(2);
    QVERIFY(done.wait(120000));
    // Each running job has its own name from the start, not only when the second one finishes.
    QCOMPARE(reserved, (QStringList{out.filePath("same.mp3"), out.filePath("same (2).mp3")}));
    outputs.sort();
    QCOMPARE(outputs, (QStringList{out.filePath("same (2).mp3"), out.filePath("same.mp3")}));
    QCOMPARE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden),
             (QStringList{"same (2).mp3", "same.mp3"}));
}

void TestConversionQueue::aFailedSourceGivesItsNameBack_data()
{
    QTest::addColumn<int>("atOnce");
    // Shown while they run: the failing source is first, so the second shows a number.
    QTest::addColumn<QStringList>("shown");
    QTest::newRow("side by side") << 2 << QStringList{"clip.mp3", "clip (2).mp3"};
    QTest::newRow("one after the other") << 1 << QStringList{"clip.mp3", "clip.mp3"};
}

void TestConversionQueue::aFailedSourceGivesItsNameBack()
{
    QFETCH(int, atOnce);
    QFETCH(QStringList, shown);
    QTemporaryDir out;
    QVERIFY(QDir().mkpath(m_dir.filePath("bad")) && QDir().mkpath(m_dir.filePath("good")));
    const QString broken = m_dir.filePath("bad/clip.mp4");
    const QString whole = m_dir.filePath("good/clip.mp4");
    QVERIFY(testfiles::write(broken, QByteArray(4096, '\x5a')));
    QVERIFY(QFileInfo::exists(whole) || QFile::copy(m_clip, whole));
    auto queue = queueFor({broken, whole}, out.path());
    QStringList started;
    connect(queue.get(), &ConversionQueue::entryStarted, this,
            [&](int, const QString& output) { started << QFileInfo(output).fileName(); });
    QStringList outputs;
    connect(queue.get(), &ConversionQueue::entryFinished, this,
            [&](int, const ConversionResult& result) { outputs << result.output; });
    QSignalSpy done(queue.get(), &ConversionQueue::allFinished);
    queue->start(atOnce);
    QVERIFY(done.wait(120000));
    QCOMPARE(started, shown);
    QCOMPARE(m_events.filter("OK").size(), 1);
    QVERIFY(outputs.contains(out.filePath("clip.mp3")));
    QCOMPARE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"clip.mp3"});
}

void TestConversionQueue::stopEndsTheRunningAndStartsNoMore()
{
    QTemporaryDir out;
    auto queue = queueFor({m_slowClip, m_slowClip, m_clip}, out.path(), "-af arealtime");
    QSignalSpy done(queue.get(), &ConversionQueue::allFinished);
    connect(queue.get(), &ConversionQueue::entryProgress, this,
            [&](int, double, qint64 mediaMs, double) {
                if (mediaMs > 0)
                    queue->stop();
            });
    queue->start(2);
    QVERIFY(done.wait(120000));
    QCOMPARE(m_events.filter("start").size(), 2);
    QCOMPARE(m_events.filter("Stopped").size(), 2);
    QCOMPARE(done.size(), 1);
    // Nothing is left behind: no final name, no temporary file.
    QCOMPARE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

void TestConversionQueue::stopEntryRemovesWhatTheEntryWroteAndGoesOn()
{
    // A source of two tracks, each converted in real time, then a short one.
    const QString tracks = m_dir.filePath("tracks.mkv");
    QVERIFY(QFileInfo::exists(tracks) || testmedia::videoWithTracks(tracks, {"aac", "aac"}, 2));
    QTemporaryDir out;
    const QStringList sources{tracks, m_clip};
    qsizetype next = 0;
    ConversionQueue queue(
        [&]() -> std::optional<ConversionQueue::Entry> {
            if (next >= sources.size())
                return std::nullopt;
            const int id = int(next);
            return ConversionQueue::Entry{id, sources[next++]};
        },
        ConversionQueue::MakePlan([&](const ConversionQueue::Entry& entry, const AudioStreams*,
                                      const QSet<QString>&) {
            ConversionQueue::Plan plan;
            const int count = entry.source == tracks ? 2 : 1;
            for (int track = 0; track < count; ++track) {
                ConversionRequest request;
                request.source = entry.source;
                request.output = out.filePath(QStringLiteral("%1-%2.mp3").arg(entry.id).arg(track));
                request.audioTrack = track;
                request.parameters = "-af arealtime";
                request.programFolder = out.path();
                plan.requests << request;
            }
            return plan;
        }));
    QStringList ended;
    connect(&queue, &ConversionQueue::entryFinished, this,
            [&](int id, const ConversionResult& result) {
                ended << QString::number(id) + " " + result.verdict + " " + result.output;
            });
    // Once the first track is whole and the second has begun, the first source is dropped.
    QStringList writtenBefore;
    connect(&queue, &ConversionQueue::entryProgress, this,
            [&](int id, double fraction, qint64, double) {
                if (id != 0 || fraction <= 0.6 || !writtenBefore.isEmpty())
                    return;
                writtenBefore = QDir(out.path()).entryList(QDir::Files | QDir::Hidden);
                queue.stopEntry(0);
                queue.stopEntry(0);
                queue.stopEntry(7); // not running: nothing happens
            });
    QSignalSpy done(&queue, &ConversionQueue::allFinished);
    queue.start(1);
    QVERIFY(done.wait(120000));

    QVERIFY2(writtenBefore.contains("0-0.mp3") && writtenBefore.size() == 2,
             qPrintable(writtenBefore.join(',')));
    QCOMPARE(ended, (QStringList{"0 Stopped ", "1 OK " + out.filePath("1-0.mp3")}));
    QCOMPARE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"1-0.mp3"});
}

void TestConversionQueue::aNestedEventLoopDoesNotHoldTheBatchUp()
{
    // A modal box runs an event loop of its own inside a handler; the batch goes on under it.
    QTemporaryDir out;
    auto queue = queueFor({m_clip, m_clip}, out.path());
    bool secondStartedInside = false;
    connect(queue.get(), &ConversionQueue::entryStarted, this, [&](int id, const QString&) {
        if (id != 0)
            return;
        QEventLoop box;
        connect(queue.get(), &ConversionQueue::entryStarted, &box, [&](int next, const QString&) {
            secondStartedInside = next == 1;
            box.quit();
        });
        QTimer::singleShot(60000, &box, &QEventLoop::quit);
        box.exec();
    });
    QSignalSpy done(queue.get(), &ConversionQueue::allFinished);
    queue->start(1);
    QVERIFY(done.count() == 1 || done.wait(120000));
    QVERIFY(secondStartedInside);
    QCOMPARE(m_events.filter("OK").size(), 2);
}

void TestConversionQueue::aRequestThatCannotBeMadeEndsTheBatch()
{
    int made = 0;
    ConversionQueue queue(
        [&]() -> std::optional<ConversionQueue::Entry> {
            return ConversionQueue::Entry{made, m_clip};
        },
        [&](const ConversionQueue::Entry&, const QSet<QString>&) -> ConversionRequest {
            ++made;
            throw AppError("Unable to create directory");
        });
    QSignalSpy failed(&queue, &ConversionQueue::failed);
    QSignalSpy done(&queue, &ConversionQueue::allFinished);
    queue.start(2);
    QCOMPARE(failed.size(), 1);
    QCOMPARE(failed.first().first().toString(), QString("Unable to create directory"));
    QCOMPARE(done.size(), 1);
    QCOMPARE(made, 1);
    QVERIFY(!queue.isRunning());
}

QTEST_GUILESS_MAIN(TestConversionQueue)
#include "test_conversionqueue.moc"
