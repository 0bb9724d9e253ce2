#include "engine/verdict.h"

#include <QFile>

FFmpegMarkers scanFFmpegMarkers(const QStringList& logLines)
{
    FFmpegMarkers markers;
    QString previous;
    for (const QString& line : logLines) {
        // The second: the audio stream asked for by number is not in the source.
        if (line.contains(QLatin1String("Output file #0 does not contain any stream")) ||
            (line.startsWith(QLatin1String("Stream map '0:a:")) &&
             line.contains(QLatin1String("matches no streams")))) {
            markers.noAudio = true;
            break;
        }
        if (line.contains(QLatin1String("Invalid data found when processing input"))) {
            markers.invalidInput = true;
            break;
        }
        // "[libopus @ 0x55] Specified sample rate 44100 is not supported", then this.
        if (line.contains(QLatin1String("Error while opening encoder for output stream"))) {
            markers.encoderRefused = true;
            const QString said = previous.trimmed();
            markers.encoderReason = said.startsWith(QLatin1Char('[')) ? said : line.trimmed();
            break;
        }
        previous = line;
    }
    return markers;
}

QString ffmpegWriteError(const QStringList& logLines)
{
    // FFmpeg's own messages about its output, and the system's reasons it passes on. Only a
    // message of FFmpeg's counts, never a file name that it repeats ("from 'No space.mp4':").
    static const char* const kWriteMessages[] = {
        "Error writing trailer", "Error closing file",
        "av_interleaved_write_frame():", "Error muxing a packet"};
    static const char* const kReasons[] = {"No space left on device", "Disk quota exceeded",
                                           "I/O error", "Input/output error"};
    for (const QString& line : logLines) {
        // Progress shares a line with what follows it, behind a carriage return.
        for (QStringView message : QStringView(line).split(QLatin1Char('\r'))) {
            message = message.trimmed();
            // A library's messages start with its name: "[mp4 @ 0x5581] ".
            if (message.startsWith(QLatin1Char('[')) && message.indexOf(QLatin1String("] ")) > 0)
                message = message.mid(message.indexOf(QLatin1String("] ")) + 2);
            bool written = false;
            for (const char* start : kWriteMessages)
                written = written || message.startsWith(QLatin1String(start));
            const qsizetype colon = message.lastIndexOf(QLatin1String(": "));
            const QStringView reason = colon >= 0 ? message.mid(colon + 2) : QStringView();
            bool failed = false;
            for (const char* known : kReasons)
                failed = failed || reason == QLatin1String(known);
            if (written)
                return (reason.isEmpty() ? message : reason).toString();
            if (failed)
                return reason.toString();
        }
    }
    return QString();
}

bool writtenSince(const platform::FileIdentity& before, const platform::FileIdentity& now)
{
    if (!now.exists)
        return false;
    return !before.exists || before.device != now.device || before.inode != now.inode ||
           before.size != now.size || before.modifiedNs != now.modifiedNs;
}

ConversionStatus judgeConversion(const FFmpegMarkers& markers, const QString& outfile,
                                 const FFmpegRun& run)
{
    const platform::FileIdentity after = platform::fileIdentity(outfile);
    const bool written = writtenSince(run.outputBefore, after);
    const bool success = run.exitedCleanly && written && after.regular && after.size > 0;
    if (success)
        return ConversionStatus::Ok;
    // A folder of that name is not ours to remove, and neither is a file this run left alone.
    if (written && after.regular)
        QFile::remove(outfile);
    if (markers.noAudio)
        return ConversionStatus::NoAudio;
    if (markers.invalidInput)
        return ConversionStatus::InvalidInput;
    if (markers.encoderRefused)
        return ConversionStatus::EncoderRefused;
    return ConversionStatus::Failed;
}
