#pragma once

#include "engine/audiostreams.h"
#include "engine/conversionstep.h"

#include <functional>

// Reads a source's audio streams (in-process, on a thread of its own) so that the steps after
// it can be planned from them: how many outputs, in which containers.
class ReadStreamsStep : public ConversionStep
{
    Q_OBJECT

public:
    // The steps that make the outputs, from what was read; see followingSteps().
    using PlanFromStreams = std::function<QList<ConversionStep*>(const AudioStreams& streams,
                                                                 const QSet<QString>& reserved)>;

    ReadStreamsStep(QString source, PlanFromStreams plan, QObject* parent = nullptr);

    void start() override;
    void stop() override;
    // Reading a few headers is nothing beside a pass over the whole source.
    double weight() const override { return 0.0; }
    QList<ConversionStep*> followingSteps(const QSet<QString>& reserved) override;

private:
    QString m_source;
    PlanFromStreams m_plan;
    AudioStreamProbe* m_probe = nullptr;
    AudioStreams m_streams;
};
