#include "intake/folderscanner.h"

#include <QMetaObject>

FolderScanner::FolderScanner(QObject* parent) : QObject(parent)
{
    m_worker = std::thread([this] { work(); });
}

FolderScanner::~FolderScanner()
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_quit = true;
        m_queue.clear();
    }
    m_stop = true;
    m_wake.notify_all();
    m_worker.join();
}

void FolderScanner::scan(const QString& folder)
{
    ++m_pending;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_queue.push_back(folder);
    }
    m_wake.notify_all();
}

void FolderScanner::stop()
{
    std::deque<QString> dropped;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        dropped.swap(m_queue);
        // Raised under the lock: the worker clears it only when it takes the next folder, which
        // the queue no longer holds.
        m_stop = true;
    }
    m_pending -= int(dropped.size());
}

void FolderScanner::work()
{
    for (;;) {
        QString folder;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_wake.wait(lock, [this] { return m_quit || !m_queue.empty(); });
            if (m_quit)
                return;
            folder = m_queue.front();
            m_queue.pop_front();
            m_stop = false;
        }
        QStringList files;
        const FolderScanReport report =
            scanFolder(folder, files, [this] { return m_stop.load(std::memory_order_relaxed); });
        // Delivered on the event loop's thread; dropped with this object if it goes first.
        QMetaObject::invokeMethod(
            this,
            [this, folder, files, report] {
                --m_pending;
                emit scanned(folder, files, report);
            },
            Qt::QueuedConnection);
    }
}
