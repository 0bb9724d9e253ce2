#include "engine/conversionjob.h"

#include "core/exitcleanup.h"
#include "core/pathparts.h"
#include "engine/ffmpeginvocation.h"
#include "engine/outputnaming.h"
#include "engine/verdict.h"
#include "platform/pathrules.h"
#include "platform/renamenoreplace.h"
#include "platform/systemerror.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <cstdio>

namespace {

// How often the log is read for progress while FFmpeg runs; FFmpeg itself reports twice a
// second.
constexpr int kProgressIntervalMs = 250;

QString randomTag()
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    QString tag;
    for (int i = 0; i < 8; ++i)
        tag += QLatin1Char(letters[QRandomGenerator::global()->bounded(int(sizeof letters) - 1)]);
    return tag;
}

// A hidden name beside the output with the output's extension, so that FFmpeg picks the same
// format, made as an empty file so that no one else takes it. Should the folder refuse new
// files, the name is still returned: FFmpeg then fails on it and says why in the log.
QString reserveTemporaryName(const QString& output)
{
    const PathParts parts = PathParts::of(output);
    const int maxBytes =
        platform::maxFileNameBytes(parts.folder.isEmpty() ? QStringLiteral(".") : parts.folder);
    QString path;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString tail = QStringLiteral(".tonewright-") + randomTag() + parts.extension;
        QString name = QLatin1Char('.') + parts.base + tail;
        // The base only helps a person who comes across the file; a long one is left out.
        if (name.toUtf8().size() > maxBytes)
            name = tail;
        path = parts.folder + name;
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return path;
        const QFileInfo taken(path);
        if (!taken.exists() && !taken.isSymLink())
            break;
    }
    return path;
}

// FFmpeg's words name the hidden file it wrote; the user knows the output by its own name.
QString withOutputName(QString line, const QString& temporary, const QString& output)
{
    if (temporary.isEmpty())
        return line;
    line.replace(temporary, output);
    return line.replace(QFileInfo(temporary).fileName(), QFileInfo(output).fileName());
}

ConversionStatus statusOf(const QString& verdict)
{
    if (verdict == kVerdictOK)
        return ConversionStatus::Ok;
    if (verdict == kVerdictNoAudio)
        return ConversionStatus::NoAudio;
    if (verdict == kVerdictInvalidFile)
        return ConversionStatus::InvalidInput;
    return ConversionStatus::Failed;
}

} // namespace

ConversionJob::ConversionJob(ConversionRequest request, QObject* parent)
    : QObject(parent), m_request(std::move(request)), m_command(m_log)
{
    connect(&m_command, &ConsoleCommand::finished, this, &ConversionJob::commandFinished);
    m_progressTimer.setInterval(kProgressIntervalMs);
    connect(&m_progressTimer, &QTimer::timeout, this, &ConversionJob::readProgress);
}

ConversionJob::~ConversionJob()
{
    unregisterExitCleanup();
    if (m_command.isRunning()) {
        // Nobody is to hear of it: the job is going away.
        disconnect(&m_command, nullptr, this, nullptr);
        m_command.stop();
        removeTemporary();
    }
}

void ConversionJob::start()
{
    if (m_running)
        return;
    m_running = true;
    m_stopped = false;
    m_log.clear();
    m_parser = ProgressParser();
    m_publishedUs = kUnknownTime;
    m_publishedFraction = kUnknownFraction;
    m_publishedSpeed = 0;

    const QString ffmpeg = findFFmpeg(m_request.programFolder);
    const AudioSelection selection{m_request.audioTrack, m_request.copyAudio};
    if (refuseBeforeStart(buildFFmpegInvocation(ffmpeg, m_request.source, m_request.parameters,
                                                m_request.output, selection)
                              .commandText))
        return;
    m_temporary = reserveTemporaryName(m_request.output);
    m_temporaryBefore = platform::fileIdentity(m_temporary);
    const FFmpegInvocation invocation = buildFFmpegInvocation(
        ffmpeg, m_request.source, m_request.parameters, m_temporary, selection);
    // What ran is what the log shows, the temporary name included.
    m_log.addLine(invocation.commandText);
    m_parsedTo = m_log.text().size();
    m_exitCleanup = ExitCleanup::add([this] { abandon(); });
    m_progressTimer.start();
    m_command.start(invocation.program, invocation.arguments, m_request.programFolder);
}

bool ConversionJob::refuseBeforeStart(const QString& commandText)
{
    ConversionResult result;
    // By stat alone: opening a FIFO for reading waits for a writer, maybe for ever.
    const platform::FileIdentity source = platform::fileIdentity(m_request.source);
    if (source.exists && !source.regular) {
        result.status = ConversionStatus::InvalidInput;
        result.verdict = kVerdictInvalidFile;
        result.lastError = QStringLiteral("Not a regular file: ") + m_request.source;
    } else if (!m_request.copyAudio) {
        result.lastError = audioArgumentsProblem(splitArguments(m_request.parameters));
        if (result.lastError.isEmpty())
            return false;
        result.status = ConversionStatus::Failed;
        result.verdict = kVerdictArgumentsNameFile;
    } else {
        return false;
    }
    m_log.addLine(commandText);
    m_log.addLine(QStringLiteral("Not started: ") + result.lastError);
    result.log = m_log.text();
    QMetaObject::invokeMethod(
        this, [this, result] { deliver(result); }, Qt::QueuedConnection);
    return true;
}

void ConversionJob::stop()
{
    if (!m_command.isRunning())
        return;
    m_stopped = true;
    m_command.stop();
}

void ConversionJob::readProgress()
{
    const QString& text = m_log.text();
    if (text.size() > m_parsedTo) {
        m_parser.feed(QStringView(text).mid(m_parsedTo));
        m_parsedTo = text.size();
    }
    const qint64 mediaUs = m_parser.mediaUs();
    const double fraction = m_parser.fraction();
    if (mediaUs == kUnknownTime || (mediaUs == m_publishedUs && fraction == m_publishedFraction &&
                                    m_parser.speed() == m_publishedSpeed))
        return;
    m_publishedUs = mediaUs;
    m_publishedFraction = fraction;
    m_publishedSpeed = m_parser.speed();
    emit progress(fraction, mediaUs / 1000, m_parser.speed());
}

void ConversionJob::commandFinished()
{
    m_progressTimer.stop();
    unregisterExitCleanup();
    const QString& text = m_log.text();
    m_parser.feed(QStringView(text).mid(m_parsedTo));
    m_parser.finish();
    m_parsedTo = text.size();
    const ConversionResult result = judge();
    // Whoever started or stopped the job hears of its end from the event loop, never from
    // inside that call: a queue may then start the next job without piling up calls.
    QMetaObject::invokeMethod(
        this, [this, result] { deliver(result); }, Qt::QueuedConnection);
}

void ConversionJob::deliver(const ConversionResult& result)
{
    if (result.status == ConversionStatus::Ok)
        emit progress(1.0, std::max<qint64>(m_parser.mediaUs(), 0) / 1000, m_parser.speed());
    m_running = false;
    emit finished(result);
}

ConversionResult ConversionJob::judge()
{
    ConversionResult result;
    result.exitCode = m_command.exitCode();
    if (m_stopped) {
        removeTemporary();
        result.status = ConversionStatus::Stopped;
        result.verdict = kVerdictStopped;
        result.log = m_log.text();
        return result;
    }
    FFmpegRun run;
    run.exitedCleanly = m_command.exitedCleanly();
    run.outputBefore = m_temporaryBefore;
    const FFmpegMarkers markers = scanFFmpegMarkers(m_log.lines());
    result.verdict = judgeConversion(markers, m_temporary, run);
    result.status = statusOf(result.verdict);
    result.log = m_log.text();
    if (result.status == ConversionStatus::Ok) {
        if (giveFinalName(&result.output, &result.lastError))
            return result;
        result.status = ConversionStatus::Failed;
        result.verdict = kVerdictError;
        removeTemporary();
        return result;
    }
    removeTemporary();
    // An encoder that refused its settings says why a few lines before FFmpeg's last word.
    result.lastError =
        withOutputName(markers.encoderRefused ? markers.encoderReason : lastErrorLine(result.log),
                       m_temporary, m_request.output);
    return result;
}

bool ConversionJob::giveFinalName(QString* finalName, QString* reason)
{
    QStringList tried;
    QString target = m_request.output;
    int error = 0;
    if (m_request.replaceExisting) {
        // One step: the old file stays whole until the new one takes its name.
        if (std::rename(QFile::encodeName(m_temporary).constData(),
                        QFile::encodeName(target).constData()) == 0) {
            *finalName = target;
            return true;
        }
        error = errno;
        *reason = QStringLiteral("Cannot name the output \"") + target + QStringLiteral("\": ") +
                  platform::systemErrorMessage(error);
        return false;
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (platform::renameNoReplace(m_temporary, target, &error)) {
            *finalName = target;
            return true;
        }
        tried << target;
        if (error != EEXIST)
            break;
        // Taken while FFmpeg ran: the next free number, as the caller chose the name. A
        // folder there does not count as taken for that choice, so it stays in the way.
        const QString next = uniqueFileName(m_request.output);
        if (tried.contains(next))
            break;
        target = next;
    }
    *reason = QStringLiteral("Cannot name the output \"") + target + QStringLiteral("\": ") +
              platform::systemErrorMessage(error);
    return false;
}

void ConversionJob::abandon()
{
    m_exitCleanup = 0;
    disconnect(&m_command, nullptr, this, nullptr);
    m_command.stop();
    removeTemporary();
}

void ConversionJob::removeTemporary()
{
    if (!m_temporary.isEmpty())
        QFile::remove(m_temporary);
}

void ConversionJob::unregisterExitCleanup()
{
    if (m_exitCleanup)
        ExitCleanup::remove(m_exitCleanup);
    m_exitCleanup = 0;
}
