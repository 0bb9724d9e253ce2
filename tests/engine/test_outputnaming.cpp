/*
 * Checks how an output's file name is made and kept free. outputPathFor puts the source's base
 * name, with the profile's extension, into the destination folder. uniqueFileName turns a wanted
 * path into one that no entry holds yet, counting both what is on disk and a list of paths already
 * handed out, and settles a clash with " (n)" before the extension. A name too long for one
 * file-system entry is shortened in its base alone, never through the number, the extension or a
 * given label.
 */
#include "engine/outputnaming.h"
#include "testfiles.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

class TestOutputNaming : public QObject
{
    Q_OBJECT

private slots:
    void outputPath_data();
    void outputPath();
    void uniqueName_data();
    void uniqueName();
    void longNamesKeepTheirNumberAndExtension();
};

void TestOutputNaming::outputPath_data()
{
    QTest::addColumn<QString>("destination");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("profile");
    QTest::addColumn<QString>("output");
    QTest::newRow("plain") << "/out"
                           << "/v/clip.mkv"
                           << "MP3"
                           << "/out/clip.mp3";
    // Only the last extension is replaced; earlier dots stay in the name.
    QTest::newRow("two dots") << "/out"
                              << "/v/movie.part1.mkv"
                              << "MP3"
                              << "/out/movie.part1.mp3";
    QTest::newRow("no extension") << "/out"
                                  << "/v/clip"
                                  << "FLAC"
                                  << "/out/clip.flac";
    // The dot in a folder name is not taken as an extension: the name comes from the last
    // component alone.
    QTest::newRow("dot in folder only") << "/out"
                                        << "/v.d/clip"
                                        << "WAV"
                                        << "/out/clip.wav";
    QTest::newRow("opus") << "/out"
                          << "/v/a.mp4"
                          << "OPUS"
                          << "/out/a.opus";
    QTest::newRow("eac3") << "/out"
                          << "/v/a.mp4"
                          << "EAC3"
                          << "/out/a.eac3";
    // The destination is joined with a slash as given, so its own trailing separator leaves a
    // double slash.
    QTest::newRow("destination ends with separator") << "/out/"
                                                     << "/v/a.mp4"
                                                     << "AAC"
                                                     << "/out//a.aac";
    // Only "/" splits the source path here, so a backslash and a colon stay part of the base name.
    QTest::newRow("backslash and colon belong to the name") << "/out"
                                                            << "/v/a\\b:c.mp4"
                                                            << "M4A"
                                                            << "/out/a\\b:c.m4a";
}

void TestOutputNaming::outputPath()
{
    QFETCH(QString, destination);
    QFETCH(QString, source);
    QFETCH(QString, profile);
    QFETCH(QString, output);
    QCOMPARE(outputPathFor(destination, source, profile), output);
}

void TestOutputNaming::uniqueName_data()
{
    // A trailing "/" makes a folder, a trailing "@" a link to a file that is never made, and
    // anything else makes a plain file.
    QTest::addColumn<QStringList>(
        "present"); // entries in the destination; a trailing / is a folder
    QTest::addColumn<QString>("wanted");
    QTest::addColumn<QString>("chosen");
    QTest::newRow("free") << QStringList{} << "clip.mp3"
                          << "clip.mp3";
    QTest::newRow("taken") << QStringList{"clip.mp3"} << "clip.mp3"
                           << "clip (2).mp3";
    QTest::newRow("two taken") << QStringList{"clip.mp3", "clip (2).mp3"} << "clip.mp3"
                               << "clip (3).mp3";
    // A folder of the same name is no clash, but a link that points nowhere is one, as the next
    // row shows.
    QTest::newRow("folder does not count") << QStringList{"clip.mp3/"} << "clip.mp3"
                                           << "clip.mp3";
    QTest::newRow("no extension") << QStringList{"clip"} << "clip"
                                  << "clip (2)";
    QTest::newRow("dangling link counts") << QStringList{"clip.mp3@"} << "clip.mp3"
                                          << "clip (2).mp3";
}

void TestOutputNaming::uniqueName()
{
    QFETCH(QStringList, present);
    QFETCH(QString, wanted);
    QFETCH(QString, chosen);
    QTemporaryDir dir;
    for (const QString& entry : present) {
        if (entry.endsWith('/'))
            QVERIFY(QDir().mkdir(dir.filePath(entry.chopped(1))));
        else if (entry.endsWith('@'))
            QVERIFY(QFile::link(dir.filePath("nowhere"), dir.filePath(entry.chopped(1))));
        else
            QVERIFY(testfiles::write(dir.filePath(entry), "x"));
    }
    QCOMPARE(uniqueFileName(dir.filePath(wanted)), dir.filePath(chosen));
}

void TestOutputNaming::longNamesKeepTheirNumberAndExtension()
{
    QTemporaryDir dir;
    // 255 bytes is what the usual Linux file systems take in one name.
    const QString longBase(300, 'a');
    const QString first = uniqueFileName(dir.filePath(longBase + ".mp3"));
    // 300 letters plus ".mp3" would be 304 bytes; the base is cut to 251, so that 251 + 4 = 255.
    QCOMPARE(first, dir.filePath(QString(251, 'a') + ".mp3"));
    QVERIFY(testfiles::write(first, "x"));
    // Once that file exists, the number needs room too: 247 + 4 for " (2)" + 4 for ".mp3" = 255.
    QCOMPARE(uniqueFileName(dir.filePath(longBase + ".mp3")),
             dir.filePath(QString(247, 'a') + " (2).mp3"));

    const QString clef = QString::fromUcs4(U"\U0001D11E");
#ifdef Q_OS_WIN
    // Windows counts UTF-16 units: one a letter, two for a character outside the basic plane,
    // whose halves the cut never parts.
    QCOMPARE(uniqueFileName(dir.filePath(QString(300, QChar(0xe9)) + ".flac")),
             dir.filePath(QString(250, QChar(0xe9)) + ".flac"));
    // 125 clefs are 250 units, and ".ogg" brings this to 254; a 126th would need 256, so one unit
    // stays unused rather than split a pair. Above, 250 "é" + 5 for ".flac" = 255.
    QCOMPARE(uniqueFileName(dir.filePath(clef.repeated(130) + ".ogg")),
             dir.filePath(clef.repeated(125) + ".ogg"));
#else
    // Two bytes a letter: the cut falls between letters, never inside one; the same for a
    // character outside the basic plane, which takes two UTF-16 units and four bytes.
    QCOMPARE(uniqueFileName(dir.filePath(QString(200, QChar(0xe9)) + ".flac")),
             dir.filePath(QString(125, QChar(0xe9)) + ".flac"));
    // 62 clefs are 248 bytes, and ".ogg" brings this to 252; a 63rd would reach 256. Above, 125
    // "é" at two bytes each + 5 for ".flac" = 255.
    QCOMPARE(uniqueFileName(dir.filePath(clef.repeated(70) + ".ogg")),
             dir.filePath(clef.repeated(62) + ".ogg"));
#endif
    // A track's label is kept whole, and the number follows it.
    const QString label = " (track 2)";
    const QString labelled = dir.filePath(longBase + label + ".mp3");
    // The second argument lists paths to treat as taken, though nothing is on disk under them; the
    // third is the label, which is kept whole at the end of the base.
    const QString firstTrack = uniqueFileName(labelled, {}, label);
    // 241 letters + 10 for the label + 4 for ".mp3" = 255.
    QCOMPARE(firstTrack, dir.filePath(QString(241, 'a') + label + ".mp3"));
    // firstTrack was never written, so only the list makes it taken; the number follows the label:
    // 237 + 10 + 4 + 4 = 255.
    QCOMPARE(uniqueFileName(labelled, {firstTrack}, label),
             dir.filePath(QString(237, 'a') + label + " (2).mp3"));
    QCOMPARE(
        uniqueFileName(dir.filePath("v (track 2).ogg"), {dir.filePath("v (track 2).ogg")}, label),
        dir.filePath("v (track 2) (2).ogg"));
    // Short names stay as they are.
    QCOMPARE(uniqueFileName(dir.filePath("clip.mp3")), dir.filePath("clip.mp3"));
}

QTEST_GUILESS_MAIN(TestOutputNaming)
#include "test_outputnaming.moc"
