#pragma once

#include "intake/folderscan.h"
#include "intake/folderscanner.h"

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>

// Follows a folder tree for media files and hands each on once it is complete: no process holds
// it open for writing and its size and time of change have stood still for a while. Files there
// when the watch starts count as appearing then. The tree is searched again and again (a search
// takes what scanFolder takes, on a thread of its own, a second apart), which finds new
// subfolders at any depth as surely as the files in them, and costs nothing while nothing
// changes but the listing itself.
class FolderWatcher : public QObject
{
    Q_OBJECT

public:
    explicit FolderWatcher(QObject* parent = nullptr);

    // Watches the folder, leaving out the trees of `excluded` (a destination inside it).
    void start(const QString& folder, const QStringList& excluded = {});
    // Nothing more is handed on; a search under way ends at its next entry.
    void stop();

    // How long a file must stand still, and the pause between searches.
    static constexpr qint64 kSettleMs = 2000;
    static constexpr int kSearchPauseMs = 1000;

signals:
    // Complete files, in the order the search lists them.
    void filesReady(const QStringList& files);
    // Something a search had to leave out, told once per path.
    void leftOut(const ScanSkip& skip);

private:
    struct Pending
    {
        qint64 size = -1;
        qint64 changed = 0; // the time of change, in ms since the epoch
        qint64 since = 0;   // when they were last seen to change, on m_clock
    };

    void searched(const QStringList& files, const FolderScanReport& report);
    bool isExcluded(const QString& path) const;

    FolderScanner m_scanner;
    QTimer m_pause;
    QElapsedTimer m_clock;
    QString m_folder;
    QStringList m_excluded;
    bool m_watching = false;
    QHash<QString, Pending> m_pending; // seen, not complete yet
    QSet<QString> m_handed;            // handed on, until they are gone
    QSet<QString> m_toldLeftOut;
};
