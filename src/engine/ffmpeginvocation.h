#pragma once

#include <QString>
#include <QStringList>

// How FFmpeg is started for one conversion: the program, its arguments, and the command as
// text for the log's first line.
struct FFmpegInvocation
{
    QString program;
    QStringList arguments;
    QString commandText;
};

// Splits free text into arguments the way a shell would split words: blanks separate, double
// and single quotes group, a backslash takes the next character as it is. Nothing is expanded.
QStringList splitArguments(const QString& text);

// The FFmpeg in the program's folder when there is one, else the one on the search path.
QString findFFmpeg(const QString& programFolder);

FFmpegInvocation buildFFmpegInvocation(const QString& ffmpeg, const QString& infile,
                                       const QString& parameters, const QString& outfile);
