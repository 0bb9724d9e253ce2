#include "engine/ffmpeginvocation.h"

#include "engine/loudness.h"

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

namespace {

// How far before a part the decoder starts, so that the part's first samples decode as they
// would in the whole.
constexpr qint64 kDecoderPrerollUs = 1000000;

// FFmpeg's options that take no value (FFmpeg 5.1): its switches, the "-no" forms of those that
// are true or false, and the ones that print something and end it.
bool isSwitch(QStringView name)
{
    static const char* const kSwitches[] = {"vn",
                                            "an",
                                            "sn",
                                            "dn",
                                            "shortest",
                                            "hide_banner",
                                            "stdin",
                                            "stats",
                                            "copyts",
                                            "start_at_zero",
                                            "copyinkf",
                                            "copypriorss",
                                            "bitexact",
                                            "re",
                                            "accurate_seek",
                                            "find_stream_info",
                                            "fix_sub_duration",
                                            "force_fps",
                                            "autorotate",
                                            "autoscale",
                                            "benchmark",
                                            "benchmark_all",
                                            "debug_ts",
                                            "dump",
                                            "hex",
                                            "psnr",
                                            "qphist",
                                            "xerror",
                                            "ignore_unknown",
                                            "copy_unknown",
                                            "recast_media",
                                            "auto_conversion_filters",
                                            "y",
                                            "n",
                                            "L",
                                            "version",
                                            "buildconf",
                                            "formats",
                                            "muxers",
                                            "demuxers",
                                            "devices",
                                            "codecs",
                                            "decoders",
                                            "encoders",
                                            "bsfs",
                                            "protocols",
                                            "filters",
                                            "pix_fmts",
                                            "layouts",
                                            "sample_fmts",
                                            "dispositions",
                                            "colors",
                                            "hwaccels",
                                            "report",
                                            "vstats"};
    for (const char* known : kSwitches) {
        if (name == QLatin1String(known))
            return true;
    }
    // -nostdin, -nostats, -noautorotate: the false form of a switch.
    return name.startsWith(QLatin1String("no")) && name.size() > 2 && isSwitch(name.mid(2)) &&
           name != QLatin1String("n");
}

// Options that name something FFmpeg writes or reads besides the one source and the one output.
bool namesAnotherFile(QStringView name)
{
    static const char* const kFileOptions[] = {"i",
                                               "f",
                                               "y",
                                               "n",
                                               "progress",
                                               "attach",
                                               "dump_attachment",
                                               "vstats_file",
                                               "vstats",
                                               "sdp_file",
                                               "passlogfile",
                                               "report",
                                               "filter_script",
                                               "filter_complex_script"};
    for (const char* option : kFileOptions) {
        if (name == QLatin1String(option))
            return true;
    }
    return false;
}

// -i, -f, -y and -n, also with a stream specifier (-f:a).
bool isInputFormatOrOverwrite(const QString& word)
{
    const QString name = word.mid(1).section(QLatin1Char(':'), 0, 0);
    return name == QLatin1String("i") || name == QLatin1String("f") || name == QLatin1String("y") ||
           name == QLatin1String("n");
}

QString quoted(const QString& word)
{
    return QLatin1Char('"') + word + QLatin1Char('"');
}

} // namespace

QString audioArgumentsProblem(const QStringList& arguments)
{
    for (const QString& word : arguments) {
        if (word.contains(QLatin1String("pipe:")))
            return quoted(word) + QStringLiteral(" sends the sound elsewhere");
    }
    for (const QString& word : arguments) {
        // Also where it would stand as a value: should FFmpeg know the option before it as one
        // that takes none, it would read an input, a format or -y of its own there.
        if (word.startsWith(QLatin1Char('-')) && isInputFormatOrOverwrite(word))
            return quoted(word) + QStringLiteral(" names a file or a format of its own");
    }
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& word = arguments[i];
        if (word.size() < 2 || !word.startsWith(QLatin1Char('-')))
            return quoted(word) + QStringLiteral(" is not an option: FFmpeg would write it as a "
                                                 "second output");
        // "-c:a", "-metadata:s:a:0": the name before the stream specifier.
        const QString name = word.mid(1).section(QLatin1Char(':'), 0, 0);
        if (namesAnotherFile(name))
            return quoted(word) + QStringLiteral(" names a file or a format of its own");
        if (!isSwitch(name))
            ++i; // its value, whatever it looks like
    }
    return QString();
}

QString findFFmpegTool(const QString& programFolder, const QString& name)
{
    // The one in the program's folder first; on Windows with its ".exe", which this adds.
    const QString beside = QStandardPaths::findExecutable(name, {programFolder});
    if (!beside.isEmpty())
        return QFileInfo(beside).absoluteFilePath();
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

const QStringList& statisticsTags()
{
    static const QStringList tags = [] {
        QStringList names;
        for (const char* name :
             {"DURATION", "NUMBER_OF_FRAMES", "NUMBER_OF_BYTES", "BPS", "_STATISTICS_TAGS",
              "_STATISTICS_WRITING_APP", "_STATISTICS_WRITING_DATE_UTC"}) {
            names << QLatin1String(name) << QLatin1String(name) + QStringLiteral("-eng");
        }
        return names;
    }();
    return tags;
}

QString ffmpegTime(qint64 microseconds)
{
    const qint64 whole = std::abs(microseconds);
    return (microseconds < 0 ? QStringLiteral("-") : QString()) +
           QStringLiteral("%1.%2")
               .arg(whole / 1000000)
               .arg(whole % 1000000, 6, 10, QLatin1Char('0'));
}

FFmpegInvocation buildFFmpegInvocation(const QString& ffmpeg, const QString& infile,
                                       const QString& parameters, const QString& outfile,
                                       const AudioSelection& selection)
{
    const QString extension = QFileInfo(outfile).suffix().toLower();
    const QString typed = selection.copy ? QString() : parameters;
    const QStringList extra = selection.gainDb && !selection.copy
                                  ? withGain(splitArguments(typed), *selection.gainDb)
                                  : splitArguments(typed);
    // Streams chosen by hand in the extra arguments (-map 0:a:1, say) decide alone, as they
    // always did: the command then maps nothing of its own and reads no pictures.
    const bool mappedByHand = extra.contains(QStringLiteral("-map"));
    const bool cover = keepsCoverPicture(extension) && !mappedByHand;
    QStringList before{QStringLiteral("-y")};
    // Without a cover, no picture or film is even read.
    if (!cover)
        before << QStringLiteral("-vn");
    // A part of the source. A copy starts at the first packet from the start on: FFmpeg's own
    // seeking and the timestamps shifted to zero. Encoded, the decoder starts a little before
    // the part, since the first frames after a jump decode without what came before them
    // (MP3's reservoir, AAC's overlap); the part itself is then cut to the sample after
    // decoding.
    QStringList cut;
    if (selection.copy) {
        if (selection.startUs > 0)
            before << QStringLiteral("-ss") << ffmpegTime(selection.startUs);
        if (selection.lengthUs >= 0)
            before << QStringLiteral("-t") << ffmpegTime(selection.lengthUs);
        // Packets before the start, which a seek that lands early brings along, stay out.
        if (selection.startUs > 0)
            cut << QStringLiteral("-copypriorss") << QStringLiteral("0")
                << QStringLiteral("-avoid_negative_ts") << QStringLiteral("make_zero");
    } else {
        const qint64 preroll = std::min<qint64>(selection.startUs, kDecoderPrerollUs);
        if (selection.startUs - preroll > 0)
            before << QStringLiteral("-ss") << ffmpegTime(selection.startUs - preroll);
        if (preroll > 0)
            cut << QStringLiteral("-ss") << ffmpegTime(preroll);
        if (selection.lengthUs >= 0)
            cut << QStringLiteral("-t") << ffmpegTime(selection.lengthUs);
    }
    if (selection.dropChapters)
        cut << QStringLiteral("-map_chapters") << QStringLiteral("-1");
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
    before << cut;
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
    // Matroska's statistics of a stream (its length, frame count, bit rate) describe the source,
    // not the output; copied, they lie. They come plain or with a language ("BPS-eng").
    if (std::none_of(extra.begin(), extra.end(), [](const QString& argument) {
            return argument.startsWith(QLatin1String("-map_metadata"));
        })) {
        for (const QString& tag : statisticsTags()) {
            before << QStringLiteral("-metadata") << tag + QLatin1Char('=')
                   << QStringLiteral("-metadata:s") << tag + QLatin1Char('=');
        }
    }
    QStringList after;
    // The file's tags and the audio stream's, since some formats keep them with the stream.
    for (const QString& tag : selection.tags)
        after << QStringLiteral("-metadata") << tag << QStringLiteral("-metadata:s:a") << tag;
    // MP4 holds tags beyond its own list only as keys of their own.
    if (!selection.tags.isEmpty() && extension == QLatin1String("m4a"))
        after << QStringLiteral("-movflags") << QStringLiteral("+use_metadata_tags");
    // ADTS and AIFF hold tags only in an ID3 block, which FFmpeg leaves out unless asked.
    if (extension == QLatin1String("aac") || extension == QLatin1String("aiff"))
        after << QStringLiteral("-write_id3v2") << QStringLiteral("1");
    after << outfile;

    FFmpegInvocation invocation;
    invocation.program = ffmpeg;
    invocation.arguments = before + extra + after;
    // The extra arguments as typed, so the log shows what the user wrote.
    invocation.commandText =
        QStringLiteral("ffmpeg ") + shown(before, infile, outfile) + QLatin1Char(' ') +
        (selection.gainDb && !selection.copy ? shown(extra, infile, outfile) : typed) +
        QLatin1Char(' ') + shown(after, infile, outfile);
    return invocation;
}
