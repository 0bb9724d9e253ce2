#pragma once

#include <QSettings>
#include <QString>

#include <functional>
#include <memory>

// Where the update check keeps its values. The real store is the user's native store of
// ORVANTE/Tonewright; tests hand in a file of their own.
using UpdateStoreFactory = std::function<std::unique_ptr<QSettings>()>;
std::unique_ptr<QSettings> openUserUpdateStore();

// The store as the check uses it, every value kept as text in the group "Settings". One that can
// be read but not written (a read-only file, a folder the user may not change) is still read, so
// that "ShowUpdate=0" counts whatever the permissions; only its writes are skipped. One that
// cannot be read, or that is missing and cannot be made, reads as defaults and ignores writes.
class UpdateStore
{
public:
    static inline const QString kGroup = QStringLiteral("Settings");
    static inline const QString kLastUpdateCheck = QStringLiteral("LastUpdateCheck");
    static inline const QString kLastUpdateCheckCount = QStringLiteral("LastUpdateCheckCount");
    static inline const QString kCurrentVersion = QStringLiteral("CurrentVersion");
    static inline const QString kCurrentUrl = QStringLiteral("CurrentURL");
    static inline const QString kShowUpdate = QStringLiteral("ShowUpdate");

    // Opens the factory's store; one the factory fails to give counts as one that cannot be read.
    explicit UpdateStore(const UpdateStoreFactory& openStore);
    explicit UpdateStore(std::unique_ptr<QSettings> settings);

    bool isOpen() const { return m_settings != nullptr; }
    bool isWritable() const { return m_writable; }

    QString readText(const QString& key, const QString& fallback) const;
    int readInt(const QString& key, int fallback) const;
    // Writes and syncs at once; nothing when the store cannot be written.
    void write(const QString& key, const QString& value);
    // Whether the store has taken every write so far.
    bool writeSucceeded() const;

private:
    std::unique_ptr<QSettings> m_settings;
    bool m_writable = false;
};

// Writes "ShowUpdate" as decimal text and syncs at once. False when the store could not be
// opened or written.
bool storeShowUpdate(const UpdateStoreFactory& openStore, int value);
