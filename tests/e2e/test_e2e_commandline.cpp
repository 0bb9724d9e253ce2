// Starts the built program the way a script does and looks at what it leaves behind.

#include "testfiles.h"
#include "testmedia.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A stand-in for FFmpeg: writes the start of its output, notes its process id, and then works
// "forever", so a test can end the program in the middle of a conversion.
const char kStandInFFmpeg[] = "#!/bin/sh\n"
                              "for last; do :; done\n"
                              "printf 'partial audio' > \"$last\"\n"
                              "echo $$ > \"$TW_STANDIN_PID\"\n"
                              "exec sleep 600\n";

bool processAlive(qint64 pid)
{
    if (pid <= 0 || ::kill(pid_t(pid), 0) != 0)
        return false;
    // A zombie has ended; only its parent has not looked yet.
    const QByteArray stat = testfiles::read(QStringLiteral("/proc/%1/stat").arg(pid));
    const int close = stat.lastIndexOf(')');
    return close < 0 || stat.mid(close + 2, 1) != "Z";
}

} // namespace

class TestE2ECommandLine : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void convertsAndEndsByItself_data();
    void convertsAndEndsByItself();
    void namedOutputIsReplacedOnlyWhole();
    void failureKeepsRunningUntilEnded_data();
    void failureKeepsRunningUntilEnded();
    void settingsStayBesideTheProgramWhateverOthersProbeWith();
    void settingsErrorsGoToStandardError_data();
    void settingsErrorsGoToStandardError();
    void endingSignalStopsFFmpegAndRemovesItsOutput_data();
    void endingSignalStopsFFmpegAndRemovesItsOutput();
    void signalClosesAStartUpBox_data();
    void signalClosesAStartUpBox();
    void killedOutrightTakesFFmpegAlong();
    void lostDisplayStopsFFmpegAndRemovesItsOutput();

private:
    // Runs a copy of the program in its own folder; false when it did not end in time.
    bool runProgram(const QStringList& arguments, const QString& workingDirectory, int* exitCode,
                    int timeoutMs = 60000, const QString& program = QString());
    // Starts the program and leaves it running; standard error is kept for reading.
    std::unique_ptr<QProcess> startProgram(const QStringList& arguments,
                                           const QString& program = QString(),
                                           const QProcessEnvironment& extra = {});
    // Waits until the program wrote the line to standard error; false when it never did.
    static bool waitForLine(QProcess& program, const QByteArray& line, int timeoutMs = 60000);
    // A copy of the program with the stand-in FFmpeg beside it; the stand-in's process id is
    // written to pidFile.
    QString programWithStandIn(const QString& folder);
    static qint64 waitForPid(const QString& pidFile);

    QTemporaryDir m_dir;
    QString m_program;
    QString m_clip;
};

void TestE2ECommandLine::initTestCase()
{
    m_program = testfiles::programCopyWithQuietHome(m_dir.path(), TONEWRIGHT_EXE);
    QVERIFY(!m_program.isEmpty());
    m_clip = m_dir.filePath("source.mp4");
    QVERIFY(testmedia::videoWithSound(m_clip));
}

bool TestE2ECommandLine::runProgram(const QStringList& arguments, const QString& workingDirectory,
                                    int* exitCode, int timeoutMs, const QString& copy)
{
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("HOME", m_dir.filePath("home"));
    env.insert("XDG_CONFIG_HOME", m_dir.filePath("home/.config"));
    program.setProcessEnvironment(env);
    program.setWorkingDirectory(workingDirectory);
    program.setStandardInputFile(QProcess::nullDevice());
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(copy.isEmpty() ? m_program : copy, arguments);
    if (!program.waitForFinished(timeoutMs)) {
        program.kill();
        program.waitForFinished();
        return false;
    }
    *exitCode = program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
    return true;
}

std::unique_ptr<QProcess> TestE2ECommandLine::startProgram(const QStringList& arguments,
                                                           const QString& copy,
                                                           const QProcessEnvironment& extra)
{
    auto program = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("HOME", m_dir.filePath("home"));
    env.insert("XDG_CONFIG_HOME", m_dir.filePath("home/.config"));
    for (const QString& key : extra.keys())
        env.insert(key, extra.value(key));
    program->setProcessEnvironment(env);
    program->setWorkingDirectory(m_dir.path());
    program->setStandardInputFile(QProcess::nullDevice());
    program->setProcessChannelMode(QProcess::SeparateChannels);
    program->start(copy.isEmpty() ? m_program : copy, arguments);
    return program;
}

bool TestE2ECommandLine::waitForLine(QProcess& program, const QByteArray& line, int timeoutMs)
{
    QByteArray seen;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < timeoutMs) {
        program.waitForReadyRead(100);
        seen += program.readAllStandardError();
        if (seen.split('\n').contains(line))
            return true;
        if (program.state() == QProcess::NotRunning)
            break;
    }
    qWarning("standard error so far: %s", seen.constData());
    return false;
}

QString TestE2ECommandLine::programWithStandIn(const QString& folder)
{
    QDir().mkpath(m_dir.filePath(folder));
    const QString copy = m_dir.filePath(folder + "/tonewright");
    const QString ffmpeg = m_dir.filePath(folder + "/ffmpeg");
    if (!QFile::exists(copy))
        QFile::copy(TONEWRIGHT_EXE, copy);
    testfiles::write(ffmpeg, kStandInFFmpeg);
    ::chmod(QFile::encodeName(ffmpeg).constData(), 0755);
    return copy;
}

qint64 TestE2ECommandLine::waitForPid(const QString& pidFile)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 30000) {
        const QByteArray text = testfiles::read(pidFile).trimmed();
        if (!text.isEmpty())
            return text.toLongLong();
        QTest::qWait(50);
    }
    return -1;
}

void TestE2ECommandLine::convertsAndEndsByItself_data()
{
    QTest::addColumn<QString>("inputName"); // the source, below the test's folder
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("outputName");
    QTest::addColumn<QString>("expectedCodec");

    const QString root = m_dir.path() + "/";
    QTest::newRow("quoted paths with blanks, output folder made")
        << "My Videos/clip.mp4"
        << QStringList{"-input", root + "My Videos/clip.mp4", "-output",
                       root + "Out Dir/new/clip.mp3"}
        << "Out Dir/new/clip.mp3"
        << "mp3";
    QTest::newRow("unquoted paths with blanks")
        << "My Videos/clip.mp4" << QStringList{"-input",  root + "My",  "Videos/clip.mp4",
                                               "-output", root + "Out", "Dir/unquoted.mp3"}
        << "Out Dir/unquoted.mp3"
        << "mp3";
    QTest::newRow("input folder named -output")
        << "my-output-videos/clip.mp4"
        << QStringList{"-input", root + "my-output-videos/clip.mp4", "-output",
                       root + "res/clip.ogg"}
        << "res/clip.ogg"
        << "vorbis";
    QTest::newRow("hostile characters")
        << "$(touch PWNED); `touch PWNED` & x.mp4"
        << QStringList{"-input", root + "$(touch PWNED); `touch PWNED` & x.mp4", "-output",
                       root + "res/$(touch PWNED) 'q\".flac"}
        << "res/$(touch PWNED) 'q\".flac"
        << "flac";
    QTest::newRow("Qt's own options inside a path are ours")
        << "My -platform video.mp4"
        << QStringList{"-input",    root + "My", "-platform",
                       "video.mp4", "-output",   root + "res/a -reverse -style x -stylesheet y.mp3"}
        << "res/a -reverse -style x -stylesheet y.mp3"
        << "mp3";
    QTest::newRow("relative paths mean the caller's folder")
        << "rel/clip.mp4" << QStringList{"-input", "rel/clip.mp4", "-output", "rel/out/clip.wav"}
        << "rel/out/clip.wav"
        << "pcm_s16le";
}

void TestE2ECommandLine::convertsAndEndsByItself()
{
    QFETCH(QString, inputName);
    QFETCH(QStringList, arguments);
    QFETCH(QString, outputName);
    QFETCH(QString, expectedCodec);

    const QString input = m_dir.filePath(inputName);
    QVERIFY(QDir().mkpath(QFileInfo(input).path()));
    QVERIFY(QFile::exists(input) || QFile::copy(m_clip, input));

    int exitCode = -1;
    QVERIFY2(runProgram(arguments, m_dir.path(), &exitCode), "the program did not end by itself");
    QCOMPARE(exitCode, 0);

    const QString output = m_dir.filePath(outputName);
    QByteArray probe;
    QVERIFY(testmedia::run("ffprobe",
                           {"-v", "error", "-select_streams", "a:0", "-show_entries",
                            "stream=codec_name", "-of", "csv=p=0", output},
                           &probe));
    QCOMPARE(probe.trimmed(), expectedCodec.toUtf8());
    for (const QString& folder : {m_dir.path(), m_dir.filePath("app"), m_dir.filePath("res")})
        QVERIFY(!QFileInfo::exists(folder + "/PWNED"));
    // The settings file sits beside the program, with the destination of a first start.
    QVERIFY(testfiles::read(m_dir.filePath("app/settings.ini")).contains("Destination="));
}

void TestE2ECommandLine::namedOutputIsReplacedOnlyWhole()
{
    // An output named on the command line is the caller's to replace: a whole new file takes
    // its place in one step, and nothing else is left beside it.
    const QString folder = m_dir.filePath("replace");
    QVERIFY(QDir().mkpath(folder));
    const QString output = folder + "/song.mp3";
    QVERIFY(testfiles::write(output, "old contents"));
    // What a conversion killed earlier left there goes when the run starts.
    QVERIFY(testfiles::write(folder + "/.song.tonewright-abcd1234.mp3", "abandoned"));
    int exitCode = -1;
    QVERIFY(runProgram({"-input", m_clip, "-output", output}, m_dir.path(), &exitCode));
    QCOMPARE(exitCode, 0);
    QVERIFY(testmedia::streams(output).contains("codec_type=audio"));
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"song.mp3"});
}

void TestE2ECommandLine::failureKeepsRunningUntilEnded_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QByteArray>("status"); // the last status line on standard error
    QTest::newRow("invalid source") << "garbage" << QByteArray("Error");
    QTest::newRow("existing output stays") << "existing output" << QByteArray("Error");
    QTest::newRow("source is the output under another name")
        << "same file" << QByteArray("Input and output are the same file!");
    QTest::newRow("missing source") << "missing" << QByteArray("File not found!");
    QTest::newRow("options in the wrong order")
        << "invalid" << QByteArray("Invalid Command Line Arguments!");
}

void TestE2ECommandLine::failureKeepsRunningUntilEnded()
{
    QFETCH(QString, situation);
    QFETCH(QByteArray, status);
    const QString folder = m_dir.filePath("fail/" + QString(QTest::currentDataTag()));
    QVERIFY(QDir().mkpath(folder));
    QString input = folder + "/garbage.mkv";
    QString output = folder + "/out.mp3";
    QVERIFY(testfiles::write(input, QByteArray(3000, '\x13')));
    QStringList arguments{"-input", input, "-output", output};
    if (situation == "existing output") {
        QVERIFY(testfiles::write(output, "mine"));
    } else if (situation == "same file") {
        // The source is a real audio file; the output names it through a link.
        output = folder + "/a.mp3";
        QVERIFY(testmedia::run(
            "ffmpeg", {"-nostdin", "-y", "-loglevel", "error", "-i", m_clip, "-vn", output}));
        QVERIFY(QFile::link(output, folder + "/a-link.mp3"));
        input = folder + "/a-link.mp3";
        arguments = {"-input", input, "-output", output};
    } else if (situation == "missing") {
        arguments = {"-input", folder + "/none.mp4", "-output", output};
    } else if (situation == "invalid") {
        arguments = {"-output", output, "-input", input};
    }
    const QByteArray outputBefore = testfiles::read(output);

    // The run reports how it went, and the window stays for the user to look at.
    auto program = startProgram(arguments);
    QVERIFY(waitForLine(*program, status));
    QCOMPARE(testfiles::read(output), outputBefore);

    // Ended later, it says the run did not succeed: 128 + SIGTERM. Only a window still running
    // its event loop ends so; one that had ended by itself after its status line would give its
    // own exit status.
    ::kill(pid_t(program->processId()), SIGTERM);
    QVERIFY(program->waitForFinished(30000));
    QCOMPARE(program->exitStatus(), QProcess::NormalExit);
    QCOMPARE(program->exitCode(), 128 + SIGTERM);
    QCOMPARE(testfiles::read(output), outputBefore);
}

void TestE2ECommandLine::settingsStayBesideTheProgramWhateverOthersProbeWith()
{
    // Files another copy may be probing the folder with (or left when it was killed) do not
    // make the folder count as read-only: the settings stay beside the program.
    QVERIFY(QDir().mkpath(m_dir.filePath("shared-app")));
    const QString copy = m_dir.filePath("shared-app/tonewright");
    QVERIFY(QFile::copy(TONEWRIGHT_EXE, copy));
    QVERIFY(testfiles::write(m_dir.filePath("shared-app/chk.tmp"), "someone else's"));

    int exitCode = -1;
    QVERIFY(runProgram({"-input", m_clip, "-output", m_dir.filePath("res/shared.mp3")},
                       m_dir.path(), &exitCode, 60000, copy));
    QCOMPARE(exitCode, 0);
    QVERIFY(testfiles::read(m_dir.filePath("shared-app/settings.ini"))
                .startsWith("\xEF\xBB\xBF[Settings]\r\nDestination="));
    QVERIFY(!QFileInfo::exists(m_dir.filePath("home/.config/ORVANTE/Tonewright/settings.ini")));
    QCOMPARE(testfiles::read(m_dir.filePath("shared-app/chk.tmp")), QByteArray("someone else's"));
    QCOMPARE(QDir(m_dir.filePath("shared-app")).entryList(QDir::Files | QDir::Hidden, QDir::Name),
             (QStringList{"chk.tmp", "settings.ini", "tonewright"}));
}

void TestE2ECommandLine::settingsErrorsGoToStandardError_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("a folder named settings.ini") << "folder";
    QTest::newRow("a pipe named settings.ini") << "fifo";
}

void TestE2ECommandLine::settingsErrorsGoToStandardError()
{
    // No box waits for a click: a script would hang on it.
    QFETCH(QString, kind);
    const QString folder = m_dir.filePath("odd-settings-" + kind);
    QVERIFY(QDir().mkpath(folder));
    const QString copy = folder + "/tonewright";
    QVERIFY(QFile::exists(copy) || QFile::copy(TONEWRIGHT_EXE, copy));
    const QString settings = folder + "/settings.ini";
    if (kind == "folder")
        QVERIFY(QDir().mkdir(settings));
    else
        QCOMPARE(::mkfifo(QFile::encodeName(settings).constData(), 0644), 0);

    auto program = startProgram({"-input", m_clip, "-output", folder + "/out.mp3"}, copy);
    QVERIFY(program->waitForFinished(60000));
    const QByteArray errors = program->readAllStandardError();
    QVERIFY2(errors.contains("Cannot create file \"" + QFile::encodeName(settings) + "\""),
             errors.constData());
    QCOMPARE(program->exitCode(), 0);
    QVERIFY(QFileInfo(folder + "/out.mp3").size() > 0);
    // What was there stays there.
    QCOMPARE(QFileInfo(settings).isDir(), kind == "folder");
}

void TestE2ECommandLine::endingSignalStopsFFmpegAndRemovesItsOutput_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGHUP") << int(SIGHUP);
}

void TestE2ECommandLine::endingSignalStopsFFmpegAndRemovesItsOutput()
{
    QFETCH(int, signalNumber);
    const QString copy = programWithStandIn("standin");
    const QString tag = QString::number(signalNumber);
    const QString pidFile = m_dir.filePath("standin/pid-" + tag);
    const QString output = m_dir.filePath("standin/out-" + tag + ".mp3");
    QProcessEnvironment extra;
    extra.insert("TW_STANDIN_PID", pidFile);
    auto program = startProgram({"-input", m_clip, "-output", output}, copy, extra);
    const qint64 ffmpeg = waitForPid(pidFile);
    QVERIFY(processAlive(ffmpeg));
    // FFmpeg writes under a hidden name; the output's own name stays free until it is whole.
    QVERIFY(!QFileInfo::exists(output));
    const QStringList written = QDir(m_dir.filePath("standin"))
                                    .entryList({"*out-" + tag + "*"}, QDir::Files | QDir::Hidden);
    QCOMPARE(written.size(), 1);
    QVERIFY(written[0].startsWith('.'));

    ::kill(pid_t(program->processId()), signalNumber);
    QVERIFY(program->waitForFinished(30000));
    QCOMPARE(program->exitStatus(), QProcess::NormalExit);
    QCOMPARE(program->exitCode(), 128 + signalNumber);
    QVERIFY(!QFileInfo::exists(output));
    QCOMPARE(QDir(m_dir.filePath("standin"))
                 .entryList({"*out-" + tag + "*"}, QDir::Files | QDir::Hidden),
             QStringList());
    QTRY_VERIFY(!processAlive(ffmpeg));
    // Settings were written on the way out.
    QVERIFY(testfiles::read(m_dir.filePath("standin/settings.ini")).contains("Destination="));
}

void TestE2ECommandLine::signalClosesAStartUpBox_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
}

void TestE2ECommandLine::signalClosesAStartUpBox()
{
    // A folder named settings.ini: writing the destination at start-up fails, and the window's
    // start-up shows the error in a box that waits for a click.
    QFETCH(int, signalNumber);
    const QString folder = m_dir.filePath("startup-box");
    QVERIFY(QDir().mkpath(folder + "/settings.ini"));
    const QString copy = folder + "/tonewright";
    QVERIFY(QFile::exists(copy) || QFile::copy(TONEWRIGHT_EXE, copy));

    auto program = startProgram({}, copy);
    QVERIFY(program->waitForStarted());
    // The first event loop to run is the box's; a signal caught from here on is read there.
    QTRY_VERIFY_WITH_TIMEOUT(testfiles::catchesSignal(program->processId(), signalNumber), 30000);
    ::kill(pid_t(program->processId()), signalNumber);
    QVERIFY(program->waitForFinished(30000));
    QCOMPARE(program->exitStatus(), QProcess::NormalExit);
    QCOMPARE(program->exitCode(), 128 + signalNumber);
}

void TestE2ECommandLine::killedOutrightTakesFFmpegAlong()
{
    const QString copy = programWithStandIn("standin");
    const QString pidFile = m_dir.filePath("standin/pid-kill");
    QProcessEnvironment extra;
    extra.insert("TW_STANDIN_PID", pidFile);
    auto program =
        startProgram({"-input", m_clip, "-output", m_dir.filePath("standin/k.mp3")}, copy, extra);
    const qint64 ffmpeg = waitForPid(pidFile);
    QVERIFY(processAlive(ffmpeg));
    ::kill(pid_t(program->processId()), SIGKILL);
    QVERIFY(program->waitForFinished(30000));
    // Left alone, the stand-in would sleep for ten minutes.
    QTRY_VERIFY_WITH_TIMEOUT(!processAlive(ffmpeg), 10000);
}

void TestE2ECommandLine::lostDisplayStopsFFmpegAndRemovesItsOutput()
{
    const QString xvfb = QStandardPaths::findExecutable("Xvfb");
    if (xvfb.isEmpty())
        QSKIP("Xvfb is not installed");
    QProcess display;
    display.setStandardInputFile(QProcess::nullDevice());
    display.start(xvfb, {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "1024x768x24"});
    QVERIFY(display.waitForReadyRead(30000));
    const QByteArray number = display.readAllStandardOutput().trimmed();
    QVERIFY(!number.isEmpty());

    const QString copy = programWithStandIn("standin");
    const QString pidFile = m_dir.filePath("standin/pid-display");
    const QString output = m_dir.filePath("standin/display.mp3");
    QProcessEnvironment extra;
    extra.insert("TW_STANDIN_PID", pidFile);
    extra.insert("QT_QPA_PLATFORM", "xcb");
    extra.insert("DISPLAY", ":" + QString::fromLatin1(number));
    auto program = startProgram({"-input", m_clip, "-output", output}, copy, extra);
    const qint64 ffmpeg = waitForPid(pidFile);
    QVERIFY(processAlive(ffmpeg));

    display.kill();
    display.waitForFinished();
    QVERIFY(program->waitForFinished(30000));
    QVERIFY(program->exitCode() != 0);
    QVERIFY(!QFileInfo::exists(output));
    QCOMPARE(
        QDir(m_dir.filePath("standin")).entryList({"*display*.mp3"}, QDir::Files | QDir::Hidden),
        QStringList());
    QTRY_VERIFY(!processAlive(ffmpeg));
}

QTEST_GUILESS_MAIN(TestE2ECommandLine)
#include "test_e2e_commandline.moc"
