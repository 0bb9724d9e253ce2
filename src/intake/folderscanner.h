#pragma once

#include "intake/folderscan.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

// Scans folders (see scanFolder) on a thread of its own, one after the other in the order asked,
// so that the event loop stays free however large a tree is: signals, clicks and painting are
// handled meanwhile, and a stop takes effect at the next entry the scan meets.
class FolderScanner : public QObject
{
    Q_OBJECT

public:
    explicit FolderScanner(QObject* parent = nullptr);
    // Stops the scan under way and waits the moment it takes to notice; nothing more is reported.
    ~FolderScanner() override;
    FolderScanner(const FolderScanner&) = delete;
    FolderScanner& operator=(const FolderScanner&) = delete;

    // Queues a folder; its findings come back through scanned(), from the event loop.
    void scan(const QString& folder);
    // Drops the folders still queued and stops the one under way, which reports what it found
    // with report.stopped set.
    void stop();
    // Whether a folder is queued or being scanned, or its findings are still on their way.
    bool isBusy() const { return m_pending > 0; }

signals:
    void scanned(const QString& folder, const QStringList& files, const FolderScanReport& report);

private:
    void work();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<QString> m_queue; // guarded by m_mutex
    bool m_quit = false;         // guarded by m_mutex
    // Raised by stop(); the scan under way sees it at its next entry.
    std::atomic<bool> m_stop{false};
    // Folders asked for whose findings have not been delivered yet; event loop's thread only.
    int m_pending = 0;
    std::thread m_worker;
};
