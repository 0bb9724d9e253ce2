#pragma once

#include "engine/consolelog.h"

#include <QObject>
#include <QProcess>
#include <QStringDecoder>

// One run of a console program whose standard output and standard error reach the log as one
// stream, in the order written. The program is started directly with its argument list (no
// shell), its standard input is closed, it dies with this process, and the log gets the opening and
// closing markers even when the program cannot start. The closing line says how the run ended:
// "Processing completed successfully." only after exit status 0, else the exit status, that the
// program was stopped, ended abnormally or could not be started.
// Whether a line of the log is one of the closing lines written by ConsoleCommand.
bool isClosingLine(QStringView line);

class ConsoleCommand : public QObject
{
    Q_OBJECT

public:
    explicit ConsoleCommand(ConsoleLog& log, QObject* parent = nullptr);
    ~ConsoleCommand() override;

    void start(const QString& program, const QStringList& arguments,
               const QString& workingDirectory);
    bool isRunning() const { return m_running; }
    // Ends a running program at once; finished() follows before this returns.
    void stop();
    // Whether the last run ended by itself with exit status 0. A program that could not start,
    // was stopped or was ended by a signal did not.
    bool exitedCleanly() const { return m_exitedCleanly; }
    // The exit status of the last run, or -1 when it did not exit by itself.
    int exitCode() const { return m_exitCode; }

signals:
    void finished();

private:
    void readOutput();
    void close();
    QString closingLine() const;

    ConsoleLog& m_log;
    QProcess m_process;
    QStringDecoder m_decoder;
    bool m_running = false;
    bool m_stopped = false;
    bool m_failedToStart = false;
    bool m_exitedCleanly = false;
    int m_exitCode = -1;
};
