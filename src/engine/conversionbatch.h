#pragma once

#include "engine/conversionplan.h"
#include "engine/conversionqueue.h"
#include "engine/conversionresult.h"
#include "engine/outputnaming.h"
#include "intake/destinationpath.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// How a batch ended, for whoever tells the user.
struct BatchOutcome
{
    int converted = 0;          // sources that became audio files
    int failed = 0;             // no sound, not a video, or FFmpeg failed
    int skipped = 0;            // converted before: their outputs were there already
    bool stopped = false;       // Stop, a signal or the window closing ended it; the sources it
                                // cut short count neither as converted nor as failed
    bool programEnding = false; // the program ends with the batch: nobody is to be told
    QString error;              // what ended the batch early, empty when nothing did
};

// A list of sources and their conversion, as the window's list and the headless command both
// hold it: each entry's state, verdict, outputs and log; the destination's check; the queue that
// runs the plans; progress over the whole batch, the time left and the outcome. Entries may be
// added and removed while a batch runs: a removed entry that is converting stops and leaves
// nothing behind, and one added is converted too. A batch keeps the choice it started with;
// changes apply to the next one. An entry remembers what it was converted with, so that a new
// batch with the same choice leaves it alone.
class ConversionBatch : public QObject
{
    Q_OBJECT

public:
    enum class State
    {
        Waiting, // not converted, or to be converted by the running batch
        Running,
        Done, // converted, failed or stopped: the result says
    };
    struct Entry
    {
        int id = 0; // for the entry's whole life in the list
        QString source;
        // The folder the source came in through ("Add Folder", a folder dropped or named), whose
        // tree the outputs may keep; empty for a file added by itself.
        QString throughFolder;
        State state = State::Waiting;
        double fraction = -1.0; // while running: how far, below 0 when unknown
        EntryResult result;     // once done: the last conversion's
        QString convertedWith;  // the choice of the last conversion that made its outputs
        int takenBy = 0;        // the batch that took it last
        int pickedBy = 0;       // the batch that is to convert it again
    };

    // What a batch is to do. destination: as typed, checked and made when the batch starts.
    struct Request
    {
        QString destination;
        QString profile;
        QString parameters;
        QString programFolder;
        bool allTracks = false;
        LoudnessChoice loudness = LoudnessChoice();
        SplitMode split = SplitMode::Whole;
        PartChoice part = PartChoice();
        QString outputName;       // a template of fields (see outputname.h); empty: the source's
        bool keepFolders = false; // the tree below throughFolder kept under the destination
        ExistingOutput existing = ExistingOutput::Number;
        int parallel = 1;
        // Convert these rows again whatever their verdict; otherwise every row not converted
        // with this choice yet.
        std::optional<QList<int>> againRows;
    };
    enum class Started
    {
        Yes,
        NothingToConvert, // every entry is converted already with this choice
        No,               // the list is empty or a batch runs
    };

    // The steps of a source, by default one conversion per output: see conversionSteps().
    using PlanMaker = std::function<ConversionQueue::Steps(
        const ConversionChoice& choice, const QString& source, const QSet<QString>& reserved)>;

    explicit ConversionBatch(QObject* parent = nullptr);
    ~ConversionBatch() override;

    void setPlanMaker(PlanMaker maker) { m_planMaker = std::move(maker); }

    int count() const { return int(m_entries.size()); }
    const Entry& entryAt(int row) const { return m_entries[row]; }
    // The row of the entry, -1 when it is gone.
    int rowOf(int id) const;

    enum class Repeats
    {
        Skip, // a source listed already is not listed again
        Keep, // every source given is an entry of its own
    };
    // Adds the sources at the end, in order. Answers how many.
    int addSources(const QStringList& sources, Repeats repeats = Repeats::Skip,
                   const QString& throughFolder = QString());
    // Gives a row that is not converting the result of an earlier conversion, as a list read
    // back shows it.
    void setResult(int row, const EntryResult& result);
    // Lists entries kept from an earlier run at the end, with their state, result and choice as
    // given (each gets an id of its own). Not while a batch runs. Answers how many.
    int restoreEntries(const QList<Entry>& entries);
    // Removes the rows (in any order); the files stay where they are.
    void removeRows(QList<int> rows);
    void removeAll();

    // The destination as typed, trimmed, resolved in the home folder, made when missing and
    // tried with a file: the one check every batch and the headless command rely on.
    // To be shown, the folder is only made.
    static CheckedDestination checkDestination(const QString& typed,
                                               DestinationUse use = DestinationUse::Write);

    // Starts a batch. Raises AppError, with nothing started, when the destination cannot take
    // the files.
    Started start(const Request& request);
    // The running conversions stop and lose their partial outputs, their entries say Stopped,
    // the rest are not started. programEnding: see BatchOutcome.
    void stop(bool programEnding = false);
    bool isRunning() const { return m_queue != nullptr; }

    // The running batch's entries done, and all of them: those done, running and still to come.
    int doneCount() const { return m_done; }
    int runningCount() const { return int(m_runningShare.size()); }
    int totalCount() const;
    // The share of the running batch done, 0 to 1.
    double share() const;
    // The time left at the pace so far, once more than the time and the share given have passed.
    std::optional<qint64> msLeft(qint64 minimumElapsedMs = 2000, double minimumShare = 0.02) const;
    const ConversionChoice& choice() const { return m_choice; }

signals:
    void rowsAboutToBeAdded(int first, int last);
    void rowsAdded(int first, int last);
    void rowsAboutToBeRemoved(int first, int last);
    void rowsRemoved(int first, int last);
    void rowChanged(int row);
    void batchStarted();
    void entryStarted(int row);
    void entryFinished(int row);
    // The done count, the share or the time left changed.
    void progressChanged();
    void batchFinished(const BatchOutcome& outcome);

private:
    // Adds the entries at the end of the list, telling views once; how many.
    int appendEntries(const QList<Entry>& added);
    bool wanted(const Entry& entry) const;
    void removeRange(int first, int last);
    void queueEntryStarted(int id);
    void queueEntryProgress(int id, double fraction);
    void queueEntryFinished(int id, const EntryResult& result);
    void finish();

    QList<Entry> m_entries;
    QHash<QString, int> m_sources; // how many entries each source has
    int m_nextId = 0;
    PlanMaker m_planMaker;

    std::unique_ptr<ConversionQueue> m_queue;
    ConversionChoice m_choice; // the running batch's, made when it started
    QString m_choiceKey;       // m_choice as an entry remembers it
    bool m_again = false;
    int m_serial = 0;
    QHash<int, double> m_runningShare; // of each running entry, < 0: unknown
    int m_done = 0;
    mutable int m_waiting = 0;
    mutable bool m_waitingKnown = false;
    QElapsedTimer m_clock;
    BatchOutcome m_outcome;
};

Q_DECLARE_METATYPE(BatchOutcome)
