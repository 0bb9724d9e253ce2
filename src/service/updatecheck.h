#pragma once

#include "service/serviceclient.h"

#include <QDate>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>

// Once per run the program asks the maker's web service whether a newer version exists. A
// thread fetches the answer; the rules that decide what it means are plain functions below.

// The per-user store the check keeps its values in. The real one is the user's native store
// of ORVANTE/Tonewright; tests hand in a file of their own.
using UpdateStoreFactory = std::function<std::unique_ptr<QSettings>()>;
std::unique_ptr<QSettings> OpenUserUpdateStore();

// Everything the check takes from outside, so that tests can drive it with their own server,
// date and store.
struct UpdateCheckContext
{
    QString endpoint = Service::ServiceEndpoint; // host and path, without scheme
    QString appTitle;
    QString appVersion;
    QString productName;
    QString homePageUrl = Service::HomePageURL;
    std::function<QDate()> today = [] {
        return QDate::currentDate();
    };
    UpdateStoreFactory openStore = OpenUserUpdateStore;
    int timeoutMs = 10000;
};

// The context of the real program: the application's title, version and product name as the
// start-up set them, the real service, date and store.
UpdateCheckContext UpdateCheckContextFromAppState();

// Names and defaults of the stored values, all kept as text in the group "Settings".
namespace UpdateStore {
inline const QString Group = QStringLiteral("Settings");
inline const QString LastUpdateCheck = QStringLiteral("LastUpdateCheck");
inline const QString LastUpdateCheckCount = QStringLiteral("LastUpdateCheckCount");
inline const QString CurrentVersion = QStringLiteral("CurrentVersion");
inline const QString CurrentURL = QStringLiteral("CurrentURL");
inline const QString ShowUpdate = QStringLiteral("ShowUpdate");
} // namespace UpdateStore

// Writes "ShowUpdate" as decimal text and syncs at once. False when the store could not be
// opened or written.
bool StoreShowUpdate(const UpdateStoreFactory& openStore, int value);

// The rules of the check, free of any request or store.
namespace UpdateRules {
// Requests a day at most; the notice comes with the first few of them only.
constexpr int MaxDailyChecks = 5;
constexpr int NoticeDailyChecks = 3;

// The date as the stored "LastUpdateCheck" holds it: the user's short date format.
QString DateText(const QDate& date);
// Whether the service may be asked now: the user did not turn the notices off and the day's
// requests are not used up.
bool MayContact(int showUpdate, const QString& lastCheck, int lastCount, const QString& today);
// The number of today's requests, this one included.
int DayCount(const QString& lastCheck, int lastCount, const QString& today);
// The service reports an error of its own.
bool ReplyReportsError(const QStringList& lines);
// The fourth line carries "<result>0</result>" or "<result>1</result>".
bool ReplyResultValid(const QStringList& lines);
// Whether the user is told about the latest version: it differs from ours, is a number once
// the dots are gone, the user wants notices, and it is one of the day's first requests.
bool ShowsNotice(const QString& latestVersion, const QString& appVersion, int showUpdate,
                 const QString& lastCheck, const QString& today, int dayCount);
} // namespace UpdateRules

// What a check found, shared by the thread that checks and the window that shows it. The
// window reads anything but CheckDone only after it has seen CheckDone set.
struct UpdateCheckResult
{
    std::atomic<bool> CheckDone{false};
    bool UpdateAvailable = false;
    int ShowUpdateSetting = 1;
    QString LatestVersion;
    QString DownloadURL;
    QString CheckErrors; // entries joined by "\r\r"
    bool CheckFailed = false;

    // Blank text (only blanks and control characters) is not recorded.
    void RecordCheckError(const QString& text);
    void ClearCheckErrors();
};

// Whether a check thread still exists. The program's exit must not wait for one: main() ends
// the process at once when this is true.
bool UpdateCheckStillRunning();

// The thread that checks. Start it with TChecker::launch, which lets it delete itself once it
// has finished; tests may also call CheckNow() on their own thread.
class TChecker : public QThread
{
    Q_OBJECT

public:
    TChecker(UpdateCheckContext context, std::shared_ptr<UpdateCheckResult> result);
    ~TChecker() override;

    // Creates a checker without a parent, starts it and has it deleted when it has finished.
    static TChecker* launch(UpdateCheckContext context, std::shared_ptr<UpdateCheckResult> result);

    // The whole check, on the calling thread; ends with CheckDone set.
    void CheckNow();

protected:
    void run() override;

private:
    void contactService(int dayCount, const QString& lastCheck, const QString& today,
                        const QString& machineId, QSettings* store);

    UpdateCheckContext m_context;
    std::shared_ptr<UpdateCheckResult> m_result;
};
