#include "gui/mainwindow/updatecheckcontroller.h"

#include "gui/updatenotice/updatenotice.h"

#include <QAction>
#include <QTimer>
#include <QWidget>

UpdateCheckController::UpdateCheckController(QWidget* mainWindow, QTimer* timerChecker,
                                             QAction* updateNotifications1,
                                             UpdateCheckContext context)
    : QObject(mainWindow), m_mainWindow(mainWindow), m_timerChecker(timerChecker),
      m_updateNotifications1(updateNotifications1), m_context(std::move(context))
{
    connect(m_timerChecker, &QTimer::timeout, this, &UpdateCheckController::TimerCheckerTimer);
    connect(m_updateNotifications1, &QAction::triggered, this,
            &UpdateCheckController::updateNotifications1Triggered);
}

void UpdateCheckController::TimerCheckerTimer()
{
    if (!m_checkerStarted) {
        m_checkerStarted = true;
        TChecker::launch(m_context, m_result);
        return;
    }
    if (!m_result->CheckDone.load(std::memory_order_acquire))
        return;

    m_timerChecker->stop();
    m_updateNotifications1->setEnabled(true);
    if (m_result->ShowUpdateSetting == 0)
        m_updateNotifications1->setChecked(false);
    if (m_result->UpdateAvailable && !m_noticeShown) {
        m_noticeShown = true;
        m_notice = new TNewVer(m_context.productName, m_result->LatestVersion,
                               m_result->DownloadURL, m_context.homePageUrl, m_mainWindow);
    }
}

void UpdateCheckController::UpdateNotifications1Click()
{
    const bool show = !m_updateNotifications1->isChecked();
    m_updateNotifications1->setChecked(show);
    StoreShowUpdate(m_context.openStore, show ? 1 : 0);
}

void UpdateCheckController::updateNotifications1Triggered(bool checked)
{
    // A checkable action has already flipped its mark when it reports the click: put the mark
    // back so that the click handler decides from what the user saw.
    m_updateNotifications1->setChecked(!checked);
    UpdateNotifications1Click();
}
