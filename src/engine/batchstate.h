#pragma once

#include "engine/conversionbatch.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// The window's list kept from one run of the program to the next: its entries as the bytes of
// a state file and back, and the file written so that an end at any moment leaves either the
// old file or the new one. Logs are not kept (they may be large); every other text is bounded.

inline const QString kBatchStateFormat = QStringLiteral("tonewright-list");
constexpr int kBatchStateVersion = 1;
// A larger file is not read, and a list that would make one is not written.
constexpr qint64 kBatchStateMaxSize = 64 * 1024 * 1024;
// How much of a label, reason, note or remark is kept: they are one line or a few.
constexpr qsizetype kBatchStateMaxText = 4096;

// The state file: beside the program when settings.ini is (a portable copy), else in the
// program's folder under the per-user data folder (dataBase, normally ~/.local/share).
QString batchStateFile(const QString& programFolder, const QString& settingsFolder,
                       const QString& dataBase, const QString& company, const QString& product);

// The entries as the file holds them: source, the folder it came in through, state, the
// result's status and outputs, and the choice it was converted with.
QByteArray batchStateBytes(const QList<ConversionBatch::Entry>& entries);

// The entries the bytes hold; nothing, and the reason in problem, when they are not a list of
// this format and version, or any value has the wrong type.
std::optional<QList<ConversionBatch::Entry>> parseBatchState(const QByteArray& bytes,
                                                             QString* problem);

// What a new start lists of stored entries: a row that was running or waiting waits again; a
// row whose source is gone says Missing (a batch converts it again, and it fails with the
// reason unless the source is back); a done row keeps its verdict, outputs and choice, with a
// log that says it came from an earlier run.
QList<ConversionBatch::Entry> entriesToRestore(QList<ConversionBatch::Entry> stored);

// Writes the bytes under a temporary name in the file's folder (made when missing), flushes
// them to the disk and renames them over the file. On failure the old file stays as it was,
// nothing else is left, and problem says why.
bool writeBatchStateFile(const QString& fileName, const QByteArray& bytes, QString* problem);

// Removes the temporary files of writes that were cut short (by a kill, say); a write still
// going on in another copy of the program keeps its own.
void removeAbandonedStateFiles(const QString& fileName);

struct BatchStateReading
{
    enum class Outcome
    {
        NoFile,     // a first start, or the list was never kept
        Read,       // entries holds what the file kept
        SetAside,   // unreadable or not this program's: renamed to setAsideAs
        NotRegular, // something else has the name (a folder, a FIFO): left alone
    };
    Outcome outcome = Outcome::NoFile;
    QList<ConversionBatch::Entry> entries;
    QString problem;    // why the file was not read
    QString setAsideAs; // the damaged file's new name; empty when it could not be renamed
};

// Reads the state file. A file that cannot be read, is too large or is not a list of this
// format and version is renamed to "<name>.damaged-<time>" beside it, so that no start reads it
// again and no write replaces it (should even the rename fail, the next write replaces it).
BatchStateReading readBatchStateFile(const QString& fileName);
