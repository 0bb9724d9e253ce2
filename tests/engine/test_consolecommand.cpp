/*
 * Checks that ConsoleCommand and runConsoleCommandToEnd run a program and write what it prints
 * into a ConsoleLog. The output sits between a "Commencing processing..." line and a closing block
 * of a status line, 34 asterisks and an empty line. Each case describes its program as a StandIn:
 * its shell script runs through /bin/sh outside Windows, and on Windows standin::make builds a
 * program from its steps. The cases cover text that crosses reads, programs that fail to start,
 * how the closing line reports exit status, a crash or a stop, the working folder and closed
 * input, and large output.
 */
#include "consolecommandrun.h"
#include "engine/consolecommand.h"
#include "standinprogram.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The closing block after a successful run. The trailing "\n\n" ends the asterisk line and then
// the empty last line.
const QString kClosing = "Processing completed successfully.\n" + QString(34, '*') + "\n\n";

// The program a case runs and its arguments: its script in the shell on Linux; on Windows the
// stand-in with its steps, made in the folder.
QPair<QString, QStringList> programFor(const StandIn& standIn, const QString& folder)
{
#ifdef Q_OS_WIN
    return {standin::make(folder, "program", standIn), {}};
#else
    Q_UNUSED(folder);
    // Outside Windows only the script part of the StandIn is used, passed as the single -c
    // argument.
    return {"/bin/sh", {"-c", QString::fromUtf8(standIn.script)}};
#endif
}

QString runProgram(const StandIn& standIn, const QString& workingDirectory = QString())
{
    // The folder lives until this function returns, so a program made in it on Windows exists for
    // the whole run, which ends before runConsoleCommandToEnd returns.
    QTemporaryDir folder;
    const auto [program, arguments] = programFor(standIn, folder.path());
    ConsoleLog log;
    runConsoleCommandToEnd(program, arguments, workingDirectory, log);
    return log.text();
}

} // namespace

class TestConsoleCommand : public QObject
{
    Q_OBJECT

private slots:
    void logShape_data();
    void logShape();
    void programThatCannotStart_data();
    void programThatCannotStart();
    void closingLineSaysHowTheRunEnded_data();
    void closingLineSaysHowTheRunEnded();
    void runsInWorkingDirectoryWithInputClosed();
    void manySmallWritesArriveWholeAndInOrder();
};

void TestConsoleCommand::logShape_data()
{
    QTest::addColumn<StandIn>("program");
    QTest::addColumn<QString>("output"); // what the log holds between the markers

    QTest::newRow("prints nothing") << StandIn{"true", ""} << "";
    const QByteArray longLine = QByteArray(1000, 'x') + QByteArray(1000, 'y');
    // The line is 2000 bytes long. The Windows steps spell the newline as an escaped \n, while the
    // shell gets it from printf's format.
    QTest::newRow("longer than one read")
        << StandIn{"printf '%s\\n' " + longLine, "out " + longLine + "\\n"}
        << QString(longLine + "\n");
    QTest::newRow("stdout and stderr interleaved")
        << StandIn{"echo one; sleep 0.05; echo two >&2; sleep 0.05; echo three",
                   "out one\\n\nsleep 50\nerr two\\n\nsleep 50\nout three\\n"}
        << "one\ntwo\nthree\n";
    // The character's two bytes arrive 0.3 s apart. The log must hold the first byte back until
    // the second arrives, instead of decoding the first read on its own.
    QTest::newRow("character split between two reads")
        << StandIn{"printf 'caf\\303'; sleep 0.3; printf '\\251\\n'",
                   "out caf\\303\nsleep 300\nout \\251\\n"}
        << QString::fromUtf8("caf\xc3\xa9\n");
    // The zero byte is kept as a QChar(0) within the line rather than ending the text there.
    QTest::newRow("zero byte does not cut the text")
        << StandIn{"printf 'a\\000b\\n'", "out a\\000b\\n"} << QString("a") + QChar(0) + "b\n";
    // Output that does not end in a line break gets one before the opening-free closing block.
    QTest::newRow("no final line break") << StandIn{"printf 'last'", "out last"} << "last\n";
}

void TestConsoleCommand::logShape()
{
    QFETCH(StandIn, program);
    QFETCH(QString, output);
    // The whole log is compared, so any extra, lost or reordered text fails the case.
    QCOMPARE(runProgram(program), "Commencing processing...\n" + output + kClosing);
}

void TestConsoleCommand::programThatCannotStart_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("workingDirectory");
    QTest::newRow("no such program") << "/nonexistent/ffmpeg" << QString();
#ifdef Q_OS_WIN
    const QString anyProgram = QStringLiteral(TW_STANDIN_PROGRAM);
#else
    const QString anyProgram = "/bin/true";
#endif
    // The program here exists, so only the missing working folder can stop it from starting.
    QTest::newRow("no such working folder") << anyProgram << "/nonexistent/folder";
}

void TestConsoleCommand::programThatCannotStart()
{
    QFETCH(QString, program);
    QFETCH(QString, workingDirectory);
    ConsoleLog log;
    // A line already in the log stays first, and the run appends after it. The last element of
    // lines() is the empty string after the final line break.
    log.addLine("ffmpeg -y -vn -i \"a\"  \"b\"");
    runConsoleCommandToEnd(program, {}, workingDirectory, log);
    QCOMPARE(log.lines(), (QStringList{"ffmpeg -y -vn -i \"a\"  \"b\"", "Commencing processing...",
                                       "Processing failed: the program could not be started.",
                                       QString(34, '*'), ""}));
}

void TestConsoleCommand::closingLineSaysHowTheRunEnded_data()
{
    QTest::addColumn<StandIn>("program");
    QTest::addColumn<bool>("stop"); // stopped once it has said "running"
    QTest::addColumn<QString>("closing");
    QTest::newRow("exit status 0")
        << StandIn{"echo fine", "out fine\\n"} << false << "Processing completed successfully.";
    QTest::newRow("exit status 1") << StandIn{"echo broken; exit 1", "out broken\\n\nexit 1"}
                                   << false << "Processing failed: exit status 1.";
    QTest::newRow("exit status 255")
        << StandIn{"exit 255", "exit 255"} << false << "Processing failed: exit status 255.";
    // "kill -9 $$" kills the shell itself, so the run ends by a signal rather than with an exit
    // status.
    QTest::newRow("killed by a signal") << StandIn{"kill -9 $$", "crash"} << false
                                        << "Processing failed: the program ended abnormally.";
    // exec turns the shell into sleep, so stopping ends the very process that was started and
    // leaves no sleeping child behind.
    QTest::newRow("stopped") << StandIn{"echo running; exec sleep 30",
                                        "out running\\n\nsleep 30000"}
                             << true << "Processing stopped.";
}

void TestConsoleCommand::closingLineSaysHowTheRunEnded()
{
    QFETCH(StandIn, program);
    QFETCH(bool, stop);
    QFETCH(QString, closing);
    QTemporaryDir folder;
    const auto [path, arguments] = programFor(program, folder.path());
    ConsoleLog log;
    ConsoleCommand command(log);
    QSignalSpy finished(&command, &ConsoleCommand::finished);
    command.start(path, arguments, QString());
    if (stop) {
        // Waiting for "running" makes the stop arrive only after the program has started and
        // printed.
        QTRY_VERIFY_WITH_TIMEOUT(log.text().contains("running"), 10000);
        command.stop();
    }
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 30000);
    const QStringList lines = log.lines();
    QCOMPARE(lines.mid(lines.size() - 3), (QStringList{closing, QString(34, '*'), ""}));
    // Every closing line is the program's word, never FFmpeg's reason for a failure.
    QVERIFY(isClosingLine(closing));
    // Dropping the final period must make the line no longer count, so isClosingLine matches whole
    // lines only.
    QVERIFY(!isClosingLine(closing.chopped(1)));
}

void TestConsoleCommand::runsInWorkingDirectoryWithInputClosed()
{
    QTemporaryDir dir;
    // With the caller's standard input, "read" would wait for a key.
    const QString text = runProgram({"pwd; read line; echo \"read:$?\"", "pwd\nread"}, dir.path());
    // pwd's output is compared in native separators so that the check also holds on Windows.
    QCOMPARE(text, "Commencing processing...\n" + QDir::toNativeSeparators(dir.path()) +
                       "\nread:1\n" + kClosing);
}

void TestConsoleCommand::manySmallWritesArriveWholeAndInOrder()
{
    // Eight megabytes in many small writes arrive whole and in order.
    const QString text =
        runProgram({"i=0; while [ $i -lt 4096 ]; do printf '%02047d\\n' $i; i=$((i+1)); done",
                    "numbers 4096 2047"});
    // 4096 lines of 2047 digits plus a line break make 4096 × 2048 = 8388608 characters. The exact
    // length catches any lost or doubled data.
    QCOMPARE(text.size(), qsizetype(QString("Commencing processing...\n").size() + 4096 * 2048 +
                                    kClosing.size()));
    // The last line, 4095 zero-padded to 2047 digits, shows the final write arrived whole.
    QVERIFY(text.contains(QString("%1\n").arg(4095, 2047, 10, QChar('0'))));
}

QTEST_GUILESS_MAIN(TestConsoleCommand)
#include "test_consolecommand.moc"
