#include "gui/mainwindow/fileintake.h"

#include "core/pathparts.h"
#include "engine/conversionbatch.h"
#include "intake/folderscan.h"
#include "intake/folderscanner.h"
#include "widgets/userdialogs.h"

#include <QDir>
#include <QFileInfo>

#include <exception>
#include <utility>

namespace {

// The form in which a path is listed and compared: absolute (relative to the current folder,
// which for the command line is the caller's) and without "." and ".." steps or doubled slashes.
QString entryPath(const QString& path)
{
    return path.isEmpty() ? QString() : QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

QString countedText(int count, const char* one, const char* several)
{
    if (count == 0)
        return QString();
    if (count == 1)
        return QLatin1String(one);
    return QString(QLatin1String(several)).arg(count);
}

// What the loads left out, for the status bar; empty when nothing.
QString skippedText(int names, int unreadableFolders, int tooLongPaths)
{
    const QStringList parts = {
        countedText(names, "1 name skipped: it is not valid UTF-8, so it cannot be listed.",
                    "%1 names skipped: they are not valid UTF-8, so they cannot be listed."),
        countedText(unreadableFolders, "1 folder skipped: it cannot be read.",
                    "%1 folders skipped: they cannot be read."),
        countedText(tooLongPaths, "1 path skipped: it is too long.",
                    "%1 paths skipped: they are too long.")};
    QStringList given;
    for (const QString& part : parts) {
        if (!part.isEmpty())
            given << part;
    }
    return given.join(QLatin1Char(' '));
}

} // namespace

FileIntake::FileIntake(ConversionBatch& batch, std::function<void(const QString&)> setStatus,
                       QWidget* dialogParent, QString& lastFolder)
    : m_batch(batch), m_setStatus(std::move(setStatus)), m_dialogParent(dialogParent),
      m_lastFolder(lastFolder), m_scanner(std::make_unique<FolderScanner>())
{
    QObject::connect(m_scanner.get(), &FolderScanner::scanned, &m_scannerWatch,
                     [this](const QString&, const QStringList& files,
                            const FolderScanReport& report) { folderScanned(files, report); });
}

FileIntake::~FileIntake() = default;

void FileIntake::addEntries(const QStringList& paths)
{
    if (paths.isEmpty())
        return;
    if (m_steps.empty())
        m_batch.addSources(paths);
    else
        m_steps.push_back({QString(), paths});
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
    m_lastFolder = path;
    if (m_steps.empty()) {
        m_skippedNames = m_unreadableFolders = m_tooLongPaths = 0;
        m_setStatus(QStringLiteral("Loading Files..."));
    }
    m_steps.push_back({path, {}});
    m_scanner->scan(path);
}

void FileIntake::folderScanned(const QStringList& files, const FolderScanReport& report)
{
    if (m_staleResults > 0) {
        --m_staleResults;
        return;
    }
    if (m_steps.empty())
        return;
    // The outputs may keep the tree below the folder the files came in through.
    const QString folder = m_steps.front().folder;
    m_steps.pop_front();
    m_skippedNames += report.count(ScanSkip::Reason::NameNotUtf8);
    m_unreadableFolders += report.count(ScanSkip::Reason::FolderUnreadable);
    m_tooLongPaths += report.count(ScanSkip::Reason::PathTooLong);
    m_batch.addSources(files, ConversionBatch::Repeats::Skip, folder);
    // What came in during the search, up to the next folder still being searched.
    while (!m_steps.empty() && m_steps.front().folder.isEmpty()) {
        const QStringList waiting = m_steps.front().files;
        m_steps.pop_front();
        m_batch.addSources(waiting);
    }
    if (m_steps.empty())
        m_setStatus(skippedText(m_skippedNames, m_unreadableFolders, m_tooLongPaths));
}

bool FileIntake::isLoading() const
{
    return !m_steps.empty();
}

void FileIntake::cancelLoads()
{
    m_scanner->stop();
    // A search already under way still reports what it found before it stopped.
    m_staleResults = m_scanner->isBusy() ? 1 : 0;
    m_steps.clear();
}

void FileIntake::addFolderTree(const QString& folder)
{
    loadFolder(folder);
}

void FileIntake::addFiles()
{
    UserDialogs::FileRequest request;
    request.kind = UserDialogs::FileRequest::OpenFiles;
    request.multiple = true;
    request.defaultSuffix = QStringLiteral("mp4");
    request.filter = mediaFileFilter();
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
    for (const QString& folder : chosen)
        loadFolder(folder);
}

void FileIntake::addDropped(const QStringList& paths)
{
    addPaths(paths, false);
}

void FileIntake::addNamed(const QStringList& paths)
{
    addPaths(paths, true);
}

void FileIntake::addPaths(const QStringList& paths, bool anyFile)
{
    // Files are gathered and listed together, in the order given: a folder first lists the
    // files given before it.
    QStringList files;
    for (const QString& path : paths) {
        // One path that cannot be taken must not cost the user the rest.
        try {
            if (QFileInfo(path).isDir()) {
                addEntries(files);
                files.clear();
                loadFolder(path);
            } else if (anyFile || isMediaExtension(PathParts::of(path).extension)) {
                files << entryPath(path);
            }
        } catch (const std::exception&) {
        }
    }
    addEntries(files);
}
