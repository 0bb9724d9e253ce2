#include "engine/conversionplan.h"
#include "testmedia.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The tags every profile is checked for, by the names ffprobe gives them in any container.
const QStringList kTagNames{"title", "artist", "album", "date", "comment", "language"};

// What ffprobe reads from a file: the tags of the whole file and of its first audio stream
// (names in lower case; the file's win), and the width of its cover picture, 0 without one.
struct Found
{
    QHash<QString, QString> tags;
    int coverWidth = 0;
    int films = 0; // video streams that are not a cover
};

Found probe(const QString& path)
{
    Found found;
    QByteArray out;
    if (!testmedia::run("ffprobe",
                        {"-v", "error", "-show_entries",
                         "format_tags:stream=codec_type,width:stream_tags:stream_disposition="
                         "attached_pic",
                         "-of", "json", path},
                        &out))
        return found;
    const QJsonObject root = QJsonDocument::fromJson(out).object();
    const QJsonObject fileTags = root["format"].toObject()["tags"].toObject();
    for (auto it = fileTags.begin(); it != fileTags.end(); ++it)
        found.tags.insert(it.key().toLower(), it.value().toString());
    bool audioSeen = false;
    for (const QJsonValue& value : root["streams"].toArray()) {
        const QJsonObject stream = value.toObject();
        if (stream["codec_type"].toString() == "video") {
            if (stream["disposition"].toObject()["attached_pic"].toInt() == 1)
                found.coverWidth = stream["width"].toInt();
            else
                ++found.films;
        } else if (stream["codec_type"].toString() == "audio" && !audioSeen) {
            audioSeen = true;
            const QJsonObject tags = stream["tags"].toObject();
            for (auto it = tags.begin(); it != tags.end(); ++it) {
                if (!found.tags.contains(it.key().toLower()))
                    found.tags.insert(it.key().toLower(), it.value().toString());
            }
        }
    }
    return found;
}

} // namespace

class TestTags : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void tagsAndCoverArrive_data();
    void tagsAndCoverArrive();
    void matroskaStatisticsStayBehind_data();
    void matroskaStatisticsStayBehind();

private:
    // Converts the source through the queue as a batch does; the result.
    EntryResult convert(const QString& source, const ConversionChoice& choice);

    QTemporaryDir m_dir;
    QHash<QString, QString> m_sources; // "tagged", "untagged", "matroska" -> path
};

void TestTags::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_sources["tagged"] = m_dir.filePath("tagged.mp4");
    m_sources["untagged"] = m_dir.filePath("untagged.mp4");
    QVERIFY(testmedia::taggedVideoWithCover(m_sources["tagged"]));
    QVERIFY(testmedia::videoWithSound(m_sources["untagged"]));
    // The sources hold what the rows expect to find again.
    const Found tagged = probe(m_sources["tagged"]);
    QCOMPARE(tagged.tags["title"], QString("Clip Title"));
    QCOMPARE(tagged.tags["artist"], QString("Clip Artist"));
    QCOMPARE(tagged.tags["album"], QString("Clip Album"));
    QCOMPARE(tagged.tags["date"], QString("2021"));
    QCOMPARE(tagged.tags["comment"], QString("Clip comment"));
    QCOMPARE(tagged.tags["language"], QString("ita"));
    QCOMPARE(tagged.coverWidth, 32);
    QCOMPARE(tagged.films, 1);
    // FFmpeg gives each Matroska stream its DURATION; the others are set as mkvmerge writes them,
    // with and without a language.
    m_sources["matroska"] = m_dir.filePath("statistics.mkv");
    QVERIFY(testmedia::run("ffmpeg", {"-nostdin",
                                      "-y",
                                      "-loglevel",
                                      "error",
                                      "-f",
                                      "lavfi",
                                      "-i",
                                      "testsrc=size=64x48:rate=10:duration=1",
                                      "-f",
                                      "lavfi",
                                      "-i",
                                      "sine=duration=1",
                                      "-map",
                                      "0",
                                      "-map",
                                      "1",
                                      "-c:v",
                                      "mpeg4",
                                      "-c:a",
                                      "aac",
                                      "-metadata",
                                      "title=Clip Title",
                                      "-metadata",
                                      "artist=Clip Artist",
                                      "-metadata",
                                      "NUMBER_OF_FRAMES=10",
                                      "-metadata:s:a:0",
                                      "BPS-eng=128000",
                                      "-metadata:s:a:0",
                                      "NUMBER_OF_BYTES=16000",
                                      "-metadata:s:a:0",
                                      "_STATISTICS_TAGS-eng=BPS DURATION NUMBER_OF_BYTES",
                                      m_sources["matroska"]}));
    const Found matroska = probe(m_sources["matroska"]);
    for (const char* name : {"duration", "number_of_frames", "bps-eng", "number_of_bytes",
                             "_statistics_tags-eng", "title", "artist"})
        QVERIFY2(matroska.tags.contains(name), name);
    const Found untagged = probe(m_sources["untagged"]);
    QVERIFY(!untagged.tags.contains("title") && !untagged.tags.contains("comment"));
    // MP4 gives every stream a language, "und" (undetermined) unless one is set.
    QCOMPARE(untagged.tags["language"], QString("und"));
    QCOMPARE(untagged.coverWidth, 0);
}

EntryResult TestTags::convert(const QString& source, const ConversionChoice& choice)
{
    bool started = false;
    ConversionQueue queue(
        [&]() -> std::optional<ConversionQueue::Entry> {
            if (started)
                return std::nullopt;
            started = true;
            return ConversionQueue::Entry{0, source};
        },
        [&](const ConversionQueue::Entry& entry, const QSet<QString>& reserved) {
            return conversionSteps(choice, entry.source, reserved);
        });
    EntryResult result;
    connect(&queue, &ConversionQueue::entryFinished, this,
            [&](int, const EntryResult& r) { result = r; });
    QSignalSpy done(&queue, &ConversionQueue::allFinished);
    queue.start(1);
    if (!done.wait(60000))
        qWarning("the conversion did not end");
    return result;
}

void TestTags::tagsAndCoverArrive_data()
{
    QTest::addColumn<QString>("profile");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QString>("arrive"); // the tags found again with the source's values
    QTest::addColumn<bool>("cover");
    const auto row = [](const QString& profile, const QString& source, const QString& extension,
                        const QString& arrive, bool cover) {
        const QString name =
            source == "tagged" ? profile : profile + " of the " + source + " source";
        QTest::newRow(qPrintable(name)) << profile << source << extension << arrive << cover;
    };

    const QString every = "title artist album date comment language";
    // ID3 version 2.4 (date as TDRC, language as TLAN, comment as a TXXX frame named "comment").
    row("MP3", "tagged", "mp3", every, true);
    // ASF: the language goes into its language list, as "it", and comes back as "ita".
    row("WMA", "tagged", "wma", every, false);
    // Vorbis comments, the cover as a PICTURE block.
    row("FLAC", "tagged", "flac", every, true);
    // The INFO list: INAM, IART, IPRD, ICRD, ICMT, ILNG.
    row("WAV", "tagged", "wav", every, false);
    // An ID3 block in the ID3 chunk.
    row("AIFF", "tagged", "aiff", every, false);
    // An ID3 block before the ADTS frames.
    row("AAC", "tagged", "aac", every, false);
    // MP4 tags; the language is the audio track's own.
    row("M4A", "tagged", "m4a", every, true);
    // Vorbis comments in the audio stream's header.
    row("OGG", "tagged", "ogg", every, false);
    row("OPUS", "tagged", "opus", every, false);
    // Raw streams: no place for tags at all.
    row("AC3", "tagged", "ac3", "", false);
    row("EAC3", "tagged", "eac3", "", false);
    // The AAC sound copied as it is goes into M4A.
    row("Original", "tagged", "m4a", every, true);
    // Nothing to carry but MP4's "und": the conversion goes as ever, without a cover.
    row("MP3", "untagged", "mp3", "language", false);
}

void TestTags::tagsAndCoverArrive()
{
    QFETCH(QString, profile);
    QFETCH(QString, source);
    QFETCH(QString, extension);
    QFETCH(QString, arrive);
    QFETCH(bool, cover);
    const QString path = m_sources[source];
    QTemporaryDir dest;
    const EntryResult result = convert(path, {dest.path(), profile, {}, {}, false});
    QCOMPARE(result.verdict(), QString("OK"));
    QCOMPARE(result.outputPaths().value(0),
             dest.filePath(QFileInfo(path).completeBaseName() + '.' + extension));

    const Found before = probe(path);
    const Found after = probe(result.outputPaths().value(0));
    const QStringList arriving = arrive.split(' ', Qt::SkipEmptyParts);
    for (const QString& name : kTagNames) {
        if (arriving.contains(name))
            QVERIFY2(after.tags.value(name) == before.tags.value(name) &&
                         !after.tags.value(name).isEmpty(),
                     qPrintable(name + " is \"" + after.tags.value(name) + '"'));
        else
            QVERIFY2(!after.tags.contains(name), qPrintable(name + " is there"));
    }
    // The cover as it was, and never the film.
    QCOMPARE(after.coverWidth, cover ? 32 : 0);
    QCOMPARE(after.films, 0);
}

void TestTags::matroskaStatisticsStayBehind_data()
{
    QTest::addColumn<QString>("profile");
    for (const char* profile : {"MP3", "FLAC", "OGG", "M4A", "WMA", "Original"})
        QTest::newRow(profile) << QString(profile);
}

void TestTags::matroskaStatisticsStayBehind()
{
    QFETCH(QString, profile);
    QTemporaryDir dest;
    const EntryResult result =
        convert(m_sources["matroska"], {dest.path(), profile, {}, {}, false});
    QCOMPARE(result.verdict(), QString("OK"));
    const Found after = probe(result.outputPaths().value(0));
    QCOMPARE(after.tags.value("title"), QString("Clip Title"));
    QCOMPARE(after.tags.value("artist"), QString("Clip Artist"));
    for (auto it = after.tags.begin(); it != after.tags.end(); ++it) {
        const QString name = it.key().section('-', 0, 0);
        QVERIFY2(!QStringList({"duration", "number_of_frames", "number_of_bytes", "bps"})
                         .contains(name) &&
                     !name.startsWith("_statistics_"),
                 qPrintable(it.key() + " is there"));
    }
}

QTEST_GUILESS_MAIN(TestTags)
#include "test_tags.moc"
