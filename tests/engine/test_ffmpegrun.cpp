/*
 * Runs real FFmpeg conversions through ConvertStep and checks their verdicts, output files and
 * logs, and unit-tests the pieces behind them: scanning FFmpeg's lines for markers, judging what a
 * run left at the output path, building the command line, splitting typed parameters like a shell
 * without expanding anything, and refusing parameters that reach beyond the one output. runJob
 * drives a step to its end through a signal spy, and convert wraps it with the fixture's program
 * folder, which holds no ffmpeg, so FFmpeg is looked up on the search path. Tests that change PATH
 * or put an ffmpeg beside the program restore or discard it before they compare. The clip made in
 * initTestCase is shared by most tests.
 */
#include "engine/convertstep.h"
#include "engine/ffmpeginvocation.h"
#include "engine/outputnaming.h"
#include "engine/verdict.h"
#include "standinprogram.h"
#include "testfiles.h"
#include "testmedia.h"
#include "testprocesses.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// Runs the job to its end; only a test waits like this.
ConversionResult runJob(const ConversionRequest& request, QObject* context = nullptr,
                        const std::function<void(ConvertStep&)>& whileRunning = {})
{
    // The step lives on the stack, so runJob only returns once finished has fired or the wait has
    // given up.
    ConvertStep job(request);
    // The spy is set up before start, so a finished emitted during start itself is still caught;
    // that case is why the wait below is skipped when the spy already holds a signal.
    QSignalSpy finished(&job, &ConvertStep::finished);
    // The callback runs on each progress report whose media time is past zero, that is once FFmpeg
    // has really worked through part of the source; context decides whose lifetime the connection
    // follows, the job's when none is given.
    if (whileRunning)
        QObject::connect(&job, &ConvertStep::progress, context ? context : &job,
                         [&](double, qint64 mediaMs, double) {
                             if (mediaMs > 0)
                                 whileRunning(job);
                         });
    job.start();
    // 180000 ms is three minutes; on a timeout a default ConversionResult comes back, and the
    // caller's verdict check fails on it.
    if (finished.isEmpty() && !finished.wait(180000))
        return {};
    // The result is the first argument of the first finished signal.
    return finished.first().first().value<ConversionResult>();
}

// What every command holds to keep a Matroska source's statistics out of the output, unless a
// -map_metadata of the user's own decides.
QStringList droppedStatistics()
{
    // Seven names, each plain and with "-eng", each cleared both as a global tag and as a stream
    // tag: 7 × 2 × 4 = 56 words; the order must match the builder's, since the expected command
    // text joins these words with spaces.
    QStringList words;
    for (const QString name :
         {"DURATION", "NUMBER_OF_FRAMES", "NUMBER_OF_BYTES", "BPS", "_STATISTICS_TAGS",
          "_STATISTICS_WRITING_APP", "_STATISTICS_WRITING_DATE_UTC"}) {
        // An empty value after "=" removes the tag rather than setting it.
        for (const QString& tag : {name, name + "-eng"})
            words << "-metadata" << tag + "="
                  << "-metadata:s" << tag + "=";
    }
    return words;
}

} // namespace

class TestFFmpegRun : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void everyProfileGivesAudio_data();
    void everyProfileGivesAudio();
    void failuresNameTheirCause_data();
    void failuresNameTheirCause();
    void encoderRefusalsNameTheirCause_data();
    void encoderRefusalsNameTheirCause();
    void missingFFmpegIsAnError();
    void ffmpegBesideTheProgramComesFirst();
    void parametersAreSplitNotExpanded();
    void cutShortRunIsNoSuccess_data();
    void cutShortRunIsNoSuccess();
    void hostileNamesRunNothingButFFmpeg_data();
    void hostileNamesRunNothingButFFmpeg();
    void markers_data();
    void markers();
    void judgeOutput_data();
    void judgeOutput();
    void commandText();
    void argumentsAreSplitLikeAShell_data();
    void argumentsAreSplitLikeAShell();
    void argumentsAreOptionsOnly_data();
    void argumentsAreOptionsOnly();

private:
    // Runs one conversion with the fixture's program folder and returns the verdict text, handing
    // back the log only when asked.
    QString convert(const QString& in, const QString& out, const QString& parameters = QString(),
                    QString* log = nullptr);

    // Holds the program folder, the shared clip and most outputs, and is removed with the fixture.
    QTemporaryDir m_dir;
    QString m_programFolder; // where the program would sit: no ffmpeg in it
    // A short video with sound, made once and used as the source by most tests.
    QString m_clip;
};

void TestFFmpegRun::initTestCase()
{
    m_programFolder = m_dir.filePath("program");
    QVERIFY(QDir().mkpath(m_programFolder));
    m_clip = m_dir.filePath("clip.mp4");
    QVERIFY(testmedia::videoWithSound(m_clip));
}

QString TestFFmpegRun::convert(const QString& in, const QString& out, const QString& parameters,
                               QString* log)
{
    const ConversionResult result = runJob({in, out, parameters, m_programFolder});
    if (log)
        *log = result.log;
    return result.verdict();
}

void TestFFmpegRun::everyProfileGivesAudio_data()
{
    QTest::addColumn<QString>("profile");
    for (const char* p :
         {"MP3", "WMA", "FLAC", "WAV", "AIFF", "AAC", "M4A", "OGG", "OPUS", "AC3", "EAC3"})
        QTest::newRow(p) << p;
}

void TestFFmpegRun::everyProfileGivesAudio()
{
    QFETCH(QString, profile);
    // The output takes the source's base name and the profile's extension in lower case, e.g.
    // "MP3" gives ".../clip.mp3".
    const QString out = outputPathFor(m_dir.path(), m_clip, profile);
    QVERIFY(out.endsWith("/clip." + profile.toLower()));
    QCOMPARE(convert(m_clip, out), QString("OK"));
    const QString streams = testmedia::streams(out);
    QVERIFY2(streams.contains("codec_type=audio"), qPrintable(streams));
    // The clip's video is a film, not a cover picture, so the command maps it out and only audio
    // may remain.
    QVERIFY(!streams.contains("codec_type=video"));
}

void TestFFmpegRun::failuresNameTheirCause_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("verdict");
    QTest::newRow("video without sound") << "silent"
                                         << "Error (No audio found)";
    QTest::newRow("garbage") << "garbage"
                             << "Error (Invalid file)";
    QTest::newRow("missing source") << "missing"
                                    << "Error";
}

void TestFFmpegRun::failuresNameTheirCause()
{
    QFETCH(QString, kind);
    QFETCH(QString, verdict);
    const QString in = m_dir.filePath(kind + ".mkv");
    // The "missing" row creates nothing, so FFmpeg is pointed at a source that does not exist and
    // the verdict names no cause.
    if (kind == "silent")
        QVERIFY(testmedia::videoWithoutSound(in));
    else if (kind == "garbage")
        QVERIFY(testfiles::write(in, QByteArray(4096, '\x5a') + "not a video"));
    const QString out = m_dir.filePath(kind + ".mp3");
    QCOMPARE(convert(in, out), verdict);
    // A failed run must leave no output behind.
    QVERIFY(!QFileInfo::exists(out));
}

void TestFFmpegRun::encoderRefusalsNameTheirCause_data()
{
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QString>("parameters");
    QTest::addColumn<QString>("encoder"); // empty: converts
    QTest::addColumn<QString>("reason");
    QTest::newRow("Opus at 44.1 kHz") << "opus"
                                      << "-ar 44100"
                                      << "libopus"
                                      << "Specified sample rate 44100 is not supported";
    // Opus at 48 kHz is inside its list, so this row must convert, with no reason to check.
    QTest::newRow("Opus at 48 kHz") << "opus"
                                    << "-ar 48000" << QString() << QString();
    QTest::newRow("MP3 at 96 kHz") << "mp3"
                                   << "-ar 96000"
                                   << "libmp3lame"
                                   << "Specified sample rate 96000 is not supported";
    QTest::newRow("AC3 with 8 channels") << "ac3"
                                         << "-ac 8"
                                         << "ac3"
                                         << "Specified channel layout '7.1' is not supported";
    QTest::newRow("WMA with 6 channels") << "wma"
                                         << "-ac 6"
                                         << "wmav2"
                                         << "too many channels: got 6, need 2 or fewer";
}

void TestFFmpegRun::encoderRefusalsNameTheirCause()
{
    QFETCH(QString, extension);
    QFETCH(QString, parameters);
    QFETCH(QString, encoder);
    QFETCH(QString, reason);
    QTemporaryDir dest;
    const ConversionResult result =
        runJob({m_clip, dest.filePath("clip." + extension), parameters, m_programFolder});
    // Rows that name no encoder expect the settings to be accepted.
    if (encoder.isEmpty()) {
        QCOMPARE(result.verdict(), QString("OK"));
        return;
    }
    QCOMPARE(result.verdict(), QString("Error (the encoder refused the audio settings)"));
    // The status tells a refusal apart from other errors even though the verdict text is what the
    // user sees.
    QCOMPARE(result.status, ConversionStatus::EncoderRefused);
    // The encoder's own line, "[libopus @ 0x55...] Specified ...", not FFmpeg's general one.
    QVERIFY2(result.reason.startsWith("[" + encoder + " @ ") &&
                 result.reason.endsWith("] " + reason),
             qPrintable(result.reason));
    // Not even a hidden partial file may remain in the destination folder after a refusal.
    QVERIFY(QDir(dest.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

void TestFFmpegRun::missingFFmpegIsAnError()
{
    // PATH is saved and put back before any comparison, so a failing check cannot leave later
    // tests unable to find FFmpeg.
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", "/nonexistent");
    QString log;
    const QString out = m_dir.filePath("nothing.mp3");
    const QString verdict = convert(m_clip, out, QString(), &log);
    qputenv("PATH", path);
    QCOMPARE(verdict, QString("Error"));
    // The command as it was to run (FFmpeg writes under a hidden name beside the output), then
    // the runner's markers with nothing between them.
    const QStringList lines = log.split('\n');
    // With no parameters the command has two blanks before the output, and the output path starts
    // with the folder and "/.", a hidden name beside the real output.
    QVERIFY2(lines[0].startsWith("ffmpeg -y -i \"" + m_clip +
                                 "\" -map 0:a:0 -map 0:v? -map -0:V? -c:v copy "
                                 "-map_metadata:g 0:g -map_metadata:g 0:s:a:0 " +
                                 droppedStatistics().join(' ') + "  \"" + m_dir.path() + "/."),
             qPrintable(lines[0]));
    // Splitting on line breaks gives two trailing empty strings, so the log ends with two line
    // breaks after the 34 asterisks.
    QCOMPARE(lines.mid(1), (QStringList{"Commencing processing...",
                                        "Processing failed: the program could not be started.",
                                        QString(34, '*'), "", ""}));
    // No file with "nothing" in its name, hidden ones included, may remain after FFmpeg failed to
    // start.
    QVERIFY(QDir(m_dir.path()).entryList({"*nothing*"}, QDir::Files | QDir::Hidden).isEmpty());
}

void TestFFmpegRun::ffmpegBesideTheProgramComesFirst()
{
    QTemporaryDir program;
    const QString real = QStandardPaths::findExecutable("ffmpeg");
#ifdef Q_OS_WIN
    // A link is a shortcut file there. The stand-in notes that it ran and hands over to the real
    // FFmpeg; the search path stays, since FFmpeg's own runtime libraries are found through it.
    const QString startedMark = program.filePath("started");
    const QString beside = standin::make(
        program.path(), "ffmpeg",
        {QByteArray(), "touch " + startedMark.toUtf8() + "\nrun " + real.toUtf8() + "\n"});
    QVERIFY(!beside.isEmpty());
    // findFFmpeg must prefer the executable in the program folder over anything on the search
    // path.
    QCOMPARE(findFFmpeg(program.path()), beside);
    const QString verdict =
        runJob({m_clip, program.filePath("beside.wav"), QString(), program.path()}).verdict();
    QVERIFY(QFileInfo::exists(startedMark));
#else
    const QString beside = program.filePath("ffmpeg");
    // On other systems a link to the real FFmpeg stands beside the program.
    QVERIFY(QFile::link(real, beside));
    QCOMPARE(findFFmpeg(program.path()), beside);

    const QByteArray path = qgetenv("PATH");
    // With PATH emptied, only the link beside the program can run, so an OK verdict proves that it
    // was used.
    qputenv("PATH", "/nonexistent");
    const QString verdict =
        runJob({m_clip, program.filePath("beside.wav"), QString(), program.path()}).verdict();
    qputenv("PATH", path);
#endif
    QCOMPARE(verdict, QString("OK"));
}

void TestFFmpegRun::parametersAreSplitNotExpanded()
{
    const QString out = m_dir.filePath("tagged.mp3");
    QCOMPARE(
        convert(m_clip, out, R"(-ac 1  -metadata title="My $HOME Song" -metadata 'artist=a b')"),
        QString("OK"));
    const QString streams = testmedia::streams(out);
    QVERIFY2(streams.contains("channels=1"), qPrintable(streams));
    // The literal "$HOME" shows no shell expanded it; the line break after it shows the title ends
    // there.
    QVERIFY2(streams.contains("TAG:title=My $HOME Song\n"), qPrintable(streams));
}

void TestFFmpegRun::cutShortRunIsNoSuccess_data()
{
    QTest::addColumn<QString>("how");
    // FFmpeg itself, killed once it has written part of the file.
    QTest::newRow("FFmpeg killed mid-file") << "killed";
    // A disk that fills up: FFmpeg leaves what it wrote and exits with a failure status.
    QTest::newRow("failed exit after writing") << "exit 1";
}

void TestFFmpegRun::cutShortRunIsNoSuccess()
{
    QFETCH(QString, how);
    QTemporaryDir program;
    // The first six letters of the data tags, "FFmpeg" and "failed", keep the two rows' outputs
    // apart.
    const QString out = m_dir.filePath("cut-" + QString(QTest::currentDataTag()).left(6) + ".mp3");
    if (how == "exit 1") {
        QVERIFY(standin::makeFFmpeg(program.path(), {"head -c 100000 /dev/urandom > \"$last\"\n"
                                                     "echo 'No space left on device'\nexit 1\n",
                                                     "write 100000\nout No space left on "
                                                     "device\\n\nexit 1\n"}));
    }
    // Played back at its own speed, the long clip keeps FFmpeg busy for a minute.
    const QString longClip = m_dir.filePath("long.mp4");
    // The 60-second clip is made once and reused by the second row.
    QVERIFY(QFileInfo::exists(longClip) || testmedia::videoWithSound(longClip, 60));
    // Called on each progress report past zero, so the first report after FFmpeg has started
    // writing kills it.
    const auto killFFmpeg = [&](ConvertStep&) {
        // Once FFmpeg has written part of the file, it is killed from outside.
        for (const qint64 pid : testprocesses::runningWith({longClip, " -af arealtime"}))
            testprocesses::kill(pid);
    };
    // The test object is the context, so the kill callback stays connected as long as the test
    // runs.
    const QString verdict =
        runJob({longClip, out, "-af arealtime", program.path()}, this,
               how == "killed" ? std::function<void(ConvertStep&)>(killFFmpeg) : nullptr)
            .verdict();
    // Neither a killed run nor a failed exit counts as a success, and nothing of the partial
    // output, hidden names included, may remain.
    QCOMPARE(verdict, QString("Error"));
    QVERIFY(!QFileInfo::exists(out));
    QVERIFY(QDir(m_dir.path()).entryList({"*cut-*"}, QDir::Files | QDir::Hidden).isEmpty());
}

void TestFFmpegRun::hostileNamesRunNothingButFFmpeg_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("blanks") << "my clip .mp4";
    QTest::newRow("quotes") << "say \"hi\" it's.mp4";
    QTest::newRow("command substitution") << "$(touch PWNED).mp4";
    QTest::newRow("backticks") << "`touch PWNED`.mp4";
    QTest::newRow("separators") << "a; touch PWNED & touch PWNED | x.mp4";
    QTest::newRow("leading dash") << "-y.mp4";
    QTest::newRow("non-ascii") << "Ünïcödé 音楽.mp4";
    QTest::newRow("newline") << "two\nlines.mp4";
}

void TestFFmpegRun::hostileNamesRunNothingButFFmpeg()
{
    QFETCH(QString, name);
#ifdef Q_OS_WIN
    // The data rows holding these characters are skipped there, since such files cannot be created
    // to start with.
    if (name.contains('"') || name.contains('|') || name.contains('\n'))
        QSKIP("Windows file names cannot hold \", | or a line break");
#endif
    QTemporaryDir dir;
    const QString in = dir.filePath(name);
    QVERIFY(QFile::copy(m_clip, in));
    // The output name is derived from the input's, so the awkward characters reach FFmpeg in both
    // paths.
    const QString out = outputPathFor(dir.path(), in, "MP3");
    QCOMPARE(convert(in, out), QString("OK"));
    QVERIFY(QFileInfo(out).size() > 0);
    // The source folder, the program folder and the working directory are where "touch PWNED"
    // would have landed had any part of a name run as a command.
    QVERIFY(!QFileInfo::exists(dir.filePath("PWNED")));
    QVERIFY(!QFileInfo::exists(m_programFolder + "/PWNED"));
    QVERIFY(!QFileInfo::exists(QDir::current().filePath("PWNED")));
}

void TestFFmpegRun::markers_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<bool>("noAudio");
    QTest::addColumn<bool>("invalid");
    const QString noAudio = "Output file #0 does not contain any stream";
    const QString invalid = "x.mkv: Invalid data found when processing input";
    // Ordinary lines carry no marker.
    QTest::newRow("none") << QStringList{"ffmpeg -y", "Stream #0:0"} << false << false;
    QTest::newRow("no audio") << QStringList{"a", noAudio} << true << false;
    // A map to an audio track the source lacks counts as no audio.
    QTest::newRow("no such audio track")
        << QStringList{"Stream map '0:a:1' matches no streams.",
                       "To ignore this, add a trailing '?' to the map."}
        << true << false;
    // A map to a missing video stream is not an audio problem and sets no marker.
    QTest::newRow("no such film") << QStringList{"Stream map '0:v:0' matches no streams."} << false
                                  << false;
    QTest::newRow("invalid") << QStringList{"a", invalid} << false << true;
    // Once a line has set a marker, later lines do not change it: the earlier invalid-input line
    // wins over the later no-audio one.
    QTest::newRow("earlier line decides") << QStringList{invalid, noAudio} << false << true;
    // When both texts share one line, no audio is the one reported.
    QTest::newRow("same line: no audio wins")
        << QStringList{invalid + " " + noAudio} << true << false;
    // The scan also reads the command line echoed into the log, so a file name holding the text
    // sets the marker.
    QTest::newRow("in the command line")
        << QStringList{"ffmpeg -y -vn -i \"Invalid data found when processing input.mp4\""} << false
        << true;
    // The match is case-sensitive: lower-case text sets nothing.
    QTest::newRow("other letter case")
        << QStringList{"invalid data found when processing input"} << false << false;
}

void TestFFmpegRun::markers()
{
    QFETCH(QStringList, lines);
    QFETCH(bool, noAudio);
    QFETCH(bool, invalid);
    const FFmpegMarkers m = scanFFmpegMarkers(lines);
    QCOMPARE(m.noAudio, noAudio);
    QCOMPARE(m.invalidInput, invalid);
}

void TestFFmpegRun::judgeOutput_data()
{
    // before/after: what the output path held before FFmpeg ran and after it ended:
    // "missing", "empty", "folder", "data" (a file), "same" (the file from before, untouched).
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::addColumn<bool>("exitedCleanly");
    QTest::addColumn<bool>("noAudio");
    QTest::addColumn<bool>("invalid");
    QTest::addColumn<QString>("verdict");
    QTest::addColumn<bool>("left"); // whether something is at the output path afterwards
    // A clean exit with a non-empty new file is a success even though a no-audio marker was seen.
    QTest::newRow("data despite a marker") << "missing"
                                           << "data" << true << true << false << "OK" << true;
    QTest::newRow("missing") << "missing"
                             << "missing" << true << false << false << "Error" << false;
    // With no file, the marker decides the cause: no audio gives "(No audio found)", an invalid
    // input gives "(Invalid file)", neither gives a bare "Error".
    QTest::newRow("missing, no audio")
        << "missing"
        << "missing" << false << true << false << "Error (No audio found)" << false;
    QTest::newRow("empty, invalid")
        << "missing"
        << "empty" << false << false << true << "Error (Invalid file)" << false;
    QTest::newRow("empty") << "missing"
                           << "empty" << true << false << false << "Error" << false;
    // A folder at the output path fails the run but is left in place.
    QTest::newRow("folder of that name") << "missing"
                                         << "folder" << true << false << false << "Error" << true;
    // A killed FFmpeg, a full disk: a file is there, but it is cut short.
    QTest::newRow("data but a failed exit")
        << "missing"
        << "data" << false << false << false << "Error" << false;
    QTest::newRow("data but a failed exit, no audio")
        << "missing"
        << "data" << false << true << false << "Error (No audio found)" << false;
    // A file from before that FFmpeg never touched is not this run's work, and stays.
    QTest::newRow("untouched file from before")
        << "data"
        << "same" << true << false << false << "Error" << true;
    QTest::newRow("untouched file from before, failed exit")
        << "data"
        << "same" << false << false << true << "Error (Invalid file)" << true;
    // A file from before that the run replaced is this run's work and counts as a success.
    QTest::newRow("file from before rewritten") << "data"
                                                << "data" << true << false << false << "OK" << true;
}

void TestFFmpegRun::judgeOutput()
{
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(bool, exitedCleanly);
    QFETCH(bool, noAudio);
    QFETCH(bool, invalid);
    QFETCH(QString, verdict);
    QFETCH(bool, left);
    QTemporaryDir dir;
    const QString out = dir.filePath("out.mp3");
    if (before == "data")
        QVERIFY(testfiles::write(out, "old"));
    FFmpegRun run;
    run.exitedCleanly = exitedCleanly;
    // The identity is taken before the "after" state is made, as a real run would take it before
    // FFmpeg starts; for "same" nothing is written, so the identity still matches and the file
    // counts as untouched.
    run.outputBefore = platform::fileIdentity(out);
    if (after == "data")
        QVERIFY(testfiles::write(out, "ID3 new audio"));
    else if (after == "empty")
        QVERIFY(testfiles::write(out, QByteArray()));
    else if (after == "folder")
        QVERIFY(QDir().mkdir(out));
    FFmpegMarkers markers;
    markers.noAudio = noAudio;
    markers.invalidInput = invalid;
    // Across these rows "OK" needs a clean exit and a non-empty file that differs from the one
    // before; otherwise the verdict is an error whose cause comes from the markers.
    QCOMPARE(verdictText(judgeConversion(markers, out, run)), verdict);
    // What this run wrote goes with a failure; a folder or a file from before is not the job's
    // to remove.
    QCOMPARE(QFileInfo::exists(out), left);
    if (after == "same")
        QCOMPARE(testfiles::read(out), QByteArray("old"));
}

void TestFFmpegRun::commandText()
{
    // A format with a cover picture maps the source's pictures but not its films. ID3 holds tags
    // for the whole file only: the audio stream's (its language) fill in.
    const QStringList dropped = droppedStatistics();
    // Empty parameters still leave their gap in the text, hence the two blanks before the output,
    // but add no word to the arguments.
    FFmpegInvocation i = buildFFmpegInvocation("/usr/bin/ffmpeg", "/v/a b.mp4", "", "/o/a b.mp3");
    QCOMPARE(i.commandText,
             QString(R"(ffmpeg -y -i "/v/a b.mp4" -map 0:a:0 -map 0:v? -map -0:V? -c:v copy )"
                     R"(-map_metadata:g 0:g -map_metadata:g 0:s:a:0 )" +
                     dropped.join(' ') + R"(  "/o/a b.mp3")"));
    QCOMPARE(i.arguments, (QStringList({"-y", "-i", "/v/a b.mp4", "-map", "0:a:0", "-map", "0:v?",
                                        "-map", "-0:V?", "-c:v", "copy", "-map_metadata:g", "0:g",
                                        "-map_metadata:g", "0:s:a:0"}) +
                           dropped + QStringList{"/o/a b.mp3"}));
    // A -map_metadata of the user's own is left to decide alone.
    i = buildFFmpegInvocation("ffmpeg", "/v/x.mkv", "-map_metadata -1", "/o/x.wav");
    // With the user's own -map_metadata the command adds neither its metadata mapping nor the
    // dropped statistics.
    QCOMPARE(i.arguments, (QStringList{"-y", "-vn", "-i", "/v/x.mkv", "-map", "0:a:0?",
                                       "-map_metadata", "-1", "/o/x.wav"}));
    // Without one, no video is read at all; the extra arguments come as typed.
    i = buildFFmpegInvocation("ffmpeg", "/v/x.mkv", "-ac 2 -ar 44100", "/o/x.ogg");
    QCOMPARE(i.commandText, QString(R"(ffmpeg -y -vn -i "/v/x.mkv" -map 0:a:0? )" +
                                    dropped.join(' ') + R"( -ac 2 -ar 44100 "/o/x.ogg")"));
    QCOMPARE(i.arguments, (QStringList({"-y", "-vn", "-i", "/v/x.mkv", "-map", "0:a:0?"}) +
                           dropped + QStringList{"-ac", "2", "-ar", "44100", "/o/x.ogg"}));
    // The second track copied as it is: the extra arguments do not apply.
    i = buildFFmpegInvocation("ffmpeg", "/v/x.mkv", "-ac 2", "/o/x.opus", AudioSelection{1, true});
    QCOMPARE(i.arguments,
             (QStringList({"-y", "-vn", "-i", "/v/x.mkv", "-map", "0:a:1?", "-c:a", "copy"}) +
              dropped + QStringList{"/o/x.opus"}));
    // Streams mapped by hand decide alone: no map of the command's own, no picture read.
    i = buildFFmpegInvocation("ffmpeg", "/v/x.mkv", "-map 0:a:1", "/o/x.m4a");
    QCOMPARE(i.arguments, (QStringList({"-y", "-vn", "-i", "/v/x.mkv"}) + dropped +
                           QStringList{"-map", "0:a:1", "/o/x.m4a"}));
    // ADTS keeps tags only in an ID3 block; the second track's tags fill in.
    i = buildFFmpegInvocation("ffmpeg", "/v/x.mkv", "", "/o/x.aac", AudioSelection{1, false});
    // The tail checked is 4 metadata words, the dropped statistics and 3 more words, so it starts
    // 7 + dropped.size() words from the end.
    QCOMPARE(i.arguments.mid(i.arguments.size() - 7 - dropped.size()),
             (QStringList({"-map_metadata:g", "0:g", "-map_metadata:g", "0:s:a:1"}) + dropped +
              QStringList{"-write_id3v2", "1", "/o/x.aac"}));
}

void TestFFmpegRun::argumentsAreSplitLikeAShell_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("empty") << "" << QStringList{};
    // Blanks and tabs alone give no argument, not an empty one.
    QTest::newRow("blanks only") << "  \t " << QStringList{};
    QTest::newRow("words") << " -b:a  128k\t-ac 2 " << QStringList{"-b:a", "128k", "-ac", "2"};
    QTest::newRow("double quotes")
        << R"(-metadata title="A B")" << QStringList{"-metadata", "title=A B"};
    // Inside single quotes every character stays, backslashes and double quotes included.
    QTest::newRow("single quotes keep all") << R"('a "b" \c')" << QStringList{R"(a "b" \c)"};
    // Inside double quotes a backslash escapes a double quote, while "\n" stays as a backslash and
    // a letter.
    QTest::newRow("escapes in double quotes")
        << R"("say \"x\" \n")" << QStringList{R"(say "x" \n)"};
    // Outside quotes a backslash makes the next character plain: an escaped blank joins two words,
    // an escaped "$" stays as it is.
    QTest::newRow("backslash outside quotes") << R"(a\ b \$HOME)" << QStringList{"a b", "$HOME"};
    // A quoted empty string yields an empty argument, unlike blanks.
    QTest::newRow("empty quoted argument") << R"(-x "" y)" << QStringList{"-x", "", "y"};
    QTest::newRow("nothing expanded")
        << "$(rm -rf x) `id` ~ *.mp3" << QStringList{"$(rm", "-rf", "x)", "`id`", "~", "*.mp3"};
    // An unclosed quote is not an error; the quoted text runs to the end of the input.
    QTest::newRow("open quote runs to the end") << R"(-t "a b)" << QStringList{"-t", "a b"};
}

void TestFFmpegRun::argumentsAreSplitLikeAShell()
{
    QFETCH(QString, text);
    QFETCH(QStringList, arguments);
    QCOMPARE(splitArguments(text), arguments);
}

void TestFFmpegRun::argumentsAreOptionsOnly_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("refused"); // the word the reason quotes; empty: accepted
    // Each pair is the typed text and the word the refusal quotes; an empty second part means the
    // text is accepted.
    const QList<QPair<const char*, const char*>> table{
        // What people type.
        {"", ""},
        {"-b:a 192k", ""},
        {"-ar 48000 -ac 2", ""},
        {"-q:a 2", ""},
        {"-map 0:a:1", ""},
        {"-map_metadata -1", ""},
        {"-map -0:V? -map 0:a", ""},
        {R"(-metadata title="x y")", ""},
        {R"(-af "volume=2")", ""},
        {"-c:a libopus -vbr on -compression_level 8", ""},
        {"-vn -sn -dn -shortest -hide_banner -nostdin -nostats -copyts -bitexact -ac 1", ""},
        {"-metadata:s:a:0 language=eng", ""},
        // A second output.
        {"-b:a 192k /music/existing.mp3", "/music/existing.mp3"},
        {"-vn existing.mp3", "existing.mp3"},
        {"-shortest -", "-"},
        {"-ac 2 -ar", ""}, // FFmpeg itself says the value is missing
        // What FFmpeg alone would decide: a format, an input, overwriting.
        {"-f wav", "-f"},
        {"-b:a 96k -f:a wav", "-f:a"},
        {"-i /videos/other.mp4", "-i"},
        {"-y", "-y"},
        {"-n", "-n"},
        {"-ac 1 -y", "-y"},
        // Also where they would stand as a value: an option FFmpeg takes for a switch (or one
        // it does not know) leaves them to stand as options of their own.
        {"-metadata -i /videos/other.mp4", "-i"},
        {"-1 -y", "-y"},
        {"-unknown -f:a wav", "-f:a"},
        // Pipes, also as an option's value.
        {"pipe:1", "pipe:1"},
        {"-progress pipe:1", "pipe:1"},
        {"-metadata comment=pipe:2", "comment=pipe:2"},
        // Files written or read besides the output.
        {"-progress /tmp/progress.txt", "-progress"},
        {"-attach /etc/passwd", "-attach"},
        {"-vstats_file /tmp/stats", "-vstats_file"},
    };
    for (const auto& [text, refused] : table)
        QTest::newRow(*text ? text : "(nothing)") << QString(text) << QString(refused);
}

void TestFFmpegRun::argumentsAreOptionsOnly()
{
    QFETCH(QString, text);
    QFETCH(QString, refused);
    // A refusal starts with the offending word in double quotes, e.g. "-i /videos/other.mp4" gives
    // a reason starting with "-i" in quotes, and for "-metadata comment=pipe:2" the quoted word is
    // the whole value.
    const QString problem = audioArgumentsProblem(splitArguments(text));
    if (refused.isEmpty())
        QCOMPARE(problem, QString());
    else
        QVERIFY2(problem.startsWith('"' + refused + '"'), qPrintable(problem));
}

QTEST_GUILESS_MAIN(TestFFmpegRun)
#include "test_ffmpegrun.moc"
