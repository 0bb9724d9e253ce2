#pragma once

#include "engine/conversionresult.h"
#include "platform/fileidentity.h"

#include <QString>
#include <QStringList>

struct FFmpegMarkers
{
    bool noAudio = false;
    bool invalidInput = false;
    bool encoderRefused = false; // the encoder would not open with the audio settings asked
    QString encoderReason;       // then the encoder's own line saying why, else FFmpeg's
};
// The first log line holding one of FFmpeg's known failure messages decides.
FFmpegMarkers scanFFmpegMarkers(const QStringList& logLines);

// FFmpeg's complaint that it could not write its output, as the reason for the user ("No space
// left on device"); empty when the log holds none. FFmpeg 5.1 reports a full disk at the end of
// a run this way and still exits with status 0.
QString ffmpegWriteError(const QStringList& logLines);

// How FFmpeg ended and what the output path held before it started.
struct FFmpegRun
{
    bool exitedCleanly = false; // ended by itself with exit status 0
    platform::FileIdentity outputBefore;
};

// Whether the file at the path was made or changed since the snapshot was taken.
bool writtenSince(const platform::FileIdentity& before, const platform::FileIdentity& now);

// The verdict of a finished run. Success needs all of: FFmpeg ended by itself with status 0,
// and the output is a non-empty file that this run wrote (one that was there before and
// stayed untouched is not this run's work). On failure, whatever this run wrote at the output
// path is removed: half an audio file is worse than none. The markers only name the failure.
ConversionStatus judgeConversion(const FFmpegMarkers& markers, const QString& outfile,
                                 const FFmpegRun& run);
