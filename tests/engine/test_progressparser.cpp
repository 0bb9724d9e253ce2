/*
 * Checks how FFmpeg's output is read: the duration of input #0; the media time, speed and end
 * reached in statistics and -progress lines; the fraction done; the length of a part; and the last
 * error line in a job's log. sourceDuration and lastErrorLine read a finished text. ProgressParser
 * is fed text as it comes and reads a line only once its break arrives, with finish() reading a
 * last line that has none. Parser tests therefore feed their text both whole and one character at
 * a time, and expect the same answers.
 */
#include "engine/progressparser.h"

#include <QTest>

namespace {

// What FFmpeg 5.1 prints around input #0 when it converts a clip.
const QString kHeader = "ffmpeg version 5.1 Copyright (c) 2000-2022 the FFmpeg developers\n"
                        "  built with gcc 12\n"
                        "Input #0, mov,mp4,m4a,3gp,3g2,mj2, from '/v/clip.mp4':\n"
                        "  Metadata:\n"
                        "    major_brand     : isom\n"
                        "  Duration: 00:01:00.05, start: 0.000000, bitrate: 179 kb/s\n"
                        "  Stream #0:1[0x2](und): Audio: aac (LC), 44100 Hz, mono, fltp\n"
                        "Stream mapping:\n"
                        "  Stream #0:1 -> #0:0 (aac (native) -> mp3 (libmp3lame))\n"
                        "Output #0, mp3, to '/o/.clip.tonewright-abc.mp3':\n";

// Feeds the text whole, and again one character at a time, so that every line is split across
// pieces somewhere; both must read the same.
QList<ProgressParser> parsedBothWays(const QString& text)
{
    ProgressParser whole;
    whole.feed(text);
    // Without finish(), a last line that lacks its break would never be read.
    whole.finish();
    ProgressParser pieces;
    for (const QChar c : text)
        pieces.feed(QStringView(&c, 1));
    pieces.finish();
    return {whole, pieces};
}

} // namespace

class TestProgressParser : public QObject
{
    Q_OBJECT

private slots:
    void partDuration_data();
    void partDuration();
    void duration_data();
    void duration();
    void progress_data();
    void progress();
    void lineWaitsForItsEnd();
    void fraction_data();
    void fraction();
    void lastErrorLine_data();
    void lastErrorLine();
};

void TestProgressParser::duration_data()
{
    QTest::addColumn<QString>("log");
    QTest::addColumn<qint64>("durationUs");
    // 00:01:00.05 is 60 s and 5 hundredths: 60,050,000 µs.
    QTest::newRow("input #0") << kHeader << qint64(60050000);
    QTest::newRow("N/A") << "Input #0, matroska,webm, from 'pipe.mka':\n"
                            "  Duration: N/A, start: 0.000000, bitrate: 705 kb/s\n"
                         << qint64(-1);
    // A Duration line under Output #0 is not the source's.
    QTest::newRow("no duration line") << "Input #0, s16le, from 'x':\n"
                                         "  Stream #0:0: Audio: pcm_s16le\n"
                                         "Output #0, mp3, to 'y.mp3':\n"
                                         "  Duration: 00:00:09.00, start: 0\n"
                                      << qint64(-1);
    // Only input #0 counts, even when it has no duration and input #1 does.
    QTest::newRow("only input #1 has one") << "Input #0, s16le, from 'x':\n"
                                              "  Duration: N/A, bitrate: 1411 kb/s\n"
                                              "Input #1, mp3, from 'y':\n"
                                              "  Duration: 00:00:09.00, start: 0\n"
                                           << qint64(-1);
    // The echoed command and the file name carry the same text, yet only the line under the Input
    // #0 header is read: 2.5 s.
    QTest::newRow("before input #0: the command")
        << "ffmpeg -i \"  Duration: 00:00:09.00, .mp4\" x.mp3\n"
           "Input #0, mov,mp4, from '  Duration: 00:00:09.00, .mp4':\n"
           "  Duration: 00:00:02.50, start: 0.000000\n"
        << qint64(2500000);
    // Hours are not limited to two digits: 123 h 4 min 5.67 s.
    QTest::newRow("over a hundred hours")
        << "Input #0, wav, from 'x':\n  Duration: 123:04:05.67, bitrate: 1 kb/s\n"
        << qint64(((123 * 60 + 4) * 60 + 5) * 1000000LL + 670000);
    // A zero duration is reported as unknown, so no fraction is ever made against it.
    QTest::newRow("zero is unknown")
        << "Input #0, wav, from 'x':\n  Duration: 00:00:00.00, start: 0\n"
        << qint64(-1);
    QTest::newRow("carriage returns") << "Input #0, wav, from 'x':\r\n  Duration: 00:00:01.00\r\n"
                                      << qint64(1000000);
    // A single fraction digit means tenths: ".5" is 500,000 µs.
    QTest::newRow("no line break at the end")
        << "Input #0, wav, from 'x':\n  Duration: 00:00:03.5" << qint64(3500000);
}

void TestProgressParser::duration()
{
    QFETCH(QString, log);
    QFETCH(qint64, durationUs);
    QCOMPARE(sourceDuration(log), durationUs);
    for (const ProgressParser& parser : parsedBothWays(log))
        QCOMPARE(parser.durationUs(), durationUs);
}

void TestProgressParser::progress_data()
{
    QTest::addColumn<QString>("output");
    QTest::addColumn<qint64>("mediaUs");
    QTest::addColumn<double>("speed");
    QTest::addColumn<bool>("ended");
    QTest::newRow("nothing yet") << kHeader << qint64(-1) << 0.0 << false;
    // Lines rewritten in place with "\r" are read one by one; the last one leaves 20.03 s at 227x.
    QTest::newRow("statistics, rewritten with carriage returns")
        << kHeader + "size=       0kB time=00:00:00.00 bitrate=N/A speed=   0x    \r"
                     "size=     157kB time=00:00:20.03 bitrate=  64.2kbits/s speed= 227x    \r"
        << qint64(20030000) << 227.0 << false;
    QTest::newRow("statistics with video")
        << "frame=   25 fps=0.0 q=-0.0 size=  1kB time=00:00:01.50 bitrate= 5.1kbits/s "
           "speed=2.94x\n"
        << qint64(1500000) << 2.94 << false;
    QTest::newRow("statistics without a time yet") << "size=N/A time=N/A bitrate=N/A speed=N/A\n"
                                                   << qint64(-1) << 0.0 << false;
    // A negative time is raised to zero.
    QTest::newRow("starts before zero") << "size=0kB time=-00:00:00.02 bitrate=N/A speed=N/A\n"
                                        << qint64(0) << 0.0 << false;
    QTest::newRow("-progress, microseconds")
        << "out_time_us=1500000\nspeed=1.5x\nprogress=continue\n"
        << qint64(1500000) << 1.5 << false;
    // FFmpeg's out_time_ms holds microseconds as well.
    QTest::newRow("-progress, out_time_ms") << "out_time_ms=2500000\n"
                                            << qint64(2500000) << 0.0 << false;
    // The clock form has six fraction digits: 62.123456 s. "N/A" leaves the speed at 0, and
    // progress=end sets ended.
    QTest::newRow("-progress, clock") << "out_time=00:01:02.123456\nspeed=N/A\nprogress=end\n"
                                      << qint64(62123456) << 0.0 << true;
    // Each key overwrites what came before it, so the second block's 3 s and 3.9x remain.
    QTest::newRow("-progress, the last report wins")
        << "out_time_us=1000000\nout_time_ms=1000000\nout_time=00:00:01.000000\nspeed=4x\n"
           "progress=continue\nout_time_us=3000000\nout_time_ms=3000000\n"
           "out_time=00:00:03.000000\nspeed=3.9x\nprogress=end\n"
        << qint64(3000000) << 3.9 << true;
    QTest::newRow("-progress, not yet known") << "out_time_us=N/A\nout_time=N/A\n"
                                              << qint64(-1) << 0.0 << false;
    // time= and speed= inside a file name, a tag and a library message are not statistics, and
    // they leave everything unknown.
    QTest::newRow("messages that only look alike")
        << "Input #0, mp3, from 'time=00:09:00.00':\n"
           "    title           : speed=9x time=00:09:00.00\n"
           "[mp3 @ 0x1] Estimating duration from bitrate, time=00:09:00.00\n"
        << qint64(-1) << 0.0 << false;
    // 32016503016500 s would be about 3.2e19 µs, past the qint64 range, so that line is dropped
    // and the earlier 1 s and 1x stay.
    QTest::newRow("a time too large to count in is left out")
        << "size=1kB time=00:00:01.00 bitrate=1kbits/s speed=1x\r"
           "size=2kB time=0:0:32016503016500 bitrate=1kbits/s speed=1x\r"
        << qint64(1000000) << 1.0 << false;
    // The unfinished last line is read by finish(); it gives 2 s but no speed, so the 1x from
    // before stays.
    QTest::newRow("a last line without its end")
        << "size=1kB time=00:00:01.00 bitrate=1kbits/s speed=1x\rsize=2kB time=00:00:02.00"
        << qint64(2000000) << 1.0 << false;
}

void TestProgressParser::progress()
{
    QFETCH(QString, output);
    QFETCH(qint64, mediaUs);
    QFETCH(double, speed);
    QFETCH(bool, ended);
    for (const ProgressParser& parser : parsedBothWays(output)) {
        QCOMPARE(parser.mediaUs(), mediaUs);
        QCOMPARE(parser.speed(), speed);
        QCOMPARE(parser.ended(), ended);
    }
}

// Fed without finish(): "time=00:0" gives nothing yet, and each later piece is read only when its
// "\r" or "\n" arrives. 2.5 s of 10 s is 0.25, and 7.5 s is 0.75.
void TestProgressParser::lineWaitsForItsEnd()
{
    ProgressParser parser;
    parser.feed(u"Input #0, wav, from 'x':\n  Duration: 00:00:10.00, start: 0\nsize=1kB time=00:0");
    QCOMPARE(parser.durationUs(), qint64(10000000));
    QCOMPARE(parser.mediaUs(), qint64(-1));
    parser.feed(u"0:02.50 bitrate=1kbits/s speed=5x\r");
    QCOMPARE(parser.mediaUs(), qint64(2500000));
    QCOMPARE(parser.fraction(), 0.25);
    parser.feed(u"out_time_us=75");
    QCOMPARE(parser.mediaUs(), qint64(2500000));
    parser.feed(u"00000\n");
    QCOMPARE(parser.fraction(), 0.75);
}

void TestProgressParser::fraction_data()
{
    QTest::addColumn<qint64>("mediaUs");
    QTest::addColumn<qint64>("durationUs");
    QTest::addColumn<double>("fraction");
    QTest::newRow("start") << qint64(0) << qint64(4000000) << 0.0;
    QTest::newRow("a quarter") << qint64(1000000) << qint64(4000000) << 0.25;
    QTest::newRow("the end") << qint64(4000000) << qint64(4000000) << 1.0;
    // A media time past the duration is capped at 1.
    QTest::newRow("past the end") << qint64(4030000) << qint64(4000000) << 1.0;
    // Here -1 means that no fraction can be given: the duration is unknown or zero, or the media
    // time is unknown.
    QTest::newRow("duration unknown") << qint64(1000000) << qint64(-1) << -1.0;
    QTest::newRow("duration zero") << qint64(1000000) << qint64(0) << -1.0;
    QTest::newRow("media time unknown") << qint64(-1) << qint64(4000000) << -1.0;
}

void TestProgressParser::fraction()
{
    QFETCH(qint64, mediaUs);
    QFETCH(qint64, durationUs);
    QFETCH(double, fraction);
    QCOMPARE(progressFraction(mediaUs, durationUs), fraction);
}

void TestProgressParser::lastErrorLine_data()
{
    // The command names a file with "Error" in it, yet that line is never taken.
    const QString command = "ffmpeg -y -vn -i \"/v/Error in my clip.mp4\"  \"/o/x.mp3\"\n"
                            "Commencing processing...\n";
    const QString rule = QString(34, '*') + "\n\n";
    const QString closing = "Processing failed: exit status 1.\n" + rule;
    QTest::addColumn<QString>("log");
    QTest::addColumn<QString>("line");
    QTest::newRow("invalid input")
        << command + kHeader.left(kHeader.indexOf("Input")) +
               "/v/garbage.mkv: Invalid data found when processing input\n" + closing
        << "/v/garbage.mkv: Invalid data found when processing input";
    QTest::newRow("no audio") << command + kHeader +
                                     "Output file #0 does not contain any stream\n" + closing
                              << "Output file #0 does not contain any stream";
    // The last error is the line before "Conversion failed!", which is passed over itself, as is
    // the encoder's message above it.
    QTest::newRow("encoder refuses its parameters")
        << command + kHeader +
               "Press [q] to stop, [?] for help\n"
               "[libopus @ 0x5563] Specified sample rate 12345 is not supported\n"
               "Error initializing output stream 0:0 -- Error while opening "
               "encoder for output stream #0:0\n"
               "Conversion failed!\n" +
               closing
        << "Error initializing output stream 0:0 -- Error while opening encoder for output "
           "stream #0:0";
    // The error follows a "\r" in the middle of a statistics line; the statistics, summaries and
    // quality note after it are passed over.
    QTest::newRow("full disk, then statistics and summaries")
        << command + kHeader +
               "  Stream #0:0: Audio: mp3, 44100 Hz\n"
               "size=     2kB time=00:00:00.02 bitrate= 732.5kbits/s speed= 250x "
               "\rError writing trailer of /o/x.mp3: No space left on device\n"
               "size=    86kB time=00:00:01.00 bitrate= 706.2kbits/s speed= 269x "
               "\nvideo:0kB audio:86kB subtitle:0kB other streams:0kB global "
               "headers:0kB muxing overhead: 0.088435%\n"
               "[aac @ 0x55] Qavg: 1234.5\n"
               "Conversion failed!\n" +
               closing
        << "Error writing trailer of /o/x.mp3: No space left on device";
    // The -progress key=value lines after the error are not taken.
    QTest::newRow("-progress lines at the end")
        << command +
               "av_interleaved_write_frame(): Broken pipe\nout_time_us=1000\nspeed=1x\n"
               "progress=end\n" +
               closing
        << "av_interleaved_write_frame(): Broken pipe";
    // A lone line between the command and the closing is taken, though it names no error as such.
    QTest::newRow("a stand-in's one line")
        << command + "No space left on device\n" + closing << "No space left on device";
    QTest::newRow("nothing from FFmpeg: the command does not count") << command + closing << "";
    QTest::newRow("clean exit with nothing said")
        << command + "Processing completed successfully.\n" + rule << "";
    QTest::newRow("could not start")
        << command + "Processing failed: the program could not be started.\n" + rule << "";
    // Stream dumps, metadata and a statistics line are no errors, so this abnormal end yields
    // nothing.
    QTest::newRow("killed amid its dumps: nothing said")
        << command + kHeader +
               "  Stream #0:0: Audio: mp3\n    Metadata:\n"
               "      encoder         : Lavc59 libmp3lame\n"
               "size=  12kB time=00:00:01.00 bitrate=1kbits/s speed=1x\r" +
               "Processing failed: the program ended abnormally.\n" + rule
        << "";
    QTest::newRow("stopped amid its dumps")
        << command + kHeader + "  Stream #0:0: Audio: mp3\n" + "Processing stopped.\n" + rule << "";
    // Without the command and closing around it, the last line of FFmpeg's output is taken.
    QTest::newRow("FFmpeg's output alone") << "first\nError opening output file x.mp3.\n"
                                           << "Error opening output file x.mp3.";
}

void TestProgressParser::lastErrorLine()
{
    QFETCH(QString, log);
    QFETCH(QString, line);
    // The leading :: reaches the free function, which the slot of the same name hides.
    QCOMPARE(::lastErrorLine(log), line);
}

void TestProgressParser::partDuration_data()
{
    // Microseconds: a source of 60 s, or of a length nobody knows.
    QTest::addColumn<qint64>("start");
    QTest::addColumn<qint64>("length");
    QTest::addColumn<qint64>("source");
    QTest::addColumn<qint64>("expected");
    // As the length, kUnknownTime means "to the source's end"; as the source, it means a length
    // that nobody knows.
    const qint64 unknown = kUnknownTime;
    QTest::newRow("whole source") << 0LL << unknown << 60000000LL << 60000000LL;
    QTest::newRow("from the middle to the end")
        << 20000000LL << unknown << 60000000LL << 40000000LL;
    QTest::newRow("a range inside") << 20000000LL << 5000000LL << 60000000LL << 5000000LL;
    // A range running past the end is clipped: from 50 s, only 10 s remain of 60.
    QTest::newRow("a range past the end") << 50000000LL << 30000000LL << 60000000LL << 10000000LL;
    QTest::newRow("starting after the end") << 70000000LL << unknown << 60000000LL << 0LL;
    // With the source's length unknown, a given range is taken as it is.
    QTest::newRow("unknown source, range known") << 0LL << 5000000LL << unknown << 5000000LL;
    QTest::newRow("unknown source, to its end") << 10000000LL << unknown << unknown << unknown;
}

void TestProgressParser::partDuration()
{
    QFETCH(qint64, start);
    QFETCH(qint64, length);
    QFETCH(qint64, source);
    QFETCH(qint64, expected);
    // The leading :: reaches the free function hidden by this slot's name.
    QCOMPARE(::partDuration(SourcePart{start, length}, source), expected);
    // Progress is measured against the part: half of it done is half, whatever the source.
    if (expected > 0)
        QCOMPARE(progressFraction(expected / 2, ::partDuration(SourcePart{start, length}, source)),
                 0.5);
}

QTEST_GUILESS_MAIN(TestProgressParser)
#include "test_progressparser.moc"
