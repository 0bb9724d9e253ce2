#pragma once

#include "engine/conversionresult.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <map>
#include <optional>

class ConversionStep;

// The sources of one batch, each worked through its plan, up to a number of sources at once.
// A plan is a list of steps run in order; a step may add the steps that follow from it (reading
// the streams decides the outputs). Nothing here waits: the queue moves on when a step reports
// its end, so a modal box or any other work of the event loop never holds a batch up.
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
    // The steps for a source, in order; the queue takes them over.
    using Steps = QList<ConversionStep*>;
    // The next entry to start, or none when the batch has nothing left. Asked each time a place
    // frees up, so entries added or removed meanwhile are taken into account.
    using NextEntry = std::function<std::optional<Entry>()>;
    // The plan for an entry, worked out the moment it starts. reserved: the outputs of the plans
    // still running, which must count as taken. May raise AppError, which ends the batch: see
    // failed().
    using MakePlan = std::function<Steps(const Entry& entry, const QSet<QString>& reserved)>;

    ConversionQueue(NextEntry next, MakePlan makePlan, QObject* parent = nullptr);
    ~ConversionQueue() override;

    // Starts the batch with up to maxRunning sources at once (at least one).
    void start(int maxRunning);
    // Stops the running steps (each source reports Stopped) and starts no more.
    void stop();
    // Stops one running entry for good, as when its row goes away: its step ends, and what the
    // entry wrote goes, its finished outputs included. The entry finishes as Stopped and the
    // batch goes on with the rest. Nothing happens for an entry that is not running.
    void stopEntry(int id);
    bool isRunning() const { return m_active; }
    // Fills the free places again: entries were added while the batch runs.
    void takeMore() { fill(); }

signals:
    // Once per source. output: the first output planned, empty when the plan reads first.
    void entryStarted(int id, const QString& output);
    // fraction covers the source's whole plan, each step by its weight; below 0 when unknown.
    void entryProgress(int id, double fraction, qint64 mediaMs, double speed);
    void entryFinished(int id, const EntryResult& result);
    // Making a plan raised: the batch ends after the running sources, with this message.
    void failed(const QString& message);
    // Everything has ended and nothing is left to start (or the batch was stopped).
    void allFinished();

private:
    struct Running
    {
        Entry entry;
        QList<ConversionStep*> steps; // the plan; the first is the one running
        QList<OutputRecord> records;  // one per output step ended
        QStringList planned;          // the outputs of the steps not run yet, in order
        QString log;
        double doneWeight = 0; // of the steps ended
        double totalWeight = 0;
        bool discarded = false; // stopEntry: it leaves nothing behind
    };

    void fill();
    // Takes the steps over into the entry's plan and reserves their outputs.
    void addSteps(Running& running, const QList<ConversionStep*>& steps);
    void startStep(Running& running);
    void stepProgress(int id, double fraction, qint64 mediaMs, double speed);
    void stepFinished(int id, const ConversionResult& result);
    void entryDone(int id);
    void finishIfDone();
    // Stops the entry's running step; from the event loop, the entry ends.
    void stopRunning(Running& running);

    NextEntry m_next;
    MakePlan m_makePlan;
    int m_maxRunning = 1;
    bool m_active = false;
    bool m_stopping = false;
    bool m_filling = false;
    std::map<int, Running> m_running; // nodes stay put while others come and go
    QSet<QString> m_reserved;
};
