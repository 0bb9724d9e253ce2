#include "engine/audiostreams.h"

#include "engine/ffmpeglibraries.h"
#include "platform/fileidentity.h"

#include <QFile>

#include <algorithm>
#include <cmath>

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

// The tags an output may be named after, where they hold more than blanks. Letter case aside,
// as containers spell them differently ("TITLE", "title"); "tracknumber" is Vorbis's "track".
void readNamingTags(const FFmpegLibraries& av, const AVDictionary* tags,
                    QHash<QString, QString>* found)
{
    static const char* const kNames[][2] = {
        {"title", "title"}, {"artist", "artist"},     {"album", "album"}, {"date", "date"},
        {"track", "track"}, {"tracknumber", "track"}, {"year", "date"}};
    for (const auto& name : kNames) {
        const AVDictionaryEntry* entry = av.dictGet(tags, name[0], nullptr, 0);
        const QString value = entry ? QString::fromUtf8(entry->value).trimmed() : QString();
        if (!value.isEmpty() && !found->contains(QLatin1String(name[1])))
            found->insert(QLatin1String(name[1]), value);
    }
}

} // namespace

AudioStreams readAudioStreams(const QString& source, const std::atomic<bool>* cancel)
{
    AudioStreams streams;
    // Checked without opening: a FIFO would hold the reading until something writes into it.
    if (!platform::fileIdentity(source).regular)
        return streams;
    const FFmpegLibraries& av = ffmpegLibraries();
    if (!av.isComplete())
        return streams;
    AVFormatContext* context = openMediaFile(av, source, cancel);
    if (!context)
        return streams;
    if (!learnStreams(av, context)) {
        av.closeInput(&context);
        return streams;
    }
    streams.readable = !(cancel && cancel->load());
    for (unsigned i = 0; i < context->nb_streams && streams.readable; ++i) {
        const AVCodecParameters* codec = context->streams[i]->codecpar;
        if (codec->codec_type != AVMEDIA_TYPE_AUDIO)
            continue;
        streams.codecs << QString::fromLatin1(av.codecName(codec->codec_id));
        const AVDictionary* streamTags = context->streams[i]->metadata;
        const AVDictionaryEntry* language = av.dictGet(streamTags, "language", nullptr, 0);
        streams.languages << (language ? QString::fromUtf8(language->value).trimmed() : QString());
        // Tags kept with the stream (Ogg, Opus) stand for the file's where it has none.
        if (streams.codecs.size() == 1)
            readNamingTags(av, streamTags, &streams.tags);
        streams.packetUs << (codec->frame_size > 0 && codec->sample_rate > 0
                                 ? qint64(codec->frame_size) * 1000000 / codec->sample_rate
                                 : 0);
    }
    {
        QHash<QString, QString> fileTags;
        readNamingTags(av, context->metadata, &fileTags);
        for (auto it = fileTags.cbegin(); it != fileTags.cend(); ++it)
            streams.tags.insert(it.key(), it.value());
    }
    if (context->duration != AV_NOPTS_VALUE && context->duration > 0)
        streams.durationUs = context->duration; // in AV_TIME_BASE, which is microseconds
    for (unsigned i = 0; i < context->nb_chapters && streams.readable; ++i) {
        const AVChapter* chapter = context->chapters[i];
        const AVRational base = chapter->time_base;
        if (base.den <= 0)
            continue;
        // In microseconds, rounded as FFmpeg rounds between time bases.
        const auto microseconds = [base](int64_t value) {
            return qint64(std::llround(double(value) * base.num * 1e6 / base.den));
        };
        Chapter found;
        found.startUs = microseconds(chapter->start);
        found.endUs =
            chapter->end == AV_NOPTS_VALUE ? Chapter::kOpenEnd : microseconds(chapter->end);
        if (const AVDictionaryEntry* title =
                av.dictGet(chapter->metadata, "title", nullptr, AV_DICT_IGNORE_SUFFIX))
            found.title = QString::fromUtf8(title->value);
        streams.chapters << found;
    }
    av.closeInput(&context);
    // A chapter whose end the container leaves out (MP4 stores none; FFmpeg guesses them only
    // while it learns streams the header does not give) lasts until the next one starts, the
    // last until the file ends.
    for (Chapter& chapter : streams.chapters) {
        if (chapter.endUs != Chapter::kOpenEnd)
            continue;
        qint64 end = streams.durationUs > chapter.startUs ? streams.durationUs : Chapter::kOpenEnd;
        for (const Chapter& other : streams.chapters) {
            if (other.startUs > chapter.startUs && other.startUs < end)
                end = other.startUs;
        }
        chapter.endUs = end;
    }
    if (!streams.readable) {
        streams.codecs.clear();
        streams.packetUs.clear();
        streams.languages.clear();
        streams.tags.clear();
    }
    return streams;
}

QList<Chapter> usableChapters(const QList<Chapter>& chapters)
{
    QList<Chapter> usable;
    for (const Chapter& chapter : chapters) {
        if (chapter.endUs <= chapter.startUs)
            continue;
        const bool repeated = std::any_of(usable.cbegin(), usable.cend(), [&](const Chapter& kept) {
            return kept.startUs == chapter.startUs && kept.endUs == chapter.endUs &&
                   kept.title == chapter.title;
        });
        if (!repeated)
            usable << chapter;
    }
    std::stable_sort(usable.begin(), usable.end(),
                     [](const Chapter& a, const Chapter& b) { return a.startUs < b.startUs; });
    return usable;
}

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
    // A thread of its own, so a slow disk or a stalled network share never holds up the
    // window; it ends by itself when the probe stops listening.
    m_task.start(
        this,
        [source](const std::atomic<bool>* cancel) { return readAudioStreams(source, cancel); },
        [this](const AudioStreams& streams) { emit finished(streams); });
}

void AudioStreamProbe::stop()
{
    m_task.stop();
}
