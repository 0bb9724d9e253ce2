/*
 * Tests the system-information helpers: the OS description, the os-release parser, the
 * kernel-version parser, the 32/64-bit machine check, the locale tag and the derived machine id.
 * Most cases feed fixed inputs through QTest data rows. The "this system" cases instead compare
 * the helpers' output against values read here from the registry, /etc/os-release or the
 * machine-id files. The locale cases need a fresh process environment, so main() answers a private
 * flag by printing localeTag() and exiting, and a test relaunches this binary with a chosen
 * LOCPATH and locale variables. A de_DE locale built once by localedef is cached in the fixture
 * for the rows that need it.
 */
#include "core/apperror.h"
#include "platform/linux/osinfo_linux.h"
#include "service/systeminfo.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

using platform::OsInfo;
using platform::linuxos::KernelVersion;

namespace {

// Makes this program print localeTag() and end: the tag depends on the environment the
// program started with, so each case runs in a child of its own.
const char kPrintLocaleTag[] = "--print-locale-tag";

// Braces around five groups of 8, 4, 4, 4 and 12 upper-case hex digits; a derived id with
// lower-case letters does not match.
const QRegularExpression
    kGuidShape("^\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}$");

// Turns an AppError from deriveMachineId into a flag, so a data row can assert the throw and still
// print any value returned instead. The flag is cleared first, so a stale true from the caller
// cannot pass a case.
QString deriveOrError(const QByteArray& id, bool* raised)
{
    *raised = false;
    try {
        return deriveMachineId(id);
    } catch (const AppError&) {
        *raised = true;
    }
    // Reached only after the catch, so a failed derivation yields an empty string.
    return {};
}

} // namespace

class TestSystemInfo : public QObject
{
    Q_OBJECT

private slots:
    void formatOsDescription_data();
    void formatOsDescription();
    void releaseName_data();
    void releaseName();
    void kernelVersion_data();
    void kernelVersion();
    void machineWidth_data();
    void machineWidth();
    void osDescriptionOfThisSystem();
    void localeTag_data();
    void localeTag();
    void localeTagNeedsAnInstalledLocale_data();
    void localeTagNeedsAnInstalledLocale();
    void derivedMachineId();
    void machineIdNotHexRaises_data();
    void machineIdNotHexRaises();
    void machineIdOfThisSystem();

private:
    // A folder for LOCPATH with de_DE.UTF-8 made by localedef, made once; empty text when it
    // cannot be made here, and m_localeProblem says why.
    QString builtGermanLocale();

    // Lives as long as the fixture, so a locale compiled for one data row is reused by the later
    // rows and removed with the object.
    QTemporaryDir m_locales;
    // Set on the first call whether or not the build succeeds, so localedef runs at most once per
    // run; m_localesBuilt keeps the outcome.
    bool m_localesTried = false;
    bool m_localesBuilt = false;
    QString m_localeProblem;
};

QString TestSystemInfo::builtGermanLocale()
{
    if (!m_localesTried) {
        m_localesTried = true;
        const QString localedef = QStandardPaths::findExecutable("localedef");
        // Both the tool and the de_DE source definition are needed; if either is absent the reason
        // is stored and the German rows are skipped.
        if (localedef.isEmpty() || !QFile::exists("/usr/share/i18n/locales/de_DE")) {
            m_localeProblem = "localedef or the German locale's sources are not installed here";
            return {};
        }
        QProcess make;
        make.setProcessChannelMode(QProcess::MergedChannels);
        // The output is a folder named de_DE.UTF-8 inside the temporary folder, which is the name
        // the C library looks up under LOCPATH for LANG=de_DE.UTF-8.
        make.start(localedef, {"-i", "de_DE", "-f", "UTF-8", m_locales.filePath("de_DE.UTF-8")});
        // Compiling a locale can be slow, so the wait is two minutes rather than the default.
        make.waitForFinished(120000);
        // localedef warns about some sources with status 1 and still writes the locale.
        m_localesBuilt = make.exitStatus() == QProcess::NormalExit && make.exitCode() <= 1 &&
                         QFile::exists(m_locales.filePath("de_DE.UTF-8/LC_CTYPE"));
        // Channels were merged, so readAll carries localedef's error text as well as its normal
        // output into the skip reason.
        if (!m_localesBuilt)
            m_localeProblem =
                "localedef could not make de_DE.UTF-8: " + QString::fromLocal8Bit(make.readAll());
    }
    // Later calls return the cached result: the folder path, or an empty string if the build
    // failed.
    return m_localesBuilt ? m_locales.path() : QString();
}

// Each row gives the parts of an OsInfo and the text expected for them. For example, 6, 1, 0 and
// 64-bit become "(Version 6.1, Build 0, 64-bit Edition)" after the release name.
void TestSystemInfo::formatOsDescription_data()
{
    QTest::addColumn<QString>("releaseName");
    QTest::addColumn<int>("major");
    QTest::addColumn<int>("minor");
    QTest::addColumn<int>("build");
    QTest::addColumn<bool>("is64Bit");
    QTest::addColumn<QString>("description");

    QTest::newRow("debian, 64-bit")
        << "Debian GNU/Linux 12 (bookworm)" << 6 << 1 << 0 << true
        << "Debian GNU/Linux 12 (bookworm) (Version 6.1, Build 0, 64-bit Edition)";
    QTest::newRow("no release name, 32-bit")
        << "Linux" << 5 << 10 << 209 << false << "Linux (Version 5.10, Build 209, 32-bit Edition)";
}

void TestSystemInfo::formatOsDescription()
{
    QFETCH(QString, releaseName);
    QFETCH(int, major);
    QFETCH(int, minor);
    QFETCH(int, build);
    QFETCH(bool, is64Bit);
    QFETCH(QString, description);

    // Filling OsInfo by hand tests the formatting apart from reading the running system.
    OsInfo info;
    info.releaseName = releaseName;
    info.majorVersion = major;
    info.minorVersion = minor;
    info.buildNumber = build;
    info.is64Bit = is64Bit;
    QCOMPARE(::formatOsDescription(info), description);
}

void TestSystemInfo::releaseName_data()
{
    QTest::addColumn<QByteArray>("osRelease");
    QTest::addColumn<QString>("name");

    // NAME comes before PRETTY_NAME here, yet PRETTY_NAME is expected, so the parser prefers it
    // whatever the line order.
    QTest::newRow("pretty name first")
        << QByteArray("NAME=\"Debian GNU/Linux\"\n"
                      "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n")
        << "Debian GNU/Linux 12 (bookworm)";
    QTest::newRow("name when no pretty name")
        << QByteArray("ID=arch\nNAME=Arch Linux\n") << "Arch Linux";
    // An empty PRETTY_NAME counts as absent, and single quotes around NAME are stripped like
    // double ones.
    QTest::newRow("empty pretty name") << QByteArray("PRETTY_NAME=\"\"\nNAME='Void'\n") << "Void";
    QTest::newRow("escaped quote")
        << QByteArray("PRETTY_NAME=\"Say \\\"hi\\\"\"\n") << "Say \"hi\"";
    QTest::newRow("comments ignored") << QByteArray("# PRETTY_NAME=nope\n\nNAME=Yes\n") << "Yes";
    // With neither key present the result is a null QString, not a placeholder name.
    QTest::newRow("neither") << QByteArray("ID=x\n") << QString();
}

void TestSystemInfo::releaseName()
{
#ifdef Q_OS_WIN
    QSKIP("reads Linux's os-release");
#else
    QFETCH(QByteArray, osRelease);
    QFETCH(QString, name);
    QCOMPARE(platform::linuxos::releaseNameFromOsRelease(osRelease), name);
#endif
}

// The leading dotted numbers are read until the first character that is not a digit or dot, and
// missing parts become 0. For example, "4.19-rc1" gives 4, 19, 0 and "unknown" gives all zeros.
void TestSystemInfo::kernelVersion_data()
{
    QTest::addColumn<QString>("release");
    QTest::addColumn<int>("major");
    QTest::addColumn<int>("minor");
    QTest::addColumn<int>("patch");

    QTest::newRow("debian") << "6.1.0-18-amd64" << 6 << 1 << 0;
    QTest::newRow("two-digit numbers") << "6.18.44-fc-v1607" << 6 << 18 << 44;
    QTest::newRow("no patch") << "5.10" << 5 << 10 << 0;
    QTest::newRow("release candidate") << "4.19-rc1" << 4 << 19 << 0;
    QTest::newRow("major only") << "4" << 4 << 0 << 0;
    QTest::newRow("no numbers") << "unknown" << 0 << 0 << 0;
    QTest::newRow("empty") << QString() << 0 << 0 << 0;
}

void TestSystemInfo::kernelVersion()
{
#ifdef Q_OS_WIN
    QSKIP("reads a Linux kernel release");
#else
    QFETCH(QString, release);
    QFETCH(int, major);
    QFETCH(int, minor);
    QFETCH(int, patch);

    const KernelVersion version = platform::linuxos::kernelVersionFromRelease(release);
    QCOMPARE(version.major, major);
    QCOMPARE(version.minor, minor);
    QCOMPARE(version.patch, patch);
#endif
}

void TestSystemInfo::machineWidth_data()
{
    QTest::addColumn<QString>("machine");
    QTest::addColumn<bool>("is64Bit");

    // Names ending in 64, plus s390x, count as 64-bit.
    for (const char* machine : {"x86_64", "aarch64", "ppc64le", "s390x", "riscv64", "loongarch64"})
        QTest::newRow(machine) << machine << true;
    // armv8l and plain s390 count as 32-bit despite their names.
    for (const char* machine : {"i386", "i686", "armv7l", "armv8l", "mips", "s390"})
        QTest::newRow(machine) << machine << false;
}

void TestSystemInfo::machineWidth()
{
#ifdef Q_OS_WIN
    QSKIP("reads a Linux machine name");
#else
    QFETCH(QString, machine);
    QFETCH(bool, is64Bit);
    QCOMPARE(platform::linuxos::isSixtyFourBitMachine(machine), is64Bit);
#endif
}

// First checks the overall shape of the description, then checks its captured parts against values
// read here independently.
void TestSystemInfo::osDescriptionOfThisSystem()
{
    const QString description = osDescription();
    const QRegularExpressionMatch match =
        QRegularExpression(
            "^(.+) \\(Version (\\d+)\\.(\\d+), Build (\\d+), (64|32)-bit Edition\\)$")
            .match(description);
    QVERIFY2(match.hasMatch(), qPrintable(description));

#ifdef Q_OS_WIN
    // Windows' own record of its version, read here without the code under test. Windows 10 and
    // later keep the major and minor numbers apart and leave CurrentVersion at "6.3".
    const QSettings current("HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion",
                            QSettings::Registry64Format);
    // Older systems keep "major.minor" in CurrentVersion; when CurrentMajorVersionNumber exists,
    // the separate major and minor values replace it.
    QStringList version = current.value("CurrentVersion").toString().split('.');
    if (current.contains("CurrentMajorVersionNumber"))
        version = QStringList{current.value("CurrentMajorVersionNumber").toString(),
                              current.value("CurrentMinorVersionNumber").toString()};
    QVERIFY2(version.size() == 2, qPrintable(version.join('.')));
    QCOMPARE(match.captured(1), QString("Windows"));
    QCOMPARE(match.captured(2), version[0]);
    QCOMPARE(match.captured(3), version[1]);
    QCOMPARE(match.captured(4), current.value("CurrentBuildNumber").toString());
    // The edition is expected to be 64-bit whenever Qt's CPU architecture name contains "64".
    QCOMPARE(match.captured(5),
             QString(QSysInfo::currentCpuArchitecture().contains("64") ? "64" : "32"));
#else
    // The release name and kernel numbers, found here without the code under test.
    QFile osRelease("/etc/os-release");
    if (!osRelease.open(QIODevice::ReadOnly))
        QSKIP("no /etc/os-release here");
    QString prettyName;
    // mid(12) skips the 12 characters of "PRETTY_NAME=". Quotes are dropped rather than parsed,
    // and a later PRETTY_NAME line overrides an earlier one.
    for (const QByteArray& line : osRelease.readAll().split('\n')) {
        if (line.startsWith("PRETTY_NAME="))
            prettyName = QString::fromUtf8(line.mid(12)).remove('"');
    }
    QVERIFY(!prettyName.isEmpty());
    QVERIFY2(description.startsWith(prettyName + " (Version "), qPrintable(description));
    // On Linux only the first two kernel numbers are compared against the version; the build
    // number is left unchecked.
    const QStringList kernel = QSysInfo::kernelVersion().split('.');
    QVERIFY(kernel.size() >= 2);
    QCOMPARE(match.captured(2), kernel[0]);
    QCOMPARE(match.captured(3), kernel[1]);
#endif
}

void TestSystemInfo::localeTag_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("tag");

    // Tags join language and territory with a hyphen instead of the underscore used in locale
    // names.
    QTest::newRow("en_US") << QLocale("en_US") << "en-US";
    QTest::newRow("de_DE") << QLocale("de_DE") << "de-DE";
    QTest::newRow("pt_BR") << QLocale("pt_BR") << "pt-BR";
    // A territory without a two-letter code is shown by its numeric region code, here 419.
    QTest::newRow("region number") << QLocale(QLocale::Spanish, QLocale::LatinAmerica) << "es-419";
    // The C locale, by object, by name or as POSIX, gives the fallback tag "xx".
    QTest::newRow("C") << QLocale::c() << "xx";
    QTest::newRow("C by name") << QLocale("C") << "xx";
    QTest::newRow("POSIX") << QLocale("POSIX") << "xx";
}

void TestSystemInfo::localeTag()
{
    QFETCH(QLocale, locale);
    QFETCH(QString, tag);
    QCOMPARE(::localeTag(locale), tag);
}

void TestSystemInfo::localeTagNeedsAnInstalledLocale_data()
{
    QTest::addColumn<QStringList>("variables");
    // false uses an empty LOCPATH folder, so only the C locale exists in the child.
    QTest::addColumn<bool>("built"); // LOCPATH holds a German locale made for the test
    QTest::addColumn<QString>("tag");

    // An unknown locale, or one not installed, falls back to "xx" instead of echoing the
    // variable's value.
    QTest::newRow("unknown locale") << QStringList{"LANG=zz_ZZ.UTF-8"} << false << "xx";
    QTest::newRow("German, not installed") << QStringList{"LANG=de_DE.UTF-8"} << false << "xx";
    QTest::newRow("German, installed") << QStringList{"LANG=de_DE.UTF-8"} << true << "de-DE";
    // LC_ALL wins over LANG: French in LANG is ignored because LC_ALL names the installed German
    // locale.
    QTest::newRow("German by LC_ALL, installed")
        << QStringList{"LANG=fr_FR.UTF-8", "LC_ALL=de_DE.UTF-8"} << true << "de-DE";
    // Only German is built, so French from LC_ALL yields "xx" even though LANG would resolve; LANG
    // is not used as a fallback.
    QTest::newRow("French by LC_ALL, not installed")
        << QStringList{"LANG=de_DE.UTF-8", "LC_ALL=fr_FR.UTF-8"} << true << "xx";
}

void TestSystemInfo::localeTagNeedsAnInstalledLocale()
{
#ifdef Q_OS_WIN
    QSKIP("locales are installed into the C library on Linux; Windows has every one built in");
#else
    QFETCH(QStringList, variables);
    QFETCH(bool, built);
    QFETCH(QString, tag);

    // With LOCPATH set the C library looks for locales there alone, so an empty folder stands
    // for a system that has none but C, and one with a locale made by localedef for a system
    // that has that one.
    QTemporaryDir empty;
    QVERIFY(empty.isValid());
    // Rows with built false keep this empty folder as LOCPATH.
    QString localePath = empty.path();
    if (built) {
        localePath = builtGermanLocale();
        if (localePath.isEmpty())
            QSKIP(qPrintable(m_localeProblem));
    }

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Removes every inherited locale variable, so only the row's own variables reach the child.
    for (const QString& name : environment.keys()) {
        if (name.startsWith("LC_") || name == "LANG" || name == "LANGUAGE")
            environment.remove(name);
    }
    environment.insert("LOCPATH", localePath);
    for (const QString& variable : variables)
        environment.insert(variable.section('=', 0, 0), variable.section('=', 1));

    QProcess child;
    child.setProcessEnvironment(environment);
    // Relaunches this test binary with the flag, so main() prints the tag under the new
    // environment and exits before QTest runs.
    child.start(QCoreApplication::applicationFilePath(), {kPrintLocaleTag});
    QVERIFY(child.waitForFinished(60000));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
    // fputs writes no newline, so the output must equal the tag exactly.
    QCOMPARE(QString::fromUtf8(child.readAllStandardOutput()), tag);
#endif
}

// Checks that derivation is stable, ignores the case of its input and changes when the last digit
// changes. It also checks that the result does not reveal the id: without braces and hyphens the
// digits differ from the input, and the input's first eight characters do not appear.
void TestSystemInfo::derivedMachineId()
{
    const QByteArray id = "3d1219c7c4c5404aaa1f6d2a48adfda4";
    const QString derived = deriveMachineId(id);
    QVERIFY2(kGuidShape.match(derived).hasMatch(), qPrintable(derived));
    QCOMPARE(deriveMachineId(id), derived);
    QCOMPARE(deriveMachineId(id.toUpper()), derived);
    QVERIFY(deriveMachineId("3d1219c7c4c5404aaa1f6d2a48adfda5") != derived);

    QString digits = derived;
    digits.remove(QRegularExpression("[{}-]"));
    QVERIFY(digits.compare(QString::fromLatin1(id), Qt::CaseInsensitive) != 0);
    QVERIFY(!derived.contains(QString::fromLatin1(id.left(8)), Qt::CaseInsensitive));
}

// Exactly 32 hexadecimal characters are accepted. The rows cover 8 characters, 33 characters,
// non-hex letters, a 36-character dashed form and 32 raw 0x01 bytes.
void TestSystemInfo::machineIdNotHexRaises_data()
{
    QTest::addColumn<QByteArray>("id");

    QTest::newRow("too short") << QByteArray("3d1219c7");
    QTest::newRow("one digit too many") << QByteArray("3d1219c7c4c5404aaa1f6d2a48adfda4a");
    QTest::newRow("not hexadecimal") << QByteArray("zz1219c7c4c5404aaa1f6d2a48adfda4");
    QTest::newRow("uuid with dashes") << QByteArray("3d1219c7-c4c5-404a-aa1f-6d2a48adfda4");
    QTest::newRow("binary") << QByteArray(32, '\x01');
}

void TestSystemInfo::machineIdNotHexRaises()
{
    QFETCH(QByteArray, id);
    bool raised = false;
    const QString derived = deriveOrError(id, &raised);
    // If nothing was thrown, the returned value is shown in the failure message.
    QVERIFY2(raised, qPrintable(derived));
}

// Reads the raw id the way the system keeps it and expects machineId() to equal its derived form
// and never to contain it. The case is skipped when no id is found.
void TestSystemInfo::machineIdOfThisSystem()
{
    QByteArray systemId;
#ifdef Q_OS_WIN
    // A GUID, read here without the code under test; its 32 digits are the id.
    const QSettings cryptography("HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Cryptography",
                                 QSettings::Registry64Format);
    // The GUID's hyphens are removed, leaving the 32 digits that deriveMachineId expects.
    systemId = cryptography.value("MachineGuid").toString().remove('-').toLatin1();
#else
    // /etc/machine-id is tried first; the D-Bus copy is read only when the first is missing or
    // empty.
    for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            systemId = file.readAll().trimmed();
        if (!systemId.isEmpty())
            break;
    }
#endif
    if (systemId.isEmpty())
        QSKIP("this system keeps no machine id");
    const QString id = machineId();
    QCOMPARE(id, deriveMachineId(systemId));
    QVERIFY(!id.contains(QString::fromLatin1(systemId), Qt::CaseInsensitive));
}

int main(int argc, char** argv)
{
    // Handled before QCoreApplication and QTest start, so the child writes nothing but the tag and
    // returns 0, which the parent checks.
    if (argc == 2 && qstrcmp(argv[1], kPrintLocaleTag) == 0) {
        std::fputs(localeTag().toUtf8().constData(), stdout);
        return 0;
    }
    QCoreApplication app(argc, argv);
    TestSystemInfo test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "test_systeminfo.moc"
