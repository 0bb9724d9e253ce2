/*
 * Runs FFmpeg to turn one source into an audio file and judges the outcome.
 * FFmpegConversion::start finds the program, builds the argument list through SplitArguments, logs
 * the command line and starts the command, which was given the same log at construction. When the
 * command finishes, commandFinished scans the log lines for markers and checks the output file to
 * set the verdict it emits. RunConversion wraps this in a local event loop for callers that must
 * wait.
 */
#include "ffmpegjob.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

QStringList SplitArguments(const QString& text)
{
    QStringList arguments;
    QString current;
    bool inWord = false;
    QChar quote; // the open quote, if any
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quote == QLatin1Char('\'')) {
            if (c == quote)
                quote = QChar();
            else
                current += c;
        } else if (quote == QLatin1Char('"')) {
            if (c == quote) {
                quote = QChar();
            } else if (c == QLatin1Char('\\') && i + 1 < text.size() &&
                       (text[i + 1] == QLatin1Char('"') || text[i + 1] == QLatin1Char('\\'))) {
                current += text[++i];
            } else {
                current += c;
            }
        } else if (c.isSpace()) {
            if (inWord)
                arguments << current;
            current.clear();
            inWord = false;
        } else {
            inWord = true;
            // A quote alone still starts a word, so "" gives an empty argument, and an unclosed
            // quote runs to the end of the text.
            if (c == QLatin1Char('"') || c == QLatin1Char('\''))
                quote = c;
            else if (c == QLatin1Char('\\') && i + 1 < text.size())
                current += text[++i];
            else
                current += c;
        }
    }
    if (inWord)
        arguments << current;
    return arguments;
}

QString FindFFmpeg(const QString& programFolder)
{
    // An executable named ffmpeg in the program's folder comes before one found on the search
    // path.
    const QFileInfo beside(QDir(programFolder).filePath(QStringLiteral("ffmpeg")));
    if (beside.isFile() && beside.isExecutable())
        return beside.absoluteFilePath();
    const QString onPath = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    // A name the system cannot find makes the start fail, which the verdict reports.
    return onPath.isEmpty() ? QStringLiteral("ffmpeg") : onPath;
}

FFmpegInvocation BuildFFmpegInvocation(const QString& ffmpeg, const QString& infile,
                                       const QString& parameters, const QString& outfile)
{
    FFmpegInvocation invocation;
    invocation.program = ffmpeg;
    invocation.arguments =
        QStringList{QStringLiteral("-y"), QStringLiteral("-vn"), QStringLiteral("-i"), infile} +
        SplitArguments(parameters) + QStringList{outfile};
    // The command text is only written to the log; the process gets the argument list above.
    invocation.commandText = QStringLiteral("ffmpeg -y -vn -i \"") + infile +
                             QStringLiteral("\" ") + parameters + QStringLiteral(" \"") + outfile +
                             QLatin1Char('"');
    return invocation;
}

qint64 GetFileSize64(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() ? info.size() : -1;
}

FFmpegMarkers ScanFFmpegMarkers(const QStringList& logLines)
{
    FFmpegMarkers markers;
    // Scanning stops at the first line with either marker.
    for (const QString& line : logLines) {
        if (line.contains(QLatin1String("Output file #0 does not contain any stream"))) {
            markers.noAudio = true;
            break;
        }
        if (line.contains(QLatin1String("Invalid data found when processing input"))) {
            markers.invalidInput = true;
            break;
        }
    }
    return markers;
}

QString JudgeConversion(const FFmpegMarkers& markers, const QString& outfile)
{
    bool success = true;
    // The output file decides success: a non-empty file is OK whatever the log says, and the
    // markers only choose which kind of failure is reported.
    if (!QFileInfo(outfile).isFile()) {
        success = false;
    } else if (GetFileSize64(outfile) == 0) {
        success = false;
        // An empty output is deleted so that it is not left looking like a result.
        QFile::remove(outfile);
    }
    if (success)
        return kVerdictOK;
    if (markers.noAudio)
        return kVerdictNoAudio;
    if (markers.invalidInput)
        return kVerdictInvalidFile;
    return kVerdictError;
}

FFmpegConversion::FFmpegConversion(const QString& infile, const QString& outfile,
                                   const QString& parameters, const QString& programFolder,
                                   QObject* parent)
    : QObject(parent), m_infile(infile), m_outfile(outfile), m_parameters(parameters),
      m_programFolder(programFolder), m_command(m_log)
{
    connect(&m_command, &ConsoleCommand::finished, this, &FFmpegConversion::commandFinished);
}

void FFmpegConversion::start()
{
    // The log, the verdict and the stop flag are cleared, so one object can run again.
    m_log.clear();
    m_verdict.clear();
    m_stopped = false;
    const FFmpegInvocation invocation =
        BuildFFmpegInvocation(FindFFmpeg(m_programFolder), m_infile, m_parameters, m_outfile);
    m_log.addLine(invocation.commandText);
    m_command.start(invocation.program, invocation.arguments, m_programFolder);
}

void FFmpegConversion::stop()
{
    m_stopped = true;
    m_command.stop();
}

void FFmpegConversion::commandFinished()
{
    // A stopped run is an error whatever FFmpeg printed, and its output is removed.
    if (m_stopped) {
        // Half an audio file is worse than none.
        QFile::remove(m_outfile);
        m_verdict = kVerdictError;
    } else {
        m_verdict = JudgeConversion(ScanFFmpegMarkers(m_log.lines()), m_outfile);
    }
    emit finished(m_verdict);
}

QString RunConversion(FFmpegConversion& conversion)
{
    QEventLoop loop;
    QObject::connect(&conversion, &FFmpegConversion::finished, &loop, &QEventLoop::quit);
    conversion.start();
    // The loop is entered only while the command runs, so a command that has already ended does
    // not leave it waiting.
    if (conversion.isRunning())
        loop.exec();
    // The loop also ends when the application quits; FFmpeg must not outlive that.
    if (conversion.isRunning())
        conversion.stop();
    return conversion.verdict();
}
