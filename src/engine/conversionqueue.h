#pragma once

#include "engine/audiostreams.h"
#include "engine/conversionjob.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <map>
#include <optional>

class AudioStreamProbe;

// The conversions of one batch, started in order from the jobs' own signals, up to a number of
// sources at once. Nothing here waits: the queue moves on when a job or a probe reports its end,
// so a modal box or any other work of the event loop never holds a batch up.
//
// A source may give several outputs (one per audio track); they run one after the other and
// the source finishes once, with their results folded into one.
class ConversionQueue : public QObject
{
    Q_OBJECT

public:
    // One source to convert, as the caller tracks it (a row of the list, a line of a script).
    struct Entry
    {
        int id = 0;
        QString source;
    };
    // What to run for a source.
    struct Plan
    {
        // The source's audio streams must be read first: the plan is asked for again with them.
        bool needsStreams = false;
        QList<ConversionRequest> requests; // one per output, in order
    };
    // The next entry to start, or none when the batch has nothing left. Asked each time a place
    // frees up, so entries added or removed meanwhile are taken into account.
    using NextEntry = std::function<std::optional<Entry>()>;
    // The plan for an entry, worked out the moment it starts (destination, profile and
    // parameters as they are then). streams: null on the first asking, the probe's findings on
    // the second. reserved: the outputs of the conversions still running, which must count as
    // taken. May raise AppError, which ends the batch: see failed().
    using MakePlan = std::function<Plan(const Entry& entry, const AudioStreams* streams,
                                        const QSet<QString>& reserved)>;
    // The simple form: one output per source, nothing to read first.
    using MakeRequest =
        std::function<ConversionRequest(const Entry& entry, const QSet<QString>& reserved)>;

    ConversionQueue(NextEntry next, MakePlan makePlan, QObject* parent = nullptr);
    ConversionQueue(NextEntry next, MakeRequest makeRequest, QObject* parent = nullptr);
    ~ConversionQueue() override;

    // Starts the batch with up to maxRunning sources at once (at least one).
    void start(int maxRunning);
    // Stops the running conversions (each reports Stopped) and starts no more.
    void stop();
    // Stops one running entry for good, as when its row goes away: FFmpeg ends, and what the
    // entry wrote goes, its finished tracks included. The entry finishes as Stopped and the
    // batch goes on with the rest. Nothing happens for an entry that is not running.
    void stopEntry(int id);
    bool isRunning() const { return m_active; }

    // One result from the results of a source's outputs: OK only when every output is; else the
    // first failure's status and verdict, with every output's verdict in lastError.
    static ConversionResult foldResults(const QList<ConversionResult>& results);

signals:
    // Once per source. output: the first output wanted, empty when the source's streams are
    // read first.
    void entryStarted(int id, const QString& output);
    // fraction covers all of the source's outputs.
    void entryProgress(int id, double fraction, qint64 mediaMs, double speed);
    void entryFinished(int id, const ConversionResult& result);
    // Making a plan raised: the batch ends after the running conversions, with this message.
    void failed(const QString& message);
    // Everything has ended and nothing is left to start (or the batch was stopped).
    void allFinished();

private:
    struct Running
    {
        Entry entry;
        QList<ConversionRequest> requests;
        QList<ConversionResult> results;
        ConversionJob* job = nullptr;
        AudioStreamProbe* probe = nullptr;
        bool discarded = false; // stopEntry: it leaves nothing behind
    };

    void fill();
    // Makes the plan; false when it raised (the batch then ends with that message).
    bool plan(Running& running, const AudioStreams* streams, QString* failure);
    void startNextOutput(Running& running);
    void streamsRead(int id, const AudioStreams& streams);
    void jobFinished(int id, const ConversionResult& result);
    void entryDone(int id);
    void finishIfDone();

    NextEntry m_next;
    MakePlan m_makePlan;
    int m_maxRunning = 1;
    bool m_active = false;
    bool m_stopping = false;
    bool m_filling = false;
    std::map<int, Running> m_running; // nodes stay put while others come and go
    QSet<QString> m_reserved;
};
