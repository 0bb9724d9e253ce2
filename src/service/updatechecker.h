#pragma once

#include "core/appinfo.h"
#include "service/serviceclient.h"
#include "service/updatestore.h"

#include <QDate>
#include <QString>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>

// Once per run the program asks the maker's web service whether a newer version exists. A
// thread fetches the answer; the rules that decide what it means are in updaterules.h.

// Everything the check takes from outside, so that tests can drive it with their own server,
// date and store.
struct UpdateCheckContext
{
    QString endpoint = Service::kUpdateCheckEndpoint; // host and path, without scheme
    AppInfo appInfo; // its title and version go to the service; its product names the notice
    QString homePageUrl = Service::kHomePageUrl;
    std::function<QDate()> today = [] {
        return QDate::currentDate();
    };
    UpdateStoreFactory openStore = openUserUpdateStore;
    int timeoutMs = 10000;
};

// The context of the real program: who it is, and the real service, date and store.
UpdateCheckContext updateCheckContext(const AppInfo& info);

// What a check found, shared by the thread that checks and the window that shows it. The
// window reads anything but checkDone only after it has seen checkDone set.
struct UpdateCheckResult
{
    std::atomic<bool> checkDone{false};
    bool updateAvailable = false;
    int showUpdateSetting = 1;
    QString latestVersion;
    QString downloadUrl;
    QString checkErrors; // entries joined by "\r\r"
    bool checkFailed = false;

    // Blank text (only blanks and control characters) is not recorded.
    void recordError(const QString& text);
    void clearErrors();
};

// Whether a check thread still exists. The program's exit must not wait for one: main() ends
// the process at once when this is true.
bool updateCheckStillRunning();

// The thread that checks. Start it with UpdateChecker::launch, which lets it delete itself once
// it has finished; tests may also call check() on their own thread.
class UpdateChecker : public QThread
{
    Q_OBJECT

public:
    UpdateChecker(UpdateCheckContext context, std::shared_ptr<UpdateCheckResult> result);
    ~UpdateChecker() override;

    // Creates a checker without a parent, starts it and has it deleted when it has finished.
    static UpdateChecker* launch(UpdateCheckContext context,
                                 std::shared_ptr<UpdateCheckResult> result);

    // The whole check, on the calling thread; ends with checkDone set.
    void check();

protected:
    void run() override;

private:
    void contactService(int dayCount, const QString& lastCheck, const QString& today,
                        const QString& machineId, UpdateStore& store);

    UpdateCheckContext m_context;
    std::shared_ptr<UpdateCheckResult> m_result;
};
