// Starts the built program the way a script does and looks at what it leaves behind.

#include "testfiles.h"
#include "testmedia.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

class TestE2ECommandLine : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void convertsAndEndsByItself_data();
    void convertsAndEndsByItself();
    void failureKeepsRunning();
    void settingsGoToTheUserWhenTheProgramFolderIsTaken();

private:
    // Runs a copy of the program in its own folder; false when it did not end in time.
    bool runProgram(const QStringList& arguments, const QString& workingDirectory, int* exitCode,
                    int timeoutMs = 60000, const QString& program = QString());

    QTemporaryDir m_dir;
    QString m_program;
    QString m_clip;
};

void TestE2ECommandLine::initTestCase()
{
    QVERIFY(QDir().mkpath(m_dir.filePath("app")));
    m_program = m_dir.filePath("app/tonewright");
    QVERIFY(QFile::copy(TONEWRIGHT_EXE, m_program));
    // Update notices off, so the program never contacts the real service from a test.
    QVERIFY(QDir().mkpath(m_dir.filePath("home/.config/ORVANTE")));
    QVERIFY(testfiles::write(m_dir.filePath("home/.config/ORVANTE/Tonewright.conf"),
                             "[Settings]\nShowUpdate=0\n"));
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

void TestE2ECommandLine::failureKeepsRunning()
{
    // A conversion that fails leaves the window open: the program is still there afterwards.
    const QString garbage = m_dir.filePath("garbage.mkv");
    QVERIFY(testfiles::write(garbage, QByteArray(3000, '\x13')));
    int exitCode = -1;
    QVERIFY(!runProgram({"-input", garbage, "-output", m_dir.filePath("res/garbage.mp3")},
                        m_dir.path(), &exitCode, 5000));
    QVERIFY(!QFileInfo::exists(m_dir.filePath("res/garbage.mp3")));
}

void TestE2ECommandLine::settingsGoToTheUserWhenTheProgramFolderIsTaken()
{
    // A chk.tmp that is not the program's own makes its folder count as not writable.
    QVERIFY(QDir().mkpath(m_dir.filePath("shared-app")));
    const QString copy = m_dir.filePath("shared-app/tonewright");
    QVERIFY(QFile::copy(TONEWRIGHT_EXE, copy));
    QVERIFY(testfiles::write(m_dir.filePath("shared-app/chk.tmp"), "someone else's"));

    int exitCode = -1;
    QVERIFY(runProgram({"-input", m_clip, "-output", m_dir.filePath("res/shared.mp3")},
                       m_dir.path(), &exitCode, 60000, copy));
    QCOMPARE(exitCode, 0);
    QVERIFY(!QFileInfo::exists(m_dir.filePath("shared-app/settings.ini")));
    QVERIFY(testfiles::read(m_dir.filePath("home/.config/ORVANTE/Tonewright/settings.ini"))
                .startsWith("\xEF\xBB\xBF[Settings]\r\nDestination="));
    QCOMPARE(testfiles::read(m_dir.filePath("shared-app/chk.tmp")), QByteArray("someone else's"));
}

QTEST_GUILESS_MAIN(TestE2ECommandLine)
#include "test_e2e_commandline.moc"
