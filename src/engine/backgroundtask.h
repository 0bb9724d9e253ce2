#pragma once

#include <QMetaObject>
#include <QMutex>
#include <QObject>

#include <atomic>
#include <memory>
#include <thread>
#include <utility>

// Work on a thread of its own whose result reaches its owner from the event loop, for readings
// that may take long (a slow disk, a stalled network share, a file decoded to its end): nothing
// waits for them. Once stopped, or once its owner is gone, nothing is delivered, and the work
// ends soon after through its cancel flag.
class BackgroundTask
{
public:
    BackgroundTask() = default;
    BackgroundTask(const BackgroundTask&) = delete;
    BackgroundTask& operator=(const BackgroundTask&) = delete;
    ~BackgroundTask() { stop(); }

    // work(const std::atomic<bool>* cancel) runs on the thread; deliver(result) runs on owner's
    // thread, once, unless stop() came first. Ignored while a task runs.
    template <typename Work, typename Deliver>
    void start(QObject* owner, Work work, Deliver deliver)
    {
        if (m_running)
            return;
        m_running = true;
        m_shared = std::make_shared<Shared>();
        m_shared->owner = owner;
        std::thread([this, shared = m_shared, work = std::move(work),
                     deliver = std::move(deliver)]() mutable {
            auto result = work(&shared->cancel);
            const QMutexLocker lock(&shared->mutex);
            if (!shared->owner)
                return;
            // Posted while the owner cannot go away (its stop() waits for the lock); should it
            // go before the call is delivered, Qt drops the call with it.
            QMetaObject::invokeMethod(
                shared->owner,
                [this, shared, result = std::move(result), deliver = std::move(deliver)] {
                    if (m_shared != shared)
                        return; // stopped, or started anew, meanwhile
                    m_running = false;
                    m_shared.reset();
                    deliver(result);
                },
                Qt::QueuedConnection);
        }).detach();
    }

    // Asks the work to end soon, yet still delivers what it returns: the owner learns when the
    // work has let go of what it held.
    void cancel()
    {
        if (m_shared)
            m_shared->cancel = true;
    }

    // Nothing is delivered afterwards.
    void stop()
    {
        m_running = false;
        if (!m_shared)
            return;
        m_shared->cancel = true;
        {
            const QMutexLocker lock(&m_shared->mutex);
            m_shared->owner = nullptr;
        }
        m_shared.reset();
    }

    bool isRunning() const { return m_running; }

private:
    // What the thread and the task share: the thread tells the owner through it for as long as
    // the owner wants to hear.
    struct Shared
    {
        std::atomic<bool> cancel{false};
        QMutex mutex;
        QObject* owner = nullptr; // null once nobody listens
    };

    std::shared_ptr<Shared> m_shared;
    bool m_running = false;
};
