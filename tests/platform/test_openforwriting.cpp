#include "platform/openforwriting.h"
#include "testfiles.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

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
    QVERIFY(QFile::link(written, link));
    QFile writer(written);
    QVERIFY(writer.open(QIODevice::WriteOnly | QIODevice::Append));
    QFile reader(read);
    QVERIFY(reader.open(QIODevice::ReadOnly));
    QFile readWriter(both);
    QVERIFY(readWriter.open(QIODevice::ReadWrite));
    const QStringList all{written, both, read, closed, link, dir.filePath("missing.mp4")};

    // The same file under another name (a link) is open too.
    QCOMPARE(platform::filesOpenForWriting(all), (QSet<QString>{written, both, link}));
    writer.close();
    readWriter.close();
    QCOMPARE(platform::filesOpenForWriting(all), QSet<QString>());
    QCOMPARE(platform::filesOpenForWriting({}), QSet<QString>());
}

void TestOpenForWriting::anotherProcessCounts()
{
    QTemporaryDir dir;
    const QString file = dir.filePath("recording.mkv");
    QVERIFY(testfiles::write(file, ""));
    QProcess shell;
    shell.start("sh", {"-c", "exec 3>>\"$0\"; echo ready; read line", file});
    QVERIFY(shell.waitForReadyRead(30000));
    QCOMPARE(platform::filesOpenForWriting({file}), QSet<QString>{file});
    shell.write("done\n");
    shell.closeWriteChannel();
    QVERIFY(shell.waitForFinished(30000));
    QCOMPARE(platform::filesOpenForWriting({file}), QSet<QString>());
}

QTEST_GUILESS_MAIN(TestOpenForWriting)
#include "test_openforwriting.moc"
