#pragma once

#include "engine/backgroundtask.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <limits>
#include <memory>

// A chapter of a source, as its container lists it.
struct Chapter
{
    // The end of a chapter that lasts until the file's end, when that is not known.
    static constexpr qint64 kOpenEnd = std::numeric_limits<qint64>::max() / 4;

    qint64 startUs = 0;
    qint64 endUs = 0;
    QString title; // empty when the chapter has none
};

// What the conversion needs to know of a source before FFmpeg runs: the codecs of its audio
// streams, in the order FFmpeg numbers them (0:a:0, 0:a:1, ...), and its chapters.
struct AudioStreams
{
    bool readable = false;   // false: FFmpeg could not read the file as media
    QStringList codecs;      // FFmpeg's codec names ("aac", "opus", "pcm_s16le", ...)
    QList<qint64> packetUs;  // each stream's packet length where its codec fixes one, else 0
    QList<Chapter> chapters; // in the container's order
    qint64 durationUs = -1;  // the file's, as its container gives it; -1 when unknown
    // The file's tags that name it ("title", "artist", "album", "date", "track"), names in small
    // letters, the first audio stream's where the file has none; and each audio stream's
    // language ("eng"), empty where it says none.
    QHash<QString, QString> tags;
    QStringList languages;
};

// The chapters worth a file each: in order of their start, without those of no length (or less)
// and without exact repeats of another.
QList<Chapter> usableChapters(const QList<Chapter>& chapters);

// The container that holds a codec as it is, as a file extension without the dot: AAC and ALAC
// go into .m4a, MP3 into .mp3, Opus into .opus, Vorbis into .ogg, FLAC into .flac, AC-3 into
// .ac3, E-AC-3 into .eac3, PCM into .wav, WMA into .wma; anything else into Matroska (.mka),
// which takes every codec.
QString containerForCodec(const QString& codec);

// Reads the source's audio streams with FFmpeg's own demuxers, as FFmpeg numbers them, without
// decoding: a few milliseconds for a file whose container lists its streams up front, where a
// separate ffprobe would spend a tenth of a second on starting. Waits for the file; cancel, when
// it turns true, ends the reading early (the answer is then unreadable).
AudioStreams readAudioStreams(const QString& source, const std::atomic<bool>* cancel = nullptr);

// Reads a source's audio streams on a thread of its own, without waiting: finished() comes from
// the event loop, once.
class AudioStreamProbe : public QObject
{
    Q_OBJECT

public:
    explicit AudioStreamProbe(QObject* parent = nullptr);
    ~AudioStreamProbe() override;

    void start(const QString& source);
    // Nothing is reported afterwards; the reading ends soon after.
    void stop();
    bool isRunning() const { return m_task.isRunning(); }

signals:
    void finished(const AudioStreams& streams);

private:
    BackgroundTask m_task;
};

Q_DECLARE_METATYPE(AudioStreams)
