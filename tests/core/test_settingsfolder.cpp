/*
 * Tests how the settings folder is picked: chooseSettingsFolder returns the program folder with a
 * trailing slash when it is writable and not an installed layout, and otherwise returns
 * config/<company>/<product>/, creating every missing parent. isFolderWritable is checked both for
 * its answer and for what it leaves on disk. Probe files are expected to vanish, files other
 * copies left behind must stay untouched, and eight forked copies probing the same folder must all
 * get a positive answer.
 */
#include "core/settingsfolder.h"
#include "testfiles.h"

#include <QTemporaryDir>
#include <QTest>

#ifndef Q_OS_WIN
#include <sys/wait.h>
#include <unistd.h>
#endif

class TestSettingsFolder : public QObject
{
    Q_OBJECT

private slots:
    void writableProgramFolderIsUsed();
    void otherwisePerUserFolderIsMade_data();
    void otherwisePerUserFolderIsMade();
    void missingConfigFolderIsMadeWithParents();
    void probesOfOtherProcessesDoNotMatter();
    void copiesProbingAtOnceAllSeeAWritableFolder();
};

void TestSettingsFolder::writableProgramFolderIsUsed()
{
    QTemporaryDir program;
    QTemporaryDir config;
    // Precondition: a fresh temporary folder must count as writable, or the comparison below would
    // not test the program-folder branch.
    QVERIFY(isFolderWritable(program.path()));
    // The expected value ends in '/', so callers can append a file name directly, as
    // missingConfigFolderIsMadeWithParents does with "settings.ini".
    QCOMPARE(chooseSettingsFolder(program.path(), config.path(), QStringLiteral("ORVANTE"),
                                  QStringLiteral("Tonewright")),
             program.path() + QLatin1Char('/'));
    // The probe cleans up after itself and the per-user folder is left alone.
    QVERIFY(QDir(program.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    // Choosing the program folder must not create even the company folder under the config base.
    QVERIFY(!QFileInfo::exists(config.filePath(QStringLiteral("ORVANTE"))));
}

void TestSettingsFolder::otherwisePerUserFolderIsMade_data()
{
    // Each row tag selects one setup branch in otherwisePerUserFolderIsMade; the branches compare
    // against these exact strings.
    QTest::addColumn<QString>("why");
    QTest::newRow("read-only folder") << "readonly";
    // Writable (root may write anywhere), but shared by every user of the machine.
    QTest::newRow("installed tree") << "installed";
    // The Windows installer's folder, per user: writable, with the uninstaller beside.
    QTest::newRow("installed with an uninstaller") << "uninstaller";
}

void TestSettingsFolder::otherwisePerUserFolderIsMade()
{
    QFETCH(QString, why);
    QTemporaryDir root;
    QTemporaryDir config;
    // Every row starts from root/program, and "installed" replaces it with root/usr/bin next to a
    // usr/share/doc/tonewright tree.
    QString program = root.filePath(QStringLiteral("program"));
    if (why == QLatin1String("readonly")) {
        program = testfiles::unwritableFolder(program);
    } else if (why == QLatin1String("installed")) {
        program = root.filePath(QStringLiteral("usr/bin"));
        QVERIFY(QDir().mkpath(program));
        QVERIFY(QDir().mkpath(root.filePath(QStringLiteral("usr/share/doc/tonewright"))));
    } else if (why == QLatin1String("uninstaller")) {
        QVERIFY(QDir().mkpath(program));
        QVERIFY(testfiles::write(program + QStringLiteral("/Uninstall.exe"), "MZ"));
    }

    // Only the "readonly" row is unwritable, so in the other two rows the per-user folder is
    // chosen because of the folder's layout, not its writability.
    QCOMPARE(isFolderWritable(program), why != QLatin1String("readonly"));
    // findSettingsFolder must reach the same answer as chooseSettingsFolder; only the second is
    // checked for creating the folder.
    QCOMPARE(findSettingsFolder(program, config.path(), QStringLiteral("ORVANTE"),
                                QStringLiteral("Tonewright")),
             config.path() + QStringLiteral("/ORVANTE/Tonewright/"));
    const QString chosen = chooseSettingsFolder(program, config.path(), QStringLiteral("ORVANTE"),
                                                QStringLiteral("Tonewright"));
    QCOMPARE(chosen, config.path() + QStringLiteral("/ORVANTE/Tonewright/"));
    QVERIFY(QFileInfo(chosen).isDir());
    // Even when it is rejected, an installed program folder must keep no probe leftovers.
    if (why == QLatin1String("installed"))
        QVERIFY(QDir(program).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

void TestSettingsFolder::missingConfigFolderIsMadeWithParents()
{
    // A first start in a fresh account: not even ~/.config is there yet.
    QTemporaryDir root;
    const QString program = testfiles::unwritableFolder(root.filePath(QStringLiteral("program")));
    const QString configBase = root.filePath(QStringLiteral("home/.config"));
    // Precondition: nothing under root/home exists, so home, .config, ORVANTE and Tonewright must
    // all be created.
    QVERIFY(!QFileInfo::exists(root.filePath(QStringLiteral("home"))));

    const QString chosen = chooseSettingsFolder(program, configBase, QStringLiteral("ORVANTE"),
                                                QStringLiteral("Tonewright"));
    QCOMPARE(chosen, configBase + QStringLiteral("/ORVANTE/Tonewright/"));
    QVERIFY(QFileInfo(chosen).isDir());

    // And the settings can be kept there.
    IniFile ini = openSettingsFile(chosen + QStringLiteral("settings.ini"));
    // A round trip through a fresh IniFile::load proves the created folder really holds a settings
    // file.
    ini.writeString(kSettingsSection, QStringLiteral("Destination"), QStringLiteral("/d"));
    QCOMPARE(IniFile::load(chosen + QStringLiteral("settings.ini"))
                 .readString(kSettingsSection, QStringLiteral("Destination"), QString()),
             QStringLiteral("/d"));
}

void TestSettingsFolder::probesOfOtherProcessesDoNotMatter()
{
    // Files another copy may be probing with, or left behind when it was killed.
    QTemporaryDir program;
    // The second name carries this very process's pid, so even a file shaped like its own leftover
    // must survive the probe.
    const QStringList others = {
        QStringLiteral("chk.tmp"),
        QStringLiteral(".probe-%1-0000000000000000.tmp").arg(QCoreApplication::applicationPid())};
    for (const QString& name : others)
        QVERIFY(testfiles::write(program.filePath(name), "theirs"));

    QVERIFY(isFolderWritable(program.path()));
    // The config base lies inside the program folder, so the count check below also proves no
    // config folder was made: exactly 2 entries, the two planted files.
    QCOMPARE(chooseSettingsFolder(program.path(), program.filePath(QStringLiteral("config")),
                                  QStringLiteral("ORVANTE"), QStringLiteral("Tonewright")),
             program.path() + QLatin1Char('/'));
    for (const QString& name : others)
        QCOMPARE(testfiles::read(program.filePath(name)), QByteArray("theirs"));
    QCOMPARE(QDir(program.path())
                 .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                 .size(),
             others.size());
}

void TestSettingsFolder::copiesProbingAtOnceAllSeeAWritableFolder()
{
#ifdef Q_OS_WIN
    QSKIP("starts its copies with fork(), which Windows does not have");
#else
    // Copies of the program started at the same moment, each probing its folder over and over.
    QTemporaryDir program;
    // 8 copies times 400 probes makes 3200 probes racing in one folder.
    constexpr int kCopies = 8;
    constexpr int kProbes = 400;
    QList<pid_t> copies;
    for (int copy = 0; copy < kCopies; ++copy) {
        const pid_t pid = ::fork();
        QVERIFY(pid >= 0);
        // The child leaves through _exit so that no destructors run, in particular the
        // QTemporaryDir that would delete the parent's folder.
        if (pid == 0) {
            int misses = 0;
            for (int probe = 0; probe < kProbes; ++probe)
                misses += isFolderWritable(program.path()) ? 0 : 1;
            ::_exit(misses > 0 ? 1 : 0);
        }
        copies.append(pid);
    }
    int copiesMissing = 0;
    for (const pid_t pid : copies) {
        int status = 0;
        // Each child is reaped; WEXITSTATUS is 1 for a copy with any miss, so the sum counts
        // failing copies, not failed probes.
        QCOMPARE(::waitpid(pid, &status, 0), pid);
        QVERIFY(WIFEXITED(status));
        copiesMissing += WEXITSTATUS(status);
    }
    QCOMPARE(copiesMissing, 0);
    QVERIFY(QDir(program.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
#endif
}

QTEST_GUILESS_MAIN(TestSettingsFolder)
#include "test_settingsfolder.moc"
