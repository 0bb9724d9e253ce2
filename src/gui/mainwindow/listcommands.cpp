#include "gui/mainwindow/listcommands.h"

#include "core/apperror.h"
#include "core/appstate.h"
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

ListCommands::ListCommands(QTreeWidget* list, QLineEdit* destination, QWidget* dialogParent)
    : m_list(list), m_destination(destination), m_dialogParent(dialogParent)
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

void ListCommands::Open1Click()
{
    forEachSelectedFile(true, [](const QString& path) { ShellActions::open(path); });
}

void ListCommands::ShowinExplorer1Click()
{
    forEachSelectedFile(false, [](const QString& path) { ShellActions::showInFolder(path); });
}

void ListCommands::Properties1Click()
{
    forEachSelectedFile(true, [this](const QString& path) {
        if (!ShellActions::showProperties(path)) {
            auto* window = new FilePropertiesWindow(path, m_dialogParent);
            window->show();
        }
    });
}

void ListCommands::Delete1Click()
{
    // From the last entry to the first, so removing one does not move those still to be seen.
    // A running batch follows its entries by identity and simply skips the ones gone.
    const UpdatesSuspended suspended(m_list);
    for (int i = m_list->topLevelItemCount() - 1; i >= 0; --i) {
        if (m_list->topLevelItem(i)->isSelected())
            delete m_list->takeTopLevelItem(i);
    }
}

void ListCommands::DeleteAll1Click()
{
    const UpdatesSuspended suspended(m_list);
    m_list->clear();
}

void ListCommands::ChangeDirectory1Click()
{
    const QStringList chosen =
        UserDialogs::chooseFolders(m_dialogParent, AppState::LastFolder, false);
    if (chosen.isEmpty())
        return;
    AppState::LastFolder = chosen.first();
    AddMyFolder(chosen.first());
}

void ListCommands::AddMyFolder(const QString& folder)
{
    if (trimControls(folder).isEmpty())
        return;
    // A folder whose name holds a line break or another control character cannot be the
    // destination: it would be refused at the first conversion anyway.
    if (platform::hasInvalidPathCharacters(folder))
        throw AppError(QStringLiteral("Invalid characters in path"));
    AppState::LastFolder = folder;
    // The main window stores the destination when the edit reports the change.
    m_destination->setText(AppState::LastFolder);
}

void ListCommands::ShowinExplorer2Click()
{
    const QString typed = m_destination->text();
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

void ListCommands::Help2Click()
{
    // Help is a convenience: a browser that does not come up is no error of ours.
    try {
        ShellActions::openUrl(HelpPageUrl(AppState::AppProductName));
    } catch (const std::exception&) {
    }
}

QUrl ListCommands::HelpPageUrl(const QString& productName)
{
    QString page = asciiLowerCase(productName);
    page.replace(QLatin1Char(' '), QLatin1Char('-'));
    return QUrl(QStringLiteral("http://") + kMakerHost + QStringLiteral("/help/") + page +
                QLatin1Char('/'));
}
