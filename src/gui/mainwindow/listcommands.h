#pragma once

#include <QList>
#include <QString>
#include <QUrl>

class QLineEdit;
class ConversionBatch;
class QAbstractItemView;
class QWidget;

// Commands on the entries of the main window's file list, on the destination folder, and help.
class ListCommands
{
public:
    // batch: the list's entries; list: the view showing them, for the rows selected. destination:
    // the edit holding the destination folder. dialogParent: parent of dialogs and of our own
    // properties windows. lastFolder: where the folder dialog opens, shared with the intake.
    // productName: names the online help page.
    ListCommands(ConversionBatch& batch, QAbstractItemView* list, QLineEdit* destination,
                 QWidget* dialogParent, QString& lastFolder, const QString& productName);

    // Each selected source with the program the desktop associates with it.
    void openSelected();
    // The file manager at each selected source, the file selected.
    void showSelectedInFolder();
    // The properties of each selected source: the file manager's, else our own window.
    void showSelectedProperties();
    // Removes the selected entries from the list; the files stay where they are.
    void deleteSelected();
    // Removes all entries from the list.
    void deleteAll();

    // The folder dialog for the destination.
    void chooseDestination();
    // The destination in the file manager, created first when it does not exist yet. Raises
    // AppError when there is no destination at all.
    void showDestination();
    // The online help page in the browser.
    void openOnlineHelp();

    // Makes the folder the last one used and the destination, unless it is blank. Raises
    // AppError for a folder whose name holds control characters.
    void setDestinationFolder(const QString& folder);

    // The address of the help page of the product.
    static QUrl helpPageUrl(const QString& productName);

private:
    // Calls the action for each selected entry whose file exists (with filesOnly: is a regular
    // file, not a folder), and beeps for each other one.
    QList<int> selectedRows() const;
    template <typename Action>
    void forEachSelectedFile(bool filesOnly, Action action);

    ConversionBatch& m_batch;
    QAbstractItemView* m_list;
    QLineEdit* m_destination;
    QWidget* m_dialogParent;
    QString& m_lastFolder;
    QString m_productName;
};
