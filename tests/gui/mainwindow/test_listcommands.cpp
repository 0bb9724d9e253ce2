/*
 * Tests the main window's list commands against a real ConversionBatch, which a
 * ConversionListModel shows in a QTreeView. Shell actions, beeps, file dialogs and message boxes
 * go to recorders that append to m_log or to a local list instead of reaching the desktop. Each
 * test fills the list with addEntries and selects rows with select. It then runs a command through
 * run or a ListCommands method and compares the recorded lines, the list's captions or the
 * destination field with what it expects. init installs the recorders before every test, and
 * cleanup removes them before destroying the objects in reverse order of creation. The last test
 * drives FilePropertiesWindow on its own, including closing it while the file is still being read.
 */
#include "core/apperror.h"
#include "core/weblinks.h"
#include "engine/conversionbatch.h"
#include "filelist.h"
#include "gui/mainwindow/listcommands.h"
#include "gui/properties/filepropertieswindow.h"
#include "testfiles.h"
#include "testmedia.h"
#include "widgets/messageboxes.h"
#include "widgets/shellactions.h"
#include "widgets/userdialogs.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include <memory>
#include <optional>
#include <stdexcept>

namespace {

using Request = UserDialogs::FileRequest;

// Gives the word that starts a log line, so a recorded call reads "word:target". The words for
// Open, ShowInFolder and Properties are the same strings run accepts, so a test can build its
// expected log from the command name alone.
QString actionName(ShellActions::Action action)
{
    switch (action) {
    case ShellActions::Action::Open:
        return "open";
    case ShellActions::Action::ShowInFolder:
        return "show";
    case ShellActions::Action::Properties:
        return "properties";
    case ShellActions::Action::Explore:
        return "explore";
    case ShellActions::Action::OpenUrl:
        return "url";
    }
    // Reached only if the action holds a value outside the listed enumerators; returning a marker
    // keeps every path of the function returning a string.
    return "?";
}

// Counts the top-level widgets that are FilePropertiesWindow instances, which are the properties
// windows the code opened itself instead of leaving the job to the file manager.
int openPropertiesWindows()
{
    int count = 0;
    const auto windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows)
        count += qobject_cast<FilePropertiesWindow*>(window) ? 1 : 0;
    return count;
}

// Long enough for reading a file on a loaded machine; the test only fails if nothing ever comes.
constexpr int kProbeWaitMs = 120000;

} // namespace

// Each private slot is one Qt Test case; a slot ending in _data supplies the rows for the slot of
// the same name without that suffix, which reads them with QFETCH.
class TestListCommands : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void selectedFilesAreActedOnInListOrder_data();
    void selectedFilesAreActedOnInListOrder();
    void nothingToOpenWithIsTold_data();
    void nothingToOpenWithIsTold();
    void foldersAreNoFilesToOpen_data();
    void foldersAreNoFilesToOpen();
    void propertiesWithoutFileManagerOpenOurOwnWindows();
    void onlySelectedEntriesAreActedOn_data();
    void onlySelectedEntriesAreActedOn();
    void deleteRemovesSelectedEntriesOnly();
    void deleteWithAllSelectedEmptiesListLikeDeleteAll();
    void helpOpensProductPage_data();
    void helpOpensProductPage();
    void helpIgnoresFailure();
    void changeDirectoryAsksForOneFolder();
    void addMyFolderTakesAllButBlank_data();
    void addMyFolderTakesAllButBlank();
    void destinationIsShownCreatedIfMissing_data();
    void destinationIsShownCreatedIfMissing();
    void relativeDestinationsLieInTheHomeFolder_data();
    void relativeDestinationsLieInTheHomeFolder();
    void emptyDestinationRaisesError();
    void uncreatableDestinationBeeps_data();
    void uncreatableDestinationBeeps();
    void propertiesWindowShowsFileAndMedia_data();
    void propertiesWindowShowsFileAndMedia();

private:
    // Builds an absolute path inside this test's temporary directory; nothing is created on disk.
    QString path(const QString& name) const { return m_dir->filePath(name); }
    void addEntries(const QStringList& paths);
    void select(const QList<int>& rows);
    QStringList captions() const;
    void run(const QString& command);
    void answerWith(const QStringList& paths);

    // Replaced in every init, which deletes the previous test's directory and everything in it.
    std::unique_ptr<QTemporaryDir> m_dir;
    // The main window's list: its entries, and a view over them for the selection.
    std::unique_ptr<ConversionBatch> m_batch;
    std::unique_ptr<ConversionListModel> m_model;
    std::unique_ptr<QTreeView> m_view;
    // Non-owning alias of m_view, handed to ListCommands in two argument positions; it is set to
    // null in cleanup once the view is gone.
    QTreeView* m_list = nullptr;
    std::unique_ptr<QLineEdit> m_destination;
    std::unique_ptr<ListCommands> m_commands;
    // One line per recorded shell action ("word:target") or per beep ("beep"), in call order;
    // tests compare whole lists, so both order and count matter.
    QStringList m_log;
    // The last file request the dialog answerer received; empty means no dialog was asked for.
    std::optional<Request> m_request;
    // ListCommands is given this string and the tests read it back after a folder is chosen, so it
    // must outlive m_commands.
    QString m_lastFolder;
};

// Builds a fresh batch, model, view and command object for every test so that no entry, selection
// or chosen folder carries over from one data row to the next.
void TestListCommands::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_batch = std::make_unique<ConversionBatch>();
    m_model = std::make_unique<ConversionListModel>(*m_batch, QIcon());
    m_view = std::make_unique<QTreeView>();
    m_view->setModel(m_model.get());
    // Extended selection lets select add several rows to the selection rather than replacing it.
    m_view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list = m_view.get();
    m_destination = std::make_unique<QLineEdit>();
    // The commands are built before m_lastFolder is set to "/previous", yet the first folder
    // dialog is expected to start there, so ListCommands must see later changes to the string.
    m_commands = std::make_unique<ListCommands>(*m_batch, m_list, m_destination.get(), m_list,
                                                m_lastFolder, QStringLiteral("Tonewright"));
    m_log.clear();
    m_request.reset();
    // The default recorder logs every shell action; some tests replace it with one that takes
    // extra arguments or throws.
    ShellActions::setRecorder([this](ShellActions::Action action, const QString& target) {
        m_log << actionName(action) + ':' + target;
    });
    UserDialogs::setBeepRecorder([this] { m_log << "beep"; });
    m_lastFolder = "/previous";
}

// Recorders are cleared first because their lambdas capture this or a test's local list by
// reference, and that list is gone once the test returns.
void TestListCommands::cleanup()
{
    ShellActions::setRecorder(nullptr);
    UserDialogs::setBeepRecorder(nullptr);
    UserDialogs::setDialogAnswerer(nullptr);
    MessageBoxes::setRecorder(nullptr);
    // Destroyed in reverse order of creation: the commands go first because they refer to the
    // batch, the view and the line edit.
    m_commands.reset();
    m_destination.reset();
    m_view.reset();
    m_model.reset();
    m_batch.reset();
    m_list = nullptr;
}

// Adds the paths to the batch as sources; the model shows them, so each path becomes one row of
// the view.
void TestListCommands::addEntries(const QStringList& paths)
{
    m_batch->addSources(paths);
}

void TestListCommands::select(const QList<int>& rows)
{
    for (int row : rows)
        filelist::select(m_list, row);
}

// Collects the column 0 text of every row; the deletion tests compare it with full paths, so that
// column shows each entry's source path.
QStringList TestListCommands::captions() const
{
    QStringList texts;
    for (int i = 0; i < filelist::count(m_list); ++i)
        texts << filelist::text(m_list, i, 0);
    return texts;
}

// Maps a command word to the ListCommands method it names. QFAIL marks the test failed and returns
// from run only, so the caller's comparisons still run and fail as well.
void TestListCommands::run(const QString& command)
{
    if (command == "open")
        m_commands->openSelected();
    else if (command == "show")
        m_commands->showSelectedInFolder();
    else if (command == "properties")
        m_commands->showSelectedProperties();
    else
        QFAIL(qPrintable("unknown command " + command));
}

// The answerer stores each request it sees and returns the given paths; an empty list plays a
// cancelled dialog.
void TestListCommands::answerWith(const QStringList& paths)
{
    UserDialogs::setDialogAnswerer([this, paths](const Request& request) {
        m_request = request;
        return paths;
    });
}

void TestListCommands::selectedFilesAreActedOnInListOrder_data()
{
    QTest::addColumn<QString>("command");
    QTest::newRow("open") << "open";
    QTest::newRow("show in file manager") << "show";
    QTest::newRow("properties") << "properties";
}

// All three files are selected, then the middle one is deleted from disk before the command runs.
void TestListCommands::selectedFilesAreActedOnInListOrder()
{
    QFETCH(QString, command);
    const QStringList files = {path("a.mp4"), path("b.mkv"), path("c.avi")};
    for (const QString& file : files)
        QVERIFY(testfiles::write(file, "x"));
    addEntries(files);
    select({0, 1, 2});
    QVERIFY(QFile::remove(files[1]));

    run(command);
    // The missing b.mkv costs one beep in its place in the list order, and the command still
    // reaches c.avi after it.
    QCOMPARE(m_log, QStringList({command + ':' + files[0], "beep", command + ':' + files[2]}));
    // The file manager answered, so no window of our own comes up (only Properties makes one).
    if (command == "properties")
        QCOMPARE(openPropertiesWindows(), 0);
}

void TestListCommands::nothingToOpenWithIsTold_data()
{
    QTest::addColumn<QString>("command");
    QTest::newRow("open") << "open";
    QTest::newRow("show in file manager") << "show";
    QTest::newRow("destination") << "destination";
    QTest::newRow("help") << "help";
}

// Each row triggers one command that should reach the desktop and finds nothing able to handle it.
void TestListCommands::nothingToOpenWithIsTold()
{
    // A desktop where nothing can open files, folders or pages: the user hears of it.
    QFETCH(QString, command);
    // Logs like the default recorder, but with the extra arguments under which each command is
    // expected to end in the "Nothing on this desktop can open" error box.
    ShellActions::setRecorder(
        [this](ShellActions::Action action, const QString& target) {
            m_log << actionName(action) + ':' + target;
        },
        true, false);
    QStringList boxes;
    MessageBoxes::setRecorder(
        [&boxes](MessageBoxes::Icon icon, const QString& caption, const QString& text) {
            boxes << QString(icon == MessageBoxes::Icon::Error ? "error|" : "info|") + caption +
                         '|' + text;
        });
    QVERIFY(testfiles::write(path("a.mp4"), "x"));
    addEntries({path("a.mp4")});
    select({0});
    m_destination->setText(path("out"));
    // The quoted target is the file by default; the destination and help rows switch it to the
    // folder or the help page address they ask the desktop to open.
    QString target = path("a.mp4");
    if (command == "destination") {
        m_commands->showDestination();
        target = path("out");
    } else if (command == "help") {
        m_commands->openOnlineHelp();
        target = ListCommands::helpPageUrl("Tonewright").toString();
    } else {
        run(command);
    }
    // Exactly one box is expected: an error whose caption is the application name and whose text
    // quotes the target.
    QCOMPARE(boxes, QStringList{"error|" + QCoreApplication::applicationName() +
                                "|Nothing on this desktop can open \"" + target + "\"."});
}

void TestListCommands::foldersAreNoFilesToOpen_data()
{
    QTest::addColumn<QString>("command");
    // Whether the command is expected to act on a folder entry; only showing it in the file
    // manager does.
    QTest::addColumn<bool>("acts");
    QTest::newRow("open") << "open" << false;
    QTest::newRow("show in file manager") << "show" << true;
    QTest::newRow("properties") << "properties" << false;
}

void TestListCommands::foldersAreNoFilesToOpen()
{
    // A folder in the list, as a failed command-line run can leave one.
    QFETCH(QString, command);
    QFETCH(bool, acts);
    // The folder has a media file extension, so the extension alone cannot keep it out of the
    // commands.
    QVERIFY(QDir().mkdir(path("folder.mp4")));
    addEntries({path("folder.mp4")});
    select({0});
    run(command);
    // Open and Properties beep once instead of handling the folder, while show logs the folder as
    // its target.
    QCOMPARE(m_log, QStringList{acts ? command + ':' + path("folder.mp4") : "beep"});
    QCOMPARE(openPropertiesWindows(), 0);
}

// Without a file manager the Properties command still logs one call per selected file and also
// opens one window of its own per file.
void TestListCommands::propertiesWithoutFileManagerOpenOurOwnWindows()
{
    ShellActions::setRecorder(
        [this](ShellActions::Action action, const QString& target) {
            m_log << actionName(action) + ':' + target;
        },
        false);
    const QStringList files = {path("a.mp4"), path("b.mkv")};
    for (const QString& file : files)
        QVERIFY(testfiles::write(file, "x"));
    addEntries(files);
    select({0, 1});

    run("properties");
    QCOMPARE(m_log, QStringList({"properties:" + files[0], "properties:" + files[1]}));
    QCOMPARE(openPropertiesWindows(), 2);
}

void TestListCommands::onlySelectedEntriesAreActedOn_data()
{
    // Reuses the three command rows: open, show and properties.
    selectedFilesAreActedOnInListOrder_data();
}

void TestListCommands::onlySelectedEntriesAreActedOn()
{
    QFETCH(QString, command);
    QVERIFY(testfiles::write(path("a.mp4"), "x"));
    QVERIFY(testfiles::write(path("c.mp4"), "x"));
    // link.mp4 points at an existing file, while dangling.mp4 points at a path that was never
    // created.
    QVERIFY(QFile::link(path("a.mp4"), path("link.mp4")));
    QVERIFY(QFile::link(path("nothing.mp4"), path("dangling.mp4")));
    addEntries(
        {path("a.mp4"), path("gone.mp4"), path("link.mp4"), path("dangling.mp4"), path("c.mp4")});

    // With nothing selected a command does nothing at all: no action and no beep.
    run(command);
    QCOMPARE(m_log, QStringList());

    // Links count by what they point at; missing files left unselected cost no beep.
    select({1, 2, 4});
    run(command);
    // Rows 1, 2 and 4 are gone.mp4, link.mp4 and c.mp4: gone.mp4 was never written and costs the
    // single beep, the link is acted on under its own path, then c.mp4.
    QCOMPARE(m_log, QStringList(
                        {"beep", command + ':' + path("link.mp4"), command + ':' + path("c.mp4")}));
}

void TestListCommands::deleteRemovesSelectedEntriesOnly()
{
    QStringList files;
    for (const char* name : {"a.mp4", "b.mp4", "c.mp4", "d.mp4", "e.mp4"}) {
        files << path(name);
        QVERIFY(testfiles::write(files.last(), "x"));
    }
    addEntries(files);

    // Nothing is selected yet, so Delete leaves all five entries.
    m_commands->deleteSelected();
    QCOMPARE(captions(), files);

    // Neighbours among them: each removal shifts the entries after it.
    select({1, 2, 4});
    m_commands->deleteSelected();
    // Rows 1, 2 and 4 hold b, c and e. Deleting by the first row numbers front to back would go
    // wrong: once b goes, c is row 1 and e row 3, so rows 2 and 4 would hit d and a row that no
    // longer exists. Only a and d must remain.
    QCOMPARE(captions(), QStringList({files[0], files[3]}));
    // Nothing is left selected after a deletion.
    QVERIFY((filelist::selectedCount(m_list) == 0));
    // Only list entries go; each file on disk keeps its content.
    for (const QString& file : std::as_const(files))
        QCOMPARE(testfiles::read(file), QByteArray("x"));
    // Deleting entries neither beeps nor calls any shell action.
    QCOMPARE(m_log, QStringList());
}

void TestListCommands::deleteWithAllSelectedEmptiesListLikeDeleteAll()
{
    const QStringList entries = {path("a.mp4"), path("b.mp4"), path("c.mp4")};
    // Only the first entry exists on disk, so deletion must not depend on the files being there.
    QVERIFY(testfiles::write(entries[0], "x"));

    addEntries(entries);
    select({0, 1, 2});
    m_commands->deleteSelected();
    // With every row selected, Delete empties the list just as Delete All would.
    QCOMPARE(filelist::count(m_list), 0);

    // Delete All takes every entry, whatever is selected.
    addEntries(entries);
    select({1});
    m_commands->deleteAll();
    QCOMPARE(filelist::count(m_list), 0);
    QCOMPARE(testfiles::read(entries[0]), QByteArray("x"));
    QCOMPARE(m_log, QStringList());
}

void TestListCommands::helpOpensProductPage_data()
{
    // The product name given to ListCommands, and the page segment its help URL is expected to
    // use.
    QTest::addColumn<QString>("product");
    QTest::addColumn<QString>("page");
    QTest::newRow("one word") << "Tonewright"
                              << "tonewright";
    QTest::newRow("blanks") << "Tone Wright Pro"
                            << "tone-wright-pro";
    // Letters are lower-cased and every single space becomes a hyphen, so two spaces give two
    // hyphens and the digit stays as it is.
    QTest::newRow("each blank") << "Tonewright  Studio 2"
                                << "tonewright--studio-2";
}

void TestListCommands::helpOpensProductPage()
{
    QFETCH(QString, product);
    QFETCH(QString, page);
    // The expected help address: the maker's host, then /help/, the page segment and a trailing
    // slash.
    const QString expected = "https://" + kMakerHost + "/help/" + page + "/";
    QCOMPARE(ListCommands::helpPageUrl(product).toString(), expected);

    // A separate command object is built because m_commands was constructed with a fixed product
    // name.
    ListCommands commands(*m_batch, m_list, m_destination.get(), m_list, m_lastFolder, product);
    commands.openOnlineHelp();
    QCOMPARE(m_log, QStringList{"url:" + expected});
}

// The recorder logs the call and then throws, like a desktop without a browser; the test fails if
// the exception escapes openOnlineHelp.
void TestListCommands::helpIgnoresFailure()
{
    ShellActions::setRecorder([this](ShellActions::Action action, const QString& target) {
        m_log << actionName(action) + ':' + target;
        throw std::runtime_error("no browser");
    });
    m_commands->openOnlineHelp();
    // Exactly one attempt to open the page is made, and there is no retry or fallback.
    QCOMPARE(m_log.size(), 1);
    QVERIFY(m_log.first().startsWith("url:"));
}

void TestListCommands::changeDirectoryAsksForOneFolder()
{
    m_destination->setText(path("old"));
    QSignalSpy changed(m_destination.get(), &QLineEdit::textChanged);

    answerWith({path("chosen")});
    m_commands->chooseDestination();
    QVERIFY(m_request);
    // The dialog asks for a single folder, with this title and accept label, and starts in the
    // last folder used.
    QCOMPARE(m_request->kind, Request::PickFolders);
    QCOMPARE(m_request->title, QString("Select folder:"));
    QCOMPARE(m_request->acceptLabel, QString("Select"));
    QVERIFY(!m_request->multiple);
    QCOMPARE(m_request->startFolder, QString("/previous"));
    QCOMPARE(m_lastFolder, path("chosen"));
    QCOMPARE(m_destination->text(), path("chosen"));
    // The destination field's text changed exactly once.
    QCOMPARE(changed.size(), 1);

    // A blank folder name is ignored: neither the remembered folder nor the field changes.
    m_commands->setDestinationFolder("  ");
    QCOMPARE(m_lastFolder, path("chosen"));
    QCOMPARE(m_destination->text(), path("chosen"));

    // Cancelled: the next dialog still opens where the last one ended, and nothing changes.
    m_request.reset();
    answerWith({});
    m_commands->chooseDestination();
    QVERIFY(m_request);
    // The second dialog opens where the first one ended, because choosing a folder updated
    // m_lastFolder.
    QCOMPARE(m_request->startFolder, path("chosen"));
    QCOMPARE(m_lastFolder, path("chosen"));
    QCOMPARE(m_destination->text(), path("chosen"));
    QCOMPARE(changed.size(), 1);
    QCOMPARE(m_log, QStringList());
}

void TestListCommands::addMyFolderTakesAllButBlank_data()
{
    QTest::addColumn<QString>("folder");
    // taken: the remembered folder and the field both change, with one textChanged. ignored:
    // nothing changes and nothing is thrown. refused: an AppError is thrown and nothing changes.
    QTest::addColumn<QString>("outcome"); // "taken", "ignored" or "refused"
    QTest::newRow("empty") << QString() << "ignored";
    QTest::newRow("blanks") << "   "
                            << "ignored";
    // Tabs, line breaks, other control characters and spaces all count as blank when nothing else
    // is there.
    QTest::newRow("control characters") << QString("\t\r\n\x01\x1f ") << "ignored";
    // A single no-break space is a real name and is taken.
    QTest::newRow("no-break space is no blank") << QString(QChar(0xA0)) << "taken";
#ifdef Q_OS_WIN
    // No Windows name ends in a space.
    QTest::newRow("padded folder refused") << " /x/y "
                                           << "refused";
#else
    // Outside Windows, leading and trailing spaces are kept as part of the folder name.
    QTest::newRow("padded folder kept as given") << " /x/y "
                                                 << "taken";
#endif
    // A crafted folder name must not smuggle a line into the settings file.
    QTest::newRow("line break inside") << "/x/evil\nRememberAudioSettings=ON"
                                       << "refused";
    // A control character inside a name is refused, just as a line break is.
    QTest::newRow("tab inside") << "/x/a\tb"
                                << "refused";
}

void TestListCommands::addMyFolderTakesAllButBlank()
{
    QFETCH(QString, folder);
    QFETCH(QString, outcome);
    m_destination->setText("/dest");
    QSignalSpy changed(m_destination.get(), &QLineEdit::textChanged);

    // Holds the AppError message if setDestinationFolder throws, and stays empty otherwise, so all
    // three outcomes compare in one QCOMPARE.
    std::optional<QString> raised;
    try {
        m_commands->setDestinationFolder(folder);
    } catch (const AppError& error) {
        raised = error.message();
    }
    const bool taken = outcome == "taken";
    QCOMPARE(raised, outcome == "refused" ? std::optional<QString>("Invalid characters in path")
                                          : std::nullopt);
    // Only a taken folder moves the remembered folder away from the "/previous" that init set.
    QCOMPARE(m_lastFolder, taken ? folder : QString("/previous"));
    QCOMPARE(m_destination->text(), taken ? folder : QString("/dest"));
    QCOMPARE(changed.size(), taken ? 1 : 0);
}

void TestListCommands::destinationIsShownCreatedIfMissing_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("exists");
    QTest::newRow("existing") << "out" << true;
    QTest::newRow("three levels missing") << "a/b/c" << false;
}

// showDestination must leave the destination as a folder and open it in the file manager, creating
// every missing level first; the second row needs three levels.
void TestListCommands::destinationIsShownCreatedIfMissing()
{
    QFETCH(QString, name);
    QFETCH(bool, exists);
    const QString destination = path(name);
    if (exists)
        QVERIFY(QDir().mkpath(destination));
    // Checks the starting condition so the existing and missing rows really differ.
    QCOMPARE(QFileInfo(destination).isDir(), exists);
    m_destination->setText(destination);

    m_commands->showDestination();
    QVERIFY(QFileInfo(destination).isDir());
    // The file manager is asked to explore the exact path the user gave.
    QCOMPARE(m_log, QStringList{"explore:" + destination});
}

void TestListCommands::relativeDestinationsLieInTheHomeFolder_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("meant"); // below the home folder
    // A lone tilde means the home folder itself, so nothing is appended to it.
    QTest::newRow("tilde") << "~"
                           << "";
    QTest::newRow("tilde and slash") << "~/Music/new"
                                     << "Music/new";
    QTest::newRow("relative") << "Music/rel"
                              << "Music/rel";
    // cleanPath folds the double slash, so a web address is just a relative folder path under
    // home.
    QTest::newRow("looks like a web address") << "http://127.0.0.1:1/up"
                                              << "http:/127.0.0.1:1/up";
}

void TestListCommands::relativeDestinationsLieInTheHomeFolder()
{
#ifdef Q_OS_WIN
    QSKIP("the home folder comes from the user's profile there, which a test cannot move");
#else
    QFETCH(QString, typed);
    QFETCH(QString, meant);
    // HOME is saved, pointed at a folder inside the temporary directory so that folders made below
    // home land there, and put back right after the call.
    const QByteArray home = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(path("home")));
    QVERIFY(QDir().mkpath(path("home")));
    m_destination->setText(typed);
    m_commands->showDestination();
    qputenv("HOME", home);

    // The folder the typed text should resolve to, cleaned the same way as the logged target.
    const QString folder = QDir::cleanPath(path("home/" + meant));
    QVERIFY(QFileInfo(folder).isDir());
    QCOMPARE(m_log.size(), 1);
    // Strips the "explore:" prefix and cleans the rest, so that a trailing slash or doubled
    // separator does not make equal paths compare as different.
    QCOMPARE(QDir::cleanPath(m_log[0].mid(QString("explore:").size())), folder);
    // The text stays as the user typed it.
    QCOMPARE(m_destination->text(), typed);
#endif
}

// An empty destination ends in an AppError and never reaches the file manager.
void TestListCommands::emptyDestinationRaisesError()
{
    m_destination->clear();
    std::optional<QString> raised;
    try {
        m_commands->showDestination();
    } catch (const AppError& error) {
        raised = error.message();
    }
    QCOMPARE(raised, std::optional<QString>("Unable to create directory"));
    QCOMPARE(m_log, QStringList());

    // As the main window runs it: the error box says it, and nothing opens.
    QStringList boxes;
    MessageBoxes::setRecorder(
        [&boxes](MessageBoxes::Icon, const QString&, const QString& text) { boxes << text; });
    // guarded returns a callable that runs the command; as the expected result shows, the AppError
    // becomes an error box whose text ends with a full stop.
    guarded([this] { m_commands->showDestination(); })();
    QCOMPARE(boxes, QStringList{"Unable to create directory."});
    QCOMPARE(m_log, QStringList());
}

void TestListCommands::uncreatableDestinationBeeps_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("below a regular file") << "file.txt/sub/deeper";
    QTest::newRow("a regular file itself") << "file.txt";
}

// A destination that runs through a regular file, or that is one, only beeps: nothing is explored
// and the file is left unchanged.
void TestListCommands::uncreatableDestinationBeeps()
{
    QFETCH(QString, name);
    QVERIFY(testfiles::write(path("file.txt"), "x"));
    m_destination->setText(path(name));

    m_commands->showDestination();
    QCOMPARE(m_log, QStringList{"beep"});
    QCOMPARE(testfiles::read(path("file.txt")), QByteArray("x"));
}

void TestListCommands::propertiesWindowShowsFileAndMedia_data()
{
    QTest::addColumn<bool>("media");
    QTest::newRow("clip") << true;
    QTest::newRow("not media") << false;
}

// Builds a properties window by hand for either a generated clip or a text file, then checks its
// labels before and after the media is read.
void TestListCommands::propertiesWindowShowsFileAndMedia()
{
    QFETCH(bool, media);
    const QString file = path(media ? "clip.mp4" : "notes.txt");
    QVERIFY(media ? testmedia::videoWithSound(file) : testfiles::write(file, "some words\n"));
    const QFileInfo info(file);

    // A QPointer becomes null when the window is deleted, which the close checks rely on.
    QPointer<FilePropertiesWindow> window = new FilePropertiesWindow(file);
    // mediaShown is emitted once reading has ended and the duration and streams labels have been
    // filled in.
    QSignalSpy shown(window.data(), &FilePropertiesWindow::mediaShown);
    window->show();
    // Reads a label by object name; a missing label yields "<missing>", so the comparison fails
    // with a readable value instead of dereferencing null.
    const auto value = [&window](const char* name) {
        const auto* label = window->findChild<QLabel*>(name);
        return label ? label->text() : QString("<missing>");
    };
    QCOMPARE(window->windowTitle(), QString("Properties"));
    QVERIFY(!window->isModal());
    QCOMPARE(value("fileLabel"), QDir::toNativeSeparators(file));
    // Only the start is compared, as the size text may go on after "bytes".
    QVERIFY(value("sizeLabel").startsWith(QLocale().toString(info.size()) + " bytes"));
    QCOMPARE(value("modifiedLabel"),
             QLocale().toString(info.lastModified().toLocalTime(), QLocale::ShortFormat));
    // The created label exists only when the file system reports a birth time for the file.
    QCOMPARE(window->findChild<QLabel*>("createdLabel") != nullptr, info.birthTime().isValid());
    // Both media labels show a placeholder until reading ends.
    QCOMPARE(value("durationLabel"), QString("Reading..."));
    QCOMPARE(value("streamsLabel"), QString("Reading..."));

    // The placeholders give way to the clip's duration and streams, or to Unknown for the text
    // file.
    QVERIFY(shown.wait(kProbeWaitMs));
    if (media) {
        QCOMPARE(value("durationLabel"), QString("0:00:01"));
        QCOMPARE(value("streamsLabel"),
                 QString("Video: mpeg4, 160x120\nAudio: aac, 1 channel, 44100 Hz"));
    } else {
        QCOMPARE(value("durationLabel"), QString("Unknown"));
        QCOMPARE(value("streamsLabel"), QString("Unknown"));
    }

    window->close();
    // Closing schedules the window's deletion; delivering the posted DeferredDelete events runs it
    // at once, so the QPointer must already be null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(window.isNull());

    // Closed while the file is still being read: it goes at once, and with it the reading.
    window = new FilePropertiesWindow(file);
    window->show();
    window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(window.isNull());
}

QTEST_MAIN(TestListCommands)
#include "test_listcommands.moc"
