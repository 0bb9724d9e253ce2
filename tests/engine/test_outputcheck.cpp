#include "engine/outputcheck.h"
#include "engine/verdict.h"
#include "testfiles.h"
#include "testmedia.h"

#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

class TestOutputCheck : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void wholeOutputsPassAndCutOnesFail_data();
    void wholeOutputsPassAndCutOnesFail();
    void sourceOfUnknownDuration();
    void argumentsThatChangeTheLength_data();
    void argumentsThatChangeTheLength();
    void checkRunsBesideTheEventLoop();
    void writeErrorsInTheLog_data();
    void writeErrorsInTheLog();

private:
    // The source's sound converted by FFmpeg itself, with extra output arguments.
    QString convert(const QString& name, const QStringList& arguments = {});
    // The first part of the file, as a full disk or a cut copy leaves it.
    QString cut(const QString& path, double fraction);

    QTemporaryDir m_dir;
    QString m_source; // four seconds
};

void TestOutputCheck::initTestCase()
{
    m_source = m_dir.filePath("source.mp4");
    QVERIFY(testmedia::videoWithSound(m_source, 4));
}

QString TestOutputCheck::convert(const QString& name, const QStringList& arguments)
{
    const QString path = m_dir.filePath(name);
    if (!testmedia::run(
            "ffmpeg", QStringList{"-nostdin", "-y", "-v", "error", "-i", m_source, "-map", "0:a"} +
                          arguments + QStringList{path}))
        return QString();
    return path;
}

QString TestOutputCheck::cut(const QString& path, double fraction)
{
    const QByteArray bytes = testfiles::read(path);
    const QString shorter = m_dir.filePath("cut-" + QFileInfo(path).fileName());
    if (bytes.isEmpty() ||
        !testfiles::write(shorter, bytes.left(qsizetype(bytes.size() * fraction))))
        return QString();
    return shorter;
}

void TestOutputCheck::wholeOutputsPassAndCutOnesFail_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("cutReason"); // a pattern
    // MP3 keeps its length in a header written first; a cut copy still claims all of it.
    QTest::newRow("mp3") << "out.mp3" << QStringList{}
                         << "^the output is incomplete: [12]\\.\\d s of 4\\.\\d s$";
    // M4A keeps its index at the end unless moved to the front.
    QTest::newRow("m4a") << "out.m4a" << QStringList{} << "^the output cannot be read$";
    QTest::newRow("m4a, index first") << "first.m4a" << QStringList{"-movflags", "+faststart"}
                                      << "^the output is incomplete: [12]\\.\\d s of 4\\.\\d s$";
    QTest::newRow("flac") << "out.flac" << QStringList{}
                          << "incomplete: [12]\\.\\d s of 4\\.\\d s$";
    QTest::newRow("wav") << "out.wav" << QStringList{} << "incomplete: [12]\\.\\d s of 4\\.\\d s$";
    // Ogg looks for its last page when opened.
    QTest::newRow("ogg") << "out.ogg" << QStringList{} << "^the output cannot be read$";
    QTest::newRow("opus") << "out.opus" << QStringList{}
                          << "incomplete: [12]\\.\\d s of 4\\.\\d s$";
}

void TestOutputCheck::wholeOutputsPassAndCutOnesFail()
{
    QFETCH(QString, name);
    QFETCH(QStringList, arguments);
    QFETCH(QString, cutReason);
    const QString whole = convert(name, arguments);
    QVERIFY(!whole.isEmpty());
    const OutputCheckResult good = checkOutput({m_source, 0, whole});
    QVERIFY2(good.whole, qPrintable(good.reason));
    QCOMPARE(good.reason, QString());

    const QString shorter = cut(whole, 0.4);
    QVERIFY(!shorter.isEmpty());
    const OutputCheckResult bad = checkOutput({m_source, 0, shorter});
    QVERIFY(!bad.whole);
    QVERIFY2(QRegularExpression(cutReason).match(bad.reason).hasMatch(), qPrintable(bad.reason));
}

void TestOutputCheck::sourceOfUnknownDuration()
{
    // Read from a pipe, the source has no length to compare with: the output must decode to its
    // end. The pipe is never opened by the check (no one writes to it: that would wait).
    const QString pipe = m_dir.filePath("live.mka");
#ifdef Q_OS_WIN
    QSKIP("Windows has no FIFOs");
#else
    QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
#endif
    const QString whole = convert("live.m4a");
    QVERIFY(!whole.isEmpty());
    const OutputCheckResult good = checkOutput({pipe, 0, whole});
    QVERIFY2(good.whole, qPrintable(good.reason));
    const OutputCheckResult cutShort = checkOutput({pipe, 0, cut(whole, 0.5)});
    QVERIFY(!cutShort.whole);
    QCOMPARE(cutShort.reason, QString("the output cannot be read"));
    // Sound damaged in the middle does not decode.
    QByteArray bytes = testfiles::read(convert("live.flac"));
    QVERIFY(bytes.size() > 20000);
    bytes.replace(bytes.size() / 2, 4000, QByteArray(4000, '\xff'));
    const QString damaged = m_dir.filePath("damaged.flac");
    QVERIFY(testfiles::write(damaged, bytes));
    const OutputCheckResult broken = checkOutput({pipe, 0, damaged});
    QVERIFY(!broken.whole);
    QCOMPARE(broken.reason, QString("the output cannot be decoded to its end"));
    // Not a media file at all.
    const QString text = m_dir.filePath("text.mp3");
    QVERIFY(testfiles::write(text, "not sound"));
    QVERIFY(!checkOutput({pipe, 0, text}).whole);
}

void TestOutputCheck::argumentsThatChangeTheLength_data()
{
    QTest::addColumn<QString>("parameters");
    QTest::addColumn<bool>("changes");
    QTest::newRow("none") << "" << false;
    QTest::newRow("bit rate and channels") << "-b:a 96k -ac 1 -ar 22050" << false;
    QTest::newRow("duration") << "-t 1" << true;
    QTest::newRow("end") << "-b:a 96k -to 00:00:02" << true;
    QTest::newRow("start") << "-ss 1" << true;
    QTest::newRow("from the end") << "-sseof -1" << true;
    QTest::newRow("filter") << "-af atempo=2" << true;
    QTest::newRow("filter with specifier") << "-filter:a \"atempo=2, volume=2\"" << true;
    QTest::newRow("filter graph") << "-filter_complex anull" << true;
    QTest::newRow("frames") << "-frames:a 10" << true;
    // A word that only looks like one of them is a value.
    QTest::newRow("value") << "-metadata title=-t" << false;
}

void TestOutputCheck::argumentsThatChangeTheLength()
{
    QFETCH(QString, parameters);
    QFETCH(bool, changes);
    QCOMPARE(argumentsChangeLength(parameters), changes);
}

void TestOutputCheck::checkRunsBesideTheEventLoop()
{
    const QString whole = convert("beside.mp3");
    QVERIFY(!whole.isEmpty());
    OutputCheck check;
    QSignalSpy finished(&check, &OutputCheck::finished);
    check.start({m_source, 0, whole});
    // Never from inside start().
    QCOMPARE(finished.count(), 0);
    QVERIFY(check.isRunning());
    QTRY_COMPARE(finished.count(), 1);
    QVERIFY(finished.first().first().value<OutputCheckResult>().whole);
    QVERIFY(!check.isRunning());

    // Stopped, it says nothing.
    OutputCheck stopped;
    QSignalSpy silent(&stopped, &OutputCheck::finished);
    stopped.start({m_source, 0, whole});
    stopped.stop();
    // The same check again, not stopped: by its answer the stopped one, cut short, has long had
    // the time to answer had it been going to.
    OutputCheck reference;
    QSignalSpy answered(&reference, &OutputCheck::finished);
    reference.start({m_source, 0, whole});
    QTRY_COMPARE(answered.count(), 1);
    QCoreApplication::processEvents();
    QCOMPARE(silent.count(), 0);
}

void TestOutputCheck::writeErrorsInTheLog_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("reason"); // empty: not an error of writing
    // FFmpeg 5.1 on a full disk, behind its progress.
    QTest::newRow("trailer") << "size=       0kB time=00:00:18.43 bitrate=   0.0kbits/s "
                                "speed=36.9x    \rError writing trailer of /o/.a.tonewright-"
                                "abcd1234.m4a: No space left on device"
                             << "No space left on device";
    QTest::newRow("closing") << "Error closing file /o/a.mp3: No space left on device"
                             << "No space left on device";
    QTest::newRow("packet") << "av_interleaved_write_frame(): Disk quota exceeded"
                            << "Disk quota exceeded";
    QTest::newRow("muxing, no reason") << "[mp3 @ 0x55d0c8] Error muxing a packet"
                                       << "Error muxing a packet";
    QTest::newRow("library's reason") << "[file @ 0x5581] Error writing: Input/output error"
                                      << "Input/output error";
    // File names are repeated by FFmpeg; they are no errors.
    QTest::newRow("source named like an error")
        << "Input #0, mov,mp4,m4a, from '/v/No space left on device.mp4':"
        << "";
    QTest::newRow("output named like an error")
        << "Output #0, mp3, to '/o/Error closing file: I/O error.mp3':"
        << "";
    QTest::newRow("progress") << "size=     157kB time=00:00:20.01 bitrate=  64.2kbits/s"
                              << "";
}

void TestOutputCheck::writeErrorsInTheLog()
{
    QFETCH(QString, line);
    QFETCH(QString, reason);
    QCOMPARE(ffmpegWriteError({"Stream mapping:", line, "video:0kB audio:157kB"}), reason);
}

QTEST_GUILESS_MAIN(TestOutputCheck)
#include "test_outputcheck.moc"
