/*
 * Decodes one audio track of a file in-process with FFmpeg's libraries and feeds its samples, as
 * interleaved floats, into a LoudnessMeter. It returns the meter's result, or nothing on any
 * failure or cancel. audioStream picks the track and marks the other streams discarded,
 * frameSamples converts each decoded frame by its sample format, and channelWeights weights the
 * channels by their layout names. Decoding frees what was allocated on every return path. For a
 * part of the file, each frame is trimmed to the part by its timestamp.
 */
#include "engine/loudnessreader.h"

#include "engine/ffmpeglibraries.h"
#include "engine/loudnessmeter.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace {

// Samples of one kind as floats at full scale ±1.
template <typename Sample>
float toFloat(Sample value);
template <>
float toFloat(std::uint8_t value)
{
    // Unsigned 8-bit samples centre on 128: 0 maps to -1.0, 128 to 0 and 255 to 127/128.
    return float((int(value) - 128) * (1.0 / 128.0));
}
template <>
float toFloat(std::int16_t value)
{
    // Dividing by 2^15 takes -32768 to exactly -1, while 32767 stays just below 1.
    return float(value * (1.0 / 32768.0));
}
template <>
float toFloat(std::int32_t value)
{
    return float(value * (1.0 / 2147483648.0));
}
template <>
float toFloat(std::int64_t value)
{
    return float(double(value) * (1.0 / 9223372036854775808.0));
}
template <>
float toFloat(float value)
{
    return value;
}
template <>
float toFloat(double value)
{
    return float(value);
}

template <typename Sample>
void interleave(const AVFrame* frame, bool planar, int channels, float* out)
{
    const std::size_t frames = std::size_t(frame->nb_samples);
    // Packed formats hold all channels in plane 0, already interleaved, so one flat pass over
    // frames × channels values converts them.
    if (!planar) {
        const auto* in = reinterpret_cast<const Sample*>(frame->extended_data[0]);
        const std::size_t count = frames * std::size_t(channels);
        for (std::size_t i = 0; i < count; ++i)
            out[i] = toFloat(in[i]);
        return;
    }
    // Planar formats keep one plane per channel; each plane is written into out with a stride of
    // channels.
    for (int c = 0; c < channels; ++c) {
        const auto* in = reinterpret_cast<const Sample*>(frame->extended_data[c]);
        float* o = out + c;
        for (std::size_t i = 0; i < frames; ++i, o += channels)
            *o = toFloat(in[i]);
    }
}

// The frame's samples, interleaved, into out; false for a kind of sample not known here.
bool frameSamples(const AVFrame* frame, int channels, std::vector<float>& out)
{
    // The caller's vector is reused from frame to frame and resized to fit each one.
    out.resize(std::size_t(frame->nb_samples) * std::size_t(channels));
    float* o = out.data();
    switch (AVSampleFormat(frame->format)) {
    case AV_SAMPLE_FMT_U8:
        interleave<std::uint8_t>(frame, false, channels, o);
        return true;
    case AV_SAMPLE_FMT_U8P:
        interleave<std::uint8_t>(frame, true, channels, o);
        return true;
    case AV_SAMPLE_FMT_S16:
        interleave<std::int16_t>(frame, false, channels, o);
        return true;
    case AV_SAMPLE_FMT_S16P:
        interleave<std::int16_t>(frame, true, channels, o);
        return true;
    case AV_SAMPLE_FMT_S32:
        interleave<std::int32_t>(frame, false, channels, o);
        return true;
    case AV_SAMPLE_FMT_S32P:
        interleave<std::int32_t>(frame, true, channels, o);
        return true;
    case AV_SAMPLE_FMT_S64:
        interleave<std::int64_t>(frame, false, channels, o);
        return true;
    case AV_SAMPLE_FMT_S64P:
        interleave<std::int64_t>(frame, true, channels, o);
        return true;
    case AV_SAMPLE_FMT_FLT:
        interleave<float>(frame, false, channels, o);
        return true;
    case AV_SAMPLE_FMT_FLTP:
        interleave<float>(frame, true, channels, o);
        return true;
    case AV_SAMPLE_FMT_DBL:
        interleave<double>(frame, false, channels, o);
        return true;
    case AV_SAMPLE_FMT_DBLP:
        interleave<double>(frame, true, channels, o);
        return true;
    // Any other sample format makes fits false in the caller, which ends the whole measuring with
    // no result.
    default:
        return false;
    }
}

// BS.1770's weights for the frame's channels by their names, as FFmpeg's ebur128 gives them;
// by their places when the layout names none.
std::vector<double> channelWeights(const FFmpegLibraries& av, const AVChannelLayout& layout)
{
    const int channels = layout.nb_channels;
    std::vector<double> weights;
    for (int i = 0; i < channels; ++i) {
        // Channels not in native order have no names to read, so they are weighted by their place,
        // as the LoudnessMeter(int, int) constructor does.
        if (layout.order != AV_CHANNEL_ORDER_NATIVE) {
            weights.push_back(LoudnessMeter::defaultChannelWeight(i, channels));
            continue;
        }
        switch (av.channelFromIndex(&layout, unsigned(i))) {
        case AV_CHAN_LOW_FREQUENCY:
        case AV_CHAN_LOW_FREQUENCY_2:
            weights.push_back(0.0);
            break;
        case AV_CHAN_SIDE_LEFT:
        case AV_CHAN_SIDE_RIGHT:
        case AV_CHAN_BACK_LEFT:
        case AV_CHAN_BACK_RIGHT:
            // Side and back pairs count as BS.1770's surrounds; every other named channel counts
            // as a front, and the LFEs count for nothing.
            weights.push_back(1.41);
            break;
        default:
            weights.push_back(1.0);
            break;
        }
    }
    return weights;
}

// What one decoding needs, freed when it goes.
struct Decoding
{
    // Holds the libraries by reference, so they must outlive the decoding.
    explicit Decoding(const FFmpegLibraries& libraries) : av(libraries) {}
    // Each pointer is checked because a failure part way through setup leaves the later ones
    // unallocated.
    ~Decoding()
    {
        if (frame)
            av.frameFree(&frame);
        if (packet)
            av.packetFree(&packet);
        if (codec)
            av.freeCodecContext(&codec);
        if (file)
            av.closeInput(&file);
    }
    Decoding(const Decoding&) = delete;
    Decoding& operator=(const Decoding&) = delete;

    const FFmpegLibraries& av;
    AVFormatContext* file = nullptr;
    AVCodecContext* codec = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
};

AVStream* audioStream(const FFmpegLibraries& av, AVFormatContext* file, int audioTrack)
{
    if (!learnStreams(av, file))
        return nullptr;
    AVStream* chosen = nullptr;
    int seen = 0;
    for (unsigned i = 0; i < file->nb_streams; ++i) {
        AVStream* stream = file->streams[i];
        // audioTrack counts audio streams only: with streams video, audio, audio, track 1 is
        // stream 2. Because && stops early, seen grows only for audio streams met before the
        // choice, and every stream that is not chosen is discarded.
        if (!chosen && stream->codecpar->codec_type == AVMEDIA_TYPE_AUDIO && seen++ == audioTrack)
            chosen = stream;
        else
            stream->discard = AVDISCARD_ALL; // the demuxer may skip them
    }
    return chosen;
}

} // namespace

std::optional<LoudnessMeasurement> measureLoudness(const QString& file, int audioTrack,
                                                   const std::atomic<bool>* cancel, qint64 startUs,
                                                   qint64 lengthUs)
{
    const FFmpegLibraries& av = ffmpegLibraries();
    // A negative track could never match a counted stream, so it fails at once.
    if (!av.isComplete() || audioTrack < 0)
        return std::nullopt;
    Decoding d(av);
    d.file = openMediaFile(av, file, cancel);
    if (!d.file)
        return std::nullopt;
    AVStream* stream = audioStream(av, d.file, audioTrack);
    const AVCodec* decoder = stream ? av.findDecoder(stream->codecpar->codec_id) : nullptr;
    if (!decoder)
        return std::nullopt;
    d.codec = av.allocCodecContext(decoder);
    d.packet = av.packetAlloc();
    d.frame = av.frameAlloc();
    if (!d.codec || !d.packet || !d.frame ||
        av.parametersToContext(d.codec, stream->codecpar) < 0 ||
        av.openCodec(d.codec, decoder, nullptr) < 0)
        return std::nullopt;

    // A part: the decoder starts a second early, so that the part's first samples decode as
    // they do in the whole, and each frame is held against the part by its time.
    const bool whole = startUs <= 0 && lengthUs < 0;
    // Stream timestamps are absolute, so the file's start time is subtracted to measure the part
    // from the file's own start.
    const qint64 fileStartUs = d.file->start_time != AV_NOPTS_VALUE ? d.file->start_time : 0;
    // Seeks only when the part starts more than a second in; otherwise decoding from the top
    // already gives that lead-in. With stream index -1 the position is in microseconds.
    if (startUs > 1000000)
        av.seekFrame(d.file, -1, fileStartUs + startUs - 1000000, AVSEEK_FLAG_BACKWARD);
    qint64 nextUs = AV_NOPTS_VALUE; // where the next frame starts when it does not say
    // Example: at 48 kHz, with startUs 10 000 000 and a 1024-sample frame at 9 990 000 µs, first =
    // 10 000 µs × 0.048 = 480, so 480 samples are skipped and 544 counted. A negative lengthUs
    // lets the part run to each frame's end.
    const auto partOf = [&](const AVFrame* frame, std::size_t* skip, std::size_t* count) {
        *skip = 0;
        *count = std::size_t(frame->nb_samples);
        if (whole)
            return;
        const int64_t pts = frame->best_effort_timestamp;
        const qint64 atUs =
            pts != AV_NOPTS_VALUE
                ? std::llround(double(pts) * stream->time_base.num * 1e6 / stream->time_base.den) -
                      fileStartUs
                : nextUs;
        // With no timestamp on this frame or any earlier one there is nothing to place it by, so
        // the whole frame counts.
        if (atUs == AV_NOPTS_VALUE)
            return;
        const double rate = frame->sample_rate;
        // Kept for a following frame that carries no timestamp of its own.
        nextUs = atUs + qint64(frame->nb_samples * 1e6 / rate);
        const qint64 first = std::llround(double(startUs - atUs) * rate / 1e6);
        const qint64 end = lengthUs < 0
                               ? frame->nb_samples
                               : std::llround(double(startUs + lengthUs - atUs) * rate / 1e6);
        const qint64 from = std::clamp<qint64>(first, 0, frame->nb_samples);
        // The clamps keep from inside the frame and to no earlier than from, so a frame wholly
        // outside the part yields a count of zero.
        const qint64 to = std::clamp<qint64>(end, from, frame->nb_samples);
        *skip = std::size_t(from);
        *count = std::size_t(to - from);
    };

    // Made at the first frame: the decoder, not the header, says the rate and the channels
    // (HE-AAC doubles the rate its header gives).
    std::unique_ptr<LoudnessMeter> meter;
    std::vector<float> samples;
    // Pulls every frame the decoder has ready. A false return means a frame's channels, rate or
    // sample format cannot be measured, which ends the measuring.
    const auto drain = [&]() -> bool {
        for (;;) {
            const int received = av.receiveFrame(d.codec, d.frame);
            // A packet that will not decode is passed over, as FFmpeg's own conversion does.
            if (received < 0)
                return true;
            const int channels = d.frame->ch_layout.nb_channels;
            if (!meter && channels > 0 && d.frame->sample_rate > 0)
                meter = std::make_unique<LoudnessMeter>(d.frame->sample_rate,
                                                        channelWeights(av, d.frame->ch_layout));
            // A change of channels or rate partway through is refused rather than mixed into one
            // meter's gating.
            const bool fits = meter && channels == meter->channels() &&
                              d.frame->sample_rate == meter->sampleRate() &&
                              frameSamples(d.frame, channels, samples);
            if (fits) {
                std::size_t skip = 0;
                std::size_t count = 0;
                partOf(d.frame, &skip, &count);
                if (count > 0)
                    meter->add(samples.data() + skip * std::size_t(channels), count);
            }
            // Unreferenced before any return, so the same frame can take the next receive.
            av.frameUnref(d.frame);
            if (!fits)
                return false;
        }
    };

    for (;;) {
        // Cancel is checked once per packet, so a stop takes effect after at most one more
        // packet's decoding.
        if (cancel && cancel->load())
            return std::nullopt;
        const int read = av.readFrame(d.file, d.packet);
        if (read == AVERROR_EOF)
            break;
        if (read < 0)
            return std::nullopt;
        bool ok = true;
        // Packets of other streams are read but never decoded.
        if (d.packet->stream_index == stream->index) {
            av.sendPacket(d.codec, d.packet); // a refused packet leaves nothing to drain
            ok = drain();
        }
        av.packetUnref(d.packet);
        if (!ok)
            return std::nullopt;
    }
    // A null packet puts the decoder into draining, so any frames it held back come out in the
    // final drain.
    av.sendPacket(d.codec, nullptr);
    // No meter means no frame ever gave both channels and a rate, so there is nothing to report.
    if (!drain() || !meter)
        return std::nullopt;
    return meter->result();
}
