#pragma once

#include <QString>
#include <QStringView>

// Times are in microseconds, as FFmpeg counts them.
inline constexpr qint64 kUnknownTime = -1;
inline constexpr double kUnknownFraction = -1.0;

// How far a run has come: media time over the source's duration, within [0, 1]. Unknown when
// either time is: a guess is never shown as a fraction.
double progressFraction(qint64 mediaUs, qint64 durationUs);

// The part of a source a run covers: from startUs, lengthUs long (to the source's end when
// unknown). A whole source is the part from 0 of unknown length.
struct SourcePart
{
    qint64 startUs = 0;
    qint64 lengthUs = kUnknownTime;
};

// How long the part is within a source of the duration: what the run's progress is measured
// against. Unknown when the source's duration is and the part does not say; never below 0.
qint64 partDuration(const SourcePart& part, qint64 sourceDurationUs);

// The duration of input #0 as FFmpeg's log gives it ("  Duration: 00:01:00.05, start: ..."),
// unknown when the log says "N/A" or nothing.
qint64 sourceDuration(QStringView log);

// The last line of FFmpeg's output that can say why a run failed ("... No space left on
// device"), trimmed; empty when there is none. Progress and statistics lines, FFmpeg's
// indented dumps and summaries and the runner's own markers do not count, nor does anything
// before the runner's opening marker (the command).
QString lastErrorLine(QStringView log);

// Follows FFmpeg's output as it comes, in pieces that may end inside a line: the duration of
// input #0 from the log, and the media time and speed from the statistics lines
// ("size= 12kB time=00:00:01.23 bitrate= 64.0kbits/s speed=2.5x") or from the lines of
// "-progress" ("out_time_us=1230000", "out_time=00:00:01.230000", "speed=2.5x",
// "progress=end"). Both end at a line feed or a carriage return.
class ProgressParser
{
public:
    void feed(QStringView text);
    // The output is over: a last line without a line break counts too.
    void finish();

    qint64 durationUs() const { return m_durationUs; }
    qint64 mediaUs() const { return m_mediaUs; }
    double speed() const { return m_speed; } // 0 when unknown
    bool ended() const { return m_ended; }   // FFmpeg wrote "progress=end"
    double fraction() const { return progressFraction(m_mediaUs, m_durationUs); }

private:
    void takeLine(QStringView line);
    void takeProgress(QStringView line);

    enum class InputSection
    {
        Before, // input #0 is not described yet
        Inside, // its description runs; its duration may follow
        After   // its duration is known, or it was described without one
    };

    QString m_partial; // the start of a line whose end has not come yet
    InputSection m_section = InputSection::Before;
    qint64 m_durationUs = kUnknownTime;
    qint64 m_mediaUs = kUnknownTime;
    double m_speed = 0;
    bool m_ended = false;
};
