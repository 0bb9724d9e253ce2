#pragma once

#include <QString>
#include <QtGlobal>

#include <memory>

namespace platform {

// The desktop around the program: notifications, the progress the launcher or task bar shows
// on the program's icon, and keeping the computer awake through long work. Nothing here waits
// for the desktop: every request goes out and its answer, if one comes, is taken up later, so
// a desktop that lacks a service or is slow to answer never holds the program up. What the
// desktop does not offer is left out without a word.
class DesktopSession
{
public:
    // applicationName: the name the desktop shows for the program. desktopId: the name of the
    // program's desktop entry without ".desktop", which also names its icon.
    DesktopSession(const QString& applicationName, const QString& desktopId);
    // Lets the computer sleep again and takes the progress off the icon.
    ~DesktopSession();

    DesktopSession(const DesktopSession&) = delete;
    DesktopSession& operator=(const DesktopSession&) = delete;

    // The program's main window by its native id (QWidget::winId()). Windows shows the progress
    // on that window's task-bar button and the notification in its name, and shows neither
    // before a window is given; the Linux desktops find the program by its desktop entry.
    void setWindow(quintptr nativeWindowId);

    // A notification with a one-line summary and a body.
    void notify(const QString& summary, const QString& body);

    // Shows how far the work is (0 to 1) on the program's icon. Steps under a hundredth are
    // left out, so a stream of small steps costs the desktop nothing.
    void showProgress(double fraction);
    void hideProgress();

    // Keeps the computer from going to sleep, and the session from idling, until allowSleep().
    // reason: what the desktop may show as the cause.
    void preventSleep(const QString& reason);
    void allowSleep();

private:
    class Private;
    std::unique_ptr<Private> d;
};

} // namespace platform
