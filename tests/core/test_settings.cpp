/*
 * Tests Settings, the typed layer over settings.ini in a given folder. Most tests write one line
 * under [Settings] through withStored, open the folder with Settings::open, and compare what the
 * typed getters and value() return. Anything malformed or out of range falls back to a default.
 * Writes are checked in the file's text: setters store one spelling per meaning, and refused text
 * throws AppError and changes neither memory nor file. The destination default comes from the XDG
 * music folder, so that test swaps HOME and the XDG variables and restores them afterwards.
 */
#include "core/apperror.h"
#include "core/settings.h"
#include "platform/specialfolders.h"
#include "testfiles.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <functional>

// Registered so the optional placement can be a QTest data column.
Q_DECLARE_METATYPE(std::optional<WindowPlacement>)

namespace {

// Writes a file whose [Settings] section holds just the given line, or an empty line, then opens
// Settings on the folder with a trailing slash. The result of the write is not checked.
Settings withStored(const QTemporaryDir& dir, const QByteArray& line)
{
    testfiles::write(dir.filePath("settings.ini"), "[Settings]\r\n" + line + "\r\n");
    return Settings::open(dir.path() + '/');
}

// What the program reads for a typed key: a bool or a number.
QVariant typedValue(const Settings& settings, Settings::Key key)
{
    // Maps each typed key to the getter the program reads; keys without their own getter give
    // their text through value(), and any other key gives an empty QVariant.
    switch (key) {
    case Settings::RememberAudioSettings:
        return settings.remembersAudioSettings();
    case Settings::ParallelConversions:
        return settings.parallelConversions();
    case Settings::AudioTracks:
        return settings.convertsAllAudioTracks();
    case Settings::Loudness:
    case Settings::Split:
    case Settings::PartStart:
    case Settings::PartEnd:
    case Settings::OutputName:
    case Settings::KeepFolders:
    case Settings::ExistingOutput:
        return settings.value(key);
    default:
        return QVariant();
    }
}

int defaultParallelConversions()
{
    // Computed the same way as the expected default: the ideal thread count kept within 1 and
    // kMaxParallelConversions. A count of 0 gives 1, and a count above the maximum gives the
    // maximum.
    return qBound(1, QThread::idealThreadCount(), Settings::kMaxParallelConversions);
}

} // namespace

class TestSettings : public QObject
{
    Q_OBJECT

private slots:
    void profileIsOneOfTheList_data();
    void profileIsOneOfTheList();
    void windowPlacementIsChecked_data();
    void windowPlacementIsChecked();
    void columnWidthsAreChecked_data();
    void columnWidthsAreChecked();
    void storedValuesReadBack();
    void typedValuesAreChecked_data();
    void typedValuesAreChecked();
    void typedWritesStoreTheCanonicalText();
    void refusedWritesChangeNothing_data();
    void refusedWritesChangeNothing();
    void newUsersDestinationIsTheMusicFolder_data();
    void newUsersDestinationIsTheMusicFolder();
    void storedIsWhatTheFileHolds();
};

void TestSettings::profileIsOneOfTheList_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QString>("expected");
    // A missing, unlisted or differently cased profile falls back to MP3.
    QTest::newRow("none") << QByteArray() << "MP3";
    QTest::newRow("known") << QByteArray("Profile=OGG") << "OGG";
    QTest::newRow("unknown") << QByteArray("Profile=WMA") << "MP3";
    QTest::newRow("other letter case") << QByteArray("Profile=ogg") << "MP3";
}

void TestSettings::profileIsOneOfTheList()
{
    QFETCH(QByteArray, stored);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    QCOMPARE(withStored(dir, stored).profile({"MP3", "OGG", "Original"}), expected);
}

void TestSettings::windowPlacementIsChecked_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<std::optional<WindowPlacement>>("expected");
    using P = std::optional<WindowPlacement>;
    QTest::newRow("none") << QByteArray() << P();
    // The value is x,y,width,height with an optional ",maximized", and blanks after commas are
    // accepted. A wrong count, a word, a width or height of zero or less, a very large height, or
    // an x beyond int range all give no placement.
    QTest::newRow("normal") << QByteArray("WindowGeometry=120,80,734,512")
                            << P(WindowPlacement{QRect(120, 80, 734, 512), false});
    QTest::newRow("maximized") << QByteArray("WindowGeometry=-8,0,900,600,maximized")
                               << P(WindowPlacement{QRect(-8, 0, 900, 600), true});
    QTest::newRow("blanks") << QByteArray("WindowGeometry= 1, 2, 300, 200")
                            << P(WindowPlacement{QRect(1, 2, 300, 200), false});
    QTest::newRow("three numbers") << QByteArray("WindowGeometry=1,2,300") << P();
    QTest::newRow("five numbers") << QByteArray("WindowGeometry=1,2,300,200,5") << P();
    QTest::newRow("word") << QByteArray("WindowGeometry=1,2,wide,200") << P();
    QTest::newRow("no width") << QByteArray("WindowGeometry=1,2,0,200") << P();
    QTest::newRow("negative height") << QByteArray("WindowGeometry=1,2,300,-5") << P();
    QTest::newRow("huge") << QByteArray("WindowGeometry=1,2,300,2000000") << P();
    QTest::newRow("far away") << QByteArray("WindowGeometry=99999999999,2,300,200") << P();
}

void TestSettings::windowPlacementIsChecked()
{
    QFETCH(QByteArray, stored);
    QFETCH(std::optional<WindowPlacement>, expected);
    QTemporaryDir dir;
    const std::optional<WindowPlacement> read = withStored(dir, stored).windowPlacement();
    QCOMPARE(read.has_value(), expected.has_value());
    // The fields are compared only when a placement came back, since expected is empty otherwise.
    if (read) {
        QCOMPARE(read->normal, expected->normal);
        QCOMPARE(read->maximized, expected->maximized);
    }
}

void TestSettings::columnWidthsAreChecked_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QList<int>>("expected");
    // Exactly the requested number of positive whole numbers is needed; anything else gives an
    // empty list.
    QTest::newRow("none") << QByteArray() << QList<int>();
    QTest::newRow("two") << QByteArray("ListColumnWidths=420,180") << QList<int>{420, 180};
    QTest::newRow("one") << QByteArray("ListColumnWidths=420") << QList<int>();
    QTest::newRow("three") << QByteArray("ListColumnWidths=1,2,3") << QList<int>();
    QTest::newRow("zero") << QByteArray("ListColumnWidths=420,0") << QList<int>();
    QTest::newRow("word") << QByteArray("ListColumnWidths=420,wide") << QList<int>();
}

void TestSettings::columnWidthsAreChecked()
{
    QFETCH(QByteArray, stored);
    QFETCH(QList<int>, expected);
    QTemporaryDir dir;
    // Two columns are requested, matching the rows.
    QCOMPARE(withStored(dir, stored).listColumnWidths(2), expected);
}

void TestSettings::storedValuesReadBack()
{
    QTemporaryDir dir;
    {
        // The block ends this Settings before the file is read and opened again.
        Settings settings = Settings::open(dir.path() + '/');
        settings.setWindowPlacement({QRect(-20, 30, 800, 600), true});
        settings.setListColumnWidths({500, 160});
        settings.setValue(Settings::Profile, "OGG");
    }
    // Readable in the file, and read back the same.
    const QByteArray file = testfiles::read(dir.filePath("settings.ini"));
    // The placement is stored as the four numbers followed by "maximized".
    QVERIFY2(file.contains("WindowGeometry=-20,30,800,600,maximized\r\n"), file.constData());
    QVERIFY2(file.contains("ListColumnWidths=500,160\r\n"), file.constData());
    // A fresh open reads back everything that was written.
    const Settings settings = Settings::open(dir.path() + '/');
    QCOMPARE(settings.windowPlacement()->normal, QRect(-20, 30, 800, 600));
    QVERIFY(settings.windowPlacement()->maximized);
    QCOMPARE(settings.listColumnWidths(2), (QList<int>{500, 160}));
    QCOMPARE(settings.profile({"MP3", "OGG"}), QString("OGG"));
}

void TestSettings::typedValuesAreChecked_data()
{
    QTest::addColumn<Settings::Key>("key");
    QTest::addColumn<QByteArray>("stored"); // a line of the file, or none
    QTest::addColumn<QVariant>("expected");
    QTest::addColumn<QString>("expectedText"); // what value() gives
    // The default expected for a parallel count that is absent or refused.
    const int cores = defaultParallelConversions();
    const QString coresText = QString::number(cores);
    const int most = Settings::kMaxParallelConversions;
    // The rows are written as a table and added in a loop, one row per line.
    struct Row
    {
        const char* name;
        Settings::Key key;
        QByteArray stored;
        QVariant expected;
        QString expectedText;
    };
    // On/off and tracks keys read as bool, parallel as int, and the rest as text. Key names match
    // without case. "+7" reads as 7, "-23.50" comes back as "-23.5", and an unaccepted on/off
    // reads "" through value(), while tracks falls back to "first".
    const Row rows[] = {
        // On or off: only "ON" in capitals is on.
        {"remember absent", Settings::RememberAudioSettings, {}, false, ""},
        {"remember ON", Settings::RememberAudioSettings, "RememberAudioSettings=ON", true, "ON"},
        {"remember OFF", Settings::RememberAudioSettings, "RememberAudioSettings=OFF", false,
         "OFF"},
        {"remember on", Settings::RememberAudioSettings, "RememberAudioSettings=on", false, ""},
        {"remember On", Settings::RememberAudioSettings, "RememberAudioSettings=On", false, ""},
        {"remember 1", Settings::RememberAudioSettings, "RememberAudioSettings=1", false, ""},
        {"remember empty", Settings::RememberAudioSettings, "RememberAudioSettings=", false, ""},
        {"remember key in lower case", Settings::RememberAudioSettings, "rememberaudiosettings=ON",
         true, "ON"},
        // A number from 1 to the most; the processor count otherwise.
        {"parallel absent", Settings::ParallelConversions, {}, cores, coresText},
        {"parallel 1", Settings::ParallelConversions, "ParallelConversions=1", 1, "1"},
        {"parallel 7", Settings::ParallelConversions, "ParallelConversions=7", 7, "7"},
        {"parallel most", Settings::ParallelConversions,
         "ParallelConversions=" + QByteArray::number(most), most, QString::number(most)},
        {"parallel plus sign", Settings::ParallelConversions, "ParallelConversions=+7", 7, "7"},
        {"parallel above most", Settings::ParallelConversions,
         "ParallelConversions=" + QByteArray::number(most + 1), cores, coresText},
        {"parallel 0", Settings::ParallelConversions, "ParallelConversions=0", cores, coresText},
        {"parallel negative", Settings::ParallelConversions, "ParallelConversions=-7", cores,
         coresText},
        {"parallel too large for int", Settings::ParallelConversions,
         "ParallelConversions=99999999999", cores, coresText},
        {"parallel word", Settings::ParallelConversions, "ParallelConversions=seven", cores,
         coresText},
        {"parallel fraction", Settings::ParallelConversions, "ParallelConversions=7.5", cores,
         coresText},
        {"parallel empty", Settings::ParallelConversions, "ParallelConversions=", cores, coresText},
        // "first" or "all", letter case aside.
        {"tracks absent", Settings::AudioTracks, {}, false, "first"},
        {"tracks all", Settings::AudioTracks, "AudioTracks=all", true, "all"},
        {"tracks ALL", Settings::AudioTracks, "AudioTracks=ALL", true, "all"},
        {"tracks All", Settings::AudioTracks, "AudioTracks=All", true, "all"},
        {"tracks first", Settings::AudioTracks, "AudioTracks=first", false, "first"},
        {"tracks FIRST", Settings::AudioTracks, "AudioTracks=FIRST", false, "first"},
        {"tracks other word", Settings::AudioTracks, "AudioTracks=both", false, "first"},
        {"tracks number", Settings::AudioTracks, "AudioTracks=2", false, "first"},
        {"tracks empty", Settings::AudioTracks, "AudioTracks=", false, "first"},
        // "off", "replaygain", or a target from -70 to -5 LUFS, typed by hand too.
        {"loudness absent", Settings::Loudness, {}, "off", "off"},
        {"loudness podcast", Settings::Loudness, "Loudness=-16", "-16", "-16"},
        {"loudness by hand", Settings::Loudness, "Loudness=-18", "-18", "-18"},
        {"loudness fraction", Settings::Loudness, "Loudness=-23.50", "-23.5", "-23.5"},
        {"loudness ReplayGain", Settings::Loudness, "Loudness=ReplayGain", "replaygain",
         "replaygain"},
        {"loudness OFF", Settings::Loudness, "Loudness=OFF", "off", "off"},
        {"loudness too loud", Settings::Loudness, "Loudness=-4", "off", "off"},
        {"loudness too quiet", Settings::Loudness, "Loudness=-71", "off", "off"},
        {"loudness word", Settings::Loudness, "Loudness=loud", "off", "off"},
        {"loudness nan", Settings::Loudness, "Loudness=nan", "off", "off"},
        // "none" or "chapters", letter case aside.
        {"split absent", Settings::Split, {}, "none", "none"},
        {"split chapters", Settings::Split, "Split=chapters", "chapters", "chapters"},
        {"split Chapters", Settings::Split, "Split=Chapters", "chapters", "chapters"},
        {"split NONE", Settings::Split, "Split=NONE", "none", "none"},
        {"split one chapter", Settings::Split, "Split=chapter", "none", "none"},
        {"split empty", Settings::Split, "Split=", "none", "none"},
        // The part's times as typed; whether they read as times is the engine's to say.
        {"part start absent", Settings::PartStart, {}, "", ""},
        {"part start", Settings::PartStart, "PartStart=1:30", "1:30", "1:30"},
        {"part end from the end", Settings::PartEnd, "PartEnd=-0:30", "-0:30", "-0:30"},
        {"part end absent", Settings::PartEnd, {}, "", ""},
        // Output names: a template as typed, the tree kept or not, what an output there means.
        {"name absent", Settings::OutputName, {}, "", ""},
        {"name template", Settings::OutputName, "OutputName={artist} - {title}",
         "{artist} - {title}", "{artist} - {title}"},
        {"keep folders absent", Settings::KeepFolders, {}, "", ""},
        {"keep folders ON", Settings::KeepFolders, "KeepFolders=ON", "ON", "ON"},
        {"keep folders on", Settings::KeepFolders, "KeepFolders=on", "", ""},
        {"existing absent", Settings::ExistingOutput, {}, "number", "number"},
        {"existing Skip", Settings::ExistingOutput, "ExistingOutput=Skip", "skip", "skip"},
        {"existing other word", Settings::ExistingOutput, "ExistingOutput=replace", "number",
         "number"},
    };
    // Each row becomes one data row named by its first field.
    for (const Row& row : rows)
        QTest::newRow(row.name) << row.key << row.stored << row.expected << row.expectedText;
}

void TestSettings::typedValuesAreChecked()
{
    QFETCH(Settings::Key, key);
    QFETCH(QByteArray, stored);
    QFETCH(QVariant, expected);
    QFETCH(QString, expectedText);
    QTemporaryDir dir;
    const Settings settings = withStored(dir, stored);
    // The typed reading and the text from value() must both match.
    QCOMPARE(typedValue(settings, key), expected);
    QCOMPARE(settings.value(key), expectedText);
}

void TestSettings::typedWritesStoreTheCanonicalText()
{
    // What the old files held, so that either program reads what the other wrote.
    struct Write
    {
        // The write made through Settings.
        std::function<void(Settings&)> write;
        // The line it must leave in the file.
        QByteArray line;
    };
    // Each write's expected line holds the one stored spelling: "+7" is stored as "7", "ALL" as
    // "all", and "REPLAYGAIN" as "replaygain".
    const Write writes[] = {
        {[](Settings& s) { s.setRemembersAudioSettings(true); }, "RememberAudioSettings=ON"},
        {[](Settings& s) { s.setRemembersAudioSettings(false); }, "RememberAudioSettings=OFF"},
        {[](Settings& s) { s.setParallelConversions(1); }, "ParallelConversions=1"},
        {[](Settings& s) { s.setParallelConversions(Settings::kMaxParallelConversions); },
         "ParallelConversions=" + QByteArray::number(Settings::kMaxParallelConversions)},
        {[](Settings& s) { s.setValue(Settings::ParallelConversions, "+7"); },
         "ParallelConversions=7"},
        {[](Settings& s) { s.setConvertsAllAudioTracks(true); }, "AudioTracks=all"},
        {[](Settings& s) { s.setConvertsAllAudioTracks(false); }, "AudioTracks=first"},
        {[](Settings& s) { s.setValue(Settings::AudioTracks, "ALL"); }, "AudioTracks=all"},
        {[](Settings& s) { s.setValue(Settings::Loudness, "-14"); }, "Loudness=-14"},
        {[](Settings& s) { s.setValue(Settings::Loudness, "REPLAYGAIN"); }, "Loudness=replaygain"},
        {[](Settings& s) { s.setValue(Settings::Split, "Chapters"); }, "Split=chapters"},
        {[](Settings& s) { s.setValue(Settings::Split, "none"); }, "Split=none"},
        {[](Settings& s) { s.setValue(Settings::PartStart, "0:05.5"); }, "PartStart=0:05.5"},
        {[](Settings& s) { s.setValue(Settings::PartEnd, "-10"); }, "PartEnd=-10"},
    };
    // Each write gets a fresh folder, so the file holds only that write's key.
    for (const Write& write : writes) {
        QTemporaryDir dir;
        Settings settings = Settings::open(dir.path() + '/');
        write.write(settings);
        const QByteArray file = testfiles::read(dir.filePath("settings.ini"));
        // The line must start after a line break and end in CRLF, so a longer key ending the same
        // way cannot match.
        QVERIFY2(file.contains("\n" + write.line + "\r\n"), file.constData());
    }
}

void TestSettings::refusedWritesChangeNothing_data()
{
    QTest::addColumn<Settings::Key>("key");
    QTest::addColumn<QString>("text");
    // One above the maximum parallel count.
    const QString above = QString::number(Settings::kMaxParallelConversions + 1);
    QTest::newRow("parallel 0") << Settings::ParallelConversions << "0";
    QTest::newRow("parallel negative") << Settings::ParallelConversions << "-1";
    QTest::newRow("parallel above most") << Settings::ParallelConversions << above;
    QTest::newRow("parallel word") << Settings::ParallelConversions << "seven";
    QTest::newRow("parallel empty") << Settings::ParallelConversions << "";
    QTest::newRow("remember on") << Settings::RememberAudioSettings << "on";
    QTest::newRow("remember empty") << Settings::RememberAudioSettings << "";
    QTest::newRow("tracks other word") << Settings::AudioTracks << "both";
    QTest::newRow("loudness too loud") << Settings::Loudness << "-3";
    QTest::newRow("loudness word") << Settings::Loudness << "loud";
    QTest::newRow("split other word") << Settings::Split << "tracks";
}

void TestSettings::refusedWritesChangeNothing()
{
    QFETCH(Settings::Key, key);
    QFETCH(QString, text);
    QTemporaryDir dir;
    // The starting file has no BOM and no trailing blank line, so any rewrite would change its
    // bytes.
    const QByteArray before =
        "[Settings]\r\nRememberAudioSettings=ON\r\nParallelConversions=3\r\nAudioTracks=all\r\n";
    QVERIFY(testfiles::write(dir.filePath("settings.ini"), before));
    Settings settings = Settings::open(dir.path() + '/');
    // Saved to show that the refused write left the value in memory unchanged.
    const QString old = settings.value(key);
    QVERIFY_THROWS_EXCEPTION(AppError, settings.setValue(key, text));
    // Texts that parse as integers are also tried through the int setter, which must refuse them
    // too.
    bool isNumber = false;
    const int count = text.toInt(&isNumber);
    if (key == Settings::ParallelConversions && isNumber)
        QVERIFY_THROWS_EXCEPTION(AppError, settings.setParallelConversions(count));
    QCOMPARE(settings.value(key), old);
    // The file is byte for byte as it was.
    QCOMPARE(testfiles::read(dir.filePath("settings.ini")), before);
}

void TestSettings::newUsersDestinationIsTheMusicFolder_data()
{
    QTest::addColumn<QByteArray>("userDirs");
    QTest::addColumn<QByteArray>("environment");
    QTest::addColumn<QString>("expected"); // below the home folder
    // With nothing set, the result is "Music" under home. The user-dirs.dirs entry has $HOME
    // expanded, and XDG_MUSIC_DIR in the environment wins over the file.
    QTest::newRow("nothing set") << QByteArray() << QByteArray() << "Music";
    QTest::newRow("user-dirs.dirs")
        << QByteArray("XDG_MUSIC_DIR=\"$HOME/Musik\"\n") << QByteArray() << "Musik";
    QTest::newRow("environment") << QByteArray("XDG_MUSIC_DIR=\"$HOME/Musik\"\n")
                                 << QByteArray("Sounds") << "Sounds";
}

void TestSettings::newUsersDestinationIsTheMusicFolder()
{
#ifdef Q_OS_WIN
    QSKIP("the Music folder comes from the XDG user folders, which are Linux's");
#else
    QFETCH(QByteArray, userDirs);
    QFETCH(QByteArray, environment);
    QFETCH(QString, expected);
    QTemporaryDir home;
    QTemporaryDir program;
    // HOME and XDG_CONFIG_HOME are saved and pointed into a temporary home.
    const QByteArray oldHome = qgetenv("HOME");
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(".config")));
    // The config folder is created along with the file, then the row's text is written into it.
    if (!userDirs.isEmpty())
        QVERIFY(testfiles::makeFile(home.filePath(".config/user-dirs.dirs")) &&
                testfiles::write(home.filePath(".config/user-dirs.dirs"), userDirs));
    // XDG_MUSIC_DIR is removed when the row sets none, so a value from the outer environment
    // cannot decide the result.
    if (environment.isEmpty())
        qunsetenv("XDG_MUSIC_DIR");
    else
        qputenv("XDG_MUSIC_DIR", QFile::encodeName(home.filePath(environment)));

    // A fresh program folder holds no settings file, so the destination is the default.
    const QString destination = Settings::open(program.path() + '/').value(Settings::Destination);
    // The environment is restored before the check so that a failure cannot leave it changed.
    qputenv("HOME", oldHome);
    qputenv("XDG_CONFIG_HOME", oldConfig);
    qunsetenv("XDG_MUSIC_DIR");
    QCOMPARE(destination, home.filePath(expected));
    // Only named: the folder is made when a conversion first needs it.
    QVERIFY(!QFileInfo::exists(destination));
#endif
}

void TestSettings::storedIsWhatTheFileHolds()
{
    // A value equal to the default counts as stored, an empty one too; none does not.
    QTemporaryDir dir;
    // The stored path equals platform::musicPath().
    const Settings stored =
        withStored(dir, "Destination=" + QFile::encodeName(platform::musicPath()));
    QVERIFY(stored.isStored(Settings::Destination));
    QVERIFY(!stored.isStored(Settings::Split));
    // Each call rewrites the same folder's file before opening it.
    QVERIFY(withStored(dir, "Destination=").isStored(Settings::Destination));
    QVERIFY(!withStored(dir, "").isStored(Settings::Destination));
    // A lower-case key with "." as its value still counts as stored.
    QVERIFY(withStored(dir, "destination=.").isStored(Settings::Destination));
}

// A test main that does not need a GUI.
QTEST_GUILESS_MAIN(TestSettings)
#include "test_settings.moc"
