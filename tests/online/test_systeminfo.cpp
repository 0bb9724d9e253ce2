/*
 * Tests the system-information layer: the OS description built from a release name, kernel numbers
 * and word width, the Linux helpers that parse os-release text, kernel release strings and machine
 * names, locale tags, and the derived machine id. Each `_data` table is paired with a slot that
 * fetches its columns by name, so column names and types must match between the two. The
 * "OfThisSystem" slots read the host's own files independently, compare them with what the code
 * under test returns, and skip when the host lacks those files. deriveOrError turns an AppError
 * from DeriveMachineId into a flag, so the table of bad ids can assert that each one raises.
 */
#include "apperror.h"
#include "linux/osinfo_linux.h"
#include "systeminfo.h"

#include <QFile>
#include <QRegularExpression>
#include <QSysInfo>
#include <QTest>

using platform::OsInfo;
using platform::linuxos::KernelVersion;

namespace {

// Matches a braced, dashed GUID of 8-4-4-4-12 upper-case hex digits with nothing around it;
// lower-case digits fail, so a derived id must come out in upper case to pass.
const QRegularExpression
    kGuidShape("^\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}$");

// Reports through raised whether DeriveMachineId threw AppError. The flag is reset first, so a
// caller's earlier value never shows through; any other exception type propagates.
QString deriveOrError(const QByteArray& id, bool* raised)
{
    *raised = false;
    try {
        return DeriveMachineId(id);
    } catch (const AppError&) {
        *raised = true;
    }
    // Reached only after the catch, so a failing id yields an empty string here;
    // machineIdNotHexRaises prints whatever came back when no error was raised.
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
    void derivedMachineId();
    void machineIdNotHexRaises_data();
    void machineIdNotHexRaises();
    void machineIdOfThisSystem();
};

// Each row holds the OsInfo fields the test sets and the exact string FormatOsDescription must
// give; for example 5, 10, 209 and false yield "(Version 5.10, Build 209, 32-bit Edition)" after
// the name.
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

    // Only the five fields below are set and every other OsInfo member keeps its default, so the
    // expected strings depend on these alone.
    OsInfo info;
    info.releaseName = releaseName;
    info.majorVersion = major;
    info.minorVersion = minor;
    info.buildNumber = build;
    info.is64Bit = is64Bit;
    QCOMPARE(FormatOsDescription(info), description);
}

// PRETTY_NAME wins over NAME, an empty PRETTY_NAME falls back to NAME, double or single quotes are
// stripped and backslash-escaped quotes unescaped, lines starting with # are skipped, and with
// neither key the result is a null QString.
void TestSystemInfo::releaseName_data()
{
    QTest::addColumn<QByteArray>("osRelease");
    QTest::addColumn<QString>("name");

    QTest::newRow("pretty name first")
        << QByteArray("NAME=\"Debian GNU/Linux\"\n"
                      "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n")
        << "Debian GNU/Linux 12 (bookworm)";
    QTest::newRow("name when no pretty name")
        << QByteArray("ID=arch\nNAME=Arch Linux\n") << "Arch Linux";
    QTest::newRow("empty pretty name") << QByteArray("PRETTY_NAME=\"\"\nNAME='Void'\n") << "Void";
    QTest::newRow("escaped quote")
        << QByteArray("PRETTY_NAME=\"Say \\\"hi\\\"\"\n") << "Say \"hi\"";
    QTest::newRow("comments ignored") << QByteArray("# PRETTY_NAME=nope\n\nNAME=Yes\n") << "Yes";
    QTest::newRow("neither") << QByteArray("ID=x\n") << QString();
}

void TestSystemInfo::releaseName()
{
    QFETCH(QByteArray, osRelease);
    QFETCH(QString, name);
    QCOMPARE(platform::linuxos::releaseNameFromOsRelease(osRelease), name);
}

// Any part that is absent or does not start with digits comes out as 0, so "4.19-rc1" gives patch
// 0 and "unknown" or an empty string give all zeros.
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
    QFETCH(QString, release);
    QFETCH(int, major);
    QFETCH(int, minor);
    QFETCH(int, patch);

    const KernelVersion version = platform::linuxos::kernelVersionFromRelease(release);
    QCOMPARE(version.major, major);
    QCOMPARE(version.minor, minor);
    QCOMPARE(version.patch, patch);
}

void TestSystemInfo::machineWidth_data()
{
    QTest::addColumn<QString>("machine");
    QTest::addColumn<bool>("is64Bit");

    // Each row is named by its machine string, so every name in both lists must be unique;
    // "armv8l" and "s390" are expected as 32-bit despite their resemblance to 64-bit names.
    for (const char* machine : {"x86_64", "aarch64", "ppc64le", "s390x", "riscv64", "loongarch64"})
        QTest::newRow(machine) << machine << true;
    for (const char* machine : {"i386", "i686", "armv7l", "armv8l", "mips", "s390"})
        QTest::newRow(machine) << machine << false;
}

void TestSystemInfo::machineWidth()
{
    QFETCH(QString, machine);
    QFETCH(bool, is64Bit);
    QCOMPARE(platform::linuxos::isSixtyFourBitMachine(machine), is64Bit);
}

void TestSystemInfo::osDescriptionOfThisSystem()
{
    const QString description = GetOsDescription();
    // Captures 1 to 5 are the release name, major, minor, build and word width; the shape is
    // checked before any file is read, so a wrong format fails even where /etc/os-release is
    // absent.
    const QRegularExpressionMatch match =
        QRegularExpression(
            "^(.+) \\(Version (\\d+)\\.(\\d+), Build (\\d+), (64|32)-bit Edition\\)$")
            .match(description);
    QVERIFY2(match.hasMatch(), qPrintable(description));

    // The release name and kernel numbers, found here without the code under test.
    QFile osRelease("/etc/os-release");
    if (!osRelease.open(QIODevice::ReadOnly))
        QSKIP("no /etc/os-release here");
    QString prettyName;
    // Keeps the last PRETTY_NAME line found, cuts the 12 characters of "PRETTY_NAME=" and drops
    // every double quote from the rest.
    for (const QByteArray& line : osRelease.readAll().split('\n')) {
        if (line.startsWith("PRETTY_NAME="))
            prettyName = QString::fromUtf8(line.mid(12)).remove('"');
    }
    QVERIFY(!prettyName.isEmpty());
    QVERIFY2(description.startsWith(prettyName + " (Version "), qPrintable(description));
    // Qt's own reading of the kernel release; "6.1.0-18-amd64" splits into "6", "1" and
    // "0-18-amd64", so only the first two pieces are compared with captures 2 and 3.
    const QStringList kernel = QSysInfo::kernelVersion().split('.');
    QVERIFY(kernel.size() >= 2);
    QCOMPARE(match.captured(2), kernel[0]);
    QCOMPARE(match.captured(3), kernel[1]);
}

// The C and POSIX locales, whether built or named, must map to "xx", and a numeric UN region must
// give its number, as in "es-419".
void TestSystemInfo::localeTag_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("tag");

    QTest::newRow("en_US") << QLocale("en_US") << "en-US";
    QTest::newRow("de_DE") << QLocale("de_DE") << "de-DE";
    QTest::newRow("pt_BR") << QLocale("pt_BR") << "pt-BR";
    QTest::newRow("region number") << QLocale(QLocale::Spanish, QLocale::LatinAmerica) << "es-419";
    QTest::newRow("C") << QLocale::c() << "xx";
    QTest::newRow("C by name") << QLocale("C") << "xx";
    QTest::newRow("POSIX") << QLocale("POSIX") << "xx";
}

void TestSystemInfo::localeTag()
{
    QFETCH(QLocale, locale);
    QFETCH(QString, tag);
    QCOMPARE(LocaleTag(locale), tag);
}

void TestSystemInfo::derivedMachineId()
{
    const QByteArray id = "3d1219c7c4c5404aaa1f6d2a48adfda4";
    // The same input must give the same output, the case of the input hex must not matter, and an
    // id differing only in its last digit must give a different result.
    const QString derived = DeriveMachineId(id);
    QVERIFY2(kGuidShape.match(derived).hasMatch(), qPrintable(derived));
    QCOMPARE(DeriveMachineId(id), derived);
    QCOMPARE(DeriveMachineId(id.toUpper()), derived);
    QVERIFY(DeriveMachineId("3d1219c7c4c5404aaa1f6d2a48adfda5") != derived);

    // With braces and dashes removed, the digits must not equal the input id, and the id's first
    // eight digits must appear nowhere: the result must not be a mere reformatting of the raw id.
    QString digits = derived;
    digits.remove(QRegularExpression("[{}-]"));
    QVERIFY(digits.compare(QString::fromLatin1(id), Qt::CaseInsensitive) != 0);
    QVERIFY(!derived.contains(QString::fromLatin1(id.left(8)), Qt::CaseInsensitive));
}

void TestSystemInfo::machineIdNotHexRaises_data()
{
    QTest::addColumn<QByteArray>("id");

    // Ids that must be rejected: too short, one digit too long, non-hex characters, the dashed
    // form, and 32 non-printing bytes.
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
    QVERIFY2(raised, qPrintable(derived));
}

void TestSystemInfo::machineIdOfThisSystem()
{
    QByteArray systemId;
    // Takes the first of the two usual machine-id files that opens and is non-empty once trimmed
    // of its trailing newline; when open fails, systemId stays empty and the loop moves on.
    for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            systemId = file.readAll().trimmed();
        if (!systemId.isEmpty())
            break;
    }
    if (systemId.isEmpty())
        QSKIP("this system keeps no machine id");
    const QString machineId = GetMachineId();
    // GetMachineId must equal the derivation of the file's id and must never expose the raw id
    // itself.
    QCOMPARE(machineId, DeriveMachineId(systemId));
    QVERIFY(!machineId.contains(QString::fromLatin1(systemId), Qt::CaseInsensitive));
}

// Runs the slots under a QCoreApplication without a GUI; the moc include is needed because the
// Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(TestSystemInfo)
#include "test_systeminfo.moc"
