#pragma once

#include <QIcon>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

class QTreeWidget;
class QWidget;

// Brings files into the main window's list: one by one, from the file and folder dialogs, whole
// folders with their subfolders, and whatever is dropped onto the window. Entries are absolute,
// clean paths, and a path already listed is not listed twice.
class FileIntake
{
public:
    // list: the main window's file list, with the columns "File" and "Result".
    // setStatus: writes the first panel of the status bar. dialogParent: parent of dialogs.
    // lastFolder: where the folder dialog opens; every folder loaded becomes it.
    FileIntake(QTreeWidget* list, std::function<void(const QString&)> setStatus,
               QWidget* dialogParent, QString& lastFolder);
    FileIntake(const FileIntake&) = delete;
    FileIntake& operator=(const FileIntake&) = delete;

    // Lists a path, made absolute (a relative one means the current folder) and clean, unless
    // that very path (letter case included) is already listed.
    void addEntry(const QString& path);

    // Lists the media files of a folder and all its subfolders; the folder becomes the last one
    // used. The window keeps painting during a long scan, but takes no clicks or keys.
    void addFolderTree(const QString& folder);

    // File > Add File: any chosen file is listed, whatever its extension.
    void addFiles();

    // File > Add Folder: loads each chosen folder in turn.
    void addFolders();

    // Paths dropped onto the main window: folders are loaded, media files listed, the rest
    // ignored.
    void addDropped(const QStringList& paths);

private:
    class Operation;

    // Lists, in one go, those of the paths (already in entry form) that are not listed yet.
    void addEntries(const QStringList& paths);
    void loadFolder(const QString& folder);
    void rebuildIndexIfStale();

    QTreeWidget* m_list;
    std::function<void(const QString&)> m_setStatus;
    QWidget* m_dialogParent;
    QString& m_lastFolder;
    QString m_fileDialogFolder; // where the file dialog was last answered
    QIcon m_icon;

    // The listed paths, so that a new one is checked without going through the whole list.
    QSet<QString> m_listed;
    // False once anything but this class changed the list; the index is rebuilt when next needed.
    bool m_indexFresh = false;
    bool m_adding = false;

    // Loads may nest (a drop arriving while the window paints during a scan): the status waits
    // for the outermost one, and counts what all of them skipped.
    int m_operations = 0;
    int m_loads = 0;
    int m_skippedNames = 0;

    // Context of the connections to the list's model, so they end with this object.
    QObject m_modelWatch;
};
