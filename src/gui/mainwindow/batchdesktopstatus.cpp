/*
 * Mirrors a BatchConversion on the desktop session. When a batch starts it points the session at
 * the window, keeps the machine from sleeping and shows zero progress; it then forwards each
 * overall share. At the end it clears the progress, allows sleep again and, if the window is not
 * active, posts a notification. The object is a child of the window and owns its DesktopSession.
 */
#include "gui/mainwindow/batchdesktopstatus.h"

#include "gui/mainwindow/batchconversion.h"
#include "platform/desktopsession.h"

#include <QWidget>

BatchDesktopStatus::BatchDesktopStatus(const BatchConversion& batch, QWidget* window,
                                       const QString& applicationName)
    : QObject(window), m_window(window), m_session(std::make_unique<platform::DesktopSession>(
                                             applicationName, QStringLiteral(TW_APP_ID)))
{
    connect(&batch, &BatchConversion::batchStarted, this, [this] {
        m_session->setWindow(m_window->winId());
        m_session->preventSleep(QStringLiteral("Converting files"));
        m_session->showProgress(0.0);
    });
    connect(&batch, &BatchConversion::overallProgress, this,
            [this](double share) { m_session->showProgress(share); });
    connect(&batch, &BatchConversion::batchFinished, this, &BatchDesktopStatus::finished);
}

BatchDesktopStatus::~BatchDesktopStatus() = default;

// An error outranks a stop in the summary. Converted 1, failed 2, skipped 0 and no error gives
// "Conversion finished" and "1 file converted, 2 failed."
BatchDesktopStatus::Notice BatchDesktopStatus::noticeFor(const BatchOutcome& outcome)
{
    Notice notice;
    if (!outcome.error.isEmpty())
        notice.summary = QStringLiteral("Conversion failed");
    else if (outcome.stopped)
        notice.summary = QStringLiteral("Conversion stopped");
    else
        notice.summary = QStringLiteral("Conversion finished");

    notice.body = outcome.converted == 1
                      ? QStringLiteral("1 file converted")
                      : QStringLiteral("%1 files converted").arg(outcome.converted);
    if (outcome.failed > 0)
        notice.body += QStringLiteral(", %1 failed").arg(outcome.failed);
    if (outcome.skipped > 0)
        notice.body += QStringLiteral(", %1 skipped as converted before").arg(outcome.skipped);
    notice.body += QLatin1Char('.');
    if (!outcome.error.isEmpty())
        notice.body += QLatin1Char('\n') + outcome.error;
    return notice;
}

void BatchDesktopStatus::finished(const BatchOutcome& outcome)
{
    // Whoever is looking at the window sees the batch end there.
    if (!outcome.programEnding && !m_window->isActiveWindow()) {
        const Notice notice = noticeFor(outcome);
        m_session->notify(notice.summary, notice.body);
    }
    m_session->hideProgress();
    m_session->allowSleep();
}
