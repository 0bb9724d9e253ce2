#include "engine/ffmpeginvocation.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>

QStringList splitArguments(const QString& text)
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

QString findFFmpegTool(const QString& programFolder, const QString& name)
{
    const QFileInfo beside(QDir(programFolder).filePath(name));
    if (beside.isFile() && beside.isExecutable())
        return beside.absoluteFilePath();
    const QString onPath = QStandardPaths::findExecutable(name);
    return onPath.isEmpty() ? name : onPath;
}

bool keepsCoverPicture(const QString& extension)
{
    const QString lower = extension.toLower();
    return lower == QLatin1String("mp3") || lower == QLatin1String("m4a") ||
           lower == QLatin1String("flac");
}

namespace {

// The arguments as the log shows them: the two paths in quotes, the rest as they are.
QString shown(const QStringList& arguments, const QString& infile, const QString& outfile)
{
    QStringList parts;
    for (const QString& argument : arguments) {
        const bool path = argument == infile || argument == outfile;
        parts << (path ? QLatin1Char('"') + argument + QLatin1Char('"') : argument);
    }
    return parts.join(QLatin1Char(' '));
}

// Formats whose tags belong to the whole file, none to a stream: ID3 (MP3, ADTS, AIFF), FLAC's
// comments, WAV's INFO list.
bool globalTagsOnly(const QString& extension)
{
    return extension == QLatin1String("mp3") || extension == QLatin1String("aac") ||
           extension == QLatin1String("aiff") || extension == QLatin1String("flac") ||
           extension == QLatin1String("wav");
}

} // namespace

FFmpegInvocation buildFFmpegInvocation(const QString& ffmpeg, const QString& infile,
                                       const QString& parameters, const QString& outfile,
                                       const AudioSelection& selection)
{
    const QString extension = QFileInfo(outfile).suffix().toLower();
    const QString typed = selection.copy ? QString() : parameters;
    const QStringList extra = splitArguments(typed);
    // Streams chosen by hand in the extra arguments (-map 0:a:1, say) decide alone, as they
    // always did: the command then maps nothing of its own and reads no pictures.
    const bool mappedByHand = extra.contains(QStringLiteral("-map"));
    const bool cover = keepsCoverPicture(extension) && !mappedByHand;
    QStringList before{QStringLiteral("-y")};
    // Without a cover, no picture or film is even read.
    if (!cover)
        before << QStringLiteral("-vn");
    before << QStringLiteral("-i") << infile;
    // Without a cover the map is optional, so that a source without that stream ends as one
    // without sound does: "Output file #0 does not contain any stream". With one it is not: the
    // cover alone would make a file with a picture and no sound.
    if (!mappedByHand) {
        before
            << QStringLiteral("-map")
            << (cover ? QStringLiteral("0:a:%1") : QStringLiteral("0:a:%1?")).arg(selection.track);
    }
    if (cover) {
        // Every picture stream but films: an attached cover, copied as it is. A source without
        // one gives an output without one.
        before << QStringLiteral("-map") << QStringLiteral("0:v?") << QStringLiteral("-map")
               << QStringLiteral("-0:V?") << QStringLiteral("-c:v") << QStringLiteral("copy");
    }
    if (selection.copy)
        before << QStringLiteral("-c:a") << QStringLiteral("copy");
    // These formats hold tags for the whole file only, but the language is a tag of the audio
    // stream: the file's tags come first and the stream's fill in what they lack. (A map by hand
    // ends FFmpeg's copying of tags stream by stream, so a cover keeps its picture but not its
    // description or picture type.) A -map_metadata typed by the user, such as -map_metadata -1
    // to drop the tags, decides alone.
    if (globalTagsOnly(extension) &&
        std::none_of(extra.begin(), extra.end(), [](const QString& argument) {
            return argument.startsWith(QLatin1String("-map_metadata"));
        })) {
        before << QStringLiteral("-map_metadata:g") << QStringLiteral("0:g")
               << QStringLiteral("-map_metadata:g")
               << QStringLiteral("0:s:a:%1").arg(selection.track);
    }
    QStringList after;
    // ADTS and AIFF hold tags only in an ID3 block, which FFmpeg leaves out unless asked.
    if (extension == QLatin1String("aac") || extension == QLatin1String("aiff"))
        after << QStringLiteral("-write_id3v2") << QStringLiteral("1");
    after << outfile;

    FFmpegInvocation invocation;
    invocation.program = ffmpeg;
    invocation.arguments = before + extra + after;
    // The extra arguments as typed, so the log shows what the user wrote.
    invocation.commandText = QStringLiteral("ffmpeg ") + shown(before, infile, outfile) +
                             QLatin1Char(' ') + typed + QLatin1Char(' ') +
                             shown(after, infile, outfile);
    return invocation;
}
