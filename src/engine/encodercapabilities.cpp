/*
 * Reads from FFmpeg's libraries which sample rates and channel counts the default audio encoder of
 * an output format declares, and words them for the user. encoderCapabilities finds the format
 * from a made-up file name with the extension, takes the encoder for that format's default audio
 * codec, and copies its zero-terminated lists, sorted and without duplicates. The take and note
 * methods then read those lists, where an empty list means any value is accepted.
 */
#include "engine/encodercapabilities.h"

#include "engine/ffmpeglibraries.h"

#include <QStringList>

#include <algorithm>

namespace {

// "8000, 12000 and 48000"
QString listed(const QList<int>& values)
{
    QStringList words;
    for (const int value : values)
        words << QString::number(value);
    // An empty list gives an empty string and a single value gives that value alone; {8000, 48000}
    // gives "8000 and 48000".
    if (words.size() < 2)
        return words.join(QString());
    const QString last = words.takeLast();
    return words.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
}

QList<int> sortedUnique(QList<int> values)
{
    std::sort(values.begin(), values.end());
    // std::unique drops only neighbouring duplicates, which is why the list is sorted first.
    values.erase(std::unique(values.begin(), values.end()), values.end());
    return values;
}

} // namespace

bool EncoderCapabilities::takesSampleRate(int hz) const
{
    return sampleRates.isEmpty() || sampleRates.contains(hz);
}

bool EncoderCapabilities::takesChannels(int count) const
{
    return channelCounts.isEmpty() || channelCounts.contains(count);
}

QString EncoderCapabilities::sampleRatesNote() const
{
    if (sampleRates.isEmpty())
        return QString();
    return encoder + QStringLiteral(" takes ") + listed(sampleRates) + QStringLiteral(" Hz");
}

QString EncoderCapabilities::channelsNote() const
{
    if (channelCounts.isEmpty())
        return QString();
    return encoder + QStringLiteral(" takes ") + listed(channelCounts) +
           (channelCounts == QList<int>{1} ? QStringLiteral(" channel")
                                           : QStringLiteral(" channels"));
}

EncoderCapabilities encoderCapabilities(const QString& extension)
{
    EncoderCapabilities capabilities;
    const FFmpegLibraries& av = ffmpegLibraries();
    if (!av.isComplete() || extension.isEmpty())
        return capabilities;
    // Only the extension of this made-up name decides which format is guessed; no file by that
    // name is read or written.
    const QByteArray name =
        platform::pathForCLibrary(QStringLiteral("output.") + extension.toLower());
    const AVOutputFormat* format = av.guessFormat(nullptr, name.constData(), nullptr);
    if (!format || format->audio_codec == AV_CODEC_ID_NONE)
        return capabilities;
    const AVCodec* codec = av.findEncoder(format->audio_codec);
    if (!codec)
        return capabilities;
    capabilities.encoder = QString::fromLatin1(codec->name);
    QList<int> rates;
    for (const int* rate = codec->supported_samplerates; rate && *rate; ++rate)
        rates << *rate;
    capabilities.sampleRates = sortedUnique(rates);
    QList<int> counts;
    // The layout list ends at an entry with no channels, just as the rate list ends at a zero.
    for (const AVChannelLayout* layout = codec->ch_layouts; layout && layout->nb_channels; ++layout)
        counts << layout->nb_channels;
    capabilities.channelCounts = sortedUnique(counts);
    return capabilities;
}
