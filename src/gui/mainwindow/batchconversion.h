#pragma once

#include "engine/conversionbatch.h"

#include <QObject>
#include <QString>

#include <functional>

class QComboBox;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QAbstractItemView;

// The main window's controls that a batch reads and drives.
struct BatchControls
{
    QAbstractItemView* list = nullptr; // the file list, for the rows selected
    QLineEdit* destination = nullptr;
    QComboBox* profile = nullptr;
    QPushButton* convertButton = nullptr; // "Convert", and "Stop" while a batch runs
    QProgressBar* progress = nullptr;
    std::function<void(const QString&)> setStatus;
};

// The window's side of a batch: starts it with the choice the controls show, and shows it
// running (the button says "Stop", a progress bar, the status line, a busy cursor, a beep at
// the end). The batch itself, its entries and their verdicts live in ConversionBatch; nothing
// waits, so the user may add or remove entries and change the choice while it runs.
class BatchConversion : public QObject
{
    Q_OBJECT

public:
    // parameters: the extra FFmpeg arguments as they are now. parallel: how many files at once.
    // allTracks: whether every audio track of a file becomes a file of its own. loudness: what
    // is done to the outputs' loudness. split: one output per source or per chapter. part: what
    // of each source is converted.
    BatchConversion(
        ConversionBatch& batch, const BatchControls& controls, std::function<QString()> parameters,
        QString programFolder, std::function<int()> parallel,
        std::function<bool()> allTracks = [] { return false; },
        std::function<LoudnessChoice()> loudness = [] { return LoudnessChoice(); },
        std::function<SplitMode()> split = [] { return SplitMode::Whole; },
        std::function<PartChoice()> part = [] { return PartChoice(); },
        std::function<void(ConversionBatch::Request&)> naming = {}, QObject* parent = nullptr);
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
    bool isRunning() const { return m_batch.isRunning(); }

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
    void start(std::optional<QList<int>> againRows);
    void showProgress();
    void finish(const BatchOutcome& outcome);

    ConversionBatch& m_batch;
    BatchControls m_controls;
    std::function<QString()> m_parameters;
    QString m_programFolder;
    std::function<int()> m_parallel;
    std::function<bool()> m_allTracks;
    std::function<LoudnessChoice()> m_loudness;
    std::function<SplitMode()> m_split;
    std::function<PartChoice()> m_part;
    std::function<void(ConversionBatch::Request&)> m_naming; // names, folders, existing outputs
    bool m_cursorSet = false;
};
