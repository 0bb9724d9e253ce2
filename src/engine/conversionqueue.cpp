#include "engine/conversionqueue.h"

#include "core/apperror.h"

#include <QList>
#include <QPair>

ConversionQueue::ConversionQueue(NextEntry next, MakeRequest makeRequest, QObject* parent)
    : QObject(parent), m_next(std::move(next)), m_makeRequest(std::move(makeRequest))
{}

ConversionQueue::~ConversionQueue()
{
    // The jobs stop FFmpeg and remove their temporary files as they go.
    for (auto it = m_jobs.begin(); it != m_jobs.end(); ++it) {
        disconnect(it.key(), nullptr, this, nullptr);
        delete it.key();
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
    const QList<ConversionJob*> running = m_jobs.keys();
    for (ConversionJob* job : running)
        job->stop();
    finishIfDone();
}

void ConversionQueue::fill()
{
    if (m_filling)
        return;
    m_filling = true;
    // Announced after the loop: a handler that runs an event loop of its own (a modal box) must
    // find the queue able to move on.
    QList<QPair<int, QString>> started;
    QString failure;
    while (m_active && !m_stopping && m_jobs.size() < m_maxRunning) {
        const std::optional<Entry> entry = m_next();
        if (!entry)
            break;
        ConversionRequest request;
        try {
            request = m_makeRequest(*entry, m_reserved);
        } catch (const AppError& error) {
            m_stopping = true;
            failure = error.message();
            break;
        }
        auto* job = new ConversionJob(request, this);
        const int id = entry->id;
        m_jobs.insert(job, id);
        m_reserved.insert(request.output);
        connect(job, &ConversionJob::progress, this,
                [this, id](double fraction, qint64 mediaMs, double speed) {
                    emit entryProgress(id, fraction, mediaMs, speed);
                });
        // Queued, so that a job's end is handled from the event loop, never inside its start.
        connect(
            job, &ConversionJob::finished, this,
            [this, job, id](const ConversionResult& result) { jobFinished(job, id, result); },
            Qt::QueuedConnection);
        job->start();
        started.append({id, request.output});
    }
    m_filling = false;
    for (const auto& [id, output] : std::as_const(started))
        emit entryStarted(id, output);
    if (!failure.isNull())
        emit failed(failure);
    finishIfDone();
}

void ConversionQueue::jobFinished(ConversionJob* job, int id, const ConversionResult& result)
{
    m_reserved.remove(job->request().output);
    m_jobs.remove(job);
    job->deleteLater();
    emit entryFinished(id, result);
    if (m_active && !m_stopping)
        fill();
    else
        finishIfDone();
}

void ConversionQueue::finishIfDone()
{
    // Called where nothing is left to start (fill ran dry) or nothing more may start (stop).
    if (!m_active || !m_jobs.isEmpty())
        return;
    m_active = false;
    emit allFinished();
}
