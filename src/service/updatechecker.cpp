/*
 * Runs the update check on its own thread. launch starts run, which calls check. check reads the
 * last check's date and count, the stored URL and ShowUpdate from an UpdateStore, asks UpdateRules
 * whether the service may be contacted, and records the attempt. contactService then sends the
 * request and stores what the reply announces. Results and errors go into the shared
 * UpdateCheckResult, whose checkDone is set last. A counter in this file counts the UpdateChecker
 * objects that exist.
 */
#include "service/updatechecker.h"

#include "core/textutil.h"
#include "service/scrambler.h"
#include "service/servicereply.h"
#include "service/systeminfo.h"
#include "service/updaterules.h"

namespace {

std::atomic<int> g_checkers{0};

const QString kCheckErrorSeparator = QStringLiteral("\r\r");

QString messageOf(const std::exception& error)
{
    if (const auto* appError = dynamic_cast<const AppError*>(&error))
        return appError->message();
    return QString::fromLocal8Bit(error.what());
}

} // namespace

UpdateCheckContext updateCheckContext(const AppInfo& info)
{
    UpdateCheckContext context;
    context.appInfo = info;
    return context;
}

void UpdateCheckResult::recordError(const QString& text)
{
    // Blank text neither joins the list nor sets checkFailed.
    if (trimControls(text).isEmpty())
        return;
    checkFailed = true;
    checkErrors = checkErrors.isEmpty() ? text : checkErrors + kCheckErrorSeparator + text;
}

void UpdateCheckResult::clearErrors()
{
    checkErrors.clear();
    checkFailed = false;
}

bool updateCheckStillRunning()
{
    return g_checkers.load(std::memory_order_acquire) > 0;
}

// Counted from creation to destruction: a launched checker is destroyed only after it has
// finished, so a count above zero means a thread may still run.
UpdateChecker::UpdateChecker(UpdateCheckContext context, std::shared_ptr<UpdateCheckResult> result)
    : m_context(std::move(context)), m_result(std::move(result))
{
    g_checkers.fetch_add(1, std::memory_order_acq_rel);
}

UpdateChecker::~UpdateChecker()
{
    g_checkers.fetch_sub(1, std::memory_order_acq_rel);
}

UpdateChecker* UpdateChecker::launch(UpdateCheckContext context,
                                     std::shared_ptr<UpdateCheckResult> result)
{
    // No parent: nothing may destroy the thread while it runs, not even the main window.
    auto* checker = new UpdateChecker(std::move(context), std::move(result));
    // Deletion after finished lets run complete before the destructor lowers the counter.
    connect(checker, &QThread::finished, checker, &QObject::deleteLater);
    checker->start();
    return checker;
}

void UpdateChecker::run()
{
    // Cleared first, so a reused result does not read as done during this check.
    m_result->checkDone.store(false, std::memory_order_release);
    check();
}

void UpdateChecker::check()
{
    UpdateCheckResult& r = *m_result;
    r.clearErrors();
    r.updateAvailable = false;
    r.latestVersion.clear();
    r.downloadUrl.clear();

    QString guid;
    try {
        guid = machineId();
    } catch (...) {
        // With checkFailed set, contactService still sends the request (with an empty guid) but
        // ignores its reply.
        r.recordError(QStringLiteral("Error: GUID generate problem!"));
        guid.clear();
    }

    UpdateStore store(m_context.openStore);
    // A closed store reads as defaults (no last check, count 0, ShowUpdate 1), so the service may
    // still be asked.
    if (!store.isOpen())
        r.recordError(QStringLiteral("Error: Registry open problem!"));

    const QString lastCheck = store.readText(UpdateStore::kLastUpdateCheck, QString());
    const int lastCount = store.readInt(UpdateStore::kLastUpdateCheckCount, 0);
    const QString storedUrl = store.readText(UpdateStore::kCurrentUrl, QString());
    if (!storedUrl.isEmpty())
        r.downloadUrl = unscramble(storedUrl);
    r.showUpdateSetting = store.readInt(UpdateStore::kShowUpdate, 1);

    const QString today =
        UpdateRules::dateText(m_context.today ? m_context.today() : QDate::currentDate());
    if (UpdateRules::mayContact(r.showUpdateSetting, lastCheck, lastCount, today)) {
        const int dayCount = UpdateRules::dayCount(lastCheck, lastCount, today);
        // Stored before the request, so a failed request still counts toward the day's limit.
        store.write(UpdateStore::kLastUpdateCheck, today);
        store.write(UpdateStore::kLastUpdateCheckCount, QString::number(dayCount));
        try {
            contactService(dayCount, lastCheck, today, guid, store);
        } catch (const ServiceError& error) {
            r.recordError(QStringLiteral("ServiceError Error:\r") + error.message());
        } catch (const AppError& error) {
            r.recordError(QStringLiteral("AppError Error:\r") + error.message());
        } catch (const std::exception& error) {
            r.recordError(QStringLiteral("std::exception Error:\r") + messageOf(error));
        } catch (...) {
            r.recordError(QStringLiteral("Unknown Error:\r"));
        }
    }

    // The release store publishes all fields above to a reader that loads checkDone with acquire.
    r.checkDone.store(true, std::memory_order_release);
}

void UpdateChecker::contactService(int dayCount, const QString& lastCheck, const QString& today,
                                   const QString& machineId, UpdateStore& store)
{
    UpdateCheckResult& r = *m_result;

    QStringList fields{QStringLiteral("cmd=check"),
                       QStringLiteral("appname=") + m_context.appInfo.title(),
                       QStringLiteral("version=") + m_context.appInfo.version,
                       QStringLiteral("os=") + osDescription()};
    try {
        fields << QStringLiteral("local=") + localeTag();
    } catch (...) {
        r.recordError(QStringLiteral("Error: LocaleName2 problem!"));
    }
    fields << QStringLiteral("guid=") + machineId;

    const ServiceReply reply = sendServiceRequest(m_context.endpoint, fields, m_context.timeoutMs);
    // The prefix is never blank, so an unanswered request always fails the check.
    if (!reply.answered)
        r.recordError(QStringLiteral("HTTPS Response:\r") + reply.httpsError);

    const QStringList lines = replyLines(reply.text);
    if (UpdateRules::replyReportsError(lines))
        r.recordError(QStringLiteral("INVALIDSERVERRESPONSE"));
    if (!r.checkFailed && !UpdateRules::replyResultValid(lines))
        r.recordError(QStringLiteral("INVALIDSERVERRESPONSE"));
    // Errors recorded earlier in check also end it here, before the reply is used.
    if (r.checkFailed)
        return;

    // In range, because a valid result requires at least four lines.
    r.latestVersion = tagValue(lines.at(0), QStringLiteral("version"));
    store.write(UpdateStore::kCurrentVersion, r.latestVersion);
    r.downloadUrl = tagValue(lines.at(1), QStringLiteral("url"));
    // The URL is stored scrambled; the next check unscrambles it from kCurrentUrl.
    store.write(UpdateStore::kCurrentUrl, scramble(r.downloadUrl));
    r.updateAvailable = UpdateRules::showsNotice(r.latestVersion, m_context.appInfo.version,
                                                 r.showUpdateSetting, lastCheck, today, dayCount);
}
