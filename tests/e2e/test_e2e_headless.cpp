// The command without a window, run as a script or a server would: no display at all.

#include "testfiles.h"
#include "testmedia.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

// A stand-in for FFmpeg that starts writing and then works for ten minutes.
const char kSlowFFmpeg[] = "#!/bin/sh\n"
                           "for last; do :; done\n"
                           "printf 'partial audio' > \"$last\"\n"
                           "echo started >> \"$TW_STANDIN_LOG\"\n"
                           "exec sleep 600\n";

// A stand-in for FFmpeg that starts writing, then waits for its go-ahead ("$TW_GO" and its
// number among the runs) and fails.
const char kWaitingFFmpeg[] = "#!/bin/sh\n"
                              "for last; do :; done\n"
                              "printf 'partial audio' > \"$last\"\n"
                              "echo started >> \"$TW_STANDIN_LOG\"\n"
                              "n=$(wc -l < \"$TW_STANDIN_LOG\")\n"
                              "while [ ! -e \"$TW_GO$n\" ]; do sleep 0.05; done\n"
                              "exit 1\n";

// Appends, piece by piece, a video to two files: the first reopened for every piece (as a
// downloader resuming does), the second held open throughout and written to just before the
// first each time, so that it never stands still for less time; then holds the second open until
// a line arrives on standard input.
const char kSlowWriter[] =
    "src=$1; reopened=$2; held=$3\n"
    "exec 3>\"$held\"\n"
    "piece=$(( ($(stat -c %s \"$src\") + 7) / 8 ))\n"
    "for i in 0 1 2 3 4 5 6 7; do\n"
    "  dd if=\"$src\" bs=$piece skip=$i count=1 status=none >&3\n"
    "  dd if=\"$src\" bs=$piece skip=$i count=1 status=none >> \"$reopened\"\n"
    "  sleep 0.5\n"
    "done\n"
    "echo written\n"
    "read line\n"
    "exec 3>&-\n"
    "echo closed\n";

// The lines of --json output, each parsed; an empty list when any is not a JSON object.
QList<QJsonObject> jsonLines(const QByteArray& out)
{
    // Collects the parsed objects in output order. Splitting on '\n' leaves an empty last piece
    // after the final newline: "{\"a\":1}\n{\"b\":2}\n" gives three pieces, the last empty, and so
    // two objects.
    QList<QJsonObject> objects;
    for (const QByteArray& line : out.split('\n')) {
        // Blank pieces come from the trailing newline or from empty lines. They are passed over
        // rather than counted as malformed.
        if (line.isEmpty())
            continue;
        // The error is filled in by fromJson. It is checked, not the document, because a failed
        // parse also gives a null document.
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(line, &error);
        // One bad line, or a line that holds an array or a bare value, empties the whole result
        // instead of leaving it partial. Callers that compare the count with the number of
        // newlines therefore notice it. While output is still arriving, a half-written last line
        // also lands here, so a retrying check simply sees nothing until the line is complete.
        if (error.error != QJsonParseError::NoError || !document.isObject())
            return {};
        // Appended in the order the program wrote them, which the tests rely on for first() and
        // last().
        objects << document.object();
    }
    return objects;
}

// The events about one source (or path), in order.
QList<QJsonObject> eventsOf(const QList<QJsonObject>& events, const QString& path)
{
    // Events are matched on either key because verdicts and progress name a "source", while what
    // the search leaves out is named by "path" (see the skipped event checked further down).
    QList<QJsonObject> found;
    for (const QJsonObject& event : events) {
        // An event without either key gives an empty string here. It matches only when the path
        // asked for is empty.
        if (event.value("source").toString() == path || event.value("path").toString() == path)
            found << event;
    }
    // The relative order of the matching events is kept, so first() is the start and last() the
    // verdict.
    return found;
}

// The outcome of one finished run of the program. It is filled in by TestE2EHeadless::run.
struct Run
{
    // Stays -1 when the run timed out or ended by a signal, so an exit-code comparison fails
    // instead of passing on a stale value.
    int exitCode = -1;
    // Everything written to standard output: the verdict lines, or the JSON events with --json.
    QByteArray out;
    // Everything written to standard error: usage errors, warnings and the closing summary line.
    QByteArray err;
};

} // namespace

// Runs the program as a separate process for each case and judges it only by its exit status, its
// two output streams and the files it leaves behind.
class TestE2EHeadless : public QObject
{
    Q_OBJECT

private slots:
    // Copies the program into a folder of its own, so the tests that rely on settings use copies
    // elsewhere and this one runs with no settings file beside it.
    void initTestCase();
    void convertsFilesAndFoldersWithAVerdictLineEach();
    // Each _data slot fills the table for the slot of the same name without the suffix. QTest runs
    // that slot once for each row.
    void usageErrors_data();
    void usageErrors();
    void partAndSplitMistakesNameTheOption_data();
    void partAndSplitMistakesNameTheOption();
    void aPartEndingWhereItStartsIsRefused();
    void chaptersAndPartsHaveALineEach();
    void aCollectionRunTwiceMakesOnlyWhatIsNew();
    // Expects the exact version line, so it has to change together with the program's version.
    void helpAndVersionNeedNoDisplay();
    void defaultsComeFromTheSettingsWhichStayUntouched();
    void destinationIsCheckedBeforeAnythingRuns_data();
    void destinationIsCheckedBeforeAnythingRuns();
    void interruptStopsCleanly_data();
    void interruptStopsCleanly();
    void everyPathMissingFails();
    void helpAndVersionWorkAnywhere_data();
    void helpAndVersionWorkAnywhere();
    void whatTheSearchLeftOutIsNamed();
    void closedOutputStopsCleanly();
    void jobsStayWithinTheOpenFileLimit();
    void interruptDuringSearchEndsAtOnce_data();
    void interruptDuringSearchEndsAtOnce();
    void terminalShowsTimeLeft();
    void jsonLinesTellEveryEvent();
    void relativePathsStartFromTheCurrentFolder();
    void aStoredTemplateWithAnUnknownFieldIsRefused();
    void watchConvertsFilesOnceComplete();

private:
    // The environment for every run of the program: no display, and a home inside the scratch
    // folder.
    QProcessEnvironment environment() const;
    // Runs the program to completion and returns its exit code and its output. An openFileLimit
    // above zero caps the descriptors of the child only, and an empty program or folder means the
    // shared copy or the scratch folder.
    Run run(const QStringList& arguments, const QString& program = QString(), int openFileLimit = 0,
            const QString& workingFolder = QString());
    // A copy of the program in a folder of its own with a stand-in FFmpeg beside it.
    QString programWithStandIn(const QString& folder, const char* script);

    // The scratch folder for everything the tests make. It is removed when the test object goes.
    QTemporaryDir m_dir;
    // The shared copy of the program, used whenever a test gives no program of its own.
    QString m_program;
    // The source with sound used by most tests. Several outputs are expected to be named after its
    // base name, clip.
    QString m_clip;
};

// Runs once, before any test. Every later slot relies on the copy and on the clip made here.
void TestE2EHeadless::initTestCase()
{
    // The folder has to exist first, because QFile::copy makes no folders.
    QVERIFY(QDir().mkpath(m_dir.filePath("app")));
    // Named the same as the program itself, since the usage and error messages the tests expect
    // begin with "tonewright".
    m_program = m_dir.filePath("app/tonewright");
    // QFile::copy refuses to overwrite, which is fine because the scratch folder starts empty.
    QVERIFY(QFile::copy(TONEWRIGHT_EXE, m_program));
    m_clip = m_dir.filePath("clip.mp4");
    // Made with FFmpeg through the test media helper. Its length is whatever the helper gives by
    // default.
    QVERIFY(testmedia::videoWithSound(m_clip));
}

// The same environment is used by run and by the tests that start a QProcess themselves, so every
// start is equally headless.
QProcessEnvironment TestE2EHeadless::environment() const
{
    // No display of any kind: the command must not need one.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // With neither X11 nor Wayland named, any attempt by the program to open a display would fail.
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    // Removed as well, so no platform (offscreen included) is forced on the program from outside.
    env.remove("QT_QPA_PLATFORM");
    // Keeps the user's own home folder and settings out of reach. The relative-path test expects
    // "~/tilde" to land in this folder.
    env.insert("HOME", m_dir.filePath("home"));
    // Set next to HOME so that a configuration path read through XDG also stays inside the scratch
    // folder.
    env.insert("XDG_CONFIG_HOME", m_dir.filePath("home/.config"));
    return env;
}

// Blocks until the program ends or two minutes have passed. Both output streams are read only at
// the end.
Run TestE2EHeadless::run(const QStringList& arguments, const QString& program, int openFileLimit,
                         const QString& workingFolder)
{
    QProcess process;
    // Only a positive limit installs the modifier. Zero, the default, leaves the inherited limit
    // alone.
    if (openFileLimit > 0) {
        // The modifier runs in the child after fork and before exec, so only the program is
        // limited, never the test.
        process.setChildProcessModifier([openFileLimit] {
            // The soft and hard limits are set equal, so the program cannot raise its own limit
            // past this value. With 24, for instance, it has 24 descriptors in all.
            const rlimit limit = {rlim_t(openFileLimit), rlim_t(openFileLimit)};
            ::setrlimit(RLIMIT_NOFILE, &limit);
        });
    }
    // Applied before start; a QProcess takes its environment at the moment it starts.
    process.setProcessEnvironment(environment());
    // Relative paths among the arguments, and the default destination, resolve from this folder.
    process.setWorkingDirectory(workingFolder.isEmpty() ? m_dir.path() : workingFolder);
    // An empty standard input, so the program never waits for a line from the test.
    process.setStandardInputFile(QProcess::nullDevice());
    // An empty program means the shared copy, while tests that need a settings file pass their own
    // copy.
    process.start(program.isEmpty() ? m_program : program, arguments);
    Run result;
    // Two minutes leaves room for real conversions. A hang is killed and reaped, and the default
    // Run (exit code -1, nothing read) is returned.
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        return result;
    }
    // A crash exit gives -1 rather than whatever exitCode() reports, which has no meaning after a
    // crash.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    // Read after the program has ended. QProcess keeps the output buffered until then.
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    // Returned by value; the buffers go with it.
    return result;
}

// Makes a program folder in which an executable script named ffmpeg sits beside the copy. The
// tests that use it then watch that script's log.
QString TestE2EHeadless::programWithStandIn(const QString& folder, const char* script)
{
    // The return values of these setup steps are not checked here. A failure shows up later, in
    // the test's own checks.
    QDir().mkpath(folder);
    // The copy is named like the real program, so its messages begin the same way.
    const QString copy = folder + "/tonewright";
    QFile::copy(TONEWRIGHT_EXE, copy);
    // Writes the given shell script under the name ffmpeg, beside the copy.
    testfiles::write(folder + "/ffmpeg", script);
    ::chmod(QFile::encodeName(folder + "/ffmpeg").constData(), 0755);
    // The copy's path goes to run or to QProcess::start as the program to start.
    return copy;
}

// Converts a folder tree, a single file and a broken file in one batch, then checks the verdict
// lines, the summary line and the files left behind.
void TestE2EHeadless::convertsFilesAndFoldersWithAVerdictLineEach()
{
    // The folder's files sit at two depths, and both have to be found.
    const QString in = m_dir.filePath("in");
    QVERIFY(QDir().mkpath(in + "/sub"));
    // The space and the number in the name have to pass into the output name unchanged.
    QVERIFY(QFile::copy(m_clip, in + "/clip 10.mp4"));
    // Found in a subfolder and with another extension, yet it goes straight into the destination
    // because --keep-folders is not given.
    QVERIFY(QFile::copy(m_clip, in + "/sub/clip 2.mkv"));
    // Not media, so it gets no line: four lines are expected for five files.
    QVERIFY(testfiles::write(in + "/notes.txt", "not media"));
    const QString garbage = m_dir.filePath("garbage.avi");
    // A file with a video extension whose content is 3000 identical bytes, so FFmpeg cannot read
    // it. It gives the one failure.
    QVERIFY(testfiles::write(garbage, QByteArray(3000, '\x13')));
    // The destination, which has to exist beforehand for the leftover below.
    const QString out = m_dir.filePath("out-ogg");
    // What a conversion killed earlier left there goes when the batch starts.
    QVERIFY(QDir().mkpath(out));
    // Named like the hidden temporary file of an earlier conversion. The listing below, hidden
    // files included, shows that the batch removed it.
    QVERIFY(testfiles::write(out + "/.clip.tonewright-abcd1234.ogg", "abandoned"));

    // Two jobs at once, so the order of the lines is not fixed. The checks look lines up with
    // contains rather than by position.
    const Run result = run({"--convert", "--profile", "ogg", "--destination", out, "--jobs", "2",
                            in, m_clip, garbage});
    // One failure out of four gives status 1, as the later full success gives 0.
    QCOMPARE(result.exitCode, 1);
    const QStringList lines = QString::fromUtf8(result.out).split('\n', Qt::SkipEmptyParts);
    // Three OK lines and one error. notes.txt is not counted.
    QCOMPARE(lines.size(), 4);
    // Columns: verdict, source, output. The output keeps the source's base name and takes the ogg
    // extension.
    QVERIFY(lines.contains("OK\t" + in + "/clip 10.mp4\t" + out + "/clip 10.ogg"));
    QVERIFY(lines.contains("OK\t" + in + "/sub/clip 2.mkv\t" + out + "/clip 2.ogg"));
    QVERIFY(lines.contains("OK\t" + m_clip + "\t" + out + "/clip.ogg"));
    // A line that is not OK gives the reason in a fourth column, on one line.
    const QStringList failed = lines.filter("Error (Invalid file)\t" + garbage + "\t\t");
    QCOMPARE(failed.size(), 1);
    // Exactly three tabs, so four columns: any tab inside the reason would add a fifth.
    QCOMPARE(failed[0].count('\t'), 3);
    // The reason has to be more than a token of one to three characters.
    QVERIFY2(failed[0].section('\t', 3).size() > 3, qPrintable(failed[0]));
    // The run ends with a summary.
    QVERIFY2(QRegularExpression("(^|\n)3 converted, 1 failed, 0 skipped in 0:\\d\\d\n$")
                 .match(QString::fromUtf8(result.err))
                 .hasMatch(),
             result.err.constData());
    // One output is probed to show that an audio stream was actually written.
    QVERIFY(testmedia::streams(out + "/clip 2.ogg").contains("codec_type=audio"));
    // Hidden files are listed too, so neither a leftover nor a temporary file may remain. The
    // listing is sorted by name, so "clip 10.ogg" comes before "clip 2.ogg" because '1' sorts
    // before '2'.
    QCOMPARE(QDir(out).entryList(QDir::Files | QDir::Hidden),
             (QStringList{"clip 10.ogg", "clip 2.ogg", "clip.ogg"}));

    // Every file converted: status 0; an existing output is never overwritten.
    const Run again = run({"--convert", "--profile", "OGG", "--destination", out, m_clip});
    // The profile name is accepted in capitals too.
    QCOMPARE(again.exitCode, 0);
    // clip.ogg is already there, so the new output becomes "clip (2).ogg" and the first file stays
    // as it was.
    QCOMPARE(again.out, ("OK\t" + m_clip + "\t" + out + "/clip (2).ogg\n").toUtf8());
}

// Rows of arguments the parser has to refuse before anything is converted.
void TestE2EHeadless::usageErrors_data()
{
    // One column: the full argument list given to the program.
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("nothing to convert") << QStringList{"--convert"};
    QTest::newRow("unknown option") << QStringList{"--convert", "--fast", "a.mp4"};
    QTest::newRow("unknown profile") << QStringList{"--convert", "--profile", "MP4", "a.mp4"};
    QTest::newRow("no jobs") << QStringList{"--convert", "--jobs", "0", "a.mp4"};
    QTest::newRow("jobs not a number") << QStringList{"--convert", "--jobs", "two", "a.mp4"};
    // An option at the end with no value after it. The same case appears below for --loudness.
    QTest::newRow("option without value") << QStringList{"--convert", "a.mp4", "--destination"};
    QTest::newRow("unknown tracks") << QStringList{"--convert", "--tracks", "2", "a.mp4"};
    // A target value the program refuses.
    QTest::newRow("loudness too loud") << QStringList{"--convert", "--loudness", "-3", "a.mp4"};
    QTest::newRow("loudness a word") << QStringList{"--convert", "--loudness", "loud", "a.mp4"};
    QTest::newRow("loudness without value") << QStringList{"--convert", "a.mp4", "--loudness"};
}

// Each row is a usage mistake: status 2, a pointer to --help on standard error, and nothing on
// standard output.
void TestE2EHeadless::usageErrors()
{
    QFETCH(QStringList, arguments);
    const Run result = run(arguments);
    // Status 2 keeps a usage error apart from status 1, which means a source failed.
    QCOMPARE(result.exitCode, 2);
    QVERIFY2(result.err.contains("--help"), result.err.constData());
    // No source got a verdict, so standard output stays empty.
    QVERIFY(result.out.isEmpty());
}

// Mistakes in the part, split, name and watch options. Each message names the option concerned and
// the value it got.
void TestE2EHeadless::partAndSplitMistakesNameTheOption_data()
{
    QTest::addColumn<QStringList>("arguments");
    // The expected message, placed after "tonewright: " at the start of standard error.
    QTest::addColumn<QString>("says");
    // The wording shared by every --from and --to value that is not a time.
    const QString times = "takes a time as h:mm:ss.fff, m:ss or seconds";
    QTest::newRow("split unknown") << QStringList{"--convert", "--split", "tracks", "a.mp4"}
                                   << "--split takes none or chapters, not 'tracks'";
    QTest::newRow("split without value")
        << QStringList{"--convert", "a.mp4", "--split"} << "--split needs none or chapters";
    QTest::newRow("from a word") << QStringList{"--convert", "--from", "soon", "a.mp4"}
                                 << "--from " + times;
    // A field above 59 does not make a time.
    QTest::newRow("from minutes past 59")
        << QStringList{"--convert", "--from", "1:75", "a.mp4"} << "--from " + times;
    // A leading plus is refused, although "-0:10" is accepted further down.
    QTest::newRow("to with a plus")
        << QStringList{"--convert", "--to", "+30", "a.mp4"} << "--to " + times;
    QTest::newRow("to as a word") << QStringList{"--convert", "--to", "end", "a.mp4"}
                                  << "--to " + times;
    QTest::newRow("to without value")
        << QStringList{"--convert", "a.mp4", "--to"} << "--to needs a time";
    // Checked across both options: each is a valid time on its own.
    QTest::newRow("from after to")
        << QStringList{"--convert", "--from", "1:00", "--to", "0:30", "a.mp4"}
        << "the part from 1:00 to 0:30 ends where or before it starts";
    // 90 seconds and 1:30 are the same time, and the message shows both ends as m:ss, "1:30 to
    // 1:30". Equal ends are refused like reversed ones.
    QTest::newRow("from at to") << QStringList{"--convert", "--from", "90", "--to", "1:30", "a.mp4"}
                                << "the part from 1:30 to 1:30 ends where or before it starts";
    // The message quotes the whole template and lists the known fields.
    QTest::newRow("name with an unknown field")
        << QStringList{"--convert", "--name", "{year} - {title}", "a.mp4"}
        << "--name: unknown field {year} in '{year} - {title}'; the fields are {name}, {title}";
    // The brace before "title" is never closed.
    QTest::newRow("name with a brace open")
        << QStringList{"--convert", "--name", "{artist} - {title", "a.mp4"}
        << "--name: a brace is left open in '{artist} - {title'";
    QTest::newRow("name without value")
        << QStringList{"--convert", "a.mp4", "--name"} << "--name needs a template";
    QTest::newRow("watch without folder")
        << QStringList{"--convert", "--watch"} << "--watch needs a folder";
    // The same folder as both source and destination, given as ".".
    QTest::newRow("watch into itself")
        << QStringList{"--convert", "--watch", ".", "--destination", "."}
        << "the destination cannot be the watched folder";
}

// Each row has to produce exactly its message first on standard error, and still end with a
// pointer to --help.
void TestE2EHeadless::partAndSplitMistakesNameTheOption()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, says);
    const Run result = run(arguments);
    QCOMPARE(result.exitCode, 2);
    // startsWith: whatever follows the message (the --help pointer) is checked separately.
    QVERIFY2(result.err.startsWith("tonewright: " + says.toUtf8()), result.err.constData());
    QVERIFY2(result.err.contains("--help"), result.err.constData());
    QVERIFY(result.out.isEmpty());
}

// Shows how stored part times combine with the command line. A missing source makes every accepted
// run end at the file check, so status 1 with "File not found" proves that the part was accepted.
void TestE2EHeadless::aPartEndingWhereItStartsIsRefused()
{
    // The settings give the part's defaults; the command line overrides each end, and an empty
    // time puts it back to the source's start or end.
    const QString folder = m_dir.filePath("with-part");
    // A folder of its own for a copy, because the settings file sits beside the program.
    QVERIFY(QDir().mkpath(folder));
    // This copy reads the settings written below. The shared copy has none.
    const QString copy = folder + "/tonewright";
    QVERIFY(QFile::copy(TONEWRIGHT_EXE, copy));
    // A stored part that begins at 2:00 and whose stored end is not a valid time.
    const QByteArray settings = "[Settings]\r\nDestination=" + QFile::encodeName(folder) +
                                "/music\r\nPartStart=2:00\r\nPartEnd=1:7x\r\n";
    QVERIFY(testfiles::write(folder + "/settings.ini", settings));
    // Never created: it is there so that accepted runs fail only on the file.
    const QString missing = m_dir.filePath("missing.mp4");

    // The stored start of 2:00 with --to 1:00 goes backwards, so the run is refused with status 2.
    const Run backwards = run({"--convert", "--to", "1:00", missing}, copy);
    QCOMPARE(backwards.exitCode, 2);
    // The message names both the options and the settings keys, since either could hold the faulty
    // end.
    QVERIFY2(backwards.err.startsWith("tonewright: the part from 2:00 to 1:00 ends where or before "
                                      "it starts (--from and --to, or PartStart and PartEnd in "
                                      "settings.ini)"),
             backwards.err.constData());
    // A stored end that is no time counts as the source's end.
    for (const QStringList& fine :
         {QStringList{"--convert", missing}, QStringList{"--convert", "--from", "", missing},
          QStringList{"--convert", "--from", "0:30", "--to", "1:00", missing},
          QStringList{"--convert", "--to", "-0:10", missing}}) {
        // Four accepted runs: the stored part alone, --from "" moving the start back to the
        // source's start, a part from 0:30 to 1:00, and --to "-0:10".
        const Run result = run(fine, copy);
        // Status 1, not 2: the part passed the checks and only the missing file failed.
        QCOMPARE(result.exitCode, 1);
        QCOMPARE(result.out,
                 ("Error (File not found)\t" + missing + "\t\tFile not found\n").toUtf8());
    }
    // Reading the settings, even the faulty end, leaves the file byte for byte as it was.
    QCOMPARE(testfiles::read(folder + "/settings.ini"), settings);
}

// A source with two chapters is split into one output per chapter, and a part that starts beyond
// the end fails each source.
void TestE2EHeadless::chaptersAndPartsHaveALineEach()
{
    // A metadata file that FFmpeg can attach as chapters to the test source.
    const QString metadata = m_dir.filePath("chapters.txt");
    // Two chapters with a millisecond time base: 0 to 1000 and 1000 to 2000, so one second each.
    // Only the first has a title.
    QVERIFY(testfiles::write(metadata, ";FFMETADATA1\n"
                                       "[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=1000\n"
                                       "title=One\n"
                                       "[CHAPTER]\nTIMEBASE=1/1000\nSTART=1000\nEND=2000\n"));
    // A Matroska file, which can hold the chapters.
    const QString source = m_dir.filePath("lecture.mkv");
    // A two-second tone with the chapters of input 1 mapped in, so the source ends at 0:02.
    QVERIFY(
        testmedia::run("ffmpeg", {"-nostdin", "-v", "error", "-f", "lavfi", "-i", "sine=d=2", "-i",
                                  metadata, "-map", "0", "-map_chapters", "1", "-y", source}));
    // The destination for both runs below.
    const QString out = m_dir.filePath("out-chapters");

    // One line for the source, naming every piece.
    const Run split = run(
        {"--convert", "--profile", "flac", "--split", "chapters", "--destination", out, source});
    // The whole split counts as one success.
    QCOMPARE(split.exitCode, 0);
    // One line for the source with both outputs. Chapters are numbered with two digits, and the
    // untitled second one is called "Chapter 02".
    QCOMPARE(QString::fromUtf8(split.out), "OK\t" + source + "\t" + out +
                                               "/lecture - 01 - One.flac\t" + out +
                                               "/lecture - 02 - Chapter 02.flac\n");

    // A part beyond the source's end fails that source, with the reason.
    const Run outside = run(
        {"--convert", "--profile", "flac", "--from", "0:05", "--destination", out, source, m_clip});
    // Both sources fail, so the status is 1.
    QCOMPARE(outside.exitCode, 1);
    // One line per source, each an error giving the reason.
    const QStringList lines = QString::fromUtf8(outside.out).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    QVERIFY2(lines.filter("Error (the part lies outside the file)\t" + source + "\t\t").size() == 1,
             outside.out.constData());
    // The clip gets the same verdict as the lecture.
    QVERIFY(lines.filter("Error (the part lies outside the file)\t" + m_clip + "\t\t").size() == 1);
    // No whole-file output was made in place of the part.
    QVERIFY(!QFileInfo::exists(out + "/lecture.flac"));
}

// Runs the same collection twice. The second run converts only the file added in between and
// reports the earlier one as skipped.
void TestE2EHeadless::aCollectionRunTwiceMakesOnlyWhatIsNew()
{
    // The given folder is Talks. Its name has to appear in the outputs because of --keep-folders.
    const QString talks = m_dir.filePath("collection/Talks");
    // One file sits a level deeper, in 2024.
    QVERIFY(QDir().mkpath(talks + "/2024"));
    QVERIFY(QFile::copy(m_clip, talks + "/2024/a.mp4"));
    // Not made in advance.
    const QString out = m_dir.filePath("out-collection");
    // Folders kept below the destination, existing outputs skipped, and a template that puts the
    // source's folder name before its base name.
    const QStringList arguments{"--convert",
                                "--profile",
                                "mp3",
                                "--keep-folders",
                                "--skip-existing",
                                "--name",
                                "{folder} {name}",
                                "--destination",
                                out,
                                talks};
    // For a.mp4 in 2024: the tree is kept from Talks down, and {folder} gives "2024", hence "2024
    // a.mp3".
    const QString made = out + "/Talks/2024/2024 a.mp3";
    // First run over a tree that holds one file.
    const Run first = run(arguments);
    QCOMPARE(first.exitCode, 0);
    // Exactly one line: the one file, converted.
    QCOMPARE(QString::fromUtf8(first.out), "OK\t" + talks + "/2024/a.mp4\t" + made + "\n");

    // Again over the grown tree: the new file only; the one made before is skipped, as done.
    QVERIFY(QFile::copy(m_clip, talks + "/b.mp4"));
    // The same arguments, after b.mp4 has been added directly in Talks.
    const Run second = run(arguments);
    QCOMPARE(second.exitCode, 0);
    const QStringList lines = QString::fromUtf8(second.out).split('\n', Qt::SkipEmptyParts);
    // One line for each of the two files.
    QCOMPARE(lines.size(), 2);
    // The earlier output is named in the output column, although nothing was written this time.
    QVERIFY2(lines.contains("Skipped (already converted)\t" + talks + "/2024/a.mp4\t" + made),
             second.out.constData());
    // b.mp4 lies directly in Talks, so {folder} gives "Talks" and it goes to Talks/Talks b.mp3.
    QVERIFY2(lines.contains("OK\t" + talks + "/b.mp4\t" + out + "/Talks/Talks b.mp3"),
             second.out.constData());
    // The summary counts the skipped file apart from the converted one.
    QVERIFY2(second.err.contains("1 converted, 0 failed, 1 skipped"), second.err.constData());
}

// Both options answer without a display and with status 0.
void TestE2EHeadless::helpAndVersionNeedNoDisplay()
{
    const Run help = run({"--help"});
    // Help is a success, not a usage error.
    QCOMPARE(help.exitCode, 0);
    QVERIFY(help.out.startsWith("Usage: tonewright --convert"));
    // Each option has to appear at the start of its own line, indented by two spaces.
    for (const char* option : {"\n  --split none|chapters\n", "\n  --from TIME ", "\n  --to TIME "})
        QVERIFY2(help.out.contains(option), option);
    // Printed on standard output, with no conversion.
    const Run version = run({"--version"});
    QCOMPARE(version.exitCode, 0);
    // The whole output, exactly. Any change to the version changes this test.
    QCOMPARE(version.out, QByteArray("Tonewright 2.4\n"));
}

// Defaults read from the settings beside the program, overridden by the command line. After each
// run the file is compared byte for byte.
void TestE2EHeadless::defaultsComeFromTheSettingsWhichStayUntouched()
{
    // A folder of its own, with a copy and a settings file.
    const QString folder = m_dir.filePath("with-settings");
    QVERIFY(QDir().mkpath(folder));
    // This copy reads the settings, while the shared one does not.
    const QString copy = folder + "/tonewright";
    QVERIFY(QFile::copy(TONEWRIGHT_EXE, copy));
    // The file begins with a UTF-8 byte order mark and has CRLF line ends and a trailing blank
    // line, all of which have to survive untouched.
    const QByteArray settings =
        "\xEF\xBB\xBF[Settings]\r\nDestination=" + QFile::encodeName(folder + "/music") +
        "\r\nRememberAudioSettings=ON\r\nFFmpegParameters=-ac 1\r\n\r\n";
    // The first settings: a stored destination, audio settings remembered, and extra FFmpeg
    // parameters.
    QVERIFY(testfiles::write(folder + "/settings.ini", settings));

    // No --profile and no --destination, so both come from the settings.
    const Run result = run({"--convert", m_clip}, copy);
    QCOMPARE(result.exitCode, 0);
    // The stored destination is used, and the default profile gives mp3.
    QCOMPARE(result.out, ("OK\t" + m_clip + "\t" + folder + "/music/clip.mp3\n").toUtf8());
    // "-ac 1" from the settings reached FFmpeg: the output has one channel.
    QVERIFY(testmedia::streams(folder + "/music/clip.mp3").contains("channels=1\n"));
    // Reading the settings did not rewrite them.
    QCOMPARE(testfiles::read(folder + "/settings.ini"), settings);

    // AudioTracks=all in the settings, the original sound on the command line: each track as
    // it is, every output on the line.
    const QString tracks = m_dir.filePath("tracks.mkv");
    // A video with two audio tracks, one FLAC and one AC3.
    QVERIFY(testmedia::videoWithTracks(tracks, {"flac", "ac3"}));
    // Replaces the settings: every audio track is to be converted.
    const QByteArray all = "[Settings]\r\nDestination=" + QFile::encodeName(folder + "/music") +
                           "\r\nAudioTracks=all\r\n";
    QVERIFY(testfiles::write(folder + "/settings.ini", all));
    // The original sound: each track keeps its codec.
    const Run original = run({"--convert", "--profile", "original", tracks}, copy);
    QCOMPARE(original.exitCode, 0);
    // One line, with an output for each track, numbered from 1 and named by its codec's extension.
    QCOMPARE(original.out, ("OK\t" + tracks + "\t" + folder + "/music/tracks (track 1).flac\t" +
                            folder + "/music/tracks (track 2).ac3\n")
                               .toUtf8());
    // --tracks first overrides the setting.
    const Run first =
        run({"--convert", "--profile", "ORIGINAL", "--tracks", "first", tracks}, copy);
    // --tracks first gives a single output with no track number in its name.
    QCOMPARE(first.out, ("OK\t" + tracks + "\t" + folder + "/music/tracks.flac\n").toUtf8());
    // Neither run wrote the "all" settings back.
    QCOMPARE(testfiles::read(folder + "/settings.ini"), all);

    // Loudness from the settings, typed there by hand: a last column says what was done, for
    // every output; --loudness off on the command line leaves the column out.
    const QByteArray loudness =
        "[Settings]\r\nDestination=" + QFile::encodeName(folder + "/loud") + "\r\nLoudness=-18\r\n";
    // Replaces the settings with a loudness target of -18 and a new destination.
    QVERIFY(testfiles::write(folder + "/settings.ini", loudness));
    // No --loudness on the command line, so the stored target applies.
    const Run normalised = run({"--convert", m_clip}, copy);
    QCOMPARE(normalised.exitCode, 0);
    // One line split on tabs: verdict, source, output, then the loudness column.
    const QStringList columns = QString::fromUtf8(normalised.out).trimmed().split('\t');
    // Four columns: a single output, plus the loudness result.
    QCOMPARE(columns.size(), 4);
    // The output goes to the new stored destination.
    QCOMPARE(columns[2], folder + "/loud/clip.mp3");
    // The measured level, the true peak and the gain applied, each with one decimal.
    QVERIFY2(
        QRegularExpression("^-?\\d+\\.\\d LUFS, peak -?\\d+\\.\\d dBTP, gain [+-]\\d+\\.\\d dB")
            .match(columns[3])
            .hasMatch(),
        qPrintable(columns[3]));
    // ReplayGain tags for both tracks, with the original codecs kept.
    const Run tagged = run({"--convert", "--loudness", "replaygain", "--tracks", "all", "--profile",
                            "original", tracks},
                           copy);
    // Four tabs make five columns: verdict, source, two outputs and one loudness column. The
    // column has to say that the AC3 track holds no gain tags while the FLAC track's values went
    // into tags.
    QVERIFY2(tagged.out.count('\t') == 4 && !tagged.out.contains("FLAC holds no") &&
                 tagged.out.contains("in tags; ") && tagged.out.contains("AC3 holds no gain tags"),
             tagged.out.constData());
    // --loudness off overrides the stored target.
    const Run plain = run({"--convert", "--loudness", "off", m_clip}, copy);
    // Only three columns. clip.mp3 is already there from the run above, so the new output is "clip
    // (2).mp3".
    QCOMPARE(plain.out, ("OK\t" + m_clip + "\t" + folder + "/loud/clip (2).mp3\n").toUtf8());
    // None of the loudness runs touched the settings.
    QCOMPARE(testfiles::read(folder + "/settings.ini"), loudness);
}

// Destinations that have to be refused, or cleaned up, before any source is looked at.
void TestE2EHeadless::destinationIsCheckedBeforeAnythingRuns_data()
{
    // "$D": this test's scratch folder. error: the one line on standard error, up to the
    // reason, or empty for a run that converts into folder.
    QTest::addColumn<QString>("typed");
    // A prefix of the one expected line on standard error. The reason after it is not compared.
    QTest::addColumn<QString>("error");
    // An empty value means the row is expected to fail. Otherwise this is the folder the outputs
    // must go to.
    QTest::addColumn<QString>("folder");
    // "$L" is replaced by the test with the path of a folder made unwritable.
    QTest::newRow("folder that takes no files") << "$L"
                                                << "tonewright: Cannot write to $L: "
                                                << "";
    // A path that passes through the regular file made by the test, so the error from the system
    // is "Not a directory".
    QTest::newRow("folder below a file")
        << "$D/file/sub"
        << "tonewright: Cannot create the folder $D/file/sub: Not a directory"
        << "";
    // Blanks and a tab only: after trimming, no folder is left.
    QTest::newRow("only blanks") << " \t "
                                 << "tonewright: no destination folder"
                                 << "";
    // Leading blanks and a trailing newline are removed, leaving "$D/trimmed", which is made and
    // used.
    QTest::newRow("blanks and line break around") << " \t$D/trimmed\n"
                                                  << ""
                                                  << "$D/trimmed";
}

// Two copies of one source make both outcomes observable: on failure, no line at all; on success,
// two outputs with distinct names.
void TestE2EHeadless::destinationIsCheckedBeforeAnythingRuns()
{
    QFETCH(QString, typed);
    QFETCH(QString, error);
    QFETCH(QString, folder);
    // Made afresh for each row. The error rows' messages are built from this path.
    const QString locked = testfiles::unwritableFolder(m_dir.filePath("locked"));
    // The regular file that the row with a folder below a file runs into.
    QVERIFY(testfiles::write(m_dir.filePath("file"), "a file, not a folder"));
    // Replaces the placeholders in all three columns. "$L" goes first because the locked folder is
    // itself inside "$D".
    for (QString* text : {&typed, &error, &folder})
        text->replace("$L", locked).replace("$D", m_dir.path());

    // One job, so the second output always comes second and always gets the "(2)" name.
    const Run result = run({"--convert", "--jobs", "1", "--destination", typed, m_clip, m_clip});
    // A refused destination ends the run before any source is looked at.
    if (folder.isEmpty()) {
        QCOMPARE(result.exitCode, 1);
        // No source got a verdict, so standard output is empty.
        QVERIFY(result.out.isEmpty());
        const QString err = QString::fromLocal8Bit(result.err);
        // The message is decoded from the local encoding, since it carries a reason from the
        // system. Exactly one newline means no summary line follows.
        QVERIFY2(err.startsWith(error) && err.count('\n') == 1, qPrintable(err));
        return;
    }
    QCOMPARE(result.exitCode, 0);
    // The first output is "clip.mp3" and the second "clip (2).mp3", both in the trimmed folder.
    QCOMPARE(result.out, ("OK\t" + m_clip + "\t" + folder + "/clip.mp3\nOK\t" + m_clip + "\t" +
                          folder + "/clip (2).mp3\n")
                             .toUtf8());
}

// SIGINT and SIGTERM, each handled the same way.
void TestE2EHeadless::interruptStopsCleanly_data()
{
    // The number is passed through as an int, because QTest data columns need a registered type.
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGTERM") << int(SIGTERM);
}

void TestE2EHeadless::interruptStopsCleanly()
{
    // Also used as the exit status below: 128 plus the signal.
    QFETCH(int, signalNumber);
    // A folder for each row, so the two rows share no log and no output.
    const QString folder = m_dir.filePath("slow-" + QString::number(signalNumber));
    QVERIFY(QDir().mkpath(folder));
    const QString copy = folder + "/tonewright";
    QVERIFY(QFile::copy(TONEWRIGHT_EXE, copy));
    QVERIFY(testfiles::write(folder + "/ffmpeg", kSlowFFmpeg));
    QCOMPARE(::chmod(QFile::encodeName(folder + "/ffmpeg").constData(), 0755), 0);
    const QString log = folder + "/started.log";
    const QString out = folder + "/out";

    // Started directly rather than through run, so the test can send the signal while the program
    // is still running.
    QProcess process;
    QProcessEnvironment env = environment();
    env.insert("TW_STANDIN_LOG", log);
    process.setProcessEnvironment(env);
    process.setStandardInputFile(QProcess::nullDevice());
    // Three sources with two jobs: two start and the third waits for a free place.
    process.start(copy, {"--convert", "--jobs", "2", "--destination", out, m_clip, m_clip, m_clip});
    // Both places taken: two stand-ins at work.
    QTRY_COMPARE_WITH_TIMEOUT(testfiles::read(log).count("started"), 2, 30000);
    ::kill(pid_t(process.processId()), signalNumber);
    QVERIFY(process.waitForFinished(30000));
    // A normal exit, not death by the signal, so the program handled it.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    // 128 plus the signal, as shells report: 130 for SIGINT and 143 for SIGTERM on Linux.
    QCOMPARE(process.exitCode(), 128 + signalNumber);
    const QStringList lines =
        QString::fromUtf8(process.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    // The two that ran and the one never started, each with its reason.
    QCOMPARE(lines.size(), 3);
    // The two running sources come first, reported as stopped during the run.
    QCOMPARE(lines[0], "Stopped\t" + m_clip + "\t\tThe run was stopped");
    QCOMPARE(lines[1], "Stopped\t" + m_clip + "\t\tThe run was stopped");
    // The waiting source comes last, with a reason of its own: it was never started.
    QCOMPARE(lines[2], "Stopped\t" + m_clip + "\t\tNot started: the run was stopped");
    // Neither a final name nor a temporary file is left.
    QCOMPARE(QDir(out).entryList(QDir::Files | QDir::Hidden), QStringList());
    QCOMPARE(testfiles::read(log).count("started"), 2);
}

// Both paths are missing. Each gets an error line, and the run fails.
void TestE2EHeadless::everyPathMissingFails()
{
    // One absolute and one relative path. The relative one is echoed as typed.
    const Run result = run({"--convert", "--destination", m_dir.filePath("never"),
                            m_dir.filePath("gone.mp4"), "also-gone.mkv"});
    // Status 1, a failure of sources, not 2, a usage error.
    QCOMPARE(result.exitCode, 1);
    // An error line for each path, in the order given, with the output column empty.
    QCOMPARE(result.out, ("Error (File not found)\t" + m_dir.filePath("gone.mp4") +
                          "\t\tFile not found\n"
                          "Error (File not found)\talso-gone.mkv\t\tFile not found\n")
                             .toUtf8());
    // Both count as failed.
    QVERIFY2(result.err.startsWith("0 converted, 2 failed, 0 skipped in "), result.err.constData());
    // The destination is checked (and made) before the paths are looked at; nothing goes in.
    QCOMPARE(QDir(m_dir.filePath("never")).entryList(QDir::Files | QDir::Hidden), QStringList());
}

// --help and --version win wherever they stand, even after other options and paths.
void TestE2EHeadless::helpAndVersionWorkAnywhere_data()
{
    // The arguments; --help or --version comes last.
    QTest::addColumn<QStringList>("arguments");
    // The beginning expected on standard output.
    QTest::addColumn<QByteArray>("start");
    QTest::newRow("help after --convert")
        << QStringList{"--convert", "--help"} << QByteArray("Usage:");
    QTest::newRow("help after a path")
        << QStringList{"--convert", "a.mp4", "--jobs", "2", "--help"} << QByteArray("Usage:");
    // Overrides --profile flac given before it.
    QTest::newRow("version after options")
        << QStringList{"--convert", "--profile", "flac", "--version"}
        << QByteArray("Tonewright 2.4\n");
}

// Each row ends with status 0, the expected start on standard output and nothing on standard
// error.
void TestE2EHeadless::helpAndVersionWorkAnywhere()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, start);
    const Run result = run(arguments);
    QCOMPARE(result.exitCode, 0);
    QVERIFY2(result.out.startsWith(start), result.out.constData());
    // No complaint about the other options or the missing a.mp4.
    QVERIFY2(result.err.isEmpty(), result.err.constData());
    // Nothing was converted.
    QVERIFY(!QFileInfo::exists(m_dir.filePath("a.mp3")));
}

// Files the folder search cannot take are each named with a reason, kept apart from the sources
// converted before, and the one good file is converted.
void TestE2EHeadless::whatTheSearchLeftOutIsNamed()
{
    // A folder holding one good video, a name that is not valid UTF-8, and paths that are too
    // long.
    const QString in = m_dir.filePath("left-out");
    // Set up before the folder is filled, so it is in place for the awkward names made below.
    const testfiles::RawCleanup cleanup(in);
    QVERIFY(QDir().mkpath(in));
    // The .m4v extension is picked up by the search.
    QVERIFY(QFile::copy(m_clip, in + "/good.m4v"));
    // The byte 0xFF cannot occur in valid UTF-8, so the name cannot be decoded.
    QVERIFY(testfiles::makeRawFile(QFile::encodeName(in) + "/bad\xff.mp4"));
    // Nested folders with 250-character names. The helper returns two paths, which are reported
    // with two different reasons.
    const QStringList tooLong = testfiles::makeTooDeepTree(in, QString(250, 'n'));
    // One of the two is reported as a path too long, the other as a file name too long.
    QCOMPARE(tooLong.size(), 2);
    const QString out = m_dir.filePath("left-out-music");

    // The folder alone is the source.
    const Run result = run({"--convert", "--destination", out, in});
    // Status 1, though nothing failed, as the expected lines and summary show.
    QCOMPARE(result.exitCode, 1);
    const QStringList lines = QString::fromUtf8(result.out).split('\n', Qt::SkipEmptyParts);
    // Three left-out lines, then the one conversion.
    QCOMPARE(lines.size(), 4);
    QCOMPARE(lines[0],
             "Skipped\t" + in + "/bad" + QChar(0xFFFD) + ".mp4\t\tThe name is not valid UTF-8");
    // The first deep path: too long as a whole path.
    QCOMPARE(lines[1], "Skipped\t" + tooLong[0] + "\t\tThe path is too long");
    // The second carries the system's own wording.
    QCOMPARE(lines[2], "Skipped\t" + tooLong[1] + "\t\tFile name too long");
    // The good file is converted last.
    QCOMPARE(lines[3], "OK\t" + in + "/good.m4v\t" + out + "/good.mp3");
    // Left out, not skipped: skipped are the sources converted before.
    QVERIFY2(result.err.startsWith("1 converted, 0 failed, 0 skipped, 3 left out in "),
             result.err.constData());
}

// Pipes the output through head -n 1. Once head has gone, the next verdict cannot be written, and
// the run stops with the status of SIGPIPE and leaves nothing behind.
void TestE2EHeadless::closedOutputStopsCleanly()
{
    // "tonewright --convert ... | head -1": the reader goes away after the first line.
    const QString folder = m_dir.filePath("closed-output");
    const QString copy = programWithStandIn(folder, kWaitingFFmpeg);
    const QString log = folder + "/started.log";
    const QString out = folder + "/out";
    const QString go = folder + "/go";

    // The program's standard output goes straight into head's standard input.
    QProcess process;
    QProcess head;
    // Has to be set before either process starts.
    process.setStandardOutputProcess(&head);
    QProcessEnvironment env = environment();
    env.insert("TW_STANDIN_LOG", log);
    env.insert("TW_GO", go);
    process.setProcessEnvironment(env);
    process.setStandardInputFile(QProcess::nullDevice());
    // One job: the three sources run strictly one after another.
    process.start(copy, {"--convert", "--jobs", "1", "--destination", out, m_clip, m_clip, m_clip});
    // Reads one line and then exits, closing its end of the pipe.
    head.start("head", {"-n", "1"});
    QTRY_COMPARE_WITH_TIMEOUT(testfiles::read(log).count("started"), 1, 30000);
    QVERIFY(testfiles::write(go + "1", "go"));
    // head has its line and has exited.
    QVERIFY(head.waitForFinished(30000));
    // The line is the first source's error, with an empty output column.
    QVERIFY(head.readAllStandardOutput().startsWith("Error\t" + m_clip.toUtf8() + "\t\t"));
    // The second source started after the first line was already written.
    QTRY_COMPARE_WITH_TIMEOUT(testfiles::read(log).count("started"), 2, 30000);
    // The second file fails; its line cannot be written, and the run ends there.
    QVERIFY(testfiles::write(go + "2", "go"));

    // The program ends without the test stopping it.
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    // 141 is 128 plus SIGPIPE (13 on Linux), reported through a normal exit.
    QCOMPARE(process.exitCode(), 141);
    // Nothing left behind, not even a hidden file, and the last file was never started.
    QCOMPARE(QDir(out).entryList(QDir::Files | QDir::Hidden), QStringList());
    // The third source was never started.
    QCOMPARE(testfiles::read(log).count("started"), 2);
}

// --jobs 50 under a limit of 24 open files. The program warns, uses fewer jobs and still converts
// every file.
void TestE2EHeadless::jobsStayWithinTheOpenFileLimit()
{
    const QString in = m_dir.filePath("many");
    QVERIFY(QDir().mkpath(in));
    // Eight copies of the clip, each of which has to become an output.
    for (int i = 0; i < 8; ++i)
        QVERIFY(QFile::copy(m_clip, in + QString("/clip %1.mp4").arg(i)));
    const QString out = m_dir.filePath("many-music");

    // The empty program means the shared copy, and 24 is the open-file limit for the child.
    const Run result = run({"--convert", "--jobs", "50", "--destination", out, in}, QString(), 24);
    // The warning starts standard error, naming the requested count and the count used, which must
    // be between 1 and 4.
    QVERIFY2(
        QString::fromUtf8(result.err)
            .contains(QRegularExpression(
                "^tonewright: --jobs 50 is more than the open-file limit allows; using [1-4]\n")),
        result.err.constData());
    // Fewer jobs is not a failure.
    QCOMPARE(result.exitCode, 0);
    // Counted line by line: each of the eight sources has an OK line.
    QCOMPARE(QString::fromUtf8(result.out)
                 .count(QRegularExpression("^OK\t", QRegularExpression::MultilineOption)),
             8);
    // Eight outputs, and no temporary file left over.
    QCOMPARE(QDir(out).entryList(QDir::Files | QDir::Hidden).size(), 8);
}

// The same two signals, this time sent while the search is still running.
void TestE2EHeadless::interruptDuringSearchEndsAtOnce_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGTERM") << int(SIGTERM);
}

// A signal during the folder search ends the run at once, before any source is started or any
// verdict is written.
void TestE2EHeadless::interruptDuringSearchEndsAtOnce()
{
    // Also used for the expected exit status.
    QFETCH(int, signalNumber);
    // A tree that takes a while to search, with a media file in every folder.
    const QString tree = m_dir.filePath("big-tree");
    // The tree is built only by the first row. The second row finds it and reuses it.
    if (!QFileInfo::exists(tree)) {
        // 40 × 40 folders with 8 files each: 12,800 one-byte files, so the search takes a while.
        for (int a = 0; a < 40; ++a) {
            for (int b = 0; b < 40; ++b) {
                const QString folder = tree + QString("/%1/%2").arg(a).arg(b);
                QVERIFY(QDir().mkpath(folder));
                for (int c = 0; c < 8; ++c)
                    QVERIFY(testfiles::write(folder + QString("/clip %1.mp4").arg(c), "x"));
            }
        }
    }
    // A folder of its own for each row's copy, log and output.
    const QString folder = m_dir.filePath("search-" + QString::number(signalNumber));
    const QString copy = programWithStandIn(folder, kSlowFFmpeg);
    const QString log = folder + "/started.log";
    const QString out = folder + "/out";

    QProcess process;
    QProcessEnvironment env = environment();
    env.insert("TW_STANDIN_LOG", log);
    process.setProcessEnvironment(env);
    process.setStandardInputFile(QProcess::nullDevice());
    // The same tree three times, which makes the search longer.
    process.start(copy, {"--convert", "--destination", out, tree, tree, tree});
    // The process id is only known once the program has started.
    QVERIFY(process.waitForStarted());
    // Signals are taken over just before the search begins.
    QTRY_VERIFY_WITH_TIMEOUT(testfiles::catchesSignal(process.processId(), signalNumber), 30000);
    ::kill(pid_t(process.processId()), signalNumber);
    // It has to end long before a search of the whole tree, repeated three times, could finish.
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    // 128 plus the signal, as in the interrupt during conversion.
    QCOMPARE(process.exitCode(), 128 + signalNumber);
    // The search ended there: no verdict, nothing started, nothing written.
    QCOMPARE(process.readAllStandardOutput(), QByteArray());
    QVERIFY(!QFileInfo::exists(log));
    QCOMPARE(QDir(out).entryList(QDir::Files | QDir::Hidden), QStringList());
}

// Runs the program under script(1), which gives it a terminal, so it shows its live progress line
// and the summary.
void TestE2EHeadless::terminalShowsTimeLeft()
{
    // The live line is for a person at a terminal: script(1) gives the program one.
    const QString script = QStandardPaths::findExecutable("script");
    if (script.isEmpty())
        QSKIP("script is not installed");
    const QString out = m_dir.filePath("terminal-music");
    // A shell command line with each path in single quotes. The two streams are merged, so that
    // progress written to standard error shows in what script prints.
    const QString command = "'" + m_program + "' --convert --jobs 1 --destination '" + out + "' '" +
                            m_clip + "' '" + m_clip + "' 2>&1";
    QProcess process;
    process.setProcessEnvironment(environment());
    process.setStandardInputFile(QProcess::nullDevice());
    // -q drops script's own messages, -e passes the command's exit status on, -c gives the
    // command, and /dev/null discards the typescript file.
    process.start(script, {"-qec", command, "/dev/null"});
    QVERIFY(process.waitForFinished(120000));
    // The program's status, passed on by -e.
    QCOMPARE(process.exitCode(), 0);
    // Everything the terminal showed, as script prints it.
    const QString seen = QString::fromUtf8(process.readAllStandardOutput());
    // Done and running counts out of 2, a percentage and the time left as m:ss.
    QVERIFY2(
        seen.contains(QRegularExpression("\\d of 2 done, \\d running, +\\d+ %, \\d+:\\d\\d left")),
        qPrintable(seen));
    // The summary has to appear on the terminal too.
    QVERIFY2(seen.contains(QRegularExpression("2 converted, 0 failed, 0 skipped in \\d+:\\d\\d")),
             qPrintable(seen));
}

// With --json, every event is a JSON object on a line of its own: start, progress, verdict,
// left-out file and summary.
void TestE2EHeadless::jsonLinesTellEveryEvent()
{
    const QString in = m_dir.filePath("json-in");
    // Set up before the awkward name below is made.
    const testfiles::RawCleanup cleanup(in);
    QVERIFY(QDir().mkpath(in));
    const QString good = in + "/good.mp4";
    QVERIFY(QFile::copy(m_clip, good));
    // The same name with an invalid byte as in the left-out test, reported this time as a
    // "skipped" event.
    QVERIFY(testfiles::makeRawFile(QFile::encodeName(in) + "/bad\xff.mp4"));
    // A space in the name, which has to survive the JSON encoding.
    const QString garbage = m_dir.filePath("json garbage.avi");
    // The same unreadable content as in the first test, so it fails as an invalid file.
    QVERIFY(testfiles::write(garbage, QByteArray(3000, '\x13')));
    // Quotes in the name, which JSON has to escape, and the file is never created.
    const QString missing = m_dir.filePath("json \"missing\".mp4");
    const QString out = m_dir.filePath("json-out");

    // One job, so the events of different sources do not interleave.
    const Run result =
        run({"--convert", "--json", "--jobs", "1", "--destination", out, in, garbage, missing});
    // Two failures, so status 1.
    QCOMPARE(result.exitCode, 1);
    // Empty if any line is not a JSON object.
    const QList<QJsonObject> events = jsonLines(result.out);
    // Matches only when every line parsed. A single bad line would empty the list.
    QCOMPARE(events.size(), result.out.count('\n'));
    // At least six events: a start and a verdict for good, a verdict for the garbage, one for
    // missing, one for the left-out name, and the summary.
    QVERIFY2(events.size() >= 6, result.out.constData());

    // Each source starts, may show progress, and finishes with its verdict.
    const QList<QJsonObject> goodEvents = eventsOf(events, good);
    // At least a start and a verdict.
    QVERIFY2(goodEvents.size() >= 2, result.out.constData());
    QCOMPARE(goodEvents.first().value("event").toString(), "started");
    // Every event between the first and the last is progress.
    for (qsizetype i = 1; i + 1 < goodEvents.size(); ++i) {
        QCOMPARE(goodEvents[i].value("event").toString(), "progress");
        // The -1 default makes a missing or non-numeric fraction fail the range check.
        const double fraction = goodEvents[i].value("fraction").toDouble(-1);
        QVERIFY(fraction >= 0 && fraction <= 1);
    }
    // The last event for the source is its verdict.
    const QJsonObject ok = goodEvents.last();
    QCOMPARE(ok.value("event").toString(), "finished");
    QCOMPARE(ok.value("status").toString(), "ok");
    QCOMPARE(ok.value("verdict").toString(), "OK");
    // The outputs come as an array, even for one.
    QCOMPARE(ok.value("outputs").toArray(), QJsonArray{out + "/good.mp3"});
    // Neither a reason nor a loudness key on a plain success.
    QVERIFY(!ok.contains("reason") && !ok.contains("loudness"));

    // Its last event is checked; any earlier ones are not.
    const QJsonObject invalid = eventsOf(events, garbage).last();
    QCOMPARE(invalid.value("event").toString(), "finished");
    // A status word for scripts, with the same verdict text as the plain lines.
    QCOMPARE(invalid.value("status").toString(), "invalid_input");
    QCOMPARE(invalid.value("verdict").toString(), "Error (Invalid file)");
    // An empty array, not a missing key.
    QCOMPARE(invalid.value("outputs").toArray(), QJsonArray());
    QVERIFY(invalid.value("reason").toString().size() > 3);

    // Never a source: a path not there, and what the search left out.
    QCOMPARE(eventsOf(events, missing), (QList<QJsonObject>{{{"event", "finished"},
                                                             {"source", missing},
                                                             {"status", "not_found"},
                                                             {"verdict", "Error (File not found)"},
                                                             {"outputs", QJsonArray()},
                                                             {"reason", "File not found"}}}));
    // The name as printed, with the invalid byte replaced by U+FFFD.
    const QString badName = in + "/bad" + QChar(0xFFFD) + ".mp4";
    // Keyed by "path", not "source", and with no outputs key.
    QCOMPARE(eventsOf(events, badName), (QList<QJsonObject>{{{"event", "skipped"},
                                                             {"path", badName},
                                                             {"verdict", "Skipped"},
                                                             {"reason", "The name is not valid "
                                                                        "UTF-8"}}}));

    // The summary comes last, with the exit status.
    QJsonObject summary = events.last();
    // The run time, non-negative. It is checked apart and then removed, since its value varies.
    QVERIFY(summary.value("seconds").toDouble(-1) >= 0);
    // Removed so the remaining keys can be compared exactly.
    summary.remove("seconds");
    // good converted; garbage and missing failed; the bad name left out.
    QCOMPARE(summary, (QJsonObject{{"event", "summary"},
                                   {"converted", 1},
                                   {"failed", 2},
                                   {"skipped", 0},
                                   {"left_out", 1},
                                   {"stopped", 0},
                                   {"exit_status", 1}}));

    // With a loudness target, what was measured and done.
    const Run loud = run({"--convert", "--json", "--loudness", "-16", "--destination", out, good});
    // The good file alone, converted.
    QCOMPARE(loud.exitCode, 0);
    // The verdict carries a loudness key.
    const QJsonObject measured = eventsOf(jsonLines(loud.out), good).last();
    QVERIFY2(
        QRegularExpression("^-?\\d+\\.\\d LUFS, peak -?\\d+\\.\\d dBTP, gain [+-]\\d+\\.\\d dB")
            .match(measured.value("loudness").toString())
            .hasMatch(),
        loud.out.constData());
    // The summary repeats the exit status, here 0.
    QCOMPARE(jsonLines(loud.out).last().value("exit_status").toInt(-1), 0);
}

// Relative paths resolve from the working folder of the run, "~/" from the home folder, and a
// stored relative destination from the home folder.
void TestE2EHeadless::relativePathsStartFromTheCurrentFolder()
{
    // The working folder for the first three runs.
    const QString work = m_dir.filePath("relative-work");
    QVERIFY(QDir().mkpath(work));
    // Named relative to that folder: clip.mp4.
    QVERIFY(QFile::copy(m_clip, work + "/clip.mp4"));

    // No destination given nor stored: the current folder.
    const Run here = run({"--convert", "clip.mp4"}, QString(), 0, work);
    // The source and the output are both shown as absolute paths.
    QCOMPARE(here.exitCode, 0);
    QCOMPARE(here.out, ("OK\t" + work + "/clip.mp4\t" + work + "/clip.mp3\n").toUtf8());
    // A relative destination starts there too; "~/" is still the home folder.
    const Run below = run({"--convert", "--destination", "sub/music", "clip.mp4"}, {}, 0, work);
    QCOMPARE(below.out, ("OK\t" + work + "/clip.mp4\t" + work + "/sub/music/clip.mp3\n").toUtf8());
    // HOME comes from environment(), so "~/tilde" becomes home/tilde in the scratch folder.
    const Run home = run({"--convert", "--destination", "~/tilde", "clip.mp4"}, {}, 0, work);
    QCOMPARE(
        home.out,
        ("OK\t" + work + "/clip.mp4\t" + m_dir.filePath("home/tilde/clip.mp3") + "\n").toUtf8());

    // A stored relative destination keeps the window's meaning: inside the home folder.
    const QString folder = m_dir.filePath("relative-stored");
    // A folder of its own for a copy with a stored relative destination.
    QVERIFY(QDir().mkpath(folder));
    const QString copy = folder + "/tonewright";
    QVERIFY(QFile::copy(TONEWRIGHT_EXE, copy));
    // A bare name, "stored", with no leading folder.
    QVERIFY(testfiles::write(folder + "/settings.ini", "[Settings]\r\nDestination=stored\r\n"));
    // The same working folder as before, but this copy's setting applies.
    const Run stored = run({"--convert", "clip.mp4"}, copy, 0, work);
    // The stored name resolves inside the home folder, not inside the working folder.
    QCOMPARE(
        stored.out,
        ("OK\t" + work + "/clip.mp4\t" + m_dir.filePath("home/stored/clip.mp3") + "\n").toUtf8());
}

// A stored output name with an unknown field is refused once, before any source, and --name
// replaces it.
void TestE2EHeadless::aStoredTemplateWithAnUnknownFieldIsRefused()
{
    // It would fail every file: said once, and --name replaces it.
    const QString folder = m_dir.filePath("stored-template");
    // A folder of its own for a copy with the faulty setting.
    QVERIFY(QDir().mkpath(folder));
    const QString copy = folder + "/tonewright";
    QVERIFY(QFile::copy(TONEWRIGHT_EXE, copy));
    // OutputName holds a single unknown field.
    QVERIFY(testfiles::write(folder + "/settings.ini",
                             "[Settings]\r\nDestination=" + QFile::encodeName(folder) +
                                 "/music\r\nOutputName={year}\r\n"));
    // No --name given, so the stored template is used.
    const Run refused = run({"--convert", m_clip}, copy);
    // A usage error, 2, not a failure of the clip.
    QCOMPARE(refused.exitCode, 2);
    // The message quotes the key and the value, and asks for --name.
    QVERIFY2(refused.err.startsWith("tonewright: OutputName in settings.ini, '{year}', names an "
                                    "unknown field or leaves a brace open: give --name"),
             refused.err.constData());
    // An empty --name replaces the stored template.
    const Run named = run({"--convert", "--name", "", m_clip}, copy);
    QCOMPARE(named.exitCode, 0);
    // With no template, the output takes the source's base name.
    QCOMPARE(named.out, ("OK\t" + m_clip + "\t" + folder + "/music/clip.mp3\n").toUtf8());
}

// Watches a folder: files already there, files added later and files written slowly. Each is
// converted once, and only after it has stopped growing and is no longer open for writing.
void TestE2EHeadless::watchConvertsFilesOnceComplete()
{
    // The watched folder, with one file already in it.
    const QString watched = m_dir.filePath("watched");
    QVERIFY(QDir().mkpath(watched));
    const QString first = watched + "/first.mp4";
    // Present at the start, so the first search finds it.
    QVERIFY(QFile::copy(m_clip, first));
    // Inside the watched folder, named through a link: its outputs must not come back as sources.
    QVERIFY(QFile::link(watched, m_dir.filePath("watched-link")));
    // Through the link, the destination is watched/audio, inside the watched folder.
    const QString out = m_dir.filePath("watched-link/audio");

    // Left running until the signal below.
    QProcess process;
    process.setProcessEnvironment(environment());
    process.setStandardInputFile(QProcess::nullDevice());
    // JSON events, two jobs, and no source except the watched folder.
    process.start(m_program,
                  {"--convert", "--json", "--jobs", "2", "--watch", watched, "--destination", out});
    // Gathers all output read so far, since readAllStandardOutput returns only what is new.
    QByteArray output;
    // Reads what has arrived and parses everything gathered so far. While the last line is still
    // partial the list is empty, and a retrying check simply tries again.
    const auto events = [&] {
        output += process.readAllStandardOutput();
        // Parses the whole output every time, from the first line.
        return jsonLines(output);
    };
    // True once the source has a successful verdict.
    const auto converted = [&](const QString& source) {
        // Its events, taken from the latest parse.
        for (const QJsonObject& event : eventsOf(events(), source)) {
            // The JSON values are compared with strings directly, which QJsonValue allows.
            if (event.value("event") == "finished" && event.value("status") == "ok")
                return true;
        }
        // No successful verdict yet.
        return false;
    };
    // What is there at the start.
    QTRY_VERIFY_WITH_TIMEOUT(converted(first), 60000);

    // A subfolder made now, and two files written into it slowly.
    const QString folder = watched + "/new/sub";
    // Two folder levels made at once, both new to the watch.
    QVERIFY(QDir().mkpath(folder));
    // Written piece by piece, reopened for each piece.
    const QString reopened = folder + "/reopened.mp4";
    // Held open for writing until the test writes a line to the script.
    const QString held = folder + "/held.mp4";
    // A shell script, run with sh, so it needs no executable bits.
    const QString script = m_dir.filePath("slow-writer.sh");
    // The script appends the clip in eight pieces half a second apart, then waits for a line.
    QVERIFY(testfiles::write(script, kSlowWriter));
    QProcess writer;
    // Arguments: the source, then the reopened file, then the held file.
    writer.start("sh", {script, m_clip, reopened, held});
    // Waits for "written", after roughly eight half-second pauses, about four seconds.
    QTRY_VERIFY_WITH_TIMEOUT(writer.canReadLine(), 60000);
    // The line from echo, all pieces written.
    QCOMPARE(writer.readLine(), QByteArray("written\n"));
    // Nothing was taken while it grew.
    QCOMPARE(eventsOf(events(), reopened), QList<QJsonObject>());
    // The held file was not taken either.
    QCOMPARE(eventsOf(events(), held), QList<QJsonObject>());
    // Standing still, the closed one is taken; the one still open for writing is not, though it
    // stood still as long (it was written to first).
    QTRY_VERIFY_WITH_TIMEOUT(converted(reopened), 60000);
    // The held file was last written before the reopened one, so it has stood still as long, yet
    // it is still not taken because it is open.
    QCOMPARE(eventsOf(events(), held), QList<QJsonObject>());
    // Nor by the searches that take a file added after it.
    const QString later = folder + "/later.mp4";
    // Added after the held file.
    QVERIFY(QFile::copy(m_clip, later));
    // Converted while the held file is still open.
    QTRY_VERIFY_WITH_TIMEOUT(converted(later), 60000);
    // Still nothing for the held file.
    QCOMPARE(eventsOf(events(), held), QList<QJsonObject>());
    // The script's read ends, it closes the held file and prints "closed".
    writer.write("close\n");
    // Now the held file is converted.
    QTRY_VERIFY_WITH_TIMEOUT(converted(held), 60000);
    // It may already have ended, otherwise there are 30 seconds for it to finish.
    QVERIFY(writer.state() == QProcess::NotRunning || writer.waitForFinished(30000));
    // Each output sits directly in the destination, under its base name, with an audio stream.
    for (const char* name : {"first", "reopened", "held", "later"})
        QVERIFY(testmedia::streams(out + "/" + name + ".mp3").contains("codec_type=audio"));

    // A signal ends the watch, cleanly.
    ::kill(pid_t(process.processId()), SIGTERM);
    // Within 30 seconds.
    QVERIFY(process.waitForFinished(30000));
    // The signal was handled, not fatal.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    // 143, which is 128 plus SIGTERM.
    QCOMPARE(process.exitCode(), 128 + SIGTERM);
    // Includes whatever arrived after the signal.
    const QList<QJsonObject> all = events();
    // Empty only if some line did not parse.
    QVERIFY(!all.isEmpty());
    // The summary is last, even after a signal.
    QCOMPARE(all.last().value("event").toString(), "summary");
    // Four: first, reopened, held and later.
    QCOMPARE(all.last().value("converted").toInt(), 4);
    // The summary gives the same status as the exit.
    QCOMPARE(all.last().value("exit_status").toInt(), 128 + SIGTERM);
    // Only the four sources were ever taken; their outputs were not.
    for (const QJsonObject& event : all) {
        // Every other event names one of the four sources. An output taken up through the link
        // would show here as an unknown source.
        if (event.value("event") != "summary")
            QVERIFY2(QStringList({first, reopened, held, later})
                         .contains(event.value("source").toString()),
                     qPrintable(QJsonDocument(event).toJson()));
    }
    // Exactly the four outputs, sorted by name, and no hidden files.
    QCOMPARE(QDir(out).entryList(QDir::Files | QDir::Hidden),
             (QStringList{"first.mp3", "held.mp3", "later.mp3", "reopened.mp3"}));
}

// Uses a QCoreApplication with no GUI, like the program under test.
QTEST_GUILESS_MAIN(TestE2EHeadless)
#include "test_e2e_headless.moc"
