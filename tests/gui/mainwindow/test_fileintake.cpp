/*
 * Drives FileIntake, which takes paths from single entries, drops, file and folder dialogs and
 * program arguments into a conversion batch shown in a tree view. Each test gets a fresh temporary
 * folder, batch, list model, view and intake from init. The intake reports status through a
 * callback that records each text with the list's count at that moment, and it writes the folder
 * it last loaded into m_lastFolder. Dialogs are answered by a stub set with answerWith, which
 * keeps the last request for inspection. Folder searches finish later on the event loop, so tests
 * wait on isLoading before reading the list.
 */
#include "engine/conversionbatch.h"
#include "filelist.h"
#include "gui/mainwindow/conversionlistmodel.h"
#include "gui/mainwindow/fileintake.h"
#include "gui/mainwindow/listcommands.h"
#include "intake/folderscan.h"
#include "testfiles.h"
#include "widgets/userdialogs.h"

#include <QFileInfo>
#include <QIcon>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <ftw.h>
#endif
#include <memory>
#include <optional>
#ifndef Q_OS_WIN
#include <unistd.h>
#endif

namespace {

// A path from the root of the current drive, as the list shows it: "/a/b" on Linux, "Z:/a/b"
// on Windows.
QString rooted(const char* path)
{
    // On Linux an absolute path comes back as it is; on Windows it gains the current drive.
    return QFileInfo(QString::fromUtf8(path)).absoluteFilePath();
}

using Request = UserDialogs::FileRequest;

// Folders are searched off the event loop's thread; their files are listed once it gets a turn.
#define WAIT_FOR_LOADS() QTRY_VERIFY(!m_intake->isLoading())

// One call of the status callback: the text, and how many entries the list had when the text was
// written. The equality operator lets whole sequences of calls be compared.
struct StatusCall
{
    QString text;
    int listed; // entries in the list when the text was written
    bool operator==(const StatusCall& o) const { return text == o.text && listed == o.listed; }
};

} // namespace

namespace QTest {
// Lets QCOMPARE print a status call as its text and count. The copy is made with qstrdup because
// the test framework releases the returned string itself.
template <>
char* toString(const StatusCall& call)
{
    return qstrdup(qPrintable(QString("(\"%1\", %2)").arg(call.text).arg(call.listed)));
}
} // namespace QTest

class TestFileIntake : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void entryIsListedOnceWithIconAndTooltip();
    void entriesAreAbsoluteAndClean_data();
    void entriesAreAbsoluteAndClean();
    void everyRouteSkipsListedNames();
    void removedEntriesCanBeListedAgain_data();
    void removedEntriesCanBeListedAgain();
    void folderLoadShowsStatusAndRemembersFolder();
    void addFileListsWhateverIsChosen();
    void addFolderLoadsEachChosenFolder();
    void cancelledDialogChangesNothing_data();
    void cancelledDialogChangesNothing();
    void dropTakesFoldersAndMediaFiles();
    void skippedNamesAreReported_data();
    void skippedNamesAreReported();
    void skippedFoldersAndPathsAreCounted();
    void loadLeavesTheEventLoopFree();
    void whatComesDuringALoadWaitsItsTurn();
    void cancelledLoadListsNothing();
    void namedFilesAreTakenWhateverTheirExtension();

private:
    QStringList captions() const;
    // Answers the next dialogs with the given paths and keeps the request.
    void answerWith(const QStringList& paths);
    // A path inside this test's temporary folder. The file need not exist.
    QString path(const QString& name) const { return m_dir->filePath(name); }

    std::unique_ptr<QTemporaryDir> m_dir;
    // The main window's list: its entries, and a view over them for the selection.
    std::unique_ptr<ConversionBatch> m_batch;
    std::unique_ptr<ConversionListModel> m_model;
    std::unique_ptr<QTreeView> m_view;
    // A plain pointer to the view, handed to the intake, the status callback and the list helpers.
    QTreeView* m_list = nullptr;
    std::unique_ptr<FileIntake> m_intake;
    QList<StatusCall> m_status;
    // The request the last answered dialog was given. It is empty until a dialog is answered.
    std::optional<Request> m_request;
    // How many dialogs were answered since init.
    int m_dialogs = 0;
    // The working folder at start, restored in cleanup because some tests change it.
    QString m_workingFolder;
    // Passed to the intake, which writes the last loaded folder into it and opens its dialogs from
    // it.
    QString m_lastFolder;
};

void TestFileIntake::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_batch = std::make_unique<ConversionBatch>();
    // The model is given a null icon.
    m_model = std::make_unique<ConversionListModel>(*m_batch, QIcon());
    m_view = std::make_unique<QTreeView>();
    m_view->setModel(m_model.get());
    m_list = m_view.get();
    m_status.clear();
    m_request.reset();
    m_dialogs = 0;
    // Made before the batch or the view are used, with the status callback and the shared
    // last-folder string.
    m_intake = std::make_unique<FileIntake>(
        *m_batch,
        [this](const QString& text) {
            // The list is counted when the text arrives, so each status call shows how much had
            // been listed by then.
            m_status.append({text, filelist::count(m_list)});
        },
        m_list, m_lastFolder);
    // Set after the intake is made, yet the first dialogs open at "/previous", so the intake reads
    // this variable rather than a copy of it.
    m_lastFolder = "/previous";
    m_workingFolder = QDir::currentPath();
}

void TestFileIntake::cleanup()
{
    // The working folder goes back first, so a test that moved it cannot affect the next one.
    QDir::setCurrent(m_workingFolder);
    // Removes the stub, whose lambda holds this test object, so later dialogs are not answered by
    // it.
    UserDialogs::setDialogAnswerer(nullptr);
    // The intake goes before the view, model and batch it was given.
    m_intake.reset();
    m_view.reset();
    m_model.reset();
    m_batch.reset();
    m_list = nullptr;
}

// The first-column text of every row, in list order.
QStringList TestFileIntake::captions() const
{
    QStringList texts;
    for (int i = 0; i < filelist::count(m_list); ++i)
        texts << filelist::text(m_list, i, 0);
    return texts;
}

// Every dialog from now on returns the same paths, until the stub is replaced. An empty list
// stands for a cancelled dialog.
void TestFileIntake::answerWith(const QStringList& paths)
{
    UserDialogs::setDialogAnswerer([this, paths](const Request& request) {
        m_request = request;
        ++m_dialogs;
        return paths;
    });
}

void TestFileIntake::entryIsListedOnceWithIconAndTooltip()
{
    const QString name = rooted("/nowhere/My Clip.MP4");
    // The same path is added twice, and the second add must not make a second row.
    m_intake->addEntry(name);
    m_intake->addEntry(name);
    QCOMPARE(filelist::count(m_list), 1);
    QCOMPARE(filelist::text(m_list, 0, 0), name);
    QCOMPARE(filelist::toolTip(m_list, 0, 0), name);
    // The second column of a new entry is empty.
    QCOMPARE(filelist::text(m_list, 0, 1), QString(""));

    // Paths differing only in letter case are different files to the list.
    m_intake->addEntry(rooted("/nowhere/my clip.mp4"));
    QCOMPARE(captions(), QStringList({name, rooted("/nowhere/my clip.mp4")}));
    QCOMPARE(filelist::toolTip(m_list, 1, 0), rooted("/nowhere/my clip.mp4"));
}

void TestFileIntake::entriesAreAbsoluteAndClean_data()
{
    // The working folder is the test's folder, written "~" here; in/a.mp4 exists below it.
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("listed");
    const auto row = [](const char* what, const char* given, const char* listed) {
        QTest::newRow(what) << QString(given) << QString(listed);
    };
    row("relative", "in/a.mp4", "~/in/a.mp4");
    row("dot steps", "./in/../in/./a.mp4", "~/in/a.mp4");
    // The ~ becomes the absolute test folder, so this row starts with an absolute path that has
    // extra slashes.
    row("doubled slashes", "~//in///a.mp4", "~/in/a.mp4");
    row("absolute with steps", "~/in/sub/../a.mp4", "~/in/a.mp4");
    // The file above the working folder does not exist. The row relies on the expected text being
    // cleaned into the test folder's parent.
    row("above the working folder", "../a.mp4", "~/../a.mp4");
    // Folder rows expect the media file found inside, not the folder.
    row("folder, relative", "in", "~/in/a.mp4");
    row("folder, trailing slash and steps", "./in/sub/../", "~/in/a.mp4");
}

void TestFileIntake::entriesAreAbsoluteAndClean()
{
    QFETCH(QString, given);
    QFETCH(QString, listed);
    const QString root = m_dir->path();
    // Every ~ in both the given and the expected path is replaced by the temporary folder.
    given.replace('~', root);
    // Cleaning the expected path turns "~/../a.mp4" into the temporary folder's parent followed by
    // a.mp4.
    listed = QDir::cleanPath(listed.replace('~', root));
    QVERIFY(testfiles::makeFile(path("in/a.mp4")));
    // Relative paths given to the intake resolve against this folder. cleanup puts the old one
    // back.
    QVERIFY(QDir::setCurrent(root));
    // Any name not ending in .mp4 is a folder row.
    const bool folder = !given.endsWith(".mp4");

    // By every route, and twice over: the same path is listed once, in its clean form.
    if (folder) {
        // The folder is added twice, by search and by drop, before the wait, so the second load
        // must skip what the first listed.
        m_intake->addFolderTree(given);
        m_intake->addDropped({given});
        WAIT_FOR_LOADS();
        // The remembered folder is the clean absolute path of in, whatever form it was given in.
        QCOMPARE(m_lastFolder, path("in"));
    } else {
        // The file is added by name, by drop and by the file dialog, each with the unclean path.
        m_intake->addEntry(given);
        m_intake->addDropped({given});
        answerWith({given});
        m_intake->addFiles();
    }
    // Adding the clean form once more must still leave a single row.
    m_intake->addEntry(listed);
    QCOMPARE(captions(), QStringList{listed});
    QCOMPARE(filelist::toolTip(m_list, 0, 0), listed);
}

void TestFileIntake::everyRouteSkipsListedNames()
{
    QVERIFY(testfiles::makeFile(path("in/a.mp4")));
    QVERIFY(testfiles::makeFile(path("in/b.mkv")));
    m_intake->addFolderTree(path("in"));
    // The second search of the same folder is started before the first ends, and lists nothing
    // more.
    m_intake->addFolderTree(path("in"));
    WAIT_FOR_LOADS();
    const QStringList loaded = {path("in/a.mp4"), path("in/b.mkv")};
    QCOMPARE(captions(), loaded);

    m_intake->addDropped({path("in/a.mp4")});
    m_intake->addEntry(path("in/b.mkv"));
    QCOMPARE(captions(), loaded);

    // b.mkv is already listed and other.mp3 is new. Only the new one is added, whether it exists
    // or not.
    answerWith({path("in/b.mkv"), path("other.mp3")});
    m_intake->addFiles();
    QCOMPARE(captions(), loaded + QStringList{path("other.mp3")});

    // Picking the folder again in the dialog starts a search that finds only listed names.
    answerWith({path("in")});
    m_intake->addFolders();
    WAIT_FOR_LOADS();
    QCOMPARE(captions(), loaded + QStringList{path("other.mp3")});
}

void TestFileIntake::removedEntriesCanBeListedAgain_data()
{
    // Names in in/, but for the one other code gives an entry.
    QTest::addColumn<QString>("change");
    QTest::addColumn<QStringList>("kept");
    QTest::addColumn<QStringList>("relisted");
    // Deleting row 1, b.mp4, keeps a and c. Searching in again then adds b after them, and the
    // named entry comes last.
    QTest::newRow("Delete") << "delete" << QStringList{"a.mp4", "c.mp4"}
                            << QStringList{"a.mp4", "c.mp4", "b.mp4",
                                           rooted("/elsewhere/renamed.mp4")};
    QTest::newRow("Delete All") << "delete all" << QStringList{}
                                << QStringList{"a.mp4", "b.mp4", "c.mp4",
                                               rooted("/elsewhere/renamed.mp4")};
    QTest::newRow("removed by the batch")
        << "take" << QStringList{"a.mp4", "c.mp4"}
        << QStringList{"a.mp4", "c.mp4", "b.mp4", rooted("/elsewhere/renamed.mp4")};
}

// Entries taken off the list by deleting, deleting all or the batch itself must be allowed in
// again, while those kept are skipped.
void TestFileIntake::removedEntriesCanBeListedAgain()
{
    QFETCH(QString, change);
    QFETCH(QStringList, kept);
    QFETCH(QStringList, relisted);
    // Bare names are placed under in/; absolute ones stay as given.
    for (QStringList* names : {&kept, &relisted}) {
        for (QString& name : *names)
            name = QFileInfo(name).isAbsolute() ? name : path("in/" + name);
    }
    QVERIFY(testfiles::makeFile(path("in/a.mp4")));
    QVERIFY(testfiles::makeFile(path("in/b.mp4")));
    QVERIFY(testfiles::makeFile(path("in/c.mp4")));
    m_intake->addFolderTree(path("in"));
    WAIT_FOR_LOADS();
    QCOMPARE(filelist::count(m_list), 3);

    QLineEdit destination;
    // The commands work on the same batch and list as the intake, so their deletions are what the
    // intake sees.
    ListCommands commands(*m_batch, m_list, &destination, m_list, m_lastFolder,
                          QStringLiteral("Tonewright"));
    if (change == "delete") {
        filelist::select(m_list, 1);
        commands.deleteSelected();
    } else if (change == "delete all") {
        commands.deleteAll();
    } else {
        // The batch drops the row itself, without going through the list commands.
        m_batch->removeRows({1});
    }
    QCOMPARE(captions(), kept);

    // The ones gone come back; those still there are not listed twice.
    m_intake->addFolderTree(path("in"));
    // The entry is handed over while the search is still running, and it is listed after the
    // folder's files.
    m_intake->addEntry(rooted("/elsewhere/renamed.mp4"));
    WAIT_FOR_LOADS();
    QCOMPARE(captions(), relisted);
}

void TestFileIntake::folderLoadShowsStatusAndRemembersFolder()
{
    QVERIFY(testfiles::makeFile(path("in/a.mp4")));
    QVERIFY(testfiles::makeFile(path("in/sub/b.WAV")));
    // A .txt file inside a searched folder is not a media file, so it is not listed.
    QVERIFY(testfiles::makeFile(path("in/c.txt")));
    QVERIFY(QDir().mkpath(path("empty")));
    m_intake->addEntry(rooted("/already/listed.mp4"));

    m_intake->addFolderTree(path("in"));
    WAIT_FOR_LOADS();
    // "Loading Files..." is written while one entry is listed, then cleared once the two found
    // files bring the count to 3.
    QCOMPARE(m_status, QList<StatusCall>({{"Loading Files...", 1}, {"", 3}}));
    QCOMPARE(m_lastFolder, path("in"));
    QCOMPARE(captions(),
             QStringList({rooted("/already/listed.mp4"), path("in/a.mp4"), path("in/sub/b.WAV")}));
    // The files of the folder know it, for outputs that keep its tree; one added by itself, none.
    QCOMPARE(m_batch->entryAt(0).throughFolder, QString());
    QCOMPARE(m_batch->entryAt(1).throughFolder, path("in"));
    QCOMPARE(m_batch->entryAt(2).throughFolder, path("in"));

    // An empty folder adds nothing.
    m_intake->addFolderTree(path("empty"));
    WAIT_FOR_LOADS();
    QCOMPARE(captions().size(), 3);
    QCOMPARE(m_lastFolder, path("empty"));
    QCOMPARE(m_status.size(), 4);
    QCOMPARE(m_status.last(), (StatusCall{"", 3}));
}

void TestFileIntake::addFileListsWhateverIsChosen()
{
    // "All Files" is on offer, so a chosen file is taken whatever its extension, in the order
    // given.
    const QStringList chosen = {path("notes.txt"), path("b.MKV"), path("a.mp4")};
    answerWith(chosen);
    m_intake->addFiles();

    // A single dialog serves the whole choice of several files.
    QCOMPARE(m_dialogs, 1);
    QCOMPARE(m_request->kind, Request::OpenFiles);
    // Built from the one list of media extensions, "All Files" meaning every file.
    QCOMPARE(m_request->filter, mediaFileFilter());
    // The filter is made of names and pattern lists separated by bars, with the supported
    // extensions first.
    QVERIFY(m_request->filter.startsWith("Supported Files|*.mp4;*.mkv;"));
    for (const char* pattern : {";*.webm;", ";*.wav;", ";*.m4v;", ";*.ts;", ";*.ogg;"})
        QVERIFY2(m_request->filter.contains(pattern), pattern);
    QVERIFY(m_request->filter.endsWith("|All Files|*"));
    // The default suffix is mp4, without a dot.
    QCOMPARE(m_request->defaultSuffix, QString("mp4"));
    QVERIFY(m_request->multiple);
    // The first file dialog opens where the folder dialogs do; the next one where files were
    // chosen last.
    QCOMPARE(m_request->startFolder, QString("/previous"));
    QCOMPARE(m_request->title, QString());
    QCOMPARE(captions(), chosen);
    // Choosing files leaves the folder used by folder dialogs unchanged.
    QCOMPARE(m_lastFolder, QString("/previous"));
    answerWith({});
    m_intake->addFiles();
    // The second file dialog starts where the first chosen files were, the temporary folder.
    QCOMPARE(m_request->startFolder, m_dir->path());
    // Adding files by dialog writes no status.
    QVERIFY(m_status.isEmpty());
}

void TestFileIntake::addFolderLoadsEachChosenFolder()
{
    QVERIFY(testfiles::makeFile(path("f1/one.mp4")));
    QVERIFY(testfiles::makeFile(path("f2/deep/two.flac")));
    QVERIFY(testfiles::makeFile(path("f3/three.avi")));
    answerWith({path("f1"), path("f2"), path("f3")});
    m_intake->addFolders();
    WAIT_FOR_LOADS();

    QCOMPARE(m_dialogs, 1);
    QCOMPARE(m_request->kind, Request::PickFolders);
    QCOMPARE(m_request->title, QString("Select folder:"));
    QCOMPARE(m_request->acceptLabel, QString("Select"));
    QVERIFY(m_request->multiple);
    QCOMPARE(m_request->startFolder, QString("/previous"));

    QCOMPARE(captions(),
             QStringList({path("f1/one.mp4"), path("f2/deep/two.flac"), path("f3/three.avi")}));
    // With several folders chosen, the last one is remembered.
    QCOMPARE(m_lastFolder, path("f3"));
    // One status for the whole choice.
    QCOMPARE(m_status, QList<StatusCall>({{"Loading Files...", 0}, {"", 3}}));

    // The next dialog opens where the last load was.
    answerWith({});
    m_intake->addFolders();
    QCOMPARE(m_request->startFolder, path("f3"));
}

void TestFileIntake::cancelledDialogChangesNothing_data()
{
    QTest::addColumn<bool>("folders");
    QTest::newRow("files") << false;
    QTest::newRow("folders") << true;
}

void TestFileIntake::cancelledDialogChangesNothing()
{
    QFETCH(bool, folders);
    m_intake->addEntry(rooted("/already/listed.mp4"));
    // An empty answer is a cancelled dialog. The list, the remembered folder and the status must
    // all stay as they were.
    answerWith({});
    if (folders)
        m_intake->addFolders();
    else
        m_intake->addFiles();

    QCOMPARE(m_dialogs, 1);
    QCOMPARE(captions(), QStringList{rooted("/already/listed.mp4")});
    QCOMPARE(m_lastFolder, QString("/previous"));
    QVERIFY(m_status.isEmpty());
}

void TestFileIntake::dropTakesFoldersAndMediaFiles()
{
    QVERIFY(testfiles::makeFile(path("in/x.mp4")));
    QVERIFY(testfiles::makeFile(path("in/y.txt")));
    QVERIFY(testfiles::makeFile(path("in/sub/z.Flac")));
    QVERIFY(testfiles::makeFile(path("CLIP.v2.MP4")));
    QVERIFY(testfiles::makeFile(path("notes.txt")));
    // The dropped file has no media extension; only its folder's name looks like one. The drop
    // skips it.
    QVERIFY(testfiles::makeFile(path("dotted.mp4/plain")));
    // A folder whose name ends like a media file is still searched as a folder.
    QVERIFY(testfiles::makeFile(path("movies.mp4/w.wav")));
    QVERIFY(testfiles::makeFile(path("elsewhere/v.avi")));
#ifndef Q_OS_WIN // QFile::link makes a shortcut file there, not a link the system follows
    QVERIFY(QFile::link(path("elsewhere"), path("link")));
#endif
    // Three 100-character segments make a path over 255 characters, which is still listed.
    const QString segment(100, 'L');
    const QString longPath = path(segment + '/' + segment + '/' + segment + "/Deep.Mp3");
    QVERIFY(longPath.size() > 255);
    QVERIFY(testfiles::makeFile(longPath));

    // Files before, between and after folders, some of them twice.
    m_intake->addDropped({path("CLIP.v2.MP4"), path("in"), path("notes.txt"), longPath,
                          path("dotted.mp4/plain"), path("./CLIP.v2.MP4"), path("movies.mp4"),
                          path("link"), path("gone.WEBM"), path("in/x.mp4"), path("gone.WEBM"),
                          path("camera.MTS"), path("phone.3gp")});
    WAIT_FOR_LOADS();

#ifdef Q_OS_WIN
    // Found and dropped files keep the order of the drop. The search of in puts sub/z.Flac before
    // x.mp4, so the later x.mp4 in the drop is skipped.
    QCOMPARE(captions(), QStringList({path("CLIP.v2.MP4"), path("in/sub/z.Flac"), path("in/x.mp4"),
                                      longPath, path("movies.mp4/w.wav"), path("gone.WEBM"),
                                      path("camera.MTS"), path("phone.3gp")}));
    // The last folder dropped is remembered: link where it could be made, movies.mp4 on Windows.
    QCOMPARE(m_lastFolder, path("movies.mp4"));
#else
    QCOMPARE(captions(), QStringList({path("CLIP.v2.MP4"), path("in/sub/z.Flac"), path("in/x.mp4"),
                                      longPath, path("movies.mp4/w.wav"), path("link/v.avi"),
                                      path("gone.WEBM"), path("camera.MTS"), path("phone.3gp")}));
    QCOMPARE(m_lastFolder, path("link"));
#endif
    // The drop's status ends cleared, since nothing was skipped.
    QCOMPARE(m_status.last().text, QString(""));
}

void TestFileIntake::skippedNamesAreReported_data()
{
    // Folders of the drop, and how many names of each are not UTF-8 (media files only count).
    QTest::addColumn<QList<int>>("badNames");
    QTest::addColumn<QString>("status");
    // Each list gives one folder per entry. The number is how many media files in it have names
    // that are not UTF-8.
    QTest::newRow("none") << QList<int>{0} << "";
    QTest::newRow("one") << QList<int>{1}
                         << "1 name skipped: it is not valid UTF-8, so it cannot be listed.";
    QTest::newRow("two") << QList<int>{2}
                         << "2 names skipped: they are not valid UTF-8, so they cannot be listed.";
    QTest::newRow("over a whole drop")
        << QList<int>{2, 0, 1}
        << "3 names skipped: they are not valid UTF-8, so they cannot be listed.";
}

void TestFileIntake::skippedNamesAreReported()
{
#ifdef Q_OS_WIN
    QSKIP("Windows names are UTF-16: none can be invalid UTF-8");
#else
    QFETCH(QList<int>, badNames);
    QFETCH(QString, status);
    const testfiles::RawCleanup rawCleanup(m_dir->path());
    QStringList folders;
    QStringList good;
    for (int f = 0; f < badNames.size(); ++f) {
        const QString folder = path(QString("f%1").arg(f));
        QVERIFY(testfiles::makeFile(folder + "/good.mp4"));
        // Each folder also gets a .txt file with an invalid name. It is not counted, since only
        // media files count.
        QVERIFY(testfiles::makeRawFile(QFile::encodeName(folder) + "/other\xff.txt"));
        for (int i = 0; i < badNames[f]; ++i)
            QVERIFY(testfiles::makeRawFile(QFile::encodeName(folder) + "/bad\xfe" +
                                           QByteArray::number(i) + ".mp4"));
        folders << folder;
        good << folder + "/good.mp4";
    }

    m_intake->addDropped(folders);
    WAIT_FOR_LOADS();
    // Only each folder's good.mp4 is listed.
    QCOMPARE(captions(), good);
    QCOMPARE(m_status.last().text, status);

    // The next load counts afresh.
    QVERIFY(testfiles::makeFile(path("clean/clip.mp4")));
    // A new load after the drop reports nothing skipped, so the count does not carry over.
    m_intake->addFolderTree(path("clean"));
    WAIT_FOR_LOADS();
    QCOMPARE(m_status.last().text, QString(""));
#endif
}

void TestFileIntake::skippedFoldersAndPathsAreCounted()
{
#ifdef Q_OS_WIN
    QSKIP("makes names that are not UTF-8 and a tree deeper than Linux's path limit");
#else
    const testfiles::RawCleanup rawCleanup(m_dir->path());
    QVERIFY(testfiles::makeFile(path("in/good.mp4")));
    QVERIFY(testfiles::makeRawFile(QFile::encodeName(path("in")) + "/bad\xff.mp4"));
    // Two paths deeper than the limit, each of them counted as skipped.
    const QStringList tooLong = testfiles::makeTooDeepTree(path("in"), QString(250, 'n'));
    QCOMPARE(tooLong.size(), 2);

    m_intake->addFolderTree(path("in"));
    WAIT_FOR_LOADS();
    QCOMPARE(captions(), QStringList{path("in/good.mp4")});
    // Both counts share one status line, names first, then paths.
    QCOMPARE(m_status.last().text,
             QString("1 name skipped: it is not valid UTF-8, so it cannot be listed. "
                     "2 paths skipped: they are too long."));
#endif
}

void TestFileIntake::loadLeavesTheEventLoopFree()
{
    for (int i = 0; i < 50; ++i)
        QVERIFY(testfiles::makeFile(path(QString("in/sub%1/clip %2.mp4").arg(i % 5).arg(i))));
    // The call returns at once; the files come in once the event loop gets a turn.
    m_intake->addFolderTree(path("in"));
    // The search is still running when the call returns, with nothing listed yet.
    QVERIFY(m_intake->isLoading());
    // The loading status goes out at once, while the list is still empty.
    QCOMPARE(m_status, QList<StatusCall>({{"Loading Files...", 0}}));
    QCOMPARE(filelist::count(m_list), 0);
    // The folder is remembered as soon as the search starts, not when it ends.
    QCOMPARE(m_lastFolder, path("in"));
    WAIT_FOR_LOADS();
    QCOMPARE(filelist::count(m_list), 50);
    // The cleared status is written once all 50 files are listed.
    QCOMPARE(m_status.last(), (StatusCall{"", 50}));
}

void TestFileIntake::whatComesDuringALoadWaitsItsTurn()
{
#ifdef Q_OS_WIN
    QSKIP("makes names that are not UTF-8, which Windows names cannot be");
#else
    const testfiles::RawCleanup rawCleanup(m_dir->path());
    QVERIFY(testfiles::makeFile(path("outer/a.mp4")));
    QVERIFY(testfiles::makeFile(path("outer/b.mp4")));
    QVERIFY(testfiles::makeRawFile(QFile::encodeName(path("outer")) + "/bad\xff.mp4"));
    QVERIFY(testfiles::makeFile(path("inner/c.mp4")));
    QVERIFY(testfiles::makeRawFile(QFile::encodeName(path("inner")) + "/bad\xff.mp4"));
    QVERIFY(testfiles::makeFile(path("dropped.mkv")));

    // A second load, a drop of a file, a chosen file and a named one, all before the first load
    // is through: listed in the order handed over, nothing lost.
    m_intake->addFolderTree(path("outer"));
    m_intake->addDropped({path("inner"), path("dropped.mkv")});
    answerWith({path("chosen.txt")});
    m_intake->addFiles();
    m_intake->addEntry(path("named.mp4"));
    // Even the entry added by name waits behind the running search.
    QCOMPARE(filelist::count(m_list), 0);
    WAIT_FOR_LOADS();

    // Dropped files, chosen files and named files keep the order they were handed over in, after
    // the files of the searches ahead of them.
    QCOMPARE(captions(), QStringList({path("outer/a.mp4"), path("outer/b.mp4"), path("inner/c.mp4"),
                                      path("dropped.mkv"), path("chosen.txt"), path("named.mp4")}));
    // The status shows loading until the last load ends, then what both skipped.
    QCOMPARE(m_status,
             QList<StatusCall>(
                 {{"Loading Files...", 0},
                  {"2 names skipped: they are not valid UTF-8, so they cannot be listed.", 6}}));
#endif
}

void TestFileIntake::cancelledLoadListsNothing()
{
    for (int i = 0; i < 200; ++i)
        QVERIFY(testfiles::makeFile(path(QString("big/sub%1/clip %2.mp4").arg(i % 20).arg(i))));
    QVERIFY(testfiles::makeFile(path("small/one.mp4")));

    // Closing the window: what the search found is dropped, even when it arrives later, and the
    // next load is not mistaken for it.
    m_intake->addFolderTree(path("big"));
    m_intake->addFolderTree(path("small"));
    m_intake->cancelLoads();
    // Cancelling ends the loading state at once.
    QVERIFY(!m_intake->isLoading());
    // The same folder searched again must list its file only once, so nothing from the cancelled
    // search of small slips in.
    m_intake->addFolderTree(path("small"));
    WAIT_FOR_LOADS();
    QCOMPARE(captions(), QStringList{path("small/one.mp4")});

    // Gone in the middle of a search: nothing waits or comes in after.
    m_intake->addFolderTree(path("big"));
    // The intake is destroyed with a search under way. cleanup then finds an empty pointer to
    // reset.
    m_intake.reset();
}

void TestFileIntake::namedFilesAreTakenWhateverTheirExtension()
{
    // The program's arguments ("Open With"): files named one by one are taken as named, folders
    // searched for media files.
    QVERIFY(testfiles::makeFile(path("notes.txt")));
    QVERIFY(testfiles::makeFile(path("Makefile")));
    QVERIFY(testfiles::makeFile(path("in/x.mp4")));
    QVERIFY(testfiles::makeFile(path("in/y.txt")));
    // The text file and the file without an extension are taken as named. The folder is searched,
    // so its y.txt is left out, and the order given is kept.
    m_intake->addNamed({path("notes.txt"), path("in"), path("Makefile")});
    WAIT_FOR_LOADS();
    QCOMPARE(captions(), QStringList({path("notes.txt"), path("in/x.mp4"), path("Makefile")}));
}

QTEST_MAIN(TestFileIntake)
#include "test_fileintake.moc"
