/*
 * Checks ChooseSettingsFolder: the program's own folder is used when it can be written, and
 * otherwise a per-user folder under the config path, named by the two name arguments, is created.
 */
#include "settingsstore.h"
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
};

void TestSettingsFolder::writableProgramFolderIsUsed()
{
    QTemporaryDir program;
    QTemporaryDir config;
    QVERIFY(IsFolderWritable(program.path()));
    QCOMPARE(ChooseSettingsFolder(program.path(), config.path(), QStringLiteral("ORVANTE"),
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
    // A file already named chk.tmp makes the folder count as unwritable, even though it could be
    // written; the test then checks that the file's contents are untouched.
    QTest::newRow("chk.tmp already there") << "chk.tmp";
}

void TestSettingsFolder::otherwisePerUserFolderIsMade()
{
    QFETCH(QString, why);
    QTemporaryDir root;
    QTemporaryDir config;
    QString program = root.filePath(QStringLiteral("program"));
    if (why == QLatin1String("readonly")) {
        program = testfiles::unwritableFolder(program);
    } else {
        QVERIFY(QDir().mkpath(program));
        QVERIFY(testfiles::write(program + QStringLiteral("/chk.tmp"), "mine"));
    }

    // Both setups must fail the writability check before the fallback is tested.
    QVERIFY(!IsFolderWritable(program));
    const QString chosen = ChooseSettingsFolder(program, config.path(), QStringLiteral("ORVANTE"),
                                                QStringLiteral("Tonewright"));
    // The two names become nested folders under the config path, and the result ends with a slash.
    QCOMPARE(chosen, config.path() + QStringLiteral("/ORVANTE/Tonewright/"));
    QVERIFY(QFileInfo(chosen).isDir());
    if (why == QLatin1String("chk.tmp"))
        QCOMPARE(testfiles::read(program + QStringLiteral("/chk.tmp")), QByteArray("mine"));
}

QTEST_GUILESS_MAIN(TestSettingsFolder)
#include "test_settingsfolder.moc"
