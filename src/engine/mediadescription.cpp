#include "engine/mediadescription.h"

#include "engine/ffmpeglibraries.h"
#include "platform/fileidentity.h"

#include <QFile>

namespace {

// The names ffprobe gives the types.
QString typeName(AVMediaType type)
{
    switch (type) {
    case AVMEDIA_TYPE_VIDEO:
        return QStringLiteral("video");
    case AVMEDIA_TYPE_AUDIO:
        return QStringLiteral("audio");
    case AVMEDIA_TYPE_SUBTITLE:
        return QStringLiteral("subtitle");
    case AVMEDIA_TYPE_DATA:
        return QStringLiteral("data");
    case AVMEDIA_TYPE_ATTACHMENT:
        return QStringLiteral("attachment");
    default:
        return QString();
    }
}

MediaStream describeStream(const FFmpegLibraries& av, const AVCodecParameters& codec)
{
    MediaStream stream;
    stream.type = typeName(codec.codec_type);
    stream.codec = codec.codec_id == AV_CODEC_ID_NONE
                       ? QStringLiteral("unknown")
                       : QString::fromLatin1(av.codecName(codec.codec_id));
    if (codec.codec_type == AVMEDIA_TYPE_AUDIO) {
        stream.channels = codec.ch_layout.nb_channels;
        stream.sampleRate = codec.sample_rate;
    }
    if (codec.codec_type == AVMEDIA_TYPE_VIDEO || codec.codec_type == AVMEDIA_TYPE_SUBTITLE) {
        stream.width = codec.width;
        stream.height = codec.height;
    }
    return stream;
}

} // namespace

MediaDescription readMediaDescription(const QString& source, const std::atomic<bool>* cancel)
{
    MediaDescription description;
    // Checked without opening: a FIFO would hold the reading until something writes into it.
    if (!platform::fileIdentity(source).regular)
        return description;
    const FFmpegLibraries& av = ffmpegLibraries();
    if (!av.isComplete())
        return description;
    AVFormatContext* context = openMediaFile(av, source, cancel);
    if (!context)
        return description;
    // Channels, sample rates, picture sizes and the duration are often known only from the first
    // packets; a file whose streams cannot be probed is not read as media, as ffprobe does not.
    const bool probed = av.findStreamInfo(context, nullptr) >= 0;
    description.readable = probed && !(cancel && cancel->load());
    if (description.readable) {
        if (context->duration != AV_NOPTS_VALUE)
            description.durationSeconds = double(context->duration) / AV_TIME_BASE;
        for (unsigned i = 0; i < context->nb_streams; ++i)
            description.streams << describeStream(av, *context->streams[i]->codecpar);
    }
    av.closeInput(&context);
    return description;
}

MediaDescriptionProbe::MediaDescriptionProbe(QObject* parent) : QObject(parent)
{
    qRegisterMetaType<MediaDescription>();
}

MediaDescriptionProbe::~MediaDescriptionProbe()
{
    stop();
}

void MediaDescriptionProbe::start(const QString& source)
{
    // A thread of its own, so a slow disk or a stalled network share never holds up a window;
    // it ends by itself when the probe stops listening.
    m_task.start(
        this,
        [source](const std::atomic<bool>* cancel) { return readMediaDescription(source, cancel); },
        [this](const MediaDescription& description) { emit finished(description); });
}

void MediaDescriptionProbe::stop()
{
    m_task.stop();
}
