#pragma once

#include "engine/conversionresult.h"
#include "engine/progressparser.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

// One piece of the work on a source: reading its streams, a pass of FFmpeg that makes an
// output. A source's plan is a list of steps run in order; the queue knows steps, not what
// they run.
//
// A step starts and stops without waiting, and finished() comes once, always from the event
// loop, never from inside start() or stop().
class ConversionStep : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    virtual void start() = 0;
    // Ends the step early: what it wrote goes, and finished() with status Stopped follows.
    // Nothing happens for a step that is not running.
    virtual void stop() = 0;

    // Its share of the plan's work, so that one bar covers every step: 1 for a pass of FFmpeg
    // over the part, 0 for reading a few headers.
    virtual double weight() const { return 1.0; }
    // The output the step makes, which counts as taken from the plan's making until the step
    // ends; empty for a step that makes none. A step with an output is one of the source's
    // outputs in its result.
    virtual QString plannedOutput() const { return QString(); }
    // What the output holds among several ("Track 2"); empty for the only one.
    virtual QString outputLabel() const { return QString(); }
    // The steps that follow from this one, asked once it has ended well: reading the streams
    // decides how many outputs there are. reserved: the names taken meanwhile. May raise
    // AppError, which ends the batch. The caller takes the steps over.
    virtual QList<ConversionStep*> followingSteps(const QSet<QString>& reserved)
    {
        Q_UNUSED(reserved);
        return {};
    }

signals:
    // fraction is within [0, 1] of the step's own part, or below 0 when unknown. mediaMs is how
    // much of the part is done; speed is a multiple of playback speed, 0 when unknown.
    void progress(double fraction, qint64 mediaMs, double speed);
    void finished(const ConversionResult& result);
};
