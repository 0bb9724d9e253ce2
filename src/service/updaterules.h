#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

// The rules of the update check, free of any request or store.
namespace UpdateRules {

// Requests a day at most; the notice comes with the first few of them only.
constexpr int kMaxDailyChecks = 5;
constexpr int kNoticeDailyChecks = 3;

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
// Whether the user is told about the latest version: it differs from ours, is a number once
// the dots are gone, the user wants notices, and it is one of the day's first requests.
bool showsNotice(const QString& latestVersion, const QString& appVersion, int showUpdate,
                 const QString& lastCheck, const QString& today, int dayCount);

} // namespace UpdateRules
