/*
 * Hands file and address actions to the desktop, or in tests to a recorder. setRecorder sets the
 * recorder together with the answers a fake desktop gives. open, explore and openUrl go through
 * openWithDesktop, which shows an error box when nothing takes the address. showInFolder asks the
 * file manager first and opens the folder when it fails. showProperties returns the file manager's
 * answer and shows no box.
 */
#include "widgets/shellactions.h"

#include "platform/desktopopener.h"
#include "platform/filemanager.h"
#include "widgets/messageboxes.h"

#include <QApplication>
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
    // Read only when a recorder is set; setRecorder always sets it, and desktopOpens below,
    // together with the recorder.
    static bool answers = true;
    return answers;
}

bool& desktopOpens()
{
    static bool opens = true;
    return opens;
}

bool recorded(Action action, const QString& target)
{
    if (!recorder())
        return false;
    recorder()(action, target);
    return true;
}

// Silence would leave the user waiting for a window that never comes.
void tellCannotOpen(const QString& target)
{
    MessageBoxes::show(nullptr, MessageBoxes::Icon::Error, QApplication::applicationName(),
                       QStringLiteral("Nothing on this desktop can open \"%1\".").arg(target));
}

// Hands the address to the desktop, or to the recorder in tests, and says so when nothing
// took it. The desktop's answer comes once its opener has ended.
void openWithDesktop(Action action, const QUrl& url, const QString& shown)
{
    if (recorded(action, shown)) {
        // With opens set false, a test sees the same error box that a desktop taking nothing would
        // bring.
        if (!desktopOpens())
            tellCannotOpen(shown);
        return;
    }
    // The callback runs later, once the opener has ended, so the shown text is captured by value.
    platform::openWithDesktop(url, [shown](bool opened) {
        if (!opened)
            tellCannotOpen(shown);
    });
}

} // namespace

void setRecorder(Recorder r, bool answers, bool opens)
{
    recorder() = std::move(r);
    fileManagerAnswers() = answers;
    desktopOpens() = opens;
}

void open(const QString& file)
{
    openWithDesktop(Action::Open, QUrl::fromLocalFile(file), file);
}

void showInFolder(const QString& file)
{
    // With a recorder the file manager is skipped, so the action is recorded as ShowInFolder and
    // fileManagerAnswers plays no part.
    if (recorder()) {
        openWithDesktop(Action::ShowInFolder, QUrl::fromLocalFile(file), file);
        return;
    }
    // When the file manager cannot show the file, its folder is opened instead: "/a/b.txt" opens
    // "/a".
    if (!platform::fileManagerShowItems({file})) {
        const QString folder = QFileInfo(file).absolutePath();
        openWithDesktop(Action::Explore, QUrl::fromLocalFile(folder), folder);
    }
}

bool showProperties(const QString& file)
{
    if (recorded(Action::Properties, file))
        return fileManagerAnswers();
    return platform::fileManagerShowItemProperties({file});
}

void explore(const QString& folder)
{
    openWithDesktop(Action::Explore, QUrl::fromLocalFile(folder), folder);
}

void openUrl(const QUrl& url)
{
    // The recorder and the error box both get the address as text.
    openWithDesktop(Action::OpenUrl, url, url.toString());
}

} // namespace ShellActions
