#pragma once

#include <QString>
#include <QStringList>

#include <optional>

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

// Why extra arguments would take FFmpeg beyond encoding the one output, as a sentence for the
// user; empty when they are options alone. Refused: a word where an option belongs (FFmpeg takes
// it for a second output), an input (-i), a format (-f), FFmpeg's own say over existing files
// (-y, -n) wherever they stand, a pipe (any word holding "pipe:"), and options whose value is a
// file FFmpeg writes or reads besides the source and the output (-progress, -attach, ...). Each
// option takes the next word as its value, which may start with '-' (-map_metadata -1), unless it
// is one of FFmpeg's switches (-vn, -shortest, ...).
QString audioArgumentsProblem(const QStringList& arguments);

// One of FFmpeg's programs ("ffmpeg", "ffprobe"): the one in the program's folder when there is
// one, else the one on the search path, else the bare name (whose start then fails, which the
// caller reports like any failure).
QString findFFmpegTool(const QString& programFolder, const QString& name);
inline QString findFFmpeg(const QString& programFolder)
{
    return findFFmpegTool(programFolder, QStringLiteral("ffmpeg"));
}

// Which of the source's sound goes into the output, and how.
struct AudioSelection
{
    int track = 0;     // counted among the source's audio streams: 0 is the first
    bool copy = false; // the stream as it is, without re-encoding; parameters are not used
    // A gain in dB added at the end of the arguments' filter chain (or as one of its own).
    std::optional<double> gainDb = std::nullopt;
    // Tags for the output besides the source's, "KEY=value".
    QStringList tags = QStringList();
    // Where the output starts within the source and how long it is, in microseconds: 0 and -1
    // for the whole. Encoded, the cut falls on the sample; copied, on the packet that starts at
    // or after each end.
    qint64 startUs = 0;
    qint64 lengthUs = -1;
    // The source's chapters stay out of the output (one of them is the output).
    bool dropChapters = false;
};

// FFmpeg's time of the microseconds, in seconds with every digit: "12.345678".
QString ffmpegTime(qint64 microseconds);

// Whether a format, by its file extension ("mp3"), keeps a cover picture: MP3, M4A and FLAC.
bool keepsCoverPicture(const QString& extension);

// The tags Matroska sources carry as statistics of a stream, which no output gets.
const QStringList& statisticsTags();

// The command for one output. The output's format follows its extension; tags of the source
// come along wherever the format holds them (a Matroska source's statistics excepted), and its
// cover picture into MP3, M4A and FLAC.
FFmpegInvocation buildFFmpegInvocation(const QString& ffmpeg, const QString& infile,
                                       const QString& parameters, const QString& outfile,
                                       const AudioSelection& selection = {});
