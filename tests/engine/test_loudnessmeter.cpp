/*
 * Checks LoudnessMeter on synthetic sample buffers, and measureLoudness on files that ffmpeg
 * generates. The results are compared against known BS.1770 values and against FFmpeg's own
 * ebur128, as parseLoudnessSummary reads it. The meter takes interleaved float frames through add
 * and gives integrated loudness, loudness range and true peak from result. All fixture files go
 * into one temporary folder for the run. unreadableSourcesMeasureNothing_data makes sound.mp4
 * there and cancelledMeasurementSaysNothing reuses it, so that test relies on the slots running in
 * their declared order.
 */
#include "engine/loudness.h"
#include "engine/loudnessmeter.h"
#include "engine/loudnessreader.h"
#include "testfiles.h"
#include "testmedia.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <iterator>
#include <vector>

class TestLoudnessMeter : public QObject
{
    Q_OBJECT

private slots:
    void referenceToneReadsItsKnownLoudness();
    void chunksOfAnySizeMeasureAlike();
    void agreesWithFFmpeg_data();
    void agreesWithFFmpeg();
    void unreadableSourcesMeasureNothing_data();
    void unreadableSourcesMeasureNothing();
    void cancelledMeasurementSaysNothing();
    void speedAgainstFFmpeg();

private:
    // Holds every fixture file for the run.
    QTemporaryDir m_dir;
};

namespace {

constexpr double kPi = 3.14159265358979323846;

// FFmpeg's own ebur128 on the file's audio track.
std::optional<LoudnessMeasurement> ffmpegMeasurement(const QString& path, int track)
{
    QByteArray log;
    // -nostats keeps the progress line out of the log, so only the summary is parsed. track picks
    // the n-th audio stream, and a failed run gives nullopt.
    if (!testmedia::run("ffmpeg",
                        {"-nostdin", "-hide_banner", "-nostats", "-i", path, "-map",
                         "0:a:" + QString::number(track), "-af", "ebur128=peak=true", "-f", "null",
                         "-"},
                        &log))
        return std::nullopt;
    return parseLoudnessSummary(QString::fromUtf8(log));
}

// Makes a file from lavfi sources ("-f lavfi -i" each), with the output arguments given.
bool makeFixture(const QString& path, const QStringList& sources, const QStringList& arguments)
{
    // Each source becomes its own lavfi input, numbered in order, and the arguments' -map options
    // and join filters refer to those numbers.
    QStringList all{"-nostdin", "-y", "-loglevel", "error"};
    for (const QString& source : sources)
        all << "-f"
            << "lavfi"
            << "-i" << source;
    return testmedia::run("ffmpeg", all + arguments + QStringList{path});
}

// A 1 kHz sine at the amplitude given, on every channel.
std::vector<float> sine(int rate, int channels, double amplitude, double seconds)
{
    // The frame count is truncated to a whole number: 48000 Hz for 5 s gives 240000.
    const auto frames = std::size_t(rate * seconds);
    std::vector<float> samples(frames * std::size_t(channels));
    for (std::size_t i = 0; i < frames; ++i) {
        // The same value goes into every channel of an interleaved frame.
        const auto value = float(amplitude * std::sin(2 * kPi * 1000.0 * double(i) / rate));
        for (int c = 0; c < channels; ++c)
            samples[i * std::size_t(channels) + std::size_t(c)] = value;
    }
    return samples;
}

} // namespace

void TestLoudnessMeter::referenceToneReadsItsKnownLoudness()
{
    // BS.1770: a 1 kHz sine at full scale in one front channel reads -3.01 LKFS, so at -20 dBFS
    // in both of a pair -20.0; a 5.1 LFE adds nothing, a surround 1.41 times a front.
    struct Case
    {
        int channels;
        std::vector<int> loud; // the channels that carry the tone
        double expected;
    };
    // Each tone is at 0.1, that is -20 dBFS, so one front channel reads -23.01. Both fronts add
    // 3.01 dB, giving -20.0. A surround at weight 1.41 adds about 1.49 dB, giving -21.52. Three
    // fronts add 4.77 dB, and the LFE among them adds nothing. The LFE alone reads -70, the gate's
    // floor.
    const std::vector<Case> cases{
        {2, {0, 1}, -20.0},
        {1, {0}, -23.01},
        {6, {3}, -70.0},                                   // LFE only: silent
        {6, {4}, -23.01 + 10 * std::log10(1.41)},          // one surround
        {6, {0, 1, 2, 3}, -23.01 + 10 * std::log10(3.0)}}; // fronts and LFE
    for (const Case& c : cases) {
        // The tone is made as one channel and copied into the loud channels of an interleaved
        // buffer; the other channels stay at zero.
        const std::vector<float> tone = sine(48000, 1, 0.1, 5);
        std::vector<float> samples(tone.size() * std::size_t(c.channels), 0.0f);
        for (std::size_t i = 0; i < tone.size(); ++i)
            for (int channel : c.loud)
                samples[i * std::size_t(c.channels) + std::size_t(channel)] = tone[i];
        LoudnessMeter meter(48000, c.channels);
        // add counts frames, not samples.
        meter.add(samples.data(), tone.size());
        const LoudnessMeasurement result = meter.result();
        QVERIFY2(std::abs(result.integratedLufs - c.expected) < 0.05,
                 qPrintable(QStringLiteral("%1 channels: %2 LUFS, expected %3")
                                .arg(c.channels)
                                .arg(result.integratedLufs)
                                .arg(c.expected)));
        // A steady tone has no spread of loudness, so its range is exactly zero.
        QCOMPARE(result.rangeLu, 0.0);
    }
    // Nothing at all: the gate's floor and no peak.
    LoudnessMeter silent(44100, 2);
    // Three seconds of stereo zeros: 44100 × 2 × 3 samples, which are added as 44100 × 3 frames.
    const std::vector<float> zeros(44100 * 2 * 3, 0.0f);
    silent.add(zeros.data(), 44100 * 3);
    QCOMPARE(silent.result().integratedLufs, -70.0);
    // With no signal at all, the true peak is negative infinity.
    QVERIFY(std::isinf(silent.result().truePeakDbtp) && silent.result().truePeakDbtp < 0);
}

void TestLoudnessMeter::chunksOfAnySizeMeasureAlike()
{
    // A tone that steps up and down, so that the range and the peak have something to show.
    const int rate = 44100;
    std::vector<float> samples = sine(rate, 2, 0.8, 12);
    // The index counts interleaved samples, so one block is 2 × 44100 × 4 samples, or four
    // seconds. Seconds 4 to 8 drop by 20 dB, which gives a range well over 10 LU.
    for (std::size_t i = 0; i < samples.size(); ++i)
        if ((i / std::size_t(2 * rate * 4)) % 2 == 1)
            samples[i] *= 0.1f;
    const std::size_t frames = samples.size() / 2;
    LoudnessMeter whole(rate, 2);
    whole.add(samples.data(), frames);
    LoudnessMeter pieces(rate, 2);
    // Pieces that cross every boundary: the 100 ms segments, the peak's stretches, the taps.
    const std::size_t sizes[] = {1, 7, 31, 32, 255, 256, 257, 4410, 4411, 999};
    std::size_t done = 0;
    for (std::size_t n = 0; done < frames; ++n) {
        const std::size_t count = std::min(sizes[n % std::size(sizes)], frames - done);
        // The offset is done × 2 because the two channels are interleaved.
        pieces.add(samples.data() + done * 2, count);
        done += count;
    }
    const LoudnessMeasurement a = whole.result();
    const LoudnessMeasurement b = pieces.result();
    QVERIFY2(a.rangeLu > 10, qPrintable(QString::number(a.rangeLu)));
    // Feeding the same samples in any chunking must give the same numbers, up to floating-point
    // rounding.
    QVERIFY(std::abs(a.integratedLufs - b.integratedLufs) < 1e-6);
    QVERIFY(std::abs(a.rangeLu - b.rangeLu) < 1e-6);
    QVERIFY(std::abs(a.truePeakDbtp - b.truePeakDbtp) < 1e-6);
}

void TestLoudnessMeter::agreesWithFFmpeg_data()
{
    QTest::addColumn<QStringList>("sources");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("track");

    // The | separates channel expressions, so both channels carry the tone at -20 dBFS.
    const QString tone = "aevalsrc=0.1*sin(2*PI*1000*t)|0.1*sin(2*PI*1000*t):s=48000:d=10";
    QTest::newRow("1 kHz at -20 dBFS, stereo 48 kHz, s16")
        << QStringList{tone} << QStringList{"-c:a", "pcm_s16le"} << "reference.wav" << 0;
    QTest::newRow("997 Hz at -40 dBFS, mono 44.1 kHz, flac")
        << QStringList{"aevalsrc=0.01*sin(2*PI*997*t):s=44100:d=10"} << QStringList{"-c:a", "flac"}
        << "quiet.flac" << 0;
    QTest::newRow("full-scale white noise, float")
        << QStringList{"anoisesrc=c=white:a=1:r=48000:d=10:seed=7"}
        << QStringList{"-c:a", "pcm_f32le"} << "noise.wav" << 0;
    // One sample at 0.9 every 4800 samples, which makes ten clicks a second, stored as unsigned
    // 8-bit.
    QTest::newRow("click train, u8")
        << QStringList{"aevalsrc='if(lt(mod(n\\,4800)\\,1)\\,0.9\\,0)':s=48000:d=10"}
        << QStringList{"-c:a", "pcm_u8"} << "clicks.wav" << 0;
    // Six different seeds, so the six channels joined into 5.1 are not alike.
    QStringList pink;
    for (int i = 0; i < 6; ++i)
        pink << QStringLiteral("anoisesrc=c=pink:a=0.4:r=48000:d=10:seed=%1").arg(i + 1);
    QTest::newRow("5.1 pink noise, planar s32 flac")
        << pink << QStringList{"-filter_complex",
                               "join=inputs=6:channel_layout=5.1",
                               "-c:a",
                               "flac",
                               "-sample_fmt",
                               "s32"}
        << "surround.flac" << 0;
    QTest::newRow("440 Hz, mono 8 kHz, double")
        << QStringList{"aevalsrc=0.3*sin(2*PI*440*t):s=8000:d=10"}
        << QStringList{"-c:a", "pcm_f64le"} << "narrow.wav" << 0;
    // Channels unlike each other, so that a planar frame read wrongly reads another loudness.
    QTest::newRow("1 kHz, stereo 96 kHz, planar s32 wavpack")
        << QStringList{"aevalsrc=0.5*sin(2*PI*1000*t)|0.05*sin(2*PI*3000*t):s=96000:d=10"}
        << QStringList{"-c:a", "wavpack", "-sample_fmt", "s32p"} << "wide.wv" << 0;
    QTest::newRow("planar s16 wavpack")
        << QStringList{"aevalsrc=0.5*sin(2*PI*200*t)|0.05*sin(2*PI*5000*t):s=44100:d=10"}
        << QStringList{"-c:a", "wavpack", "-sample_fmt", "s16p"} << "planar16.wv" << 0;
    // For silence, FFmpeg reports a peak of minus infinity, which is checked separately below.
    QTest::newRow("silence") << QStringList{"anullsrc=r=48000:cl=stereo:d=5"}
                             << QStringList{"-c:a", "pcm_s16le"} << "silence.wav" << 0;
    // The range: a tone that steps between two levels every five seconds.
    QTest::newRow("stepping levels, mp3")
        << QStringList{"aevalsrc=(0.03+0.3*gt(mod(t\\,10)\\,5))*sin(2*PI*500*t):s=44100:d=30"}
        << QStringList{"-c:a", "libmp3lame", "-b:a", "192k"} << "steps.mp3" << 0;
    // Two inputs are mapped as two audio tracks in one Matroska file; track 1 is the AAC one,
    // whose two channels differ.
    QTest::newRow("second of two tracks, opus and planar float aac")
        << QStringList{"sine=f=440:d=8",
                       "aevalsrc=0.3*sin(2*PI*300*t)|0.02*sin(2*PI*3000*t):s=48000:d=8"}
        << QStringList{"-map", "0", "-map", "1", "-c:a:0", "libopus", "-c:a:1", "aac"}
        << "tracks.mka" << 1;
}

void TestLoudnessMeter::agreesWithFFmpeg()
{
    QFETCH(QStringList, sources);
    QFETCH(QStringList, arguments);
    QFETCH(QString, name);
    QFETCH(int, track);
    const QString path = m_dir.filePath(name);
    QVERIFY(makeFixture(path, sources, arguments));
    const std::optional<LoudnessMeasurement> expected = ffmpegMeasurement(path, track);
    QVERIFY(expected);
    const std::optional<LoudnessMeasurement> measured = measureLoudness(path, track);
    QVERIFY(measured);
    const QString both = QStringLiteral("I %1 / %2, LRA %3 / %4, peak %5 / %6 (ours / FFmpeg's)")
                             .arg(measured->integratedLufs)
                             .arg(expected->integratedLufs)
                             .arg(measured->rangeLu)
                             .arg(expected->rangeLu)
                             .arg(measured->truePeakDbtp)
                             .arg(expected->truePeakDbtp);
    // FFmpeg prints one decimal: its 0.05 of rounding on top of the tolerances.
    QVERIFY2(std::abs(measured->integratedLufs - expected->integratedLufs) <= 0.15,
             qPrintable(both));
    // The range and the peak get wider tolerances than the integrated loudness.
    QVERIFY2(std::abs(measured->rangeLu - expected->rangeLu) <= 0.55, qPrintable(both));
    // When FFmpeg reports an infinite peak, as it does for silence, this meter's peak must be
    // negative infinity too.
    if (std::isinf(expected->truePeakDbtp))
        QVERIFY2(std::isinf(measured->truePeakDbtp) && measured->truePeakDbtp < 0,
                 qPrintable(both));
    else
        QVERIFY2(std::abs(measured->truePeakDbtp - expected->truePeakDbtp) <= 0.25,
                 qPrintable(both));
}

void TestLoudnessMeter::unreadableSourcesMeasureNothing_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("track");
    // The data function makes its fixtures itself, before any row runs.
    const QString video = m_dir.filePath("silent-film.mp4");
    QVERIFY(testmedia::videoWithoutSound(video));
    const QString garbage = m_dir.filePath("garbage.mp3");
    // A block of one repeated byte, named as an MP3 but holding no media.
    QVERIFY(testfiles::write(garbage, QByteArray(4096, '\x5a')));
    const QString sound = m_dir.filePath("sound.mp4");
    QVERIFY(testmedia::videoWithSound(sound));
    QTest::newRow("missing") << m_dir.filePath("none.wav") << 0;
    QTest::newRow("garbage") << garbage << 0;
    QTest::newRow("no sound") << video << 0;
    // The clip has one audio track, so index 1 does not exist, and -1 is out of range.
    QTest::newRow("no second track") << sound << 1;
    QTest::newRow("negative track") << sound << -1;
}

void TestLoudnessMeter::unreadableSourcesMeasureNothing()
{
    QFETCH(QString, name);
    QFETCH(int, track);
    // Every such source must give nullopt rather than a measurement.
    QVERIFY(!measureLoudness(name, track));
}

void TestLoudnessMeter::cancelledMeasurementSaysNothing()
{
    const QString sound = m_dir.filePath("sound.mp4");
    // sound.mp4 comes from unreadableSourcesMeasureNothing_data. Measuring it first shows that the
    // failure below comes from the flag alone.
    QVERIFY(measureLoudness(sound, 0));
    const std::atomic<bool> cancelled{true};
    // The flag is already set before the call, so the measurement must give nothing.
    QVERIFY(!measureLoudness(sound, 0, &cancelled));
}

void TestLoudnessMeter::speedAgainstFFmpeg()
{
    // Not a limit, a note: what measuring here saves over FFmpeg's own meter.
    const QString path = m_dir.filePath("minute.m4a");
    QVERIFY(makeFixture(
        path, {"anoisesrc=c=pink:a=0.3:d=60:seed=5", "anoisesrc=c=pink:a=0.3:d=60:seed=6"},
        {"-filter_complex", "join=inputs=2:channel_layout=stereo", "-c:a", "aac", "-b:a", "160k"}));
    QElapsedTimer timer;
    timer.start();
    QVERIFY(measureLoudness(path, 0)); // may load FFmpeg's libraries, once a run
    const qint64 first = timer.restart();
    QVERIFY(measureLoudness(path, 0));
    const qint64 again = timer.restart();
    QVERIFY(ffmpegMeasurement(path, 0));
    const qint64 process = timer.elapsed();
    // The timings are only logged with qInfo; nothing here can fail on time.
    qInfo("60 s stereo AAC: measured here in %lld ms (%lld ms the first time, which may load "
          "FFmpeg's libraries), by ffmpeg's ebur128 in %lld ms",
          again, first, process);
}

QTEST_GUILESS_MAIN(TestLoudnessMeter)
#include "test_loudnessmeter.moc"
