#include "gui/mainwindow/listcommands.h"

#include "core/apperror.h"
#include "core/textutil.h"
#include "core/weblinks.h"
#include "gui/properties/filepropertieswindow.h"
#include "intake/destinationpath.h"
#include "platform/pathrules.h"
#include "widgets/shellactions.h"
#include "widgets/userdialogs.h"

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QTreeWidget>

#include <exception>

namespace {

// Holds back the list's repainting while many entries go, and lets it repaint once at the end
// even when the removal is cut short.
class UpdatesSuspended
{
public:
    explicit UpdatesSuspended(QWidget* widget) : m_widget(widget)
    {
        m_widget->setUpdatesEnabled(false);
    }
    ~UpdatesSuspended() { m_widget->setUpdatesEnabled(true); }
    UpdatesSuspended(const UpdatesSuspended&) = delete;
    UpdatesSuspended& operator=(const UpdatesSuspended&) = delete;

private:
    QWidget* m_widget;
};

} // namespace

ListCommands::ListCommands(QTreeWidget* list, QLineEdit* destination, QWidget* dialogParent,
                           QString& lastFolder, const QString& productName)
    : m_list(list), m_destination(destination), m_dialogParent(dialogParent),
      m_lastFolder(lastFolder), m_productName(productName)
{}

template <typename Action>
void ListCommands::forEachSelectedFile(bool filesOnly, Action action)
{
    // The count is read afresh each step: an action may let events run that change the list.
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = m_list->topLevelItem(i);
        if (!item->isSelected())
            continue;
        const QString path = item->text(0);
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
    // From the last entry to the first, so removing one does not move those still to be seen.
    // A running batch follows its entries by identity: it skips the ones gone, and stops the
    // ones converting, removing what they wrote.
    const UpdatesSuspended suspended(m_list);
    for (int i = m_list->topLevelItemCount() - 1; i >= 0; --i) {
        if (m_list->topLevelItem(i)->isSelected())
            delete m_list->takeTopLevelItem(i);
    }
}

void ListCommands::deleteAll()
{
    const UpdatesSuspended suspended(m_list);
    m_list->clear();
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
    const QString typed = trimDestination(m_destination->text());
    if (typed.isEmpty())
        throw AppError(QStringLiteral("Unable to create directory"));
    if (platform::hasInvalidPathCharacters(typed))
        throw AppError(QStringLiteral("Invalid characters in path"));
    const QString destination = resolveDestination(typed, QDir::homePath());
    if (!QFileInfo(destination).isDir())
        QDir().mkpath(destination);
    if (QFileInfo(destination).isDir())
        ShellActions::explore(destination);
    else
        UserDialogs::beep();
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
