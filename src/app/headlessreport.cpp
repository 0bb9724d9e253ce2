/*
 * Builds the lines a headless run prints for each file and for the whole run, either as
 * tab-separated text or as compact one-line JSON objects, depending on m_format. finished and
 * notStarted go through line(), which decides whether the outputs or a reason fill the result
 * column; notFound and leftOut build their records directly. In text format, started, progress and
 * summary return empty byte arrays, and summaryText with clockText gives the readable run summary
 * instead. Paths are converted to native separators before they are written.
 */
#include "app/headlessreport.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace {

const QString kNotFound = QStringLiteral("not_found");

// A column of one line: no tabs or line breaks inside.
QString oneLine(const QString& text)
{
    // Tabs and line breaks become spaces, and simplified() then collapses whitespace runs and
    // trims the ends, so "a\t\tb\n" becomes "a b" and cannot split a tab-separated line.
    QString line = text;
    for (QChar& c : line) {
        if (c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r'))
            c = QLatin1Char(' ');
    }
    return line.simplified();
}

// Paths as the system writes them: with backslashes on Windows.
QString shown(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

QStringList shown(const QStringList& paths)
{
    QStringList native;
    native.reserve(paths.size());
    for (const QString& path : paths)
        native << shown(path);
    return native;
}

QByteArray json(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace

QByteArray HeadlessReport::started(const QString& source) const
{
    if (m_format == Format::Text)
        return QByteArray();
    return json({{QStringLiteral("event"), QStringLiteral("started")},
                 {QStringLiteral("source"), shown(source)}});
}

QByteArray HeadlessReport::progress(const QString& source, double fraction) const
{
    if (m_format == Format::Text)
        return QByteArray();
    return json(
        {{QStringLiteral("event"), QStringLiteral("progress")},
         {QStringLiteral("source"), shown(source)},
         {QStringLiteral("fraction"), std::round(qBound(0.0, fraction, 1.0) * 1000) / 1000}});
}

QByteArray HeadlessReport::finished(const QString& source, const EntryResult& result) const
{
    QString reason;
    // Only statuses other than Ok and Skipped get a reason; when details are empty, Stopped gets a
    // fixed sentence and other statuses fall back to their verdict.
    if (result.status != ConversionStatus::Ok && result.status != ConversionStatus::Skipped) {
        reason = oneLine(result.details());
        if (reason.isEmpty())
            reason = result.status == ConversionStatus::Stopped
                         ? QStringLiteral("The run was stopped")
                         : oneLine(result.verdict());
    }
    return line(result.status, result.verdict(), source, result.outputPaths(), reason,
                oneLine(result.notes()));
}

QByteArray HeadlessReport::notStarted(const QString& source, const QString& reason) const
{
    // Nothing was measured: no loudness column.
    if (m_format == Format::Text)
        return (kVerdictStopped + QLatin1Char('\t') + shown(source) + QStringLiteral("\t\t") +
                reason)
            .toUtf8();
    // With no outputs and an empty loudness, the JSON record has an empty outputs array and no
    // loudness key.
    return line(ConversionStatus::Stopped, kVerdictStopped, source, {}, reason, QString());
}

QByteArray HeadlessReport::notFound(const QString& path) const
{
    if (m_format == Format::Text)
        return (QStringLiteral("Error (File not found)\t") + shown(path) +
                QStringLiteral("\t\tFile not found"))
            .toUtf8();
    // "not_found" is written directly rather than through statusName, since no ConversionStatus is
    // involved.
    return json({{QStringLiteral("event"), QStringLiteral("finished")},
                 {QStringLiteral("source"), shown(path)},
                 {QStringLiteral("status"), kNotFound},
                 {QStringLiteral("verdict"), QStringLiteral("Error (File not found)")},
                 {QStringLiteral("outputs"), QJsonArray()},
                 {QStringLiteral("reason"), QStringLiteral("File not found")}});
}

QByteArray HeadlessReport::leftOut(const QString& path, const QString& reason) const
{
    if (m_format == Format::Text)
        return (QStringLiteral("Skipped\t") + shown(path) + QStringLiteral("\t\t") +
                oneLine(reason))
            .toUtf8();
    // Unlike finished records, this one uses the event "skipped", names the file under "path"
    // rather than "source", and has no outputs.
    return json({{QStringLiteral("event"), QStringLiteral("skipped")},
                 {QStringLiteral("path"), shown(path)},
                 {QStringLiteral("verdict"), QStringLiteral("Skipped")},
                 {QStringLiteral("reason"), oneLine(reason)}});
}

QByteArray HeadlessReport::summary(const HeadlessCounts& counts, qint64 ms, int exitStatus) const
{
    if (m_format == Format::Text)
        return QByteArray();
    return json({{QStringLiteral("event"), QStringLiteral("summary")},
                 {QStringLiteral("converted"), counts.converted},
                 {QStringLiteral("failed"), counts.failed},
                 {QStringLiteral("skipped"), counts.skipped},
                 {QStringLiteral("left_out"), counts.leftOut},
                 {QStringLiteral("stopped"), counts.stopped},
                 {QStringLiteral("seconds"), std::round(double(ms) / 100) / 10},
                 {QStringLiteral("exit_status"), exitStatus}});
}

QString HeadlessReport::summaryText(const HeadlessCounts& counts, qint64 ms)
{
    QString text = QStringLiteral("%1 converted, %2 failed, %3 skipped")
                       .arg(counts.converted)
                       .arg(counts.failed)
                       .arg(counts.skipped);
    // Converted, failed and skipped counts always appear, but left-out and stopped counts appear
    // only when nonzero.
    if (counts.leftOut > 0)
        text += QStringLiteral(", %1 left out").arg(counts.leftOut);
    if (counts.stopped > 0)
        text += QStringLiteral(", %1 stopped").arg(counts.stopped);
    return text + QStringLiteral(" in ") + clockText(ms);
}

QString HeadlessReport::clockText(qint64 ms)
{
    // Integer division drops partial seconds and negative times clamp to zero; 3725000 ms gives
    // "1:02:05", and 65000 ms gives "1:05" with the minutes unpadded.
    const qint64 seconds = qMax<qint64>(0, ms / 1000);
    const QLatin1Char zero('0');
    if (seconds >= 3600)
        return QStringLiteral("%1:%2:%3")
            .arg(seconds / 3600)
            .arg(seconds / 60 % 60, 2, 10, zero)
            .arg(seconds % 60, 2, 10, zero);
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, zero);
}

QString HeadlessReport::statusName(ConversionStatus status)
{
    // The global qualifier calls the free function; an unqualified call would recurse into this
    // member.
    return ::statusName(status);
}

QByteArray HeadlessReport::line(ConversionStatus status, const QString& verdict,
                                const QString& source, const QStringList& outputs,
                                const QString& reason, const QString& loudness) const
{
    if (m_format == Format::Text) {
        // OK and skipped lines name every output; the others give the reason instead.
        QString text = verdict + QLatin1Char('\t') + shown(source) + QLatin1Char('\t');
        // Without a reason, the outputs start in the third column, one per tab; with a reason, an
        // extra tab leaves the third column empty and puts the reason in the fourth.
        if (reason.isEmpty())
            text += shown(outputs).join(QLatin1Char('\t'));
        else
            text += QLatin1Char('\t') + reason;
        // The loudness column is appended whenever m_loudness is set, even when it is empty, so
        // every line keeps the same column count.
        if (m_loudness)
            text += QLatin1Char('\t') + loudness;
        return text.toUtf8();
    }
    QJsonObject object{{QStringLiteral("event"), QStringLiteral("finished")},
                       {QStringLiteral("source"), shown(source)},
                       {QStringLiteral("status"), statusName(status)},
                       {QStringLiteral("verdict"), verdict},
                       {QStringLiteral("outputs"), QJsonArray::fromStringList(shown(outputs))}};
    // In JSON, reason and loudness keys are left out when empty, whatever m_loudness says.
    if (!reason.isEmpty())
        object.insert(QStringLiteral("reason"), reason);
    if (!loudness.isEmpty())
        object.insert(QStringLiteral("loudness"), loudness);
    return json(object);
}
