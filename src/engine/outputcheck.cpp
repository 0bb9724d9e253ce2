#include "engine/outputcheck.h"

#include "engine/ffmpeginvocation.h"
#include "engine/ffmpeglibraries.h"
#include "platform/fileidentity.h"
#include "platform/lockedfile.h"
#include "platform/systemerror.h"

#include <QFile>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <optional>
#include <thread>

namespace {

constexpr double kUnknown = -1;

// An opened file and its audio stream, closed when it goes.
class MediaFile
{
public:
    MediaFile(const FFmpegLibraries& av, const QString& path, int audioTrack,
              const std::atomic<bool>* cancel)
        : m_av(av)
    {
        m_context = openMediaFile(av, path, cancel);
        if (!m_context)
            return;
        if (!learnStreams(av, m_context))
            return;
        int seen = 0;
        for (unsigned i = 0; i < m_context->nb_streams; ++i) {
            if (m_context->streams[i]->codecpar->codec_type != AVMEDIA_TYPE_AUDIO)
                continue;
            if (seen++ == audioTrack) {
                m_stream = m_context->streams[i];
                break;
            }
        }
    }
    ~MediaFile()
    {
        if (m_context)
            m_av.closeInput(&m_context);
    }
    MediaFile(const MediaFile&) = delete;
    MediaFile& operator=(const MediaFile&) = delete;

    bool isOpen() const { return m_context != nullptr; }
    AVFormatContext* context() const { return m_context; }
    AVStream* stream() const { return m_stream; }

    // The audio's duration in seconds as the file's header gives it: the stream's, else the
    // one its muxer tagged it with, else the container's. kUnknown when none says.
    double headerDuration() const
    {
        if (!m_stream)
            return kUnknown;
        if (m_stream->duration != AV_NOPTS_VALUE && m_stream->duration > 0)
            return double(m_stream->duration) * av_q2d(m_stream->time_base);
        // Matroska keeps a stream's length in a tag of its own ("00:00:05.000000000").
        if (const AVDictionaryEntry* tag =
                m_av.dictGet(m_stream->metadata, "DURATION", nullptr, 0)) {
            const double seconds = taggedSeconds(QString::fromLatin1(tag->value));
            if (seconds > 0)
                return seconds;
        }
        if (m_context->duration != AV_NOPTS_VALUE && m_context->duration > 0)
            return double(m_context->duration) / AV_TIME_BASE;
        return kUnknown;
    }

private:
    static double taggedSeconds(const QString& text)
    {
        const QStringList parts = text.split(QLatin1Char(':'));
        if (parts.size() != 3)
            return kUnknown;
        bool hoursOk = false;
        bool minutesOk = false;
        bool secondsOk = false;
        const double seconds = parts[0].toDouble(&hoursOk) * 3600 +
                               parts[1].toDouble(&minutesOk) * 60 + parts[2].toDouble(&secondsOk);
        return hoursOk && minutesOk && secondsOk ? seconds : kUnknown;
    }

    const FFmpegLibraries& m_av;
    AVFormatContext* m_context = nullptr;
    AVStream* m_stream = nullptr;
};

struct Decoded
{
    double seconds = 0;    // of sound decoded, up to the end or the first error
    bool complete = false; // decoded to the end without an error
};

// Decodes the stream to its end, or to its first error of reading or decoding.
Decoded decode(const FFmpegLibraries& av, const MediaFile& file, const std::atomic<bool>* cancel)
{
    Decoded decoded;
    AVStream* stream = file.stream();
    const AVCodec* decoder = stream ? av.findDecoder(stream->codecpar->codec_id) : nullptr;
    if (!decoder)
        return decoded;
    AVCodecContext* codec = av.allocCodecContext(decoder);
    AVPacket* packet = av.packetAlloc();
    AVFrame* frame = av.frameAlloc();
    bool failed = !codec || !packet || !frame ||
                  av.parametersToContext(codec, stream->codecpar) < 0 ||
                  av.openCodec(codec, decoder, nullptr) < 0;
    qint64 samples = 0;
    int sampleRate = stream->codecpar->sample_rate;
    const auto drain = [&]() -> bool {
        for (;;) {
            const int received = av.receiveFrame(codec, frame);
            if (received == AVERROR(EAGAIN) || received == AVERROR_EOF)
                return true;
            if (received < 0)
                return false;
            samples += frame->nb_samples;
            if (frame->sample_rate > 0)
                sampleRate = frame->sample_rate;
            av.frameUnref(frame);
        }
    };
    bool ended = false;
    while (!failed && !ended) {
        if (cancel && cancel->load()) {
            failed = true;
            break;
        }
        const int read = av.readFrame(file.context(), packet);
        if (read == AVERROR_EOF) {
            ended = true;
            failed = av.sendPacket(codec, nullptr) < 0 || !drain();
            break;
        }
        if (read < 0) {
            failed = true;
            break;
        }
        if (packet->stream_index == stream->index)
            failed = av.sendPacket(codec, packet) < 0 || !drain();
        av.packetUnref(packet);
    }
    if (frame)
        av.frameFree(&frame);
    if (packet)
        av.packetFree(&packet);
    if (codec)
        av.freeCodecContext(&codec);
    if (sampleRate > 0)
        decoded.seconds = double(samples) / sampleRate;
    decoded.complete = !failed && ended;
    return decoded;
}

// Where the stream's packets really end, in seconds from its start, read from a little before
// the end the header claims: a header written before the file was cut short still claims the
// whole length. kUnknown when no packet could be read there, or on an error of reading.
double packetsEnd(const FFmpegLibraries& av, const MediaFile& file, double claimed,
                  const std::atomic<bool>* cancel)
{
    AVStream* stream = file.stream();
    const double unit = av_q2d(stream->time_base);
    if (unit <= 0)
        return kUnknown;
    const qint64 start = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
    const qint64 from = start + qint64(std::max(0.0, claimed - 2.0) / unit);
    // A format that cannot seek is read from its start.
    av.seekFrame(file.context(), stream->index, from, AVSEEK_FLAG_BACKWARD);
    AVPacket* packet = av.packetAlloc();
    if (!packet)
        return kUnknown;
    qint64 end = AV_NOPTS_VALUE;
    for (;;) {
        if (cancel && cancel->load()) {
            end = AV_NOPTS_VALUE;
            break;
        }
        const int read = av.readFrame(file.context(), packet);
        if (read < 0) {
            if (read != AVERROR_EOF)
                end = AV_NOPTS_VALUE;
            break;
        }
        if (packet->stream_index == stream->index && packet->pts != AV_NOPTS_VALUE)
            end = std::max(end, packet->pts + std::max<qint64>(packet->duration, 0));
        av.packetUnref(packet);
    }
    av.packetFree(&packet);
    return end == AV_NOPTS_VALUE ? kUnknown : double(end - start) * unit;
}

// A duration that needs no estimate: the header's, unless FFmpeg had to guess it from the bit
// rate (a variable rate makes that guess wrong by more than the tolerance).
double reliableDuration(const MediaFile& file)
{
    if (!file.isOpen() || file.context()->duration_estimation_method == AVFMT_DURATION_FROM_BITRATE)
        return kUnknown;
    return file.headerDuration();
}

QString seconds(double value)
{
    return QString::number(value, 'f', 1) + QStringLiteral(" s");
}

} // namespace

bool argumentsChangeLength(const QString& parameters)
{
    // Options that cut the sound, limit it, or run it through filters (tempo, trims, pads).
    static const char* const kLengthOptions[] = {"t",
                                                 "to",
                                                 "ss",
                                                 "sseof",
                                                 "af",
                                                 "filter",
                                                 "filter_complex",
                                                 "lavfi",
                                                 "filter_script",
                                                 "filter_complex_script",
                                                 "frames",
                                                 "aframes",
                                                 "fs",
                                                 "shortest",
                                                 "itsoffset",
                                                 "stream_loop",
                                                 "apad"};
    for (const QString& argument : splitArguments(parameters)) {
        if (!argument.startsWith(QLatin1Char('-')))
            continue;
        // "-filter:a", "-t:a" and the like: the option's name is before any specifier.
        const QString name = argument.mid(1).section(QLatin1Char(':'), 0, 0);
        for (const char* option : kLengthOptions) {
            if (name == QLatin1String(option))
                return true;
        }
    }
    return false;
}

OutputCheckResult checkOutput(const OutputCheckRequest& request, const std::atomic<bool>* cancel)
{
    OutputCheckResult result;
    const FFmpegLibraries& av = ffmpegLibraries();
    if (!av.isComplete()) {
        result.reason = QStringLiteral("the output cannot be checked: FFmpeg's libraries are "
                                       "missing");
        return result;
    }
    double expected = kUnknown;
    // A source that is not a plain file (a pipe) is read once only, by FFmpeg.
    if (request.compareDurations && platform::fileIdentity(request.source).regular) {
        const MediaFile source(av, request.source, request.audioTrack, cancel);
        expected = reliableDuration(source);
        // A part of the source: as much of it as the source holds.
        const SourcePart& part = request.part;
        if (part.startUs > 0 || part.lengthUs >= 0) {
            const double start = part.startUs / 1e6;
            const double length = part.lengthUs >= 0 ? part.lengthUs / 1e6 : kUnknown;
            if (expected > 0)
                expected = std::max(0.0, expected - start);
            if (length > 0 && (expected <= 0 || length < expected))
                expected = length;
        }
    }
    const MediaFile output(av, request.output, 0, cancel);
    if (cancel && cancel->load()) {
        result.reason = QStringLiteral("stopped");
        return result;
    }
    if (!output.isOpen()) {
        result.reason = QStringLiteral("the output cannot be read");
        return result;
    }
    if (!output.stream()) {
        result.reason = QStringLiteral("the output holds no sound");
        return result;
    }
    double got = kUnknown;
    bool lookedAtTheEnd = false;
    if (expected > 0) {
        const double claimed = reliableDuration(output);
        lookedAtTheEnd = claimed > 0;
        if (lookedAtTheEnd)
            got = packetsEnd(av, output, claimed, cancel);
    }
    if (got <= 0) {
        // Read afresh after a look at the end, which may have left the file anywhere.
        std::optional<MediaFile> again;
        if (lookedAtTheEnd)
            again.emplace(av, request.output, 0, cancel);
        const Decoded decoded = decode(av, again ? *again : output, cancel);
        if (!decoded.complete && expected <= 0) {
            result.reason = QStringLiteral("the output cannot be decoded to its end");
            return result;
        }
        // Sound that ends in an error ends there.
        got = decoded.seconds;
    }
    if (expected > 0 && std::abs(got - expected) > std::max(0.5, expected / 100)) {
        result.reason = QStringLiteral("the output is incomplete: ") + seconds(got) +
                        QStringLiteral(" of ") + seconds(expected);
        return result;
    }
    if (request.sync) {
        int error = 0;
        if (!platform::syncFile(request.output, &error)) {
            result.reason = QStringLiteral("the output cannot be written to the disk: ") +
                            platform::systemErrorMessage(error);
            return result;
        }
    }
    result.whole = true;
    return result;
}

OutputCheck::OutputCheck(QObject* parent) : QObject(parent)
{
    qRegisterMetaType<OutputCheckResult>();
}

OutputCheck::~OutputCheck()
{
    stop();
}

void OutputCheck::prepare()
{
    // About a tenth of a second, which the check would otherwise add to the first conversion.
    static std::once_flag once;
    std::call_once(once, [] { std::thread([] { ffmpegLibraries(); }).detach(); });
}

void OutputCheck::start(const OutputCheckRequest& request)
{
    // A thread of its own: a slow disk, or a file decoded to its end, never holds the window up.
    m_task.start(
        this, [request](const std::atomic<bool>* cancel) { return checkOutput(request, cancel); },
        [this](const OutputCheckResult& result) { emit finished(result); });
}

void OutputCheck::stop()
{
    m_task.stop();
}

void OutputCheck::cancel()
{
    m_task.cancel();
}
