#include "engine/conversionbatch.h"

#include "core/apperror.h"
#include "engine/convertstep.h"
#include "engine/logtext.h"
#include "engine/loudnessprefetch.h"

#include <QDir>

#include <algorithm>

namespace {

// What a converted entry remembers of its batch's choice: everything that shapes its outputs.
QString choiceKey(const ConversionChoice& choice)
{
    return QStringList{choice.destination,
                       choice.profile,
                       choice.parameters,
                       QString::number(int(choice.allTracks)),
                       choice.loudness.text(),
                       splitModeText(choice.split),
                       choice.part.text(),
                       choice.outputName,
                       QString::number(int(choice.keepFolders))}
        .join(QChar(0));
}

} // namespace

ConversionBatch::ConversionBatch(QObject* parent)
    : QObject(parent), m_planMaker([](const ConversionChoice& choice, const QString& source,
                                      const QSet<QString>& reserved) {
          return conversionSteps(choice, source, reserved);
      })
{}

ConversionBatch::~ConversionBatch()
{
    // The queue's steps stop FFmpeg and remove their temporary files as they go.
    if (m_queue) {
        disconnect(m_queue.get(), nullptr, this, nullptr);
        m_queue.reset();
    }
}

int ConversionBatch::rowOf(int id) const
{
    for (int row = 0; row < count(); ++row) {
        if (m_entries[row].id == id)
            return row;
    }
    return -1;
}

int ConversionBatch::addSources(const QStringList& sources, Repeats repeats,
                                const QString& throughFolder)
{
    QList<Entry> added;
    for (const QString& source : sources) {
        if (source.isEmpty() || (repeats == Repeats::Skip && m_sources.contains(source)))
            continue;
        ++m_sources[source];
        Entry entry;
        entry.id = ++m_nextId;
        entry.source = source;
        entry.throughFolder = throughFolder;
        added << entry;
    }
    if (!appendEntries(added))
        return 0;
    if (m_queue) {
        emit progressChanged();
        // Free places take them now, not only once a running entry ends.
        m_queue->takeMore();
    }
    return int(added.size());
}

void ConversionBatch::setResult(int row, const EntryResult& result)
{
    if (row < 0 || row >= count() || m_entries[row].state == State::Running)
        return;
    Entry& entry = m_entries[row];
    entry.state = State::Done;
    entry.result = result;
    emit rowChanged(row);
}

void ConversionBatch::removeRows(QList<int> rows)
{
    // From the last to the first, each run of neighbours at once.
    std::sort(rows.begin(), rows.end(), std::greater<int>());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    qsizetype i = 0;
    while (i < rows.size()) {
        const int last = rows[i];
        int first = last;
        while (++i < rows.size() && rows[i] == first - 1)
            first = rows[i];
        if (first >= 0 && last < count())
            removeRange(first, last);
    }
}

void ConversionBatch::removeAll()
{
    if (count() > 0)
        removeRange(0, count() - 1);
}

void ConversionBatch::removeRange(int first, int last)
{
    emit rowsAboutToBeRemoved(first, last);
    QList<int> converting;
    for (int row = first; row <= last; ++row) {
        const Entry& entry = m_entries[row];
        if (--m_sources[entry.source] <= 0)
            m_sources.remove(entry.source);
        if (entry.state == State::Running)
            converting << entry.id;
    }
    m_entries.remove(first, last - first + 1);
    m_waitingKnown = false;
    emit rowsRemoved(first, last);
    // A converting entry stops and leaves nothing behind; it counts neither as converted nor as
    // failed, and its end finds no row to tell.
    for (const int id : std::as_const(converting)) {
        m_runningShare.remove(id);
        if (m_queue)
            m_queue->stopEntry(id);
    }
    if (m_queue)
        emit progressChanged();
}

CheckedDestination ConversionBatch::checkDestination(const QString& typed, DestinationUse use)
{
    return ::checkDestination(typed, QDir::homePath(), use);
}

bool ConversionBatch::wanted(const Entry& entry) const
{
    if (entry.takenBy == m_serial)
        return false;
    if (m_again)
        return entry.pickedBy == m_serial;
    return entry.convertedWith != m_choiceKey;
}

ConversionBatch::Started ConversionBatch::start(const Request& request)
{
    if (m_queue || m_entries.isEmpty())
        return Started::No;
    // The destination is decided once, before anything starts: a folder that cannot take the
    // files is one message, not an error on every entry.
    const CheckedDestination destination = checkDestination(request.destination);
    if (destination.problem != CheckedDestination::Problem::None)
        throw AppError(destination.reason);
    m_choice = ConversionChoice{destination.folder,    request.profile,   request.parameters,
                                request.programFolder, request.allTracks, request.loudness,
                                request.split,         request.part,      request.outputName,
                                request.keepFolders,   request.existing};
    m_choiceKey = choiceKey(m_choice);
    m_choice.encoderShifts = std::make_shared<EncoderShifts>();
    // Measured ahead is the whole of a source's first track: of no use for parts of it.
    m_choice.loudnessPrefetch = measuresLoudnessInProcess(m_choice) && m_choice.part.isWhole() &&
                                        m_choice.split == SplitMode::Whole
                                    ? std::make_shared<LoudnessPrefetch>()
                                    : nullptr;
    m_again = request.againRows.has_value();
    ++m_serial;

    // Results of an earlier batch never stand next to a new run of the same entry.
    if (m_again) {
        for (const int row : *request.againRows) {
            if (row >= 0 && row < count())
                m_entries[row].pickedBy = m_serial;
        }
    }
    int wantedCount = 0;
    for (int row = 0; row < count(); ++row) {
        Entry& entry = m_entries[row];
        if (!wanted(entry))
            continue;
        ++wantedCount;
        if (entry.state != State::Waiting || !entry.result.outputs.isEmpty() ||
            !entry.convertedWith.isEmpty()) {
            entry.state = State::Waiting;
            entry.result = EntryResult();
            entry.convertedWith.clear();
            emit rowChanged(row);
        }
    }
    if (wantedCount == 0)
        return Started::NothingToConvert;
    // Hidden files left by a program that was killed while it wrote there.
    removeAbandonedTemporaryFiles(m_choice.destination);
    m_runningShare.clear();
    m_done = 0;
    m_waitingKnown = false;
    m_outcome = BatchOutcome();
    m_clock.start();

    m_queue = std::make_unique<ConversionQueue>(
        [this]() -> std::optional<ConversionQueue::Entry> {
            // The first entry in list order this batch is to convert and has not taken yet.
            for (Entry& entry : m_entries) {
                if (!wanted(entry))
                    continue;
                entry.takenBy = m_serial;
                m_waitingKnown = false;
                return ConversionQueue::Entry{entry.id, entry.source};
            }
            return std::nullopt;
        },
        [this](const ConversionQueue::Entry& entry, const QSet<QString>& reserved) {
            // A folder removed meanwhile is made again; one that cannot be shows up as failed
            // conversions.
            QDir().mkpath(m_choice.destination);
            ConversionChoice choice = m_choice;
            const int row = rowOf(entry.id);
            if (row >= 0) {
                choice.throughFolder = m_entries[row].throughFolder;
                choice.index = row + 1;
                choice.count = count();
            }
            ConversionQueue::Steps steps = m_planMaker(choice, entry.source, reserved);
            // The next source is measured while this one is encoded.
            if (m_choice.loudnessPrefetch) {
                for (const Entry& next : std::as_const(m_entries)) {
                    if (next.id != entry.id && wanted(next)) {
                        m_choice.loudnessPrefetch->prefetch(next.source);
                        break;
                    }
                }
            }
            return steps;
        });
    connect(m_queue.get(), &ConversionQueue::entryStarted, this,
            [this](int id, const QString&) { queueEntryStarted(id); });
    connect(m_queue.get(), &ConversionQueue::entryProgress, this,
            [this](int id, double fraction, qint64, double) { queueEntryProgress(id, fraction); });
    connect(m_queue.get(), &ConversionQueue::entryFinished, this,
            &ConversionBatch::queueEntryFinished);
    connect(m_queue.get(), &ConversionQueue::failed, this,
            [this](const QString& message) { m_outcome.error = message; });
    connect(m_queue.get(), &ConversionQueue::allFinished, this, &ConversionBatch::finish);
    emit batchStarted();
    m_queue->start(request.parallel);
    return Started::Yes;
}

void ConversionBatch::stop(bool programEnding)
{
    if (!m_queue)
        return;
    m_outcome.stopped = true;
    m_outcome.programEnding = programEnding;
    m_queue->stop();
}

void ConversionBatch::queueEntryStarted(int id)
{
    const int row = rowOf(id);
    if (row < 0)
        return;
    m_runningShare.insert(id, -1.0);
    Entry& entry = m_entries[row];
    entry.state = State::Running;
    entry.fraction = -1.0;
    emit rowChanged(row);
    emit entryStarted(row);
    emit progressChanged();
}

void ConversionBatch::queueEntryProgress(int id, double fraction)
{
    if (!m_runningShare.contains(id))
        return;
    m_runningShare[id] = fraction;
    const int row = rowOf(id);
    if (row >= 0) {
        m_entries[row].fraction = fraction;
        emit rowChanged(row);
    }
    emit progressChanged();
}

void ConversionBatch::queueEntryFinished(int id, const EntryResult& result)
{
    m_runningShare.remove(id);
    const int row = rowOf(id);
    // A row removed meanwhile: the file no longer counts in the batch.
    if (row < 0) {
        emit progressChanged();
        return;
    }
    ++m_done;
    if (result.status == ConversionStatus::Ok)
        ++m_outcome.converted;
    else if (result.status == ConversionStatus::Skipped)
        ++m_outcome.skipped;
    else if (result.status != ConversionStatus::Stopped)
        ++m_outcome.failed;
    Entry& entry = m_entries[row];
    entry.state = State::Done;
    entry.fraction = -1.0;
    entry.result = result;
    // A whole collection's logs need not stay in memory: the end tells what happened.
    entry.result.log = boundedLog(result.log);
    if (result.status == ConversionStatus::Ok)
        entry.convertedWith = m_choiceKey;
    emit rowChanged(row);
    emit entryFinished(row);
    emit progressChanged();
}

int ConversionBatch::totalCount() const
{
    // Entries not taken yet count as well: rows added meanwhile make the batch longer.
    if (!m_waitingKnown) {
        m_waiting = 0;
        for (const Entry& entry : m_entries) {
            if (wanted(entry))
                ++m_waiting;
        }
        m_waitingKnown = true;
    }
    return m_done + int(m_runningShare.size()) + m_waiting;
}

double ConversionBatch::share() const
{
    const int total = totalCount();
    double finished = m_done;
    for (const double fraction : std::as_const(m_runningShare))
        finished += qMax(0.0, fraction);
    return total > 0 ? finished / total : 1.0;
}

std::optional<qint64> ConversionBatch::msLeft(qint64 minimumElapsedMs, double minimumShare) const
{
    if (!m_queue)
        return std::nullopt;
    const double done = share();
    const qint64 elapsed = m_clock.elapsed();
    if (done <= 0 || done <= minimumShare || elapsed <= minimumElapsedMs)
        return std::nullopt;
    return qint64(double(elapsed) * (1.0 - done) / done);
}

void ConversionBatch::finish()
{
    m_queue.release()->deleteLater();
    m_runningShare.clear();
    emit batchFinished(m_outcome);
}

int ConversionBatch::restoreEntries(const QList<Entry>& entries)
{
    if (m_queue)
        return 0;
    QList<Entry> added;
    for (Entry entry : entries) {
        if (entry.source.isEmpty())
            continue;
        ++m_sources[entry.source];
        entry.id = ++m_nextId;
        // A running row has nothing running for it here.
        if (entry.state == State::Running)
            entry.state = State::Waiting;
        entry.fraction = -1.0;
        entry.takenBy = 0;
        entry.pickedBy = 0;
        added << entry;
    }
    return appendEntries(added);
}

int ConversionBatch::appendEntries(const QList<Entry>& added)
{
    if (added.isEmpty())
        return 0;
    // One insertion for all: a view lays itself out once, not once per entry.
    const int first = count();
    const int last = first + int(added.size()) - 1;
    emit rowsAboutToBeAdded(first, last);
    m_entries << added;
    m_waitingKnown = false;
    emit rowsAdded(first, last);
    return int(added.size());
}
