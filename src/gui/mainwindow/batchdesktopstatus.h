#pragma once

#include <QObject>
#include <QString>

#include <memory>

class BatchConversion;
struct BatchOutcome;
class QWidget;

namespace platform {
class DesktopSession;
}

// The main window's batch as the desktop sees it: the progress on the program's icon, the
// computer kept awake while files convert, and a notification at the end for a user who has
// turned to another window meanwhile (none when the program ends with the batch).
class BatchDesktopStatus : public QObject
{
public:
    // window: the main window, which owns this and outlives the batch's signals.
    // applicationName: the name the desktop shows for the program.
    BatchDesktopStatus(const BatchConversion& batch, QWidget* window,
                       const QString& applicationName);
    ~BatchDesktopStatus() override;

    struct Notice
    {
        QString summary; // "Conversion finished"
        QString body;    // "12 files converted, 1 failed."
    };
    // The notification for a batch that ended so.
    static Notice noticeFor(const BatchOutcome& outcome);

private:
    void finished(const BatchOutcome& outcome);

    QWidget* m_window;
    std::unique_ptr<platform::DesktopSession> m_session;
};
