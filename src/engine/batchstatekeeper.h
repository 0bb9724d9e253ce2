#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>

class ConversionBatch;

// Keeps a batch's entries in a state file (see batchstate.h) while the program runs, so that
// the next start lists them again: changes are written together, at most once a second, and
// once more when the program ends. A kill loses at most the last second's changes.
class BatchStateKeeper : public QObject
{
    Q_OBJECT

public:
    static constexpr int kWriteDelayMs = 1000;

    BatchStateKeeper(ConversionBatch& batch, QString fileName, QObject* parent = nullptr);

    const QString& fileName() const { return m_fileName; }

    // Lists what the file kept at the end of the batch. Answers what the user is to be told: why
    // the file was not read and where it went; empty when there is nothing to tell.
    QString restore();
    // Writes a change still waiting, and then keeps no more: the program ends, and what its end
    // does to the entries (stopping the running ones) is not to be kept.
    void finish();
    // Whether a change waits for its write.
    bool isWritePending() const { return m_writeTimer.isActive(); }

signals:
    // The entries could not be written; the text says why, for the user.
    void failed(const QString& text);

private:
    void changed();
    void write();

    ConversionBatch& m_batch;
    QString m_fileName;
    QTimer m_writeTimer;
    QByteArray m_written; // what the file holds, as far as this run knows
    bool m_writtenKnown = false;
    QString m_problem; // why the last write failed, empty after a success
    bool m_finished = false;
};
