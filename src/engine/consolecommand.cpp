/*
 * Runs one console program through QProcess and pours its merged output into a ConsoleLog,
 * decoding each chunk as it arrives. start() writes the opening line and resets the run's flags.
 * The finished and errorOccurred handlers and stop() all lead to close(), which writes the closing
 * block once and emits finished(). closingLine() chooses the text from those flags, and
 * isClosingLine() recognises any of the texts it can produce.
 */
#include "engine/consolecommand.h"

#include "platform/childprocess.h"

#include <algorithm>

namespace {

const QString kCommencing = QStringLiteral("Commencing processing...");
const QLatin1String kCompleted("Processing completed successfully.");
const QLatin1String kFailedStatus("Processing failed: exit status ");
const QLatin1String kFailedToStart("Processing failed: the program could not be started.");
const QLatin1String kCrashed("Processing failed: the program ended abnormally.");
const QLatin1String kStopped("Processing stopped.");
// Written after the closing line and followed by an empty line, so that each run forms a block of
// its own.
const QString kRule = QString(34, QLatin1Char('*'));

} // namespace

// FFmpeg writes UTF-8 on every system; Windows' own code page would garble every name that is
// not plain ASCII.
ConsoleCommand::ConsoleCommand(ConsoleLog& log, QObject* parent)
    : QObject(parent), m_log(log), m_decoder(QStringConverter::Utf8)
{
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    // Closed, so that keys pressed in a terminal never reach the program.
    m_process.setStandardInputFile(QProcess::nullDevice());
    // Should this process be killed outright, the child must not go on writing on its own.
    platform::tieToProgram(m_process);
    connect(&m_process, &QProcess::readyReadStandardOutput, this, &ConsoleCommand::readOutput);
    connect(&m_process, &QProcess::finished, this,
            [this](int exitCode, QProcess::ExitStatus status) {
                // Output still buffered when the process ends is read first, so that it lands
                // before the closing line.
                readOutput();
                // After a crash m_exitCode keeps the -1 that start() set, which closingLine()
                // reports as an abnormal end.
                if (status == QProcess::NormalExit) {
                    m_exitCode = exitCode;
                    m_exitedCleanly = exitCode == 0 && !m_stopped;
                }
                close();
            });
    connect(&m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        // Only a failed start closes the run here; other errors are left to the finished handler.
        if (error == QProcess::FailedToStart) {
            m_failedToStart = true;
            close();
        }
    });
}

bool isClosingLine(QStringView line)
{
    if (line == kCompleted || line == kFailedToStart || line == kCrashed || line == kStopped)
        return true;
    if (!line.startsWith(kFailedStatus) || !line.endsWith(QLatin1Char('.')))
        return false;
    // For "Processing failed: exit status 3." this is the text between the prefix and the final
    // dot, "3"; an empty or non-digit status is not a closing line.
    const QStringView status =
        line.mid(kFailedStatus.size(), line.size() - kFailedStatus.size() - 1);
    return !status.isEmpty() &&
           std::all_of(status.begin(), status.end(), [](QChar c) { return c.isDigit(); });
}

ConsoleCommand::~ConsoleCommand()
{
    // The log may outlive us, but nothing may be told about it any more.
    disconnect(&m_process, nullptr, this, nullptr);
    // With its signals disconnected, the killed child is still waited for, so that it never
    // outlives this object.
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(-1);
    }
}

void ConsoleCommand::start(const QString& program, const QStringList& arguments,
                           const QString& workingDirectory)
{
    m_log.addLine(kCommencing);
    // Drops any partial UTF-8 sequence left over from the previous run's last chunk.
    m_decoder.resetState();
    m_running = true;
    m_stopped = false;
    m_failedToStart = false;
    m_exitedCleanly = false;
    m_exitCode = -1;
    m_process.setProgram(program);
    m_process.setArguments(arguments);
    m_process.setWorkingDirectory(workingDirectory);
    m_process.start(QIODevice::ReadOnly);
}

void ConsoleCommand::stop()
{
    if (!m_running)
        return;
    m_stopped = true;
    m_process.kill();
    if (!m_process.waitForFinished(-1))
        close();
}

void ConsoleCommand::readOutput()
{
    const QByteArray chunk = m_process.readAllStandardOutput();
    // The decoder keeps its state between calls, so a character split across two chunks still
    // decodes whole.
    if (!chunk.isEmpty())
        m_log.append(QString(m_decoder(chunk)));
}

void ConsoleCommand::close()
{
    // Guards against a second closing block, for example when stop() calls close() after the
    // finished handler already has.
    if (!m_running)
        return;
    m_running = false;
    m_log.addLine(closingLine());
    m_log.addLine(kRule);
    m_log.addLine(QString());
    emit finished();
}

QString ConsoleCommand::closingLine() const
{
    // A stop takes precedence over whatever exit code the killed program reports.
    if (m_stopped)
        return kStopped;
    if (m_failedToStart)
        return kFailedToStart;
    if (m_exitCode < 0)
        return kCrashed;
    if (m_exitCode == 0)
        return kCompleted;
    return kFailedStatus + QString::number(m_exitCode) + QLatin1Char('.');
}
