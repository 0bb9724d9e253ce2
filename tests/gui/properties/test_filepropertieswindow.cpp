#include "gui/properties/filepropertieswindow.h"
#include "testfiles.h"
#include "testmedia.h"

#include <QLocale>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// What ffprobe writes for a short clip with a picture and a sine tone.
const QString kClipOutput = "index=0\n"
                            "codec_name=mpeg4\n"
                            "codec_type=video\n"
                            "width=160\n"
                            "height=120\n"
                            "index=1\n"
                            "codec_name=aac\n"
                            "codec_type=audio\n"
                            "sample_rate=44100\n"
                            "channels=1\n"
                            "duration=1.000000\n";

// Long enough for ffprobe on a loaded machine; the test only fails if nothing ever comes.
constexpr int kProbeWaitMs = 120000;

} // namespace

class TestFilePropertiesWindow : public QObject
{
    Q_OBJECT

private slots:
    void describeStreams_data();
    void describeStreams();
    void describeDuration_data();
    void describeDuration();
    void describeSize_data();
    void describeSize();
    void probeReadsRealClips_data();
    void probeReadsRealClips();
    void probeReportsFailure_data();
    void probeReportsFailure();

private:
    QTemporaryDir m_dir;
};

void TestFilePropertiesWindow::describeStreams_data()
{
    QTest::addColumn<QString>("output");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("video and sound")
        << kClipOutput << QStringList{"Video: mpeg4, 160x120", "Audio: aac, 1 channel, 44100 Hz"};
    QTest::newRow("line ends with carriage returns")
        << QString(kClipOutput).replace("\n", "\r\n")
        << QStringList{"Video: mpeg4, 160x120", "Audio: aac, 1 channel, 44100 Hz"};
    QTest::newRow("stereo, subtitles, attachment")
        << QString("index=0\ncodec_name=vorbis\ncodec_type=audio\nsample_rate=48000\nchannels=2\n"
                   "index=1\ncodec_name=subrip\ncodec_type=subtitle\n"
                   "index=2\ncodec_name=ttf\ncodec_type=attachment\nduration=12.5\n")
        << QStringList{"Audio: vorbis, 2 channels, 48000 Hz", "Subtitle: subrip",
                       "Attachment: ttf"};
    QTest::newRow("what the stream does not know is left out")
        << QString("index=0\ncodec_name=N/A\ncodec_type=audio\nsample_rate=0\nchannels=N/A\n"
                   "index=1\ncodec_type=video\nwidth=640\nheight=N/A\n"
                   "index=2\ncodec_name=bin_data\n")
        << QStringList{"Audio", "Video", "Unknown: bin_data"};
    QTest::newRow("entries before the first stream belong to none")
        << QString("duration=3.0\nchannels=2\nnot a line\n=x\nindex=0\ncodec_type=data\n")
        << QStringList{"Data"};
    QTest::newRow("nothing") << QString() << QStringList();
}

void TestFilePropertiesWindow::describeStreams()
{
    QFETCH(QString, output);
    QFETCH(QStringList, expected);
    QCOMPARE(::describeStreams(output), expected);
}

void TestFilePropertiesWindow::describeDuration_data()
{
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("expected");

    QTest::newRow("clip") << kClipOutput << "0:00:01";
    QTest::newRow("hours, minutes and seconds") << "duration=3725.4"
                                                << "1:02:05";
    QTest::newRow("rounded to the nearest second") << "duration=59.6\n"
                                                   << "0:01:00";
    QTest::newRow("ten hours and more") << "duration=36000.0"
                                        << "10:00:00";
    QTest::newRow("under half a second") << "duration=0.2"
                                         << "0:00:00";
    QTest::newRow("unknown") << "index=0\ncodec_type=audio\nduration=N/A\n"
                             << "";
    QTest::newRow("not a number") << "duration=abc"
                                  << "";
    QTest::newRow("negative") << "duration=-4"
                              << "";
    QTest::newRow("none given") << "index=0\ncodec_type=audio\n"
                                << "";
}

void TestFilePropertiesWindow::describeDuration()
{
    QFETCH(QString, output);
    QFETCH(QString, expected);
    QCOMPARE(::describeDuration(output), expected);
}

void TestFilePropertiesWindow::describeSize_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("expected");

    QTest::newRow("empty") << qint64(0) << "0 bytes";
    QTest::newRow("one") << qint64(1) << "1 byte";
    QTest::newRow("under a kilobyte") << qint64(1023) << "1,023 bytes";
    QTest::newRow("a kilobyte") << qint64(1024) << "1,024 bytes (1.0 kB)";
    QTest::newRow("megabytes") << qint64(1234567) << "1,234,567 bytes (1.2 MB)";
    QTest::newRow("beyond 32 bits")
        << qint64(5) * 1024 * 1024 * 1024 << "5,368,709,120 bytes (5.0 GB)";
}

void TestFilePropertiesWindow::describeSize()
{
    QFETCH(qint64, bytes);
    QFETCH(QString, expected);
    QCOMPARE(::describeSize(bytes, QLocale(QLocale::English, QLocale::UnitedStates)), expected);
}

void TestFilePropertiesWindow::probeReadsRealClips_data()
{
    QTest::addColumn<bool>("withSound");
    QTest::newRow("with sound") << true;
    QTest::newRow("without sound") << false;
}

void TestFilePropertiesWindow::probeReadsRealClips()
{
    QFETCH(bool, withSound);
    QVERIFY(m_dir.isValid());
    const QString clip = m_dir.filePath(withSound ? "sound.mp4" : "silent.mp4");
    QVERIFY(withSound ? testmedia::videoWithSound(clip, 2) : testmedia::videoWithoutSound(clip));

    MediaProbe probe;
    QSignalSpy spy(&probe, &MediaProbe::finished);
    probe.start(clip);
    QVERIFY(spy.wait(kProbeWaitMs));
    QCOMPARE(spy.size(), 1);
    const QList<QVariant> reply = spy.takeFirst();
    QVERIFY(reply.at(0).toBool());
    QCOMPARE(reply.at(1).toString(), withSound ? "0:00:02" : "0:00:01");
    const QStringList streams = reply.at(2).toStringList();
    QVERIFY(streams.contains("Video: mpeg4, 160x120"));
    const QStringList audio = streams.filter(QRegularExpression("^Audio: "));
    QCOMPARE(audio, withSound ? QStringList{"Audio: aac, 1 channel, 44100 Hz"} : QStringList());
}

void TestFilePropertiesWindow::probeReportsFailure_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("program");

    QTest::newRow("not media") << "notes.txt" << QString();
    QTest::newRow("no such file") << "gone.mp4" << QString();
    QTest::newRow("no ffprobe") << "notes.txt"
                                << "/nonexistent/ffprobe";
}

void TestFilePropertiesWindow::probeReportsFailure()
{
    QFETCH(QString, name);
    QFETCH(QString, program);
    QVERIFY(m_dir.isValid());
    QVERIFY(testfiles::write(m_dir.filePath("notes.txt"), "just some words\n"));

    MediaProbe probe;
    QSignalSpy spy(&probe, &MediaProbe::finished);
    if (program.isEmpty())
        probe.start(m_dir.filePath(name));
    else
        probe.start(m_dir.filePath(name), program);
    // Nothing is reported from inside start(), even when the program is not there.
    QCOMPARE(spy.size(), 0);
    QVERIFY(spy.wait(kProbeWaitMs));
    QCOMPARE(spy.size(), 1);
    const QList<QVariant> reply = spy.takeFirst();
    QCOMPARE(reply.at(0).toBool(), false);
    QCOMPARE(reply.at(1).toString(), QString());
    QCOMPARE(reply.at(2).toStringList(), QStringList());
}

QTEST_GUILESS_MAIN(TestFilePropertiesWindow)
#include "test_filepropertieswindow.moc"
