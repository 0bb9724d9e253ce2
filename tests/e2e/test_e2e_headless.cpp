// The command without a window, run as a script or a server would: no display at all.

#include "testfiles.h"
#include "testmedia.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/stat.h>

namespace {

// A stand-in for FFmpeg that starts writing and then works for ten minutes.
const char kSlowFFmpeg[] = "#!/bin/sh\n"
                           "for last; do :; done\n"
                           "printf 'partial audio' > \"$last\"\n"
                           "echo started >> \"$TW_STANDIN_LOG\"\n"
                           "exec sleep 600\n";

struct Run
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

} // namespace

class TestE2EHeadless : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void convertsFilesAndFoldersWithAVerdictLineEach();
    void usageErrors_data();
    void usageErrors();
    void helpAndVersionNeedNoDisplay();
    void defaultsComeFromTheSettingsWhichStayUntouched();
    void interruptStopsCleanly_data();
    void interruptStopsCleanly();

private:
    QProcessEnvironment environment() const;
    Run run(const QStringList& arguments, const QString& program = QString());

    QTemporaryDir m_dir;
    QString m_program;
    QString m_clip;
};

void TestE2EHeadless::initTestCase()
{
    QVERIFY(QDir().mkpath(m_dir.filePath("app")));
    m_program = m_dir.filePath("app/tonewright");
    QVERIFY(QFile::copy(TONEWRIGHT_EXE, m_program));
    m_clip = m_dir.filePath("clip.mp4");
    QVERIFY(testmedia::videoWithSound(m_clip));
}

QProcessEnvironment TestE2EHeadless::environment() const
{
    // No display of any kind: the command must not need one.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    env.remove("QT_QPA_PLATFORM");
    env.insert("HOME", m_dir.filePath("home"));
    env.insert("XDG_CONFIG_HOME", m_dir.filePath("home/.config"));
    return env;
}

Run TestE2EHeadless::run(const QStringList& arguments, const QString& program)
{
    QProcess process;
    process.setProcessEnvironment(environment());
    process.setWorkingDirectory(m_dir.path());
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(program.isEmpty() ? m_program : program, arguments);
    Run result;
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        return result;
    }
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

void TestE2EHeadless::convertsFilesAndFoldersWithAVerdictLineEach()
{
    const QString in = m_dir.filePath("in");
    QVERIFY(QDir().mkpath(in + "/sub"));
    QVERIFY(QFile::copy(m_clip, in + "/clip 10.mp4"));
    QVERIFY(QFile::copy(m_clip, in + "/sub/clip 2.mkv"));
    QVERIFY(testfiles::write(in + "/notes.txt", "not media"));
    const QString garbage = m_dir.filePath("garbage.avi");
    QVERIFY(testfiles::write(garbage, QByteArray(3000, '\x13')));
    const QString out = m_dir.filePath("out-ogg");
    // What a conversion killed earlier left there goes when the batch starts.
    QVERIFY(QDir().mkpath(out));
    QVERIFY(testfiles::write(out + "/.clip.tonewright-abcd1234.ogg", "abandoned"));

    const Run result = run({"--convert", "--profile", "ogg", "--destination", out, "--jobs", "2",
                            in, m_clip, garbage});
    QCOMPARE(result.exitCode, 1);
    const QStringList lines = QString::fromUtf8(result.out).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 4);
    QVERIFY(lines.contains("OK\t" + in + "/clip 10.mp4\t" + out + "/clip 10.ogg"));
    QVERIFY(lines.contains("OK\t" + in + "/sub/clip 2.mkv\t" + out + "/clip 2.ogg"));
    QVERIFY(lines.contains("OK\t" + m_clip + "\t" + out + "/clip.ogg"));
    QVERIFY(lines.contains("Error (Invalid file)\t" + garbage + "\t"));
    QVERIFY(testmedia::streams(out + "/clip 2.ogg").contains("codec_type=audio"));
    QCOMPARE(QDir(out).entryList(QDir::Files | QDir::Hidden),
             (QStringList{"clip 10.ogg", "clip 2.ogg", "clip.ogg"}));

    // Every file converted: status 0; an existing output is never overwritten.
    const Run again = run({"--convert", "--profile", "OGG", "--destination", out, m_clip});
    QCOMPARE(again.exitCode, 0);
    QCOMPARE(again.out, ("OK\t" + m_clip + "\t" + out + "/clip (2).ogg\n").toUtf8());
}

void TestE2EHeadless::usageErrors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("nothing to convert") << QStringList{"--convert"};
    QTest::newRow("unknown option") << QStringList{"--convert", "--fast", "a.mp4"};
    QTest::newRow("unknown profile") << QStringList{"--convert", "--profile", "MP4", "a.mp4"};
    QTest::newRow("no jobs") << QStringList{"--convert", "--jobs", "0", "a.mp4"};
    QTest::newRow("jobs not a number") << QStringList{"--convert", "--jobs", "two", "a.mp4"};
    QTest::newRow("option without value") << QStringList{"--convert", "a.mp4", "--destination"};
    QTest::newRow("unknown tracks") << QStringList{"--convert", "--tracks", "2", "a.mp4"};
}

void TestE2EHeadless::usageErrors()
{
    QFETCH(QStringList, arguments);
    const Run result = run(arguments);
    QCOMPARE(result.exitCode, 2);
    QVERIFY2(result.err.contains("--help"), result.err.constData());
    QVERIFY(result.out.isEmpty());
}

void TestE2EHeadless::helpAndVersionNeedNoDisplay()
{
    const Run help = run({"--help"});
    QCOMPARE(help.exitCode, 0);
    QVERIFY(help.out.startsWith("Usage: tonewright --convert"));
    const Run version = run({"--version"});
    QCOMPARE(version.exitCode, 0);
    QCOMPARE(version.out, QByteArray("Tonewright 2.4\n"));
}

void TestE2EHeadless::defaultsComeFromTheSettingsWhichStayUntouched()
{
    const QString folder = m_dir.filePath("with-settings");
    QVERIFY(QDir().mkpath(folder));
    const QString copy = folder + "/tonewright";
    QVERIFY(QFile::copy(TONEWRIGHT_EXE, copy));
    const QByteArray settings =
        "\xEF\xBB\xBF[Settings]\r\nDestination=" + QFile::encodeName(folder + "/music") +
        "\r\nRememberAudioSettings=ON\r\nFFmpegParameters=-ac 1\r\n\r\n";
    QVERIFY(testfiles::write(folder + "/settings.ini", settings));

    const Run result = run({"--convert", m_clip}, copy);
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.out, ("OK\t" + m_clip + "\t" + folder + "/music/clip.mp3\n").toUtf8());
    QVERIFY(testmedia::streams(folder + "/music/clip.mp3").contains("channels=1\n"));
    QCOMPARE(testfiles::read(folder + "/settings.ini"), settings);

    // AudioTracks=all in the settings, the original sound on the command line: each track as
    // it is, every output on the line.
    const QString tracks = m_dir.filePath("tracks.mkv");
    QVERIFY(testmedia::videoWithTracks(tracks, {"flac", "ac3"}));
    const QByteArray all = "[Settings]\r\nDestination=" + QFile::encodeName(folder + "/music") +
                           "\r\nAudioTracks=all\r\n";
    QVERIFY(testfiles::write(folder + "/settings.ini", all));
    const Run original = run({"--convert", "--profile", "original", tracks}, copy);
    QCOMPARE(original.exitCode, 0);
    QCOMPARE(original.out, ("OK\t" + tracks + "\t" + folder + "/music/tracks (track 1).flac\t" +
                            folder + "/music/tracks (track 2).ac3\n")
                               .toUtf8());
    // --tracks first overrides the setting.
    const Run first =
        run({"--convert", "--profile", "ORIGINAL", "--tracks", "first", tracks}, copy);
    QCOMPARE(first.out, ("OK\t" + tracks + "\t" + folder + "/music/tracks.flac\n").toUtf8());
    QCOMPARE(testfiles::read(folder + "/settings.ini"), all);
}

void TestE2EHeadless::interruptStopsCleanly_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGTERM") << int(SIGTERM);
}

void TestE2EHeadless::interruptStopsCleanly()
{
    QFETCH(int, signalNumber);
    const QString folder = m_dir.filePath("slow-" + QString::number(signalNumber));
    QVERIFY(QDir().mkpath(folder));
    const QString copy = folder + "/tonewright";
    QVERIFY(QFile::copy(TONEWRIGHT_EXE, copy));
    QVERIFY(testfiles::write(folder + "/ffmpeg", kSlowFFmpeg));
    QCOMPARE(::chmod(QFile::encodeName(folder + "/ffmpeg").constData(), 0755), 0);
    const QString log = folder + "/started.log";
    const QString out = folder + "/out";

    QProcess process;
    QProcessEnvironment env = environment();
    env.insert("TW_STANDIN_LOG", log);
    process.setProcessEnvironment(env);
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(copy, {"--convert", "--jobs", "2", "--destination", out, m_clip, m_clip, m_clip});
    // Both places taken: two stand-ins at work.
    QTRY_COMPARE_WITH_TIMEOUT(testfiles::read(log).count("started"), 2, 30000);
    ::kill(pid_t(process.processId()), signalNumber);
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 128 + signalNumber);
    const QStringList lines =
        QString::fromUtf8(process.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    QVERIFY(lines[0].startsWith("Stopped\t" + m_clip + "\t"));
    // Neither a final name nor a temporary file is left.
    QCOMPARE(QDir(out).entryList(QDir::Files | QDir::Hidden), QStringList());
    QCOMPARE(testfiles::read(log).count("started"), 2);
}

QTEST_GUILESS_MAIN(TestE2EHeadless)
#include "test_e2e_headless.moc"
