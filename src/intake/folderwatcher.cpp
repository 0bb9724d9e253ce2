/*
 * Watches a folder tree by repeated scans. start queues a first scan on the FolderScanner, and
 * each result comes back to searched. searched moves every file from pending (seen), to settled
 * (unchanged for kSettleMs), to handed (emitted in filesReady), then arms the single-shot pause
 * timer whose timeout queues the next scan while watching. stop clears m_watching so a late result
 * is ignored, and stops the timer and the scanner. Skipped paths are reported once each through
 * leftOut.
 */
#include "intake/folderwatcher.h"

#include "platform/openforwriting.h"

#include <QDir>
#include <QFileInfo>

FolderWatcher::FolderWatcher(QObject* parent) : QObject(parent)
{
    m_pause.setSingleShot(true);
    m_pause.setInterval(kSearchPauseMs);
    // The timer is single-shot and restarted at the end of each searched call, so each search
    // begins a second after the previous one's findings were handled.
    connect(&m_pause, &QTimer::timeout, this, [this] {
        if (m_watching)
            m_scanner.scan(m_folder);
    });
    connect(&m_scanner, &FolderScanner::scanned, this,
            [this](const QString&, const QStringList& files, const FolderScanReport& report) {
                searched(files, report);
            });
}

void FolderWatcher::start(const QString& folder, const QStringList& excluded)
{
    m_folder = folder;
    // A restart forgets everything, so files handed on under an earlier watch count as new again.
    m_excluded.clear();
    for (const QString& path : excluded)
        m_excluded << QDir::cleanPath(path);
    m_pending.clear();
    m_handed.clear();
    m_toldLeftOut.clear();
    m_watching = true;
    m_clock.start();
    m_scanner.scan(m_folder);
}

void FolderWatcher::stop()
{
    m_watching = false;
    m_pause.stop();
    m_scanner.stop();
}

bool FolderWatcher::isExcluded(const QString& path) const
{
    for (const QString& folder : m_excluded) {
        // The '/' check keeps an excluded /out from also excluding /outtakes.
        if (path.startsWith(folder) &&
            (path.size() == folder.size() || path.at(folder.size()) == QLatin1Char('/')))
            return true;
    }
    return false;
}

void FolderWatcher::searched(const QStringList& files, const FolderScanReport& report)
{
    if (!m_watching)
        return;
    for (const ScanSkip& skip : report.skipped) {
        if (!isExcluded(skip.path) && !m_toldLeftOut.contains(skip.path)) {
            m_toldLeftOut.insert(skip.path);
            emit leftOut(skip);
        }
    }
    const qint64 now = m_clock.elapsed();
    QSet<QString> present;
    QStringList settled;
    for (const QString& file : files) {
        if (isExcluded(file))
            continue;
        present.insert(file);
        if (m_handed.contains(file))
            continue;
        const QFileInfo info(file);
        const qint64 size = info.size();
        const qint64 changed = info.lastModified().toMSecsSinceEpoch();
        auto found = m_pending.find(file);
        if (found == m_pending.end()) {
            m_pending.insert(file, Pending{size, changed, now});
            continue;
        }
        // Any change restarts the wait: a file seen at 0 ms and again unchanged at 1100 and 2200
        // settles at 2200, since 2200 - 0 >= kSettleMs.
        if (found->size != size || found->changed != changed) {
            *found = Pending{size, changed, now};
            continue;
        }
        if (now - found->since >= kSettleMs)
            settled << file;
    }
    // A search cut short lists only a part: nothing is forgotten on its word.
    if (!report.stopped) {
        // Files no longer listed lose their record, so one that comes back starts its wait anew.
        for (auto it = m_pending.begin(); it != m_pending.end();) {
            if (present.contains(it.key()))
                ++it;
            else
                it = m_pending.erase(it);
        }
        // A file gone and back (recorded again under the same name) is a new file; one only
        // hidden from this search (its folder unreadable for a moment) is not.
        for (auto it = m_handed.begin(); it != m_handed.end();) {
            if (!present.contains(*it) && !QFileInfo::exists(*it))
                it = m_handed.erase(it);
            else
                ++it;
        }
    }
    QStringList ready;
    if (!settled.isEmpty()) {
        // A settled file still open for writing stays pending with its since untouched, so it is
        // offered again at the next search once the writer lets go.
        const QSet<QString> writing = platform::filesOpenForWriting(settled);
        for (const QString& file : std::as_const(settled)) {
            if (writing.contains(file))
                continue;
            m_pending.remove(file);
            m_handed.insert(file);
            ready << file;
        }
    }
    // Armed before emitting, so a receiver that calls stop() also stops this timer.
    m_pause.start();
    if (!ready.isEmpty())
        emit filesReady(ready);
}
