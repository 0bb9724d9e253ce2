#pragma once

#include "engine/mediadescription.h"

#include <QDialog>
#include <QLocale>
#include <QObject>
#include <QString>
#include <QStringList>

class QLabel;

// One line per stream, in the file's order, such as "Audio: aac, 2 channels, 44100 Hz" or
// "Video: mpeg4, 160x120"; what a stream does not know is left out.
QStringList describeStreams(const QList<MediaStream>& streams);

// Seconds as h:mm:ss, to the nearest second; empty for a negative or unknown length.
QString formatDuration(double seconds);

// What the window shows of a file's media: the duration as h:mm:ss and the streams one to a
// line, each "Unknown" where nothing of it could be read.
struct MediaText
{
    QString duration;
    QString streams;
};
MediaText describeMedia(const MediaDescription& description);

// The size in bytes, with a rounded form beside it from one kilobyte on:
// "512 bytes", "1,234,567 bytes (1.2 MB)".
QString describeSize(qint64 bytes, const QLocale& locale);

// The properties of a file, shown when no file manager shows them: where it is, its size, its
// dates and, as FFmpeg's libraries read it on a thread of their own, its duration and streams.
// Modeless, and gone when closed.
class FilePropertiesWindow : public QDialog
{
    Q_OBJECT

public:
    explicit FilePropertiesWindow(const QString& file, QWidget* parent = nullptr);

signals:
    // The duration and streams now show what was read, or "Unknown".
    void mediaShown();

private:
    void showMedia(const MediaDescription& description);

    QLabel* durationLabel = nullptr;
    QLabel* streamsLabel = nullptr;
};
