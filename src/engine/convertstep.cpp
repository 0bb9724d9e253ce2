#include "engine/convertstep.h"

#include "core/exitcleanup.h"
#include "core/pathparts.h"
#include "engine/ffmpeginvocation.h"
#include "engine/loudnessreader.h"
#include "engine/outputcheck.h"
#include "engine/outputnaming.h"
#include "engine/verdict.h"
#include "platform/pathrules.h"
#include "platform/renamenoreplace.h"
#include "platform/renamereplacing.h"
#include "platform/systemerror.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace {

// How often the log is read for progress while FFmpeg runs; FFmpeg itself reports twice a
// second.
constexpr int kProgressIntervalMs = 250;
// How often a normalised output may be made again for a peak its encoder raised.
constexpr int kMostPeakChecks = 3;

QString randomTag()
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    QString tag;
    for (int i = 0; i < 8; ++i)
        tag += QLatin1Char(letters[QRandomGenerator::global()->bounded(int(sizeof letters) - 1)]);
    return tag;
}

const QString kTemporaryTag = QStringLiteral("tonewright-");

// A hidden name beside the output with the output's extension, so that FFmpeg picks the same
// format, made as an empty file held under a lock, so that no one else takes it and no clean-up
// removes it while it is written. Should the folder refuse new files, the name is still
// returned: FFmpeg then fails on it and says why in the log.
QString reserveTemporaryName(const QString& output, platform::LockedFile* lock)
{
    const PathParts parts = PathParts::of(output);
    const int maxLength =
        platform::maxFileNameLength(parts.folder.isEmpty() ? QStringLiteral(".") : parts.folder);
    QString path;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString tail = QLatin1Char('.') + kTemporaryTag + randomTag() + parts.extension;
        QString name = QLatin1Char('.') + parts.base + tail;
        // The base only helps a person who comes across the file; a long one is left out.
        if (platform::fileNameLength(name) > maxLength)
            name = tail;
        path = parts.folder + name;
        int error = 0;
        if (lock->create(path, &error))
            return path;
        if (error != platform::kErrorNameTaken && error != platform::kErrorTryAgain)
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

} // namespace

ConvertStep::ConvertStep(ConversionRequest request, QObject* parent)
    : ConversionStep(parent), m_request(std::move(request)), m_command(m_log)
{
    connect(&m_command, &ConsoleCommand::finished, this, &ConvertStep::commandFinished);
    m_progressTimer.setInterval(kProgressIntervalMs);
    connect(&m_progressTimer, &QTimer::timeout, this, &ConvertStep::readProgress);
    connect(&m_check, &OutputCheck::finished, this, &ConvertStep::checkFinished);
}

ConvertStep::~ConvertStep()
{
    unregisterExitCleanup();
    if (m_command.isRunning() || m_check.isRunning() || m_peakTask.isRunning()) {
        // Nobody is to hear of it: the step is going away.
        disconnect(&m_command, nullptr, this, nullptr);
        m_command.stop();
        m_peakTask.stop();
        m_check.stop();
        removeTemporary();
    }
}

void ConvertStep::start()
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
    AudioSelection selection{m_request.audioTrack, m_request.copyAudio};
    selection.tags = m_request.tags;
    selection.startUs = m_request.part.startUs;
    selection.lengthUs = m_request.part.lengthUs;
    selection.dropChapters = m_request.dropChapters;
    m_note.clear();
    if (m_request.loudness && !applyLoudness(selection))
        return;
    if (refuseBeforeStart(buildFFmpegInvocation(ffmpeg, m_request.source, m_request.parameters,
                                                m_request.output, selection)
                              .commandText))
        return;
    m_temporary = reserveTemporaryName(m_request.output, &m_temporaryLock);
    m_temporaryBefore = platform::fileIdentity(m_temporary);
    m_ffmpeg = ffmpeg;
    m_selection = selection;
    m_peakChecks = 0;
    m_exitCleanup = ExitCleanup::add([this] { abandon(); });
    OutputCheck::prepare();
    runFFmpeg();
}

void ConvertStep::runFFmpeg()
{
    const FFmpegInvocation invocation = buildFFmpegInvocation(
        m_ffmpeg, m_request.source, m_request.parameters, m_temporary, m_selection);
    // What ran is what the log shows, the temporary name included.
    m_log.addLine(invocation.commandText);
    m_parser = ProgressParser();
    m_parsedTo = m_log.text().size();
    m_commandEnd = m_parsedTo;
    m_progressTimer.start();
    m_command.start(invocation.program, invocation.arguments, m_request.programFolder);
}

bool ConvertStep::refuseBeforeStart(const QString& commandText)
{
    ConversionResult result;
    // By stat alone: opening a FIFO for reading waits for a writer, maybe for ever.
    const platform::FileIdentity source = platform::fileIdentity(m_request.source);
    if (source.exists && !source.regular) {
        result.status = ConversionStatus::InvalidInput;
        result.reason = QStringLiteral("Not a regular file: ") + m_request.source;
    } else if (!m_request.copyAudio) {
        result.reason = audioArgumentsProblem(splitArguments(m_request.parameters));
        if (result.reason.isEmpty())
            return false;
        result.status = ConversionStatus::ArgumentsNameFile;
    } else {
        return false;
    }
    m_log.addLine(commandText);
    m_log.addLine(QStringLiteral("Not started: ") + result.reason);
    result.log = m_log.text();
    QMetaObject::invokeMethod(
        this, [this, result] { deliver(result); }, Qt::QueuedConnection);
    return true;
}

void ConvertStep::stop()
{
    if (m_peakTask.isRunning()) {
        // The output's peak is being measured: that ends, and so does the file.
        m_peakTask.stop();
        removeTemporary();
        unregisterExitCleanup();
        ConversionResult stopped = m_pending;
        stopped.status = ConversionStatus::Stopped;
        QMetaObject::invokeMethod(
            this, [this, stopped] { deliver(stopped); }, Qt::QueuedConnection);
        return;
    }
    if (m_check.isRunning()) {
        // FFmpeg is done and its output is being checked: the check ends, and so does the file.
        m_check.cancel();
        if (!removeTemporary()) {
            // The check still has the file open, which keeps it on Windows: it goes, and the
            // step ends, once the check has let go of it.
            m_stopped = true;
            return;
        }
        m_check.stop();
        unregisterExitCleanup();
        m_pending.status = ConversionStatus::Stopped;
        const ConversionResult result = m_pending;
        QMetaObject::invokeMethod(
            this, [this, result] { deliver(result); }, Qt::QueuedConnection);
        return;
    }
    if (!m_command.isRunning())
        return;
    m_stopped = true;
    m_command.stop();
}

void ConvertStep::readProgress()
{
    // Made again for its loudness, the output's progress would start over: the bar stays where
    // it is until the step ends.
    if (m_peakChecks > 0)
        return;
    const QString& text = m_log.text();
    if (text.size() > m_parsedTo) {
        m_parser.feed(QStringView(text).mid(m_parsedTo));
        m_parsedTo = text.size();
    }
    const qint64 mediaUs = m_parser.mediaUs();
    const double fraction =
        progressFraction(mediaUs, partDuration(m_request.part, m_parser.durationUs()));
    if (mediaUs == kUnknownTime || (mediaUs == m_publishedUs && fraction == m_publishedFraction &&
                                    m_parser.speed() == m_publishedSpeed))
        return;
    m_publishedUs = mediaUs;
    m_publishedFraction = fraction;
    m_publishedSpeed = m_parser.speed();
    emit progress(fraction, mediaUs / 1000, m_parser.speed());
}

void ConvertStep::commandFinished()
{
    m_progressTimer.stop();
    const QString& text = m_log.text();
    m_parser.feed(QStringView(text).mid(m_parsedTo));
    m_parser.finish();
    m_parsedTo = text.size();
    const ConversionResult result = judge();
    if (result.status == ConversionStatus::Ok) {
        // FFmpeg is content; the file counts once it is known to be whole. Until then the exit
        // clean-up stays, so that an ending program takes the file along.
        m_pending = result;
        // A lossy encoder may have raised the peak that the gain was made for.
        if (m_selection.gainDb && m_peakChecks < kMostPeakChecks &&
            encoderOvershootDb(QFileInfo(m_request.output).suffix(), false) > 0) {
            checkPeak();
            return;
        }
        checkOutput();
        return;
    }
    unregisterExitCleanup();
    // Whoever started or stopped the step hears of its end from the event loop, never from
    // inside that call: a queue may then start the next step without piling up calls.
    QMetaObject::invokeMethod(
        this, [this, result] { deliver(result); }, Qt::QueuedConnection);
}

void ConvertStep::checkPeak()
{
    ++m_peakChecks;
    // Decoded in-process: no FFmpeg to start for a reading that takes a fraction of the encoding.
    m_peakTask.start(
        this,
        [file = m_temporary](const std::atomic<bool>* cancel) {
            return measureLoudness(file, 0, cancel);
        },
        [this](const std::optional<LoudnessMeasurement>& encoded) { peakChecked(encoded); });
}

void ConvertStep::peakChecked(const std::optional<LoudnessMeasurement>& encoded)
{
    const LoudnessWork& work = *m_request.loudness;
    if (encoded && work.shifts && encoded->integratedLufs > LoudnessChoice::kLowestTarget)
        work.shifts->record(shiftKey(), encoded->integratedLufs -
                                            (work.measured->integratedLufs + *m_selection.gainDb));
    const double change = encoded ? correction(*encoded) : 0.0;
    if (std::abs(change) >= 0.1 && m_peakChecks < kMostPeakChecks) {
        // The encoder took some loudness away or added to the peak: the gain is made good and
        // the output made again.
        *m_selection.gainDb += change;
        m_log.addLine(QStringLiteral("Loudness: encoded at %1 LUFS, peak %2 dBTP; the gain goes "
                                     "%3 by %4 dB")
                          .arg(QString::number(encoded->integratedLufs, 'f', 1),
                               QString::number(encoded->truePeakDbtp, 'f', 1),
                               change > 0 ? QStringLiteral("up") : QStringLiteral("down"),
                               QString::number(std::abs(change), 'f', 1)));
        runFFmpeg();
        return;
    }
    checkOutput();
}

double ConvertStep::correction(const LoudnessMeasurement& encoded)
{
    const LoudnessMeasurement& measured = *m_request.loudness->measured;
    const double target = m_request.loudness->choice.targetLufs;
    double change = target - encoded.integratedLufs;
    // A little below the ceiling, for the encoder's say in the next round.
    const double room = kTruePeakCeilingDbtp - 0.2 - encoded.truePeakDbtp;
    const bool overPeak = encoded.truePeakDbtp > kTruePeakCeilingDbtp;
    if (std::isfinite(encoded.truePeakDbtp) && (change > room || overPeak))
        change = std::min(change, room);
    // Within what a listener can tell, and not over the ceiling: as it is.
    if (!overPeak && std::abs(target - encoded.integratedLufs) <= 0.45)
        return 0.0;
    const bool heldBack = change < target - encoded.integratedLufs - 0.05;
    m_note = loudnessNote(
        measured, QStringLiteral("gain ") + gainText(*m_selection.gainDb + change) +
                      (heldBack ? QStringLiteral(", held back by the peak ceiling") : QString()));
    return change;
}

void ConvertStep::checkOutput()
{
    OutputCheckRequest check;
    check.source = m_request.source;
    check.audioTrack = m_request.audioTrack;
    check.output = m_temporary;
    check.compareDurations = m_request.copyAudio || !argumentsChangeLength(m_request.parameters);
    check.part = m_request.part;
    check.sync = true;
    m_check.start(check);
}

QString ConvertStep::shiftKey() const
{
    // The same format with the same arguments shifts the loudness alike.
    return QFileInfo(m_request.output).suffix().toLower() + QChar(0) + m_request.parameters;
}

bool ConvertStep::applyLoudness(AudioSelection& selection)
{
    const LoudnessWork& work = *m_request.loudness;
    if (!work.measured) {
        // The measuring step said why; nothing is converted without its measurement.
        ConversionResult result;
        result.status = work.failure;
        result.reason =
            work.reason.isEmpty() ? QStringLiteral("The loudness was not measured") : work.reason;
        result.log = m_log.text();
        QMetaObject::invokeMethod(
            this, [this, result] { deliver(result); }, Qt::QueuedConnection);
        return false;
    }
    const LoudnessMeasurement& measured = *work.measured;
    const QString extension = QFileInfo(m_request.output).suffix().toLower();
    // A copy keeps its sound as it is: the gain can only be told, in tags.
    if (work.choice.mode == LoudnessChoice::Mode::ReplayGain || m_request.copyAudio) {
        const GainTags kind = gainTagsFor(extension);
        selection.tags << gainTags(kind, measured);
        const double reference =
            kind == GainTags::Opus ? kOpusReferenceLufs : kReplayGainReferenceLufs;
        m_note = loudnessNote(measured,
                              kind == GainTags::None
                                  ? QStringLiteral("%1 holds no gain tags").arg(extension.toUpper())
                                  : QStringLiteral("track gain %1 in tags")
                                        .arg(gainText(reference - measured.integratedLufs)));
        return true;
    }
    // What the encoder did to the batch's outputs before is allowed for beforehand.
    const double expected = work.shifts ? work.shifts->shift(shiftKey()).value_or(0.0) : 0.0;
    const NormalisingGain gain = normalisingGain(measured, work.choice.targetLufs - expected,
                                                 encoderOvershootDb(extension, false));
    if (gain.silent) {
        m_note = loudnessNote(measured, QStringLiteral("silent, no gain"));
        return true;
    }
    selection.gainDb = gain.gainDb;
    m_note = loudnessNote(
        measured,
        QStringLiteral("gain ") + gainText(gain.gainDb) +
            (gain.heldBack ? QStringLiteral(", held back by the peak ceiling") : QString()));
    return true;
}

void ConvertStep::deliver(const ConversionResult& result)
{
    ConversionResult delivered = result;
    delivered.remark = m_request.remark;
    if (result.status == ConversionStatus::Ok) {
        emit progress(1.0, std::max<qint64>(m_parser.mediaUs(), 0) / 1000, m_parser.speed());
        if (!m_note.isEmpty()) {
            delivered.note = m_note;
            delivered.log += QStringLiteral("Loudness: ") + m_note + QLatin1Char('\n');
        }
    }
    m_running = false;
    emit finished(delivered);
}

ConversionResult ConvertStep::judge()
{
    ConversionResult result;
    result.exitCode = m_command.exitCode();
    if (m_stopped) {
        removeTemporary();
        result.status = ConversionStatus::Stopped;
        result.log = m_log.text();
        return result;
    }
    FFmpegRun run;
    run.exitedCleanly = m_command.exitedCleanly();
    run.outputBefore = m_temporaryBefore;
    const FFmpegMarkers markers = scanFFmpegMarkers(m_log.lines());
    result.status = judgeConversion(markers, m_temporary, run);
    result.log = m_log.text();
    if (result.status == ConversionStatus::Ok) {
        // What FFmpeg said, after the command line (which holds the file names).
        const QString writeError = ffmpegWriteError(
            m_log.text().mid(m_commandEnd).split(QLatin1Char('\n'), Qt::SkipEmptyParts));
        if (writeError.isEmpty())
            return result;
        result.status = ConversionStatus::Failed;
        removeTemporary();
        result.reason = writeError;
        return result;
    }
    removeTemporary();
    // An encoder that refused its settings says why a few lines before FFmpeg's last word.
    result.reason =
        withOutputName(markers.encoderRefused ? markers.encoderReason : lastErrorLine(result.log),
                       m_temporary, m_request.output);
    return result;
}

void ConvertStep::checkFinished(const OutputCheckResult& check)
{
    unregisterExitCleanup();
    ConversionResult result = m_pending;
    if (m_stopped) {
        // Stopped while the check held the file open.
        QFile::remove(m_temporary);
        result.status = ConversionStatus::Stopped;
        deliver(result);
        return;
    }
    if (!check.whole) {
        removeTemporary();
        result.status = ConversionStatus::Failed;
        result.reason = check.reason;
    } else if (giveFinalName(&result.output, &result.reason)) {
        m_temporaryLock.release();
        // The new name on the disk too, so that a crash cannot take the file back. Should that
        // fail, the file is whole and named all the same: nothing is left to undo.
        int error = 0;
        platform::syncFolder(QFileInfo(result.output).path(), &error);
    } else {
        result.status = ConversionStatus::Failed;
        removeTemporary();
    }
    deliver(result);
}

bool ConvertStep::giveFinalName(QString* finalName, QString* reason)
{
    QString target = m_request.output;
    int error = 0;
    if (m_request.replaceExisting) {
        // One step: the old file stays whole until the new one takes its name.
        if (platform::renameReplacing(m_temporary, target, &error)) {
            *finalName = target;
            return true;
        }
        *reason = QStringLiteral("Cannot name the output \"") + target + QStringLiteral("\": ") +
                  platform::systemErrorMessage(error);
        return false;
    }
    // The first free name at this moment, counted from the name wanted: names the plan skipped
    // for other outputs may have been given back since (a failed or stopped file), and names may
    // have been taken while FFmpeg ran.
    const QString wanted =
        m_request.wantedOutput.isEmpty() ? m_request.output : m_request.wantedOutput;
    QSet<QString> refused; // taken between the look and the rename
    for (int attempt = 0; attempt < 100; ++attempt) {
        target = uniqueFileName(wanted, refused, m_request.outputLabel);
        if (platform::renameNoReplace(m_temporary, target, &error)) {
            *finalName = target;
            return true;
        }
        // A folder does not count as taken when names are chosen, so it stays in the way.
        if (error != platform::kErrorNameTaken || QFileInfo(target).isDir())
            break;
        refused.insert(target);
    }
    *reason = QStringLiteral("Cannot name the output \"") + target + QStringLiteral("\": ") +
              platform::systemErrorMessage(error);
    return false;
}

void ConvertStep::abandon()
{
    m_exitCleanup = 0;
    disconnect(&m_command, nullptr, this, nullptr);
    m_command.stop();
    m_peakTask.stop();
    m_check.stop();
    removeTemporary();
}

bool ConvertStep::removeTemporary()
{
    // Removed before the lock goes, so that no one else's clean-up can meet the name unlocked.
    bool gone = true;
    if (!m_temporary.isEmpty() && m_temporaryLock.isHeld())
        gone = QFile::remove(m_temporary) || !QFileInfo::exists(m_temporary);
    m_temporaryLock.release();
    return gone;
}

void removeAbandonedTemporaryFiles(const QString& folder)
{
    // The names reserveTemporaryName makes: ".name.tonewright-xxxxxxxx.ext" or, for a long
    // name, ".tonewright-xxxxxxxx.ext".
    static const QRegularExpression pattern(QStringLiteral("^\\.(.*\\.)?") + kTemporaryTag +
                                            QStringLiteral("[a-z0-9]{8}(\\.[^.]*)?$"));
    const QDir dir(folder);
    const QStringList names =
        dir.entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
    for (const QString& name : names) {
        if (pattern.match(name).hasMatch())
            platform::removeIfUnlocked(dir.filePath(name));
    }
}

void ConvertStep::unregisterExitCleanup()
{
    if (m_exitCleanup)
        ExitCleanup::remove(m_exitCleanup);
    m_exitCleanup = 0;
}
