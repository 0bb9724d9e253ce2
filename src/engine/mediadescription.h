#pragma once

#include "engine/backgroundtask.h"

#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>

#include <atomic>

// One stream of a media file, as FFmpeg's demuxers see it.
struct MediaStream
{
    QString type;       // "video", "audio", "subtitle", "data", "attachment"; empty when unknown
    QString codec;      // FFmpeg's codec name ("aac", "mpeg4", "subrip"); "unknown" for none
    int channels = 0;   // audio only; 0 when not known
    int sampleRate = 0; // audio only, in Hz; 0 when not known
    int width = 0;      // pictures (video, picture subtitles), in pixels; 0 when not known
    int height = 0;

    bool operator==(const MediaStream& other) const
    {
        return type == other.type && codec == other.codec && channels == other.channels &&
               sampleRate == other.sampleRate && width == other.width && height == other.height;
    }
};

// What a media file holds, for showing it to the user: every stream in the file's order and the
// container's duration.
struct MediaDescription
{
    bool readable = false;       // false: FFmpeg could not read the file as media
    double durationSeconds = -1; // negative when the container gives no duration
    QList<MediaStream> streams;
};

// Reads a file's description with FFmpeg's own libraries, in-process: the container's header
// and, as ffprobe does, the first packets of every stream, so that formats without a header and
// streams the header leaves open are described as well. Files that are not regular files are
// not opened (a FIFO would hold the reading), and neither is anything when FFmpeg's libraries
// cannot be loaded: the answer is then unreadable. Waits for the file; cancel, when it turns
// true, ends the reading early (the answer is then unreadable).
MediaDescription readMediaDescription(const QString& source,
                                      const std::atomic<bool>* cancel = nullptr);

// Reads a file's description on a thread of its own, without waiting: finished() comes from
// the event loop, once.
class MediaDescriptionProbe : public QObject
{
    Q_OBJECT

public:
    explicit MediaDescriptionProbe(QObject* parent = nullptr);
    ~MediaDescriptionProbe() override;

    void start(const QString& source);
    // Nothing is reported afterwards; the reading ends soon after.
    void stop();
    bool isRunning() const { return m_task.isRunning(); }

signals:
    void finished(const MediaDescription& description);

private:
    BackgroundTask m_task;
};

Q_DECLARE_METATYPE(MediaDescription)
