/*
 * Tests readVersionRecord, readFixedFileVersion and formatFileVersion against the built program
 * and against copies whose version record is replaced. programWithRecord makes those copies: on
 * Windows it rewrites the resources, elsewhere it uses objcopy to swap the record section. Files
 * without a usable record must raise a SystemError whose message follows a fixed "System Error.
 * Code: N." first line. The fixed version must read as 0xFFFFFFFF, formatted "65535.65535".
 */
#include "core/apperror.h"
#include "core/versionrecord.h"
#include "platform/executablesection.h"
#include "testfiles.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

class TestVersionRecord : public QObject
{
    Q_OBJECT

private slots:
    void programCarriesItsRecord();
    void recordOfAnotherShape_data();
    void recordOfAnotherShape();
    void fileWithoutRecord_data();
    void fileWithoutRecord();

private:
    // A copy of a real program with the given record added as its version section.
    QString programWithRecord(const QByteArray& record, const QString& name);
    // One folder per test object holds every generated copy; row-specific names keep the copies
    // apart.
    QTemporaryDir m_dir;
};

// Returns an empty string on any failure, which callers turn into a test failure through QVERIFY.
QString TestVersionRecord::programWithRecord(const QByteArray& record, const QString& name)
{
#ifdef Q_OS_WIN
    // The record is the program's version resource: the copy loses every resource it had and
    // gets the record under test as its version resource, if there is one.
    const QString program = m_dir.filePath(name + QStringLiteral(".exe"));
    if (!QFile::copy(QStringLiteral(TONEWRIGHT_EXE), program))
        return QString();
    const std::wstring path = QDir::toNativeSeparators(program).toStdWString();
    // TRUE drops all existing resources, so the copy keeps only what is added below.
    const HANDLE update = ::BeginUpdateResourceW(path.c_str(), TRUE);
    if (!update)
        return QString();
    // UpdateResourceW takes a non-const pointer, hence the local copy.
    QByteArray data = record;
    // An empty record adds nothing, which leaves a program with no resources at all; this is how
    // the "stripped" row is made.
    const bool added =
        record.isEmpty() ||
        ::UpdateResourceW(update, MAKEINTRESOURCEW(16) /* RT_VERSION */, MAKEINTRESOURCEW(1),
                          MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL), data.data(),
                          DWORD(data.size()));
    // If adding failed, the update is discarded; either way a failure yields an empty path.
    if (!::EndUpdateResourceW(update, !added) || !added)
        return QString();
    return program;
#else
    // objcopy --add-section reads the section contents from a file, so the record is written to a
    // blob first.
    const QString blob = m_dir.filePath(name + QStringLiteral(".bin"));
    const QString program = m_dir.filePath(name);
    if (!testfiles::write(blob, record) || !QFile::copy(QStringLiteral(TONEWRIGHT_EXE), program))
        return QString();
    // Start from a program without a record, then add the one under test.
    QProcess objcopy;
    objcopy.start(
        QStringLiteral("objcopy"),
        {QStringLiteral("--remove-section=") + QLatin1String(platform::kVersionRecordSection),
         QStringLiteral("--add-section"),
         QLatin1String(platform::kVersionRecordSection) + QLatin1Char('=') + blob, program});
    // A missing objcopy or a nonzero exit both count as failure.
    if (!objcopy.waitForFinished() || objcopy.exitCode() != 0)
        return QString();
    return program;
#endif
}

void TestVersionRecord::programCarriesItsRecord()
{
    const VersionRecord data = readVersionRecord(QStringLiteral(TONEWRIGHT_EXE));
    QCOMPARE(data.companyName, QStringLiteral("ORVANTE"));
    QCOMPARE(data.productName, QStringLiteral("Tonewright"));
    QCOMPARE(data.fileDescription, QStringLiteral("Tonewright"));
    QCOMPARE(data.internalName, QStringLiteral("Tonewright"));
    QCOMPARE(data.fileVersion, QStringLiteral("2.4.0.0"));
    QCOMPARE(data.productVersion, QStringLiteral("2.4.0.0"));
    // Stored as "OriginalFilename": keys are looked up without regard to case.
    QCOMPARE(data.originalFileName, QStringLiteral("tonewright"));
    QCOMPARE(data.privateBuild, QString());
    QCOMPARE(formatFileVersion(readFixedFileVersion(QStringLiteral(TONEWRIGHT_EXE))),
             QStringLiteral("2.4"));
}

void TestVersionRecord::recordOfAnotherShape_data()
{
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<QString>("company");
    QTest::addColumn<QString>("version");

    // The only translation is 0407/04E4, but the string table is keyed 040904E4, so CompanyName
    // must not be found. The fixed version 7.12 is still read.
    VersionRecordContents german;
    german.fileVersion[0] = 7;
    german.fileVersion[1] = 12;
    german.translations = {{0x0407, 0x04E4}};
    german.stringTables = {{QStringLiteral("040904E4"),
                            {{QStringLiteral("CompanyName"), QStringLiteral("Elsewhere")}}}};
    QTest::newRow("strings in another language's block") << buildVersionRecord(german) << ""
                                                         << "7.12";

    VersionRecordContents two;
    two.fileVersion[0] = 1;
    // The first translation, 0407/04B0, matches the second table, whose lowercase "companyname"
    // must yield "First" over "Second".
    two.translations = {{0x0407, 0x04B0}, {0x0409, 0x04E4}};
    two.stringTables = {
        {QStringLiteral("040904E4"), {{QStringLiteral("CompanyName"), QStringLiteral("Second")}}},
        {QStringLiteral("040704B0"), {{QStringLiteral("companyname"), QStringLiteral("First")}}}};
    QTest::newRow("first translation decides") << buildVersionRecord(two) << "First"
                                               << "1.0";
}

void TestVersionRecord::recordOfAnotherShape()
{
    QFETCH(QByteArray, record);
    QFETCH(QString, company);
    QFETCH(QString, version);
    // The data tag becomes the file name, so each row writes its own copy in m_dir.
    const QString program = programWithRecord(record, QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY(!program.isEmpty());
    const VersionRecord data = readVersionRecord(program);
    QCOMPARE(data.companyName, company);
    // Neither built record has a ProductName, so it reads as empty.
    QCOMPARE(data.productName, QString());
    QCOMPARE(formatFileVersion(readFixedFileVersion(program)), version);
}

void TestVersionRecord::fileWithoutRecord_data()
{
    QTest::addColumn<QString>("file");
#ifdef Q_OS_WIN
    QTest::newRow("program without record") << QStringLiteral("stripped");
#else
    QTest::newRow("program without record") << QStandardPaths::findExecutable(QStringLiteral("ls"));
#endif
    QTest::newRow("text file") << QStringLiteral("text");
    QTest::newRow("missing file") << QStringLiteral("missing");
    QTest::newRow("damaged record") << QStringLiteral("damaged");
}

void TestVersionRecord::fileWithoutRecord()
{
    QFETCH(QString, file);
    // Row values other than real paths are placeholders, turned here into files made for the case.
    if (file == QLatin1String("stripped")) {
        file = programWithRecord(QByteArray(), QStringLiteral("stripped"));
        QVERIFY(!file.isEmpty());
    } else if (file == QLatin1String("text")) {
        file = m_dir.filePath(QStringLiteral("notes.txt"));
        QVERIFY(testfiles::write(file, "just text\n"));
    } else if (file == QLatin1String("missing")) {
        file = m_dir.filePath(QStringLiteral("nothing-here"));
    } else if (file == QLatin1String("damaged")) {
        VersionRecordContents c;
        c.translations = {{0x0409, 0x04E4}};
        QByteArray record = buildVersionRecord(c);
        // Read as a little-endian 16-bit length, 0xFF then 0x7F gives 32767, far past the record's
        // end.
        record[0] = char(0xFF); // a length beyond the end
        record[1] = char(0x7F);
        file = programWithRecord(record, QStringLiteral("damaged"));
        QVERIFY(!file.isEmpty());
    }

    // Every row must raise rather than return an empty record.
    try {
        readVersionRecord(file);
        QFAIL("readVersionRecord should raise");
    } catch (const SystemError& e) {
        QVERIFY(e.code() != 0);
        QVERIFY2(e.message().startsWith(QStringLiteral("System Error. Code: %1.\n").arg(e.code())),
                 qPrintable(e.message()));
        // section(..., 1) is everything after the first newline; a description must follow the
        // code line.
        QVERIFY(e.message().section(QLatin1Char('\n'), 1).size() > 0);
    }
    QCOMPARE(readFixedFileVersion(file), 0xFFFFFFFFu);
    QCOMPARE(formatFileVersion(readFixedFileVersion(file)), QStringLiteral("65535.65535"));
}

QTEST_GUILESS_MAIN(TestVersionRecord)
#include "test_versionrecord.moc"
