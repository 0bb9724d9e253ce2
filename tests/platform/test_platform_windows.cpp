// The Windows sources of the platform layer on real files, processes and resources.

#include "core/apperror.h"
#include "core/versionrecord.h"
#include "platform/childprocess.h"
#include "platform/fileidentity.h"
#include "platform/folderlisting.h"
#include "platform/lockedfile.h"
#include "platform/openforwriting.h"
#include "platform/pathrules.h"
#include "platform/renamenoreplace.h"
#include "platform/renamereplacing.h"
#include "platform/sharedlibrary.h"
#include "platform/systemerror.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <windows.h>

namespace {

// Creates or truncates the file; true only when it opens and every byte is written.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    // A missing or unreadable file gives an empty array, so comparisons fail instead of raising.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A folder path longer than the classic 260 characters, made under root.
QString makeLongFolder(const QString& root)
{
    // Appends segments named after the current length until the path reaches 300 characters, e.g.
    // a root of 40 characters gets "/a-rather-long-folder-name-40" first; mkpath makes every
    // level, and an empty string signals failure.
    QString path = root;
    while (path.size() < 300)
        path += QStringLiteral("/a-rather-long-folder-name-%1").arg(path.size());
    return QDir().mkpath(path) ? path : QString();
}

} // namespace

class TestPlatformWindows : public QObject
{
    Q_OBJECT

private slots:
    void pathRules_data();
    void pathRules();
    void nameLengthsCountUtf16Units();
    void renamingNeverReplacesUnlessAsked();
    void fileIdentityTellsFilesApart();
    void foldersListNonAsciiAndLongPaths();
    void versionRecordComesFromTheResource();
    void aFileWithoutARecordRaisesASystemError();
    void lockedFilesAreWrittenRenamedButNotCleanedUp();
    void openForWritingSeesWriters();
    void sharedLibrariesByNameAndNeverFromTheCurrentFolder();
    void tiedChildrenRunInTheProgramsJob();
    void tiedChildrenEndWhenTheProgramIsKilled();
};

void TestPlatformWindows::pathRules_data()
{
    // Accepted are drive, UNC and long-path-prefix forms, relative dots, non-ASCII, and words that
    // only resemble device names; flagged are a colon after the drive part, < > " | ? *, control
    // characters, device names in any part with or without extension, and parts ending in a dot or
    // space.
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("invalid");
    QTest::newRow("drive and backslashes") << "C:\\Users\\me\\Music" << false;
    QTest::newRow("drive and slashes") << "C:/Users/me/Music" << false;
    QTest::newRow("network share") << "\\\\server\\share\\audio" << false;
    QTest::newRow("long-path prefix") << "\\\\?\\C:\\Music" << false;
    QTest::newRow("relative with dots") << "..\\audio\\.\\out" << false;
    QTest::newRow("non-ASCII") << QStringLiteral("C:\\Musik\\Überspielt ♪") << false;
    QTest::newRow("reserved-looking words") << "C:\\console\\com0\\lpt10\\nullish" << false;
    QTest::newRow("colon inside") << "C:\\a:b" << true;
    QTest::newRow("less than") << "C:\\a<b" << true;
    QTest::newRow("greater than") << "a>b" << true;
    QTest::newRow("quote") << "a\"b" << true;
    QTest::newRow("bar") << "a|b" << true;
    QTest::newRow("question mark") << "what?" << true;
    QTest::newRow("star") << "C:\\*.mp3" << true;
    QTest::newRow("tab") << "a\tb" << true;
    QTest::newRow("line break") << "a\nb" << true;
    QTest::newRow("CON") << "CON" << true;
    QTest::newRow("nul with extension, in a path") << "C:\\out\\nul.mp3\\x" << true;
    QTest::newRow("com1 lower case") << "D:/com1" << true;
    QTest::newRow("LPT9 with extension") << "LPT9.log" << true;
    QTest::newRow("aux with a space before the dot") << "aux .txt" << true;
    QTest::newRow("trailing dot") << "C:\\Music\\album." << true;
    QTest::newRow("trailing space") << "C:\\Music \\x" << true;
}

void TestPlatformWindows::pathRules()
{
    QFETCH(QString, path);
    QFETCH(bool, invalid);
    QCOMPARE(platform::hasInvalidPathCharacters(path), invalid);
}

void TestPlatformWindows::nameLengthsCountUtf16Units()
{
    QTemporaryDir dir;
    // The temporary folder's file system is expected to allow 255-unit names.
    QCOMPARE(platform::maxFileNameLength(dir.path()), 255);
    // Each of the two characters is one UTF-16 unit, giving 2.
    QCOMPARE(platform::fileNameLength(QStringLiteral("é♪")), 2);
    // Counted in UTF-8 this name would be too long to take a number; it is not. (Kept under 255
    // bytes all the same, so that Wine can make it on a Linux file system.)
    const QString name = QString(125, QChar(0x00E9)) + QStringLiteral(".mp3");
    // 125 units of é plus the 4 of ".mp3" make 129; in UTF-8 each é takes two bytes, so 250 + 4 =
    // 254 bytes.
    QCOMPARE(platform::fileNameLength(name), 129);
    QVERIFY(name.toUtf8().size() > 250);
    QVERIFY(writeFile(dir.filePath(name), "x"));
    QVERIFY(QFileInfo::exists(dir.filePath(name)));
}

void TestPlatformWindows::renamingNeverReplacesUnlessAsked()
{
    QTemporaryDir dir;
    const QString from = dir.filePath(QStringLiteral("quelle-ü.tmp"));
    const QString file = dir.filePath(QStringLiteral("taken.mp3"));
    const QString folder = dir.filePath(QStringLiteral("folder"));
    QVERIFY(writeFile(from, "new"));
    QVERIFY(writeFile(file, "old"));
    QVERIFY(QDir().mkdir(folder));

    int error = 0;
    // A refused rename leaves the taken file's contents in place.
    QVERIFY(!platform::renameNoReplace(from, file, &error));
    QCOMPARE(error, platform::kErrorNameTaken);
    QCOMPARE(readFile(file), QByteArray("old"));
    error = 0;
    // A folder's name counts as taken too.
    QVERIFY(!platform::renameNoReplace(from, folder, &error));
    QCOMPARE(error, platform::kErrorNameTaken);
    // A missing source reports kErrorNotFound, and systemErrorMessage gives text for that code.
    QVERIFY(!platform::renameNoReplace(dir.filePath("missing"), dir.filePath("x"), &error));
    QCOMPARE(error, platform::kErrorNotFound);
    QVERIFY(!platform::systemErrorMessage(error).isEmpty());

    // A free name, also past 260 characters.
    const QString longFolder = makeLongFolder(dir.path());
    QVERIFY(!longFolder.isEmpty());
    const QString target = longFolder + QStringLiteral("/Ziel ♪.mp3");
    // Works past 260 characters and with non-ASCII names; the source name is gone afterwards.
    QVERIFY(platform::renameNoReplace(from, target, &error));
    QCOMPARE(readFile(target), QByteArray("new"));
    QVERIFY(!QFileInfo::exists(from));

    // Replacing swaps the contents under the name.
    QVERIFY(platform::renameReplacing(target, file, &error));
    QCOMPARE(readFile(file), QByteArray("new"));
    // target no longer exists after the replacing rename, so a second one reports kErrorNotFound.
    QVERIFY(!platform::renameReplacing(target, file, &error));
    QCOMPARE(error, platform::kErrorNotFound);
}

void TestPlatformWindows::fileIdentityTellsFilesApart()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("clip ü.mp4"));
    QVERIFY(writeFile(file, "12345"));
    const QString link = dir.filePath(QStringLiteral("second name.mp4"));
    // CreateHardLinkW takes the new name first and the existing file second, both as native wide
    // paths.
    QVERIFY(::CreateHardLinkW(
        reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(link).utf16()),
        reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(file).utf16()), nullptr));
    // Same size and contents as file, so isSameFile must tell files apart by identity, not
    // content.
    const QString other = dir.filePath(QStringLiteral("other.mp4"));
    QVERIFY(writeFile(other, "12345"));

    const platform::FileIdentity identity = platform::fileIdentity(file);
    QVERIFY(identity.exists);
    QVERIFY(identity.regular);
    QCOMPARE(identity.size, 5);
    const qint64 modifiedMs = QFileInfo(file).lastModified().toMSecsSinceEpoch();
    // The nanosecond time is cut to milliseconds and may differ from Qt's by 1 through rounding.
    QVERIFY(qAbs(identity.modifiedNs / 1000000 - modifiedMs) <= 1);
    QVERIFY(platform::isSameFile(file, link));
    // An upper-case native spelling names the same file on the usual case-insensitive Windows file
    // system.
    QVERIFY(platform::isSameFile(file, QDir::toNativeSeparators(file).toUpper()));
    QVERIFY(!platform::isSameFile(file, other));
    QVERIFY(!platform::isSameFile(file, dir.filePath("missing")));

    const platform::FileIdentity folder = platform::fileIdentity(dir.path());
    QVERIFY(folder.exists);
    QVERIFY(!folder.regular);
    QVERIFY(!platform::fileIdentity(dir.filePath("missing")).exists);
}

void TestPlatformWindows::foldersListNonAsciiAndLongPaths()
{
    QTemporaryDir dir;
    const QString japanese = QStringLiteral("日本語の動画.mp4");
    const QString german = QStringLiteral("Ordner ß");
    QVERIFY(writeFile(dir.filePath(japanese), "x"));
    QVERIFY(writeFile(dir.filePath(QStringLiteral(".hidden")), "x"));
    QVERIFY(QDir().mkdir(dir.filePath(german)));

    const platform::FolderListing listing = platform::listFolder(dir.path());
    QVERIFY2(listing.opened, qPrintable(listing.failure));
    // Three entries, so listFolder keeps names starting with a dot.
    QCOMPARE(listing.entries.size(), 3);
    for (const platform::FolderEntry& entry : listing.entries) {
        QVERIFY(entry.validUtf8);
        // Only the German-named folder is a folder; the other two entries are regular files.
        QCOMPARE(entry.isFolder, entry.name == german);
        QCOMPARE(entry.isRegularFile, entry.name != german);
        QVERIFY(QFileInfo::exists(dir.filePath(entry.name)));
    }
    // The same folder by another spelling is the same folder.
    const platform::FolderListing again =
        platform::listFolder(QDir::toNativeSeparators(dir.path()) + QLatin1Char('\\'));
    QVERIFY(again.opened);
    QVERIFY(again.id == listing.id);
    QVERIFY(!(platform::listFolder(dir.filePath(german)).id == listing.id));

    const QString longFolder = makeLongFolder(dir.path());
    QVERIFY(!longFolder.isEmpty());
    // Over 300 characters is not too long for these functions.
    QVERIFY(!platform::isPathTooLong(longFolder));
    QVERIFY(writeFile(longFolder + QStringLiteral("/tief ♪.mkv"), "x"));
    const platform::FolderListing deep = platform::listFolder(longFolder);
    QVERIFY2(deep.opened, qPrintable(deep.failure));
    QCOMPARE(deep.entries.size(), 1);
    QCOMPARE(deep.entries.first().name, QStringLiteral("tief ♪.mkv"));

    const platform::FolderListing missing = platform::listFolder(dir.filePath("missing"));
    QVERIFY(!missing.opened);
    QVERIFY(!missing.failure.isEmpty());
    // A file's path does not open as a folder.
    QVERIFY(!platform::listFolder(dir.filePath(japanese)).opened);
    // 33000 characters lie beyond the roughly 32767-character limit of extended Windows paths.
    QVERIFY(platform::isPathTooLong(QStringLiteral("C:/") + QString(33000, QLatin1Char('a'))));
}

void TestPlatformWindows::versionRecordComesFromTheResource()
{
    // This test program carries the program's own version resource, made by windres.
    const QString self = QCoreApplication::applicationFilePath();
    const VersionRecord record = readVersionRecord(self);
    QCOMPARE(record.companyName, QStringLiteral(TW_COMPANY));
    QCOMPARE(record.productName, QStringLiteral(TW_PRODUCT));
    QCOMPARE(record.fileDescription, QStringLiteral(TW_PRODUCT));
    QCOMPARE(record.internalName, QStringLiteral(TW_PRODUCT));
    QCOMPARE(record.fileVersion, QStringLiteral(TW_VERSION));
    QCOMPARE(record.productVersion, QStringLiteral(TW_VERSION));
    QCOMPARE(record.originalFileName, QStringLiteral(TW_ORIGINAL_FILENAME));
    QCOMPARE(record.legalCopyright, QStringLiteral(TW_COMPANY));
    QCOMPARE(record.comments, QStringLiteral(TW_COMPANY));
    const QStringList numbers = QStringLiteral(TW_VERSION).split(QLatin1Char('.'));
    // Major sits in the upper 16 bits and minor in the lower ones (<< binds tighter than |), so
    // "2.5.1" would give 2 << 16 | 5 = 131077.
    QCOMPARE(readFixedFileVersion(self), numbers[0].toUInt() << 16 | numbers[1].toUInt());
}

void TestPlatformWindows::aFileWithoutARecordRaisesASystemError()
{
    QTemporaryDir dir;
    const QString text = dir.filePath("plain.exe");
    QVERIFY(writeFile(text, "not a program"));
    // Both a file that is not a program and a missing file must raise.
    for (const QString& path : {text, dir.filePath("missing.exe")}) {
        try {
            readVersionRecord(path);
            QFAIL("no error raised");
        } catch (const SystemError& error) {
            QVERIFY(error.code() != 0);
            // The code must be non-zero and its message must include "Code: N.".
            QVERIFY(QString::fromUtf8(error.what())
                        .contains(QStringLiteral("Code: %1.").arg(error.code())));
        }
        // readFixedFileVersion raises nothing and gives 0xFFFFFFFF instead.
        QCOMPARE(readFixedFileVersion(path), 0xFFFFFFFFu);
    }
}

void TestPlatformWindows::lockedFilesAreWrittenRenamedButNotCleanedUp()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral(".out ♪.tonewright-abcd1234.mp3"));
    platform::LockedFile file;
    int error = 0;
    QVERIFY(file.create(path, &error));
    QVERIFY(file.isHeld());
    // Its owner (and FFmpeg) write it while it is held; another run's clean-up leaves it.
    QVERIFY(writeFile(path, "written by FFmpeg"));
    QVERIFY(!platform::removeIfUnlocked(path));
    QCOMPARE(readFile(path), QByteArray("written by FFmpeg"));
    QVERIFY(platform::syncFile(path, &error));

    platform::LockedFile second;
    // A second create on a held name fails with kErrorNameTaken and leaves that object holding
    // nothing.
    QVERIFY(!second.create(path, &error));
    QCOMPARE(error, platform::kErrorNameTaken);
    QVERIFY(!second.isHeld());

    // Its owner gives it its final name while it is held.
    const QString final = dir.filePath(QStringLiteral("out ♪.mp3"));
    QVERIFY(platform::renameNoReplace(path, final, &error));
    QCOMPARE(readFile(final), QByteArray("written by FFmpeg"));
    // The lock moved with the file to its new name, so clean-up still refuses it there.
    QVERIFY(!platform::removeIfUnlocked(final));
    file.release();
    QVERIFY(!file.isHeld());
    QVERIFY(platform::removeIfUnlocked(final));
    QVERIFY(!QFileInfo::exists(final));

    // Folders are never removed; missing ones are told.
    QVERIFY(QDir().mkdir(dir.filePath("folder")));
    QVERIFY(!platform::removeIfUnlocked(dir.filePath("folder")));
    QVERIFY(QFileInfo(dir.filePath("folder")).isDir());
    // syncFolder succeeds on an existing folder and reports kErrorNotFound for a missing one.
    QVERIFY(platform::syncFolder(dir.path(), &error));
    QVERIFY(!platform::syncFolder(dir.filePath("missing"), &error));
    QCOMPARE(error, platform::kErrorNotFound);
}

void TestPlatformWindows::openForWritingSeesWriters()
{
    QTemporaryDir dir;
    const QString written = dir.filePath(QStringLiteral("written ü.mp4"));
    const QString both = dir.filePath("both.mp4");
    const QString read = dir.filePath("read.mp4");
    const QString closed = dir.filePath("closed.mp4");
    for (const QString& name : {written, both, read, closed})
        QVERIFY(writeFile(name, "data"));
    QFile writer(written);
    QVERIFY(writer.open(QIODevice::WriteOnly | QIODevice::Append));
    QFile reader(read);
    QVERIFY(reader.open(QIODevice::ReadOnly));
    QFile readWriter(both);
    QVERIFY(readWriter.open(QIODevice::ReadWrite));
    const QStringList all{written, both, read, closed, dir.filePath("missing.mp4")};

    // The missing file is left out, and the read-only file does not count.
    QCOMPARE(platform::filesOpenForWriting(all), (QSet<QString>{written, both}));
    // The look leaves the writers writing.
    QVERIFY(writer.write("more") == 4 && writer.flush());
    writer.close();
    readWriter.close();
    QCOMPARE(platform::filesOpenForWriting(all), QSet<QString>());
}

void TestPlatformWindows::sharedLibrariesByNameAndNeverFromTheCurrentFolder()
{
    // The file name is built as the base name, a dash, the major number and ".dll".
    QCOMPARE(platform::sharedLibraryFileName(QStringLiteral("avutil"), 57),
             QStringLiteral("avutil-57.dll"));
    // The path comes back as UTF-8 bytes with its forward slashes kept.
    QCOMPARE(platform::pathForCLibrary(QStringLiteral("C:/Vidéos/♪.mp4")),
             QByteArray("C:/Vid\xc3\xa9os/\xe2\x99\xaa.mp4"));

    const platform::SharedLibrary kernel(QStringLiteral("kernel32.dll"));
    QVERIFY2(kernel.isLoaded(), qPrintable(kernel.error()));
    // symbol gives a non-null address for a real export and null for an unknown name.
    QVERIFY(kernel.symbol("GetTickCount64"));
    QVERIFY(!kernel.symbol("no_such_function_here"));

    // A library planted in the current folder is not found there.
    QTemporaryDir dir;
    const QString planted = dir.filePath("tonewright-planted-1.dll");
    // A real system library, so the copy is loadable by its full path.
    QVERIFY(QFile::copy(QStringLiteral("C:/windows/system32/version.dll"), planted));
    const QString before = QDir::currentPath();
    // The current folder is changed only around constructing fromHere and restored before any
    // check, so a failing check cannot leave it changed.
    QVERIFY(QDir::setCurrent(dir.path()));
    const platform::SharedLibrary fromHere(QStringLiteral("tonewright-planted-1.dll"));
    QVERIFY(QDir::setCurrent(before));
    QVERIFY(!fromHere.isLoaded());
    // The error message names the library that was not found.
    QVERIFY(fromHere.error().contains(QStringLiteral("tonewright-planted-1.dll")));
    QVERIFY(!fromHere.symbol("GetFileVersionInfoW"));
    // By its full path it loads, so the refusal above was the search's. (Let go again, so that
    // the folder can be removed.)
    const HMODULE byPath =
        ::LoadLibraryW(reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(planted).utf16()));
    QVERIFY(byPath);
    ::FreeLibrary(byPath);
    // Gives the owner write permission on the copy, so it can be deleted with the temporary
    // folder.
    QVERIFY(QFile(planted).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
}

void TestPlatformWindows::tiedChildrenRunInTheProgramsJob()
{
    QProcess child;
    // Tied before start, so the child runs under the program's rules from its first moment.
    platform::tieToProgram(child);
    bool inJob = false;
    // Checks while the child is Running; IsProcessInJob with a null job asks whether it is in any
    // job at all.
    QObject::connect(&child, &QProcess::stateChanged, [&](QProcess::ProcessState state) {
        if (state != QProcess::Running)
            return;
        const HANDLE process =
            ::OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, DWORD(child.processId()));
        BOOL result = FALSE;
        inJob = process && ::IsProcessInJob(process, nullptr, &result) && result;
        if (process)
            ::CloseHandle(process);
    });
    // This test program, asked only for its test names, ends at once on its own.
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("-functions")});
    QVERIFY(child.waitForFinished(60000));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
    QVERIFY(inJob);
    // The output lists this slot's name, showing the child really ran as this program listing its
    // tests.
    QVERIFY(child.readAllStandardOutput().contains("tiedChildrenRunInTheProgramsJob"));
}

void TestPlatformWindows::tiedChildrenEndWhenTheProgramIsKilled()
{
    // A copy of this program that ties a child to itself and then waits to be killed.
    QProcess holder;
    // Plays the --hold-child role of playRole.
    holder.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--hold-child")});
    QVERIFY(holder.waitForReadyRead(60000));
    // The holder's first line is its child's process id; toULong gives 0 when it is not a number.
    const DWORD childId = holder.readLine().trimmed().toULong();
    QVERIFY(childId != 0);
    const HANDLE child = ::OpenProcess(SYNCHRONIZE, FALSE, childId);
    QVERIFY(child);
    // A zero timeout shows the child still running before the kill.
    QCOMPARE(::WaitForSingleObject(child, 0), DWORD(WAIT_TIMEOUT));
    // Ends the holder outright, without running any of its own code, so only its tie can end the
    // child.
    holder.kill();
    QVERIFY(holder.waitForFinished(60000));
    // Killed outright, the holder took its child along.
    const DWORD ended = ::WaitForSingleObject(child, 60000);
    ::CloseHandle(child);
    // WAIT_OBJECT_0 means the child ended within the 60 seconds.
    QCOMPARE(ended, DWORD(WAIT_OBJECT_0));
}

// The roles a copy of this program plays for the child-process tests.
int playRole(const QString& role, int argc, char** argv)
{
    // The child role: sleeps two minutes without a Qt application, long enough to outlast the
    // test's waits.
    if (role == QLatin1String("--sleep")) {
        ::Sleep(120000);
        return 0;
    }
    // Any other role is the holder: it starts a sleeping child tied to itself, prints its id and
    // sleeps.
    QCoreApplication app(argc, argv);
    QProcess child;
    platform::tieToProgram(child);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--sleep")});
    if (!child.waitForStarted(60000))
        return 1;
    // processId is a qint64, hence %lld; the flush makes waitForReadyRead in the parent see the
    // line at once.
    std::printf("%lld\n", child.processId());
    std::fflush(stdout);
    ::Sleep(120000);
    return 0;
}

int main(int argc, char** argv)
{
    // Roles are handled before QTest, so their arguments are never read as test options.
    if (argc > 1 && (qstrcmp(argv[1], "--sleep") == 0 || qstrcmp(argv[1], "--hold-child") == 0))
        return playRole(QString::fromLatin1(argv[1]), argc, argv);
    QCoreApplication app(argc, argv);
    TestPlatformWindows test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_platform_windows.moc"
