/*
 * Probes the source's audio streams and keeps them, so that followingSteps() can pass them to the
 * plan given at construction. The probe's finished signal stores the streams, schedules the
 * probe's deletion and reports Ok. stop() drops a running probe and reports Stopped instead.
 */
#include "engine/readstreamsstep.h"

ReadStreamsStep::ReadStreamsStep(QString source, PlanFromStreams plan, QObject* parent)
    : ConversionStep(parent), m_source(std::move(source)), m_plan(std::move(plan))
{}

void ReadStreamsStep::start()
{
    // A second start() while probing is ignored; once the probe has reported, m_probe is null
    // again and start() would probe anew.
    if (m_probe)
        return;
    m_probe = new AudioStreamProbe(this);
    // The probe reports from the event loop already.
    connect(m_probe, &AudioStreamProbe::finished, this, [this](const AudioStreams& streams) {
        m_streams = streams;
        m_probe->deleteLater();
        m_probe = nullptr;
        ConversionResult read;
        read.status = ConversionStatus::Ok;
        emit finished(read);
    });
    m_probe->start(m_source);
}

void ReadStreamsStep::stop()
{
    if (!m_probe)
        return;
    // Nothing is written while streams are read: the reading is simply left to end.
    m_probe->stop();
    m_probe->deleteLater();
    m_probe = nullptr;
    // Queued, so that listeners hear of the stop from the event loop, not from inside stop().
    QMetaObject::invokeMethod(
        this,
        [this] {
            ConversionResult stopped;
            stopped.status = ConversionStatus::Stopped;
            emit finished(stopped);
        },
        Qt::QueuedConnection);
}

QList<ConversionStep*> ReadStreamsStep::followingSteps(const QSet<QString>& reserved)
{
    return m_plan(m_streams, reserved);
}
