#pragma once

#include <QString>
#include <QUrl>

#include <functional>

// What the program asks of the desktop: open a file with its program, show it in the file
// manager, show its properties, open a folder or a web page. When nothing on the desktop takes
// a file, folder or page, an error box names it once the desktop has said so; nothing waits
// for that. All of it goes through here so that tests can
// record it instead of starting real programs.
namespace ShellActions {

enum class Action
{
    Open,
    ShowInFolder,
    Properties,
    Explore,
    OpenUrl
};

// The file with the program the desktop associates with it.
void open(const QString& file);
// The file manager at the folder that holds the file, with the file selected; the folder
// alone when no file manager can select it.
void showInFolder(const QString& file);
// The file manager's properties of the file. False when no file manager answered, so that the
// caller can show the properties itself.
bool showProperties(const QString& file);
// The folder in the file manager.
void explore(const QString& folder);
// The page in the default browser.
void openUrl(const QUrl& url);

// Tests: every action goes to the recorder instead of the desktop. Properties then count as
// answered unless the test plays a desktop without a file manager, and the rest as opened
// unless it plays one where nothing can open them.
using Recorder = std::function<void(Action action, const QString& target)>;
void setRecorder(Recorder recorder, bool fileManagerAnswers = true, bool desktopOpens = true);

} // namespace ShellActions
