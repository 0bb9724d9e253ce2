/*
 * Checks the media-name filter and the folder scan. IsSupportedMediaName is run over a table of
 * names, and ScanFolder over temporary trees built with makeFile and file links. Each scan appends
 * to a list that may already hold entries, and the sorted results are compared with the expected
 * paths. The order of the results is checked separately by checkListingOrder, which needs the
 * files under a folder to arrive grouped by the entry they came through, in the file system's
 * listing order.
 */
#include "mediascan.h"
#include "testfiles.h"

#include <QDirIterator>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Fifteen extensions, each tried in lower and upper case; a neighbour outside the list, such as
// .m4v or .ogg, must be rejected.
const QStringList kExtensions = {".mp4", ".mkv",  ".avi", ".mpg", ".mpeg", ".mov", ".wmv", ".flv",
                                 ".mp3", ".webm", ".wma", ".wav", ".m4a",  ".f4v", ".flac"};

bool makeFile(const QString& path)
{
    // Makes the parent folders before writing, and yields false if either step fails, so callers
    // can wrap it in QVERIFY.
    return QDir().mkpath(QFileInfo(path).path()) && testfiles::write(path, "x");
}

// Takes the list by value, so the caller's copy keeps the scan's order for the later order checks.
QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

// The results below a folder, by the entry of that folder they came through, must form one block
// per entry, the blocks in the order the file system lists the entries.
void checkListingOrder(const QString& folder, const QStringList& results)
{
    // The trailing slash keeps a sibling such as root/Subway from counting as being under
    // root/Sub.
    const QString prefix = folder + '/';
    QStringList met;
    for (const QString& path : results) {
        if (!path.startsWith(prefix))
            continue;
        // The first path component below the folder: root/Sub/deeper/d.flac under root gives Sub.
        const QString entry = path.mid(prefix.size()).section('/', 0, 0);
        if (met.isEmpty() || met.last() != entry)
            met << entry;
    }
    // An entry split into two blocks appears twice in met, so the set is smaller than the list and
    // the check fails.
    QCOMPARE(QSet<QString>(met.begin(), met.end()).size(), met.size());

    QStringList listed;
    // Hidden and System are included so that .hid, .hidden.mp3 and the dangling link are listed
    // just as the scan meets them.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        // Keeping only the entries that gave results reduces the listing to the blocks the scan
        // produced, which must match met exactly.
        if (met.contains(it.fileName()))
            listed << it.fileName();
    }
    QCOMPARE(met, listed);
}

} // namespace

class TestMediaScan : public QObject
{
    Q_OBJECT

private slots:
    void mediaNames_data();
    void mediaNames();
    void scanFindsMediaFilesDepthFirst_data();
    void scanFindsMediaFilesDepthFirst();
    void folderLinksAreFollowedButNotRoundACycle();
    void unreadableFolderGivesNothing_data();
    void unreadableFolderGivesNothing();
};

void TestMediaScan::mediaNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("supported");
    for (const QString& ext : kExtensions) {
        // Two rows per extension, such as clip.mp4 and CLIP.MP4, so matching must ignore ASCII
        // case.
        QTest::addRow("clip%s", qPrintable(ext)) << "clip" + ext << true;
        QTest::addRow("CLIP%s", qPrintable(ext.toUpper())) << "CLIP" + ext.toUpper() << true;
    }
    QTest::newRow("mixed case") << "Song.FlAc" << true;
    // A bare extension still matches, so only the suffix decides and no stem is needed.
    QTest::newRow("only the extension") << ".mp4" << true;
    QTest::newRow("no dot") << "mp4" << false;
    // Only the last extension counts: this name ends in .txt.
    QTest::newRow("second extension") << "clip.mp4.txt" << false;
    QTest::newRow("near miss") << "clip.m4v" << false;
    QTest::newRow("trailing space") << "clip.mp4 " << false;
    QTest::newRow("other media") << "clip.ogg" << false;
    // The Kelvin sign lower-cases to 'k' in Unicode, which would make this ".mkv".
    QTest::newRow("Kelvin sign") << QString("CLIP.M") + QChar(0x212A) + "V" << false;
    // Full-width forms are other code points, so they must not match even though they look like a
    // supported extension.
    QTest::newRow("full-width letters")
        << QString("clip.") + QChar(0xFF2D) + QChar(0xFF30) + QChar(0xFF14) << false;
}

void TestMediaScan::mediaNames()
{
    QFETCH(QString, name);
    QFETCH(bool, supported);
    QCOMPARE(IsSupportedMediaName(name), supported);
}

void TestMediaScan::scanFindsMediaFilesDepthFirst_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::newRow("plain folder") << "";
    // Expected paths are built as root + '/' + name, so a trailing separator must not be doubled
    // in the results.
    QTest::newRow("trailing separator") << "/";
}

void TestMediaScan::scanFindsMediaFilesDepthFirst()
{
    QFETCH(QString, suffix);
    QTemporaryDir dir;
    const QString root = dir.path();
    // Covers mixed case, hidden files and folders, two levels of nesting, and a folder named
    // movie.mp4 that must be entered rather than reported.
    const QStringList media = {"top.mp4",           "Z.AVI",      ".hidden.mp3",
                               "Sub/a.MKV",         "Sub/.h.Mp3", "Sub/deeper/d.flac",
                               "Sub/deeper/e.webm", ".hid/h.wav", "movie.mp4/inner.mov",
                               "Sub/deeper/f.m4a"};
    // Other extensions, including a media name followed by .txt, must be left out.
    const QStringList others = {"readme.txt", "Sub/note.txt", ".hid/x.doc", "Sub/clip.mp4.txt"};
    for (const QString& name : media + others)
        QVERIFY(makeFile(root + '/' + name));
    QVERIFY(QDir().mkpath(root + "/empty"));
    // A dangling link is not a folder: its name decides, like any file's.
    QVERIFY(QFile::link(root + "/nowhere", root + "/gone.mp4"));

    // A prior entry shows that the scan appends to the list instead of replacing it.
    QStringList results = {"earlier"};
    ScanFolder(root + suffix, results);

    QCOMPARE(results.value(0), QString("earlier"));
    results.removeFirst();
    QStringList expected;
    for (const QString& name : media + QStringList{"gone.mp4"})
        expected << root + '/' + name;
    QCOMPARE(sorted(results), sorted(expected));

    // Each folder with several entries that hold results is checked for grouped, listing-ordered
    // output.
    for (const char* folder : {"", "/Sub", "/Sub/deeper", "/.hid"})
        checkListingOrder(root + folder, results);
}

void TestMediaScan::folderLinksAreFollowedButNotRoundACycle()
{
    QTemporaryDir dir;
    const QString root = dir.path();
    QVERIFY(makeFile(root + "/a/x.mp4"));
    QVERIFY(makeFile(root + "/b/y.mkv"));
    // a/up leads back to the root, which is already on the chain, so it is not entered; a/self
    // leads to a, which is also on the chain.
    QVERIFY(QFile::link(root, root + "/a/up"));
    QVERIFY(QFile::link(".", root + "/a/self"));
    // Reaching a/ a second time without going round in a circle scans it again.
    QVERIFY(QFile::link("../a", root + "/b/toA"));

    QStringList results;
    ScanFolder(root, results);
    QCOMPARE(sorted(results),
             sorted({root + "/a/x.mp4", root + "/b/y.mkv", root + "/b/toA/x.mp4"}));

    // Starting inside the link, the parent is no part of the chain yet, so it is entered once.
    results.clear();
    // Traced: the chain starts at a, so x.mp4 is found; up enters the root; root/a is skipped
    // because a is on the chain; root/b yields y.mkv; b/toA is skipped again.
    ScanFolder(root + "/b/toA", results);
    QCOMPARE(sorted(results), sorted({root + "/b/toA/x.mp4", root + "/b/toA/up/b/y.mkv"}));
}

void TestMediaScan::unreadableFolderGivesNothing_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("missing") << "missing";
    // A start that is a file gives nothing, even though its own name is a media name.
    QTest::newRow("a file") << "clip.mp4";
}

void TestMediaScan::unreadableFolderGivesNothing()
{
    QFETCH(QString, name);
    QTemporaryDir dir;
    QVERIFY(testfiles::write(dir.filePath("clip.mp4"), "x"));
    QStringList results = {"earlier"};
    ScanFolder(dir.filePath(name), results);
    QCOMPARE(results, QStringList{"earlier"});
}

QTEST_GUILESS_MAIN(TestMediaScan)
#include "test_mediascan.moc"
