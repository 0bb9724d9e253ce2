/*
 * Drives the update check from the main window's timer. The first tick launches the checker with
 * the shared result block, and each later tick polls its done flag. Once the check is done, the
 * timer stops and the notifications menu item is enabled, unchecked if the stored setting is 0. If
 * a newer version exists, one UpdateNotice parented to the main window is created. Clicks on the
 * menu item flip and store the setting through toggleNotifications.
 */
#include "gui/mainwindow/updatecheckcontroller.h"

#include "gui/updatenotice/updatenotice.h"
#include "service/updatestore.h"

#include <QAction>
#include <QTimer>
#include <QWidget>

UpdateCheckController::UpdateCheckController(QWidget* mainWindow, QTimer* checkTimer,
                                             QAction* notificationsAction,
                                             UpdateCheckContext context)
    : QObject(mainWindow), m_mainWindow(mainWindow), m_checkTimer(checkTimer),
      m_notificationsAction(notificationsAction), m_context(std::move(context))
{
    connect(m_checkTimer, &QTimer::timeout, this, &UpdateCheckController::tick);
    connect(m_notificationsAction, &QAction::triggered, this,
            &UpdateCheckController::notificationsTriggered);
}

void UpdateCheckController::tick()
{
    if (!m_checkStarted) {
        m_checkStarted = true;
        UpdateChecker::launch(m_context, m_result);
        return;
    }
    // Until the checker's thread sets checkDone, no other field of the result may be read, so the
    // tick returns and the timer polls again.
    if (!m_result->checkDone.load(std::memory_order_acquire))
        return;

    m_checkTimer->stop();
    m_notificationsAction->setEnabled(true);
    if (m_result->showUpdateSetting == 0)
        m_notificationsAction->setChecked(false);
    if (m_result->updateAvailable && !m_noticeShown) {
        m_noticeShown = true;
        m_notice = new UpdateNotice(m_context.appInfo.product, m_result->latestVersion,
                                    m_result->downloadUrl, m_context.homePageUrl, m_mainWindow);
    }
}

void UpdateCheckController::toggleNotifications()
{
    // The new state is the opposite of the mark as it stands, stored as 1 or 0: a checked item
    // becomes unchecked and 0 is stored.
    const bool show = !m_notificationsAction->isChecked();
    m_notificationsAction->setChecked(show);
    storeShowUpdate(m_context.openStore, show ? 1 : 0);
}

void UpdateCheckController::notificationsTriggered(bool checked)
{
    // A checkable action has already flipped its mark when it reports the click: put the mark
    // back so that the decision is made from what the user saw.
    m_notificationsAction->setChecked(!checked);
    toggleNotifications();
}
