#pragma once

#include "engine/conversionjob.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

// The jobs of one batch, started in order from the jobs' own signals, up to a number at once.
// Nothing here waits: the queue moves on when a job reports its end, so a modal box or any
// other work of the event loop never holds a batch up.
class ConversionQueue : public QObject
{
    Q_OBJECT

public:
    // One source to convert, as the caller tracks it (a row of the list, a line of a script).
    struct Entry
    {
        int id = 0;
        QString source;
    };
    // The next entry to start, or none when the batch has nothing left. Asked each time a place
    // frees up, so entries added or removed meanwhile are taken into account.
    using NextEntry = std::function<std::optional<Entry>()>;
    // What to run for an entry, worked out the moment it starts (destination, profile and
    // parameters as they are then). reserved: the outputs of the jobs still running, which must
    // count as taken. May raise AppError, which ends the batch: see failed().
    using MakeRequest =
        std::function<ConversionRequest(const Entry& entry, const QSet<QString>& reserved)>;

    ConversionQueue(NextEntry next, MakeRequest makeRequest, QObject* parent = nullptr);
    ~ConversionQueue() override;

    // Starts the batch with up to maxRunning jobs at once (at least one).
    void start(int maxRunning);
    // Stops the running jobs (each reports Stopped) and starts no more.
    void stop();
    bool isRunning() const { return m_active; }

signals:
    void entryStarted(int id, const QString& output);
    void entryProgress(int id, double fraction, qint64 mediaMs, double speed);
    void entryFinished(int id, const ConversionResult& result);
    // Making a request raised: the batch ends after the running jobs, with this message.
    void failed(const QString& message);
    // Every job has ended and nothing is left to start (or the batch was stopped).
    void allFinished();

private:
    void fill();
    void jobFinished(ConversionJob* job, int id, const ConversionResult& result);
    void finishIfDone();

    NextEntry m_next;
    MakeRequest m_makeRequest;
    int m_maxRunning = 1;
    bool m_active = false;
    bool m_stopping = false;
    bool m_filling = false;
    QHash<ConversionJob*, int> m_jobs;
    QSet<QString> m_reserved;
};
