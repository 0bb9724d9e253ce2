/*
 * Decides from stored values and the service's reply whether to ask the service and whether to
 * show a notice, without touching network or store. Versions are compared as dot-separated numbers
 * kept as digit strings.
 */
#include "service/updaterules.h"

#include "service/servicereply.h"

#include <QLocale>

#include <algorithm>
#include <optional>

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

namespace {

// The numbers of a version without leading zeros, or nothing when the text is not numbers
// joined by dots. Kept as digits, so no number is too large to compare.
std::optional<QStringList> versionNumbers(const QString& version)
{
    // Empty or overlong text is rejected, and so below is an empty piece ("2..4", "2.") or any
    // non-digit.
    if (version.isEmpty() || version.size() > kMaxVersionLength)
        return std::nullopt;
    QStringList numbers = version.split(QLatin1Char('.'));
    for (QString& number : numbers) {
        if (number.isEmpty())
            return std::nullopt;
        for (const QChar c : number) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return std::nullopt;
        }
        // Equal numbers get equal text: "007" becomes "7", "000" becomes "0".
        while (number.size() > 1 && number.startsWith(QLatin1Char('0')))
            number.remove(0, 1);
    }
    return numbers;
}

int compareNumbers(const QString& a, const QString& b)
{
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    // Strings of equal length compare digit by digit.
    return a.compare(b);
}

} // namespace

bool isNewerVersion(const QString& announced, const QString& running)
{
    const std::optional<QStringList> announcedNumbers = versionNumbers(announced);
    if (!announcedNumbers)
        return false;
    // A running version we cannot read counts as 0: every real release is newer.
    const QStringList runningNumbers = versionNumbers(running).value_or(QStringList());
    const qsizetype count = std::max(announcedNumbers->size(), runningNumbers.size());
    const QString zero = QStringLiteral("0");
    // The shorter list is padded with "0": "2.4.1" against "2.4" compares 1 with 0 at the third
    // place and is newer.
    for (qsizetype i = 0; i < count; ++i) {
        const int order =
            compareNumbers(announcedNumbers->value(i, zero), runningNumbers.value(i, zero));
        if (order != 0)
            return order > 0;
    }
    return false;
}

bool showsNotice(const QString& latestVersion, const QString& appVersion, int showUpdate,
                 const QString& lastCheck, const QString& today, int dayCount)
{
    // On the same day a dayCount above kNoticeDailyChecks suppresses the notice, even for a newer
    // version.
    return isNewerVersion(latestVersion, appVersion) && showUpdate == 1 &&
           (lastCheck != today || dayCount <= kNoticeDailyChecks);
}

} // namespace UpdateRules
