#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

// The rules of the update check, free of any request or store.
namespace UpdateRules {

// Requests a day at most; the notice comes with the first few of them only.
constexpr int kMaxDailyChecks = 5;
constexpr int kNoticeDailyChecks = 3;
// An announced version longer than this is not a version.
constexpr int kMaxVersionLength = 32;

// The date as the stored "LastUpdateCheck" holds it: the user's short date format.
QString dateText(const QDate& date);
// Whether the service may be asked now: the user did not turn the notices off and the day's
// requests are not used up.
bool mayContact(int showUpdate, const QString& lastCheck, int lastCount, const QString& today);
// The number of today's requests, this one included.
int dayCount(const QString& lastCheck, int lastCount, const QString& today);
// The service reports an error of its own.
bool replyReportsError(const QStringList& lines);
// The fourth line carries "<result>0</result>" or "<result>1</result>".
bool replyResultValid(const QStringList& lines);
// Whether the announced version is newer than the running one. Versions compare number by
// number, a missing number counting as 0 ("2.4" equals "2.4.0.0"). An announced version that is
// not digits joined by dots, or longer than kMaxVersionLength, is never newer.
bool isNewerVersion(const QString& announced, const QString& running);
// Whether the user is told about the latest version: it is newer than ours, the user wants
// notices, and it is one of the day's first requests.
bool showsNotice(const QString& latestVersion, const QString& appVersion, int showUpdate,
                 const QString& lastCheck, const QString& today, int dayCount);

} // namespace UpdateRules
