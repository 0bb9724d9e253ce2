/*
 * Tests the job that extracts audio from a video with ffmpeg, both end to end and piece by piece.
 * Whole runs go through convert(), which builds an FFmpegConversion, runs it with RunConversion
 * and returns the verdict text ("OK" or an "Error" form), plus the log if asked. initTestCase must
 * run first, because it makes the empty program folder and the clip with video and sound that most
 * runs convert. The other tests call the pieces directly. ScanFFmpegMarkers finds failure markers
 * in ffmpeg's lines, JudgeConversion turns the markers and the output file into a verdict,
 * BuildFFmpegInvocation builds the logged command text and argument list, and SplitArguments
 * splits the user's parameter text. Tests that hide ffmpeg change PATH and put it back right after
 * the run.
 */
#include "ffmpegjob.h"
#include "outputnaming.h"
#include "testfiles.h"
#include "testmedia.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

class TestFFmpegJob : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void everyProfileGivesAudio_data();
    void everyProfileGivesAudio();
    void failuresNameTheirCause_data();
    void failuresNameTheirCause();
    void missingFFmpegIsAnError();
    void ffmpegBesideTheProgramComesFirst();
    void parametersAreSplitNotExpanded();
    void hostileNamesRunNothingButFFmpeg_data();
    void hostileNamesRunNothingButFFmpeg();
    void markers_data();
    void markers();
    void judgeOutput_data();
    void judgeOutput();
    void commandText();
    void splitArguments_data();
    void splitArguments();

private:
    // Runs one conversion with m_programFolder as the program's folder and returns RunConversion's
    // verdict. That folder holds no ffmpeg, so one must be found elsewhere, as the PATH tests
    // show. When log is given, it receives the conversion log's text.
    QString convert(const QString& in, const QString& out, const QString& parameters = QString(),
                    QString* log = nullptr);

    // Holds every shared file and lives as long as the test object, so the clip made once stays
    // available to every test.
    QTemporaryDir m_dir;
    // Stays empty, so a run can find ffmpeg only through PATH unless a test supplies its own
    // program folder.
    QString m_programFolder; // where the program would sit: no ffmpeg in it
    // Path of the clip with video and sound that initTestCase generates.
    QString m_clip;
};

void TestFFmpegJob::initTestCase()
{
    m_programFolder = m_dir.filePath("program");
    QVERIFY(QDir().mkpath(m_programFolder));
    m_clip = m_dir.filePath("clip.mp4");
    // Setup stops here if the clip cannot be made, since every later run that converts m_clip
    // would otherwise fail for that reason alone.
    QVERIFY(testmedia::videoWithSound(m_clip));
}

QString TestFFmpegJob::convert(const QString& in, const QString& out, const QString& parameters,
                               QString* log)
{
    FFmpegConversion conversion(in, out, parameters, m_programFolder);
    const QString verdict = RunConversion(conversion);
    if (log)
        *log = conversion.log().text();
    return verdict;
}

void TestFFmpegJob::everyProfileGivesAudio_data()
{
    QTest::addColumn<QString>("profile");
    // The profile name is both the data tag and the profile given to OutputPathFor, whose
    // extension is the name lowered: "OGG" gives ".../clip.ogg".
    for (const char* p :
         {"MP3", "WMA", "FLAC", "WAV", "AIFF", "AAC", "M4A", "OGG", "OPUS", "AC3", "EAC3"})
        QTest::newRow(p) << p;
}

void TestFFmpegJob::everyProfileGivesAudio()
{
    QFETCH(QString, profile);
    const QString out = OutputPathFor(m_dir.path(), m_clip, profile);
    // The output keeps the source's base name and lands in the folder given.
    QVERIFY(out.endsWith("/clip." + profile.toLower()));
    QCOMPARE(convert(m_clip, out), QString("OK"));
    const QString streams = testmedia::streams(out);
    // The stream listing is printed on failure, so the actual stream types show up in the report.
    QVERIFY2(streams.contains("codec_type=audio"), qPrintable(streams));
    // The video stream must be dropped and only audio kept.
    QVERIFY(!streams.contains("codec_type=video"));
}

void TestFFmpegJob::failuresNameTheirCause_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("verdict");
    // Only the two inputs that ffmpeg can describe get a cause in parentheses; a source that does
    // not exist gives the bare "Error".
    QTest::newRow("video without sound") << "silent"
                                         << "Error (No audio found)";
    QTest::newRow("garbage") << "garbage"
                             << "Error (Invalid file)";
    QTest::newRow("missing source") << "missing"
                                    << "Error";
}

void TestFFmpegJob::failuresNameTheirCause()
{
    QFETCH(QString, kind);
    QFETCH(QString, verdict);
    const QString in = m_dir.filePath(kind + ".mkv");
    // The "missing" kind creates nothing, so ffmpeg is handed a path that does not exist.
    if (kind == "silent")
        QVERIFY(testmedia::videoWithoutSound(in));
    else if (kind == "garbage")
        QVERIFY(testfiles::write(in, QByteArray(4096, '\x5a') + "not a video"));
    const QString out = m_dir.filePath(kind + ".mp3");
    QCOMPARE(convert(in, out), verdict);
    // A failed conversion must not leave an output file behind.
    QVERIFY(!QFileInfo::exists(out));
}

void TestFFmpegJob::missingFFmpegIsAnError()
{
    // PATH is put back right after the run and before any check, because a failed QCOMPARE returns
    // at once and would leave later tests unable to find ffmpeg.
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", "/nonexistent");
    QString log;
    const QString out = m_dir.filePath("nothing.mp3");
    const QString verdict = convert(m_clip, out, QString(), &log);
    qputenv("PATH", path);
    QCOMPARE(verdict, QString("Error"));
    // The log is compared whole: first the command text with empty parameters, which leaves two
    // blanks between the quoted paths, then the fixed lines the job writes, a row of asterisks and
    // a blank line.
    QCOMPARE(log, "ffmpeg -y -vn -i \"" + m_clip + "\"  \"" + out +
                      "\"\nCommencing processing...\nProcessing completed successfully.\n" +
                      QString(34, '*') + "\n\n");
}

void TestFFmpegJob::ffmpegBesideTheProgramComesFirst()
{
    QTemporaryDir program;
    // A link to the ffmpeg found on PATH is placed in a fresh folder that stands for the program's
    // folder, and FindFFmpeg must prefer it.
    QVERIFY(QFile::link(QStandardPaths::findExecutable("ffmpeg"), program.filePath("ffmpeg")));
    QCOMPARE(FindFFmpeg(program.path()), program.filePath("ffmpeg"));

    const QByteArray path = qgetenv("PATH");
    // With PATH pointing nowhere, the run can succeed only through the link beside the program.
    qputenv("PATH", "/nonexistent");
    FFmpegConversion conversion(m_clip, program.filePath("beside.wav"), QString(), program.path());
    const QString verdict = RunConversion(conversion);
    // PATH is restored before the check so that a failure cannot leave it broken.
    qputenv("PATH", path);
    QCOMPARE(verdict, QString("OK"));
}

void TestFFmpegJob::parametersAreSplitNotExpanded()
{
    const QString out = m_dir.filePath("tagged.mp3");
    QCOMPARE(
        convert(m_clip, out, R"(-ac 1  -metadata title="My $HOME Song" -metadata 'artist=a b')"),
        QString("OK"));
    const QString streams = testmedia::streams(out);
    // "-ac 1" arriving as two separate arguments makes the output mono.
    QVERIFY2(streams.contains("channels=1"), qPrintable(streams));
    QVERIFY2(streams.contains("TAG:title=My $HOME Song\n"), qPrintable(streams));
}

void TestFFmpegJob::hostileNamesRunNothingButFFmpeg_data()
{
    QTest::addColumn<QString>("name");
    // These names would do harm if the command passed through a shell or if ffmpeg read a name as
    // an option. Several rows try to create a file named PWNED, and the leading-dash name must
    // still be taken as a file.
    QTest::newRow("blanks") << "my clip .mp4";
    QTest::newRow("quotes") << "say \"hi\" it's.mp4";
    QTest::newRow("command substitution") << "$(touch PWNED).mp4";
    QTest::newRow("backticks") << "`touch PWNED`.mp4";
    QTest::newRow("separators") << "a; touch PWNED & touch PWNED | x.mp4";
    QTest::newRow("leading dash") << "-y.mp4";
    QTest::newRow("non-ascii") << "Ünïcödé 音楽.mp4";
    QTest::newRow("newline") << "two\nlines.mp4";
}

void TestFFmpegJob::hostileNamesRunNothingButFFmpeg()
{
    QFETCH(QString, name);
    // Each row gets its own folder, so the names never clash and any stray PWNED lands in a place
    // that is checked.
    QTemporaryDir dir;
    const QString in = dir.filePath(name);
    // The clip is copied under the row's name, so only the name differs from a normal run.
    QVERIFY(QFile::copy(m_clip, in));
    const QString out = OutputPathFor(dir.path(), in, "MP3");
    QCOMPARE(convert(in, out), QString("OK"));
    QVERIFY(QFileInfo(out).size() > 0);
    // PWNED is looked for in the three places a shell command could have run: the row's folder,
    // the program folder and the current folder.
    QVERIFY(!QFileInfo::exists(dir.filePath("PWNED")));
    QVERIFY(!QFileInfo::exists(m_programFolder + "/PWNED"));
    QVERIFY(!QFileInfo::exists(QDir::current().filePath("PWNED")));
}

void TestFFmpegJob::markers_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<bool>("noAudio");
    QTest::addColumn<bool>("invalid");
    // These are the two texts the scan looks for: ffmpeg's report of an output with no stream, and
    // of input it cannot read.
    const QString noAudio = "Output file #0 does not contain any stream";
    const QString invalid = "x.mkv: Invalid data found when processing input";
    QTest::newRow("none") << QStringList{"ffmpeg -y", "Stream #0:0"} << false << false;
    QTest::newRow("no audio") << QStringList{"a", noAudio} << true << false;
    QTest::newRow("invalid") << QStringList{"a", invalid} << false << true;
    // When the markers sit on different lines, only the first line holding one counts, so invalid
    // followed by no audio reports invalid alone.
    QTest::newRow("earlier line decides") << QStringList{invalid, noAudio} << false << true;
    // When one line holds both markers, no audio is the one reported.
    QTest::newRow("same line: no audio wins")
        << QStringList{invalid + " " + noAudio} << true << false;
    // A marker counts wherever it appears in a line, even inside the file name of the echoed
    // command.
    QTest::newRow("in the command line")
        << QStringList{"ffmpeg -y -vn -i \"Invalid data found when processing input.mp4\""} << false
        << true;
    // The match is case-sensitive, so a lower-case marker is not found.
    QTest::newRow("other letter case")
        << QStringList{"invalid data found when processing input"} << false << false;
}

void TestFFmpegJob::markers()
{
    QFETCH(QStringList, lines);
    QFETCH(bool, noAudio);
    QFETCH(bool, invalid);
    const FFmpegMarkers m = ScanFFmpegMarkers(lines);
    QCOMPARE(m.noAudio, noAudio);
    QCOMPARE(m.invalidInput, invalid);
}

void TestFFmpegJob::judgeOutput_data()
{
    QTest::addColumn<QString>("output"); // "missing", "empty", "folder" or "data"
    QTest::addColumn<bool>("noAudio");
    QTest::addColumn<bool>("invalid");
    QTest::addColumn<QString>("verdict");
    // Output that holds data is "OK" whatever the markers say. Otherwise no audio or invalid input
    // picks the cause, no marker gives the bare "Error", and a folder at the output path counts as
    // no output.
    QTest::newRow("data despite a marker") << "data" << true << false << "OK";
    QTest::newRow("missing") << "missing" << false << false << "Error";
    QTest::newRow("missing, no audio") << "missing" << true << false << "Error (No audio found)";
    QTest::newRow("empty, invalid") << "empty" << false << true << "Error (Invalid file)";
    QTest::newRow("empty") << "empty" << false << false << "Error";
    QTest::newRow("folder of that name") << "folder" << false << false << "Error";
}

void TestFFmpegJob::judgeOutput()
{
    QFETCH(QString, output);
    QFETCH(bool, noAudio);
    QFETCH(bool, invalid);
    QFETCH(QString, verdict);
    QTemporaryDir dir;
    const QString out = dir.filePath("out.mp3");
    // Shapes the output path as the row asks; "missing" leaves nothing there.
    if (output == "data")
        QVERIFY(testfiles::write(out, "ID3"));
    else if (output == "empty")
        QVERIFY(testfiles::write(out, QByteArray()));
    else if (output == "folder")
        QVERIFY(QDir().mkdir(out));
    // The markers are set by hand, so JudgeConversion is tested without running ffmpeg.
    FFmpegMarkers markers;
    markers.noAudio = noAudio;
    markers.invalidInput = invalid;
    QCOMPARE(JudgeConversion(markers, out), verdict);
    // An empty file is not left behind; a folder is not the job's to remove.
    QCOMPARE(QFileInfo::exists(out), output == "data" || output == "folder");
}

void TestFFmpegJob::commandText()
{
    // The command text names the program "ffmpeg" even when given a full path, quotes both paths,
    // and keeps one blank for the empty parameters, giving two blanks. The argument list holds the
    // paths unquoted and nothing for the parameters.
    FFmpegInvocation i = BuildFFmpegInvocation("/usr/bin/ffmpeg", "/v/a b.mp4", "", "/o/a b.mp3");
    QCOMPARE(i.commandText, QString(R"(ffmpeg -y -vn -i "/v/a b.mp4"  "/o/a b.mp3")"));
    QCOMPARE(i.arguments, (QStringList{"-y", "-vn", "-i", "/v/a b.mp4", "/o/a b.mp3"}));
    // The parameters are split into separate arguments placed between the input path and the
    // output path.
    i = BuildFFmpegInvocation("ffmpeg", "/v/x.mkv", "-ac 2 -ar 44100", "/o/x.ogg");
    QCOMPARE(i.commandText, QString(R"(ffmpeg -y -vn -i "/v/x.mkv" -ac 2 -ar 44100 "/o/x.ogg")"));
    QCOMPARE(i.arguments,
             (QStringList{"-y", "-vn", "-i", "/v/x.mkv", "-ac", "2", "-ar", "44100", "/o/x.ogg"}));
}

void TestFFmpegJob::splitArguments_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("arguments");
    // Blanks and tabs separate words. Double quotes allow a backslash before a quote but keep "\n"
    // as two characters, and single quotes keep everything. A backslash outside quotes takes the
    // next character as it is, "" gives an empty argument, and an unclosed quote runs to the end.
    QTest::newRow("empty") << "" << QStringList{};
    QTest::newRow("blanks only") << "  \t " << QStringList{};
    QTest::newRow("words") << " -b:a  128k\t-ac 2 " << QStringList{"-b:a", "128k", "-ac", "2"};
    QTest::newRow("double quotes")
        << R"(-metadata title="A B")" << QStringList{"-metadata", "title=A B"};
    QTest::newRow("single quotes keep all") << R"('a "b" \c')" << QStringList{R"(a "b" \c)"};
    QTest::newRow("escapes in double quotes")
        << R"("say \"x\" \n")" << QStringList{R"(say "x" \n)"};
    QTest::newRow("backslash outside quotes") << R"(a\ b \$HOME)" << QStringList{"a b", "$HOME"};
    QTest::newRow("empty quoted argument") << R"(-x "" y)" << QStringList{"-x", "", "y"};
    // "$(", backticks, "~" and "*" are passed on as they are, split only at blanks.
    QTest::newRow("nothing expanded")
        << "$(rm -rf x) `id` ~ *.mp3" << QStringList{"$(rm", "-rf", "x)", "`id`", "~", "*.mp3"};
    QTest::newRow("open quote runs to the end") << R"(-t "a b)" << QStringList{"-t", "a b"};
}

void TestFFmpegJob::splitArguments()
{
    QFETCH(QString, text);
    QFETCH(QStringList, arguments);
    QCOMPARE(SplitArguments(text), arguments);
}

QTEST_GUILESS_MAIN(TestFFmpegJob)
#include "test_ffmpegjob.moc"
