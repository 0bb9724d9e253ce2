// The program on a disk that fills up while FFmpeg writes: a small file system of its own (a
// tmpfs mounted in a private mount namespace, seen only by the program and its FFmpeg).

#include "testfiles.h"
#include "testmedia.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/types.h>

namespace {

// Mounts a small tmpfs on the folder ($0), puts the existing output there when there is one,
// and runs the program ($@) in the background, saying what happens on standard error. Then it
// waits, so that the file system stays for the test to look at (through /proc/PID/root).
const char kInNamespace[] =
    "mount -t tmpfs -o size=96k tmpfs \"$0\" || { echo 'mount refused' >&2; exit 99; }\n"
    "echo mounted >&2\n"
    "[ -z \"$TW_EXISTING\" ] || cp \"$TW_EXISTING\" \"$0/\" || exit 98\n"
    "\"$@\" &\n"
    "echo \"program=$!\" >&2\n"
    "wait $!\n"
    "echo \"exit=$?\" >&2\n"
    "exec sleep 600\n";

} // namespace

class TestE2EFullDisk : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void aFullDiskLeavesNoOutput_data();
    void aFullDiskLeavesNoOutput();

private:
    QTemporaryDir m_dir;
    QString m_program;
    QString m_source; // its sound alone takes several times the small file system
};

void TestE2EFullDisk::initTestCase()
{
    m_program = testfiles::programCopyWithQuietHome(m_dir.path(), TONEWRIGHT_EXE);
    QVERIFY(!m_program.isEmpty());
    m_source = m_dir.filePath("source.mp4");
    QVERIFY(testmedia::videoWithSound(m_source, 30));
}

void TestE2EFullDisk::aFullDiskLeavesNoOutput_data()
{
    QTest::addColumn<bool>("commandLine"); // -input/-output over an existing file, else --convert
    QTest::addColumn<QString>("extension");
    QTest::newRow("--convert, M4A") << false << "m4a";
    QTest::newRow("--convert, MP3") << false << "mp3";
    QTest::newRow("-input/-output, M4A") << true << "m4a";
    QTest::newRow("-input/-output, MP3") << true << "mp3";
}

void TestE2EFullDisk::aFullDiskLeavesNoOutput()
{
    QFETCH(bool, commandLine);
    QFETCH(QString, extension);
    const QString mountPoint = m_dir.filePath("small-" + extension + (commandLine ? "-cl" : ""));
    QVERIFY(QDir().mkpath(mountPoint));
    const QString name = "song." + extension;
    // A whole, short output made before: the command line names it to be replaced.
    QString existing;
    QByteArray existingBytes;
    if (commandLine) {
        existing = m_dir.filePath("existing-" + name);
        QVERIFY(testmedia::run("ffmpeg", {"-nostdin", "-y", "-v", "error", "-f", "lavfi", "-i",
                                          "sine=duration=1", existing}));
        existingBytes = testfiles::read(existing);
        QVERIFY(existingBytes.size() > 1000 && existingBytes.size() < 40000);
        QVERIFY(QFile::rename(existing, m_dir.filePath(name)));
        existing = m_dir.filePath(name);
    }
    const QStringList run =
        commandLine ? QStringList{m_program, "-input", m_source, "-output", mountPoint + "/" + name}
                    : QStringList{m_program,       "--convert", "--profile", extension,
                                  "--destination", mountPoint,  m_source};

    QProcess shell;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("HOME", m_dir.filePath("home"));
    env.insert("XDG_CONFIG_HOME", m_dir.filePath("home/.config"));
    env.insert("TW_EXISTING", existing);
    shell.setProcessEnvironment(env);
    shell.setStandardInputFile(QProcess::nullDevice());
    shell.start("unshare", QStringList{"--mount", "--propagation", "private", "sh", "-c",
                                       kInNamespace, mountPoint} +
                               run);
    if (!shell.waitForStarted())
        QSKIP("unshare cannot be started here, so no small file system can be mounted");
    // The headless command ends by itself; the window stays after a failure, for the user to
    // see its status.
    const QString ended = commandLine ? "Error" : "exit=";
    QByteArray said;
    QByteArray out;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 120000 && shell.state() == QProcess::Running) {
        shell.waitForReadyRead(100);
        said += shell.readAllStandardError();
        out += shell.readAllStandardOutput();
        if (QString::fromUtf8(said)
                .split('\n')
                .filter(QRegularExpression("^(exit=|" + ended + ")"))
                .size())
            break;
    }
    if (!said.contains("mounted\n")) {
        shell.kill();
        shell.waitForFinished();
        QSKIP(qPrintable("no small file system could be mounted here: " +
                         QString::fromUtf8(said).trimmed()));
    }
    const QStringList lines = QString::fromUtf8(said).split('\n');
    const QStringList programLine = lines.filter(QRegularExpression("^program="));
    QVERIFY2(programLine.size() == 1, said.constData());
    const pid_t program = pid_t(programLine.first().mid(8).toInt());
    QVERIFY2(shell.state() == QProcess::Running, said.constData());

    // What the program left, as seen inside its namespace.
    const QString seen = QString("/proc/%1/root%2").arg(shell.processId()).arg(mountPoint);
    const QStringList left =
        QDir(seen).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    const QByteArray after = testfiles::read(seen + "/" + name);

    if (commandLine) {
        // Not a success: the window stays, saying so.
        QVERIFY2(lines.contains("Error"), said.constData());
        QVERIFY2(::kill(program, 0) == 0, said.constData());
        ::kill(program, SIGTERM);
    } else {
        QVERIFY2(lines.filter(QRegularExpression("^exit=[1-9]")).size() == 1, said.constData());
        QVERIFY2(out.startsWith("Error"), out.constData());
        QVERIFY2(!out.contains("OK\t"), out.constData());
    }
    shell.kill();
    shell.waitForFinished();

    // No audio, no hidden file; a file that was there is there as it was.
    QCOMPARE(left, commandLine ? QStringList{name} : QStringList{});
    if (commandLine)
        QVERIFY(after == existingBytes);
}

QTEST_GUILESS_MAIN(TestE2EFullDisk)
#include "test_e2e_fulldisk.moc"
