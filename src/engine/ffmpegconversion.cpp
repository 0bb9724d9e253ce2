#include "engine/ffmpegconversion.h"

#include "core/exitcleanup.h"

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
    invocation.commandText = QStringLiteral("ffmpeg -y -vn -i \"") + infile +
                             QStringLiteral("\" ") + parameters + QStringLiteral(" \"") + outfile +
                             QLatin1Char('"');
    return invocation;
}

FFmpegMarkers ScanFFmpegMarkers(const QStringList& logLines)
{
    FFmpegMarkers markers;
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

bool WrittenSince(const platform::FileIdentity& before, const platform::FileIdentity& now)
{
    if (!now.exists)
        return false;
    return !before.exists || before.device != now.device || before.inode != now.inode ||
           before.size != now.size || before.modifiedNs != now.modifiedNs;
}

QString JudgeConversion(const FFmpegMarkers& markers, const QString& outfile, const FFmpegRun& run)
{
    const platform::FileIdentity after = platform::fileIdentity(outfile);
    const bool written = WrittenSince(run.outputBefore, after);
    const bool success = run.exitedCleanly && written && after.regular && after.size > 0;
    if (success)
        return kVerdictOK;
    // A folder of that name is not ours to remove, and neither is a file this run left alone.
    if (written && after.regular)
        QFile::remove(outfile);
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
        BuildFFmpegInvocation(FindFFmpeg(m_programFolder), m_infile, m_parameters, m_outfile);
    m_log.addLine(invocation.commandText);
    m_outputBefore = platform::fileIdentity(m_outfile);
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
    if (now.regular && WrittenSince(m_outputBefore, now))
        QFile::remove(m_outfile);
}

void FFmpegConversion::abandon()
{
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
        m_verdict = JudgeConversion(ScanFFmpegMarkers(m_log.lines()), m_outfile, run);
    }
    emit finished(m_verdict);
}

QString RunConversion(FFmpegConversion& conversion)
{
    QEventLoop loop;
    QObject::connect(&conversion, &FFmpegConversion::finished, &loop, &QEventLoop::quit);
    conversion.start();
    if (conversion.isRunning())
        loop.exec();
    // The loop also ends when the application quits; FFmpeg must not outlive that.
    if (conversion.isRunning())
        conversion.stop();
    return conversion.verdict();
}
