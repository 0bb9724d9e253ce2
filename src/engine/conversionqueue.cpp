#include "engine/conversionqueue.h"

#include "core/apperror.h"
#include "engine/conversionstep.h"

#include <QFile>
#include <QPair>

#include <algorithm>

namespace {

OutputRecord recordOf(const ConversionStep& step, ConversionStatus status)
{
    OutputRecord record;
    record.label = step.outputLabel();
    record.status = status;
    return record;
}

} // namespace

ConversionQueue::ConversionQueue(NextEntry next, MakePlan makePlan, QObject* parent)
    : QObject(parent), m_next(std::move(next)), m_makePlan(std::move(makePlan))
{}

ConversionQueue::~ConversionQueue()
{
    // The steps stop what they run and remove what they wrote as they go.
    for (auto& [id, running] : m_running) {
        for (ConversionStep* step : std::as_const(running.steps)) {
            disconnect(step, nullptr, this, nullptr);
            delete step;
        }
    }
}

void ConversionQueue::start(int maxRunning)
{
    if (m_active)
        return;
    m_maxRunning = qMax(1, maxRunning);
    m_active = true;
    m_stopping = false;
    fill();
}

void ConversionQueue::stop()
{
    if (!m_active)
        return;
    m_stopping = true;
    for (auto& [id, running] : m_running)
        stopRunning(running);
    finishIfDone();
}

void ConversionQueue::stopEntry(int id)
{
    const auto it = m_running.find(id);
    if (it == m_running.end() || it->second.discarded)
        return;
    it->second.discarded = true;
    stopRunning(it->second);
}

void ConversionQueue::stopRunning(Running& running)
{
    // The step reports Stopped from the event loop; one that has ended already reports what it
    // came to, and the entry ends there all the same.
    if (!running.steps.isEmpty())
        running.steps.first()->stop();
}

void ConversionQueue::addSteps(Running& running, const QList<ConversionStep*>& steps)
{
    for (ConversionStep* step : steps) {
        step->setParent(this);
        running.steps << step;
        running.totalWeight += std::max(0.0, step->weight());
        const QString output = step->plannedOutput();
        if (!output.isEmpty()) {
            running.planned << output;
            m_reserved.insert(output);
        }
    }
}

void ConversionQueue::fill()
{
    if (m_filling)
        return;
    m_filling = true;
    // Announced after the loop: a handler that runs an event loop of its own (a modal box) must
    // find the queue able to move on.
    QList<QPair<int, QString>> started;
    QList<int> empty;
    QString failure;
    while (m_active && !m_stopping && int(m_running.size()) < m_maxRunning) {
        const std::optional<Entry> entry = m_next();
        if (!entry)
            break;
        const int id = entry->id;
        Steps steps;
        try {
            steps = m_makePlan(*entry, m_reserved);
        } catch (const AppError& error) {
            failure = error.message();
            m_stopping = true;
            break;
        }
        Running& running = m_running[id];
        running.entry = *entry;
        addSteps(running, steps);
        if (running.steps.isEmpty())
            empty << id;
        else
            startStep(running);
        started.append({id, running.planned.value(0)});
    }
    m_filling = false;
    for (const auto& [id, output] : std::as_const(started))
        emit entryStarted(id, output);
    // A plan of nothing makes nothing: the entry fails, from the event loop.
    for (const int id : std::as_const(empty))
        QMetaObject::invokeMethod(
            this, [this, id] { entryDone(id); }, Qt::QueuedConnection);
    if (!failure.isNull())
        emit failed(failure);
    finishIfDone();
}

void ConversionQueue::startStep(Running& running)
{
    const int id = running.entry.id;
    ConversionStep* step = running.steps.first();
    connect(step, &ConversionStep::progress, this,
            [this, id](double fraction, qint64 mediaMs, double speed) {
                stepProgress(id, fraction, mediaMs, speed);
            });
    // Queued, so that a step's end is handled from the event loop, never inside its start.
    connect(
        step, &ConversionStep::finished, this,
        [this, id](const ConversionResult& result) { stepFinished(id, result); },
        Qt::QueuedConnection);
    step->start();
}

void ConversionQueue::stepProgress(int id, double fraction, qint64 mediaMs, double speed)
{
    const auto it = m_running.find(id);
    if (it == m_running.end() || it->second.steps.isEmpty())
        return;
    const Running& running = it->second;
    const double weight = std::max(0.0, running.steps.first()->weight());
    double whole = -1.0;
    if (fraction >= 0 && running.totalWeight > 0)
        whole =
            std::clamp((running.doneWeight + weight * fraction) / running.totalWeight, 0.0, 1.0);
    emit entryProgress(id, whole, mediaMs, speed);
}

void ConversionQueue::stepFinished(int id, const ConversionResult& result)
{
    const auto it = m_running.find(id);
    if (it == m_running.end() || it->second.steps.isEmpty())
        return;
    Running& running = it->second;
    ConversionStep* step = running.steps.takeFirst();
    disconnect(step, nullptr, this, nullptr);
    step->deleteLater();
    running.doneWeight += std::max(0.0, step->weight());
    running.log += result.log;
    if (!running.log.isEmpty() && !running.log.endsWith(QLatin1Char('\n')))
        running.log += QLatin1Char('\n');
    const QString output = step->plannedOutput();
    if (!output.isEmpty()) {
        // A whole output holds its name as a file now; a failed or stopped one gives it back.
        m_reserved.remove(output);
        running.planned.removeOne(output);
        OutputRecord record = recordOf(*step, result.status);
        record.path = result.output;
        record.reason = result.reason;
        record.note = result.note;
        record.remark = result.remark;
        running.records << record;
    }
    if (result.status == ConversionStatus::Stopped || m_stopping || running.discarded) {
        entryDone(id);
        return;
    }
    if (result.status == ConversionStatus::Ok) {
        try {
            addSteps(running, step->followingSteps(m_reserved));
        } catch (const AppError& error) {
            OutputRecord unmade;
            unmade.reason = error.message();
            running.records << unmade;
            m_stopping = true;
            emit failed(error.message());
            entryDone(id);
            return;
        }
    }
    // The next step, whether or not this one made its output: every track gets its try.
    if (running.steps.isEmpty())
        entryDone(id);
    else
        startStep(running);
}

void ConversionQueue::entryDone(int id)
{
    const auto it = m_running.find(id);
    if (it == m_running.end())
        return;
    Running& running = it->second;
    for (const QString& output : std::as_const(running.planned))
        m_reserved.remove(output);
    QList<OutputRecord> records = running.records;
    // Outputs that never started count as stopped; a source stopped before anything was made
    // is stopped, and a plan that made nothing at all failed.
    const bool stopped = m_stopping || running.discarded ||
                         (!records.isEmpty() && records.last().status == ConversionStatus::Stopped);
    for (ConversionStep* step : std::as_const(running.steps)) {
        if (!step->plannedOutput().isEmpty())
            records << recordOf(*step, ConversionStatus::Stopped);
        delete step;
    }
    running.steps.clear();
    if (records.isEmpty()) {
        OutputRecord nothing;
        nothing.status = stopped ? ConversionStatus::Stopped : ConversionStatus::Failed;
        records << nothing;
    }
    if (running.discarded) {
        for (OutputRecord& record : records) {
            if (record.status == ConversionStatus::Ok)
                QFile::remove(record.path);
            record.status = ConversionStatus::Stopped;
            record.path.clear();
            record.reason.clear();
            record.note.clear();
        }
    }
    const EntryResult result = EntryResult::fromRecords(records, running.log);
    m_running.erase(it);
    emit entryFinished(id, result);
    if (m_active && !m_stopping)
        fill();
    else
        finishIfDone();
}

void ConversionQueue::finishIfDone()
{
    // Called where nothing is left to start (fill ran dry) or nothing more may start (stop).
    if (!m_active || !m_running.empty())
        return;
    m_active = false;
    emit allFinished();
}
