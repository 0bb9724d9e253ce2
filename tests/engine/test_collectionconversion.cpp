#include "engine/conversionbatch.h"
#include "testmedia.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// A folder tree converted as a collection: names from tags, the tree kept under the
// destination, and a second run over a grown tree that makes only what is new. Real FFmpeg.
class TestCollectionConversion : public QObject
{
    Q_OBJECT

private slots:
    void aCollectionIsConvertedAgainOnlyWhereItGrew();

private:
    // One batch over the sources, all added through the folder; the outcome and the results.
    BatchOutcome convert(const QStringList& sources, ExistingOutput existing, QStringList* verdicts,
                         QStringList* outputs);

    QTemporaryDir m_dir;
};

BatchOutcome TestCollectionConversion::convert(const QStringList& sources, ExistingOutput existing,
                                               QStringList* verdicts, QStringList* outputs)
{
    ConversionBatch batch;
    batch.addSources(sources, ConversionBatch::Repeats::Skip, m_dir.filePath("in/Lectures"));
    ConversionBatch::Request request;
    request.destination = m_dir.filePath("out");
    request.profile = "MP3";
    request.programFolder = QDir::currentPath();
    request.outputName = "{track}. {artist} - {title} [{language}]";
    request.keepFolders = true;
    request.existing = existing;
    QSignalSpy finished(&batch, &ConversionBatch::batchFinished);
    if (batch.start(request) != ConversionBatch::Started::Yes ||
        (finished.isEmpty() && !finished.wait(60000)))
        return BatchOutcome();
    for (int row = 0; row < batch.count(); ++row) {
        verdicts->append(batch.entryAt(row).result.verdict());
        for (const QString& path : batch.entryAt(row).result.outputPaths())
            outputs->append(QDir(m_dir.filePath("out")).relativeFilePath(path));
    }
    return finished.first().first().value<BatchOutcome>();
}

void TestCollectionConversion::aCollectionIsConvertedAgainOnlyWhereItGrew()
{
    const QString lectures = m_dir.filePath("in/Lectures");
    QVERIFY(QDir().mkpath(lectures + "/2024"));
    QVERIFY(QDir().mkpath(lectures + "/new"));
    const QString tagged = lectures + "/2024/a.mp4";
    QVERIFY(testmedia::run("ffmpeg",
                           {"-nostdin", "-v", "error", "-f", "lavfi", "-i", "sine=d=1", "-metadata",
                            "title=Engines/Notes", "-metadata", "artist=Ada", "-metadata",
                            "track=3/12", "-metadata:s:a:0", "language=eng", "-y", tagged}));
    // No tags: named after itself.
    const QString untagged = lectures + "/b.mkv";
    QVERIFY(testmedia::videoWithSound(untagged));

    QStringList verdicts;
    QStringList outputs;
    BatchOutcome outcome = convert({tagged, untagged}, ExistingOutput::Skip, &verdicts, &outputs);
    QCOMPARE(verdicts, (QStringList{"OK", "OK"}));
    QCOMPARE(outputs,
             (QStringList{"Lectures/2024/3. Ada - Engines-Notes [eng].mp3", "Lectures/b.mp3"}));
    QCOMPARE(outcome.converted, 2);
    const QString made = m_dir.filePath("out/Lectures/b.mp3");
    const QDateTime madeAt = QFileInfo(made).lastModified();

    // Run again over the grown tree: only the new file is made, the rest is skipped as done.
    const QString added = lectures + "/new/c.mkv";
    QVERIFY(testmedia::videoWithSound(added));
    verdicts.clear();
    outputs.clear();
    outcome = convert({tagged, untagged, added}, ExistingOutput::Skip, &verdicts, &outputs);
    QCOMPARE(verdicts,
             (QStringList{"Skipped (already converted)", "Skipped (already converted)", "OK"}));
    QCOMPARE(outcome.converted, 1);
    QCOMPARE(outcome.skipped, 2);
    QCOMPARE(outcome.failed, 0);
    QCOMPARE(outputs.last(), QString("Lectures/new/c.mp3"));
    QCOMPARE(QFileInfo(made).lastModified(), madeAt);

    // Numbering, as before: a second file beside the first.
    verdicts.clear();
    outputs.clear();
    outcome = convert({untagged}, ExistingOutput::Number, &verdicts, &outputs);
    QCOMPARE(outputs, QStringList{"Lectures/b (2).mp3"});
}

QTEST_GUILESS_MAIN(TestCollectionConversion)
#include "test_collectionconversion.moc"
