/*
 * Runs FFmpeg once through a console command, keeps its output in a log, and turns the log's
 * markers and the output file into a verdict that finished() carries. start() records the output
 * file's identity before the run, so that only what this run wrote is ever removed. It also
 * registers an exit cleanup that stops FFmpeg and removes that output if the program ends mid-run;
 * commandFinished() drops that cleanup again. runConversion() wraps start() in a local event loop
 * for callers that need the verdict directly.
 */
#include "engine/ffmpegconversion.h"

#include "core/exitcleanup.h"
#include "engine/ffmpeginvocation.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

FFmpegConversion::FFmpegConversion(const QString& infile, const QString& outfile,
                                   const QString& parameters, const QString& programFolder,
                                   QObject* parent)
    : QObject(parent), m_infile(infile), m_outfile(outfile), m_parameters(parameters),
      m_programFolder(programFolder), m_command(m_log)
{
    connect(&m_command, &ConsoleCommand::finished, this, &FFmpegConversion::commandFinished);
}

FFmpegConversion::~FFmpegConversion()
{
    if (m_exitCleanup)
        ExitCleanup::remove(m_exitCleanup);
}

void FFmpegConversion::start()
{
    m_log.clear();
    m_verdict.clear();
    m_stopped = false;
    const FFmpegInvocation invocation =
        buildFFmpegInvocation(findFFmpeg(m_programFolder), m_infile, m_parameters, m_outfile);
    m_log.addLine(invocation.commandText);
    m_outputBefore = platform::fileIdentity(m_outfile);
    // Registered only once, even when start() is called again while an entry is still held.
    if (!m_exitCleanup)
        m_exitCleanup = ExitCleanup::add([this] { abandon(); });
    m_command.start(invocation.program, invocation.arguments, m_programFolder);
}

void FFmpegConversion::stop()
{
    m_stopped = true;
    m_command.stop();
}

void FFmpegConversion::removeOwnOutput() const
{
    const platform::FileIdentity now = platform::fileIdentity(m_outfile);
    // Only a regular file written since start() is removed; a file that was already there and was
    // left untouched stays.
    if (now.regular && writtenSince(m_outputBefore, now))
        QFile::remove(m_outfile);
}

void FFmpegConversion::abandon()
{
    // Cleared first because this runs as the exit cleanup itself, so the destructor and
    // commandFinished() will not try to remove that entry again.
    m_exitCleanup = 0;
    // Nobody is to hear of it: the program is on its way out.
    disconnect(&m_command, nullptr, this, nullptr);
    m_command.stop();
    removeOwnOutput();
}

void FFmpegConversion::commandFinished()
{
    if (m_exitCleanup) {
        ExitCleanup::remove(m_exitCleanup);
        m_exitCleanup = 0;
    }
    if (m_stopped) {
        // Half an audio file is worse than none.
        removeOwnOutput();
        m_verdict = kVerdictError;
    } else {
        FFmpegRun run;
        run.exitedCleanly = m_command.exitedCleanly();
        run.outputBefore = m_outputBefore;
        m_verdict = judgeConversion(scanFFmpegMarkers(m_log.lines()), m_outfile, run);
    }
    emit finished(m_verdict);
}

QString runConversion(FFmpegConversion& conversion)
{
    QEventLoop loop;
    QObject::connect(&conversion, &FFmpegConversion::finished, &loop, &QEventLoop::quit);
    conversion.start();
    // The loop is entered only while FFmpeg runs; otherwise no finished() would arrive to quit it.
    if (conversion.isRunning())
        loop.exec();
    // The loop also ends when the application quits; FFmpeg must not outlive that.
    if (conversion.isRunning())
        conversion.stop();
    return conversion.verdict();
}
