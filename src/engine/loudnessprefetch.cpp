/*
 * Measures one source's first audio track in the background at a time and keeps the result until a
 * conversion takes it. prefetch starts the task. take either queues a callback for the source
 * under way or hands over a stored result through a queued call. finished gives the result to the
 * first waiter whose context still lives, and stores it only when there was none. All three share
 * m_measuring, m_waiting and m_done.
 */
#include "engine/loudnessprefetch.h"

#include "engine/loudnessreader.h"
#include "platform/fileidentity.h"

LoudnessPrefetch::LoudnessPrefetch(QObject* parent) : QObject(parent) {}

LoudnessPrefetch::~LoudnessPrefetch()
{
    m_task.stop();
}

void LoudnessPrefetch::prefetch(const QString& source)
{
    // A FIFO would hold the reading until something writes into it; the step says why later.
    if (!m_measuring.isEmpty() || m_done.contains(source) ||
        !platform::fileIdentity(source).regular)
        return;
    m_measuring = source;
    m_task.start(
        this,
        [source](const std::atomic<bool>* cancel) { return measureLoudness(source, 0, cancel); },
        [this](const std::optional<LoudnessMeasurement>& result) { finished(result); });
}

bool LoudnessPrefetch::take(const QString& source, QObject* context, Measured measured)
{
    if (source == m_measuring) {
        m_waiting.append({QPointer<QObject>(context), std::move(measured)});
        return true;
    }
    const auto done = m_done.find(source);
    if (done == m_done.end())
        return false;
    // Copied before the erase, so the result goes out once and a second take for the same source
    // returns false.
    const std::optional<LoudnessMeasurement> result = done.value();
    m_done.erase(done);
    QMetaObject::invokeMethod(
        context, [measured = std::move(measured), result] { measured(result); },
        Qt::QueuedConnection);
    return true;
}

void LoudnessPrefetch::finished(const std::optional<LoudnessMeasurement>& result)
{
    const QString source = m_measuring;
    m_measuring.clear();
    const QList<QPair<QPointer<QObject>, Measured>> waiting = m_waiting;
    m_waiting.clear();
    // Only the first waiter whose context still lives gets the result and later ones are passed
    // over; when none is alive, the result is kept for a later take.
    bool handedOver = false;
    for (const auto& [context, measured] : waiting) {
        if (!context || handedOver)
            continue;
        handedOver = true;
        measured(result);
    }
    if (!handedOver)
        m_done.insert(source, result);
}
