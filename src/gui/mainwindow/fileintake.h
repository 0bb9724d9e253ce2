#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <memory>

class FolderScanner;
struct FolderScanReport;
class ConversionBatch;
class QWidget;

// Brings files into the main window's list: one by one, from the file and folder dialogs, whole
// folders with their subfolders, and whatever is dropped onto the window. Entries are absolute,
// clean paths, and a path already listed is not listed twice.
//
// Folders are searched on a thread of their own while the window goes on as usual; whatever comes
// in meanwhile (another folder, a drop, chosen files) waits its turn, so the list keeps the order
// in which things were handed over.
class FileIntake
{
public:
    // batch: the entries of the main window's list. setStatus: writes the first panel of the status
    // bar. dialogParent: parent of dialogs. lastFolder: where the folder dialog opens; every folder
    // loaded becomes it.
    FileIntake(ConversionBatch& batch, std::function<void(const QString&)> setStatus,
               QWidget* dialogParent, QString& lastFolder);
    // Stops a search under way; nothing more is listed.
    ~FileIntake();
    FileIntake(const FileIntake&) = delete;
    FileIntake& operator=(const FileIntake&) = delete;

    // Lists a path, made absolute (a relative one means the current folder) and clean, unless
    // that very path (letter case included) is already listed.
    void addEntry(const QString& path);

    // Lists the media files of a folder and all its subfolders, once searched; the folder becomes
    // the last one used. The status shows "Loading Files..." until every load has ended, then
    // what the loads had to leave out, if anything.
    void addFolderTree(const QString& folder);

    // File > Add File: any chosen file is listed, whatever its extension.
    void addFiles();

    // File > Add Folder: loads each chosen folder in turn.
    void addFolders();

    // Paths dropped onto the main window: folders are loaded, media files listed, the rest
    // ignored.
    void addDropped(const QStringList& paths);

    // Paths handed over by name (the program's arguments, "Open With"): folders are loaded, files
    // listed whatever their extension.
    void addNamed(const QStringList& paths);

    // Whether a folder is still being searched.
    bool isLoading() const;
    // Stops the searches under way and drops what waits behind them (the window is closing).
    void cancelLoads();

private:
    // One piece handed over, in order: a folder to search, or files to list.
    struct Step
    {
        QString folder;
        QStringList files;
    };

    // Lists the paths (already in entry form), after whatever waits for a search to end.
    void addEntries(const QStringList& paths);
    void addPaths(const QStringList& paths, bool anyFile);
    void loadFolder(const QString& folder);
    void folderScanned(const QStringList& files, const FolderScanReport& report);

    ConversionBatch& m_batch;
    std::function<void(const QString&)> m_setStatus;
    QWidget* m_dialogParent;
    QString& m_lastFolder;
    QString m_fileDialogFolder; // where the file dialog was last answered

    // What waits for the search at its front to end.
    std::deque<Step> m_steps;
    // Findings still to come from searches that were cancelled, to be ignored.
    int m_staleResults = 0;
    // What the loads left out since the list was last idle; the status counts them at the end.
    int m_skippedNames = 0;
    int m_unreadableFolders = 0;
    int m_tooLongPaths = 0;

    // Context of the connections to the scanner, so they end with this object.
    QObject m_scannerWatch;
    std::unique_ptr<FolderScanner> m_scanner;
};
