#include "gui/mainwindow/listcommands.h"

#include "core/apperror.h"
#include "core/textutil.h"
#include "core/weblinks.h"
#include "engine/conversionbatch.h"
#include "gui/properties/filepropertieswindow.h"
#include "intake/destinationpath.h"
#include "platform/pathrules.h"
#include "widgets/shellactions.h"
#include "widgets/userdialogs.h"

#include <QAbstractItemView>
#include <QDir>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QLineEdit>

#include <exception>

ListCommands::ListCommands(ConversionBatch& batch, QAbstractItemView* list, QLineEdit* destination,
                           QWidget* dialogParent, QString& lastFolder, const QString& productName)
    : m_batch(batch), m_list(list), m_destination(destination), m_dialogParent(dialogParent),
      m_lastFolder(lastFolder), m_productName(productName)
{}

QList<int> ListCommands::selectedRows() const
{
    QList<int> rows;
    const QModelIndexList selected = m_list->selectionModel()->selectedRows();
    for (const QModelIndex& index : selected)
        rows << index.row();
    std::sort(rows.begin(), rows.end());
    return rows;
}

template <typename Action>
void ListCommands::forEachSelectedFile(bool filesOnly, Action action)
{
    // The paths first: an action may let events run that change the list.
    QStringList paths;
    for (const int row : selectedRows())
        paths << m_batch.entryAt(row).source;
    for (const QString& path : std::as_const(paths)) {
        const QFileInfo info(path);
        if (filesOnly ? info.isFile() : info.exists())
            action(path);
        else
            UserDialogs::beep();
    }
}

void ListCommands::openSelected()
{
    forEachSelectedFile(true, [](const QString& path) { ShellActions::open(path); });
}

void ListCommands::showSelectedInFolder()
{
    forEachSelectedFile(false, [](const QString& path) { ShellActions::showInFolder(path); });
}

void ListCommands::showSelectedProperties()
{
    forEachSelectedFile(true, [this](const QString& path) {
        if (!ShellActions::showProperties(path)) {
            auto* window = new FilePropertiesWindow(path, m_dialogParent);
            window->show();
        }
    });
}

void ListCommands::deleteSelected()
{
    // A running batch follows its entries by identity: it skips the ones gone, and stops the
    // ones converting, removing what they wrote.
    m_batch.removeRows(selectedRows());
}

void ListCommands::deleteAll()
{
    m_batch.removeAll();
}

void ListCommands::chooseDestination()
{
    const QStringList chosen = UserDialogs::chooseFolders(m_dialogParent, m_lastFolder, false);
    if (chosen.isEmpty())
        return;
    m_lastFolder = chosen.first();
    setDestinationFolder(chosen.first());
}

void ListCommands::setDestinationFolder(const QString& folder)
{
    if (trimControls(folder).isEmpty())
        return;
    // A folder whose name holds a line break or another control character cannot be the
    // destination: it would be refused at the first conversion anyway.
    if (platform::hasInvalidPathCharacters(folder))
        throw AppError(QStringLiteral("Invalid characters in path"));
    m_lastFolder = folder;
    // The main window stores the destination when the edit reports the change.
    m_destination->setText(m_lastFolder);
}

void ListCommands::showDestination()
{
    // Made when missing, as a batch would make it; whether files can be written there is the
    // batch's question, not this one's.
    const CheckedDestination checked =
        ConversionBatch::checkDestination(m_destination->text(), DestinationUse::Show);
    switch (checked.problem) {
    case CheckedDestination::Problem::None:
        ShellActions::explore(checked.folder);
        break;
    case CheckedDestination::Problem::Empty:
    case CheckedDestination::Problem::InvalidCharacters:
        throw AppError(checked.reason);
    case CheckedDestination::Problem::NotWritable:
        UserDialogs::beep();
        break;
    }
}

void ListCommands::openOnlineHelp()
{
    // Help is a convenience: a browser that cannot come up is told in a box by the shell
    // actions, and nothing else may come of it.
    try {
        ShellActions::openUrl(helpPageUrl(m_productName));
    } catch (const std::exception&) {
    }
}

QUrl ListCommands::helpPageUrl(const QString& productName)
{
    QString page = asciiLowerCase(productName);
    page.replace(QLatin1Char(' '), QLatin1Char('-'));
    return QUrl(makerSiteUrl(QStringLiteral("/help/") + page + QLatin1Char('/')));
}
