/*
 * Drives FileIntake against a QTreeWidget in a fresh temporary folder for each test. The status
 * callback logs each text together with how many entries were listed at that moment. Dialogs are
 * answered by a lambda set through UserDialogs::setDialogAnswerer, which keeps the request and
 * counts the calls, and the shared AppState folder and scan results are reset before each test.
 * The tests cover single names, folder loads, both dialog buttons and drops, and expect every
 * route to skip names already listed, with letter case significant.
 */
#include "appstate.h"
#include "fileintake.h"
#include "testfiles.h"
#include "userdialogs.h"

#include <QFileInfo>
#include <QIcon>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <memory>
#include <optional>

namespace {

using Request = UserDialogs::FileRequest;

// The exact filter string the file dialog request must carry; its last pair offers every file.
const QString kFilter = "Supported Files|*.mp4;*.mkv;*.avi;*.mpg;*.mpeg;*.mov;*.wmv;*.flv;*.mp3;"
                        "*.wma;*.m4a;*.f4v;*.flac|All Files|*.*";

struct StatusCall
{
    QString text;
    // Lets a test tell a status written before a folder's entries were added from one written
    // after.
    int listed; // entries in the list when the text was written
    bool operator==(const StatusCall& o) const { return text == o.text && listed == o.listed; }
};

bool makeFile(const QString& path)
{
    return QDir().mkpath(QFileInfo(path).path()) && testfiles::write(path, "x");
}

QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

} // namespace

namespace QTest {
template <>
char* toString(const StatusCall& call)
{
    // QCOMPARE prints failing values through this. QTest frees the string with delete[], hence
    // qstrdup.
    return qstrdup(qPrintable(QString("(\"%1\", %2)").arg(call.text).arg(call.listed)));
}
} // namespace QTest

class TestFileIntake : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void entryIsListedAsGiven();
    void everyRouteSkipsListedNames();
    void folderLoadShowsStatusAndRemembersFolder();
    void addFileListsWhateverIsChosen();
    void addFolderLoadsEachChosenFolder();
    void cancelledDialogChangesNothing_data();
    void cancelledDialogChangesNothing();
    void dropTakesFoldersAndMediaFiles();

private:
    QStringList captions() const;
    // Answers the next dialogs with the given paths and keeps the request.
    void answerWith(const QStringList& paths);
    QString path(const QString& name) const { return m_dir->filePath(name); }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QTreeWidget> m_list;
    std::unique_ptr<FileIntake> m_intake;
    QList<StatusCall> m_status;
    std::optional<Request> m_request;
    int m_dialogs = 0;
};

void TestFileIntake::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_list = std::make_unique<QTreeWidget>();
    m_list->setHeaderLabels({"File", "Result"});
    m_status.clear();
    m_request.reset();
    m_dialogs = 0;
    // The callback reads the list's count at the moment of each status call.
    m_intake = std::make_unique<FileIntake>(
        m_list.get(),
        [this](const QString& text) {
            m_status.append({text, m_list->topLevelItemCount()});
        },
        m_list.get());
    // A marker value: a test that must leave the remembered folder alone checks that it is still
    // this.
    AppState::LastFolder = "/previous";
    AppState::ScanResults.clear();
}

void TestFileIntake::cleanup()
{
    // Cleared because the answerer captures this, and a test that sets no answerer must not reach
    // an earlier one.
    UserDialogs::setDialogAnswerer(nullptr);
    m_intake.reset();
    m_list.reset();
}

QStringList TestFileIntake::captions() const
{
    QStringList texts;
    for (int i = 0; i < m_list->topLevelItemCount(); ++i)
        texts << m_list->topLevelItem(i)->text(0);
    return texts;
}

void TestFileIntake::answerWith(const QStringList& paths)
{
    UserDialogs::setDialogAnswerer([this, paths](const Request& request) {
        // Only the last request is kept, so after several dialogs the fields describe the most
        // recent one.
        m_request = request;
        ++m_dialogs;
        return paths;
    });
}

void TestFileIntake::entryIsListedAsGiven()
{
    const QString name = "/nowhere/My Clip.MP4";
    m_intake->Ekle(name);
    m_intake->Ekle(name);
    QCOMPARE(m_list->topLevelItemCount(), 1);
    const QTreeWidgetItem* item = m_list->topLevelItem(0);
    QCOMPARE(item->text(0), name);
    QCOMPARE(item->text(1), QString(""));
    const QIcon expected(":/icons/file-video.svg");
    // Guards the comparison below: a missing resource would give two null pixmaps that compare
    // equal.
    QVERIFY(!expected.pixmap(16).isNull());
    QCOMPARE(item->icon(0).pixmap(16).toImage(), expected.pixmap(16).toImage());

    // Names differing only in letter case are different files to the list.
    m_intake->Ekle("/nowhere/my clip.mp4");
    QCOMPARE(captions(), QStringList({name, "/nowhere/my clip.mp4"}));
}

void TestFileIntake::everyRouteSkipsListedNames()
{
    QVERIFY(makeFile(path("in/a.mp4")));
    QVERIFY(makeFile(path("in/b.mkv")));
    m_intake->KlasorYukle(path("in"));
    m_intake->KlasorYukle(path("in"));
    // Folder order is not fixed, so the names are compared sorted. Loading the same folder twice
    // adds nothing.
    QCOMPARE(sorted(captions()), QStringList({path("in/a.mp4"), path("in/b.mkv")}));
    const QStringList loaded = captions();

    m_intake->WMDropFiles({path("in/a.mp4")});
    m_intake->Ekle(path("in/b.mkv"));
    QCOMPARE(captions(), loaded);

    answerWith({path("in/b.mkv"), path("other.mp3")});
    m_intake->AddFile1Click();
    // b.mkv is already listed, so only other.mp3 is new.
    QCOMPARE(captions(), loaded + QStringList{path("other.mp3")});

    answerWith({path("in")});
    m_intake->AddFolder1Click();
    QCOMPARE(captions(), loaded + QStringList{path("other.mp3")});
}

void TestFileIntake::folderLoadShowsStatusAndRemembersFolder()
{
    QVERIFY(makeFile(path("in/a.mp4")));
    QVERIFY(makeFile(path("in/sub/b.WAV")));
    QVERIFY(makeFile(path("in/c.txt")));
    QVERIFY(QDir().mkpath(path("empty")));
    m_intake->Ekle("/already/listed.mp4");

    m_intake->KlasorYukle(path("in"));
    // One pair per load: the loading text while only the prelisted entry is there, then an empty
    // text once both media files are in. c.txt is left out, and b.WAV is found in a subfolder
    // despite its upper-case extension.
    QCOMPARE(m_status, QList<StatusCall>({{"Loading Files...", 1}, {"", 3}}));
    QCOMPARE(AppState::LastFolder, path("in"));
    QCOMPARE(sorted(AppState::ScanResults), QStringList({path("in/a.mp4"), path("in/sub/b.WAV")}));
    QCOMPARE(captions(), QStringList{"/already/listed.mp4"} + AppState::ScanResults);

    // Each load starts the results afresh.
    m_intake->KlasorYukle(path("empty"));
    QCOMPARE(AppState::ScanResults, QStringList());
    QCOMPARE(AppState::LastFolder, path("empty"));
    // Loading the empty folder adds one more pair, with the count still at three for both texts.
    QCOMPARE(m_status.size(), 4);
    QCOMPARE(m_status.last(), (StatusCall{"", 3}));
}

void TestFileIntake::addFileListsWhateverIsChosen()
{
    // "All Files" is on offer, so a chosen file is taken whatever its extension, in the order
    // given.
    const QStringList chosen = {path("notes.txt"), path("b.MKV"), path("a.mp4")};
    answerWith(chosen);
    m_intake->AddFile1Click();

    QCOMPARE(m_dialogs, 1);
    QCOMPARE(m_request->kind, Request::OpenFiles);
    QCOMPARE(m_request->filter, kFilter);
    QCOMPARE(m_request->defaultSuffix, QString("mp4"));
    QVERIFY(m_request->multiple);
    // The file dialog gets no start folder or title, and choosing files leaves the remembered
    // folder and the status alone.
    QCOMPARE(m_request->startFolder, QString());
    QCOMPARE(m_request->title, QString());
    QCOMPARE(captions(), chosen);
    QCOMPARE(AppState::LastFolder, QString("/previous"));
    QVERIFY(m_status.isEmpty());
}

void TestFileIntake::addFolderLoadsEachChosenFolder()
{
    QVERIFY(makeFile(path("f1/one.mp4")));
    QVERIFY(makeFile(path("f2/deep/two.flac")));
    QVERIFY(makeFile(path("f3/three.avi")));
    answerWith({path("f1"), path("f2"), path("f3")});
    m_intake->AddFolder1Click();

    QCOMPARE(m_dialogs, 1);
    QCOMPARE(m_request->kind, Request::PickFolders);
    QCOMPARE(m_request->title, QString("Select folder:"));
    QCOMPARE(m_request->acceptLabel, QString("Select"));
    QVERIFY(m_request->multiple);
    QCOMPARE(m_request->startFolder, QString("/previous"));

    QCOMPARE(captions(),
             QStringList({path("f1/one.mp4"), path("f2/deep/two.flac"), path("f3/three.avi")}));
    QCOMPARE(AppState::LastFolder, path("f3"));
    // Each chosen folder is loaded in turn with its own status pair, and the count grows by one
    // per folder.
    QCOMPARE(m_status, QList<StatusCall>({{"Loading Files...", 0},
                                          {"", 1},
                                          {"Loading Files...", 1},
                                          {"", 2},
                                          {"Loading Files...", 2},
                                          {"", 3}}));

    // The next dialog opens where the last load was.
    answerWith({});
    // An empty answer acts as a cancelled dialog; only the request's start folder matters here.
    m_intake->AddFolder1Click();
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
    m_intake->Ekle("/already/listed.mp4");
    AppState::ScanResults = {"kept"};
    answerWith({});
    if (folders)
        m_intake->AddFolder1Click();
    else
        m_intake->AddFile1Click();

    QCOMPARE(m_dialogs, 1);
    QCOMPARE(captions(), QStringList{"/already/listed.mp4"});
    QCOMPARE(AppState::LastFolder, QString("/previous"));
    // The scan results keep their placeholder, which shows that no folder load began.
    QCOMPARE(AppState::ScanResults, QStringList{"kept"});
    QVERIFY(m_status.isEmpty());
}

void TestFileIntake::dropTakesFoldersAndMediaFiles()
{
    QVERIFY(makeFile(path("in/x.mp4")));
    QVERIFY(makeFile(path("in/y.txt")));
    QVERIFY(makeFile(path("in/sub/z.Flac")));
    QVERIFY(makeFile(path("CLIP.v2.MP4")));
    QVERIFY(makeFile(path("notes.txt")));
    QVERIFY(makeFile(path("dotted.mp4/plain")));
    QVERIFY(makeFile(path("movies.mp4/w.wav")));
    QVERIFY(makeFile(path("elsewhere/v.avi")));
    // This is a link to a folder. It is loaded through the link's own path, and because it is the
    // last folder dropped, it becomes the remembered one.
    QVERIFY(QFile::link(path("elsewhere"), path("link")));
    const QString segment(100, 'L');
    const QString longPath = path(segment + '/' + segment + '/' + segment + "/Deep.Mp3");
    // Ensures the drop is tested with a path longer than 255 characters.
    QVERIFY(longPath.size() > 255);
    QVERIFY(makeFile(longPath));

    m_intake->WMDropFiles({path("in"), path("CLIP.v2.MP4"), path("notes.txt"), longPath,
                           path("dotted.mp4/plain"), path("movies.mp4"), path("link"),
                           path("gone.WEBM")});

    const QStringList listed = captions();
    QCOMPARE(listed.size(), 7);
    QCOMPARE(sorted(listed.mid(0, 2)), QStringList({path("in/sub/z.Flac"), path("in/x.mp4")}));
    // Entries follow the drop order, with a folder's files in any order among themselves.
    // notes.txt and plain are left out, movies.mp4 is opened as a folder, and gone.WEBM is listed
    // even though nothing exists at it.
    QCOMPARE(listed.mid(2), QStringList({path("CLIP.v2.MP4"), longPath, path("movies.mp4/w.wav"),
                                         path("link/v.avi"), path("gone.WEBM")}));
    QCOMPARE(AppState::LastFolder, path("link"));
    QCOMPARE(m_status.last().text, QString(""));
}

QTEST_MAIN(TestFileIntake)
#include "test_fileintake.moc"
