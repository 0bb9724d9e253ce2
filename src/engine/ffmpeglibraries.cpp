/*
 * Resolves the FFmpeg functions the engine calls from the avutil, avcodec and avformat libraries
 * into one shared table, and opens media files through that table. ffmpegLibraries hands out the
 * table and builds it on its first call. isComplete tells whether every function pointer was
 * resolved. openMediaFile opens a file, optionally cancellable, and learnStreams then probes
 * packets only when the header leaves streams unknown. A context from openMediaFile is released
 * with the table's closeInput.
 */
#include "engine/ffmpeglibraries.h"

namespace {

// The symbol's address is cast to the pointer's own type, which the header takes from FFmpeg's
// declaration through decltype, so each later call is checked against FFmpeg's signature.
template <typename Function>
void find(const platform::SharedLibrary& library, const char* name, Function& function)
{
    function = reinterpret_cast<Function>(library.symbol(name));
}

} // namespace

// The three library members are declared before the pointers, so they are already loaded when this
// body looks the names up.
FFmpegLibraries::FFmpegLibraries()
{
    find(util, "av_log_set_level", setLogLevel);
    find(util, "av_dict_get", dictGet);
    find(util, "av_frame_alloc", frameAlloc);
    find(util, "av_frame_free", frameFree);
    find(util, "av_frame_unref", frameUnref);
    find(util, "av_channel_layout_channel_from_index", channelFromIndex);
    find(codec, "avcodec_get_name", codecName);
    find(codec, "avcodec_find_decoder", findDecoder);
    find(codec, "avcodec_find_encoder_by_name", findEncoderByName);
    find(codec, "avcodec_find_encoder", findEncoder);
    find(codec, "avcodec_alloc_context3", allocCodecContext);
    find(codec, "avcodec_free_context", freeCodecContext);
    find(codec, "avcodec_parameters_to_context", parametersToContext);
    find(codec, "avcodec_open2", openCodec);
    find(codec, "avcodec_send_packet", sendPacket);
    find(codec, "avcodec_receive_frame", receiveFrame);
    find(codec, "av_packet_alloc", packetAlloc);
    find(codec, "av_packet_free", packetFree);
    find(codec, "av_packet_unref", packetUnref);
    find(format, "avformat_alloc_context", allocContext);
    find(format, "av_guess_format", guessFormat);
    find(format, "avformat_open_input", openInput);
    find(format, "avformat_find_stream_info", findStreamInfo);
    find(format, "avformat_close_input", closeInput);
    find(format, "av_read_frame", readFrame);
    find(format, "av_seek_frame", seekFrame);
    // FFmpeg's libraries speak on standard error unless told not to; the verdict comes from the
    // conversion's own log.
    if (setLogLevel)
        setLogLevel(AV_LOG_QUIET);
}

bool FFmpegLibraries::isComplete() const
{
    return setLogLevel && dictGet && frameAlloc && frameFree && frameUnref && channelFromIndex &&
           codecName && findDecoder && findEncoderByName && findEncoder && allocCodecContext &&
           freeCodecContext && parametersToContext && openCodec && sendPacket && receiveFrame &&
           packetAlloc && packetFree && packetUnref && allocContext && guessFormat && openInput &&
           findStreamInfo && closeInput && readFrame && seekFrame;
}

const FFmpegLibraries& ffmpegLibraries()
{
    // A function-local static is initialised once even when several threads race to the first
    // call, so the libraries load at most once.
    static const FFmpegLibraries libraries;
    return libraries;
}

AVFormatContext* openMediaFile(const FFmpegLibraries& av, const QString& path,
                               const std::atomic<bool>* cancel)
{
    AVFormatContext* context = av.allocContext();
    if (!context)
        return nullptr;
    // The callback gets the flag's address and tells FFmpeg to abandon a waiting read once the
    // flag holds true. The context keeps that pointer, so the flag must outlive the context.
    if (cancel) {
        context->interrupt_callback.callback = [](void* flag) -> int {
            return static_cast<const std::atomic<bool>*>(flag)->load() ? 1 : 0;
        };
        context->interrupt_callback.opaque =
            const_cast<void*>(static_cast<const void*>(cancel)); // read only
    }
    // On failure the context is freed for us.
    if (av.openInput(&context, platform::pathForCLibrary(path).constData(), nullptr, nullptr) < 0)
        return nullptr;
    return context;
}

bool learnStreams(const FFmpegLibraries& av, AVFormatContext* context)
{
    // A stream-info probe reads and decodes packets, so it runs only when the header is missing,
    // no stream was found, or some stream's codec is unset. A file whose header names every codec
    // returns true at once.
    bool unknown = (context->ctx_flags & AVFMTCTX_NOHEADER) != 0 || context->nb_streams == 0;
    for (unsigned i = 0; i < context->nb_streams; ++i)
        unknown = unknown || context->streams[i]->codecpar->codec_id == AV_CODEC_ID_NONE;
    return !unknown || av.findStreamInfo(context, nullptr) >= 0;
}
