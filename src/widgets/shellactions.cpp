#include "widgets/shellactions.h"

#include "platform/filemanager.h"

#include <QDesktopServices>
#include <QFileInfo>

namespace ShellActions {
namespace {

Recorder& recorder()
{
    static Recorder instance;
    return instance;
}

bool& fileManagerAnswers()
{
    static bool answers = true;
    return answers;
}

bool recorded(Action action, const QString& target)
{
    if (!recorder())
        return false;
    recorder()(action, target);
    return true;
}

} // namespace

void setRecorder(Recorder r, bool answers)
{
    recorder() = std::move(r);
    fileManagerAnswers() = answers;
}

void open(const QString& file)
{
    if (!recorded(Action::Open, file))
        QDesktopServices::openUrl(QUrl::fromLocalFile(file));
}

void showInFolder(const QString& file)
{
    if (recorded(Action::ShowInFolder, file))
        return;
    if (!platform::fileManagerShowItems({file}))
        QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(file).absolutePath()));
}

bool showProperties(const QString& file)
{
    if (recorded(Action::Properties, file))
        return fileManagerAnswers();
    return platform::fileManagerShowItemProperties({file});
}

void explore(const QString& folder)
{
    if (!recorded(Action::Explore, folder))
        QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

void openUrl(const QUrl& url)
{
    if (!recorded(Action::OpenUrl, url.toString()))
        QDesktopServices::openUrl(url);
}

} // namespace ShellActions
