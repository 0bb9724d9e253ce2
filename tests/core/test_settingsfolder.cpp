#include "core/settingsfolder.h"
#include "testfiles.h"

#include <QTemporaryDir>
#include <QTest>

class TestSettingsFolder : public QObject
{
    Q_OBJECT

private slots:
    void writableProgramFolderIsUsed();
    void otherwisePerUserFolderIsMade_data();
    void otherwisePerUserFolderIsMade();
    void missingConfigFolderIsMadeWithParents();
};

void TestSettingsFolder::writableProgramFolderIsUsed()
{
    QTemporaryDir program;
    QTemporaryDir config;
    QVERIFY(isFolderWritable(program.path()));
    QCOMPARE(chooseSettingsFolder(program.path(), config.path(), QStringLiteral("ORVANTE"),
                                  QStringLiteral("Tonewright")),
             program.path() + QLatin1Char('/'));
    // The probe cleans up after itself and the per-user folder is left alone.
    QVERIFY(QDir(program.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    QVERIFY(!QFileInfo::exists(config.filePath(QStringLiteral("ORVANTE"))));
}

void TestSettingsFolder::otherwisePerUserFolderIsMade_data()
{
    QTest::addColumn<QString>("why");
    QTest::newRow("read-only folder") << "readonly";
    QTest::newRow("chk.tmp already there") << "chk.tmp";
    // Writable (root may write anywhere), but shared by every user of the machine.
    QTest::newRow("installed tree") << "installed";
}

void TestSettingsFolder::otherwisePerUserFolderIsMade()
{
    QFETCH(QString, why);
    QTemporaryDir root;
    QTemporaryDir config;
    QString program = root.filePath(QStringLiteral("program"));
    if (why == QLatin1String("readonly")) {
        program = testfiles::unwritableFolder(program);
    } else if (why == QLatin1String("installed")) {
        program = root.filePath(QStringLiteral("usr/bin"));
        QVERIFY(QDir().mkpath(program));
        QVERIFY(QDir().mkpath(root.filePath(QStringLiteral("usr/share/doc/tonewright"))));
    } else {
        QVERIFY(QDir().mkpath(program));
        QVERIFY(testfiles::write(program + QStringLiteral("/chk.tmp"), "mine"));
    }

    QCOMPARE(isFolderWritable(program), why == QLatin1String("installed"));
    QCOMPARE(findSettingsFolder(program, config.path(), QStringLiteral("ORVANTE"),
                                QStringLiteral("Tonewright")),
             config.path() + QStringLiteral("/ORVANTE/Tonewright/"));
    const QString chosen = chooseSettingsFolder(program, config.path(), QStringLiteral("ORVANTE"),
                                                QStringLiteral("Tonewright"));
    QCOMPARE(chosen, config.path() + QStringLiteral("/ORVANTE/Tonewright/"));
    QVERIFY(QFileInfo(chosen).isDir());
    if (why == QLatin1String("chk.tmp"))
        QCOMPARE(testfiles::read(program + QStringLiteral("/chk.tmp")), QByteArray("mine"));
    if (why == QLatin1String("installed"))
        QVERIFY(QDir(program).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

void TestSettingsFolder::missingConfigFolderIsMadeWithParents()
{
    // A first start in a fresh account: not even ~/.config is there yet.
    QTemporaryDir root;
    const QString program = testfiles::unwritableFolder(root.filePath(QStringLiteral("program")));
    const QString configBase = root.filePath(QStringLiteral("home/.config"));
    QVERIFY(!QFileInfo::exists(root.filePath(QStringLiteral("home"))));

    const QString chosen = chooseSettingsFolder(program, configBase, QStringLiteral("ORVANTE"),
                                                QStringLiteral("Tonewright"));
    QCOMPARE(chosen, configBase + QStringLiteral("/ORVANTE/Tonewright/"));
    QVERIFY(QFileInfo(chosen).isDir());

    // And the settings can be kept there.
    IniFile ini = openSettingsFile(chosen + QStringLiteral("settings.ini"));
    ini.writeString(kSettingsSection, QStringLiteral("Destination"), QStringLiteral("/d"));
    QCOMPARE(IniFile::load(chosen + QStringLiteral("settings.ini"))
                 .readString(kSettingsSection, QStringLiteral("Destination"), QString()),
             QStringLiteral("/d"));
}

QTEST_GUILESS_MAIN(TestSettingsFolder)
#include "test_settingsfolder.moc"
