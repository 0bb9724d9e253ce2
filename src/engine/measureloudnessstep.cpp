/*
 * Runs the loudness measurement that comes before a conversion and hands the result to the
 * conversion through the shared LoudnessWork. start() first refuses sources and arguments it
 * cannot measure. When the arguments leave the sound untouched, it measures in-process: either it
 * takes the batch prefetch's result, or it runs measureLoudness on a BackgroundTask. Otherwise, or
 * when the in-process reading finds nothing, it runs FFmpeg with an ebur128 filter and parses the
 * log that FFmpeg writes. Every path ends in deliver(), which records any failure in the work and
 * emits finished exactly once.
 */
#include "engine/measureloudnessstep.h"

#include "engine/ffmpeginvocation.h"
#include "engine/loudnessprefetch.h"
#include "engine/loudnessreader.h"
#include "engine/verdict.h"
#include "platform/fileidentity.h"

namespace {

constexpr int kProgressIntervalMs = 250;

} // namespace

MeasureLoudnessStep::MeasureLoudnessStep(ConversionRequest request,
                                         std::shared_ptr<LoudnessWork> work, QObject* parent)
    : ConversionStep(parent), m_request(std::move(request)), m_work(std::move(work)),
      m_command(m_log)
{
    // The interval and timer connection are set once here; start() and startFFmpeg() only reset
    // the parser and start the timer.
    connect(&m_command, &ConsoleCommand::finished, this, &MeasureLoudnessStep::commandFinished);
    m_progressTimer.setInterval(kProgressIntervalMs);
    connect(&m_progressTimer, &QTimer::timeout, this, &MeasureLoudnessStep::readProgress);
    // With copied audio the parameters never reach the sound, so only the decoded track itself
    // matters, which the in-process reader measures.
    m_inProcess =
        m_request.copyAudio || encoderInputFilters(splitArguments(m_request.parameters)).isEmpty();
}

MeasureLoudnessStep::~MeasureLoudnessStep()
{
    if (m_command.isRunning()) {
        // Disconnected before stopping, so a finished signal raised while the command stops cannot
        // call commandFinished on a step that is being destroyed.
        disconnect(&m_command, nullptr, this, nullptr);
        m_command.stop();
    }
}

void MeasureLoudnessStep::start()
{
    // A second start() while a measurement runs is ignored; m_running is cleared only in
    // deliver().
    if (m_running)
        return;
    m_running = true;
    m_stopped = false;
    m_log.clear();
    m_parser = ProgressParser();
    m_parsedTo = 0;
    const QStringList extra =
        m_request.copyAudio ? QStringList() : splitArguments(m_request.parameters);
    ConversionResult refused;
    // By stat alone: opening a FIFO for reading waits for a writer, maybe for ever.
    const platform::FileIdentity source = platform::fileIdentity(m_request.source);
    if (source.exists && !source.regular) {
        refused.status = ConversionStatus::InvalidInput;
        refused.reason = QStringLiteral("Not a regular file: ") + m_request.source;
    } else if (usesComplexFilterGraph(extra)) {
        refused.status = ConversionStatus::LoudnessNeedsSimpleChain;
        refused.reason = QStringLiteral("The audio arguments use a filter graph of their own");
    } else if (const QString problem = audioArgumentsProblem(extra); !problem.isEmpty()) {
        refused.status = ConversionStatus::ArgumentsNameFile;
        refused.reason = problem;
    }
    if (!refused.reason.isEmpty()) {
        m_log.addLine(QStringLiteral("Not measured: ") + refused.reason);
        refused.log = m_log.text();
        // Queued, so finished() reaches the caller after start() returns, as it does on every
        // other path.
        QMetaObject::invokeMethod(
            this, [this, refused] { deliver(refused); }, Qt::QueuedConnection);
        return;
    }
    if (m_inProcess)
        measureInProcess();
    else
        startFFmpeg();
}

void MeasureLoudnessStep::measureInProcess()
{
    m_log.addLine(QStringLiteral("Measuring the loudness of audio track %1 of %2")
                      .arg(m_request.audioTrack + 1)
                      .arg(m_request.source));
    // Measured already, or being measured, while the source before it was encoded.
    const SourcePart part = m_request.part;
    // The prefetch only covers audio track 0 of a whole file, so a part (startUs 5 s, or any
    // lengthUs ≥ 0) or another track always measures afresh. take() returning false means the
    // prefetch has nothing for this source.
    if (m_work->prefetch && m_request.audioTrack == 0 && part.startUs <= 0 && part.lengthUs < 0 &&
        m_work->prefetch->take(m_request.source, this,
                               [this](const std::optional<LoudnessMeasurement>& measured) {
                                   // The prefetch may answer after stop() has already delivered
                                   // Stopped; the cleared flag keeps that answer from delivering a
                                   // second result.
                                   if (!m_waitingForPrefetch)
                                       return;
                                   m_waitingForPrefetch = false;
                                   measuredInProcess(measured);
                               })) {
        m_waitingForPrefetch = true;
        return;
    }
    // The lambda captures copies of the source, track and part, so the worker thread never reads
    // m_request.
    m_task.start(
        this,
        [source = m_request.source, track = m_request.audioTrack,
         part](const std::atomic<bool>* cancel) {
            return measureLoudness(source, track, cancel, part.startUs, part.lengthUs);
        },
        [this](const std::optional<LoudnessMeasurement>& measured) {
            measuredInProcess(measured);
        });
}

void MeasureLoudnessStep::measuredInProcess(const std::optional<LoudnessMeasurement>& measured)
{
    // No measurement here covers an unreadable file, a missing stream, a mid-stream format change
    // and cancellation, so FFmpeg runs as the fallback.
    if (!measured) {
        // FFmpeg itself then says what is wrong with the source.
        startFFmpeg();
        return;
    }
    m_log.addLine(loudnessNote(*measured, QString()));
    m_work->measured = measured;
    ConversionResult result;
    result.status = ConversionStatus::Ok;
    result.log = m_log.text();
    deliver(result);
}

void MeasureLoudnessStep::startFFmpeg()
{
    const QStringList extra =
        m_request.copyAudio ? QStringList() : splitArguments(m_request.parameters);
    // The sound as it will reach the encoder: the same track, filters, rate and channels.
    const QString chain = encoderInputFilters(extra);
    const QString meter = QStringLiteral("ebur128=peak=true:framelog=verbose");
    // The -ss and -t values come before -i, so they cut the input itself, as the conversion does.
    QStringList arguments{QStringLiteral("-nostdin"), QStringLiteral("-vn")};
    // The part the output holds, cut as the conversion cuts it.
    if (m_request.part.startUs > 0)
        arguments << QStringLiteral("-ss") << ffmpegTime(m_request.part.startUs);
    if (m_request.part.lengthUs >= 0)
        arguments << QStringLiteral("-t") << ffmpegTime(m_request.part.lengthUs);
    // The -map track counts only audio streams, starting from 0: audioTrack 1 gives "0:a:1", the
    // second audio stream.
    arguments << QStringLiteral("-i") << m_request.source << QStringLiteral("-map")
              << QStringLiteral("0:a:%1").arg(m_request.audioTrack);
    arguments << QStringLiteral("-af")
              << (chain.isEmpty() ? meter : chain + QLatin1Char(',') + meter)
              << QStringLiteral("-f") << QStringLiteral("null") << QStringLiteral("-");
    const QString ffmpeg = findFFmpeg(m_request.programFolder);
    m_log.addLine(QStringLiteral("ffmpeg ") + arguments.join(QLatin1Char(' ')));
    // The parser then begins after the logged command line, so only FFmpeg's own output is read
    // for progress.
    m_parsedTo = m_log.text().size();
    m_progressTimer.start();
    m_command.start(ffmpeg, arguments, m_request.programFolder);
}

void MeasureLoudnessStep::stop()
{
    // An in-process measurement or a wait for the prefetch has no process to end. The Stopped
    // result is queued here, because the task's own callback no longer comes once stopped.
    if (m_task.isRunning() || m_waitingForPrefetch) {
        m_task.stop();
        m_waitingForPrefetch = false;
        QMetaObject::invokeMethod(
            this,
            [this] {
                ConversionResult stopped;
                stopped.status = ConversionStatus::Stopped;
                stopped.log = m_log.text();
                deliver(stopped);
            },
            Qt::QueuedConnection);
        return;
    }
    if (!m_command.isRunning())
        return;
    // Only flagged here; commandFinished turns the flag into a Stopped status once the process has
    // ended.
    m_stopped = true;
    m_command.stop();
}

void MeasureLoudnessStep::readProgress()
{
    const QString& text = m_log.text();
    // Only the text added since the last tick is fed, so each line is parsed once.
    if (text.size() > m_parsedTo) {
        m_parser.feed(QStringView(text).mid(m_parsedTo));
        m_parsedTo = text.size();
    }
    const qint64 mediaUs = m_parser.mediaUs();
    if (mediaUs == kUnknownTime)
        return;
    // The fraction is of the part being measured, not of the whole file; the position is passed in
    // milliseconds.
    emit progress(progressFraction(mediaUs, partDuration(m_request.part, m_parser.durationUs())),
                  mediaUs / 1000, m_parser.speed());
}

void MeasureLoudnessStep::commandFinished()
{
    m_progressTimer.stop();
    ConversionResult result;
    result.exitCode = m_command.exitCode();
    result.log = m_log.text();
    if (m_stopped) {
        result.status = ConversionStatus::Stopped;
    } else {
        const std::optional<LoudnessMeasurement> measured =
            m_command.exitedCleanly() ? parseLoudnessSummary(m_log.text()) : std::nullopt;
        if (measured) {
            result.status = ConversionStatus::Ok;
            m_work->measured = measured;
        } else {
            const FFmpegMarkers markers = scanFFmpegMarkers(m_log.lines());
            // The order of the checks decides the status: a missing audio stream takes precedence
            // over invalid input.
            result.status = markers.noAudio        ? ConversionStatus::NoAudio
                            : markers.invalidInput ? ConversionStatus::InvalidInput
                                                   : ConversionStatus::Failed;
            const QString said = lastErrorLine(m_log.text());
            result.reason = QStringLiteral("The loudness could not be measured") +
                            (said.isEmpty() ? QString() : QStringLiteral(": ") + said);
        }
    }
    QMetaObject::invokeMethod(
        this, [this, result] { deliver(result); }, Qt::QueuedConnection);
}

void MeasureLoudnessStep::deliver(const ConversionResult& result)
{
    // Only failures are written to the shared work; an Ok result leaves any earlier reason as it
    // was.
    if (result.status != ConversionStatus::Ok) {
        m_work->failure = result.status;
        m_work->reason = result.reason;
    }
    m_running = false;
    emit finished(result);
}
