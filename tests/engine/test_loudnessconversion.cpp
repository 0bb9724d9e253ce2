/*
 * Runs conversions with loudness normalising or ReplayGain tagging through the engine's own
 * conversion plans, then checks the outputs with FFmpeg's ebur128 meter and with ffprobe, both run
 * as external processes. initTestCase makes three WAV sources in a temporary folder that every
 * other test reads, so it must run first. Most tests feed sources to a ConversionQueue built on
 * conversionSteps and collect each EntryResult by its source. One test goes through
 * ConversionBatch and one drives LoudnessPrefetch directly. Notes and logs in the results are
 * matched by their wording, which ties these tests to the engine's text.
 */
#include "engine/conversionbatch.h"
#include "engine/conversionplan.h"
#include "engine/conversionqueue.h"
#include "engine/loudness.h"
#include "engine/loudnessprefetch.h"
#include "engine/loudnessreader.h"
#include "testmedia.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

// Normalising and tagging through the program's own plans, for every profile, measured
// afterwards with FFmpeg's ebur128 as anyone could measure the files.
class TestLoudnessConversion : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void everyProfileMeetsTheTargetUnderTheCeiling_data();
    void everyProfileMeetsTheTargetUnderTheCeiling();
    void replayGainTagsTheUntouchedSound_data();
    void replayGainTagsTheUntouchedSound();
    void theArgumentsChainIsMeasuredAndKept();
    void aFilterGraphOfTheArgumentsOwnIsRefused();
    void aBatchMeasuresAheadAndLearnsItsEncoder();
    void prefetchHandsEachMeasurementOverOnce();
    void stopDuringEitherPassLeavesNothing_data();
    void stopDuringEitherPassLeavesNothing();

private:
    // Converts the sources with the choice, two at a time; the results by source.
    QHash<QString, EntryResult> convert(const QStringList& sources, const ConversionChoice& choice);

    // Holds the generated sources for the whole run, and also slow.wav once the stop test has made
    // it; QTemporaryDir removes the folder when the test object is destroyed.
    QTemporaryDir m_dir;
    QString m_quiet; // a sine at -40 dBFS
    QString m_loud;  // white noise at full scale
    QString m_peaky; // a click train: loud peaks, little loudness
};

namespace {

// Runs ffmpeg on the first audio stream only and throws the output away through the null muxer,
// keeping the log that ebur128 writes its summary into. A failed ffmpeg run gives nullopt;
// otherwise the result is whatever parseLoudnessSummary makes of the log.
std::optional<LoudnessMeasurement> measure(const QString& file)
{
    QByteArray log;
    if (!testmedia::run("ffmpeg",
                        {"-nostdin", "-hide_banner", "-i", file, "-map", "0:a:0", "-af",
                         "ebur128=peak=true:framelog=verbose", "-f", "null", "-"},
                        &log))
        return std::nullopt;
    return parseLoudnessSummary(QString::fromUtf8(log));
}

// Prints the chosen entries of the first audio stream as plain key=value lines without section
// markers. The success of the run is not checked: the captured output is returned either way, and
// callers treat empty text as nothing found.
QString probe(const QString& file, const QString& entries)
{
    QByteArray out;
    testmedia::run("ffprobe",
                   {"-v", "error", "-select_streams", "a:0", "-show_entries", entries, "-of",
                    "default=noprint_wrappers=1", file},
                   &out);
    // Line ends as on Linux: ffprobe for Windows ends its lines with CR LF.
    return QString::fromUtf8(out.replace("\r\n", "\n"));
}

QString sampleRate(const QString& file)
{
    return probe(file, "stream=sample_rate").trimmed();
}

// A tag's value as ffprobe shows it, from the file's tags or the stream's.
QString tag(const QString& file, const QString& name)
{
    const QStringList lines =
        probe(file, "format_tags:stream_tags").split('\n', Qt::SkipEmptyParts);
    for (const QString& line : lines) {
        const qsizetype equals = line.indexOf('=');
        // The key may carry a prefix such as TAG:, so only the part after its last colon is
        // compared, ignoring case. For example, the line TAG:replaygain_track_gain=-1.5 dB matches
        // REPLAYGAIN_TRACK_GAIN and gives -1.5 dB. Lines that start with = are skipped, and the
        // first matching line wins.
        if (equals > 0 &&
            line.left(equals).section(':', -1).compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(equals + 1);
    }
    return QString();
}

} // namespace

void TestLoudnessConversion::initTestCase()
{
    m_quiet = m_dir.filePath("quiet.wav");
    m_loud = m_dir.filePath("loud.wav");
    m_peaky = m_dir.filePath("peaky.wav");
    // Both channels the same, at the generator's level.
    const auto make = [](const QString& source, const QString& path) {
        // Generates the sound with lavfi, copies channel 0 into both channels of a stereo pan,
        // resamples to 44100 Hz and overwrites any earlier file; it returns true only if ffmpeg
        // succeeds.
        return testmedia::run("ffmpeg",
                              {"-nostdin", "-loglevel", "error", "-f", "lavfi", "-i",
                               source + ",pan=stereo|c0=c0|c1=c0", "-ar", "44100", "-y", path});
    };
    // The generator's sine is at -18 dBFS.
    QVERIFY(make("sine=f=1000:d=3,volume=-22dB", m_quiet));
    // Full-scale white noise with a fixed seed, so every run gets the same samples and therefore
    // the same measurements.
    QVERIFY(make("anoisesrc=d=3:c=white:a=1:seed=11", m_loud));
    // Gives 0.9 for the first millisecond of every quarter second, which is about 44 samples four
    // times a second, with silence in between. The escaped commas keep the expression from
    // splitting the filter graph.
    QVERIFY(make("aevalsrc='if(lt(mod(t\\,0.25)\\,0.001)\\,0.9\\,0)':d=3:s=44100", m_peaky));
    const std::optional<LoudnessMeasurement> quiet = measure(m_quiet);
    // Taking 22 dB off -18 dBFS puts the sine at -40 dBFS, and a sine's true peak is close to its
    // sample peak, so it must read -40 dBTP within 0.2 dB. The later expectations rest on this
    // level.
    QVERIFY(quiet && std::abs(quiet->truePeakDbtp + 40.0) < 0.2);
}

// Each source is numbered by its index, so the id in entryFinished maps back to sources[id];
// duplicate sources would overwrite each other in the hash. The lambdas hold references to locals,
// which works because the queue is destroyed before this call returns. After 300 s without
// allFinished, only a warning is given and the results so far are returned, so a missing source
// reads as a default EntryResult.
QHash<QString, EntryResult> TestLoudnessConversion::convert(const QStringList& sources,
                                                            const ConversionChoice& choice)
{
    qsizetype next = 0;
    ConversionQueue queue(
        [&]() -> std::optional<ConversionQueue::Entry> {
            if (next >= sources.size())
                return std::nullopt;
            const int id = int(next);
            return ConversionQueue::Entry{id, sources[next++]};
        },
        [&](const ConversionQueue::Entry& entry, const QSet<QString>& reserved) {
            return conversionSteps(choice, entry.source, reserved);
        });
    QHash<QString, EntryResult> results;
    connect(&queue, &ConversionQueue::entryFinished, this,
            [&](int id, const EntryResult& result) { results.insert(sources[id], result); });
    QSignalSpy done(&queue, &ConversionQueue::allFinished);
    queue.start(2);
    if (!done.wait(300000))
        qWarning("the conversions did not end");
    return results;
}

void TestLoudnessConversion::everyProfileMeetsTheTargetUnderTheCeiling_data()
{
    QTest::addColumn<QString>("profile");
    // There is one row for each profile that conversionProfiles returns, so a profile added there
    // is tested here too.
    for (const QString& profile : conversionProfiles())
        QTest::newRow(qPrintable(profile)) << profile;
}

void TestLoudnessConversion::everyProfileMeetsTheTargetUnderTheCeiling()
{
    QFETCH(QString, profile);
    QTemporaryDir plainDest;
    QTemporaryDir dest;
    ConversionChoice choice{dest.path(), profile, QString(), dest.path(), false};
    // Normalise to -16 LUFS; the code assumes that parse accepts this text.
    choice.loudness = *LoudnessChoice::parse("-16");
    const QStringList sources{m_quiet, m_loud, m_peaky};
    const QHash<QString, EntryResult> results = convert(sources, choice);
    // Without normalising, for the rate each format takes.
    const QHash<QString, EntryResult> plain =
        convert({m_quiet}, {plainDest.path(), profile, QString(), plainDest.path(), false});
    for (const QString& source : sources) {
        const EntryResult result = results.value(source);
        const QString name = QFileInfo(source).fileName();
        // Each source must convert; if one does not, the message shows its verdict and details.
        QVERIFY2(result.status == ConversionStatus::Ok,
                 qPrintable(name + ": " + result.verdict() + " " + result.details()));
        const QString output = result.outputPaths().value(0);
        const QString note = result.notes();
        // The note starts with the source's loudness, as ebur128 measures it, to a tenth.
        const double noted = note.section(' ', 0, 0).toDouble();
        // The tolerance is the tenth of rounding in the note plus a margin. For example, a source
        // at -40.03 LUFS noted as -40.0 passes, while one noted as -40.3 fails.
        QVERIFY2(std::abs(noted - measure(source)->integratedLufs) <= 0.15, qPrintable(note));
        // Normalising must not change the sample rate: the output's rate must equal the one the
        // same profile gives the quiet source without loudness.
        QCOMPARE(sampleRate(output), sampleRate(plain.value(m_quiet).outputPaths().value(0)));
        const std::optional<LoudnessMeasurement> made = measure(output);
        QVERIFY(made);
        // The Original profile copies the sound, so its measured loudness must equal the source's
        // exactly, and the ceiling and target checks below do not apply to it.
        if (profile == kOriginalProfile) {
            // A copy keeps its sound: the gain is told in tags, where the format holds them.
            QCOMPARE(made->integratedLufs, measure(source)->integratedLufs);
            QVERIFY2(note.contains("holds no gain tags") || note.contains("in tags"),
                     qPrintable(note));
            continue;
        }
        // Every other profile must keep the output's true peak at or under the library's ceiling,
        // whatever the target asks for.
        QVERIFY2(made->truePeakDbtp <= kTruePeakCeilingDbtp,
                 qPrintable(QString("%1: peak %2 dBTP").arg(name).arg(made->truePeakDbtp)));
        // When the ceiling held the gain back, the output is only checked not to overshoot the
        // target by more than the tolerance; otherwise it must land within 0.5 LU of -16.
        if (!note.contains("held back"))
            QVERIFY2(
                std::abs(made->integratedLufs + 16.0) <= 0.5,
                qPrintable(
                    QString("%1: %2 LUFS (%3)").arg(name).arg(made->integratedLufs).arg(note)));
        else
            QVERIFY2(made->integratedLufs < -16.0 + 0.5, qPrintable(note));
    }
    // The quiet sine reaches the target in every format; the clicks cannot.
    QVERIFY(!results.value(m_quiet).notes().contains("held back"));
    if (profile != kOriginalProfile)
        QVERIFY(results.value(m_peaky).notes().contains("held back by the peak ceiling"));
}

void TestLoudnessConversion::replayGainTagsTheUntouchedSound_data()
{
    QTest::addColumn<QString>("profile");
    QTest::addColumn<QString>("tagName"); // empty: the format holds none
    // Formats with gain tags give the tag name that ffprobe shows for them; WAV, AIFF, AC3, EAC3
    // and WMA are expected to report that they hold none.
    QTest::newRow("MP3") << "MP3"
                         << "REPLAYGAIN_TRACK_GAIN";
    QTest::newRow("FLAC") << "FLAC"
                          << "REPLAYGAIN_TRACK_GAIN";
    QTest::newRow("OGG") << "OGG"
                         << "REPLAYGAIN_TRACK_GAIN";
    QTest::newRow("M4A") << "M4A"
                         << "REPLAYGAIN_TRACK_GAIN";
    QTest::newRow("OPUS") << "OPUS"
                          << "R128_TRACK_GAIN";
    QTest::newRow("WAV") << "WAV"
                         << "";
    QTest::newRow("AIFF") << "AIFF"
                          << "";
    QTest::newRow("AC3") << "AC3"
                         << "";
    QTest::newRow("EAC3") << "EAC3"
                          << "";
    QTest::newRow("WMA") << "WMA"
                         << "";
}

void TestLoudnessConversion::replayGainTagsTheUntouchedSound()
{
    QFETCH(QString, profile);
    QFETCH(QString, tagName);
    QTemporaryDir dest;
    ConversionChoice choice{dest.path(), profile, QString(), dest.path(), false};
    // In ReplayGain mode the sound is left alone and the gain is only written as tags.
    choice.loudness = *LoudnessChoice::parse("replaygain");
    const EntryResult result = convert({m_quiet}, choice).value(m_quiet);
    QCOMPARE(result.verdict(), QString("OK"));
    const QString output = result.outputPaths().value(0);
    const LoudnessMeasurement track = *measure(m_quiet);
    // The sound as it would be without tags: no gain was applied.
    QVERIFY(std::abs(measure(output)->integratedLufs - track.integratedLufs) < 0.5);
    if (tagName.isEmpty()) {
        QVERIFY2(result.notes().endsWith("holds no gain tags"), qPrintable(result.notes()));
        return;
    }
    const QString value = tag(output, tagName);
    // On failure, the message lists every tag that ffprobe found.
    QVERIFY2(!value.isEmpty(), qPrintable(probe(output, "format_tags:stream_tags")));
    if (tagName == "R128_TRACK_GAIN") {
        // Opus stores the gain as an integer in 256ths of a dB against -23 LUFS. The sine at about
        // -40 LUFS needs about +17 dB, which is stored as about 4352.
        QVERIFY(std::abs(value.toDouble() / 256.0 - (-23.0 - track.integratedLufs)) <= 0.1);
        return;
    }
    QVERIFY2(value.endsWith(" dB"), qPrintable(value));
    // Other formats write the gain in dB as text, against the ReplayGain reference of -18 LUFS, so
    // the same sine gets about +22 dB; chopped(3) drops the trailing " dB" before the number is
    // read.
    QVERIFY(std::abs(value.chopped(3).toDouble() - (-18.0 - track.integratedLufs)) <= 0.1);
    const double peak = tag(output, "REPLAYGAIN_TRACK_PEAK").toDouble();
    // The peak tag holds a linear amplitude, so 20·log10 turns it into dB for comparison with the
    // true peak: -40 dBTP corresponds to a tag near 0.01.
    QVERIFY(std::abs(20.0 * std::log10(peak) - track.truePeakDbtp) <= 0.1);
}

void TestLoudnessConversion::theArgumentsChainIsMeasuredAndKept()
{
    // A chain that halves the level: what is measured is what it makes, and the gain follows it.
    QTemporaryDir dest;
    // The -ac 1 option also makes the output mono, which shows both in the probe and in the filter
    // text the log records.
    ConversionChoice choice{dest.path(), "FLAC", "-af volume=-6dB -ac 1", dest.path(), false};
    choice.loudness = *LoudnessChoice::parse("-23");
    const EntryResult result = convert({m_quiet}, choice).value(m_quiet);
    QCOMPARE(result.verdict(), QString("OK"));
    const QString output = result.outputPaths().value(0);
    QVERIFY(probe(output, "stream=channels").contains("channels=1"));
    // The gain is measured after the user's chain, so the mono sound, 6 dB lower, must still land
    // within 0.5 LU of -23.
    QVERIFY(std::abs(measure(output)->integratedLufs + 23.0) <= 0.5);
    // The log must show the loudness volume appended after the user's own filters in one -af
    // chain, with -ac 1 appearing there as an aformat filter.
    QVERIFY2(result.log.contains("volume=-6dB,aformat=channel_layouts=mono,volume="),
             qPrintable(result.log));
}

void TestLoudnessConversion::aFilterGraphOfTheArgumentsOwnIsRefused()
{
    QTemporaryDir dest;
    // A -filter_complex graph leaves no simple chain to add the loudness filter to, so the plan
    // must be refused.
    ConversionChoice choice{dest.path(), "MP3", "-filter_complex [0:a]anull[a] -map [a]",
                            dest.path(), false};
    choice.loudness = *LoudnessChoice::parse("-16");
    const EntryResult result = convert({m_quiet}, choice).value(m_quiet);
    QCOMPARE(result.verdict(), QString("Error (loudness needs a simple filter chain)"));
    QCOMPARE(QDir(dest.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

void TestLoudnessConversion::aBatchMeasuresAheadAndLearnsItsEncoder()
{
    // Three copies of one sound: the first output shows what the encoder does to its loudness,
    // and the others allow for it from the start, so none of them is made twice.
    QTemporaryDir in;
    QStringList sources;
    // The files get distinct names in a fresh folder, so QFile::copy does not fail on an existing
    // file and the batch sees three sources.
    for (const char* name : {"a.wav", "b.wav", "c.wav"}) {
        sources << in.filePath(name);
        QVERIFY(QFile::copy(m_loud, sources.last()));
    }
    QTemporaryDir dest;
    ConversionBatch batch;
    batch.addSources(sources);
    ConversionBatch::Request request;
    request.destination = dest.path();
    request.profile = "MP3";
    request.programFolder = dest.path();
    request.loudness = *LoudnessChoice::parse("-16");
    QSignalSpy finished(&batch, &ConversionBatch::batchFinished);
    // start answers at once whether the batch began; the conversions end later, with
    // batchFinished.
    QCOMPARE(batch.start(request), ConversionBatch::Started::Yes);
    QVERIFY(finished.wait(120000));
    for (int row = 0; row < batch.count(); ++row) {
        const EntryResult& result = batch.entryAt(row).result;
        QCOMPARE(result.verdict(), QString("OK"));
        const std::optional<LoudnessMeasurement> made = measure(result.outputPaths().value(0));
        QVERIFY(made && std::abs(made->integratedLufs + 16.0) <= 0.5);
        // Only the first entry may mention a change of gain, because the later ones start from
        // what the first one learned.
        if (row > 0)
            QVERIFY2(!result.log.contains("the gain goes"), qPrintable(result.log));
    }
    // White noise loses loudness in MP3: the first output was made again for it.
    QVERIFY(batch.entryAt(0).result.log.contains("the gain goes up"));
}

void TestLoudnessConversion::prefetchHandsEachMeasurementOverOnce()
{
    LoudnessPrefetch prefetch;
    QObject context;
    // Nothing has been prefetched for this path yet, so take returns false.
    QCOMPARE(prefetch.take(m_quiet, &context, [](const auto&) {}), false);
    prefetch.prefetch(m_quiet);
    prefetch.prefetch(m_loud); // one at a time: this one is not started
    std::optional<LoudnessMeasurement> handed;
    int calls = 0;
    // take returns true while the measurement runs and hands the result to the callback once it
    // ends; QTRY keeps the event loop going until that happens.
    QVERIFY(prefetch.take(m_quiet, &context, [&](const std::optional<LoudnessMeasurement>& m) {
        handed = m;
        ++calls;
    }));
    QTRY_COMPARE_WITH_TIMEOUT(calls, 1, 30000);
    QVERIFY(handed);
    // The prefetched result must equal a direct measureLoudness on track 0 exactly.
    QCOMPARE(handed->integratedLufs, measureLoudness(m_quiet, 0)->integratedLufs);
    // Handed over once; the source not started is not there either.
    QCOMPARE(prefetch.take(m_quiet, &context, [](const auto&) {}), false);
    QCOMPARE(prefetch.take(m_loud, &context, [](const auto&) {}), false);
    // Measured while nobody waited: kept for whoever asks.
    prefetch.prefetch(m_peaky);
    {
        // This context is destroyed before the measurement ends, so its callback must never run,
        // and the measurement stays for the next take.
        QObject gone;
        QVERIFY(prefetch.take(m_peaky, &gone, [&](const auto&) { ++calls; }));
    }
    // Wait until nothing is measuring, so the next take finds a finished result rather than one
    // still running.
    QTRY_VERIFY_WITH_TIMEOUT(!prefetch.isMeasuring(), 30000);
    QVERIFY(prefetch.take(m_peaky, &context, [&](const auto&) { calls += 10; }));
    // calls was 1 before this point. Reaching 11 means the +10 callback ran and the one bound to
    // the destroyed context did not; had that one run too, the count would be 12.
    QTRY_COMPARE_WITH_TIMEOUT(calls, 11, 30000);
}

void TestLoudnessConversion::stopDuringEitherPassLeavesNothing_data()
{
    // The share of the whole plan at which Stop comes: measuring is the first third of it.
    QTest::addColumn<double>("stopAt");
    // 0.05 falls inside the measuring third of the plan, and 0.6 inside the conversion that
    // follows it.
    QTest::newRow("while measuring") << 0.05;
    QTest::newRow("while converting") << 0.6;
}

void TestLoudnessConversion::stopDuringEitherPassLeavesNothing()
{
    QFETCH(double, stopAt);
    QTemporaryDir dest;
    const QString slow = m_dir.filePath("slow.wav");
    // Six seconds of sine, made once in the shared folder and reused by the second row.
    QVERIFY(QFileInfo::exists(slow) ||
            testmedia::run("ffmpeg", {"-nostdin", "-loglevel", "error", "-f", "lavfi", "-i",
                                      "sine=f=440:d=6", "-y", slow}));
    // Both passes run the chain, so both go at four times real time.
    ConversionChoice choice{dest.path(), "MP3", "-af arealtime=speed=4", dest.path(), false};
    choice.loudness = *LoudnessChoice::parse("-16");
    bool started = false;
    ConversionQueue queue(
        [&]() -> std::optional<ConversionQueue::Entry> {
            if (started)
                return std::nullopt;
            started = true;
            return ConversionQueue::Entry{0, slow};
        },
        [&](const ConversionQueue::Entry& entry, const QSet<QString>& reserved) {
            return conversionSteps(choice, entry.source, reserved);
        });
    QList<double> seen;
    // Each progress report is recorded, and Stop is called from inside the handler as soon as the
    // fraction reaches the row's threshold.
    connect(&queue, &ConversionQueue::entryProgress, this,
            [&](int, double fraction, qint64, double) {
                seen << fraction;
                if (fraction >= stopAt)
                    queue.stop();
            });
    EntryResult result;
    connect(&queue, &ConversionQueue::entryFinished, this,
            [&](int, const EntryResult& r) { result = r; });
    QSignalSpy done(&queue, &ConversionQueue::allFinished);
    // The queue runs one entry at a time. Each of its two passes plays six seconds at four times
    // real time, about 1.5 s apiece.
    queue.start(1);
    QVERIFY(done.wait(60000));
    QCOMPARE(result.verdict(), QString("Stopped"));
    // The last progress seen must be below 1, so the stop came before the end, and the stopped
    // plan must leave no file behind, hidden ones included.
    QVERIFY(!seen.isEmpty() && seen.last() < 1.0);
    QCOMPARE(QDir(dest.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

QTEST_GUILESS_MAIN(TestLoudnessConversion)
#include "test_loudnessconversion.moc"
