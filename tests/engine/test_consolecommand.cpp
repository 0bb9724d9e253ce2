#include "consolecommandrun.h"
#include "engine/consolecommand.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString kClosing = "Processing completed successfully.\n" + QString(34, '*') + "\n\n";

QString runShell(const QString& script, const QString& workingDirectory = QString())
{
    ConsoleLog log;
    runConsoleCommandToEnd("/bin/sh", {"-c", script}, workingDirectory, log);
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
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("output"); // what the log holds between the markers

    QTest::newRow("prints nothing") << "true"
                                    << "";
    const QString longLine = QString(1000, 'x') + QString(1000, 'y');
    QTest::newRow("longer than one read") << "printf '%s\\n' " + longLine << longLine + "\n";
    QTest::newRow("stdout and stderr interleaved")
        << "echo one; sleep 0.05; echo two >&2; sleep 0.05; echo three"
        << "one\ntwo\nthree\n";
    QTest::newRow("character split between two reads")
        << "printf 'caf\\303'; sleep 0.3; printf '\\251\\n'" << QString::fromUtf8("caf\xc3\xa9\n");
    QTest::newRow("zero byte does not cut the text")
        << "printf 'a\\000b\\n'" << QString("a") + QChar(0) + "b\n";
    QTest::newRow("no final line break") << "printf 'last'"
                                         << "last\n";
}

void TestConsoleCommand::logShape()
{
    QFETCH(QString, script);
    QFETCH(QString, output);
    QCOMPARE(runShell(script), "Commencing processing...\n" + output + kClosing);
}

void TestConsoleCommand::programThatCannotStart_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("workingDirectory");
    QTest::newRow("no such program") << "/nonexistent/ffmpeg" << QString();
    QTest::newRow("no such working folder") << "/bin/true"
                                            << "/nonexistent/folder";
}

void TestConsoleCommand::programThatCannotStart()
{
    QFETCH(QString, program);
    QFETCH(QString, workingDirectory);
    ConsoleLog log;
    log.addLine("ffmpeg -y -vn -i \"a\"  \"b\"");
    runConsoleCommandToEnd(program, {}, workingDirectory, log);
    QCOMPARE(log.lines(), (QStringList{"ffmpeg -y -vn -i \"a\"  \"b\"", "Commencing processing...",
                                       "Processing failed: the program could not be started.",
                                       QString(34, '*'), ""}));
}

void TestConsoleCommand::closingLineSaysHowTheRunEnded_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<bool>("stop"); // stopped once it has said "running"
    QTest::addColumn<QString>("closing");
    QTest::newRow("exit status 0") << "echo fine" << false << "Processing completed successfully.";
    QTest::newRow("exit status 1")
        << "echo broken; exit 1" << false << "Processing failed: exit status 1.";
    QTest::newRow("exit status 255")
        << "exit 255" << false << "Processing failed: exit status 255.";
    QTest::newRow("killed by a signal")
        << "kill -9 $$" << false << "Processing failed: the program ended abnormally.";
    QTest::newRow("stopped") << "echo running; exec sleep 30" << true << "Processing stopped.";
}

void TestConsoleCommand::closingLineSaysHowTheRunEnded()
{
    QFETCH(QString, script);
    QFETCH(bool, stop);
    QFETCH(QString, closing);
    ConsoleLog log;
    ConsoleCommand command(log);
    QSignalSpy finished(&command, &ConsoleCommand::finished);
    command.start("/bin/sh", {"-c", script}, QString());
    if (stop) {
        QTRY_VERIFY_WITH_TIMEOUT(log.text().contains("running"), 10000);
        command.stop();
    }
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 30000);
    const QStringList lines = log.lines();
    QCOMPARE(lines.mid(lines.size() - 3), (QStringList{closing, QString(34, '*'), ""}));
    // Every closing line is the program's word, never FFmpeg's reason for a failure.
    QVERIFY(isClosingLine(closing));
    QVERIFY(!isClosingLine(closing.chopped(1)));
}

void TestConsoleCommand::runsInWorkingDirectoryWithInputClosed()
{
    QTemporaryDir dir;
    // With the caller's standard input, "read" would wait for a key.
    const QString text = runShell("pwd; read line; echo \"read:$?\"", dir.path());
    QCOMPARE(text, "Commencing processing...\n" + dir.path() + "\nread:1\n" + kClosing);
}

void TestConsoleCommand::manySmallWritesArriveWholeAndInOrder()
{
    // Eight megabytes in many small writes arrive whole and in order.
    const QString text =
        runShell("i=0; while [ $i -lt 4096 ]; do printf '%02047d\\n' $i; i=$((i+1)); done");
    QCOMPARE(text.size(), qsizetype(QString("Commencing processing...\n").size() + 4096 * 2048 +
                                    kClosing.size()));
    QVERIFY(text.contains(QString("%1\n").arg(4095, 2047, 10, QChar('0'))));
}

QTEST_GUILESS_MAIN(TestConsoleCommand)
#include "test_consolecommand.moc"
