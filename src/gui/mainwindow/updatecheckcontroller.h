#pragma once

#include "gui/updatenotice/updatenotice.h"
#include "service/updatechecker.h"

#include <QObject>
#include <QPointer>

#include <memory>

class QAction;
class QTimer;
class QWidget;

// The main window's side of the update check. Once the window's timer ticks it starts the
// check, then polls it on every tick; when the check is done it enables the menu item, shows
// the user's choice in its check mark and, when a newer version exists, shows the notice.
//
// The constructor connects the timer's timeout to tick() and the menu item's triggered() to
// toggleNotifications(); the caller connects neither.
class UpdateCheckController : public QObject
{
    Q_OBJECT

public:
    // The main window owns the controller and the notice; timer and menu item are its own.
    UpdateCheckController(QWidget* mainWindow, QTimer* checkTimer, QAction* notificationsAction,
                          UpdateCheckContext context);

    void tick();
    // Turns the notices off when the menu item shows its check mark, on otherwise, and stores
    // the choice at once.
    void toggleNotifications();

    // Tests point the check at their own service and store before the first tick.
    void setContext(UpdateCheckContext context) { m_context = std::move(context); }
    const UpdateCheckContext& context() const { return m_context; }

    bool checkStarted() const { return m_checkStarted; }
    // What the check found; read anything but checkDone only after checkDone is set.
    const UpdateCheckResult& result() const { return *m_result; }
    // The notice, once one was shown.
    UpdateNotice* notice() const { return m_notice; }

private:
    void notificationsTriggered(bool checked);

    QWidget* m_mainWindow;
    QTimer* m_checkTimer;
    QAction* m_notificationsAction;
    UpdateCheckContext m_context;
    // Shared with the thread, which deletes itself when done: the results outlive it here.
    std::shared_ptr<UpdateCheckResult> m_result = std::make_shared<UpdateCheckResult>();
    bool m_checkStarted = false;
    bool m_noticeShown = false;
    QPointer<UpdateNotice> m_notice;
};
