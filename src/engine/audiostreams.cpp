#include "engine/audiostreams.h"

#include "platform/sharedlibrary.h"

#include <QFile>
#include <QMutex>

#include <thread>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
#include <libavutil/version.h>
}

QString containerForCodec(const QString& codec)
{
    static const struct
    {
        const char* codec;
        const char* extension;
    } kContainers[] = {
        {"aac", "m4a"},      {"alac", "m4a"},  {"mp3", "mp3"},    {"opus", "opus"},
        {"vorbis", "ogg"},   {"flac", "flac"}, {"ac3", "ac3"},    {"eac3", "eac3"},
        {"wmav1", "wma"},    {"wmav2", "wma"}, {"wmapro", "wma"}, {"wmalossless", "wma"},
        {"wmavoice", "wma"},
    };
    for (const auto& entry : kContainers) {
        if (codec == QLatin1String(entry.codec))
            return QLatin1String(entry.extension);
    }
    // Every PCM layout WAV takes: integers of 8 to 32 bits in little-endian order and floats.
    static const char* const kWavPcm[] = {"pcm_u8",    "pcm_s16le", "pcm_s24le", "pcm_s32le",
                                          "pcm_f32le", "pcm_f64le", "pcm_alaw",  "pcm_mulaw"};
    for (const char* pcm : kWavPcm) {
        if (codec == QLatin1String(pcm))
            return QStringLiteral("wav");
    }
    return QStringLiteral("mka");
}

namespace {

#define TW_STRINGIFY2(x) #x
#define TW_STRINGIFY(x) TW_STRINGIFY2(x)

// FFmpeg's libraries, loaded on the first reading rather than at the program's start: with
// their own dependencies they take about a tenth of a second to load, which every start of the
// program would otherwise pay. The versions are those of the headers built against.
struct FFmpegLibraries
{
    platform::SharedLibrary util{
        QStringLiteral("libavutil.so." TW_STRINGIFY(LIBAVUTIL_VERSION_MAJOR))};
    platform::SharedLibrary codec{
        QStringLiteral("libavcodec.so." TW_STRINGIFY(LIBAVCODEC_VERSION_MAJOR))};
    platform::SharedLibrary format{
        QStringLiteral("libavformat.so." TW_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR))};
    decltype(&av_log_set_level) setLogLevel = nullptr;
    decltype(&avcodec_get_name) codecName = nullptr;
    decltype(&avformat_alloc_context) allocContext = nullptr;
    decltype(&avformat_open_input) openInput = nullptr;
    decltype(&avformat_find_stream_info) findStreamInfo = nullptr;
    decltype(&avformat_close_input) closeInput = nullptr;

    FFmpegLibraries()
    {
        find(util, "av_log_set_level", setLogLevel);
        find(codec, "avcodec_get_name", codecName);
        find(format, "avformat_alloc_context", allocContext);
        find(format, "avformat_open_input", openInput);
        find(format, "avformat_find_stream_info", findStreamInfo);
        find(format, "avformat_close_input", closeInput);
        // FFmpeg's libraries speak on standard error unless told not to; the verdict comes
        // from the conversion's own log.
        if (setLogLevel)
            setLogLevel(AV_LOG_QUIET);
    }

    bool isComplete() const
    {
        return codecName && allocContext && openInput && findStreamInfo && closeInput;
    }

    template <typename Function>
    static void find(const platform::SharedLibrary& library, const char* name, Function& function)
    {
        function = reinterpret_cast<Function>(library.symbol(name));
    }
};

const FFmpegLibraries& ffmpegLibraries()
{
    static const FFmpegLibraries libraries; // made once, by whichever thread comes first
    return libraries;
}

} // namespace

AudioStreams readAudioStreams(const QString& source, const std::atomic<bool>* cancel)
{
    AudioStreams streams;
    const FFmpegLibraries& av = ffmpegLibraries();
    if (!av.isComplete())
        return streams;
    AVFormatContext* context = av.allocContext();
    if (!context)
        return streams;
    if (cancel) {
        context->interrupt_callback.callback = [](void* flag) -> int {
            return static_cast<const std::atomic<bool>*>(flag)->load() ? 1 : 0;
        };
        context->interrupt_callback.opaque =
            const_cast<void*>(static_cast<const void*>(cancel)); // read only
    }
    // On failure the context is freed for us.
    if (av.openInput(&context, QFile::encodeName(source).constData(), nullptr, nullptr) < 0)
        return streams;
    // Formats without a header (MPEG program and transport streams, FLV) and streams whose codec
    // the header leaves open are known only from their first packets, as FFmpeg itself learns
    // them before converting.
    bool unknown = (context->ctx_flags & AVFMTCTX_NOHEADER) != 0 || context->nb_streams == 0;
    for (unsigned i = 0; i < context->nb_streams; ++i)
        unknown = unknown || context->streams[i]->codecpar->codec_id == AV_CODEC_ID_NONE;
    if (unknown && av.findStreamInfo(context, nullptr) < 0) {
        av.closeInput(&context);
        return streams;
    }
    streams.readable = !(cancel && cancel->load());
    for (unsigned i = 0; i < context->nb_streams && streams.readable; ++i) {
        const AVCodecParameters* codec = context->streams[i]->codecpar;
        if (codec->codec_type == AVMEDIA_TYPE_AUDIO)
            streams.codecs << QString::fromLatin1(av.codecName(codec->codec_id));
    }
    av.closeInput(&context);
    if (!streams.readable)
        streams.codecs.clear();
    return streams;
}

// What the reading thread and the probe share: the thread tells the probe through it for as long
// as the probe wants to hear.
struct AudioStreamProbe::Shared
{
    std::atomic<bool> cancel{false};
    QMutex mutex;
    AudioStreamProbe* owner = nullptr; // null once the probe no longer listens
};

AudioStreamProbe::AudioStreamProbe(QObject* parent) : QObject(parent)
{
    qRegisterMetaType<AudioStreams>();
}

AudioStreamProbe::~AudioStreamProbe()
{
    stop();
}

void AudioStreamProbe::start(const QString& source)
{
    if (m_running)
        return;
    m_running = true;
    m_shared = std::make_shared<Shared>();
    m_shared->owner = this;
    // A thread of its own, so a slow disk or a stalled network share never holds up the
    // window; it ends by itself when the probe stops listening.
    std::thread([shared = m_shared, source] {
        const AudioStreams streams = readAudioStreams(source, &shared->cancel);
        const QMutexLocker lock(&shared->mutex);
        if (!shared->owner)
            return;
        // Posted while the probe cannot go away; should it go before the call is delivered,
        // Qt drops the call with it.
        AudioStreamProbe* owner = shared->owner;
        QMetaObject::invokeMethod(
            owner,
            [owner, streams] {
                if (!owner->m_running)
                    return;
                owner->m_running = false;
                emit owner->finished(streams);
            },
            Qt::QueuedConnection);
    }).detach();
}

void AudioStreamProbe::stop()
{
    m_running = false;
    if (!m_shared)
        return;
    m_shared->cancel = true;
    const QMutexLocker lock(&m_shared->mutex);
    m_shared->owner = nullptr;
}
