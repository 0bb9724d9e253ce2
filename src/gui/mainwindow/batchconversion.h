#pragma once

#include "engine/conversionjob.h"
#include "engine/conversionplan.h"

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QPersistentModelIndex>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>

class ConversionQueue;
class QComboBox;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

// The main window's controls that a batch reads and drives.
struct BatchControls
{
    QTreeWidget* list = nullptr; // column 0: source path, column 1: verdict or progress
    QLineEdit* destination = nullptr;
    QComboBox* profile = nullptr;
    QPushButton* convertButton = nullptr; // "Convert", and "Stop" while a batch runs
    QProgressBar* progress = nullptr;
    std::function<void(const QString&)> setStatus;
};

// How a batch ended, for whoever tells the user outside the window.
struct BatchOutcome
{
    int converted = 0;          // files that became audio files
    int failed = 0;             // no sound, not a video, or FFmpeg failed
    bool stopped = false;       // "Stop" or the window closing ended it; the files it cut short
                                // count neither as converted nor as failed
    bool windowClosing = false; // the program ends with the batch
    QString error;              // what ended the batch early, empty when nothing did
};

// Converts the entries of the list into the destination, several at once, through the
// engine's queue. Nothing waits: the window goes on handling events, so the user may add or
// remove entries and change the destination, the profile or the audio arguments; a batch keeps
// the choice made when it started, and changes apply to the next one. Entries are followed by
// identity: a removed row is skipped and never gets another row's verdict, a removed row that
// is converting stops and leaves nothing behind; rows added meanwhile are converted. A row
// remembers what it was converted with, so "Convert" leaves alone the rows already converted
// with the same choice.
class BatchConversion : public QObject
{
    Q_OBJECT

public:
    // parameters: the extra FFmpeg arguments as they are now. parallel: how many files at once.
    // allTracks: whether every audio track of a file becomes a file of its own.
    BatchConversion(
        const BatchControls& controls, std::function<QString()> parameters, QString programFolder,
        std::function<int()> parallel, std::function<bool()> allTracks = [] { return false; },
        QObject* parent = nullptr);
    ~BatchConversion() override;

    // "Convert": starts a batch over the rows not yet converted with the current destination,
    // profile, audio arguments and tracks; nothing happens for an empty list or while a batch
    // runs, and a list with nothing left to convert says so in the status text. Raises AppError,
    // with nothing started, when the destination cannot take the files.
    void convertAll();
    // "Convert Again": starts a batch over the selected rows, whatever their verdict. Raises
    // AppError as convertAll() does.
    void convertSelectedAgain();
    // "Stop", or the window closing: the running files stop and lose their partial output,
    // their rows say "Stopped", the rest stay unconverted. quiet: no beep (the program ends).
    void stop(bool quiet = false);
    bool isRunning() const { return m_queue != nullptr; }

    // The FFmpeg log of the entry's last conversion (bounded), empty when there is none.
    static QString logOf(const QTreeWidgetItem* entry);

signals:
    void batchStarted();
    void fileStarted(const QString& source);
    // The share of the whole batch done so far, 0 to 1, as the progress bar shows it.
    void overallProgress(double share);
    // A batch has ended, whether every file ran, it was stopped or an error ended it.
    void batchFinished(const BatchOutcome& outcome);
    // The destination could not be used; the batch ended at the entry being prepared.
    void failed(const QString& message);

private:
    // Starts a batch over the rows wanted(); again: the selected rows only.
    void start(bool again);
    // Whether the running batch is to convert the row and has not taken it yet.
    bool wanted(const QTreeWidgetItem* entry) const;
    // The rows going away: those converting stop and leave nothing behind.
    void rowsGoing(int first, int last);
    void dropEntry(int id);
    QTreeWidgetItem* entryOf(int id) const;
    void entryStarted(int id);
    void entryProgress(int id, double fraction);
    void entryFinished(int id, const ConversionResult& result);
    void showOverallProgress();
    void finish();

    BatchControls m_controls;
    std::function<QString()> m_parameters;
    QString m_programFolder;
    std::function<int()> m_parallel;
    std::function<bool()> m_allTracks;
    std::unique_ptr<ConversionQueue> m_queue;
    QHash<int, QPersistentModelIndex> m_rows; // the entries taken and not finished yet
    QSet<int> m_dropped;                      // taken, then removed from the list
    ConversionChoice m_choice;                // the running batch's, made when it started
    QString m_choiceKey;                      // m_choice as a row remembers it
    bool m_again = false;                     // the batch converts the selected rows again
    QHash<int, double> m_running;             // fraction done of each running file, < 0: unknown
    int m_serial = 0;                         // marks the entries the running batch has taken
    int m_nextId = 0;
    int m_done = 0;
    int m_waiting = 0;           // entries this batch has not taken yet
    bool m_waitingKnown = false; // false once rows come, go or are taken
    QElapsedTimer m_clock;
    BatchOutcome m_outcome;
};
