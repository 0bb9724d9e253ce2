#include "engine/conversionqueue.h"

#include "core/apperror.h"
#include "engine/verdict.h"

#include <QFile>
#include <QPair>

ConversionQueue::ConversionQueue(NextEntry next, MakePlan makePlan, QObject* parent)
    : QObject(parent), m_next(std::move(next)), m_makePlan(std::move(makePlan))
{}

ConversionQueue::ConversionQueue(NextEntry next, MakeRequest makeRequest, QObject* parent)
    : ConversionQueue(
          std::move(next),
          MakePlan([makeRequest = std::move(makeRequest)](const Entry& entry, const AudioStreams*,
                                                          const QSet<QString>& reserved) {
              Plan plan;
              plan.requests << makeRequest(entry, reserved);
              return plan;
          }),
          parent)
{}

ConversionQueue::~ConversionQueue()
{
    // The jobs stop FFmpeg and remove their temporary files as they go; probes stop reading.
    for (auto& [id, running] : m_running) {
        if (running.job) {
            disconnect(running.job, nullptr, this, nullptr);
            delete running.job;
        }
        if (running.probe) {
            disconnect(running.probe, nullptr, this, nullptr);
            delete running.probe;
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
    QList<int> probing;
    for (auto& [id, running] : m_running) {
        if (running.job)
            running.job->stop();
        else if (running.probe)
            probing << id;
    }
    // A source still being read has nothing written: it ends as stopped, from the event loop.
    for (const int id : std::as_const(probing)) {
        Running& running = m_running.at(id);
        running.probe->stop();
        running.probe->deleteLater();
        running.probe = nullptr;
        QMetaObject::invokeMethod(
            this, [this, id] { entryDone(id); }, Qt::QueuedConnection);
    }
    finishIfDone();
}

void ConversionQueue::stopEntry(int id)
{
    const auto it = m_running.find(id);
    if (it == m_running.end() || it->second.discarded)
        return;
    Running& running = it->second;
    running.discarded = true;
    if (running.job) {
        running.job->stop();
        return;
    }
    // Still reading the source's streams: nothing is written yet.
    if (running.probe) {
        running.probe->stop();
        running.probe->deleteLater();
        running.probe = nullptr;
    }
    QMetaObject::invokeMethod(
        this, [this, id] { entryDone(id); }, Qt::QueuedConnection);
}

bool ConversionQueue::plan(Running& running, const AudioStreams* streams, QString* failure)
{
    Plan plan;
    try {
        plan = m_makePlan(running.entry, streams, m_reserved);
    } catch (const AppError& error) {
        *failure = error.message();
        return false;
    }
    if (plan.needsStreams && !streams) {
        running.probe = new AudioStreamProbe(this);
        const int id = running.entry.id;
        connect(running.probe, &AudioStreamProbe::finished, this,
                [this, id](const AudioStreams& found) { streamsRead(id, found); });
        running.probe->start(running.entry.source);
        return true;
    }
    running.requests = plan.requests;
    for (const ConversionRequest& request : std::as_const(running.requests))
        m_reserved.insert(request.output);
    if (running.requests.isEmpty()) {
        ConversionResult nothing;
        nothing.verdict = kVerdictError;
        running.results << nothing;
    }
    return true;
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
        Running& running = m_running[id];
        running.entry = *entry;
        if (!plan(running, nullptr, &failure)) {
            m_running.erase(id);
            m_stopping = true;
            break;
        }
        if (!running.requests.isEmpty())
            startNextOutput(running);
        else if (!running.probe)
            empty << id;
        started.append(
            {id, running.requests.isEmpty() ? QString() : running.requests.first().output});
    }
    m_filling = false;
    for (const auto& [id, output] : std::as_const(started))
        emit entryStarted(id, output);
    for (const int id : std::as_const(empty))
        QMetaObject::invokeMethod(
            this, [this, id] { entryDone(id); }, Qt::QueuedConnection);
    if (!failure.isNull())
        emit failed(failure);
    finishIfDone();
}

void ConversionQueue::startNextOutput(Running& running)
{
    const int id = running.entry.id;
    const int index = int(running.results.size());
    const int count = int(running.requests.size());
    running.job = new ConversionJob(running.requests[index], this);
    connect(running.job, &ConversionJob::progress, this,
            [this, id, index, count](double fraction, qint64 mediaMs, double speed) {
                const double whole = fraction < 0 ? fraction : (index + fraction) / count;
                emit entryProgress(id, whole, mediaMs, speed);
            });
    // Queued, so that a job's end is handled from the event loop, never inside its start.
    connect(
        running.job, &ConversionJob::finished, this,
        [this, id](const ConversionResult& result) { jobFinished(id, result); },
        Qt::QueuedConnection);
    running.job->start();
}

void ConversionQueue::streamsRead(int id, const AudioStreams& streams)
{
    const auto it = m_running.find(id);
    if (it == m_running.end())
        return;
    Running& running = it->second;
    running.probe->deleteLater();
    running.probe = nullptr;
    QString failure;
    if (!plan(running, &streams, &failure)) {
        ConversionResult unmade;
        unmade.verdict = kVerdictError;
        unmade.lastError = failure;
        running.results << unmade;
        m_stopping = true;
        emit failed(failure);
        entryDone(id);
        return;
    }
    if (m_stopping || running.discarded || running.requests.isEmpty()) {
        entryDone(id);
        return;
    }
    startNextOutput(running);
}

void ConversionQueue::jobFinished(int id, const ConversionResult& result)
{
    const auto it = m_running.find(id);
    if (it == m_running.end())
        return;
    Running& running = it->second;
    running.job->deleteLater();
    running.job = nullptr;
    // A whole output holds its name as a file now; a failed or stopped one gives it back.
    m_reserved.remove(running.requests[running.results.size()].output);
    running.results << result;
    // The next track, unless the batch is being stopped.
    if (running.results.size() < running.requests.size() && !m_stopping && !running.discarded &&
        result.status != ConversionStatus::Stopped) {
        startNextOutput(running);
        return;
    }
    entryDone(id);
}

void ConversionQueue::entryDone(int id)
{
    const auto it = m_running.find(id);
    if (it == m_running.end())
        return;
    for (const ConversionRequest& request : std::as_const(it->second.requests))
        m_reserved.remove(request.output);
    // Outputs that never started count as stopped, and so does a source stopped before its
    // outputs were planned.
    QList<ConversionResult> results = it->second.results;
    if (it->second.discarded) {
        for (ConversionResult& result : results) {
            if (result.status == ConversionStatus::Ok)
                QFile::remove(result.output);
            result.status = ConversionStatus::Stopped;
            result.verdict = kVerdictStopped;
            result.output.clear();
        }
    }
    while (results.size() < qMax<qsizetype>(1, it->second.requests.size())) {
        ConversionResult stopped;
        stopped.status = ConversionStatus::Stopped;
        stopped.verdict = kVerdictStopped;
        results << stopped;
    }
    m_running.erase(it);
    emit entryFinished(id, foldResults(results));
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

ConversionResult ConversionQueue::foldResults(const QList<ConversionResult>& results)
{
    if (results.size() == 1)
        return results.first();
    ConversionResult folded;
    folded.status = ConversionStatus::Ok;
    QStringList outputs;
    QStringList verdicts;
    for (qsizetype i = 0; i < results.size(); ++i) {
        const ConversionResult& result = results[i];
        if (folded.status == ConversionStatus::Ok && result.status != ConversionStatus::Ok) {
            folded.status = result.status;
            folded.verdict = result.verdict;
            folded.exitCode = result.exitCode;
        }
        QString line = QStringLiteral("Track %1: %2").arg(i + 1).arg(result.verdict);
        if (!result.lastError.isEmpty())
            line += QStringLiteral(" (") + result.lastError + QLatin1Char(')');
        verdicts << line;
        if (!result.output.isEmpty())
            outputs << result.output;
        folded.log += result.log;
        if (!folded.log.isEmpty() && !folded.log.endsWith(QLatin1Char('\n')))
            folded.log += QLatin1Char('\n');
    }
    if (folded.status == ConversionStatus::Ok) {
        folded.verdict = results.first().verdict;
        folded.exitCode = 0;
    }
    folded.lastError = verdicts.join(QLatin1Char('\n'));
    folded.output = outputs.join(QLatin1Char('\n'));
    return folded;
}
