#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QTreeWidget;
class QWidget;

// Brings files into the main window's list: one by one, from the file and folder dialogs, whole
// folders with their subfolders, and whatever is dropped onto the window. A name already listed
// is not listed twice.
class FileIntake
{
public:
    // list: the main window's file list, with the columns "File" and "Result".
    // setStatus: writes the first panel of the status bar. dialogParent: parent of dialogs.
    FileIntake(QTreeWidget* list, std::function<void(const QString&)> setStatus,
               QWidget* dialogParent);

    // Lists one name, exactly as given, unless an entry of that very name (letter case
    // included) is already there.
    void Ekle(const QString& isim);

    // Lists the media files of a folder and all its subfolders; the folder becomes the last one
    // used.
    void KlasorYukle(const QString& klasor);

    // File > Add File: any chosen file is listed, whatever its extension.
    void AddFile1Click();

    // File > Add Folder: loads each chosen folder in turn.
    void AddFolder1Click();

    // Paths dropped onto the main window: folders are loaded, media files listed, the rest
    // ignored.
    void WMDropFiles(const QStringList& paths);

private:
    QTreeWidget* m_list;
    std::function<void(const QString&)> m_setStatus;
    QWidget* m_dialogParent;
};
