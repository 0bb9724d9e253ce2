// The command typed in a Windows console: "tonewright" runs tonewright.com, which runs
// tonewright.exe with the same arguments and streams, waits for it and ends with its exit code;
// Ctrl+C and Ctrl+Break typed in that console stop the run cleanly.

#include "testfiles.h"
#include "testmedia.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <windows.h>

namespace {

struct Run
{
    int exitCode = -1;
    QString out;
    QString err;
};

// The test takes part in the console it sends an event to, and lets the event pass.
BOOL WINAPI letPass(DWORD)
{
    return TRUE;
}

// What a person types at the console of a process: Ctrl+C reaches every program in that
// console. Ctrl+Break goes to the process's group, as a script sends it to what it started.
// Answers what failed, if anything.
QString typeInConsoleOf(qint64 processId, DWORD event)
{
    ::FreeConsole();
    if (!::AttachConsole(DWORD(processId)))
        return QStringLiteral("AttachConsole: %1").arg(::GetLastError());
    const bool sent =
        ::GenerateConsoleCtrlEvent(event, event == CTRL_BREAK_EVENT ? DWORD(processId) : 0);
    const DWORD error = ::GetLastError();
    ::FreeConsole();
    return sent ? QString() : QStringLiteral("GenerateConsoleCtrlEvent: %1").arg(error);
}

bool underWine()
{
    return ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

// The lines of a stream, whichever line ends the C library wrote.
QStringList lines(const QString& text)
{
    QString unified = text;
    unified.remove(QLatin1Char('\r'));
    return unified.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace

class TestE2EConsole : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void theLauncherPassesArgumentsAndExitCode_data();
    void theLauncherPassesArgumentsAndExitCode();
    void convertsARealClip();
    void consoleEventsStopCleanly_data();
    void consoleEventsStopCleanly();

private:
    // tonewright.com started in a console of its own, as a prompt starts it; in a process group
    // of its own when asked.
    void start(QProcess& process, const QStringList& arguments, bool ownGroup = false);
    Run run(const QStringList& arguments);
    QString native(const QString& path) const { return QDir::toNativeSeparators(path); }

    QTemporaryDir m_dir;
    QString m_launcher;
    QString m_clip;
};

void TestE2EConsole::initTestCase()
{
    // A copy in a writable folder of its own keeps its settings beside it: nothing of the
    // user's profile is read or changed.
    QVERIFY(QDir().mkpath(m_dir.filePath("app")));
    QVERIFY(testfiles::copyProgram(TONEWRIGHT_EXE, m_dir.filePath("app/tonewright.exe")));
    m_launcher = m_dir.filePath("app/tonewright.com");
    QVERIFY(QFile::copy(TONEWRIGHT_COM, m_launcher));
    QVERIFY(testfiles::write(m_dir.filePath("app/settings.ini"), "[Settings]\r\nShowUpdate=0\r\n"));
    QVERIFY(QDir().mkpath(m_dir.filePath("a folder")));
    m_clip = m_dir.filePath("clip.mp4");
    QVERIFY(testmedia::videoWithSound(m_clip));
    ::SetConsoleCtrlHandler(letPass, TRUE);
}

void TestE2EConsole::start(QProcess& process, const QStringList& arguments, bool ownGroup)
{
    process.setCreateProcessArgumentsModifier(
        [ownGroup](QProcess::CreateProcessArguments* created) {
            created->flags |= CREATE_NO_WINDOW | (ownGroup ? CREATE_NEW_PROCESS_GROUP : 0);
        });
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(m_launcher, arguments);
}

Run TestE2EConsole::run(const QStringList& arguments)
{
    QProcess process;
    start(process, arguments);
    Run result;
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        return result;
    }
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

void TestE2EConsole::theLauncherPassesArgumentsAndExitCode_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    // The whole of standard output, and a part of standard error.
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");
    const QString missing = QDir::toNativeSeparators(m_dir.filePath("a folder/Ünïcode «x».mp4"));
    QTest::newRow("version") << QStringList{"--version"} << 0 << R"(Tonewright \d+\.\d+\s*)"
                             << "";
    QTest::newRow("usage error") << QStringList{"--convert", "--no-such-option"} << 2 << ""
                                 << "unknown option '--no-such-option'";
    // Blanks, letters beyond ASCII and a trailing backslash arrive as they were given.
    QTest::newRow("missing file")
        << QStringList{"--convert", "--destination",
                       QDir::toNativeSeparators(m_dir.filePath("a folder")) + "\\", missing}
        << 1
        << R"(Error \(File not found\)\t)" + QRegularExpression::escape(missing) +
               R"(\t\tFile not found\s*)"
        << "0 converted, 1 failed, 0 skipped";
}

void TestE2EConsole::theLauncherPassesArgumentsAndExitCode()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, err);
    const Run result = run(arguments);
    QCOMPARE(result.exitCode, exitCode);
    QVERIFY2(
        QRegularExpression(QRegularExpression::anchoredPattern(out)).match(result.out).hasMatch(),
        qPrintable(result.out));
    QVERIFY2(result.err.contains(err), qPrintable(result.err));
}

void TestE2EConsole::convertsARealClip()
{
    const QString out = m_dir.filePath("out");
    const Run result = run({"--convert", "--destination", native(out), native(m_clip)});
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(lines(result.out),
             QStringList{"OK\t" + native(m_clip) + "\t" + native(out + "/clip.mp3")});
    QVERIFY(testmedia::streams(out + "/clip.mp3").contains("codec_type=audio"));
}

void TestE2EConsole::consoleEventsStopCleanly_data()
{
    QTest::addColumn<int>("event");
    QTest::addColumn<int>("exitCode");
    // As after SIGINT and SIGTERM.
    QTest::newRow("Ctrl+C") << int(CTRL_C_EVENT) << 128 + 2;
    QTest::newRow("Ctrl+Break") << int(CTRL_BREAK_EVENT) << 128 + 15;
}

void TestE2EConsole::consoleEventsStopCleanly()
{
    QFETCH(int, event);
    QFETCH(int, exitCode);
    if (event == CTRL_BREAK_EVENT && underWine())
        QSKIP("Wine's console sends Ctrl+C only");
    const QString clip = m_dir.filePath("long.mp4");
    if (!QFile::exists(clip))
        QVERIFY(testmedia::videoWithSound(clip, 60));
    const QString out = m_dir.filePath(QStringLiteral("stopped-%1").arg(event));
    QVERIFY(QDir().mkpath(out));

    // Converted at the pace it plays: a minute, unless stopped.
    QProcess process;
    start(
        process,
        {"--convert", "--parameters", "-af arealtime", "--destination", native(out), native(clip)},
        event == CTRL_BREAK_EVENT);
    QVERIFY(process.waitForStarted());
    // FFmpeg at work: its output, under a temporary name, is there.
    QTRY_VERIFY_WITH_TIMEOUT(!QDir(out).entryList(QDir::Files | QDir::Hidden).isEmpty(), 30000);
    // Typed until the run ends, as a person would: Wine hands the event to one thread of each
    // program, and it is lost when that thread is ending just then. A second one changes
    // nothing.
    for (QDeadlineTimer deadline(30000); !process.waitForFinished(1000);) {
        QVERIFY2(!deadline.hasExpired(), "the run did not stop");
        const QString failure = typeInConsoleOf(process.processId(), DWORD(event));
        QVERIFY2(failure.isEmpty() || process.waitForFinished(0), qPrintable(failure));
    }
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), exitCode);
    QCOMPARE(lines(QString::fromUtf8(process.readAllStandardOutput())),
             QStringList{"Stopped\t" + native(clip) + "\t\tThe run was stopped"});
    // Neither a final name nor a temporary file is left.
    QCOMPARE(QDir(out).entryList(QDir::Files | QDir::Hidden), QStringList());
}

QTEST_GUILESS_MAIN(TestE2EConsole)
#include "test_e2e_console.moc"
