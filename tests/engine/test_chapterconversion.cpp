#include "engine/conversionbatch.h"
#include "engine/conversionplan.h"
#include "engine/loudnessreader.h"
#include "testfiles.h"
#include "testmedia.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

namespace {

constexpr int kRate = 44100;
constexpr double kSeconds = 6.0;

// Chapters as a container is told them: titled, untitled, the first listed twice, a title with
// a slash, and one of no length (last: Matroska's writer loses the chapter after one).
const char kChapters[] = ";FFMETADATA1\n"
                         "[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=1500\ntitle=Intro\n"
                         "[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=1500\ntitle=Intro\n"
                         "[CHAPTER]\nTIMEBASE=1/1000\nSTART=1500\nEND=3200\n"
                         "[CHAPTER]\nTIMEBASE=1/1000\nSTART=3200\nEND=6000\n"
                         "title=Act/Two: Ünïcode\n"
                         "[CHAPTER]\nTIMEBASE=1/1000\nSTART=4000\nEND=4000\ntitle=Nothing\n";

// A rising sweep: any sound lost, doubled or moved at a cut shows as a difference.
const QString kSweep = QStringLiteral("aevalsrc=sin(2*PI*(200+100*t)*t):s=44100:d=6");

// A file's first audio stream, decoded.
struct Sound
{
    QByteArray samples; // 32-bit floats, interleaved
    int rate = 0;
    int channels = 0;
    qint64 frames() const { return channels ? samples.size() / 4 / channels : 0; }
    double seconds() const { return rate ? double(frames()) / rate : 0; }
};

Sound decode(const QString& path)
{
    Sound sound;
    QByteArray out;
    if (!testmedia::run("ffprobe",
                        {"-v", "error", "-select_streams", "a:0", "-show_entries",
                         "stream=sample_rate,channels", "-of", "json", path},
                        &out))
        return sound;
    const QJsonObject stream =
        QJsonDocument::fromJson(out).object()["streams"].toArray().first().toObject();
    sound.rate = stream["sample_rate"].toString().toInt();
    sound.channels = stream["channels"].toInt();
    sound.samples = testmedia::decodedAudio(path);
    return sound;
}

// The file's tags and its first audio stream's, the file's first, names in small letters.
QHash<QString, QString> tagsOf(const QString& path)
{
    QHash<QString, QString> tags;
    QByteArray out;
    if (!testmedia::run("ffprobe",
                        {"-v", "error", "-show_entries", "format_tags:stream_tags",
                         "-select_streams", "a:0", "-of", "json", path},
                        &out))
        return tags;
    const QJsonObject root = QJsonDocument::fromJson(out).object();
    QJsonObject all = root["format"].toObject()["tags"].toObject();
    const QJsonObject stream = root["streams"].toArray().first().toObject()["tags"].toObject();
    for (auto it = stream.begin(); it != stream.end(); ++it) {
        if (!all.contains(it.key()))
            all.insert(it.key(), it.value());
    }
    for (auto it = all.begin(); it != all.end(); ++it)
        tags.insert(it.key().toLower(), it.value().toString());
    return tags;
}

// How many audio packets the file stores.
int packetCount(const QString& path)
{
    QByteArray out;
    if (!testmedia::run("ffprobe",
                        {"-v", "error", "-select_streams", "a:0", "-count_packets", "-show_entries",
                         "stream=nb_read_packets", "-of", "csv=p=0", path},
                        &out))
        return -1;
    return QString::fromUtf8(out).trimmed().toInt();
}

// The largest difference between two decodings sample by sample, over the shorter; 2 when
// their lengths differ by more than `slack` frames.
double largestDifference(const Sound& a, const Sound& b, qint64 slack)
{
    if (a.channels != b.channels || a.rate != b.rate || std::abs(a.frames() - b.frames()) > slack)
        return 2.0;
    const auto* x = reinterpret_cast<const float*>(a.samples.constData());
    const auto* y = reinterpret_cast<const float*>(b.samples.constData());
    const qint64 n = std::min(a.samples.size(), b.samples.size()) / 4;
    double largest = 0;
    for (qint64 i = 0; i < n; ++i)
        largest = std::max(largest, double(std::abs(x[i] - y[i])));
    return largest;
}

// Where in the whole the piece's first thousand samples are found, to the sample; -1 when nowhere.
qint64 placeIn(const Sound& whole, const Sound& piece)
{
    const auto* x = reinterpret_cast<const float*>(whole.samples.constData());
    const auto* y = reinterpret_cast<const float*>(piece.samples.constData());
    const qint64 n = 1000;
    if (piece.frames() < n || whole.channels != 1 || piece.channels != 1)
        return -1;
    for (qint64 at = 0; at + n <= whole.frames(); ++at) {
        qint64 i = 0;
        while (i < n && std::abs(x[at + i] - y[i]) < 1e-4f)
            ++i;
        if (i == n)
            return at;
    }
    return -1;
}

// The samples of one audio frame of the format's codec: what an encoded cut may be off by.
// Formats without a record of their encoder's delay also carry its priming, about a frame more.
int frameSamples(const QString& profile)
{
    static const QHash<QString, int> frames{
        {"MP3", 1152}, {"AAC", 2 * 1024}, {"M4A", 1024},      {"OGG", 2048},
        {"OPUS", 960}, {"AC3", 2 * 1536}, {"EAC3", 2 * 1536}, {"WMA", 2 * 2048},
        {"FLAC", 0},   {"WAV", 0},        {"AIFF", 0}};
    return frames.value(profile, 0);
}

} // namespace

// Sources split by their chapters and cut to a part, through the batch as the window and the
// headless command run it, with real FFmpeg.
class TestChapterConversion : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void chaptersBecomeFiles_data();
    void chaptersBecomeFiles();
    void partsAreCut_data();
    void partsAreCut();
    void aSourceWithoutChaptersIsConvertedWhole();
    void piecesAreNormalisedEachOnItsOwn_data();
    void piecesAreNormalisedEachOnItsOwn();

private:
    // Runs one batch over the source; its only entry's result.
    EntryResult convert(const QString& source, const QString& profile, SplitMode split,
                        const PartChoice& part = PartChoice(),
                        const QString& parameters = QString(),
                        const LoudnessChoice& loudness = LoudnessChoice());

    QTemporaryDir m_dir;
    QHash<QString, QString> m_sources; // "mkv", "mp4", "plain" -> path
    int m_run = 0;
};

void TestChapterConversion::initTestCase()
{
    QVERIFY(m_dir.isValid());
    const QString metadata = m_dir.filePath("chapters.txt");
    QVERIFY(testfiles::write(metadata, kChapters));
    // Matroska with PCM (every decoding the same to the bit) and MP4 with AAC.
    const struct
    {
        const char* key;
        const char* codec;
    } kinds[] = {{"mkv", "pcm_s16le"}, {"mp4", "aac"}};
    for (const auto& kind : kinds) {
        const QString path = m_dir.filePath(QStringLiteral("talk.") + kind.key);
        QVERIFY(testmedia::run("ffmpeg", {"-nostdin", "-v", "error", "-f", "lavfi", "-i", kSweep,
                                          "-i", metadata, "-map", "0", "-map_chapters", "1", "-c:a",
                                          kind.codec, "-y", path}));
        m_sources.insert(kind.key, path);
    }
    m_sources.insert("plain", m_dir.filePath("plain.mkv"));
    QVERIFY(testmedia::run("ffmpeg", {"-nostdin", "-v", "error", "-f", "lavfi", "-i", kSweep,
                                      "-c:a", "pcm_s16le", "-y", m_sources["plain"]}));
}

EntryResult TestChapterConversion::convert(const QString& source, const QString& profile,
                                           SplitMode split, const PartChoice& part,
                                           const QString& parameters,
                                           const LoudnessChoice& loudness)
{
    ConversionBatch batch;
    batch.addSources({source});
    ConversionBatch::Request request;
    request.destination = m_dir.filePath(QStringLiteral("out%1").arg(++m_run));
    request.profile = profile;
    request.programFolder = QDir::currentPath();
    request.split = split;
    request.part = part;
    request.parameters = parameters;
    request.loudness = loudness;
    QSignalSpy finished(&batch, &ConversionBatch::batchFinished);
    if (batch.start(request) != ConversionBatch::Started::Yes)
        return EntryResult();
    if (finished.isEmpty() && !finished.wait(120000))
        return EntryResult();
    return batch.entryAt(0).result;
}

void TestChapterConversion::chaptersBecomeFiles_data()
{
    QTest::addColumn<QString>("container");
    QTest::addColumn<QString>("profile");
    for (const QString container : {"mkv", "mp4"}) {
        for (const QString& profile : conversionProfiles())
            QTest::newRow(qPrintable(container + " " + profile)) << container << profile;
    }
}

void TestChapterConversion::chaptersBecomeFiles()
{
    QFETCH(QString, container);
    QFETCH(QString, profile);
    const QString source = m_sources[container];
    // What each container keeps: MP4 stores no ends (each chapter reaches the next one's start,
    // which gives "Nothing" a length), leaves out the untitled chapter and lists its last twice.
    struct Expected
    {
        QString name; // after "talk - "
        QString title;
        double start;
        double end;
    };
    QList<Expected> expected;
    if (container == "mkv")
        expected = {{"01 - Intro", "Intro", 0, 1.5},
                    {"02 - Chapter 02", "Chapter 02", 1.5, 3.2},
                    {"03 - Act-Two: Ünïcode", "Act/Two: Ünïcode", 3.2, kSeconds}};
    else
        expected = {{"01 - Intro", "Intro", 0, 3.2},
                    {"02 - Act-Two: Ünïcode", "Act/Two: Ünïcode", 3.2, 4.0},
                    {"03 - Nothing", "Nothing", 4.0, kSeconds}};

    const EntryResult result = convert(source, profile, SplitMode::ByChapters);
    QVERIFY2(result.verdict() == "OK", qPrintable(result.details() + "\n" + result.log));
    const QStringList outputs = result.outputPaths();
    QVERIFY2(outputs.size() == expected.size(), qPrintable(result.details()));
    const bool original = isOriginalProfile(profile);
    const QString extension = original ? (container == "mkv" ? "wav" : "m4a") : profile.toLower();
    const bool holdsTags = !QStringList{"AC3", "EAC3"}.contains(profile);
    const Sound whole = decode(source);
    QCOMPARE(whole.rate, kRate);
    // The last chapter reaches the end of the sound, which AAC's padding makes a little longer.
    expected.last().end = whole.seconds();

    Sound joined;
    int packets = 0;
    for (int i = 0; i < expected.size(); ++i) {
        const QString path = outputs[i];
        QCOMPARE(QFileInfo(path).fileName(), "talk - " + expected[i].name + "." + extension);
        // The tooltip names each piece.
        QVERIFY2(result.details().contains(expected[i].name + ": OK"),
                 qPrintable(result.details()));
        if (holdsTags) {
            const QHash<QString, QString> tags = tagsOf(path);
            QCOMPARE(tags.value("title"), expected[i].title);
            const QString track = tags.value("track", tags.value("tracknumber"));
            QCOMPARE(track, QStringLiteral("%1/%2").arg(i + 1).arg(expected.size()));
        }
        const Sound piece = decode(path);
        QVERIFY2(piece.frames() > 0, qPrintable(path));
        const double length = expected[i].end - expected[i].start;
        // Encoded: within one frame of the codec. Copied: within one packet (AAC's 1024
        // samples; Matroska keeps times to the millisecond, which moves a PCM cut that much).
        const double slack = original ? (container == "mkv" ? 0.0235 : 1024.0 / kRate)
                                      : std::max(frameSamples(profile), 64) / double(piece.rate);
        QVERIFY2(
            std::abs(piece.seconds() - length) <= slack + 1e-6,
            qPrintable(
                QStringLiteral("%1: %2 s, not %3 s").arg(path).arg(piece.seconds()).arg(length)));
        joined.rate = piece.rate;
        joined.channels = piece.channels;
        joined.samples += piece.samples;
        if (original && container == "mp4")
            packets += packetCount(path);
    }

    if (original) {
        // Every packet of the source in exactly one piece: for PCM (which WAV stores in packets of
        // its own size), every sample.
        if (container == "mkv")
            QCOMPARE(largestDifference(joined, whole, 0), 0.0);
        else
            QCOMPARE(packets, packetCount(source));
        return;
    }
    // End to end, the pieces give back the whole: nothing lost, doubled or moved at a cut.
    // Lossless from PCM, to the bit; through a lossy codec, as close as it keeps a sweep.
    QTemporaryDir wholeDir;
    const QString reference = wholeDir.filePath("whole." + extension);
    QVERIFY(testmedia::run("ffmpeg", {"-nostdin", "-v", "error", "-i", source, "-map", "0:a:0",
                                      "-map_chapters", "-1", "-y", reference}));
    const Sound encodedWhole = decode(reference);
    const bool lossless = QStringList{"WAV", "AIFF", "FLAC"}.contains(profile);
    const qint64 frame = std::max(frameSamples(profile), 1);
    if (lossless) {
        QCOMPARE(joined.frames(), encodedWhole.frames());
        if (container == "mkv")
            QCOMPARE(largestDifference(joined, encodedWhole, 0), 0.0);
        else
            QVERIFY(largestDifference(joined, encodedWhole, 0) < 0.05);
    } else {
        QVERIFY2(std::abs(joined.frames() - encodedWhole.frames()) <= frame * expected.size(),
                 qPrintable(QStringLiteral("%1 frames joined, %2 whole")
                                .arg(joined.frames())
                                .arg(encodedWhole.frames())));
    }
}

void TestChapterConversion::partsAreCut_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<bool>("split");
    QTest::addColumn<QList<double>>("lengths"); // of each output; none: outside the file
    QTest::newRow("start only") << "2"
                                << "" << false << QList<double>{4.0};
    QTest::newRow("end only") << ""
                              << "0:01.5" << false << QList<double>{1.5};
    QTest::newRow("end from the end") << "1"
                                      << "-0:01" << false << QList<double>{4.0};
    QTest::newRow("end past the file") << "5"
                                       << "10" << false << QList<double>{1.0};
    QTest::newRow("chapters cut to it") << "1"
                                        << "4" << true << QList<double>{0.5, 1.7, 0.8};
    QTest::newRow("start past the end") << "1:00"
                                        << "" << false << QList<double>{};
    QTest::newRow("empty") << "4"
                           << "3" << false << QList<double>{};
    QTest::newRow("from the end before the start") << ""
                                                   << "-10" << false << QList<double>{};
}

void TestChapterConversion::partsAreCut()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(bool, split);
    QFETCH(QList<double>, lengths);
    PartChoice part;
    if (!from.isEmpty())
        part.fromUs = parsePartTime(from);
    if (!to.isEmpty())
        part.toUs = parsePartTime(to);
    for (const QString profile : {"WAV", "MP3"}) {
        const EntryResult result = convert(m_sources["mkv"], profile,
                                           split ? SplitMode::ByChapters : SplitMode::Whole, part);
        if (lengths.isEmpty()) {
            QCOMPARE(result.verdict(), QString("Error (the part lies outside the file)"));
            QVERIFY(result.outputPaths().isEmpty());
            QVERIFY2(result.details().contains("lies outside the file") ||
                         result.details().contains("cannot be placed"),
                     qPrintable(result.details()));
            continue;
        }
        QCOMPARE(result.verdict(), QString("OK"));
        const QStringList outputs = result.outputPaths();
        QCOMPARE(outputs.size(), lengths.size());
        for (int i = 0; i < lengths.size(); ++i) {
            const Sound piece = decode(outputs[i]);
            const double slack = profile == "WAV" ? 0.0015 : 1152.0 / kRate;
            QVERIFY2(std::abs(piece.seconds() - lengths[i]) <= slack,
                     qPrintable(QStringLiteral("%1: %2 s, not %3 s")
                                    .arg(outputs[i])
                                    .arg(piece.seconds())
                                    .arg(lengths[i])));
        }
        // The part's sound is the source's at that place: its opening matches the source's
        // at the start asked for, give or take the millisecond to which Matroska keeps times.
        if (profile == "WAV" && !split) {
            const qint64 start = std::llround(double(part.fromUs.value_or(0)) / 1e6 * kRate);
            const qint64 offset = placeIn(decode(m_sources["mkv"]), decode(outputs.first()));
            QVERIFY2(
                std::abs(offset - start) <= kRate / 1000 + 1,
                qPrintable(QStringLiteral("found at sample %1, not %2").arg(offset).arg(start)));
        }
    }
}

void TestChapterConversion::aSourceWithoutChaptersIsConvertedWhole()
{
    const EntryResult result = convert(m_sources["plain"], "FLAC", SplitMode::ByChapters);
    QCOMPARE(result.shownVerdict(), QString("OK (no chapters)"));
    QCOMPARE(result.verdict(), QString("OK"));
    QCOMPARE(result.outputPaths().size(), 1);
    QCOMPARE(QFileInfo(result.outputPaths().first()).fileName(), QString("plain.flac"));
    QVERIFY(std::abs(decode(result.outputPaths().first()).seconds() - kSeconds) < 1e-6);
}

void TestChapterConversion::piecesAreNormalisedEachOnItsOwn_data()
{
    QTest::addColumn<QString>("parameters");
    // Measured in-process, and by FFmpeg after a chain of the arguments' own.
    QTest::newRow("as it is") << QString();
    QTest::newRow("resampled") << QString("-ar 22050");
}

void TestChapterConversion::piecesAreNormalisedEachOnItsOwn()
{
    QFETCH(QString, parameters);
    // A quiet chapter and a loud one: one gain for the whole would leave them 20 dB apart.
    const QString metadata = m_dir.filePath("halves.txt");
    QVERIFY(testfiles::write(metadata, ";FFMETADATA1\n"
                                       "[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=3000\n"
                                       "title=Quiet\n"
                                       "[CHAPTER]\nTIMEBASE=1/1000\nSTART=3000\nEND=6000\n"
                                       "title=Loud\n"));
    const QString source = m_dir.filePath("halves.mkv");
    QVERIFY(testmedia::run("ffmpeg", {"-nostdin", "-v", "error", "-f", "lavfi", "-i",
                                      "aevalsrc=sin(2*PI*440*t)*if(lt(t\\,3)\\,0.03\\,0.3):"
                                      "s=44100:d=6",
                                      "-i", metadata, "-map", "0", "-map_chapters", "1", "-c:a",
                                      "pcm_s16le", "-y", source}));
    const EntryResult result = convert(source, "FLAC", SplitMode::ByChapters, PartChoice(),
                                       parameters, *LoudnessChoice::parse("-23"));
    QVERIFY2(result.verdict() == "OK", qPrintable(result.details()));
    QCOMPARE(result.outputPaths().size(), 2);
    for (const QString& piece : result.outputPaths()) {
        const std::optional<LoudnessMeasurement> measured = measureLoudness(piece, 0);
        QVERIFY(measured);
        QVERIFY2(
            std::abs(measured->integratedLufs + 23.0) < 0.5,
            qPrintable(QStringLiteral("%1: %2 LUFS").arg(piece).arg(measured->integratedLufs)));
    }
}

QTEST_GUILESS_MAIN(TestChapterConversion)
#include "test_chapterconversion.moc"
