/*
 * Table-driven tests for describeStreams, formatDuration and describeSize, and for describeMedia
 * applied to readMediaDescription on files made in a temporary directory. The expected strings set
 * the rules: which fields appear, how a duration rounds, how sizes are grouped and scaled, and
 * what a file that is not media gives. They run without showing any window.
 */
#include "gui/properties/filepropertieswindow.h"
#include "testfiles.h"
#include "testmedia.h"

#include <QLocale>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <limits>

// Lets QList<MediaStream> be used as a test-data column.
Q_DECLARE_METATYPE(MediaStream)

namespace {

// Channels, rate, width and height default to zero, which the rows use for "not known".
MediaStream stream(const QString& type, const QString& codec, int channels = 0, int sampleRate = 0,
                   int width = 0, int height = 0)
{
    return MediaStream{type, codec, channels, sampleRate, width, height};
}

} // namespace

class TestFilePropertiesWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void describeStreams_data();
    void describeStreams();
    void formatDuration_data();
    void formatDuration();
    void describeSize_data();
    void describeSize();
    void describesRealFiles_data();
    void describesRealFiles();

private:
    QTemporaryDir m_dir;
};

void TestFilePropertiesWindow::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

void TestFilePropertiesWindow::describeStreams_data()
{
    QTest::addColumn<QList<MediaStream>>("streams");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("video and sound")
        << QList<MediaStream>{stream("video", "mpeg4", 0, 0, 160, 120),
                              stream("audio", "aac", 1, 44100)}
        << QStringList{"Video: mpeg4, 160x120", "Audio: aac, 1 channel, 44100 Hz"};
    QTest::newRow("stereo, subtitles, attachments")
        << QList<MediaStream>{stream("audio", "vorbis", 2, 48000), stream("subtitle", "subrip"),
                              stream("subtitle", "dvd_subtitle", 0, 0, 720, 576),
                              stream("attachment", "ttf"), stream("attachment", "unknown")}
        << QStringList{"Audio: vorbis, 2 channels, 48000 Hz", "Subtitle: subrip",
                       "Subtitle: dvd_subtitle, 720x576", "Attachment: ttf", "Attachment: unknown"};
    // Each unknown part is dropped. An empty codec leaves the type alone, a zero width or height
    // drops the size, and an empty type reads "Unknown". Types are capitalised.
    QTest::newRow("what the stream does not know is left out")
        << QList<MediaStream>{stream("audio", ""), stream("video", "", 0, 0, 640, 0),
                              stream("video", "h264", 0, 0, 0, 480), stream("", "bin_data"),
                              stream("data", "")}
        << QStringList{"Audio", "Video", "Video: h264", "Unknown: bin_data", "Data"};
    QTest::newRow("nothing") << QList<MediaStream>() << QStringList();
}

void TestFilePropertiesWindow::describeStreams()
{
    QFETCH(QList<MediaStream>, streams);
    QFETCH(QStringList, expected);
    QCOMPARE(::describeStreams(streams), expected);
}

void TestFilePropertiesWindow::formatDuration_data()
{
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("expected");

    QTest::newRow("a second") << 1.0 << "0:00:01";
    // 3725.4 s is 3600 + 120 + 5.4; the .4 rounds down, giving 1:02:05.
    QTest::newRow("hours, minutes and seconds") << 3725.4 << "1:02:05";
    // 59.6 rounds up to 60 s, which carries into the minutes: 0:01:00.
    QTest::newRow("rounded to the nearest second") << 59.6 << "0:01:00";
    QTest::newRow("ten hours and more") << 36000.0 << "10:00:00";
    QTest::newRow("under half a second") << 0.2 << "0:00:00";
    // Negative, not-a-number and infinite values all give an empty string.
    QTest::newRow("none given") << -1.0 << "";
    QTest::newRow("negative") << -4.0 << "";
    QTest::newRow("not a number") << std::nan("") << "";
    QTest::newRow("endless") << std::numeric_limits<double>::infinity() << "";
}

void TestFilePropertiesWindow::formatDuration()
{
    QFETCH(double, seconds);
    QFETCH(QString, expected);
    QCOMPARE(::formatDuration(seconds), expected);
}

void TestFilePropertiesWindow::describeSize_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("expected");

    QTest::newRow("empty") << qint64(0) << "0 bytes";
    QTest::newRow("one") << qint64(1) << "1 byte";
    // The unit appears from 1024 bytes up, with one decimal in steps of 1024: 1234567 / 1048576 ≈
    // 1.18, shown as 1.2 MB.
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
    // A fixed English (US) locale, so the comma separators do not depend on the machine.
    QCOMPARE(::describeSize(bytes, QLocale(QLocale::English, QLocale::UnitedStates)), expected);
}

void TestFilePropertiesWindow::describesRealFiles_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("duration");
    QTest::addColumn<QString>("streams");

    QTest::newRow("with sound") << "sound.mp4"
                                << "0:00:02"
                                << "Video: mpeg4, 160x120\nAudio: aac, 1 channel, 44100 Hz";
    QTest::newRow("without sound") << "silent.mp4"
                                   << "0:00:01"
                                   << "Video: mpeg4, 160x120";
    // A file that is not media and a missing file both give "Unknown" for duration and streams.
    QTest::newRow("not media") << "notes.txt"
                               << "Unknown"
                               << "Unknown";
    QTest::newRow("no such file") << "gone.mp4"
                                  << "Unknown"
                                  << "Unknown";
}

void TestFilePropertiesWindow::describesRealFiles()
{
    QFETCH(QString, name);
    QFETCH(QString, duration);
    QFETCH(QString, streams);
    const QString path = m_dir.filePath(name);
    // "gone.mp4" is never created, so the missing-file row reads a path that does not exist.
    if (name == "sound.mp4")
        QVERIFY(testmedia::videoWithSound(path, 2));
    else if (name == "silent.mp4")
        QVERIFY(testmedia::videoWithoutSound(path));
    else if (name == "notes.txt")
        QVERIFY(testfiles::write(path, "just some words\n"));

    // In the result, streams are joined by newlines, one per line.
    const MediaText text = describeMedia(readMediaDescription(path));
    QCOMPARE(text.duration, duration);
    QCOMPARE(text.streams, streams);
}

QTEST_GUILESS_MAIN(TestFilePropertiesWindow)
#include "test_filepropertieswindow.moc"
