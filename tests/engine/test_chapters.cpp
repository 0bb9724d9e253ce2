/*
 * Checks two kinds of text read before anything is converted: typed part times and a source's
 * chapters. parsePartTime turns time text into microseconds, and partTimeText writes the result
 * back so the pair can be checked to round-trip. Chapters come from files that ffmpeg makes with
 * an FFMETADATA chapter list. readAudioStreams reads them, and usableChapters then filters and
 * orders them. The last case also drives usableChapters with a list built by hand.
 */
#include "engine/audiostreams.h"
#include "engine/parttime.h"
#include "testfiles.h"
#include "testmedia.h"

#include <QTemporaryDir>
#include <QTest>

// What a source's chapters and a typed part come to before anything is converted.
class TestChapters : public QObject
{
    Q_OBJECT

private slots:
    void partTimesAreRead_data();
    void partTimesAreRead();
    void chaptersAreReadFromTheContainer_data();
    void chaptersAreReadFromTheContainer();
    void onlyUsableChaptersRemain();
};

void TestChapters::partTimesAreRead_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("expected"); // microseconds
    QTest::addColumn<bool>("read");
    // Each row is named after its own text. Rows that must not be read pass 0, which is never
    // compared because the test returns before that check.
    const auto row = [](const char* text, qint64 expected, bool read = true) {
        QTest::newRow(text) << QString(text) << expected << read;
    };
    row("90", 90000000);
    row("90.5", 90500000);
    // Six decimal places reach the finest step, one microsecond. The row with seven places further
    // down is refused.
    row("0.000001", 1);
    row("2:05", 125000000);
    // 1 hour, 2 minutes and 3.25 seconds is 3600 + 120 + 3.25 = 3723.25 s, which is 3723250000 µs.
    row("1:02:03.250", 3723250000);
    // The leading field has no upper bound: 100 hours is 360000 s.
    row("100:00:00", 360000000000);
    // Spaces around the text are accepted, but the "1: 30" row shows that a space inside the text
    // is not.
    row(" 0:30 ", 30000000);
    row("-30", -30000000);
    // A minus sign applies to the whole time, so "-0:30" means minus thirty seconds and not minus
    // zero minutes.
    row("-0:30", -30000000);
    row("", 0, false);
    row("-", 0, false);
    // Fields after the first must stay below 60, whether they are minutes or seconds.
    row("1:60", 0, false);
    row("1:60:00", 0, false);
    row("1:2:3:4", 0, false);
    // Only the last field may carry a fraction.
    row("1.5:00", 0, false);
    row("0.1234567", 0, false);
    row("1e3", 0, false);
    row("+30", 0, false);
    row("1: 30", 0, false);
    row("٣٠", 0, false); // digits of another script
}

void TestChapters::partTimesAreRead()
{
    QFETCH(QString, text);
    QFETCH(qint64, expected);
    QFETCH(bool, read);
    const std::optional<qint64> time = parsePartTime(text);
    QCOMPARE(time.has_value(), read);
    if (!read)
        return;
    QCOMPARE(*time, expected);
    // Written back, it reads the same.
    QCOMPARE(parsePartTime(partTimeText(*time)), time);
}

void TestChapters::chaptersAreReadFromTheContainer_data()
{
    // What each container keeps of three chapters, the middle one untitled, after dropping
    // repeats: MP4 leaves an untitled chapter out and lists its last one twice (in its chapter
    // track and in Nero's list).
    QTest::addColumn<QString>("extension");
    // The count of chapter entries readAudioStreams reports, taken before usableChapters drops
    // repeats.
    QTest::addColumn<int>("listed");
    QTest::addColumn<QStringList>("usable"); // "title start-end" in seconds
    // Matroska keeps the untitled chapter with an empty title, so its string starts with the space
    // from the "%1 %2-%3" format.
    QTest::newRow("Matroska") << "mkv" << 3 << QStringList{"Intro 0-1", " 1-2", "Rest 2-3"};
    // With the untitled chapter left out, Intro runs on to Rest's start, giving 0-2.
    QTest::newRow("MP4") << "mp4" << 3 << QStringList{"Intro 0-2", "Rest 2-3"};
}

void TestChapters::chaptersAreReadFromTheContainer()
{
    QFETCH(QString, extension);
    QFETCH(int, listed);
    QFETCH(QStringList, usable);
    QTemporaryDir dir;
    const QString metadata = dir.filePath("chapters.txt");
    // TIMEBASE=1/1000 makes START and END count milliseconds, so END=1000 is one second.
    QVERIFY(testfiles::write(metadata,
                             ";FFMETADATA1\n"
                             "[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=1000\ntitle=Intro\n"
                             "[CHAPTER]\nTIMEBASE=1/1000\nSTART=1000\nEND=2000\n"
                             "[CHAPTER]\nTIMEBASE=1/1000\nSTART=2000\nEND=3000\n"
                             "title=Rest\n"));
    const QString source = dir.filePath("chaptered." + extension);
    // Input 0 is a three-second generated tone and input 1 is the metadata file. "-map 0" takes
    // only the tone's audio, and "-map_chapters 1" takes the chapters from the metadata.
    QVERIFY(testmedia::run("ffmpeg", {"-nostdin", "-loglevel", "error", "-f", "lavfi", "-i",
                                      "sine=f=440:d=3", "-i", metadata, "-map", "0",
                                      "-map_chapters", "1", "-c:a", "aac", "-y", source}));
    const AudioStreams streams = readAudioStreams(source);
    QVERIFY(streams.readable);
    QCOMPARE(streams.codecs, QStringList{"aac"});
    QCOMPARE(streams.chapters.size(), listed);
    QStringList found;
    // Microseconds are divided by 1e6. arg() with a double prints whole seconds without a
    // fraction, so 2000000 µs becomes "2".
    for (const Chapter& chapter : usableChapters(streams.chapters))
        found << QStringLiteral("%1 %2-%3")
                     .arg(chapter.title)
                     .arg(double(chapter.startUs) / 1e6)
                     .arg(double(chapter.endUs) / 1e6);
    QCOMPARE(found, usable);
    // A source without chapters has none.
    const QString plain = dir.filePath("plain.mp4");
    QVERIFY(testmedia::videoWithSound(plain));
    QVERIFY(readAudioStreams(plain).chapters.isEmpty());
}

void TestChapters::onlyUsableChaptersRemain()
{
    // usableChapters drops Backwards because it ends before it starts, Empty because it has zero
    // length, and the second "First" because it repeats the first exactly.
    const QList<Chapter> listed{{5000000, 6000000, "Late"},      {0, 1000000, "First"},
                                {0, 1000000, "First"},           {0, 1000000, "Other name"},
                                {2000000, 1000000, "Backwards"}, {3000000, 3000000, "Empty"}};
    const QList<Chapter> usable = usableChapters(listed);
    QStringList titles;
    for (const Chapter& chapter : usable)
        titles << chapter.title;
    // In order of their start; the same times under another name are another chapter.
    QCOMPARE(titles, (QStringList{"First", "Other name", "Late"}));
    // An empty list gives an empty list.
    QVERIFY(usableChapters({}).isEmpty());
}

QTEST_GUILESS_MAIN(TestChapters)
#include "test_chapters.moc"
