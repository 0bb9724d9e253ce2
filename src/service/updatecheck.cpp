/*
 * Runs the update check on its own thread and keeps the check's state between runs in a per-user
 * settings store. TChecker::launch starts run, which calls CheckNow. CheckNow reads the last
 * check's date and count, the stored URL and ShowUpdate through CheckStore, lets UpdateRules
 * decide whether the service may be asked, and records the attempt. contactService then posts the
 * request and stores what the reply announces. Every outcome lands in the shared
 * UpdateCheckResult, whose CheckDone is set last.
 */
#include "service/updatecheck.h"

#include "core/appstate.h"
#include "core/textutil.h"
#include "service/scrambler.h"
#include "service/servicereply.h"
#include "service/systeminfo.h"

#include <QFileInfo>
#include <QLocale>

namespace {

// Shared by all threads: constructors and destructors change it atomically, and
// UpdateCheckStillRunning only reads it.
std::atomic<int> g_checkers{0};

// One recorded error reads "A"; two read "A\r\rB".
const QString kCheckErrorSeparator = QStringLiteral("\r\r");

// An AppError's own message is preferred over what(), which other exceptions give as local 8-bit
// text.
QString messageOf(const std::exception& error)
{
    if (const auto* appError = dynamic_cast<const AppError*>(&error))
        return appError->message();
    return QString::fromLocal8Bit(error.what());
}

// The store as the check uses it. One that can be read but not written (a read-only file, a
// folder the user may not change) is still read, so that "ShowUpdate=0" counts whatever the
// permissions; only its writes are skipped. One that cannot be read, or that is missing and
// cannot be made, reads as defaults and ignores writes.
class CheckStore
{
public:
    explicit CheckStore(std::unique_ptr<QSettings> settings) : m_settings(std::move(settings))
    {
        // A store reporting an error status is dropped, so every read below falls back to its
        // default.
        if (m_settings && m_settings->status() == QSettings::NoError) {
            m_writable = m_settings->isWritable();
            // A file counts even when empty; a store that is no file (the registry) by its values.
            const bool exists =
                QFileInfo::exists(m_settings->fileName()) || !m_settings->allKeys().isEmpty();
            // An existing read-only file opens with writable() null. A missing file in a folder
            // that cannot be written passes neither test, so the store is dropped.
            if (m_writable || exists) {
                // Every key the check uses lives in this group, so it is entered once and never
                // left.
                m_settings->beginGroup(UpdateStore::Group);
                return;
            }
        }
        m_settings.reset();
        m_writable = false;
    }

    bool isOpen() const { return m_settings != nullptr; }
    // The store to write to; null when it cannot be written.
    QSettings* writable() const { return m_writable ? m_settings.get() : nullptr; }

    QString readText(const QString& key, const QString& fallback) const
    {
        if (!m_settings)
            return fallback;
        const QVariant value = m_settings->value(key);
        if (!value.isValid() || !value.canConvert<QString>())
            return fallback;
        return value.toString();
    }

    int readInt(const QString& key, int fallback) const
    {
        bool ok = false;
        // An empty fallback makes a missing key fail toInt like any non-number: "7" gives 7, "7x"
        // gives the fallback.
        const int value = readText(key, QString()).toInt(&ok);
        return ok ? value : fallback;
    }

    // Callers pass writable(), whose null for a read-only or closed store turns the write into a
    // no-op.
    static void write(QSettings* settings, const QString& key, const QString& value)
    {
        if (!settings)
            return;
        settings->setValue(key, value);
        // Syncs at each write, so the value is stored before the caller goes on.
        settings->sync();
    }

private:
    std::unique_ptr<QSettings> m_settings;
    bool m_writable = false;
};

} // namespace

std::unique_ptr<QSettings> OpenUserUpdateStore()
{
    // Each call builds a new native, per-user store that the caller owns.
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                       QStringLiteral("ORVANTE"), QStringLiteral("Tonewright"));
}

UpdateCheckContext UpdateCheckContextFromAppState()
{
    UpdateCheckContext context;
    context.appTitle = AppState::AppTitle;
    context.appVersion = AppState::AppVersion;
    context.productName = AppState::AppProductName;
    return context;
}

bool StoreShowUpdate(const UpdateStoreFactory& openStore, int value)
{
    std::unique_ptr<QSettings> settings;
    try {
        // An empty or throwing factory leaves a closed store, so the result is false.
        if (openStore)
            settings = openStore();
    } catch (...) {
        return false;
    }
    CheckStore store(std::move(settings));
    if (store.writable() == nullptr)
        return false;
    CheckStore::write(store.writable(), UpdateStore::ShowUpdate, QString::number(value));
    // The status after the sync tells whether the value reached the store.
    return store.writable()->status() == QSettings::NoError;
}

namespace UpdateRules {

QString DateText(const QDate& date)
{
    return QLocale().toString(date, QLocale::ShortFormat);
}

bool MayContact(int showUpdate, const QString& lastCheck, int lastCount, const QString& today)
{
    if (showUpdate == 0)
        return false;
    // Any showUpdate other than 0 allows a request. Dates compare as text, so another day's count
    // never limits today. On the same day a stored count of 4 allows a fifth request, and 5
    // refuses it.
    return !(lastCheck == today && lastCount >= MaxDailyChecks);
}

int DayCount(const QString& lastCheck, int lastCount, const QString& today)
{
    // A new day starts at 1; a same-day count of 2 gives 3.
    return lastCheck == today ? lastCount + 1 : 1;
}

bool ReplyReportsError(const QStringList& lines)
{
    return !lines.isEmpty() && lines.first().startsWith(QLatin1String("ERROR"));
}

bool ReplyResultValid(const QStringList& lines)
{
    // Fewer than four lines cannot carry the result. This also keeps contactService's reads of the
    // first two lines in range.
    if (lines.size() < 4)
        return false;
    const QString result = GetTagValue(lines.at(3), QStringLiteral("result"));
    return result == QLatin1String("0") || result == QLatin1String("1");
}

bool ShowsNotice(const QString& latestVersion, const QString& appVersion, int showUpdate,
                 const QString& lastCheck, const QString& today, int dayCount)
{
    bool isNumber = false;
    // A copy loses the dots, so latestVersion is untouched: "2.4.1" gives "241" and parses, "2.4b"
    // does not.
    QString(latestVersion).remove(QLatin1Char('.')).toInt(&isNumber);
    // lastCheck is the date read before this request was stored, so a new day always passes. On
    // the same day the fourth request (dayCount 4) brings no notice.
    return latestVersion != appVersion && isNumber && showUpdate == 1 &&
           (lastCheck != today || dayCount <= NoticeDailyChecks);
}

} // namespace UpdateRules

void UpdateCheckResult::RecordCheckError(const QString& text)
{
    // Blank text neither joins the list nor marks the check failed.
    if (trimControls(text).isEmpty())
        return;
    CheckFailed = true;
    CheckErrors = CheckErrors.isEmpty() ? text : CheckErrors + kCheckErrorSeparator + text;
}

void UpdateCheckResult::ClearCheckErrors()
{
    CheckErrors.clear();
    CheckFailed = false;
}

bool UpdateCheckStillRunning()
{
    return g_checkers.load(std::memory_order_acquire) > 0;
}

// Counted from creation to destruction: a launched checker is destroyed only after it has
// finished, so a count above zero means a thread may still run.
TChecker::TChecker(UpdateCheckContext context, std::shared_ptr<UpdateCheckResult> result)
    : m_context(std::move(context)), m_result(std::move(result))
{
    g_checkers.fetch_add(1, std::memory_order_acq_rel);
}

TChecker::~TChecker()
{
    g_checkers.fetch_sub(1, std::memory_order_acq_rel);
}

TChecker* TChecker::launch(UpdateCheckContext context, std::shared_ptr<UpdateCheckResult> result)
{
    // No parent: nothing may destroy the thread while it runs, not even the main window.
    auto* checker = new TChecker(std::move(context), std::move(result));
    // The object outlives run; once it is deleted after finished, its destructor lowers the
    // counter.
    connect(checker, &QThread::finished, checker, &QObject::deleteLater);
    checker->start();
    return checker;
}

void TChecker::run()
{
    // Cleared first, so a result reused from an earlier check does not read as done while this one
    // runs.
    m_result->CheckDone.store(false, std::memory_order_release);
    CheckNow();
}

void TChecker::CheckNow()
{
    UpdateCheckResult& r = *m_result;
    r.ClearCheckErrors();
    r.UpdateAvailable = false;
    r.LatestVersion.clear();
    r.DownloadURL.clear();

    QString machineId;
    try {
        machineId = GetMachineId();
    } catch (...) {
        // The request still goes out with an empty guid. The failure mark makes contactService
        // ignore the reply, unless the plain HTTP retry clears the errors.
        r.RecordCheckError(QStringLiteral("Error: GUID generate problem!"));
        machineId.clear();
    }

    std::unique_ptr<QSettings> settings;
    try {
        if (m_context.openStore)
            settings = m_context.openStore();
    } catch (...) {
        settings.reset();
    }
    CheckStore store(std::move(settings));
    // A closed store reads as no last check, count 0 and ShowUpdate 1, so the service may still be
    // asked.
    if (!store.isOpen())
        r.RecordCheckError(QStringLiteral("Error: Registry open problem!"));

    const QString lastCheck = store.readText(UpdateStore::LastUpdateCheck, QString());
    const int lastCount = store.readInt(UpdateStore::LastUpdateCheckCount, 0);
    const QString storedUrl = store.readText(UpdateStore::CurrentURL, QString());
    // The URL of an earlier run is kept even when no request is made.
    if (!storedUrl.isEmpty())
        r.DownloadURL = UnscrambleText(storedUrl);
    r.ShowUpdateSetting = store.readInt(UpdateStore::ShowUpdate, 1);

    const QString today =
        UpdateRules::DateText(m_context.today ? m_context.today() : QDate::currentDate());
    if (UpdateRules::MayContact(r.ShowUpdateSetting, lastCheck, lastCount, today)) {
        const int dayCount = UpdateRules::DayCount(lastCheck, lastCount, today);
        // Stored before the request, so a request that fails still uses up one of the day's
        // allowance.
        CheckStore::write(store.writable(), UpdateStore::LastUpdateCheck, today);
        CheckStore::write(store.writable(), UpdateStore::LastUpdateCheckCount,
                          QString::number(dayCount));
        try {
            contactService(dayCount, lastCheck, today, machineId, store.writable());
        } catch (const ServiceError& error) {
            r.RecordCheckError(QStringLiteral("ServiceError Error:\r") + error.message());
        } catch (const AppError& error) {
            r.RecordCheckError(QStringLiteral("AppError Error:\r") + error.message());
        } catch (const std::exception& error) {
            r.RecordCheckError(QStringLiteral("std::exception Error:\r") + messageOf(error));
        } catch (...) {
            r.RecordCheckError(QStringLiteral("Unknown Error:\r"));
        }
    }

    // The release store publishes every field written above to a reader that loads CheckDone with
    // acquire.
    r.CheckDone.store(true, std::memory_order_release);
}

void TChecker::contactService(int dayCount, const QString& lastCheck, const QString& today,
                              const QString& machineId, QSettings* store)
{
    UpdateCheckResult& r = *m_result;

    QStringList fields{QStringLiteral("cmd=check"), QStringLiteral("appname=") + m_context.appTitle,
                       QStringLiteral("version=") + m_context.appVersion,
                       QStringLiteral("os=") + GetOsDescription()};
    try {
        fields << QStringLiteral("local=") + GetLocaleTag();
    } catch (...) {
        // The local= field is left out of the request.
        r.RecordCheckError(QStringLiteral("Error: LocaleName2 problem!"));
    }
    fields << QStringLiteral("guid=") + machineId;

    QString reply;
    try {
        reply = PostServiceRequest(QStringLiteral("https://") + m_context.endpoint, fields,
                                   m_context.timeoutMs);
    } catch (const std::exception& httpsError) {
        r.RecordCheckError(QStringLiteral("HTTPS Response:\r") + messageOf(httpsError));
        try {
            reply = PostServiceRequest(QStringLiteral("http://") + m_context.endpoint, fields,
                                       m_context.timeoutMs);
            // The plain answer stands in for the whole check, so nothing before it counts.
            r.ClearCheckErrors();
        } catch (const std::exception& httpError) {
            r.RecordCheckError(QStringLiteral("HTTP Response:\r") + messageOf(httpError));
            reply.clear();
        }
    }

    const QStringList lines = ReplyLines(reply);
    if (UpdateRules::ReplyReportsError(lines))
        r.RecordCheckError(QStringLiteral("INVALIDSERVERRESPONSE"));
    // Checked only while nothing has failed, so the same error is not recorded twice.
    if (!r.CheckFailed && !UpdateRules::ReplyResultValid(lines))
        r.RecordCheckError(QStringLiteral("INVALIDSERVERRESPONSE"));
    // Errors recorded earlier in CheckNow, such as the machine id or the store, also end the check
    // here. LatestVersion stays empty and UpdateAvailable false.
    if (r.CheckFailed)
        return;

    // Indexing is in range because a valid result means at least four lines.
    r.LatestVersion = GetTagValue(lines.at(0), QStringLiteral("version"));
    CheckStore::write(store, UpdateStore::CurrentVersion, r.LatestVersion);
    r.DownloadURL = GetTagValue(lines.at(1), QStringLiteral("url"));
    // The URL is stored scrambled; the next run's CheckNow unscrambles it from CurrentURL.
    CheckStore::write(store, UpdateStore::CurrentURL, ScrambleText(r.DownloadURL));
    r.UpdateAvailable = UpdateRules::ShowsNotice(r.LatestVersion, m_context.appVersion,
                                                 r.ShowUpdateSetting, lastCheck, today, dayCount);
}
