#include "engine/convertstep.h"
#include "standinprogram.h"
#include "testfiles.h"
#include "testmedia.h"
#include "testprocesses.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

Q_DECLARE_METATYPE(ConversionStatus)

namespace {

const char* const kExitDuringJob = "--exit-during-job";
const char* const kHoldDuringJob = "--hold-during-job";
// FFmpeg at the clip's own speed, writing each packet out at once: a run that can be caught
// with part of its output on disk.
const char* const kSlowAndFlushed = "-af arealtime -flush_packets 1";

struct Progress
{
    double fraction;
    qint64 mediaMs;
};

// Everything in the folder, hidden files included.
QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// The hidden file FFmpeg writes into before the output gets its name, if there is one.
QString temporaryIn(const QString& folder)
{
    for (const QString& name : entries(folder)) {
        if (name.contains(".tonewright-"))
            return QDir(folder).filePath(name);
    }
    return QString();
}

// Whether some process still runs with the path among its arguments.
bool processRunsWith(const QString& path)
{
    return !testprocesses::runningWith({path}).isEmpty();
}

ConversionResult resultOf(const QSignalSpy& finished)
{
    return finished.at(0).at(0).value<ConversionResult>();
}

// Run as a program of its own: ends itself with exit() while FFmpeg writes, the way Qt ends a
// program whose display went away; or, held, goes on until it is killed.
int exitDuringJob(const QString& source, const QString& output, const QString& programFolder,
                  bool hold = false)
{
    ConvertStep job({source, output, kSlowAndFlushed, programFolder});
    bool said = false;
    QObject::connect(&job, &ConvertStep::progress, [&] {
        const QString temporary = temporaryIn(QFileInfo(output).path());
        if (QFileInfo(temporary).size() <= 0 || said)
            return;
        std::printf("writing %s\n", qPrintable(temporary));
        std::fflush(stdout);
        said = true;
        if (!hold)
            std::exit(0);
    });
    QObject::connect(&job, &ConvertStep::finished, [] { std::exit(3); });
    job.start();
    return QCoreApplication::exec();
}

} // namespace

class TestConvertStep : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void runReportsProgressAndEndsWithTheWholeFile();
    void endingEarlyLeavesNothing_data();
    void endingEarlyLeavesNothing();
    void exitLeavesNothing();
    void failuresLeaveNothing_data();
    void failuresLeaveNothing();
    void takenNamesAreNeverReplaced_data();
    void takenNamesAreNeverReplaced();
    void theFinalNameIsTheFirstFreeOneWhenWhole_data();
    void theFinalNameIsTheFirstFreeOneWhenWhole();
    void longNamesInManyBytesConvert();
    void outputsThatAreNotWholeFail_data();
    void outputsThatAreNotWholeFail();
    void stopWhileTheOutputIsChecked();
    void abandonedFilesAreCleanedUp();
    void unknownDurationGivesUnknownProgress();
    void formatFollowsTheExtension_data();
    void formatFollowsTheExtension();
    void refusedBeforeFFmpegStarts_data();
    void refusedBeforeFFmpegStarts();
    void reasonNamesTheOutputNotTheHiddenFile_data();
    void reasonNamesTheOutputNotTheHiddenFile();

private:
    QTemporaryDir m_dir;
    QString m_programFolder; // where the program would sit: no ffmpeg in it
    QString m_clip;          // one second
    QString m_longClip;      // four seconds, for runs slowed down to be watched
};

void TestConvertStep::initTestCase()
{
    m_programFolder = m_dir.filePath("program");
    QVERIFY(QDir().mkpath(m_programFolder));
    m_clip = m_dir.filePath("clip.mp4");
    QVERIFY(testmedia::videoWithSound(m_clip));
    m_longClip = m_dir.filePath("long.mp4");
    QVERIFY(testmedia::videoWithSound(m_longClip, 4));
}

void TestConvertStep::runReportsProgressAndEndsWithTheWholeFile()
{
    QTemporaryDir dest;
    const QString output = dest.filePath("long.mp3");
    // Played at twice its speed, the clip gives FFmpeg time to report a few times.
    ConvertStep job({m_longClip, output, "-af arealtime=speed=2", m_programFolder});
    QSignalSpy finished(&job, &ConvertStep::finished);
    QList<Progress> reports;
    QStringList seenWhileWriting; // what the folder held at each report before the end
    connect(&job, &ConvertStep::progress, this, [&](double fraction, qint64 mediaMs) {
        reports.append({fraction, mediaMs});
        if (fraction < 1)
            seenWhileWriting << entries(dest.path());
    });
    job.start();
    QVERIFY(job.isRunning());
    QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty(), 60000);
    QVERIFY(!job.isRunning());

    const ConversionResult result = resultOf(finished);
    QCOMPARE(result.status, ConversionStatus::Ok);
    QCOMPARE(result.verdict(), QString("OK"));
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.output, output);
    QCOMPARE(result.reason, QString());
    // While FFmpeg wrote, only the hidden file was there.
    QVERIFY(!seenWhileWriting.isEmpty());
    QVERIFY2(!seenWhileWriting.contains("long.mp3"), qPrintable(seenWhileWriting.join(' ')));
    QVERIFY2(seenWhileWriting.join(' ').contains(".long.tonewright-"),
             qPrintable(seenWhileWriting.join(' ')));
    // The log shows what ran: FFmpeg writing under the hidden name.
    const QRegularExpression command(
        "^ffmpeg -y -i \"" + QRegularExpression::escape(m_longClip) +
        "\" -map 0:a:0 -map 0:v\\? -map -0:V\\? -c:v copy -map_metadata:g 0:g "
        "-map_metadata:g 0:s:a:0 (-metadata(:s)? [A-Z_]+(-eng)?= )+-af arealtime=speed=2 \"" +
        QRegularExpression::escape(dest.path()) + "/\\.long\\.tonewright-[a-z0-9]{8}\\.mp3\"\n");
    QVERIFY2(command.match(result.log).hasMatch(), qPrintable(result.log));

    QCOMPARE(entries(dest.path()), QStringList{"long.mp3"});
    QVERIFY(testmedia::streams(output).contains("codec_type=audio"));

    // The fraction rises through the run and ends at 1, right before finished().
    QVERIFY(reports.size() >= 3);
    QVERIFY(std::any_of(reports.begin(), reports.end(),
                        [](const Progress& p) { return p.fraction > 0 && p.fraction < 1; }));
    for (int i = 1; i < reports.size(); ++i) {
        QVERIFY(reports[i].fraction >= reports[i - 1].fraction);
        QVERIFY(reports[i].mediaMs >= reports[i - 1].mediaMs);
    }
    QCOMPARE(reports.last().fraction, 1.0);
    QVERIFY(reports.last().mediaMs >= 3900);

    // Once, and only once: nothing more is on its way once the events posted so far are handled.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QCOMPARE(finished.count(), 1);
    QVERIFY(!job.isRunning());
}

void TestConvertStep::endingEarlyLeavesNothing_data()
{
    QTest::addColumn<bool>("destroy");
    QTest::newRow("stopped") << false;
    QTest::newRow("destroyed") << true;
}

void TestConvertStep::endingEarlyLeavesNothing()
{
    QFETCH(bool, destroy);
    QTemporaryDir dest;
    auto* job =
        new ConvertStep({m_longClip, dest.filePath("long.mp3"), kSlowAndFlushed, m_programFolder});
    QSignalSpy finished(job, &ConvertStep::finished);
    job->start();
    // FFmpeg has written part of it.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(temporaryIn(dest.path())).size() > 0, 30000);
    const QString temporary = temporaryIn(dest.path());
    QVERIFY(processRunsWith(temporary));

    if (destroy) {
        delete job;
    } else {
        job->stop();
        // The end is told from the event loop, never from inside stop().
        QCOMPARE(finished.count(), 0);
    }
    QCOMPARE(entries(dest.path()), QStringList());
    QVERIFY(!processRunsWith(temporary));
    if (destroy)
        return;

    QTRY_COMPARE(finished.count(), 1);
    const ConversionResult result = resultOf(finished);
    QCOMPARE(result.status, ConversionStatus::Stopped);
    QCOMPARE(result.verdict(), QString("Stopped"));
    QCOMPARE(result.exitCode, -1);
    QCOMPARE(result.output, QString());
    QVERIFY(!job->isRunning());
    delete job;
}

void TestConvertStep::exitLeavesNothing()
{
    QTemporaryDir dest;
    QProcess program;
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(QCoreApplication::applicationFilePath(),
                  {kExitDuringJob, m_longClip, dest.filePath("long.mp3"), m_programFolder});
    QVERIFY(program.waitForFinished(60000));
    const QString said = QString::fromLocal8Bit(program.readAll());
    QVERIFY2(program.exitStatus() == QProcess::NormalExit && program.exitCode() == 0,
             qPrintable(said));
    QVERIFY2(said.contains(dest.path() + "/.long.tonewright-"), qPrintable(said));
    QCOMPARE(entries(dest.path()), QStringList());
}

void TestConvertStep::failuresLeaveNothing_data()
{
    // A stand-in FFmpeg; without one, the real FFmpeg reads the source kind.
    QTest::addColumn<StandIn>("ffmpeg");
    QTest::addColumn<QString>("source"); // "clip", "garbage", "silent", "cover only"
    QTest::addColumn<ConversionStatus>("status");
    QTest::addColumn<QString>("verdict");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("lastError");
    const StandIn writes{
        "head -c 100000 /dev/zero > \"$last\"; echo \"wrote $(wc -c < \"$last\") bytes\"\n",
        "write 100000\nout wrote $size bytes\\n\n"};
    // A disk that fills up: FFmpeg leaves what it wrote and exits with a failure status.
    QTest::newRow("failed exit after writing")
        << StandIn{writes.script + "echo 'No space left on device'; exit 1\n",
                   writes.steps + "out No space left on device\\n\nexit 1\n"}
        << "clip" << ConversionStatus::Failed << "Error" << 1 << "No space left on device";
    QTest::newRow("killed after writing")
        << StandIn{writes.script + "kill -9 $$\n", writes.steps + "crash\n"} << "clip"
        << ConversionStatus::Failed << "Error" << -1 << "wrote 100000 bytes";
    QTest::newRow("clean exit, nothing written") << StandIn{"exit 0\n", "exit 0\n"} << "clip"
                                                 << ConversionStatus::Failed << "Error" << 0 << "";
    QTest::newRow("FFmpeg cannot start")
        << StandIn{"#!/nonexistent/sh\n", standin::kNotAProgram} << "clip"
        << ConversionStatus::Failed << "Error" << -1 << "";
    QTest::newRow("garbage") << StandIn() << "garbage" << ConversionStatus::InvalidInput
                             << "Error (Invalid file)" << 1
                             << "Invalid data found when processing input";
    QTest::newRow("video without sound")
        << StandIn() << "silent" << ConversionStatus::NoAudio << "Error (No audio found)" << 1
        << "Stream map '0:a:0' matches no streams.";
    // A film with a cover picture but no sound, into a format that keeps covers: a file
    // holding only the picture would be no audio file at all.
    QTest::newRow("cover without sound")
        << StandIn() << "cover only" << ConversionStatus::NoAudio << "Error (No audio found)" << 1
        << "Stream map '0:a:0' matches no streams.";
}

void TestConvertStep::failuresLeaveNothing()
{
    QFETCH(StandIn, ffmpeg);
    QFETCH(QString, source);
    QFETCH(ConversionStatus, status);
    QFETCH(QString, verdict);
    QFETCH(int, exitCode);
    QFETCH(QString, lastError);
    QTemporaryDir program;
    QString programFolder = m_programFolder;
    if (!ffmpeg.isEmpty()) {
        QVERIFY(standin::makeFFmpeg(program.path(), ffmpeg));
        programFolder = program.path();
    }
    QString in = m_clip;
    if (source == "garbage") {
        in = m_dir.filePath("garbage.mkv");
        QVERIFY(testfiles::write(in, QByteArray(4096, '\x5a') + "not a video"));
    } else if (source == "silent") {
        in = m_dir.filePath("silent.mp4");
        QVERIFY(QFileInfo::exists(in) || testmedia::videoWithoutSound(in));
    } else if (source == "cover only") {
        in = m_dir.filePath("cover-only.mp4");
        QVERIFY(testmedia::taggedVideoWithCover(in, false));
    }
    QTemporaryDir dest;
    const QString out = dest.filePath(source == "cover only" ? "out.m4a" : "out.mp3");
    ConvertStep job({in, out, QString(), programFolder});
    QSignalSpy finished(&job, &ConvertStep::finished);
    job.start();
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 60000);
    const ConversionResult result = resultOf(finished);
    QCOMPARE(result.status, status);
    QCOMPARE(result.verdict(), verdict);
    QCOMPARE(result.exitCode, exitCode);
    QVERIFY2(lastError.isEmpty() ? result.reason.isEmpty() : result.reason.endsWith(lastError),
             qPrintable(result.reason));
    QCOMPARE(result.output, QString());
    // The log's closing line says how FFmpeg ended; success only after exit status 0.
    const QString closing = result.log.section('\n', -4, -4);
    if (exitCode > 0)
        QCOMPARE(closing, QString("Processing failed: exit status %1.").arg(exitCode));
    else if (exitCode < 0)
        QVERIFY2(closing.startsWith("Processing failed: the program "), qPrintable(closing));
    if (ffmpeg.script.startsWith("head"))
        QVERIFY2(result.log.contains("wrote 100000 bytes"), qPrintable(result.log));
    QCOMPARE(entries(dest.path()), QStringList());
}

void TestConvertStep::takenNamesAreNeverReplaced_data()
{
    // What takes the wanted name (and, with two, "clip (2).mp3" as well), and when.
    QTest::addColumn<QString>("what"); // "file", "link", "folder"
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("beforeStart");
    QTest::addColumn<QString>("outcome"); // the name the audio gets; empty: none
    QTest::newRow("file there before the start") << "file" << 1 << true << "clip (2).mp3";
    QTest::newRow("file made while FFmpeg runs") << "file" << 1 << false << "clip (2).mp3";
    QTest::newRow("two files made while FFmpeg runs") << "file" << 2 << false << "clip (3).mp3";
    QTest::newRow("dangling link made while FFmpeg runs") << "link" << 1 << false << "clip (2).mp3";
    // A folder does not count as taken when names are chosen, so it stays in the way.
    QTest::newRow("folder there") << "folder" << 1 << true << "";
}

void TestConvertStep::takenNamesAreNeverReplaced()
{
    QFETCH(QString, what);
    QFETCH(int, count);
    QFETCH(bool, beforeStart);
    QFETCH(QString, outcome);
#ifdef Q_OS_WIN
    if (what == "link")
        QSKIP("QFile::link makes a shortcut file on Windows, never a link to nowhere");
#endif
    QTemporaryDir dest;
    const QStringList taken = QStringList{"clip.mp3", "clip (2).mp3"}.mid(0, count);
    const auto takeNames = [&] {
        for (const QString& name : taken) {
            const QString path = dest.filePath(name);
            if (what == "file")
                QVERIFY(testfiles::write(path, "theirs"));
            else if (what == "link")
                QVERIFY(QFile::link(dest.filePath("nowhere"), path));
            else
                QVERIFY(QDir().mkdir(path));
        }
    };
    if (beforeStart)
        takeNames();
    ConvertStep job({m_clip, dest.filePath("clip.mp3"), QString(), m_programFolder});
    QSignalSpy finished(&job, &ConvertStep::finished);
    job.start();
    // The job gives the name only once it hears from FFmpeg in the event loop, so names taken
    // now are taken while it runs.
    if (!beforeStart)
        takeNames();
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 60000);
    const ConversionResult result = resultOf(finished);

    for (const QString& name : taken) {
        const QFileInfo info(dest.filePath(name));
        if (what == "file")
            QCOMPARE(testfiles::read(info.filePath()), QByteArray("theirs"));
        else if (what == "link")
            QCOMPARE(info.symLinkTarget(), dest.filePath("nowhere"));
        else
            QVERIFY(info.isDir());
    }
    QStringList expected = taken;
    if (outcome.isEmpty()) {
        QCOMPARE(result.status, ConversionStatus::Failed);
        QCOMPARE(result.verdict(), QString("Error"));
        QVERIFY2(result.reason.contains("File exists"), qPrintable(result.reason));
    } else {
        QCOMPARE(result.status, ConversionStatus::Ok);
        QCOMPARE(result.output, dest.filePath(outcome));
        QVERIFY(testmedia::streams(result.output).contains("codec_type=audio"));
        expected << outcome;
    }
    expected.sort();
    QCOMPARE(entries(dest.path()), expected);
}

void TestConvertStep::theFinalNameIsTheFirstFreeOneWhenWhole_data()
{
    // The plan showed a numbered name (another output held the wanted one then); what is taken
    // when the output is whole decides.
    QTest::addColumn<QString>("wanted");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QStringList>("taken");
    QTest::addColumn<QString>("outcome");
    QTest::newRow("wanted name given back") << "clip.mp3"
                                            << "" << QStringList{} << "clip.mp3";
    QTest::newRow("wanted name taken meanwhile") << "clip.mp3"
                                                 << "" << QStringList{"clip.mp3"} << "clip (2).mp3";
    QTest::newRow("two taken meanwhile")
        << "clip.mp3"
        << "" << QStringList{"clip.mp3", "clip (2).mp3"} << "clip (3).mp3";
    QTest::newRow("track label before the number")
        << "clip (track 2).mp3"
        << " (track 2)" << QStringList{"clip (track 2).mp3"} << "clip (track 2) (2).mp3";
}

void TestConvertStep::theFinalNameIsTheFirstFreeOneWhenWhole()
{
    QFETCH(QString, wanted);
    QFETCH(QString, label);
    QFETCH(QStringList, taken);
    QFETCH(QString, outcome);
    QTemporaryDir dest;
    ConversionRequest request{m_clip, dest.filePath("clip (2).mp3"), QString(), m_programFolder};
    request.wantedOutput = dest.filePath(wanted);
    request.outputLabel = label;
    ConvertStep job(request);
    QSignalSpy finished(&job, &ConvertStep::finished);
    job.start();
    for (const QString& name : taken)
        QVERIFY(testfiles::write(dest.filePath(name), "theirs"));
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 60000);
    const ConversionResult result = resultOf(finished);
    QCOMPARE(result.status, ConversionStatus::Ok);
    QCOMPARE(result.output, dest.filePath(outcome));
    QStringList expected = taken << outcome;
    expected.sort();
    QCOMPARE(entries(dest.path()), expected);
}

void TestConvertStep::longNamesInManyBytesConvert()
{
    // 120 letters of two bytes each: the output's name fits the file system's 255 bytes, the
    // hidden name with the base in it would not, so the hidden name goes without the base.
    // Windows counts UTF-16 units instead, so there 240 letters make the same case; plain ones,
    // since under Wine the host's file system counts bytes too.
    QTemporaryDir dest;
#ifdef Q_OS_WIN
    const QString output = dest.filePath(QString(240, QChar('a')) + ".mp3");
#else
    const QString output = dest.filePath(QString(120, QChar(0xe9)) + ".mp3");
#endif
    ConvertStep job({m_clip, output, QString(), m_programFolder});
    QSignalSpy finished(&job, &ConvertStep::finished);
    job.start();
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 60000);
    const ConversionResult result = resultOf(finished);
    QVERIFY2(result.status == ConversionStatus::Ok, qPrintable(result.log));
    QCOMPARE(result.output, output);
    QCOMPARE(entries(dest.path()), QStringList{QFileInfo(output).fileName()});
}

void TestConvertStep::outputsThatAreNotWholeFail_data()
{
    // A stand-in FFmpeg that exits 0 whatever it wrote; @MP3@ and @M4A@ are whole outputs of the
    // four-second clip. Without a stand-in, the real FFmpeg runs.
    QTest::addColumn<StandIn>("ffmpeg");
    QTest::addColumn<QString>("parameters");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("lastError"); // a pattern; empty: the output is whole
    QTest::newRow("whole") << StandIn{"cp @MP3@ \"$last\"\n", "copy @MP3@\n"} << ""
                           << "out.mp3"
                           << "";
    // FFmpeg 5.1 on a full disk: the progress line and the complaint share a line.
    QTest::newRow("write error in the log")
        << StandIn{"cp @MP3@ \"$last\"\nprintf 'size= 1kB time=00:00:04.00\\rError writing "
                   "trailer of %s: No space left on device\\n' \"$last\"\n",
                   "copy @MP3@\nout size= 1kB time=00:00:04.00\\rError writing trailer of $last: "
                   "No space left on device\\n\n"}
        << ""
        << "out.mp3"
        << "^No space left on device$";
    QTest::newRow("cut short, length claimed")
        << StandIn{"head -c $(($(wc -c < @MP3@) * 2 / 5)) @MP3@ > \"$last\"\n", "copy @MP3@ 0.4\n"}
        << ""
        << "out.mp3"
        << "^the output is incomplete: [12]\\.\\d s of 4\\.\\d s$";
    QTest::newRow("cut short, index lost")
        << StandIn{"head -c $(($(wc -c < @M4A@) / 2)) @M4A@ > \"$last\"\n", "copy @M4A@ 0.5\n"}
        << ""
        << "out.m4a"
        << "^the output cannot be read$";
    // Shorter on purpose: no comparison, as long as it decodes.
    QTest::newRow("cut on purpose") << StandIn() << "-t 1"
                                    << "out.mp3"
                                    << "";
    QTest::newRow("slowed on purpose") << StandIn() << "-af atempo=2"
                                       << "out.m4a"
                                       << "";
}

void TestConvertStep::outputsThatAreNotWholeFail()
{
    QFETCH(StandIn, ffmpeg);
    QFETCH(QString, parameters);
    QFETCH(QString, name);
    QFETCH(QString, lastError);
    QTemporaryDir program;
    QString programFolder = m_programFolder;
    if (!ffmpeg.isEmpty()) {
        for (const QString& extension : {QString("mp3"), QString("m4a")}) {
            const QString whole = m_dir.filePath("long-whole." + extension);
            QVERIFY(QFileInfo::exists(whole) ||
                    testmedia::run("ffmpeg", {"-nostdin", "-v", "error", "-i", m_longClip, "-map",
                                              "0:a", whole}));
            const QByteArray marker = "@" + extension.toUpper().toUtf8() + "@";
            ffmpeg.script.replace(marker, whole.toUtf8());
            ffmpeg.steps.replace(marker, whole.toUtf8());
        }
        QVERIFY(standin::makeFFmpeg(program.path(), ffmpeg));
        programFolder = program.path();
    }
    QTemporaryDir dest;
    ConvertStep job({m_longClip, dest.filePath(name), parameters, programFolder});
    QSignalSpy finished(&job, &ConvertStep::finished);
    job.start();
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 60000);
    const ConversionResult result = resultOf(finished);
    QCOMPARE(result.exitCode, 0);
    if (lastError.isEmpty()) {
        QVERIFY2(result.status == ConversionStatus::Ok, qPrintable(result.reason));
        QCOMPARE(entries(dest.path()), QStringList{name});
        return;
    }
    QCOMPARE(result.status, ConversionStatus::Failed);
    QCOMPARE(result.verdict(), QString("Error"));
    QVERIFY2(QRegularExpression(lastError).match(result.reason).hasMatch(),
             qPrintable(result.reason));
    QCOMPARE(result.output, QString());
    QCOMPARE(entries(dest.path()), QStringList());
}

void TestConvertStep::stopWhileTheOutputIsChecked()
{
    // Arguments that set the length on purpose leave nothing to compare, so the check decodes
    // the whole output; a stand-in FFmpeg hands over an hour of Opus at once, which takes the
    // check a few seconds. Stop comes while the check runs.
    const QString minute = m_dir.filePath("minute.opus");
    const QString hour = m_dir.filePath("hour.opus");
    QVERIFY(QFileInfo::exists(hour) ||
            (testmedia::run("ffmpeg", {"-nostdin", "-v", "error", "-f", "lavfi", "-i",
                                       "sine=duration=60:sample_rate=48000", "-c:a", "libopus",
                                       "-b:a", "6k", minute}) &&
             testmedia::run("ffmpeg", {"-nostdin", "-v", "error", "-stream_loop", "59", "-i",
                                       minute, "-c", "copy", hour})));
    QTemporaryDir program;
    QVERIFY(standin::makeFFmpeg(program.path(), {"cp '" + hour.toUtf8() + "' \"$last\"\n",
                                                 "copy " + hour.toUtf8() + "\n"}));
    QTemporaryDir dest;
    ConvertStep job({m_clip, dest.filePath("out.opus"), "-t 3600", program.path()});
    QSignalSpy finished(&job, &ConvertStep::finished);
    job.start();
    // The job holds its file open from the start; the check opens it a second time.
    const QString temporary = temporaryIn(dest.path());
    QVERIFY(!temporary.isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(testprocesses::timesOpenHere(temporary) >= 2 || finished.count() > 0,
                             30000);
    QVERIFY(!processRunsWith(temporary));
    QCOMPARE(finished.count(), 0);
    QVERIFY(job.isRunning());
    job.stop();
    QCOMPARE(finished.count(), 0);
    QTRY_COMPARE(finished.count(), 1);
    QCOMPARE(resultOf(finished).status, ConversionStatus::Stopped);
    QCOMPARE(resultOf(finished).output, QString());
    QCOMPARE(entries(dest.path()), QStringList());
}

void TestConvertStep::abandonedFilesAreCleanedUp()
{
    QTemporaryDir dest;
    // A program killed outright while FFmpeg writes leaves its hidden file behind.
    QProcess killed;
    killed.start(QCoreApplication::applicationFilePath(),
                 {kHoldDuringJob, m_longClip, dest.filePath("killed.mp3"), m_programFolder});
    QVERIFY(killed.waitForReadyRead(60000));
    const QString abandoned =
        QString::fromLocal8Bit(killed.readAllStandardOutput()).trimmed().section(' ', 1);
    QVERIFY2(abandoned.startsWith(dest.path() + "/.killed.tonewright-"), qPrintable(abandoned));
    killed.kill();
    QVERIFY(killed.waitForFinished(10000));
    QTRY_VERIFY(!processRunsWith(abandoned));
    QVERIFY(QFileInfo::exists(abandoned));
    // The same kind of name when the base was too long to go in.
    const QString nameless = dest.filePath(".tonewright-abcd1234.m4a");
    QVERIFY(testfiles::write(nameless, "left"));
    // Not ours: a file of the user's, and names that only resemble ours.
    const QStringList others{".notes", "clip.tonewright-abcd1234.mp3", ".clip.tonewright-x.mp3",
                             "killed.mp3"};
    for (const QString& name : others)
        QVERIFY(testfiles::write(dest.filePath(name), "theirs"));

    // A conversion still running holds its file.
    ConvertStep running(
        {m_longClip, dest.filePath("running.mp3"), kSlowAndFlushed, m_programFolder});
    QSignalSpy finished(&running, &ConvertStep::finished);
    running.start();
    QString heldName;
    for (const QString& name : entries(dest.path())) {
        if (name.startsWith(".running.tonewright-"))
            heldName = name;
    }
    QVERIFY(!heldName.isEmpty());

    removeAbandonedTemporaryFiles(dest.path());
    QStringList expected = others;
    expected << heldName;
    expected.sort();
    QCOMPARE(entries(dest.path()), expected);
    running.stop();
    QTRY_COMPARE(finished.count(), 1);
}

void TestConvertStep::unknownDurationGivesUnknownProgress()
{
    // Written through a pipe, Matroska holding FLAC has no duration: FFmpeg says
    // "Duration: N/A". Played at the clip's own speed, the run reports a few times.
    QTemporaryDir dest;
    const QString source = dest.filePath("live.mka");
    QProcess writer;
    writer.setStandardOutputFile(source);
    writer.start("ffmpeg",
                 {"-nostdin", "-loglevel", "error", "-f", "lavfi", "-i",
                  "sine=frequency=440:duration=2", "-c:a", "flac", "-f", "matroska", "-"});
    QVERIFY(writer.waitForFinished(60000));
    QCOMPARE(writer.exitCode(), 0);
    ConvertStep job({source, dest.filePath("live.mp3"), "-af arealtime", m_programFolder});
    QSignalSpy finished(&job, &ConvertStep::finished);
    QList<Progress> reports;
    connect(&job, &ConvertStep::progress, this, [&](double fraction, qint64 mediaMs) {
        reports.append({fraction, mediaMs});
    });
    job.start();
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 60000);
    const ConversionResult result = resultOf(finished);
    QCOMPARE(result.status, ConversionStatus::Ok);
    QVERIFY(result.log.contains("Duration: N/A"));

    // Media time goes on; the fraction stays unknown until the run is done.
    QVERIFY(reports.size() >= 3);
    for (int i = 0; i + 1 < reports.size(); ++i)
        QCOMPARE(reports[i].fraction, -1.0);
    QVERIFY(reports[reports.size() - 2].mediaMs > reports.first().mediaMs);
    QCOMPARE(reports.last().fraction, 1.0);
}

void TestConvertStep::formatFollowsTheExtension_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("parameters");
    QTest::addColumn<QString>("format"); // as ffprobe names it
    QTest::newRow("m4a") << "clip.m4a"
                         << ""
                         << "format_name=mov,mp4,m4a,3gp,3g2,mj2";
    QTest::newRow("ogg") << "clip.ogg"
                         << ""
                         << "format_name=ogg";
    QTest::newRow("flac") << "clip.flac"
                          << ""
                          << "format_name=flac";
}

void TestConvertStep::formatFollowsTheExtension()
{
    QFETCH(QString, name);
    QFETCH(QString, parameters);
    QFETCH(QString, format);
    QTemporaryDir dest;
    ConvertStep job({m_clip, dest.filePath(name), parameters, m_programFolder});
    QSignalSpy finished(&job, &ConvertStep::finished);
    job.start();
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 60000);
    QCOMPARE(resultOf(finished).status, ConversionStatus::Ok);
    QByteArray probed;
    QVERIFY(testmedia::run("ffprobe",
                           {"-v", "error", "-show_entries", "format=format_name", "-of",
                            "default=noprint_wrappers=1", dest.filePath(name)},
                           &probed));
    QCOMPARE(QString::fromUtf8(probed).trimmed(), format);
}

void TestConvertStep::refusedBeforeFFmpegStarts_data()
{
    QTest::addColumn<QString>("source"); // "clip", "pipe", "folder"
    QTest::addColumn<QString>("parameters");
    QTest::addColumn<bool>("copy");
    QTest::addColumn<QString>("verdict");
    QTest::addColumn<QString>("reason"); // a part of the tooltip's reason
    const QString arguments = "Error (the audio arguments name a file or a format)";
    // The second output is a file already there, which FFmpeg's -y would overwrite.
    QTest::newRow("second output")
        << "clip"
        << "-b:a 192k existing.mp3" << false << arguments << "\"existing.mp3\" is not an option";
    QTest::newRow("a format of its own")
        << "clip"
        << "-f wav" << false << arguments << "\"-f\" names a file or a format";
    QTest::newRow("sound into the log") << "clip"
                                        << "-f mp3 pipe:1" << false << arguments << "pipe:1";
    QTest::newRow("a second input")
        << "clip"
        << "-i existing.mp3" << false << arguments << "\"-i\" names a file or a format";
    QTest::newRow("a pipe as source") << "pipe" << QString() << false << "Error (Invalid file)"
                                      << "Not a regular file";
    QTest::newRow("a pipe as source of a copy")
        << "pipe" << QString() << true << "Error (Invalid file)"
        << "Not a regular file";
    QTest::newRow("a folder as source") << "folder" << QString() << false << "Error (Invalid file)"
                                        << "Not a regular file";
}

void TestConvertStep::refusedBeforeFFmpegStarts()
{
    QFETCH(QString, source);
    QFETCH(QString, parameters);
    QFETCH(bool, copy);
    QFETCH(QString, verdict);
    QFETCH(QString, reason);
    // The real FFmpeg, behind a stand-in that notes that it was started.
    QTemporaryDir program;
    const QString startedMark = program.filePath("started");
    QVERIFY(standin::makeFFmpeg(
        program.path(), {"#!/bin/sh\ntouch '" + startedMark.toUtf8() + "'\nexec ffmpeg \"$@\"\n",
                         "touch " + startedMark.toUtf8() + "\nrun " +
                             QStandardPaths::findExecutable("ffmpeg").toUtf8() + "\n"}));
    QTemporaryDir dest;
    // Relative names mean FFmpeg's working folder, the program's.
    const QString existing = program.filePath("existing.mp3");
    QVERIFY(testfiles::write(existing, "mine"));
    QString in = m_clip;
    if (source == "pipe") {
        in = dest.filePath("pipe.mp4");
#ifdef Q_OS_WIN
        QSKIP("Windows has no FIFOs");
#else
        QCOMPARE(::mkfifo(QFile::encodeName(in).constData(), 0600), 0);
#endif
    } else if (source == "folder") {
        in = dest.filePath("folder.mp4");
        QVERIFY(QDir().mkpath(in));
    }
    ConversionRequest request{in, dest.filePath("out.mp3"), parameters, program.path()};
    request.copyAudio = copy;
    ConvertStep job(request);
    QSignalSpy finished(&job, &ConvertStep::finished);
    job.start();
    // Never from inside start().
    QCOMPARE(finished.count(), 0);
    QVERIFY(job.isRunning());
    // FFmpeg, had it started on the pipe, would wait there for ever.
    QTRY_VERIFY_WITH_TIMEOUT(finished.count() == 1 || QFileInfo::exists(startedMark), 60000);
    QVERIFY2(!QFileInfo::exists(startedMark), "FFmpeg was started");
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 60000);
    const ConversionResult result = resultOf(finished);
    QCOMPARE(result.verdict(), verdict);
    QCOMPARE(result.status, verdict == "Error (Invalid file)"
                                ? ConversionStatus::InvalidInput
                                : ConversionStatus::ArgumentsNameFile);
    QVERIFY2(result.reason.contains(reason), qPrintable(result.reason));
    // The log says what would have run and why it did not.
    QVERIFY2(result.log.startsWith("ffmpeg ") && result.log.contains(result.reason),
             qPrintable(result.log));
    QVERIFY(!job.isRunning());
    QCOMPARE(testfiles::read(existing), QByteArray("mine"));
    const QStringList left = entries(dest.path());
    QCOMPARE(left, source == "clip" ? QStringList() : QStringList{QFileInfo(in).fileName()});
}

void TestConvertStep::reasonNamesTheOutputNotTheHiddenFile_data()
{
    // FFmpeg names the file it cannot write: the hidden one it was given, whole or by its name.
    QTest::addColumn<StandIn>("said");
    QTest::addColumn<QString>("reason"); // "OUT" stands for the output's path
    QTest::newRow("whole path") << StandIn{"Could not write header for output file $last",
                                           "Could not write header for output file $last"}
                                << "Could not write header for output file OUT";
    QTest::newRow("name alone") << StandIn{"$(basename \"$last\"): Permission denied",
                                           "$name: Permission denied"}
                                << "song.mp3: Permission denied";
}

void TestConvertStep::reasonNamesTheOutputNotTheHiddenFile()
{
    QFETCH(StandIn, said);
    QFETCH(QString, reason);
    QTemporaryDir program;
    QVERIFY(standin::makeFFmpeg(program.path(), {"echo \"" + said.script + "\"; exit 1\n",
                                                 "out " + said.steps + "\\n\nexit 1\n"}));
    QTemporaryDir dest;
    const QString out = dest.filePath("song.mp3");
    ConvertStep job({m_clip, out, QString(), program.path()});
    QSignalSpy finished(&job, &ConvertStep::finished);
    job.start();
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 60000);
    const ConversionResult result = resultOf(finished);
    QCOMPARE(result.verdict(), QString("Error"));
    QCOMPARE(result.reason, reason.replace("OUT", out));
    // The log keeps what FFmpeg said, hidden name and all.
    QVERIFY2(result.log.contains(".song.tonewright-"), qPrintable(result.log));
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 5 &&
        (qstrcmp(argv[1], kExitDuringJob) == 0 || qstrcmp(argv[1], kHoldDuringJob) == 0))
        return exitDuringJob(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                             QString::fromLocal8Bit(argv[4]),
                             qstrcmp(argv[1], kHoldDuringJob) == 0);
    TestConvertStep test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_convertstep.moc"
