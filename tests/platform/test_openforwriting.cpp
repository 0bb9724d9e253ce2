/*
 * Tests platform::filesOpenForWriting, which takes a list of paths and returns the subset some
 * process has open with write access. The first slot opens files in this process in several modes;
 * the second starts this same executable with kHoldOpen and a path. main checks for that role
 * before running any test and then holds the file open for appending until a line arrives on
 * standard input. The two processes synchronise through the child's "ready" line and the parent's
 * "done" line.
 */
#include "platform/openforwriting.h"
#include "testfiles.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

namespace {
// Must match both the argument the parent passes and the one main checks for.
const char* const kHoldOpen = "--hold-open-for-writing";
}

class TestOpenForWriting : public QObject
{
    Q_OBJECT

private slots:
    void onlyWritersCount();
    void anotherProcessCounts();
};

void TestOpenForWriting::onlyWritersCount()
{
    QTemporaryDir dir;
    const QString written = dir.filePath("written.mp4");
    const QString both = dir.filePath("both.mp4");
    const QString read = dir.filePath("read.mp4");
    const QString closed = dir.filePath("closed.mp4");
    const QString link = dir.filePath("link.mp4");
    for (const QString& name : {written, both, read, closed})
        QVERIFY(testfiles::write(name, "data"));
#ifndef Q_OS_WIN // QFile::link makes a shortcut file there, not a link the system follows
    QVERIFY(QFile::link(written, link));
#endif
    QFile writer(written);
    QVERIFY(writer.open(QIODevice::WriteOnly | QIODevice::Append));
    QFile reader(read);
    QVERIFY(reader.open(QIODevice::ReadOnly));
    QFile readWriter(both);
    QVERIFY(readWriter.open(QIODevice::ReadWrite));
    // A link and a missing name are included; the missing one must simply be left out of the
    // result.
    const QStringList all{written, both, read, closed, link, dir.filePath("missing.mp4")};

    // The same file under another name (a link) is open too.
#ifdef Q_OS_WIN
    QCOMPARE(platform::filesOpenForWriting(all), (QSet<QString>{written, both}));
#else
    QCOMPARE(platform::filesOpenForWriting(all), (QSet<QString>{written, both, link}));
#endif
    writer.close();
    readWriter.close();
    // With the writers closed, nothing is reported, even though reader is still open for reading;
    // an empty list gives an empty set.
    QCOMPARE(platform::filesOpenForWriting(all), QSet<QString>());
    QCOMPARE(platform::filesOpenForWriting({}), QSet<QString>());
}

void TestOpenForWriting::anotherProcessCounts()
{
    QTemporaryDir dir;
    const QString file = dir.filePath("recording.mkv");
    QVERIFY(testfiles::write(file, ""));
    // This test program again, as the other process: it holds the file open for writing until
    // it reads a line.
    QProcess writer;
    writer.start(QCoreApplication::applicationFilePath(), {QString(kHoldOpen), file});
    // Waits for "ready", so the file is surely open before the check.
    QVERIFY(writer.waitForReadyRead(30000));
    QCOMPARE(platform::filesOpenForWriting({file}), QSet<QString>{file});
    writer.write("done\n");
    // Closing the channel also ends the child's input, so fgets returns even without the line.
    writer.closeWriteChannel();
    QVERIFY(writer.waitForFinished(30000));
    QCOMPARE(writer.exitCode(), 0);
    QCOMPARE(platform::filesOpenForWriting({file}), QSet<QString>());
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The helper role needs exactly two arguments after the program name.
    if (argc == 3 && qstrcmp(argv[1], kHoldOpen) == 0) {
        QFile held(QString::fromLocal8Bit(argv[2]));
        // Exit code 1 tells the parent the file could not be opened.
        if (!held.open(QIODevice::WriteOnly | QIODevice::Append))
            return 1;
        std::puts("ready");
        std::fflush(stdout);
        char line[16];
        // fgets returns null only at end of input or on error before any character, giving exit
        // code 2; "done\n" fits the 16-byte buffer.
        return std::fgets(line, sizeof line, stdin) ? 0 : 2;
    }
    TestOpenForWriting test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_openforwriting.moc"
