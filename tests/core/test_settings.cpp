#include "core/settings.h"
#include "testfiles.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

Q_DECLARE_METATYPE(std::optional<WindowPlacement>)

namespace {

Settings withStored(const QTemporaryDir& dir, const QByteArray& line)
{
    testfiles::write(dir.filePath("settings.ini"), "[Settings]\r\n" + line + "\r\n");
    return Settings::open(dir.path() + '/');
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
    void newUsersDestinationIsTheMusicFolder_data();
    void newUsersDestinationIsTheMusicFolder();
};

void TestSettings::profileIsOneOfTheList_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QString>("expected");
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
    if (read) {
        QCOMPARE(read->normal, expected->normal);
        QCOMPARE(read->maximized, expected->maximized);
    }
}

void TestSettings::columnWidthsAreChecked_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QList<int>>("expected");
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
    QCOMPARE(withStored(dir, stored).listColumnWidths(2), expected);
}

void TestSettings::storedValuesReadBack()
{
    QTemporaryDir dir;
    {
        Settings settings = Settings::open(dir.path() + '/');
        settings.setWindowPlacement({QRect(-20, 30, 800, 600), true});
        settings.setListColumnWidths({500, 160});
        settings.setValue(Settings::Profile, "OGG");
    }
    // Readable in the file, and read back the same.
    const QByteArray file = testfiles::read(dir.filePath("settings.ini"));
    QVERIFY2(file.contains("WindowGeometry=-20,30,800,600,maximized\r\n"), file.constData());
    QVERIFY2(file.contains("ListColumnWidths=500,160\r\n"), file.constData());
    const Settings settings = Settings::open(dir.path() + '/');
    QCOMPARE(settings.windowPlacement()->normal, QRect(-20, 30, 800, 600));
    QVERIFY(settings.windowPlacement()->maximized);
    QCOMPARE(settings.listColumnWidths(2), (QList<int>{500, 160}));
    QCOMPARE(settings.profile({"MP3", "OGG"}), QString("OGG"));
}

void TestSettings::newUsersDestinationIsTheMusicFolder_data()
{
    QTest::addColumn<QByteArray>("userDirs");
    QTest::addColumn<QByteArray>("environment");
    QTest::addColumn<QString>("expected"); // below the home folder
    QTest::newRow("nothing set") << QByteArray() << QByteArray() << "Music";
    QTest::newRow("user-dirs.dirs")
        << QByteArray("XDG_MUSIC_DIR=\"$HOME/Musik\"\n") << QByteArray() << "Musik";
    QTest::newRow("environment") << QByteArray("XDG_MUSIC_DIR=\"$HOME/Musik\"\n")
                                 << QByteArray("Sounds") << "Sounds";
}

void TestSettings::newUsersDestinationIsTheMusicFolder()
{
    QFETCH(QByteArray, userDirs);
    QFETCH(QByteArray, environment);
    QFETCH(QString, expected);
    QTemporaryDir home;
    QTemporaryDir program;
    const QByteArray oldHome = qgetenv("HOME");
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(".config")));
    if (!userDirs.isEmpty())
        QVERIFY(testfiles::makeFile(home.filePath(".config/user-dirs.dirs")) &&
                testfiles::write(home.filePath(".config/user-dirs.dirs"), userDirs));
    if (environment.isEmpty())
        qunsetenv("XDG_MUSIC_DIR");
    else
        qputenv("XDG_MUSIC_DIR", QFile::encodeName(home.filePath(environment)));

    const QString destination = Settings::open(program.path() + '/').value(Settings::Destination);
    qputenv("HOME", oldHome);
    qputenv("XDG_CONFIG_HOME", oldConfig);
    qunsetenv("XDG_MUSIC_DIR");
    QCOMPARE(destination, home.filePath(expected));
    // Only named: the folder is made when a conversion first needs it.
    QVERIFY(!QFileInfo::exists(destination));
}

QTEST_GUILESS_MAIN(TestSettings)
#include "test_settings.moc"
