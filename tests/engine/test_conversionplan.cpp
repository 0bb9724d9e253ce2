/*
 * Checks how a source becomes outputs and how their results become one verdict. containerForCodec
 * maps a codec name to an extension. readAudioStreams, and AudioStreamProbe on its own thread,
 * read a source's audio codecs. planConversion turns a ConversionChoice and a source into an
 * OutputPlan of ConversionRequests: it is asked first without streams to learn whether it needs
 * them, then again with them. EntryResult::fromRecords folds the records of an entry's outputs
 * into one result. The later tests run a real ConversionQueue through runBatch over media that
 * testmedia writes, then compare the names written and the hashes of their audio.
 */
#include "engine/audiostreams.h"
#include "engine/conversionplan.h"
#include "testfiles.h"
#include "testmedia.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

class TestConversionPlan : public QObject
{
    Q_OBJECT

private slots:
    void containerFollowsTheCodec_data();
    void containerFollowsTheCodec();
    void streamsAreReadAsFFmpegNumbersThem_data();
    void streamsAreReadAsFFmpegNumbersThem();
    void outputsAreNamedPerTrack_data();
    void outputsAreNamedPerTrack();
    void chaptersArePiecesOfEveryTrack();
    void resultsFoldIntoOne();
    void originalCopiesEveryTrackLosslessly();
    void originalFindsEachCodecItsContainer_data();
    void originalFindsEachCodecItsContainer();
    void everyTrackIsConverted();
    void unreadableSourcesFailAsBefore_data();
    void unreadableSourcesFailAsBefore();
    void stopWhileReadingTheStreams();

private:
    // Runs a whole batch over the sources; the results by source.
    QHash<QString, EntryResult> runBatch(const QStringList& sources,
                                         const ConversionChoice& choice);

    // Lives as long as the test object, so every test and data row shares it. A file made by one
    // can be reused by a later one, and names are chosen so rows do not overwrite each other's
    // sources.
    QTemporaryDir m_dir;
};

void TestConversionPlan::containerFollowsTheCodec_data()
{
    QTest::addColumn<QString>("codec");
    QTest::addColumn<QString>("extension");
    // Pairs of codec name and expected extension. Names not in the map, the empty one included,
    // give "mka".
    const QList<QPair<const char*, const char*>> table{
        {"aac", "m4a"},       {"alac", "m4a"},      {"mp3", "mp3"},    {"opus", "opus"},
        {"vorbis", "ogg"},    {"flac", "flac"},     {"ac3", "ac3"},    {"eac3", "eac3"},
        {"pcm_s16le", "wav"}, {"pcm_f32le", "wav"}, {"wmav2", "wma"},  {"wmapro", "wma"},
        {"pcm_s16be", "mka"}, {"dts", "mka"},       {"truehd", "mka"}, {"unknown", "mka"},
        {"", "mka"}};
    // The empty codec's row is named "(none)"; every other row is named by its codec.
    for (const auto& [codec, extension] : table)
        QTest::newRow(*codec ? codec : "(none)") << QString(codec) << QString(extension);
}

void TestConversionPlan::containerFollowsTheCodec()
{
    QFETCH(QString, codec);
    QFETCH(QString, extension);
    QCOMPARE(containerForCodec(codec), extension);
}

void TestConversionPlan::streamsAreReadAsFFmpegNumbersThem_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("encoders"); // empty: see name
    QTest::addColumn<bool>("readable");
    QTest::addColumn<QStringList>("codecs");
    // The encoders are the FFmpeg encoders that write the tracks. The codecs are what reading
    // gives back, so "libopus" reads as "opus".
    QTest::newRow("two tracks") << "two.mkv" << QStringList{"aac", "libopus"} << true
                                << QStringList{"aac", "opus"};
    // Formats without a header: the streams are known only from their packets.
    QTest::newRow("transport stream")
        << "ts.ts" << QStringList{"mp2", "ac3"} << true << QStringList{"mp2", "ac3"};
    QTest::newRow("flash video") << "flash.flv" << QStringList{"libmp3lame"} << true
                                 << QStringList{"mp3"};
    // A file without sound is readable but has no codecs. One that is not media, or is missing, is
    // not readable.
    QTest::newRow("no sound") << "silent.mp4" << QStringList{} << true << QStringList{};
    QTest::newRow("not media") << "garbage.mkv" << QStringList{} << false << QStringList{};
    QTest::newRow("missing") << "missing.mkv" << QStringList{} << false << QStringList{};
}

void TestConversionPlan::streamsAreReadAsFFmpegNumbersThem()
{
    QFETCH(QString, name);
    QFETCH(QStringList, encoders);
    QFETCH(bool, readable);
    QFETCH(QStringList, codecs);
    const QString path = m_dir.filePath(name);
    // The file is made by the first branch that fits its row. "missing.mkv" fits none and is never
    // written.
    if (!encoders.isEmpty())
        QVERIFY(testmedia::videoWithTracks(path, encoders));
    else if (name == "silent.mp4")
        QVERIFY(testmedia::videoWithoutSound(path));
    else if (name == "garbage.mkv")
        QVERIFY(testfiles::write(path, QByteArray(4096, 'x')));

    // Read on this thread, with no cancel flag.
    const AudioStreams streams = readAudioStreams(path);
    QCOMPARE(streams.readable, readable);
    QCOMPARE(streams.codecs, codecs);
    // The probe on its thread says the same, from the event loop.
    AudioStreamProbe probe;
    QSignalSpy finished(&probe, &AudioStreamProbe::finished);
    probe.start(path);
    // Still running straight after start, because the answer can only arrive once the event loop
    // turns.
    QVERIFY(probe.isRunning());
    // Allows up to 30 s for the finished signal, which carries the streams as its first argument.
    QVERIFY(finished.wait(30000));
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.first().first().value<AudioStreams>().codecs, codecs);
    // Once it has answered, the probe is no longer running.
    QVERIFY(!probe.isRunning());

    // Asked to give up, the reading ends without an answer.
    const std::atomic<bool> cancel{true};
    // The flag is set before the read begins, so even a readable file gives readable false.
    QCOMPARE(readAudioStreams(path, &cancel).readable, false);
}

void TestConversionPlan::outputsAreNamedPerTrack_data()
{
    // Each row gives the profile, whether every track is wanted, the codecs the source is taken to
    // have, the names already taken in the destination, and the file names expected.
    QTest::addColumn<QString>("profile");
    QTest::addColumn<bool>("allTracks");
    QTest::addColumn<QStringList>("codecs");
    QTest::addColumn<QStringList>("taken");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("first track of two")
        << "MP3" << false << QStringList{"aac", "opus"} << QStringList{} << QStringList{"v.mp3"};
    // Every track is wanted, so each output name carries its track, counted from 1.
    QTest::newRow("every track") << "MP3" << true << QStringList{"aac", "opus", "ac3"}
                                 << QStringList{}
                                 << QStringList{"v (track 1).mp3", "v (track 2).mp3",
                                                "v (track 3).mp3"};
    // A single track gets no track in its name even when every track is wanted.
    QTest::newRow("one track only")
        << "FLAC" << true << QStringList{"aac"} << QStringList{} << QStringList{"v.flac"};
    // Original copies each track into the container its codec calls for: aac to m4a, opus to opus,
    // dts to mka.
    QTest::newRow("original by codec")
        << "Original" << true << QStringList{"aac", "opus", "dts"} << QStringList{}
        << QStringList{"v (track 1).m4a", "v (track 2).opus", "v (track 3).mka"};
    QTest::newRow("original, first only") << "Original" << false << QStringList{"flac", "aac"}
                                          << QStringList{} << QStringList{"v.flac"};
    // Nothing readable: one try, which FFmpeg then fails with its own reason.
    QTest::newRow("original of nothing")
        << "Original" << true << QStringList{} << QStringList{} << QStringList{"v.mka"};
    // "v (track 1).mp3", "v (track 2).mp3" and "v.mp3" are written as files, and the "reserved:"
    // name goes only into the reserved set. Track 1 then gets "(2)". Track 2 finds both its own
    // name and its "(2)" taken, so it gets "(3)".
    QTest::newRow("taken names are numbered")
        << "MP3" << true << QStringList{"aac", "aac"}
        << QStringList{"v (track 1).mp3", "v (track 2).mp3", "reserved:v (track 2) (2).mp3",
                       "v.mp3"}
        << QStringList{"v (track 1) (2).mp3", "v (track 2) (3).mp3"};
}

void TestConversionPlan::outputsAreNamedPerTrack()
{
    QFETCH(QString, profile);
    QFETCH(bool, allTracks);
    QFETCH(QStringList, codecs);
    QFETCH(QStringList, taken);
    QFETCH(QStringList, names);
    QTemporaryDir dest;
    QSet<QString> reserved;
    for (const QString& name : taken) {
        // "reserved:" is nine characters, stripped before the name joins the reserved set.
        if (name.startsWith("reserved:"))
            reserved.insert(dest.filePath(name.mid(9)));
        else
            QVERIFY(testfiles::write(dest.filePath(name), "mine"));
    }
    // The third field, "-b:a 96k", holds the audio settings that each request is checked for
    // below.
    const ConversionChoice choice{dest.path(), profile, "-b:a 96k", "/prog", allTracks};
    // These are the profiles that must know the source's tracks before naming outputs.
    const bool needsStreams = profile == "Original" || allTracks;
    // Asked with no streams first. When the plan needs none, this is already the final plan;
    // otherwise it only says that it needs them.
    const OutputPlan first = planConversion(choice, "/v/v.mkv", nullptr, reserved);
    QCOMPARE(first.needsStreams, needsStreams);
    AudioStreams streams;
    // Streams count as readable only when some codec was given, as in the "original of nothing"
    // row.
    streams.readable = !codecs.isEmpty();
    streams.codecs = codecs;
    const OutputPlan plan =
        needsStreams ? planConversion(choice, "/v/v.mkv", &streams, reserved) : first;
    // A plan made with streams never asks for them again.
    QCOMPARE(plan.needsStreams, false);
    QStringList got;
    for (int i = 0; i < plan.requests.size(); ++i) {
        const ConversionRequest& request = plan.requests[i];
        got << QFileInfo(request.output).fileName();
        // Request i reads track i, counted from 0, so the outputs follow the source's track order.
        QCOMPARE(request.audioTrack, i);
        QCOMPARE(request.copyAudio, profile == "Original");
        // The audio settings do not apply to a copy.
        QCOMPARE(request.parameters, QString(profile == "Original" ? "" : "-b:a 96k"));
        QCOMPARE(request.source, QString("/v/v.mkv"));
    }
    QCOMPARE(got, names);
}

void TestConversionPlan::chaptersArePiecesOfEveryTrack()
{
    QTemporaryDir dest;
    // One second in microseconds, the unit of every time here.
    const qint64 s = 1000000;
    AudioStreams streams;
    streams.readable = true;
    streams.codecs = {"aac", "aac"};
    // Each track's packets last 20000 µs. Only the copy below depends on it.
    streams.packetUs = {20000, 20000};
    streams.durationUs = 30 * s;
    // Three chapters of 10 s over a 30 s source. The second title holds a slash, a tab, a control
    // character and runs of spaces. The third is 300 copies of one accented letter.
    streams.chapters = {{0, 10 * s, "Opening"},
                        {10 * s, 20 * s, QString("a/b\tc\x01 d  ")},
                        {20 * s, 30 * s, QString(300, QChar(0x00e9))}};
    // Plans every track or only the first, split at the chapters, over the given part of the
    // source.
    const auto plan = [&](const QString& profile, bool allTracks, const PartChoice& part) {
        ConversionChoice choice{dest.path(), profile, QString(), "/prog", allTracks};
        choice.split = SplitMode::ByChapters;
        choice.part = part;
        return planConversion(choice, "/v/v.mkv", &streams, {});
    };
    // Gives only the file names of a plan's outputs, in request order.
    const auto names = [](const OutputPlan& made) {
        QStringList got;
        for (const ConversionRequest& request : made.requests)
            got << QFileInfo(request.output).fileName();
        return got;
    };

    // Every track split; titles cleaned of what no name holds and shortened, the tags keep them.
    const OutputPlan all = plan("MP3", true, PartChoice());
    const QString shortened = QString(60, QChar(0x00e9)); // 120 bytes
    // Outputs go by track, then by chapter. In the second title the slash became '-', what lay
    // between "b" and "c" and between "c" and "d" became one space each, and the trailing spaces
    // went. The third title was cut to 60 letters.
    QCOMPARE(names(all),
             (QStringList{"v (track 1) - 01 - Opening.mp3", "v (track 1) - 02 - a-b c d.mp3",
                          "v (track 1) - 03 - " + shortened + ".mp3",
                          "v (track 2) - 01 - Opening.mp3", "v (track 2) - 02 - a-b c d.mp3",
                          "v (track 2) - 03 - " + shortened + ".mp3"}));
    // Request 4 is the second chapter of the second track, which reads track 1 counted from 0.
    QCOMPARE(all.requests[4].audioTrack, 1);
    // The title tag keeps the slash, tab and control character and loses only the trailing spaces.
    // "track=2/3" is the chapter's number over the chapter count.
    QCOMPARE(all.requests[1].tags, (QStringList{QString("title=a/b\tc\x01 d"), "track=2/3"}));
    // The label names the track counted from 1, then the chapter by its number and cleaned title.
    QCOMPARE(all.requests[4].label, QString("Track 2, 02 - a-b c d"));
    // The second chapter runs from 10 s to 20 s, so it starts at 10 s and lasts 10 s.
    QCOMPARE(all.requests[1].part.startUs, 10 * s);
    QCOMPARE(all.requests[1].part.lengthUs, 10 * s);
    // The last reaches the end: nothing of the source's end is cut away.
    QCOMPARE(all.requests[2].part.lengthUs, -1);

    // A part: the chapters it overlaps, cut to it and numbered among themselves.
    PartChoice middle;
    // A negative end counts back from the source's end: 30 s less 5 s is 25 s. The part from 12 s
    // to 25 s overlaps chapters 2 and 3. They are cut to 12–20 s, which lasts 8 s, and 20–25 s,
    // which lasts 5 s.
    middle.fromUs = 12 * s;
    middle.toUs = -5 * s;
    // Only the first track is planned, so the names carry no track.
    const OutputPlan cut = plan("FLAC", false, middle);
    QCOMPARE(names(cut).size(), 2);
    // The first overlapped chapter is numbered 01 again, not 02.
    QVERIFY(names(cut).first().startsWith("v - 01 - a-b c d"));
    QCOMPARE(cut.requests[0].part.startUs, 12 * s);
    QCOMPARE(cut.requests[0].part.lengthUs, 8 * s);
    QCOMPARE(cut.requests[1].part.startUs, 20 * s);
    QCOMPARE(cut.requests[1].part.lengthUs, 5 * s);
    // There are two pieces in all, so the last one is "2/2".
    QCOMPARE(cut.requests[1].tags.last(), QString("track=2/2"));

    // A copy is cut half a packet early, so each end goes to the packet nearest it.
    const OutputPlan copied = plan("Original", false, PartChoice());
    // Half of a 20000 µs packet is 10000 µs. The start at 0 stays. The cut at 10 s moves to 9.99
    // s, so the first piece lasts 10 s less 10000 µs, and the second starts there and still lasts
    // 10 s.
    QCOMPARE(copied.requests[0].part.startUs, 0);
    QCOMPARE(copied.requests[0].part.lengthUs, 10 * s - 10000);
    QCOMPARE(copied.requests[1].part.startUs, 10 * s - 10000);
    QCOMPARE(copied.requests[1].part.lengthUs, 10 * s);

    // A part outside the source: every output refused, with the file's length.
    PartChoice late;
    // 40 s lies past the 30 s that the source lasts.
    late.fromUs = 40 * s;
    const OutputPlan refused = plan("MP3", true, late);
    QVERIFY(refused.refusal);
    QCOMPARE(refused.refusal->status, ConversionStatus::PartOutsideFile);
    // The reason gives the source's length, 30 s, written as minutes and seconds.
    QVERIFY2(refused.refusal->reason.contains("0:30"), qPrintable(refused.refusal->reason));
    // The requests are still in the plan, here one per track rather than one per chapter.
    QCOMPARE(refused.requests.size(), 2);

    // As many digits as the count needs.
    streams.chapters.clear();
    for (int i = 0; i < 100; ++i)
        streams.chapters << Chapter{i * 100000LL, (i + 1) * 100000LL, QString()};
    const QStringList hundred = names(plan("OGG", false, PartChoice()));
    QCOMPARE(hundred.size(), 100);
    // A hundred chapters need three digits, and an untitled chapter is named by its number.
    QCOMPARE(hundred.first(), QString("v - 001 - Chapter 001.ogg"));
    QCOMPARE(hundred.last(), QString("v - 100 - Chapter 100.ogg"));
}

void TestConversionPlan::resultsFoldIntoOne()
{
    // Builds the record of one output: its label, status, path and reason, with the last two
    // fields empty.
    const auto record = [](ConversionStatus status, const QString& label, const QString& path,
                           const QString& why = QString()) {
        return OutputRecord{label, status, path, why, QString(), QString()};
    };
    const OutputRecord ok1 = record(ConversionStatus::Ok, "Track 1", "/o/a.mp3");
    const OutputRecord ok2 = record(ConversionStatus::Ok, "Track 2", "/o/a (track 2).mp3");
    const OutputRecord bad =
        record(ConversionStatus::Failed, "Track 2", QString(), "Unsupported codec");

    // One output: its own verdict and reason.
    const EntryResult single = EntryResult::fromRecords(
        {record(ConversionStatus::Failed, {}, {}, "Unsupported codec")}, "log");
    // A single record without a label has details that are just its reason.
    QCOMPARE(single.verdict(), QString("Error"));
    QCOMPARE(single.details(), QString("Unsupported codec"));
    QCOMPARE(single.log, QString("log"));

    // The details list every output's label and verdict, one line each.
    const EntryResult all = EntryResult::fromRecords({ok1, ok2}, QString());
    QCOMPARE(all.status, ConversionStatus::Ok);
    QCOMPARE(all.verdict(), QString("OK"));
    QCOMPARE(all.outputPaths(), (QStringList{"/o/a.mp3", "/o/a (track 2).mp3"}));
    QCOMPARE(all.details(), QString("Track 1: OK\nTrack 2: OK"));

    // OK only when every track is: the failure decides, whichever track it was.
    const EntryResult mixed = EntryResult::fromRecords({ok1, bad}, QString());
    QCOMPARE(mixed.status, ConversionStatus::Failed);
    QCOMPARE(mixed.verdict(), QString("Error"));
    // Only the output that was written has a path; the failed one's empty path is left out.
    QCOMPARE(mixed.outputPaths(), QStringList{"/o/a.mp3"});
    // A failed line shows the verdict with its reason in parentheses.
    QCOMPARE(mixed.details(), QString("Track 1: OK\nTrack 2: Error (Unsupported codec)"));

    // The first failure names the verdict; every status has its own words.
    const EntryResult refused =
        EntryResult::fromRecords({record(ConversionStatus::EncoderRefused, "Track 1", {}),
                                  record(ConversionStatus::NoAudio, "Track 2", {})},
                                 QString());
    // EncoderRefused comes first, so its words make the verdict. The NoAudio after it does not
    // change that.
    QCOMPARE(refused.verdict(), QString("Error (the encoder refused the audio settings)"));
    // With no records at all, the verdict is a bare "Error".
    QCOMPARE(EntryResult::fromRecords({}, QString()).verdict(), QString("Error"));
}

namespace {

// A queue over the sources, planned as the window and the command plan them; entry ids are the
// sources' indexes.
std::unique_ptr<ConversionQueue> queueOver(const QStringList& sources,
                                           const ConversionChoice& choice)
{
    // The index of the next source to hand out sits behind a shared pointer. The lambda captures
    // by value and is not mutable, and every copy of it counts on from the same number.
    auto next = std::make_shared<qsizetype>(0);
    return std::make_unique<ConversionQueue>(
        [sources, next]() -> std::optional<ConversionQueue::Entry> {
            if (*next >= sources.size())
                return std::nullopt;
            const int id = int(*next);
            // The index is read as the id, then advanced while the source is taken.
            return ConversionQueue::Entry{id, sources[(*next)++]};
        },
        [choice](const ConversionQueue::Entry& entry, const QSet<QString>& reserved) {
            // Plans each entry's steps with the reserved set that the queue passes in.
            return conversionSteps(choice, entry.source, reserved);
        });
}

} // namespace

QHash<QString, EntryResult> TestConversionPlan::runBatch(const QStringList& sources,
                                                         const ConversionChoice& choice)
{
    const std::unique_ptr<ConversionQueue> batch = queueOver(sources, choice);
    ConversionQueue& queue = *batch;
    QHash<QString, EntryResult> results;
    // Progress is checked only when there is a single source. Its fractions must never go back and
    // never pass 1.
    double lastFraction = 0;
    bool fractionsRise = true;
    connect(&queue, &ConversionQueue::entryProgress, this,
            [&](int, double fraction, qint64, double) {
                // A fraction below 0 is skipped and does not count as going back.
                if (fraction >= 0 && sources.size() == 1) {
                    fractionsRise = fractionsRise && fraction >= lastFraction && fraction <= 1.0;
                    lastFraction = fraction;
                }
            });
    connect(&queue, &ConversionQueue::entryFinished, this,
            [&](int id, const EntryResult& result) { results.insert(sources[id], result); });
    QSignalSpy done(&queue, &ConversionQueue::allFinished);
    // Up to two entries convert at a time.
    queue.start(2);
    // On timeout it only warns and returns what has arrived, so the caller's comparisons then
    // fail.
    if (!done.wait(60000))
        qWarning("the batch did not end");
    if (!fractionsRise)
        qWarning("progress went back");
    // If progress went back it returns no results at all, so the caller's checks cannot pass.
    return fractionsRise ? results : QHash<QString, EntryResult>();
}

void TestConversionPlan::originalCopiesEveryTrackLosslessly()
{
    const QString source = m_dir.filePath("tracks.mkv");
    // Eight tracks, each in a codec that the copy must keep as it is.
    const QStringList codecs{"aac",       "libopus",    "flac",      "ac3",
                             "pcm_s16le", "libmp3lame", "libvorbis", "pcm_s24be"};
    QVERIFY(testmedia::videoWithTracks(source, codecs));
    QTemporaryDir dest;
    // Original with every track. The settings "-b:a 8k -ac 1" must not reach a copy.
    const auto results = runBatch({source}, {dest.path(), "Original", "-b:a 8k -ac 1", {}, true});
    QCOMPARE(results.size(), 1);
    const EntryResult& result = results[source];
    QCOMPARE(result.verdict(), QString("OK"));
    const QStringList outputs = result.outputPaths();
    const QStringList names{"tracks (track 1).m4a",  "tracks (track 2).opus",
                            "tracks (track 3).flac", "tracks (track 4).ac3",
                            "tracks (track 5).wav",  "tracks (track 6).mp3",
                            "tracks (track 7).ogg",  "tracks (track 8).mka"};
    // Hidden files are listed too, so nothing stray goes unnoticed. entryList's order is not the
    // tracks' order, hence the sorting.
    QStringList written = QDir(dest.path()).entryList(QDir::Files | QDir::Hidden);
    QStringList wanted = names;
    written.sort();
    wanted.sort();
    QCOMPARE(written, wanted);
    for (int track = 0; track < codecs.size(); ++track) {
        const QString output = dest.filePath(names[track]);
        // outputPaths lists the outputs in track order.
        QCOMPARE(outputs[track], output);
        // The very same coded audio: nothing was decoded and encoded again (the extra
        // arguments, which would have made it mono at 8 kb/s, were left out).
        const QString stored = testmedia::storedAudioMd5(source, track);
        QVERIFY(!stored.isEmpty());
        QVERIFY2(testmedia::storedAudioMd5(output) == stored, qPrintable(codecs[track]));
        // And it decodes to the same sound.
        const QString expected = testmedia::decodedAudioMd5(source, track);
        QVERIFY(!expected.isEmpty());
        // Every other codec decodes to exactly the same samples; Opus and MP3 are compared below
        // instead.
        if (codecs[track] != "libopus" && codecs[track] != "libmp3lame") {
            QVERIFY2(testmedia::decodedAudioMd5(output) == expected, qPrintable(codecs[track]));
            continue;
        }
        // Matroska and the MP3 and Ogg formats say differently how much of the first and last
        // frames is the encoder's padding, so one decodes to the other's samples with a few
        // frames' worth of that padding more at an end (mono here: 4 bytes a sample).
        const QByteArray sourceSamples = testmedia::decodedAudio(source, track);
        const QByteArray copySamples = testmedia::decodedAudio(output);
        QVERIFY(!sourceSamples.isEmpty() && !copySamples.isEmpty());
        // Either side may carry the extra padding, so the longer and shorter are picked by size.
        const QByteArray& longer =
            sourceSamples.size() >= copySamples.size() ? sourceSamples : copySamples;
        const QByteArray& shorter =
            sourceSamples.size() >= copySamples.size() ? copySamples : sourceSamples;
        // The shorter one's samples must appear whole inside the longer one.
        QVERIFY2(longer.contains(shorter), qPrintable(codecs[track]));
        // The longer may have at most 4 * 4 * 1152 = 18432 bytes more.
        QVERIFY(longer.size() - shorter.size() <= 4 * 4 * 1152);
    }
}

void TestConversionPlan::originalFindsEachCodecItsContainer_data()
{
    // Every codec the containers are chosen for, as FFmpeg encodes it into a Matroska video.
    QTest::addColumn<QString>("encoder");
    QTest::addColumn<QString>("extension");
    // Pairs of FFmpeg encoder name and the extension expected for what that encoder writes.
    const QList<QPair<const char*, const char*>> table{{"aac", "m4a"},
                                                       {"alac", "m4a"},
                                                       {"libmp3lame", "mp3"},
                                                       {"libopus", "opus"},
                                                       {"libvorbis", "ogg"},
                                                       {"flac", "flac"},
                                                       {"ac3", "ac3"},
                                                       {"eac3", "eac3"},
                                                       {"pcm_u8", "wav"},
                                                       {"pcm_s16le", "wav"},
                                                       {"pcm_s24le", "wav"},
                                                       {"pcm_s32le", "wav"},
                                                       {"pcm_f32le", "wav"},
                                                       {"pcm_f64le", "wav"},
                                                       {"pcm_alaw", "wav"},
                                                       {"pcm_mulaw", "wav"},
                                                       {"wmav1", "wma"},
                                                       {"wmav2", "wma"},
                                                       // Anything else goes into Matroska audio.
                                                       {"pcm_s16be", "mka"},
                                                       {"mp2", "mka"},
                                                       {"dca", "mka"}};
    // Each row is named by its encoder.
    for (const auto& [encoder, extension] : table)
        QTest::newRow(encoder) << QString(encoder) << QString(extension);
}

void TestConversionPlan::originalFindsEachCodecItsContainer()
{
    QFETCH(QString, encoder);
    QFETCH(QString, extension);
    // The encoder in the file name keeps each row's source apart in the shared directory.
    const QString source = m_dir.filePath("codec-" + encoder + ".mkv");
    QVERIFY(testmedia::videoWithTracks(source, {encoder}));
    QTemporaryDir dest;
    // Only the first track, with no extra settings.
    const auto results = runBatch({source}, {dest.path(), "Original", QString(), {}, false});
    QCOMPARE(results.value(source).verdict(), QString("OK"));
    // value(0) gives an empty path when nothing was written, so the comparison fails rather than
    // reading past the list.
    const QString output = results.value(source).outputPaths().value(0);
    QCOMPARE(output, dest.filePath("codec-" + encoder + '.' + extension));
    // The very same coded audio, in a file its own format reads back.
    const QString stored = testmedia::storedAudioMd5(source);
    QVERIFY(!stored.isEmpty());
    QCOMPARE(testmedia::storedAudioMd5(output), stored);
    // Asks ffprobe for the codec name of the first audio stream alone, printed bare.
    const auto audioCodec = [](const QString& path) {
        QByteArray out;
        testmedia::run("ffprobe",
                       {"-v", "error", "-select_streams", "a:0", "-show_entries",
                        "stream=codec_name", "-of", "csv=p=0", path},
                       &out);
        return QString::fromUtf8(out).trimmed();
    };
    // Requiring a codec name for the source keeps two empty answers from comparing equal.
    QVERIFY(!audioCodec(source).isEmpty());
    // The output's container holds the same codec that the source had.
    QCOMPARE(audioCodec(output), audioCodec(source));
}

void TestConversionPlan::everyTrackIsConverted()
{
    const QString two = m_dir.filePath("two.mkv");
    const QString one = m_dir.filePath("one.mp4");
    QVERIFY(testmedia::videoWithTracks(two, {"aac", "libopus"}));
    QVERIFY(testmedia::videoWithSound(one));
    QTemporaryDir dest;
    // Two sources, every track converted to MP3.
    const auto results = runBatch({two, one}, {dest.path(), "MP3", QString(), {}, true});
    QCOMPARE(results[two].verdict(), QString("OK"));
    QCOMPARE(results[one].verdict(), QString("OK"));
    QStringList written = QDir(dest.path()).entryList(QDir::Files | QDir::Hidden);
    written.sort();
    // "one.mp4" has a single track, so its name carries none; "two.mkv" has two, so each name
    // carries its track.
    QCOMPARE(written, (QStringList{"one.mp3", "two (track 1).mp3", "two (track 2).mp3"}));
    // Each file holds its own track: the second tone is not the first.
    const QString first = testmedia::decodedAudioMd5(dest.filePath("two (track 1).mp3"));
    const QString second = testmedia::decodedAudioMd5(dest.filePath("two (track 2).mp3"));
    QVERIFY(!first.isEmpty() && !second.isEmpty());
    QVERIFY(first != second);
}

void TestConversionPlan::unreadableSourcesFailAsBefore_data()
{
    QTest::addColumn<QString>("profile");
    QTest::addColumn<bool>("allTracks");
    // One row for each way a source is planned: copied, every track converted, or the first track
    // converted.
    QTest::newRow("original") << "Original" << false;
    QTest::newRow("every track") << "MP3" << true;
    QTest::newRow("first track") << "MP3" << false;
}

void TestConversionPlan::unreadableSourcesFailAsBefore()
{
    QFETCH(QString, profile);
    QFETCH(bool, allTracks);
    const QString silent = m_dir.filePath("silent.mp4");
    const QString garbage = m_dir.filePath("garbage.mkv");
    // Nothing ever writes into it: opened, it would hold the batch for ever.
    const QString pipe = m_dir.filePath("pipe.mkv");
    // m_dir lasts the whole run, so these files may already exist from an earlier row or from
    // streamsAreReadAsFFmpegNumbersThem.
    if (!QFileInfo::exists(silent)) {
        QVERIFY(testmedia::videoWithoutSound(silent));
        QVERIFY(testfiles::write(garbage, QByteArray(4096, 'x')));
    }
    // Made once and kept for the later rows.
    if (!QFileInfo::exists(pipe))
#ifdef Q_OS_WIN
        QSKIP("Windows has no FIFOs");
#else
        // A FIFO that only its owner may read and write.
        QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
#endif
    QTemporaryDir dest;
    const auto results =
        runBatch({silent, garbage, pipe}, {dest.path(), profile, {}, {}, allTracks});
    QCOMPARE(results[silent].verdict(), QString("Error (No audio found)"));
    QCOMPARE(results[garbage].verdict(), QString("Error (Invalid file)"));
    QCOMPARE(results[pipe].verdict(), QString("Error (Invalid file)"));
    // No source produced any file, not even an empty or hidden one.
    QCOMPARE(QDir(dest.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList());
}

void TestConversionPlan::stopWhileReadingTheStreams()
{
    // The streams are read on a thread, and their answer comes through the event loop: until
    // the loop runs, the reading is under way.
    const QString source = m_dir.filePath("reading.mkv");
    QVERIFY(testmedia::videoWithTracks(source, {"aac"}));
    QTemporaryDir dest;
    const std::unique_ptr<ConversionQueue> batch =
        queueOver({source}, {dest.path(), "Original", QString(), QString(), false});
    ConversionQueue& queue = *batch;
    QSignalSpy started(&queue, &ConversionQueue::entryStarted);
    QSignalSpy finished(&queue, &ConversionQueue::entryFinished);
    QSignalSpy done(&queue, &ConversionQueue::allFinished);
    // One entry at a time. start itself reports the entry as started.
    queue.start(1);
    QCOMPARE(started.count(), 1);
    QCOMPARE(started.first().at(1).toString(), QString()); // no output named yet
    QCOMPARE(finished.count(), 0);

    // Stopped while the streams' answer is still waiting in the event loop.
    queue.stop();
    QVERIFY(done.wait(10000));
    // The stopped entry still ends exactly once, with id 0 and the verdict "Stopped".
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.first().at(0).toInt(), 0);
    QCOMPARE(finished.first().at(1).value<EntryResult>().verdict(), QString("Stopped"));
    // The stop came before any output was written.
    QCOMPARE(QDir(dest.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

// Runs the tests under a QCoreApplication, which gives the signals and the probe's answer an event
// loop without a GUI.
QTEST_GUILESS_MAIN(TestConversionPlan)
#include "test_conversionplan.moc"
