/*
 * Saves a ConversionBatch's entries to the state file after changes and lists them again at start.
 * restore() first clears abandoned temporaries and then loads the file once. Each rowsAdded,
 * rowsRemoved or rowChanged arms a single-shot timer whose timeout writes a snapshot of every row.
 * A write is skipped when its bytes match what the file is known to hold. finish() flushes a
 * pending write and then ignores every later change.
 */
#include "engine/batchstatekeeper.h"

#include "engine/batchstate.h"
#include "engine/conversionbatch.h"

#include <QDir>
#include <QFile>

BatchStateKeeper::BatchStateKeeper(ConversionBatch& batch, QString fileName, QObject* parent)
    : QObject(parent), m_batch(batch), m_fileName(std::move(fileName))
{
    // Every change starts the wait, and the changes that come meanwhile go along: a batch's
    // progress does not rewrite the file at each tick.
    m_writeTimer.setSingleShot(true);
    m_writeTimer.setInterval(kWriteDelayMs);
    connect(&m_writeTimer, &QTimer::timeout, this, &BatchStateKeeper::write);
    // All three signals only arm the timer; no write happens inside a batch signal.
    connect(&batch, &ConversionBatch::rowsAdded, this, &BatchStateKeeper::changed);
    connect(&batch, &ConversionBatch::rowsRemoved, this, &BatchStateKeeper::changed);
    connect(&batch, &ConversionBatch::rowChanged, this, &BatchStateKeeper::changed);
}

QString BatchStateKeeper::restore()
{
    // Done before reading, so the temporaries of a write cut short in an earlier run do not pile
    // up.
    removeAbandonedStateFiles(m_fileName);
    BatchStateReading reading = readBatchStateFile(m_fileName);
    const QString shown = QDir::toNativeSeparators(m_fileName);
    switch (reading.outcome) {
    case BatchStateReading::Outcome::NoFile:
        return QString();
    case BatchStateReading::Outcome::Read:
        m_batch.restoreEntries(entriesToRestore(reading.entries));
        // Unchanged rows need no write.
        m_written = batchStateBytes(reading.entries);
        m_writtenKnown = true;
        return QString();
    case BatchStateReading::Outcome::NotRegular:
        return QStringLiteral(
                   "The list of the last run was not read: \"%1\" is not a regular file.")
            .arg(shown);
    case BatchStateReading::Outcome::SetAside:
        break;
    }
    // The rename aside failed, so there is no name to show; the next write replaces the damaged
    // file.
    if (reading.setAsideAs.isEmpty())
        return QStringLiteral("The list of the last run could not be read (%1); the list starts "
                              "empty.")
            .arg(reading.problem);
    return QStringLiteral("The list of the last run could not be read (%1); it is kept as \"%2\" "
                          "and the list starts empty.")
        .arg(reading.problem, QDir::toNativeSeparators(reading.setAsideAs));
}

void BatchStateKeeper::finish()
{
    // A second call does nothing, so finish() is safe to call from more than one ending path.
    if (m_finished)
        return;
    // Writes only if a change waits; without one, the file already matches the last write or the
    // restore.
    if (m_writeTimer.isActive()) {
        m_writeTimer.stop();
        write();
    }
    m_finished = true;
    // Cut off after the flush, so the stopping of running rows at the program's end is never
    // written.
    disconnect(&m_batch, nullptr, this, nullptr);
}

void BatchStateKeeper::changed()
{
    // An active timer is not restarted, so the write comes kWriteDelayMs after the first of a run
    // of changes, even while changes keep coming.
    if (!m_finished && !m_writeTimer.isActive())
        m_writeTimer.start();
}

void BatchStateKeeper::write()
{
    QList<ConversionBatch::Entry> entries;
    entries.reserve(m_batch.count());
    // Snapshots every row, because the file always holds the whole list.
    for (int row = 0; row < m_batch.count(); ++row)
        entries << m_batch.entryAt(row);
    const QByteArray bytes = batchStateBytes(entries);
    if (m_writtenKnown && bytes == m_written)
        return;
    QString problem;
    if (!writeBatchStateFile(m_fileName, bytes, &problem)) {
        // Told once, not at every change of a running batch; tried again at the next change.
        if (problem != m_problem)
            emit failed(QStringLiteral("The list cannot be kept for the next start. ") + problem);
        m_problem = problem;
        return;
    }
    m_problem.clear();
    m_written = bytes;
    m_writtenKnown = true;
}
