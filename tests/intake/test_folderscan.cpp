/*
 * Tests the media-file helpers. `isMediaFileName` and `isMediaExtension` fold case only for ASCII
 * letters, and `compareNamesNaturally` compares digit runs by value, ignores case until a full
 * tie, and treats non-ASCII digits as plain characters. Most rows test `scanFolder`, which appends
 * media paths depth-first in natural order to a caller's list and returns a `FolderScanReport`
 * naming what it skipped. It also polls an optional stop callback, follows folder links without
 * going round a cycle, and takes only regular files. The last test checks that `mediaExtensions`
 * and `mediaFileFilter` agree with the local extension list. Tests that need FIFOs, sockets, raw
 * byte names, links or another user run only on POSIX systems.
 */
#include "intake/folderscan.h"
#include "testfiles.h"

#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <climits>
#ifndef Q_OS_WIN
#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

// What people keep video and sound in, whatever made it: cameras, phones, discs, recorders.
const QStringList kExtensions = {".mp4",  ".mkv",  ".avi",  ".mpg",  ".mpeg", ".mov", ".wmv",
                                 ".flv",  ".mp3",  ".webm", ".wma",  ".wav",  ".m4a", ".f4v",
                                 ".flac", ".m4v",  ".mts",  ".m2ts", ".ts",   ".3gp", ".ogv",
                                 ".ogg",  ".opus", ".aac",  ".mka",  ".vob"};

} // namespace

class TestFolderScan : public QObject
{
    Q_OBJECT

private slots:
    void mediaNames_data();
    void mediaNames();
    void extensionsMatch_data();
    void extensionsMatch();
    void namesCompareNaturally_data();
    void namesCompareNaturally();
    void scanFindsMediaFilesDepthFirst_data();
    void scanFindsMediaFilesDepthFirst();
    void folderEntriesComeInNaturalOrder();
    void namesThatAreNotUtf8AreCountedNotListed();
    void scanStopsWhenAsked();
    void onlyRegularFilesAreTaken();
    void folderLinksAreFollowedButNotRoundACycle();
    void unreadableFolderGivesNothing_data();
    void unreadableFolderGivesNothing();
    void unreadableFoldersAreReported();
    void pathsTooLongAreReported();
    void filterListsEveryMediaExtension();
};

void TestFolderScan::mediaNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("supported");
    // Each extension is tried both in lower case and all in capitals.
    for (const QString& ext : kExtensions) {
        QTest::addRow("clip%s", qPrintable(ext)) << "clip" + ext << true;
        QTest::addRow("CLIP%s", qPrintable(ext.toUpper())) << "CLIP" + ext.toUpper() << true;
    }
    QTest::newRow("mixed case") << "Song.FlAc" << true;
    // A name that is nothing but the extension still counts as media.
    QTest::newRow("only the extension") << ".mp4" << true;
    QTest::newRow("no dot") << "mp4" << false;
    QTest::newRow("second extension") << "clip.mp4.txt" << false;
    QTest::newRow("near miss") << "clip.m4" << false;
    // Names are not trimmed, so a trailing space makes the extension "mp4 ".
    QTest::newRow("trailing space") << "clip.mp4 " << false;
    QTest::newRow("extension inside a word") << "podcasts" << false;
    QTest::newRow("not media") << "clip.srt" << false;
    // The Kelvin sign lower-cases to 'k' in Unicode, which would make this ".mkv".
    QTest::newRow("Kelvin sign") << QString("CLIP.M") + QChar(0x212A) + "V" << false;
    // Full-width M, P and 4 are not folded to ASCII, so this is not ".mp4".
    QTest::newRow("full-width letters")
        << QString("clip.") + QChar(0xFF2D) + QChar(0xFF30) + QChar(0xFF14) << false;
}

void TestFolderScan::mediaNames()
{
    QFETCH(QString, name);
    QFETCH(bool, supported);
    QCOMPARE(isMediaFileName(name), supported);
}

void TestFolderScan::extensionsMatch_data()
{
    QTest::addColumn<QString>("extension");
    QTest::addColumn<bool>("supported");
    QTest::newRow("small") << ".mp4" << true;
    QTest::newRow("capitals") << ".FLAC" << true;
    QTest::newRow("no dot") << "mp4" << false;
    // `isMediaExtension` takes only an extension: a dot and a listed suffix, with no name before
    // it.
    QTest::newRow("a name before it") << "clip.mp4" << false;
    QTest::newRow("longer") << ".mp4x" << false;
    QTest::newRow("Kelvin sign") << QString(".M") + QChar(0x212A) + "V" << false;
}

void TestFolderScan::extensionsMatch()
{
    QFETCH(QString, extension);
    QFETCH(bool, supported);
    QCOMPARE(isMediaExtension(extension), supported);
}

void TestFolderScan::namesCompareNaturally_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("order"); // of a against b
    const auto row = [](const char* what, const QString& a, const QString& b, int order) {
        QTest::newRow(what) << a << b << order;
    };
    row("numbers by value", "clip 2", "clip 10", -1);
    row("letter case ignored", "clip 2", "Clip 3", -1);
    row("then the number", "Clip 3", "clip 10", -1);
    row("number inside", "a9b", "a10b", -1);
    // Both runs are 7, so plain character order breaks the tie: '0' sorts before '7'.
    row("leading zeros tie, then plain order", "007", "7", -1);
    row("leading zeros, longer run", "007", "08", -1);
    // Both runs are zero, and in plain order "0" is a prefix of "00", so "clip 00" comes second.
    row("zero against zeros", "clip 00", "clip 0", 1);
    // Both numbers are past the 64-bit range of about 1.8e19; 20 nines must still sort before a
    // 21-digit run.
    row("beyond 64 bits", "take 99999999999999999999", "take 100000000000000000000", -1);
    row("only case differs", "Clip", "clip", -1);
    row("same name", "clip 2.mp4", "clip 2.mp4", 0);
    row("shorter first", "clip", "clip 2", -1);
    // At the second character, a digit is compared as a character against '-', and the row expects
    // the digit to sort after it.
    row("number against a character", "a1", "a-1", 1);
    row("end of number against a letter", "x1.mp4", "x1a.mp4", -1);
    // Case is ignored, so 'a' before 'b' decides; case matters only once everything else ties.
    row("case before number", "B 10", "a 2", 1);
    row("accented capital", "Äpfel", "äpfel", -1);
    // Folded alike, the words tie, so 10 against 2 decides.
    row("accented, numbers decide", "Ärger 10", "ärger 2", 1);
    row("Cyrillic", "видео 2", "Видео 10", -1);
    // Final sigma ς and capital Σ must fold to the same letter.
    row("Greek final sigma", "οδος 3", "ΟΔΟΣ 20", -1);
    // Outside the first plane too: a small and a capital Deseret letter fold alike.
    row("surrogate pairs", QString::fromUtf8("\xF0\x90\x90\xA8 5"),
        QString::fromUtf8("\xF0\x90\x90\x80 40"), -1);
    row("beyond ASCII after z", "zebra", "éclair", -1);
    // U+0662 (Arabic-Indic two) is not read as a number; as a character it sorts after the ASCII
    // digit 1.
    row("non-ASCII digits are characters", "a٢", "a10", 1);
}

void TestFolderScan::namesCompareNaturally()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, order);
    const auto sign = [](int v) {
        // Maps any result to -1, 0 or 1, since only the sign is expected.
        return (v > 0) - (v < 0);
    };
    QCOMPARE(sign(compareNamesNaturally(a, b)), order);
    // Swapping the arguments must flip the sign.
    QCOMPARE(sign(compareNamesNaturally(b, a)), -order);
}

void TestFolderScan::scanFindsMediaFilesDepthFirst_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::newRow("plain folder") << "";
    // A trailing separator must not produce doubled slashes in the listed paths.
    QTest::newRow("trailing separator") << "/";
}

void TestFolderScan::scanFindsMediaFilesDepthFirst()
{
    QFETCH(QString, suffix);
    QTemporaryDir dir;
    const QString root = dir.path();
    // In the order expected: each folder by name, hidden names included, a subfolder's files
    // where its name sorts. gone.mp4 is a dangling link: no file, so it is left out.
    const QStringList media = {
        ".hid/h.wav",        ".hidden.mp3",       "movie.mp4/inner.mov", "Sub/.h.Mp3", "Sub/a.MKV",
        "Sub/deeper/d.flac", "Sub/deeper/e.webm", "Sub/deeper/f.m4a",    "top.mp4",    "Z.AVI"};
    const QStringList others = {"readme.txt", "Sub/note.txt", ".hid/x.doc", "Sub/clip.mp4.txt"};
    for (const QString& name : media + others)
        QVERIFY(testfiles::makeFile(root + '/' + name));
    // An empty folder adds nothing.
    QVERIFY(QDir().mkpath(root + "/empty"));
#ifndef Q_OS_WIN // QFile::link makes a shortcut file there, not a link
    QVERIFY(QFile::link(root + "/nowhere", root + "/gone.mp4"));
#endif

    // The scan appends, so "earlier" must stay first.
    QStringList results = {"earlier"};
    scanFolder(root + suffix, results);

    QStringList expected = {"earlier"};
    for (const QString& name : media)
        expected << root + '/' + name;
    QCOMPARE(results, expected);
}

void TestFolderScan::folderEntriesComeInNaturalOrder()
{
    QTemporaryDir dir;
    const QString root = dir.path();
    // Folders "B" and "clip 5" sort among the files by name, not after them.
    QStringList expected = {"007.mp3",
                            "7.mp3",
                            "a9b.mkv",
                            "a10b.mkv",
                            "B/b 2.mp4",
                            "B/b 10.mp4",
                            "clip 2.mp4",
                            "Clip 3.mp4",
                            "clip 5/x.mp4",
                            "clip 10.mp4",
                            QString("Äpfel.wav"),
                            QString("äpfel.wav"),
                            QString("Видео 2.avi"),
                            QString("видео 10.avi")};
#ifdef Q_OS_WIN
    // Names that differ only in case are one file there.
    expected.removeOne(QString("äpfel.wav"));
#endif
    // Made in reverse, so that creation order cannot pass for name order.
    for (auto it = expected.crbegin(); it != expected.crend(); ++it)
        QVERIFY(testfiles::makeFile(root + '/' + *it));

    QStringList results;
    scanFolder(root, results);
    QStringList relative;
    for (const QString& path : std::as_const(results))
        relative << path.mid(root.size() + 1);
    QCOMPARE(relative, expected);
}

void TestFolderScan::namesThatAreNotUtf8AreCountedNotListed()
{
#ifdef Q_OS_WIN
    QSKIP("Windows names are UTF-16: none can be invalid UTF-8");
#else
    QTemporaryDir dir;
    const testfiles::RawCleanup cleanup(dir.path());
    // Raw bytes, so names that are not valid UTF-8 can be built.
    const QByteArray root = QFile::encodeName(dir.path()) + '/';
    // Skipped and counted: media files and folders (plain or through a link).
    QVERIFY(testfiles::makeRawFile(root + "bad\xff.mp4"));
    QVERIFY(testfiles::makeRawFile(root + "over\xc0\xaflong.mkv"));
    QVERIFY(testfiles::makeRawFile(root + "surrogate\xed\xa0\x80.flac"));
    QVERIFY(testfiles::makeRawFolder(root + "folder\xfe"));
    QVERIFY(testfiles::makeRawFile(root + "folder\xfe/inside.mp4"));
    QVERIFY(testfiles::makeRawFolder(root + "plain"));
    QVERIFY(::symlink("plain", (root + "link\xff").constData()) == 0);
    // Skipped without a word: not media.
    QVERIFY(testfiles::makeRawFile(root + "notes\xff.txt"));
    // Listed: valid UTF-8, a byte order mark at the start included.
    QVERIFY(testfiles::makeRawFile(root + "caf\xc3\xa9.mp4"));
    QVERIFY(testfiles::makeRawFile(root + "plain/good.mp4"));
    // The literal is split in two because "\xbfb" would read the 'b' as part of the hex escape.
    QVERIFY(testfiles::makeRawFile(root + "\xef\xbb\xbf"
                                          "bom.mp4"));

    QStringList results;
    const FolderScanReport report = scanFolder(dir.path(), results);

    QCOMPARE(report.count(ScanSkip::Reason::NameNotUtf8), 5);
    QCOMPARE(report.skipped.size(), 5);
    QVERIFY(report.skipped[0].path.startsWith(dir.path() + '/'));
    QVERIFY(!report.stopped);
    // The byte order mark becomes U+FEFF, which sorts after the ASCII names.
    QCOMPARE(results,
             QStringList({dir.filePath(QString("café.mp4")), dir.filePath("plain/good.mp4"),
                          dir.filePath(QChar(0xFEFF) + QString("bom.mp4"))}));
    // Each listed path, turned back into bytes, must name a real file.
    for (const QString& path : std::as_const(results))
        QVERIFY2(QFileInfo::exists(path), qPrintable(path));
#endif
}

void TestFolderScan::scanStopsWhenAsked()
{
    QTemporaryDir dir;
    const QStringList entries = {"a.mp4", "b.txt", "sub/c.mp4", "sub/d.mkv", "sub/deeper/e.wav",
                                 "z.mp4"};
    for (const QString& name : entries)
        QVERIFY(testfiles::makeFile(dir.filePath(name)));
    // Six files and the two folders they sit in.
    const int entryCount = entries.size() + 2;

    // Asked at every entry when never told to stop.
    int calls = 0;
    QStringList results;
    FolderScanReport report = scanFolder(dir.path(), results, [&calls] {
        ++calls;
        return false;
    });
    // a.mp4, sub/c.mp4, sub/d.mkv, sub/deeper/e.wav and z.mp4; b.txt is not media.
    QCOMPARE(results.size(), 5);
    QVERIFY(!report.stopped);
    // At least once per entry; the scan may ask more often than that.
    QVERIFY2(calls >= entryCount, qPrintable(QString::number(calls)));
    const QStringList whole = results;

    // Told to stop after each number of entries, it stops there: a part of the whole, in order.
    for (int allowed = 0; allowed < calls; ++allowed) {
        int asked = 0;
        results.clear();
        // Returns true on call number `allowed` + 1, for example on the first call when `allowed`
        // is 0.
        report = scanFolder(dir.path(), results, [&asked, allowed] { return ++asked > allowed; });
        QVERIFY(report.stopped);
        // The scan must not ask again after the first true.
        QCOMPARE(asked, allowed + 1);
        QCOMPARE(results, whole.mid(0, results.size()));
        // Even a stop at the last question must leave at least one file unlisted.
        QVERIFY(results.size() < whole.size());
    }
}

void TestFolderScan::onlyRegularFilesAreTaken()
{
#ifdef Q_OS_WIN
    QSKIP("Windows has no FIFOs or Unix sockets in folders, and QFile::link makes shortcut files");
#else
    // Opening a FIFO or a device for reading waits for a writer that may never come.
    QTemporaryDir dir;
    const QString root = dir.path();
    QVERIFY(testfiles::makeFile(root + "/real.mp4"));
    // A link to a regular file is listed under the link's own path.
    QVERIFY(QFile::link(root + "/real.mp4", root + "/to-real.mkv"));
    QCOMPARE(::mkfifo(QFile::encodeName(root + "/pipe.mp4").constData(), 0644), 0);
    QVERIFY(QFile::link(root + "/pipe.mp4", root + "/to-pipe.mp4"));
    // A device file; opening it would never hit an end.
    QVERIFY(QFile::link("/dev/zero", root + "/device.wav"));
    QVERIFY(QFile::link(root + "/nowhere.mp4", root + "/dangling.mp4"));
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    QVERIFY(sock >= 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    const QByteArray socketPath = QFile::encodeName(root + "/socket.mp3");
    // `sun_path` is a fixed array, and the path must fit with its terminating NUL.
    QVERIFY(size_t(socketPath.size()) < sizeof(address.sun_path));
    qstrcpy(address.sun_path, socketPath.constData());
    // Binding creates the socket's entry in the folder.
    QCOMPARE(::bind(sock, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    ::close(sock);

    QStringList results;
    const FolderScanReport report = scanFolder(root, results);
    // The FIFO, both links to special files, the socket and the dangling link are all left out.
    QCOMPARE(results, QStringList({root + "/real.mp4", root + "/to-real.mkv"}));
    // Left out for their kind, like any other file that is not media.
    QCOMPARE(report.skipped.size(), 0);
#endif
}

void TestFolderScan::folderLinksAreFollowedButNotRoundACycle()
{
#ifdef Q_OS_WIN
    QSKIP("QFile::link makes shortcut files on Windows, not folder links");
#else
    QTemporaryDir dir;
    const QString root = dir.path();
    QVERIFY(testfiles::makeFile(root + "/a/x.mp4"));
    QVERIFY(testfiles::makeFile(root + "/b/y.mkv"));
    // "up" leads back to the root and "self" to a/ itself; both close a cycle.
    QVERIFY(QFile::link(root, root + "/a/up"));
    QVERIFY(QFile::link(".", root + "/a/self"));
    // Reaching a/ a second time without going round in a circle scans it again.
    QVERIFY(QFile::link("../a", root + "/b/toA"));

    QStringList results;
    scanFolder(root, results);
    // a/up and a/self are not entered, since each leads to a folder already on the path being
    // scanned; b/toA is entered because a/ is not one of b/'s ancestors.
    QCOMPARE(results, QStringList({root + "/a/x.mp4", root + "/b/toA/x.mp4", root + "/b/y.mkv"}));

    // Starting inside the link, the parent is no part of the chain yet, so it is entered once.
    results.clear();
    scanFolder(root + "/b/toA", results);
    // Here a/ is the start and `up` reaches the root, from where "a" and "b/toA" both lead back to
    // the start and are skipped; only b/y.mkv is new.
    QCOMPARE(results, QStringList({root + "/b/toA/up/b/y.mkv", root + "/b/toA/x.mp4"}));
#endif
}

void TestFolderScan::unreadableFolderGivesNothing_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("missing") << "missing";
    QTest::newRow("a file") << "clip.mp4";
}

void TestFolderScan::unreadableFolderGivesNothing()
{
    QFETCH(QString, name);
    QTemporaryDir dir;
    QVERIFY(testfiles::write(dir.filePath("clip.mp4"), "x"));
    QStringList results = {"earlier"};
    scanFolder(dir.filePath(name), results);
    // A missing path or a file as the root adds nothing.
    QCOMPARE(results, QStringList{"earlier"});
}

void TestFolderScan::unreadableFoldersAreReported()
{
#ifdef Q_OS_WIN
    QSKIP("takes a folder's permission bits away and scans as another user; Wine applies no access "
          "rights");
#else
    // An administrator reads any folder; the scan then runs in a child as the nobody user.
    QTemporaryDir dir;
    const QString root = dir.path();
    QVERIFY(testfiles::makeFile(root + "/a/one.mp4"));
    QVERIFY(testfiles::makeFile(root + "/b/closed/hidden.mp4"));
    QVERIFY(testfiles::makeFile(root + "/c/two.mp4"));
    // The root is opened to others so the unprivileged child can enter it; "closed" gets no
    // permissions at all.
    QCOMPARE(::chmod(QFile::encodeName(root).constData(), 0755), 0);
    QCOMPARE(::chmod(QFile::encodeName(root + "/b/closed").constData(), 0), 0);

    int channel[2];
    QCOMPARE(::pipe(channel), 0);
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        ::close(channel[0]);
        // The group must change before the user, because after `setuid` the process may no longer
        // change its group; exit code 3 marks a failed switch.
        if (::getuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(3);
        QStringList results;
        const FolderScanReport report = scanFolder(root, results);
        // Results, then a "--" line, then one line per skip: reason number, path and the system's
        // text.
        QByteArray answer = results.join('\n').toUtf8() + "\n--\n";
        for (const ScanSkip& skip : report.skipped)
            answer += QByteArray::number(int(skip.reason)) + ' ' + skip.path.toUtf8() + ": " +
                      skip.text.toUtf8() + '\n';
        // `_exit` leaves the child without running the parent's exit handlers; exit code 4 marks a
        // short write.
        const bool written = ::write(channel[1], answer.constData(), size_t(answer.size())) ==
                             ssize_t(answer.size());
        ::_exit(written ? 0 : 4);
    }
    ::close(channel[1]);
    QByteArray answer;
    char buffer[4096];
    ssize_t got = 0;
    // Reads until end of file, which comes once the child exits, because the parent's write end
    // was closed.
    while ((got = ::read(channel[0], buffer, sizeof buffer)) > 0)
        answer.append(buffer, got);
    ::close(channel[0]);
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    ::chmod(QFile::encodeName(root + "/b/closed").constData(), 0755);
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);

    // The rest is found; the closed folder is named with the system's reason.
    const QByteArray expected =
        QFile::encodeName(root + "/a/one.mp4\n" + root + "/c/two.mp4\n--\n") +
        QByteArray::number(int(ScanSkip::Reason::FolderUnreadable)) + ' ' +
        QFile::encodeName(root + "/b/closed") + ": Permission denied\n";
    QCOMPARE(answer, expected);
#endif
}

void TestFolderScan::pathsTooLongAreReported()
{
#ifdef Q_OS_WIN
    QSKIP("builds a tree deeper than Linux's path limit; Windows paths have no such limit with the "
          "long-path prefix");
#else
    QTemporaryDir dir;
    const QString root = dir.filePath("deep");
    QVERIFY(testfiles::makeFile(root + "/near.mp4"));
    const QString name(250, 'n');
    // Returns the two paths the scan is expected to report, in order.
    const QStringList tooLong = testfiles::makeTooDeepTree(root, name);
    QCOMPARE(tooLong.size(), 2);

    QStringList results;
    const FolderScanReport report = scanFolder(root, results);
    // The over-deep part is removed right after the scan, before any check can end the test.
    testfiles::removeTreeAt(AT_FDCWD, QFile::encodeName(root + '/' + name).constData());

    // Nothing could open them, FFmpeg included: named instead of listed.
    QCOMPARE(results, QStringList{root + "/near.mp4"});
    QCOMPARE(report.skipped.size(), 2);
    QCOMPARE(report.count(ScanSkip::Reason::PathTooLong), 2);
    QCOMPARE(report.skipped[0].path, tooLong[0]);
    QCOMPARE(report.skipped[1].path, tooLong[1]);
#endif
}

void TestFolderScan::filterListsEveryMediaExtension()
{
    // One list makes the scan, the drops and the file dialog's filter; "All Files" means all.
    QStringList patterns;
    // Each extension the code lists must be accepted, start with a dot and be in lower case.
    for (const QString& extension : mediaExtensions()) {
        QVERIFY(isMediaExtension(extension));
        QVERIFY(extension.startsWith('.') && extension == extension.toLower());
        patterns << '*' + extension;
    }
    // The code's list must hold at least every extension listed in this test.
    for (const QString& extension : kExtensions)
        QVERIFY2(mediaExtensions().contains(extension), qPrintable(extension));
    // Label and patterns are separated by '|', and the patterns are joined with ';'.
    QCOMPARE(mediaFileFilter(), "Supported Files|" + patterns.join(';') + "|All Files|*");
}

QTEST_GUILESS_MAIN(TestFolderScan)
#include "test_folderscan.moc"
