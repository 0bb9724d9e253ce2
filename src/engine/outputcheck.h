#pragma once

#include "engine/backgroundtask.h"
#include "engine/progressparser.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <memory>

// Whether a finished output is whole, and why not.
struct OutputCheckResult
{
    bool whole = false;
    QString reason; // for the user, when it is not: "the output is incomplete: 1.2 s of 5.0 s"
};

// What to hold an output against.
struct OutputCheckRequest
{
    QString source;
    int audioTrack = 0; // which of the source's audio streams the output holds
    QString output;
    // The extra arguments may change the length on purpose (a cut, a tempo): the output then
    // only has to decode to its end.
    bool compareDurations = true;
    // The part of the source the output holds; its length is what the output's is held against.
    SourcePart part = SourcePart();
    // Once whole, the output is flushed to the disk.
    bool sync = false;
};

// Whether the extra FFmpeg arguments cut, stretch or filter the sound, so that the output's
// length need not be the source's.
bool argumentsChangeLength(const QString& parameters);

// Opens the output with FFmpeg's own libraries and holds its audio's duration against the
// source's track: within half a second or one percent, whichever is more. The output's length
// is where its last packets really end (read from just before the end its header claims, since
// a header written first claims the whole length even when the file was cut short). Where the
// output's length is only estimated, it is decoded to its end and measured. Where the source's
// is unknown, or durations are not to be compared, the output must decode to its end without an
// error. A few milliseconds for an ordinary file. cancel, when it turns true, ends the check
// early (not whole).
OutputCheckResult checkOutput(const OutputCheckRequest& request,
                              const std::atomic<bool>* cancel = nullptr);

// checkOutput on a thread of its own, without waiting: finished() comes from the event loop,
// once, unless stop() came first.
class OutputCheck : public QObject
{
    Q_OBJECT

public:
    explicit OutputCheck(QObject* parent = nullptr);
    ~OutputCheck() override;

    // Loads FFmpeg's libraries on a thread of their own, once, without waiting: called when
    // FFmpeg starts, it makes them ready by the time its output is checked.
    static void prepare();

    void start(const OutputCheckRequest& request);
    // Nothing is reported afterwards; the check ends soon after.
    void stop();
    // The check ends soon, and finished() still comes once it has let go of the files.
    void cancel();
    bool isRunning() const { return m_task.isRunning(); }

signals:
    void finished(const OutputCheckResult& result);

private:
    BackgroundTask m_task;
};

Q_DECLARE_METATYPE(OutputCheckResult)
