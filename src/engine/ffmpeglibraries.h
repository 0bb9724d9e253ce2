#pragma once

// FFmpeg's libraries, loaded on first use rather than at the program's start: with their own
// dependencies they take about a tenth of a second to load, which every start of the program
// would otherwise pay. The versions are those of the headers built against.
//
// For the engine's sources only: FFmpeg's headers are not on the include path of the layers
// above.

#include "platform/sharedlibrary.h"

#include <QString>

#include <atomic>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/version.h>
}

struct FFmpegLibraries
{
    platform::SharedLibrary util{
        platform::sharedLibraryFileName(QStringLiteral("avutil"), LIBAVUTIL_VERSION_MAJOR)};
    platform::SharedLibrary codec{
        platform::sharedLibraryFileName(QStringLiteral("avcodec"), LIBAVCODEC_VERSION_MAJOR)};
    platform::SharedLibrary format{
        platform::sharedLibraryFileName(QStringLiteral("avformat"), LIBAVFORMAT_VERSION_MAJOR)};

    // libavutil
    decltype(&av_log_set_level) setLogLevel = nullptr;
    decltype(&av_dict_get) dictGet = nullptr;
    decltype(&av_frame_alloc) frameAlloc = nullptr;
    decltype(&av_frame_free) frameFree = nullptr;
    decltype(&av_frame_unref) frameUnref = nullptr;
    decltype(&av_channel_layout_channel_from_index) channelFromIndex = nullptr;
    // libavcodec
    decltype(&avcodec_get_name) codecName = nullptr;
    decltype(&avcodec_find_decoder) findDecoder = nullptr;
    decltype(&avcodec_find_encoder_by_name) findEncoderByName = nullptr;
    decltype(&avcodec_find_encoder) findEncoder = nullptr;
    decltype(&avcodec_alloc_context3) allocCodecContext = nullptr;
    decltype(&avcodec_free_context) freeCodecContext = nullptr;
    decltype(&avcodec_parameters_to_context) parametersToContext = nullptr;
    decltype(&avcodec_open2) openCodec = nullptr;
    decltype(&avcodec_send_packet) sendPacket = nullptr;
    decltype(&avcodec_receive_frame) receiveFrame = nullptr;
    decltype(&av_packet_alloc) packetAlloc = nullptr;
    decltype(&av_packet_free) packetFree = nullptr;
    decltype(&av_packet_unref) packetUnref = nullptr;
    // libavformat
    decltype(&avformat_alloc_context) allocContext = nullptr;
    decltype(&av_guess_format) guessFormat = nullptr;
    decltype(&avformat_open_input) openInput = nullptr;
    decltype(&avformat_find_stream_info) findStreamInfo = nullptr;
    decltype(&avformat_close_input) closeInput = nullptr;
    decltype(&av_read_frame) readFrame = nullptr;
    decltype(&av_seek_frame) seekFrame = nullptr;

    FFmpegLibraries();

    // Whether every function above was found.
    bool isComplete() const;
};

// Made once, by whichever thread comes first.
const FFmpegLibraries& ffmpegLibraries();

// Opens a media file for reading its headers and packets; null when it cannot be. cancel, when
// it turns true, ends a reading that waits on the file. Close with closeInput.
AVFormatContext* openMediaFile(const FFmpegLibraries& av, const QString& path,
                               const std::atomic<bool>* cancel);

// Makes the opened file's streams known: formats without a header (MPEG program and transport
// streams, FLV) and streams whose codec the header leaves open are known only from their first
// packets, as FFmpeg itself learns them before converting. False when they cannot be read.
bool learnStreams(const FFmpegLibraries& av, AVFormatContext* context);
