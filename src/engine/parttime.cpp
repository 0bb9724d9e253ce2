/*
 * Reads and writes the times a user gives for the part of each source to convert, and holds a
 * choice against one source's length. parsePartTime splits the text at colons into at most three
 * fields. The last field is seconds with up to six decimal places, and the others are whole
 * minutes and hours. Everything is counted in microseconds, and a leading minus makes the time
 * negative. partTimeText writes the same form back. resolvePart places the times, including those
 * counted from the end, within one source. storedPart, the split-mode words and startsAtOrAfterEnd
 * serve the settings and the checks made before a batch runs.
 */
#include "engine/parttime.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace {

// Whole digits only: no sign, no blanks, no exponent.
std::optional<qint64> wholeNumber(const QString& text)
{
    // Only ASCII digits are read: isDigit also accepts digits from other scripts.
    if (text.isEmpty() || text.size() > 12)
        return std::nullopt;
    for (const QChar c : text) {
        if (!c.isDigit() || c.unicode() > 127)
            return std::nullopt;
    }
    return text.toLongLong();
}

// Seconds with an optional fraction of up to six digits, in microseconds.
std::optional<qint64> seconds(const QString& text)
{
    const qsizetype dot = text.indexOf(QLatin1Char('.'));
    // "90" has no dot, so the whole text is the seconds. ".5" and "5." each leave an empty side
    // that wholeNumber refuses, so both need digits around the dot.
    const std::optional<qint64> whole = wholeNumber(dot < 0 ? text : text.left(dot));
    if (!whole)
        return std::nullopt;
    qint64 fraction = 0;
    if (dot >= 0) {
        const QString digits = text.mid(dot + 1);
        if (digits.size() > 6)
            return std::nullopt;
        const std::optional<qint64> value = wholeNumber(digits);
        if (!value)
            return std::nullopt;
        fraction = *value;
        // Pads to six places: "90.5" gives 5, then 500000, for a total of 90500000.
        for (qsizetype i = digits.size(); i < 6; ++i)
            fraction *= 10;
    }
    return *whole * 1000000 + fraction;
}

} // namespace

std::optional<qint64> parsePartTime(const QString& text)
{
    QString written = text.trimmed();
    // Only one minus is taken off; in "--5" the second one fails wholeNumber.
    const bool fromEnd = written.startsWith(QLatin1Char('-'));
    if (fromEnd)
        written.remove(0, 1);
    // An empty text splits into one empty field, which seconds() refuses.
    const QStringList fields = written.split(QLatin1Char(':'));
    if (fields.size() > 3)
        return std::nullopt;
    const std::optional<qint64> last = seconds(fields.last());
    if (!last)
        return std::nullopt;
    qint64 total = *last;
    qint64 unit = 60;
    // Works back from the field before the seconds, first minutes (×60) and then hours (×3600).
    // For "1:02:03.5" that is 3500000 + 2×60×1000000 + 1×3600×1000000 = 3723500000.
    for (qsizetype i = fields.size() - 2; i >= 0; --i, unit *= 60) {
        const std::optional<qint64> value = wholeNumber(fields[i]);
        if (!value)
            return std::nullopt;
        total += *value * unit * 1000000;
    }
    // Below the first field, seconds and minutes stay under 60.
    if (fields.size() > 1 && *last >= 60 * qint64(1000000))
        return std::nullopt;
    // fields[1] already passed wholeNumber in the loop, so the dereference holds. "1:60:00" is
    // refused, but "90:00" is 5400 s, because the first field has no cap.
    if (fields.size() == 3 && *wholeNumber(fields[1]) >= 60)
        return std::nullopt;
    return fromEnd ? -total : total;
}

QString partTimeText(qint64 microseconds)
{
    const bool fromEnd = microseconds < 0;
    const qint64 total = std::abs(microseconds);
    // Hours are shown only when there are any, and then the minutes are padded: 125 s gives
    // "2:05", 3723.5 s gives "1:02:03.5".
    const qint64 hours = total / 3600000000LL;
    const qint64 minutes = total / 60000000LL % 60;
    const qint64 wholeSeconds = total / 1000000 % 60;
    const qint64 fraction = total % 1000000;
    QString text = fromEnd ? QStringLiteral("-") : QString();
    if (hours > 0)
        text += QStringLiteral("%1:%2:").arg(hours).arg(minutes, 2, 10, QLatin1Char('0'));
    else
        text += QStringLiteral("%1:").arg(minutes);
    text += QStringLiteral("%1").arg(wholeSeconds, 2, 10, QLatin1Char('0'));
    if (fraction > 0) {
        // Padded to six places and then trailing zeros dropped: 500000 becomes "5", and 50000
        // becomes "05".
        QString digits = QStringLiteral("%1").arg(fraction, 6, 10, QLatin1Char('0'));
        while (digits.endsWith(QLatin1Char('0')))
            digits.chop(1);
        text += QLatin1Char('.') + digits;
    }
    return text;
}

QString PartChoice::text() const
{
    // A whole choice gives "|".
    return (fromUs ? partTimeText(*fromUs) : QString()) + QLatin1Char('|') +
           (toUs ? partTimeText(*toUs) : QString());
}

std::optional<ResolvedPart> resolvePart(const PartChoice& part, qint64 durationUs)
{
    // A duration of zero or less is treated as unknown.
    const bool known = durationUs > 0;
    const auto place = [&](qint64 time) -> std::optional<qint64> {
        if (time >= 0)
            return time;
        if (!known)
            return std::nullopt;
        // A time counted from the end stops at the source's start: -30 s in a 20 s source places
        // at 0.
        return std::max<qint64>(0, durationUs + time);
    };
    ResolvedPart resolved;
    resolved.endUs = known ? durationUs : -1;
    if (part.fromUs) {
        const std::optional<qint64> start = place(*part.fromUs);
        if (!start)
            return std::nullopt;
        resolved.startUs = *start;
    }
    if (part.toUs) {
        const std::optional<qint64> end = place(*part.toUs);
        if (!end)
            return std::nullopt;
        // A known end is capped at the source's length.
        resolved.endUs = known ? std::min(*end, durationUs) : *end;
    }
    if (known && resolved.startUs >= durationUs)
        return std::nullopt;
    // An end of -1 is unknown and passes; any other end must come after the start.
    if (resolved.endUs >= 0 && resolved.endUs <= resolved.startUs)
        return std::nullopt;
    return resolved;
}

QString splitModeText(SplitMode mode)
{
    return mode == SplitMode::ByChapters ? QStringLiteral("chapters") : QStringLiteral("none");
}

std::optional<SplitMode> parseSplitMode(const QString& text)
{
    const QString word = text.trimmed().toLower();
    if (word == QLatin1String("none"))
        return SplitMode::Whole;
    if (word == QLatin1String("chapters"))
        return SplitMode::ByChapters;
    return std::nullopt;
}

PartChoice storedPart(const QString& fromText, const QString& toText)
{
    // A time that cannot be read becomes nothing, the same as an empty one.
    return PartChoice{parsePartTime(fromText), parsePartTime(toText)};
}

bool startsAtOrAfterEnd(const PartChoice& part)
{
    // No start is the source's start. Times counted from different ends compare only once the
    // source's length is known.
    const qint64 from = part.fromUs.value_or(0);
    // From -10 s to -30 s: both count from the end, and -10 ≥ -30, so it is true. With no start
    // (0) and to at -30 s, the ends differ, so it is false.
    return part.toUs && (from < 0) == (*part.toUs < 0) && from >= *part.toUs;
}
