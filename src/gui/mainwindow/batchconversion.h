#pragma once

#include "engine/conversionjob.h"

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QPersistentModelIndex>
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

// Converts the entries of the list into the destination, several at once, through the
// engine's queue. Nothing waits: the window goes on handling events, so the user may add or
// remove entries and change the destination, the profile or the audio arguments (each file
// takes them as they are when it starts). Entries are followed by identity: a removed row is
// skipped and never gets another row's verdict; rows added meanwhile are converted.
class BatchConversion : public QObject
{
    Q_OBJECT

public:
    // parameters: the extra FFmpeg arguments as they are now. parallel: how many files at once.
    BatchConversion(const BatchControls& controls, std::function<QString()> parameters,
                    QString programFolder, std::function<int()> parallel,
                    QObject* parent = nullptr);
    ~BatchConversion() override;

    // "Convert": starts a batch over the list; nothing happens for an empty list or while one
    // runs.
    void convertAll();
    // "Stop", or the window closing: the running files stop and lose their partial output,
    // their rows say "Stopped", the rest stay unconverted. quiet: no beep (the program ends).
    void stop(bool quiet = false);
    bool isRunning() const { return m_queue != nullptr; }

    // The FFmpeg log of the entry's last conversion (bounded), empty when there is none.
    static QString logOf(const QTreeWidgetItem* entry);

signals:
    void fileStarted(const QString& source);
    // A batch has ended, whether every file ran, it was stopped or an error ended it.
    void batchFinished();
    // The destination could not be used; the batch ended at the entry being prepared.
    void failed(const QString& message);

private:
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
    std::unique_ptr<ConversionQueue> m_queue;
    QHash<int, QPersistentModelIndex> m_rows;
    QHash<int, double> m_running; // fraction done of each running file, < 0: unknown
    int m_serial = 0;             // marks the entries the running batch has taken
    int m_nextId = 0;
    int m_done = 0;
    int m_waiting = 0;           // entries this batch has not taken yet
    bool m_waitingKnown = false; // false once rows come, go or are taken
    QElapsedTimer m_clock;
    QString m_failure;
    bool m_quiet = false;
};
