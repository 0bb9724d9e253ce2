/*
 * Checks readMediaDescription and the asynchronous MediaDescriptionProbe against files that ffmpeg
 * makes in initTestCase. The checks cover every stream's type, codec, channels, rate and size,
 * plus the container's duration. Streams are compared as one-line summaries, in the order the
 * reader lists them. Files that cannot be read must come back unreadable, with no streams and a
 * negative duration, and a set cancel flag counts as unreadable. The probe's result must arrive
 * through the event loop, never from inside start().
 */
#include "engine/mediadescription.h"
#include "testfiles.h"
#include "testmedia.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

namespace {

// Long enough for a loaded machine; the test only fails if nothing ever comes.
constexpr int kReadWaitMs = 120000;

// A stream in one line, so that a difference shows where it is.
QString summary(const MediaStream& s)
{
    // Fields a stream type does not use read as 0, as in video mpeg4 0ch 0Hz 160x120 or audio aac
    // 1ch 44100Hz 0x0.
    return QStringLiteral("%1 %2 %3ch %4Hz %5x%6")
        .arg(s.type, s.codec)
        .arg(s.channels)
        .arg(s.sampleRate)
        .arg(s.width)
        .arg(s.height);
}

QStringList summaries(const QList<MediaStream>& streams)
{
    QStringList lines;
    for (const MediaStream& stream : streams)
        lines << summary(stream);
    return lines;
}

QStringList generated(const QString& source)
{
    // Builds the start of an ffmpeg command with one lavfi input; callers append further inputs,
    // output options and the path.
    return {"-nostdin", "-y", "-loglevel", "error", "-f", "lavfi", "-i", source};
}

// A Matroska file with a stereo Opus tone, SubRip subtitles and two attachments, one of a type
// FFmpeg has no codec for. Its inputs go into folder.
bool mixedMatroska(const QString& path, const QString& folder)
{
    const QString subtitles = folder + "/subs.srt";
    const QString notes = folder + "/notes.txt";
    const QString font = folder + "/font.ttf";
    // The input folder's name contains a space, and any failure to make the folder or its files
    // gives false.
    if (!QDir().mkpath(folder) ||
        !testfiles::write(subtitles, "1\n00:00:00,000 --> 00:00:00,800\nHello\n\n") ||
        !testfiles::write(notes, "some notes\n") || !testfiles::write(font, "not a font\n"))
        return false;
    QStringList arguments = generated("sine=frequency=440:duration=1");
    // Both the tone and the subtitles are mapped; the two -attach files become attachment streams
    // t:0 and t:1, each given its own MIME type.
    arguments += {"-i", subtitles, "-map", "0", "-map", "1"};
    arguments += {"-ac", "2", "-c:a", "libopus", "-c:s", "srt"};
    arguments += {"-attach", notes, "-metadata:s:t:0", "mimetype=text/plain"};
    arguments += {"-attach", font, "-metadata:s:t:1", "mimetype=application/x-truetype-font"};
    return testmedia::run("ffmpeg", arguments << path);
}

// An MPEG transport stream has no header: its streams are known only from their packets.
bool transportStream(const QString& path)
{
    // Video and sound come from two lavfi inputs and are cut to the shorter one with -shortest.
    QStringList arguments = generated("testsrc=size=160x120:rate=10:duration=1");
    arguments += {"-f", "lavfi", "-i", "sine=frequency=440:duration=1"};
    arguments += {"-c:v", "mpeg4", "-c:a", "aac", "-shortest", "-f", "mpegts"};
    return testmedia::run("ffmpeg", arguments << path);
}

bool stereoWave(const QString& path)
{
    QStringList arguments = generated("sine=frequency=440:duration=1");
    // The channel count, rate and sample format match the WAV row in the expectations.
    arguments += {"-ac", "2", "-ar", "22050", "-c:a", "pcm_s16le"};
    return testmedia::run("ffmpeg", arguments << path);
}

} // namespace

class TestMediaDescription : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void readsEveryStream_data();
    void readsEveryStream();
    void unreadableFiles_data();
    void unreadableFiles();
    void cancelledReadingIsUnreadable();
    void probeReportsFromTheEventLoop();

private:
    QTemporaryDir m_dir;
    QString m_clip;
};

void TestMediaDescription::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_clip = m_dir.filePath("clip.mp4");
    QVERIFY(testmedia::videoWithSound(m_clip, 2));
    QVERIFY(testmedia::videoWithoutSound(m_dir.filePath("silent.mp4")));
    QVERIFY(transportStream(m_dir.filePath("clip.ts")));
    QVERIFY(stereoWave(m_dir.filePath("tone.wav")));
    QVERIFY(mixedMatroska(m_dir.filePath("mixed.mkv"), m_dir.filePath("mixed inputs")));
}

void TestMediaDescription::readsEveryStream_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<double>("duration");
    QTest::addColumn<QStringList>("streams");

    const QString video = "video mpeg4 0ch 0Hz 160x120";
    const QString monoAac = "audio aac 1ch 44100Hz 0x0";
    QTest::newRow("MP4, picture and sound") << "clip.mp4" << 2.0 << QStringList{video, monoAac};
    QTest::newRow("MP4, picture only") << "silent.mp4" << 1.0 << QStringList{video};
    QTest::newRow("transport stream") << "clip.ts" << 1.0 << QStringList{video, monoAac};
    QTest::newRow("WAV") << "tone.wav" << 1.0 << QStringList{"audio pcm_s16le 2ch 22050Hz 0x0"};
    // The attachment marked text/plain reads with codec unknown, and the font reads as ttf.
    QTest::newRow("Matroska: sound, subtitles, attachments")
        << "mixed.mkv" << 1.0
        << QStringList{"audio opus 2ch 48000Hz 0x0", "subtitle subrip 0ch 0Hz 0x0",
                       "attachment unknown 0ch 0Hz 0x0", "attachment ttf 0ch 0Hz 0x0"};
}

void TestMediaDescription::readsEveryStream()
{
    QFETCH(QString, name);
    QFETCH(double, duration);
    QFETCH(QStringList, streams);
    const MediaDescription description = readMediaDescription(m_dir.filePath(name));
    QVERIFY(description.readable);
    // The whole list must match in order, so an extra, missing or reordered stream fails.
    QCOMPARE(summaries(description.streams), streams);
    // Encoders pad the sound a little; the container's duration covers that.
    QVERIFY2(qAbs(description.durationSeconds - duration) < 0.1,
             qPrintable(QString::number(description.durationSeconds)));
}

void TestMediaDescription::unreadableFiles_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("not media") << "notes.txt";
    QTest::newRow("empty file") << "empty.mp4";
    QTest::newRow("no such file") << "gone.mp4";
    QTest::newRow("folder") << "folder.mp4";
    // Opening a FIFO would wait for a writer that never comes.
    QTest::newRow("FIFO") << "pipe.mp4";
}

void TestMediaDescription::unreadableFiles()
{
    QFETCH(QString, name);
    // Each row's file is made here; gone.mp4 is never made at all.
    const QString path = m_dir.filePath(name);
    if (name == "notes.txt")
        QVERIFY(testfiles::write(path, "just some words\n"));
    else if (name == "empty.mp4")
        QVERIFY(testfiles::write(path, QByteArray()));
    else if (name == "folder.mp4")
        QVERIFY(QDir(m_dir.path()).mkpath(name));
    else if (name == "pipe.mp4")
#ifdef Q_OS_WIN
        QSKIP("Windows has no FIFOs");
#else
        // Makes a FIFO that only the owner can read and write; mkfifo returns 0 on success.
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
#endif

    const MediaDescription description = readMediaDescription(path);
    QVERIFY(!description.readable);
    QVERIFY(description.streams.isEmpty());
    QVERIFY(description.durationSeconds < 0);
}

void TestMediaDescription::cancelledReadingIsUnreadable()
{
    // The flag is set before the call, so the reading must end as unreadable, with no streams.
    const std::atomic<bool> cancelled{true};
    const MediaDescription description = readMediaDescription(m_clip, &cancelled);
    QVERIFY(!description.readable);
    QVERIFY(description.streams.isEmpty());

    const std::atomic<bool> going{false};
    // A flag that stays false changes nothing: the same clip reads normally.
    QVERIFY(readMediaDescription(m_clip, &going).readable);
}

void TestMediaDescription::probeReportsFromTheEventLoop()
{
    const QString notes = m_dir.filePath("words.txt");
    QVERIFY(testfiles::write(notes, "just some words\n"));
    for (const QString& path : {m_clip, notes}) {
        // A fresh probe for each path, so its finished signal and its running state start clean.
        MediaDescriptionProbe probe;
        QSignalSpy spy(&probe, &MediaDescriptionProbe::finished);
        probe.start(path);
        QVERIFY(probe.isRunning());
        // Nothing from inside start(), even for a file that is no media.
        QCOMPARE(spy.size(), 0);
        // spy.wait runs the event loop until finished arrives, for up to two minutes.
        QVERIFY(spy.wait(kReadWaitMs));
        QCOMPARE(spy.size(), 1);
        QVERIFY(!probe.isRunning());
        // The description arrives as the signal's first argument, wrapped in a QVariant.
        const auto description = spy.at(0).at(0).value<MediaDescription>();
        QCOMPARE(description.readable, path == m_clip);
        // The clip gives its video and sound streams, and the text file gives none.
        QCOMPARE(description.streams.size(), path == m_clip ? 2 : 0);
    }
}

QTEST_GUILESS_MAIN(TestMediaDescription)
#include "test_mediadescription.moc"
