#include "gui/mainwindow/fileintake.h"

#include "core/pathparts.h"
#include "intake/folderscan.h"
#include "widgets/pictures.h"
#include "widgets/userdialogs.h"

#include <QAbstractItemModel>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QScopedValueRollback>
#include <QTreeWidget>

#include <exception>
#include <utility>

namespace {

// How long a scan may hold the window before it gets to paint again.
constexpr qint64 kPaintIntervalMs = 50;

// The form in which a path is listed and compared: absolute (relative to the current folder,
// which for the command line is the caller's) and without "." and ".." steps or doubled slashes.
QString entryPath(const QString& path)
{
    return path.isEmpty() ? QString() : QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

QString skippedNamesText(int count)
{
    if (count == 0)
        return QString();
    if (count == 1)
        return QStringLiteral("1 name skipped: it is not valid UTF-8, so it cannot be listed.");
    return QStringLiteral("%1 names skipped: they are not valid UTF-8, so they cannot be listed.")
        .arg(count);
}

} // namespace

// One user action (a load, a drop, a folder dialog): the skipped names are counted over all of it.
class FileIntake::Operation
{
public:
    explicit Operation(FileIntake& intake) : m_intake(intake)
    {
        if (m_intake.m_operations++ == 0)
            m_intake.m_skippedNames = 0;
    }
    ~Operation() { --m_intake.m_operations; }
    Operation(const Operation&) = delete;
    Operation& operator=(const Operation&) = delete;

private:
    FileIntake& m_intake;
};

FileIntake::FileIntake(QTreeWidget* list, std::function<void(const QString&)> setStatus,
                       QWidget* dialogParent, QString& lastFolder)
    : m_list(list), m_setStatus(std::move(setStatus)), m_dialogParent(dialogParent),
      m_lastFolder(lastFolder), m_icon(Pictures::icon(QStringLiteral("file-video")))
{
    // Other code removes entries (Delete, Delete All) and marks them during a batch; whatever it
    // does, the index is rebuilt from the list before it is next used.
    const QAbstractItemModel* model = m_list->model();
    const auto forget = [this] {
        if (!m_adding)
            m_indexFresh = false;
    };
    QObject::connect(model, &QAbstractItemModel::rowsInserted, &m_modelWatch, forget);
    QObject::connect(model, &QAbstractItemModel::rowsRemoved, &m_modelWatch, forget);
    QObject::connect(model, &QAbstractItemModel::rowsMoved, &m_modelWatch, forget);
    QObject::connect(model, &QAbstractItemModel::modelReset, &m_modelWatch, forget);
    QObject::connect(
        model, &QAbstractItemModel::dataChanged, &m_modelWatch,
        [forget](const QModelIndex& topLeft, const QModelIndex&, const QList<int>& roles) {
            // Only the path's text matters; a batch's marks and verdicts do not.
            if (topLeft.column() == 0 && (roles.isEmpty() || roles.contains(Qt::DisplayRole) ||
                                          roles.contains(Qt::EditRole)))
                forget();
        });
}

void FileIntake::rebuildIndexIfStale()
{
    if (m_indexFresh)
        return;
    m_listed.clear();
    m_listed.reserve(m_list->topLevelItemCount());
    for (int i = 0; i < m_list->topLevelItemCount(); ++i)
        m_listed.insert(m_list->topLevelItem(i)->text(0));
    m_indexFresh = true;
}

void FileIntake::addEntries(const QStringList& paths)
{
    rebuildIndexIfStale();
    QList<QTreeWidgetItem*> items;
    for (const QString& path : paths) {
        if (m_listed.contains(path))
            continue;
        m_listed.insert(path);
        auto* item = new QTreeWidgetItem({path, QString()});
        item->setIcon(0, m_icon);
        // The column is elided in the middle; the whole path is a hover away.
        item->setToolTip(0, path);
        items.append(item);
    }
    if (items.isEmpty())
        return;
    // One insertion for all: the view lays itself out once, not once per entry.
    const QScopedValueRollback<bool> adding(m_adding, true);
    m_list->addTopLevelItems(items);
}

void FileIntake::addEntry(const QString& path)
{
    // An empty name names no file.
    if (path.isEmpty())
        return;
    addEntries({entryPath(path)});
}

void FileIntake::loadFolder(const QString& folder)
{
    const QString path = entryPath(folder);
    ++m_loads;
    m_setStatus(QStringLiteral("Loading Files..."));
    m_lastFolder = path;

    // The first call paints at once, so the message is on screen before the scan holds the
    // window; later ones every so often. No user input: nothing may start or change meanwhile.
    QElapsedTimer sincePaint;
    const auto keepPainting = [&sincePaint] {
        if (sincePaint.isValid() && sincePaint.elapsed() < kPaintIntervalMs)
            return;
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        sincePaint.start();
    };
    // Collected apart: a load nested in the painting must not mix its results into these.
    QStringList found;
    try {
        m_skippedNames += scanFolder(path, found, keepPainting).skippedNames;
        addEntries(found);
    } catch (...) {
        --m_loads;
        throw;
    }
    if (--m_loads == 0)
        m_setStatus(skippedNamesText(m_skippedNames));
}

void FileIntake::addFolderTree(const QString& folder)
{
    const Operation operation(*this);
    loadFolder(folder);
}

void FileIntake::addFiles()
{
    UserDialogs::FileRequest request;
    request.kind = UserDialogs::FileRequest::OpenFiles;
    request.multiple = true;
    request.defaultSuffix = QStringLiteral("mp4");
    request.filter = QStringLiteral("Supported Files|*.mp4;*.mkv;*.avi;*.mpg;*.mpeg;*.mov;*.wmv;"
                                    "*.flv;*.mp3;*.wma;*.m4a;*.f4v;*.flac|All Files|*.*");
    // First where the folder dialogs open (the Videos folder to begin with), then where the
    // user last chose files.
    request.startFolder = m_fileDialogFolder.isEmpty() ? m_lastFolder : m_fileDialogFolder;
    const QStringList chosen = UserDialogs::choose(m_dialogParent, request);
    if (!chosen.isEmpty())
        m_fileDialogFolder = QFileInfo(chosen.first()).absolutePath();
    QStringList paths;
    for (const QString& path : chosen) {
        if (!path.isEmpty())
            paths << entryPath(path);
    }
    addEntries(paths);
}

void FileIntake::addFolders()
{
    const QStringList chosen = UserDialogs::chooseFolders(m_dialogParent, m_lastFolder, true);
    if (chosen.isEmpty())
        return;
    m_lastFolder = chosen.first();
    const Operation operation(*this);
    for (const QString& folder : chosen)
        loadFolder(folder);
}

void FileIntake::addDropped(const QStringList& paths)
{
    const Operation operation(*this);
    // Dropped files are gathered and listed together, in the order dropped: a folder first lists
    // the files dropped before it.
    QStringList files;
    for (const QString& path : paths) {
        // One path that cannot be taken must not cost the user the rest of the drop.
        try {
            if (QFileInfo(path).isDir()) {
                addEntries(files);
                files.clear();
                loadFolder(path);
            } else if (isMediaExtension(PathParts::of(path).extension)) {
                files << entryPath(path);
            }
        } catch (const std::exception&) {
        }
    }
    addEntries(files);
}
