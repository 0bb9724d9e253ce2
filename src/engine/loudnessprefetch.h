#pragma once

#include "engine/backgroundtask.h"
#include "engine/loudness.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

// Measures the loudness of the batch's next source while the current one is being encoded, so
// that a source's measuring takes no time of its own when its turn comes: the encoder keeps one
// processor busy, this the other. One source at a time, its first audio track, in-process.
class LoudnessPrefetch : public QObject
{
    Q_OBJECT

public:
    using Measured = std::function<void(const std::optional<LoudnessMeasurement>&)>;

    explicit LoudnessPrefetch(QObject* parent = nullptr);
    ~LoudnessPrefetch() override;

    // Starts measuring the source's first audio track unless that is done or under way; a
    // measuring of another source under way goes on, and this one is not started.
    void prefetch(const QString& source);
    // Whether the source's first track was measured ahead or is being measured: then measured()
    // follows once, from the event loop, while context lives. The result is handed over once.
    bool take(const QString& source, QObject* context, Measured measured);
    bool isMeasuring() const { return !m_measuring.isEmpty(); }

private:
    void finished(const std::optional<LoudnessMeasurement>& result);

    BackgroundTask m_task;
    QString m_measuring; // the source under way, empty when none
    QHash<QString, std::optional<LoudnessMeasurement>> m_done;
    QList<QPair<QPointer<QObject>, Measured>> m_waiting; // for the source under way
};
