#include "engine/verdict.h"

#include <QFile>

FFmpegMarkers scanFFmpegMarkers(const QStringList& logLines)
{
    FFmpegMarkers markers;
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
    }
    return markers;
}

QString ffmpegWriteError(const QStringList& logLines)
{
    static const char* const kWriteErrors[] = {"Error writing trailer",
                                               "Error closing file",
                                               "av_interleaved_write_frame()",
                                               "Error muxing a packet",
                                               "No space left on device",
                                               "Disk quota exceeded",
                                               "I/O error",
                                               "Input/output error"};
    for (const QString& line : logLines) {
        for (const char* marker : kWriteErrors) {
            const qsizetype at = line.indexOf(QLatin1String(marker));
            if (at < 0)
                continue;
            // Progress may share the line; the system's reason comes after the last colon
            // ("Error writing trailer of x.m4a: No space left on device").
            QString text = line.mid(at).section(QLatin1Char('\r'), 0, 0).trimmed();
            const qsizetype colon = text.lastIndexOf(QLatin1String(": "));
            if (colon >= 0 && colon + 2 < text.size())
                text = text.mid(colon + 2);
            return text;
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

QString judgeConversion(const FFmpegMarkers& markers, const QString& outfile, const FFmpegRun& run)
{
    const platform::FileIdentity after = platform::fileIdentity(outfile);
    const bool written = writtenSince(run.outputBefore, after);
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
