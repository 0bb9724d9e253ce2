/*
 * Exercises the settings INI reader and writer on real files in a temporary folder. Writing goes
 * through OpenSettingsIni and writeString, which the rows show rewrite the whole file: a UTF-8
 * byte order mark first, CRLF line ends, a blank line after each section, and comments and stray
 * lines dropped. Reading uses IniFile::load and readString with a marker default. Further cases
 * cover a file that is not UTF-8, a folder that cannot be written, and replacing a long file.
 */
#include "apperror.h"
#include "inifile.h"
#include "settingsstore.h"
#include "testfiles.h"

#include <QTemporaryDir>
#include <QTest>

class TestIniFile : public QObject
{
    Q_OBJECT

private slots:
    void writeRewritesFileByteForByte_data();
    void writeRewritesFileByteForByte();
    void readsValues_data();
    void readsValues();
    void damagedFileIsDeletedAndSettingsStartEmpty();
    void failedFlushKeepsValueAndReportsFile();
    void flushReplacesFileWhole();

private:
    // One folder for all rows; each row's file name carries its data tag, so no two rows share a
    // file.
    QTemporaryDir m_dir;
};

// The UTF-8 byte order mark that every file written in these rows begins with.
static const QByteArray kBom("\xEF\xBB\xBF");

void TestIniFile::writeRewritesFileByteForByte_data()
{
    QTest::addColumn<QByteArray>("before"); // file before the write; empty: no file
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("after");

    // With no file beforehand, writing one key makes a fresh file holding only that section.
    QTest::newRow("new file") << QByteArray() << "Destination"
                              << "/home/u/Desktop"
                              << kBom + "[Settings]\r\nDestination=/home/u/Desktop\r\n\r\n";
    QTest::newRow("key order kept, new key last")
        << QByteArray("[Settings]\nRememberAudioSettings=ON\nDestination=/a\n")
        << "FFmpegParameters"
        << "-ac 2"
        << kBom + "[Settings]\r\nRememberAudioSettings=ON\r\nDestination=/a\r\n"
                  "FFmpegParameters=-ac 2\r\n\r\n";
    // Spaces around = in other sections go too, so "x = 1" comes back as "x=1": the file is parsed
    // and written anew rather than edited.
    QTest::newRow("comments and blank lines vanish, other sections stay")
        << QByteArray("; made by hand\n\n[Other]\nx = 1\n\n; note\n[Settings]\nDestination=/a\n"
                      "[More]\ny=2\n")
        << "Destination"
        << "/b"
        << kBom + "[Other]\r\nx=1\r\n\r\n[Settings]\r\nDestination=/b\r\n\r\n[More]\r\ny=2\r\n\r\n";
    // The section and the existing key are found regardless of case; the section keeps the file's
    // spelling, and the key takes the spelling passed to writeString.
    QTest::newRow("names match without case; the writer's spelling is kept")
        << QByteArray("[settings]\r\ndestination=/a\r\n") << "Destination"
        << "/b" << kBom + "[settings]\r\nDestination=/b\r\n\r\n";
    // Both [Settings] blocks merge into one at the place of the first, and the key outside any
    // section is lost.
    QTest::newRow("section named twice continues; lines before it are dropped")
        << QByteArray("stray=1\n[Settings]\na=1\n[X]\n[Settings]\nb=2\n") << "a"
        << "3" << kBom + "[Settings]\r\na=3\r\nb=2\r\n\r\n[X]\r\n\r\n";
    // Blanks around section names, keys and values are trimmed, and only the writer's own byte
    // order mark appears.
    QTest::newRow("outer blanks and bom of the old file do not survive")
        << kBom + "  [ Settings ]  \r\n\tFFmpegParameters =   -b:a 128k  \r\n"
        << "Destination"
        << "/d" << kBom + "[Settings]\r\nFFmpegParameters=-b:a 128k\r\nDestination=/d\r\n\r\n";
    QTest::newRow("non-ascii value in utf-8")
        << QByteArray() << "Destination" << QString::fromUtf8("/home/\xc3\xbc/M\xc3\xbcsik")
        << kBom + "[Settings]\r\nDestination=/home/\xc3\xbc/M\xc3\xbcsik\r\n\r\n";
}

void TestIniFile::writeRewritesFileByteForByte()
{
    QFETCH(QByteArray, before);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QByteArray, after);

    const QString path = m_dir.filePath(QStringLiteral("w-%1.ini").arg(QTest::currentDataTag()));
    // An empty before leaves the file uncreated, so that row tests writing when there is no file
    // yet.
    if (!before.isEmpty())
        QVERIFY(testfiles::write(path, before));
    IniFile ini = OpenSettingsIni(path);
    ini.writeString(kSettingsSection, key, value);
    QCOMPARE(testfiles::read(path), after);
}

void TestIniFile::readsValues_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected"); // "<default>" when the default comes back

    QTest::newRow("plain") << QByteArray("[Settings]\nDestination=/x\n") << "Destination"
                           << "/x";
    QTest::newRow("key in other case")
        << QByteArray("[SETTINGS]\ndestination=/x\n") << "Destination"
        << "/x";
    QTest::newRow("empty value is not the default")
        << QByteArray("[Settings]\nDestination=\n") << "Destination"
        << "";
    // A line with no = is not an entry, so the default comes back rather than an empty string.
    QTest::newRow("key without = reads as absent")
        << QByteArray("[Settings]\nDestination\n") << "Destination"
        << "<default>";
    QTest::newRow("absent key") << QByteArray("[Settings]\nOther=1\n") << "Destination"
                                << "<default>";
    QTest::newRow("key outside a section") << QByteArray("Destination=/x\n") << "Destination"
                                           << "<default>";
    // Only the first = splits key from value; later ones belong to the value.
    QTest::newRow("value blanks stripped, inner = kept")
        << QByteArray("[Settings]\r\nFFmpegParameters =  -metadata a=b  \r\n") << "FFmpegParameters"
        << "-metadata a=b";
    // A carriage return alone also ends a line.
    QTest::newRow("lone CR line breaks")
        << QByteArray("[Settings]\rA=1\rDestination=/y\r") << "Destination"
        << "/y";
    QTest::newRow("comment line is not a key")
        << QByteArray("[Settings]\n;Destination=/x\n") << "Destination"
        << "<default>";
}

void TestIniFile::readsValues()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, key);
    QFETCH(QString, expected);

    const QString path = m_dir.filePath(QStringLiteral("r-%1.ini").arg(QTest::currentDataTag()));
    QVERIFY(testfiles::write(path, file));
    const IniFile ini = IniFile::load(path);
    QCOMPARE(ini.readString(kSettingsSection, key, QStringLiteral("<default>")), expected);
}

void TestIniFile::damagedFileIsDeletedAndSettingsStartEmpty()
{
    // Saved in an 8-bit code page: "ü" as the single byte FC is not UTF-8.
    const QString path = m_dir.filePath(QStringLiteral("legacy.ini"));
    QVERIFY(testfiles::write(path, "[Settings]\r\nDestination=C:\\M\xFCsik\r\n"));
    // Loading the file directly throws AppError, while OpenSettingsIni below handles the same file
    // by deleting it and starting empty.
    QVERIFY_THROWS_EXCEPTION(AppError, IniFile::load(path));

    IniFile ini = OpenSettingsIni(path);
    QVERIFY(!QFile::exists(path));
    QCOMPARE(ini.readString(kSettingsSection, QStringLiteral("Destination"), QStringLiteral("-")),
             QStringLiteral("-"));
    ini.writeString(kSettingsSection, QStringLiteral("Destination"), QStringLiteral("/d"));
    // The next write makes a new file from nothing, holding only the new key.
    QCOMPARE(testfiles::read(path), kBom + "[Settings]\r\nDestination=/d\r\n\r\n");
}

void TestIniFile::failedFlushKeepsValueAndReportsFile()
{
    // A folder the test cannot write into, so creating settings.ini in it must fail.
    const QString folder = testfiles::unwritableFolder(m_dir.filePath(QStringLiteral("ro")));
    const QString path = folder + QStringLiteral("/settings.ini");
    // Built directly with no file loaded; the write below is expected to throw when it flushes.
    IniFile ini(path);
    try {
        ini.writeString(kSettingsSection, QStringLiteral("Destination"), QStringLiteral("/kept"));
        QFAIL("the flush should fail");
    } catch (const AppError& e) {
        const QString prefix = QStringLiteral("Cannot create file \"%1\". ").arg(path);
        QVERIFY2(e.message().startsWith(prefix), qPrintable(e.message()));
        QVERIFY(e.message().size() > prefix.size()); // the system's reason follows
    }
    // The value stays in memory after the failed write, while no file appears.
    QCOMPARE(ini.readString(kSettingsSection, QStringLiteral("Destination"), QString()),
             QStringLiteral("/kept"));
    QVERIFY(!QFile::exists(path));
}

void TestIniFile::flushReplacesFileWhole()
{
    // A long old file is replaced, not overwritten in place: nothing of its tail remains, and
    // no temporary file is left beside it.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.ini"));
    QVERIFY(testfiles::write(path, "[Settings]\nDestination=" + QByteArray(5000, 'x') + "\n"));
    IniFile ini = OpenSettingsIni(path);
    ini.writeString(kSettingsSection, QStringLiteral("Destination"), QStringLiteral("/s"));
    QCOMPARE(testfiles::read(path), kBom + "[Settings]\r\nDestination=/s\r\n\r\n");
    // QDir::Hidden makes dot-named files count as well, so the list must hold settings.ini alone.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("settings.ini")});
}

QTEST_GUILESS_MAIN(TestIniFile)
#include "test_inifile.moc"
