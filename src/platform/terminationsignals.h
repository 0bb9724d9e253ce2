#pragma once

#include <QObject>

class QSocketNotifier;

namespace platform {

// Turns the signals that ask a program to end (SIGTERM, SIGINT, SIGHUP) into a Qt signal
// delivered by the event loop, so that ending goes through the same path as closing the window.
// One per process.
class TerminationSignals : public QObject
{
    Q_OBJECT

public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

signals:
    void received(int signalNumber);

private:
    void readPending();

    QSocketNotifier* m_notifier = nullptr;
};

// Makes a write to a closed pipe fail with an error (EPIPE) instead of killing the process, so
// that a command whose reader went away can still stop its work and clean up.
void ignoreBrokenPipe();

} // namespace platform
