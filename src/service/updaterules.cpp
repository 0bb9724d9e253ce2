#include "service/updaterules.h"

#include "service/servicereply.h"

#include <QLocale>

namespace UpdateRules {

QString dateText(const QDate& date)
{
    return QLocale().toString(date, QLocale::ShortFormat);
}

bool mayContact(int showUpdate, const QString& lastCheck, int lastCount, const QString& today)
{
    if (showUpdate == 0)
        return false;
    return !(lastCheck == today && lastCount >= kMaxDailyChecks);
}

int dayCount(const QString& lastCheck, int lastCount, const QString& today)
{
    return lastCheck == today ? lastCount + 1 : 1;
}

bool replyReportsError(const QStringList& lines)
{
    return !lines.isEmpty() && lines.first().startsWith(QLatin1String("ERROR"));
}

bool replyResultValid(const QStringList& lines)
{
    if (lines.size() < 4)
        return false;
    const QString result = tagValue(lines.at(3), QStringLiteral("result"));
    return result == QLatin1String("0") || result == QLatin1String("1");
}

bool showsNotice(const QString& latestVersion, const QString& appVersion, int showUpdate,
                 const QString& lastCheck, const QString& today, int dayCount)
{
    bool isNumber = false;
    QString(latestVersion).remove(QLatin1Char('.')).toInt(&isNumber);
    return latestVersion != appVersion && isNumber && showUpdate == 1 &&
           (lastCheck != today || dayCount <= kNoticeDailyChecks);
}

} // namespace UpdateRules
