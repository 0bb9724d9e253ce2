#pragma once

#include <QDialog>
#include <QLocale>
#include <QObject>
#include <QString>
#include <QStringList>

class QLabel;
class QProcess;

// Reading ffprobe's "key=value" lines: each stream's entries begin with its index, the
// container's duration comes after the streams.

// One line per stream, in the file's order, such as "Audio: aac, 2 channels, 44100 Hz" or
// "Video: mpeg4, 160x120".
QStringList describeStreams(const QString& ffprobeOutput);

// The container's duration as h:mm:ss; empty when ffprobe gave none.
QString describeDuration(const QString& ffprobeOutput);

// Seconds as h:mm:ss, to the nearest second; empty for a negative or unknown length.
QString formatDuration(double seconds);

// The size in bytes, with a rounded form beside it from one kilobyte on:
// "512 bytes", "1,234,567 bytes (1.2 MB)".
QString describeSize(qint64 bytes, const QLocale& locale);

// Runs ffprobe on one file in the background and reports what it found, so that no window
// waits for it.
class MediaProbe : public QObject
{
    Q_OBJECT

public:
    explicit MediaProbe(QObject* parent = nullptr);
    // A probe still running is ended; finished() does not follow.
    ~MediaProbe() override;

    // ffprobe beside the program when there is one, else the one on the search path.
    static QString findFFprobe();

    // Starts reading the file; call once. finished() follows from the event loop, also when
    // ffprobe cannot be started.
    void start(const QString& file, const QString& ffprobe = findFFprobe());

signals:
    // ok is false when ffprobe could not be started, failed, or found nothing it knows.
    void finished(bool ok, const QString& duration, const QStringList& streams);

private:
    void report(bool ok, const QString& output);

    QProcess* m_process = nullptr;
    bool m_reported = false;
};

// The properties of a file, shown when no file manager shows them: where it is, its size, its
// dates and, as ffprobe reads it, its duration and streams. Modeless, and gone when closed.
class FilePropertiesWindow : public QDialog
{
    Q_OBJECT

public:
    explicit FilePropertiesWindow(const QString& file, QWidget* parent = nullptr);

signals:
    // The duration and streams now show ffprobe's reply, or "Unknown".
    void mediaShown();

private:
    void showMedia(bool ok, const QString& duration, const QStringList& streams);

    QLabel* durationLabel = nullptr;
    QLabel* streamsLabel = nullptr;
};
