#pragma once

#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>

// What the conversion needs to know of a source before FFmpeg runs: the codecs of its audio
// streams, in the order FFmpeg numbers them (0:a:0, 0:a:1, ...).
struct AudioStreams
{
    bool readable = false; // false: ffprobe could not read the file as media
    QStringList codecs;    // FFmpeg's codec names ("aac", "opus", "pcm_s16le", ...)
};

// The codec names ffprobe printed, one per line ("-of csv=p=0"). Blank lines and anything after
// a separator are ignored; a name holds only letters, digits and "_".
QStringList parseAudioCodecs(const QString& ffprobeOutput);

// The container that holds a codec as it is, as a file extension without the dot: AAC and ALAC
// go into .m4a, MP3 into .mp3, Opus into .opus, Vorbis into .ogg, FLAC into .flac, AC-3 into
// .ac3, E-AC-3 into .eac3, PCM into .wav, WMA into .wma; anything else into Matroska (.mka),
// which takes every codec.
QString containerForCodec(const QString& codec);

// The ffprobe beside the program when there is one, else the one on the search path.
QString findFFprobe(const QString& programFolder);

// Reads a source's audio streams with ffprobe, without waiting: finished() comes from the
// event loop, once, also when ffprobe cannot start. The probe dies with the program.
class AudioStreamProbe : public QObject
{
    Q_OBJECT

public:
    explicit AudioStreamProbe(QObject* parent = nullptr);
    ~AudioStreamProbe() override;

    void start(const QString& source, const QString& programFolder);
    // Ends ffprobe; nothing is reported afterwards.
    void stop();
    bool isRunning() const { return m_running; }

signals:
    void finished(const AudioStreams& streams);

private:
    void report(bool ran);

    QProcess m_process;
    bool m_running = false;
};

Q_DECLARE_METATYPE(AudioStreams)
