#pragma once

#include <QObject>

#include <memory>

namespace platform {

// Turns the requests to end the program into a Qt signal delivered by the event loop, so that
// ending goes through the same path as closing the window. On Linux the signals SIGTERM, SIGINT
// and SIGHUP, given by their numbers. On Windows the console's Ctrl+C (as SIGINT) and its
// Ctrl+Break, close, log-off and shut-down events and the end of the user's session (as SIGTERM);
// for the console's close, log-off and shut-down the process is kept until this object is gone,
// as long as Windows waits. One per process.
class TerminationSignals : public QObject
{
    Q_OBJECT

public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

signals:
    void received(int signalNumber);

private:
    class Private;
    std::unique_ptr<Private> d;
};

// Makes a write to a closed pipe fail with an error (EPIPE) instead of killing the process, so
// that a command whose reader went away can still stop its work and clean up.
void ignoreBrokenPipe();

} // namespace platform
