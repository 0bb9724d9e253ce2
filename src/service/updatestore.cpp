/*
 * Wraps a QSettings store for the update check, opened through a factory that may be empty or may
 * throw. The constructor decides once whether the store is writable, only readable or unusable,
 * and it drops an unusable one. Reads give the caller's fallback whenever no store is held. Writes
 * reach only a writable store and are synced at once, so writeSucceeded can then report the
 * store's status. storeShowUpdate chains these steps: open, check writable, write, report.
 */
#include "service/updatestore.h"

#include <QFileInfo>
#include <QVariant>

namespace {

// An empty factory, or one that throws, gives no store, and the constructor then treats it like
// one that cannot be read.
std::unique_ptr<QSettings> openOrNothing(const UpdateStoreFactory& openStore)
{
    try {
        if (openStore)
            return openStore();
    } catch (...) {
    }
    return nullptr;
}

} // namespace

std::unique_ptr<QSettings> openUserUpdateStore()
{
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                       QStringLiteral("ORVANTE"), QStringLiteral("Tonewright"));
}

UpdateStore::UpdateStore(const UpdateStoreFactory& openStore)
    : UpdateStore(openOrNothing(openStore))
{}

UpdateStore::UpdateStore(std::unique_ptr<QSettings> settings) : m_settings(std::move(settings))
{
    // A store whose status is an error is dropped. So is one that can neither be written nor be
    // found, since it has nothing to read and takes no writes.
    if (m_settings && m_settings->status() == QSettings::NoError) {
        m_writable = m_settings->isWritable();
        // A file counts even when empty; a store that is no file (the registry) by its values.
        const bool exists =
            QFileInfo::exists(m_settings->fileName()) || !m_settings->allKeys().isEmpty();
        if (m_writable || exists) {
            // The group is entered here, so every later key falls under "Settings" without naming
            // it.
            m_settings->beginGroup(kGroup);
            return;
        }
    }
    // With no store held, isOpen is false and every read returns its fallback.
    m_settings.reset();
    m_writable = false;
}

QString UpdateStore::readText(const QString& key, const QString& fallback) const
{
    if (!m_settings)
        return fallback;
    const QVariant value = m_settings->value(key);
    if (!value.isValid() || !value.canConvert<QString>())
        return fallback;
    return value.toString();
}

int UpdateStore::readInt(const QString& key, int fallback) const
{
    bool ok = false;
    // A missing key, text that is not a number and a key that cannot convert all fail toInt. So
    // "12" gives 12, while "abc" or a missing key gives the fallback.
    const int value = readText(key, QString()).toInt(&ok);
    return ok ? value : fallback;
}

void UpdateStore::write(const QString& key, const QString& value)
{
    // m_writable is true only while m_settings is held, because the constructor clears both
    // together.
    if (!m_writable)
        return;
    m_settings->setValue(key, value);
    m_settings->sync();
}

bool UpdateStore::writeSucceeded() const
{
    return m_writable && m_settings->status() == QSettings::NoError;
}

bool storeShowUpdate(const UpdateStoreFactory& openStore, int value)
{
    UpdateStore store(openStore);
    // The check comes first because write skips a read-only store silently, and the caller must
    // still get false for it.
    if (!store.isWritable())
        return false;
    store.write(UpdateStore::kShowUpdate, QString::number(value));
    return store.writeSucceeded();
}
