/*
 * Tests IniFile, the reader and writer of the settings file, and openSettingsFile, mostly by the
 * exact bytes on disk. Every write rewrites the whole file: a UTF-8 BOM, CRLF line ends, a blank
 * line after each section, with comments and outer blanks dropped. Reads match section and key
 * names without regard to letter case. IniFile::load throws AppError for a file that is damaged,
 * too large or not regular. openSettingsFile then starts with empty settings and deletes a damaged
 * or oversized regular file, but leaves other kinds of path in place. The POSIX helpers look at a
 * path without following links, count bytes read through /proc/self/io, and cap the address space
 * so that a reader that never stops fails at once.
 */
#include "core/apperror.h"
#include "core/inifile.h"
#include "core/settingsfolder.h"
#include "testfiles.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <optional>
#ifndef Q_OS_WIN
#include <sys/resource.h>
#include <sys/stat.h>
#endif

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
    void lineBreakIsRefused_data();
    void lineBreakIsRefused();
    void notRegularFileIsNeitherReadNorReplaced_data();
    void notRegularFileIsNeitherReadNorReplaced();
    void sizeLimit_data();
    void sizeLimit();
    void readingStopsAtLimitWhateverSizeIsReported();
    void linkToRegularFileIsReadAndWrittenThrough();
    void manySections();

private:
    // Shared by the data-driven tests; each row names its file after its data tag, so rows never
    // reuse one another's file.
    QTemporaryDir m_dir;
};

// The UTF-8 byte order mark that every written file is expected to start with.
static const QByteArray kBom("\xEF\xBB\xBF");

namespace {

#ifndef Q_OS_WIN
// What is at the path itself, links not followed: "file", "link", "fifo", "folder", "none".
QString kindAt(const QString& path)
{
    struct stat status;
    // lstat, unlike stat, reports a link as itself; any failure, including a path with nothing
    // there, reads as "none".
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return QStringLiteral("none");
    if (S_ISLNK(status.st_mode))
        return QStringLiteral("link");
    if (S_ISFIFO(status.st_mode))
        return QStringLiteral("fifo");
    if (S_ISDIR(status.st_mode))
        return QStringLiteral("folder");
    // Anything else, such as a device node, is reported as "other".
    return S_ISREG(status.st_mode) ? QStringLiteral("file") : QStringLiteral("other");
}

// Bytes this process has read through read() and its kin so far.
qint64 bytesReadSoFar()
{
    // The rchar counter of /proc/self/io counts bytes passed through read calls, even from files
    // that report a size of 0. The function returns -1 when the line is absent.
    const QByteArray io = testfiles::read(QStringLiteral("/proc/self/io"));
    for (const QByteArray& line : io.split('\n')) {
        if (line.startsWith("rchar:"))
            return line.mid(6).trimmed().toLongLong();
    }
    return -1;
}
#endif

#ifndef Q_OS_WIN
// Keeps this process's address space within a margin while it lives, so that a reader that
// never stops fails in a moment instead of taking the machine's memory.
class AddressSpaceCap
{
public:
    // VmSize is given in kB, so it is multiplied by 1024. The soft limit becomes the current size
    // plus the margin: 300000 kB with a 256 MiB margin gives 307200000 + 268435456 bytes.
    explicit AddressSpaceCap(qint64 margin)
    {
        qint64 used = 0;
        const QByteArray status = testfiles::read(QStringLiteral("/proc/self/status"));
        for (const QByteArray& line : status.split('\n')) {
            if (line.startsWith("VmSize:"))
                used = line.mid(7).trimmed().split(' ').value(0).toLongLong() * 1024;
        }
        // Without a size reading or the current limit, no cap is set and the destructor has
        // nothing to undo.
        if (used <= 0 || ::getrlimit(RLIMIT_AS, &m_before) != 0)
            return;
        const rlim_t capped = rlim_t(used + margin);
        // An existing finite soft limit at or below the cap is already tighter, so it is left
        // alone.
        if (m_before.rlim_cur != RLIM_INFINITY && m_before.rlim_cur <= capped)
            return;
        rlimit lowered = m_before;
        lowered.rlim_cur = capped;
        // Only the soft limit is lowered; m_active records whether the destructor must put the old
        // one back.
        m_active = ::setrlimit(RLIMIT_AS, &lowered) == 0;
    }
    // Restores the limits read at construction, so the cap lasts only for the object's scope.
    ~AddressSpaceCap()
    {
        if (m_active)
            ::setrlimit(RLIMIT_AS, &m_before);
    }
    // Copying is deleted so that only one object ever restores the limit.
    AddressSpaceCap(const AddressSpaceCap&) = delete;
    AddressSpaceCap& operator=(const AddressSpaceCap&) = delete;

private:
    // The limits in force before the cap, kept for the restore.
    rlimit m_before{};
    // True only when setrlimit lowered the limit.
    bool m_active = false;
};

#endif

} // namespace

void TestIniFile::writeRewritesFileByteForByte_data()
{
    QTest::addColumn<QByteArray>("before"); // file before the write; empty: no file
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("after");

    // With no file, a write creates one holding the BOM, the section header, the key line and a
    // trailing blank line, all ending in CRLF.
    QTest::newRow("new file") << QByteArray() << "Destination"
                              << "/home/u/Desktop"
                              << kBom + "[Settings]\r\nDestination=/home/u/Desktop\r\n\r\n";
    // Existing keys keep their order, the new key goes last in its section, and the LF line ends
    // become CRLF.
    QTest::newRow("key order kept, new key last")
        << QByteArray("[Settings]\nRememberAudioSettings=ON\nDestination=/a\n")
        << "FFmpegParameters"
        << "-ac 2"
        << kBom + "[Settings]\r\nRememberAudioSettings=ON\r\nDestination=/a\r\n"
                  "FFmpegParameters=-ac 2\r\n\r\n";
    // "x = 1" comes back as "x=1", because blanks around the "=" are trimmed and not stored.
    QTest::newRow("comments and blank lines vanish, other sections stay")
        << QByteArray("; made by hand\n\n[Other]\nx = 1\n\n; note\n[Settings]\nDestination=/a\n"
                      "[More]\ny=2\n")
        << "Destination"
        << "/b"
        << kBom + "[Other]\r\nx=1\r\n\r\n[Settings]\r\nDestination=/b\r\n\r\n[More]\r\ny=2\r\n\r\n";
    // The section keeps the file's spelling "[settings]", while the key takes the writer's
    // spelling "Destination".
    QTest::newRow("names match without case; the writer's spelling is kept")
        << QByteArray("[settings]\r\ndestination=/a\r\n") << "Destination"
        << "/b" << kBom + "[settings]\r\nDestination=/b\r\n\r\n";
    // A second header of the same name merges into the first: "a" and "b" end up in one section at
    // the first header's place, the empty [X] stays after it, and "stray=1" outside any section is
    // lost.
    QTest::newRow("section named twice continues; lines before it are dropped")
        << QByteArray("stray=1\n[Settings]\na=1\n[X]\n[Settings]\nb=2\n") << "a"
        << "3" << kBom + "[Settings]\r\na=3\r\nb=2\r\n\r\n[X]\r\n\r\n";
    // Blanks around the header name, the key and the value are trimmed, and the old BOM is not
    // doubled.
    QTest::newRow("outer blanks and bom of the old file do not survive")
        << kBom + "  [ Settings ]  \r\n\tFFmpegParameters =   -b:a 128k  \r\n"
        << "Destination"
        << "/d" << kBom + "[Settings]\r\nFFmpegParameters=-b:a 128k\r\nDestination=/d\r\n\r\n";
    // A non-ASCII value is written as its UTF-8 bytes.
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

    // Each row's file is named after its data tag.
    const QString path = m_dir.filePath(QStringLiteral("w-%1.ini").arg(QTest::currentDataTag()));
    // An empty "before" means that no file exists.
    if (!before.isEmpty())
        QVERIFY(testfiles::write(path, before));
    // The write flushes at once, so the file can be read straight after with no separate save.
    IniFile ini = openSettingsFile(path);
    ini.writeString(kSettingsSection, key, value);
    QCOMPARE(testfiles::read(path), after);
}

void TestIniFile::readsValues_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected"); // "<default>" when the default comes back

    // Each row pairs a file body with the key read from [Settings]; "<default>" stands for the
    // default being returned.
    QTest::newRow("plain") << QByteArray("[Settings]\nDestination=/x\n") << "Destination"
                           << "/x";
    QTest::newRow("key in other case")
        << QByteArray("[SETTINGS]\ndestination=/x\n") << "Destination"
        << "/x";
    // An empty value is returned as empty; the default is not used.
    QTest::newRow("empty value is not the default")
        << QByteArray("[Settings]\nDestination=\n") << "Destination"
        << "";
    // A line without "=" defines no key.
    QTest::newRow("key without = reads as absent")
        << QByteArray("[Settings]\nDestination\n") << "Destination"
        << "<default>";
    QTest::newRow("absent key") << QByteArray("[Settings]\nOther=1\n") << "Destination"
                                << "<default>";
    // A key that appears before any section belongs to no section.
    QTest::newRow("key outside a section") << QByteArray("Destination=/x\n") << "Destination"
                                           << "<default>";
    // Only the first "=" splits key from value, and blanks are trimmed from both ends of each.
    QTest::newRow("value blanks stripped, inner = kept")
        << QByteArray("[Settings]\r\nFFmpegParameters =  -metadata a=b  \r\n") << "FFmpegParameters"
        << "-metadata a=b";
    // A lone CR ends a line just as LF or CR LF does.
    QTest::newRow("lone CR line breaks")
        << QByteArray("[Settings]\rA=1\rDestination=/y\r") << "Destination"
        << "/y";
    // Non-ASCII names are matched without regard to letter case.
    QTest::newRow("non-ascii names in other case") << QByteArray("[Settings]\n\xc3\x9c"
                                                                 "BER=1\n")
                                                   << QString::fromUtf8("\xc3\xbc"
                                                                        "ber")
                                                   << "1";
    // Folded as the comparison folds, not merely lowered: capital and final sigma match.
    QTest::newRow("final sigma") << QByteArray("[Settings]\n\xce\xa3=1\n")
                                 << QString::fromUtf8("\xcf\x82") << "1";
    // Case folding here maps one character to one character, so this pair of spellings does not
    // match and the default comes back.
    QTest::newRow("sharp s is not ss") << QByteArray("[Settings]\nSTRASSE=1\n")
                                       << QString::fromUtf8("Stra\xc3\x9f"
                                                            "e")
                                       << "<default>";
    // When a key appears twice, its first line wins.
    QTest::newRow("key named twice reads its first line")
        << QByteArray("[Settings]\nDestination=/1\ndestination=/2\n") << "Destination"
        << "/1";
    // A line starting with ";" is a comment, not a key.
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
    // IniFile::load is called directly because it throws on a damaged file, where openSettingsFile
    // would recover.
    const IniFile ini = IniFile::load(path);
    QCOMPARE(ini.readString(kSettingsSection, key, QStringLiteral("<default>")), expected);
}

void TestIniFile::damagedFileIsDeletedAndSettingsStartEmpty()
{
    // Saved in an 8-bit code page: "ü" as the single byte FC is not UTF-8.
    const QString path = m_dir.filePath(QStringLiteral("legacy.ini"));
    // These bytes are not valid UTF-8, so load refuses the file.
    QVERIFY(testfiles::write(path, "[Settings]\r\nDestination=C:\\M\xFCsik\r\n"));
    QVERIFY_THROWS_EXCEPTION(AppError, IniFile::load(path));

    // openSettingsFile recovers from the same file by deleting it and starting with no settings.
    IniFile ini = openSettingsFile(path);
    QVERIFY(!QFile::exists(path));
    QCOMPARE(ini.readString(kSettingsSection, QStringLiteral("Destination"), QStringLiteral("-")),
             QStringLiteral("-"));
    // The first write then builds the file afresh.
    ini.writeString(kSettingsSection, QStringLiteral("Destination"), QStringLiteral("/d"));
    QCOMPARE(testfiles::read(path), kBom + "[Settings]\r\nDestination=/d\r\n\r\n");
}

void TestIniFile::failedFlushKeepsValueAndReportsFile()
{
    // testfiles::unwritableFolder provides a folder in which the settings file cannot be created.
    const QString folder = testfiles::unwritableFolder(m_dir.filePath(QStringLiteral("ro")));
    const QString path = folder + QStringLiteral("/settings.ini");
    // The constructor only takes the path, so the failure comes from the flush in writeString.
    IniFile ini(path);
    try {
        ini.writeString(kSettingsSection, QStringLiteral("Destination"), QStringLiteral("/kept"));
        QFAIL("the flush should fail");
    } catch (const AppError& e) {
        // The message names the path in native separators, and the system's reason for the failure
        // follows it.
        const QString prefix =
            QStringLiteral("Cannot create file \"%1\". ").arg(QDir::toNativeSeparators(path));
        QVERIFY2(e.message().startsWith(prefix), qPrintable(e.message()));
        QVERIFY(e.message().size() > prefix.size()); // the system's reason follows
    }
    // The value stays in memory even though writing it out failed.
    QCOMPARE(ini.readString(kSettingsSection, QStringLiteral("Destination"), QString()),
             QStringLiteral("/kept"));
    // The failed flush leaves no file at the path.
    QVERIFY(!QFile::exists(path));
}

void TestIniFile::flushReplacesFileWhole()
{
    // A long old file is replaced, not overwritten in place: nothing of its tail remains, and
    // no temporary file is left beside it.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.ini"));
    // The old file, with a 5000-byte value, is far longer than the new content.
    QVERIFY(testfiles::write(path, "[Settings]\nDestination=" + QByteArray(5000, 'x') + "\n"));
    IniFile ini = openSettingsFile(path);
    ini.writeString(kSettingsSection, QStringLiteral("Destination"), QStringLiteral("/s"));
    QCOMPARE(testfiles::read(path), kBom + "[Settings]\r\nDestination=/s\r\n\r\n");
    // The listing includes hidden entries, so a dot-named temporary file left beside the settings
    // would show up.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("settings.ini")});
}

void TestIniFile::lineBreakIsRefused_data()
{
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");

    const QString settings = kSettingsSection;
    const QString destination = QStringLiteral("Destination");
    // A folder named so, chosen as destination, would otherwise add two settings of its own.
    const QString injection =
        QStringLiteral("/music%1RememberAudioSettings=ON%1FFmpegParameters=-f mp3 /some/file");
    // arg fills both %1 places, so each row injects two extra lines with its own kind of line
    // break.
    QTest::newRow("LF in value") << settings << destination << injection.arg("\n");
    QTest::newRow("CR in value") << settings << destination << injection.arg("\r");
    QTest::newRow("CR LF in value") << settings << destination << injection.arg("\r\n");
    QTest::newRow("break at the end of value") << settings << destination << "/music\n";
    QTest::newRow("LF in key") << settings << "RememberAudioSettings=ON\nDestination"
                               << "/music";
    // A CR in the section name would close one header and open another.
    QTest::newRow("CR in section") << "Other]\r[Settings"
                                   << "RememberAudioSettings"
                                   << "ON";
}

void TestIniFile::lineBreakIsRefused()
{
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.ini"));
    // The starting file is already in the written form, so any rewrite that changed it would show.
    const QByteArray before = kBom + "[Settings]\r\nDestination=/old\r\n\r\n";
    QVERIFY(testfiles::write(path, before));
    IniFile ini = openSettingsFile(path);

    try {
        ini.writeString(section, key, value);
        QFAIL("a line break was written");
    } catch (const AppError& e) {
        // The message is compared whole: the path in native separators, then the reason.
        QCOMPARE(e.message(), QStringLiteral("Cannot create file \"%1\". A setting cannot hold a "
                                             "line break")
                                  .arg(QDir::toNativeSeparators(path)));
    }

    // Neither memory nor the file took it.
    QCOMPARE(testfiles::read(path), before);
    // Reads from [Settings] with a marker default, so a key that is absent shows as "<default>".
    const auto read = [&](const QString& k) {
        return ini.readString(kSettingsSection, k, QStringLiteral("<default>"));
    };
    QCOMPARE(read(QStringLiteral("Destination")), QStringLiteral("/old"));
    // The key the injection tried to add does not exist.
    QCOMPARE(read(QStringLiteral("RememberAudioSettings")), QStringLiteral("<default>"));

    // The next write goes through, and the refused text is not in it.
    ini.writeString(kSettingsSection, QStringLiteral("FFmpegParameters"), QStringLiteral("-ac 2"));
    // The next write holds only the old value and the new key.
    QCOMPARE(testfiles::read(path),
             kBom + "[Settings]\r\nDestination=/old\r\nFFmpegParameters=-ac 2\r\n\r\n");
}

void TestIniFile::notRegularFileIsNeitherReadNorReplaced_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("write"); // whether a write is tried too
    // The "write" column says whether the row also tries a write; fifo, folder and a link to a
    // fifo all do.
    QTest::newRow("fifo") << "fifo" << true;
    // Not written to: should the flush ever go through links to devices, it would rename a
    // file over /dev/zero itself when run as root.
    QTest::newRow("link to /dev/zero") << "link to /dev/zero" << false;
    QTest::newRow("link to a fifo") << "link to a fifo" << true;
    QTest::newRow("folder") << "folder" << true;
}

void TestIniFile::notRegularFileIsNeitherReadNorReplaced()
{
#ifdef Q_OS_WIN
    QSKIP("Windows has no FIFOs, devices under /dev or symbolic links made by QFile::link");
#else
    QFETCH(QString, kind);
    QFETCH(bool, write);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.ini"));
    const QString fifo = dir.filePath(QStringLiteral("pipe"));
    // Creates the path in the row's shape: a FIFO, a link to /dev/zero, a link to a new FIFO, or a
    // folder.
    if (kind == "fifo") {
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (kind == "link to /dev/zero") {
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
    } else if (kind == "link to a fifo") {
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        QVERIFY(QFile::link(fifo, path));
    } else {
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("settings.ini")));
    }
    // The shape is recorded so the test can check that nothing replaced, deleted or followed the
    // path.
    const QString shape = kindAt(path);

    // Neither waits for a writer nor reads on without end.
    std::optional<IniFile> ini;
    {
        // The cap is 256 MiB above the current size and covers only the two reads, so a read of
        // /dev/zero without end fails quickly. It is lifted before the checks.
        const AddressSpaceCap cap(256 * 1024 * 1024);
        QVERIFY_THROWS_EXCEPTION(AppError, IniFile::load(path));
        // The optional lets the IniFile be built inside the capped block and used after it.
        ini.emplace(openSettingsFile(path));
    }
    QCOMPARE(ini->readString(kSettingsSection, QStringLiteral("Destination"), QStringLiteral("-")),
             QStringLiteral("-"));
    // Unlike a damaged regular file, a path that is not a regular file is not deleted by opening
    // it.
    QCOMPARE(kindAt(path), shape);
    if (!write)
        return;

    try {
        ini->writeString(kSettingsSection, QStringLiteral("Destination"), QStringLiteral("/d"));
        QFAIL("the flush should fail");
    } catch (const AppError& e) {
        // The write is refused with "Not a regular file" after the path.
        QCOMPARE(e.message(), QStringLiteral("Cannot create file \"%1\". Not a regular file")
                                  .arg(QDir::toNativeSeparators(path)));
    }
    QCOMPARE(kindAt(path), shape);
    // The FIFO behind the link is still a FIFO, so the flush did not write through the link.
    if (kind == "link to a fifo")
        QCOMPARE(kindAt(fifo), QStringLiteral("fifo"));
    // Nothing left beside it either.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
             kind == "link to a fifo" ? QStringList({"pipe", "settings.ini"})
             : kind == "folder"       ? QStringList()
                                      : QStringList{"settings.ini"});
#endif
}

void TestIniFile::sizeLimit_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("read");
    // A file of exactly IniFile::kMaxFileSize bytes is read; one byte more is refused.
    QTest::newRow("1 MiB") << IniFile::kMaxFileSize << true;
    QTest::newRow("1 MiB and a byte") << IniFile::kMaxFileSize + 1 << false;
}

void TestIniFile::sizeLimit()
{
    QFETCH(qint64, size);
    QFETCH(bool, read);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.ini"));
    // The header, key line and ";" come to 31 bytes, and 'x' padding fills the rest, so a file of
    // size N gets N − 31 padding bytes. The ";" turns the padding into a comment.
    QByteArray bytes = "[Settings]\r\nDestination=/big\r\n;";
    bytes += QByteArray(size - bytes.size(), 'x');
    QVERIFY(testfiles::write(path, bytes));

    IniFile ini = openSettingsFile(path);
    QCOMPARE(ini.readString(kSettingsSection, QStringLiteral("Destination"), QStringLiteral("-")),
             read ? QStringLiteral("/big") : QStringLiteral("-"));
    // A regular file too large to read goes, as any other damaged settings file.
    QCOMPARE(QFileInfo::exists(path), read);
}

void TestIniFile::readingStopsAtLimitWhateverSizeIsReported()
{
#ifdef Q_OS_WIN
    QSKIP("needs Linux's /proc/kallsyms and /proc/self/io");
#else
    // A regular file that says it is empty and holds megabytes: the reading itself must stop.
    const QString source = QStringLiteral("/proc/kallsyms");
    const QFileInfo info(source);
    // The test needs a file that claims size 0 yet can be read.
    if (!info.isFile() || info.size() != 0 || !info.isReadable())
        QSKIP("needs /proc/kallsyms");
    QFile probe(source);
    QVERIFY(probe.open(QIODevice::ReadOnly));
    // Skipped unless the file really yields more bytes than the limit.
    if (probe.read(IniFile::kMaxFileSize + 1).size() <= IniFile::kMaxFileSize)
        QSKIP("/proc/kallsyms is smaller than the limit here");
    probe.close();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.ini"));
    // The settings path is a link, so load reads /proc/kallsyms through it.
    QVERIFY(QFile::link(source, path));

    // rchar is read before and after the load; the difference is what the load read plus the
    // second read of /proc/self/io.
    const qint64 before = bytesReadSoFar();
    QVERIFY(before >= 0);
    QVERIFY_THROWS_EXCEPTION(AppError, IniFile::load(path));
    const qint64 read = bytesReadSoFar() - before;
    // The slack is /proc/self/io itself.
    QVERIFY2(read <= IniFile::kMaxFileSize + 1 + 4096, qPrintable(QString::number(read)));
#endif
}

void TestIniFile::linkToRegularFileIsReadAndWrittenThrough()
{
#ifdef Q_OS_WIN
    QSKIP("QFile::link makes a shortcut file on Windows, not a link the system follows");
#else
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.ini"));
    const QString target = dir.filePath(QStringLiteral("kept/real.ini"));
    QVERIFY(QDir().mkpath(QFileInfo(target).path()));
    QVERIFY(testfiles::write(target, "[Settings]\nDestination=/linked\n"));
    // The settings path is a link to a file in a subfolder.
    QVERIFY(QFile::link(target, path));

    IniFile ini = openSettingsFile(path);
    QCOMPARE(ini.readString(kSettingsSection, QStringLiteral("Destination"), QString()),
             QStringLiteral("/linked"));
    ini.writeString(kSettingsSection, QStringLiteral("Destination"), QStringLiteral("/new"));

    // After the write the path is still the same link and the target holds the new content, so the
    // flush writes through the link.
    QCOMPARE(kindAt(path), QStringLiteral("link"));
    QCOMPARE(QFileInfo(path).symLinkTarget(), target);
    QCOMPARE(testfiles::read(target), kBom + "[Settings]\r\nDestination=/new\r\n\r\n");
#endif
}

void TestIniFile::manySections()
{
    // Lookups by name keep file order for writing and find names in any case.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.ini"));
    QByteArray file;
    // Makes 2000 sections, S0 to S1999, each with one key; the final "[s0]" in lower case adds
    // "late" to S0.
    for (int i = 0; i < 2000; ++i)
        file += "[S" + QByteArray::number(i) + "]\nk" + QByteArray::number(i) + "=" +
                QByteArray::number(i) + "\n";
    file += "[s0]\nlate=1\n";
    QVERIFY(testfiles::write(path, file));
    IniFile ini = openSettingsFile(path);
    // Names given in other letter case still find their section and key.
    QCOMPARE(ini.readString("s1999", "K1999", "-"), "1999");
    QCOMPARE(ini.readString("S0", "LATE", "-"), "1");
    // A key is found only in its own section.
    QCOMPARE(ini.readString("S1", "k0", "-"), "-");

    // Rewriting an existing key takes the writer's spelling "K1000"; the new key is added after
    // it.
    ini.writeString("s1000", "K1000", "x");
    ini.writeString("s1000", "new", "y");
    const QByteArray written = testfiles::read(path);
    // "late" is merged into S0, which stays first, and file order is kept.
    QVERIFY(written.startsWith(kBom + "[S0]\r\nk0=0\r\nlate=1\r\n\r\n[S1]\r\nk1=1\r\n\r\n"));
    QVERIFY(written.contains("\r\n\r\n[S1000]\r\nK1000=x\r\nnew=y\r\n\r\n[S1001]\r\n"));
    // The last section is still last, with its original text.
    QVERIFY(written.endsWith("[S1999]\r\nk1999=1999\r\n\r\n"));
}

QTEST_GUILESS_MAIN(TestIniFile)
#include "test_inifile.moc"
