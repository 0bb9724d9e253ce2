/*
 * Turns statuses into the words a row shows and the names that files and scripts keep, and folds
 * one source's output records into a single result. verdictText maps each status to its text, and
 * the kStatusNames table maps each status to its name. conversionStatuses, statusName and
 * statusNamed all walk that table, so its entries and its order govern all three. The EntryResult
 * helpers read only the outputs list, in order.
 */
#include "engine/conversionresult.h"

QString verdictText(ConversionStatus status)
{
    switch (status) {
    case ConversionStatus::Ok:
        return kVerdictOK;
    case ConversionStatus::NoAudio:
        return kVerdictNoAudio;
    case ConversionStatus::InvalidInput:
        return kVerdictInvalidFile;
    case ConversionStatus::EncoderRefused:
        return kVerdictEncoderRefused;
    case ConversionStatus::ArgumentsNameFile:
        return kVerdictArgumentsNameFile;
    case ConversionStatus::LoudnessNeedsSimpleChain:
        return kVerdictLoudnessNeedsSimpleChain;
    case ConversionStatus::PartOutsideFile:
        return kVerdictPartOutsideFile;
    case ConversionStatus::Skipped:
        return kVerdictSkipped;
    case ConversionStatus::Failed:
        return kVerdictError;
    case ConversionStatus::Stopped:
        return kVerdictStopped;
    case ConversionStatus::Missing:
        return kVerdictMissing;
    }
    // Reached only for a value outside the listed enumerators.
    return kVerdictError;
}

namespace {

// Each status appears once, and the lookups take the first match. The list order comes from this
// table, where Missing comes before Skipped.
const struct
{
    ConversionStatus status;
    const char* name;
} kStatusNames[] = {
    {ConversionStatus::Ok, "ok"},
    {ConversionStatus::NoAudio, "no_audio"},
    {ConversionStatus::InvalidInput, "invalid_input"},
    {ConversionStatus::EncoderRefused, "encoder_refused"},
    {ConversionStatus::ArgumentsNameFile, "arguments_name_file"},
    {ConversionStatus::LoudnessNeedsSimpleChain, "loudness_needs_simple_chain"},
    {ConversionStatus::PartOutsideFile, "part_outside_file"},
    {ConversionStatus::Missing, "missing"},
    {ConversionStatus::Skipped, "skipped"},
    {ConversionStatus::Failed, "failed"},
    {ConversionStatus::Stopped, "stopped"},
};

} // namespace

const QList<ConversionStatus>& conversionStatuses()
{
    // Built on the first call and shared by every later caller.
    static const QList<ConversionStatus> statuses = [] {
        QList<ConversionStatus> all;
        for (const auto& known : kStatusNames)
            all << known.status;
        return all;
    }();
    return statuses;
}

QString statusName(ConversionStatus status)
{
    for (const auto& known : kStatusNames) {
        if (known.status == status)
            return QLatin1String(known.name);
    }
    // A status missing from the table is saved as "failed", not left unnamed.
    return QStringLiteral("failed");
}

std::optional<ConversionStatus> statusNamed(const QString& name)
{
    for (const auto& known : kStatusNames) {
        // The comparison is exact and case-sensitive: "OK" gives nullopt.
        if (name == QLatin1String(known.name))
            return known.status;
    }
    return std::nullopt;
}

QString EntryResult::shownVerdict() const
{
    QStringList remarks;
    // Remarks repeated across outputs are shown once: two "no chapters" give one.
    for (const OutputRecord& record : outputs) {
        if (!record.remark.isEmpty() && !remarks.contains(record.remark))
            remarks << record.remark;
    }
    // Remarks only follow an OK verdict. An error verdict stands alone, so the error is not
    // buried.
    return remarks.isEmpty() || status != ConversionStatus::Ok
               ? verdict()
               : verdict() + QStringLiteral(" (") + remarks.join(QStringLiteral(", ")) +
                     QLatin1Char(')');
}

QString EntryResult::details() const
{
    // With one output, the reason comes first, and the note is used only when there is no reason.
    if (outputs.size() == 1)
        return outputs.first().reason.isEmpty() ? outputs.first().note : outputs.first().reason;
    // With no outputs, the loop adds nothing and the result is empty.
    QStringList lines;
    for (qsizetype i = 0; i < outputs.size(); ++i) {
        const OutputRecord& record = outputs[i];
        // Unlabelled outputs are numbered from 1 by their position: the third is "Output 3".
        const QString label =
            record.label.isEmpty() ? QStringLiteral("Output %1").arg(i + 1) : record.label;
        QString line = label + QStringLiteral(": ") + record.verdict();
        const QString why = record.reason.isEmpty() ? record.note : record.reason;
        if (!why.isEmpty())
            line += QStringLiteral(" (") + why + QLatin1Char(')');
        lines << line;
    }
    return lines.join(QLatin1Char('\n'));
}

QString EntryResult::notes() const
{
    QStringList notes;
    for (const OutputRecord& record : outputs) {
        if (!record.note.isEmpty())
            notes << record.note;
    }
    return notes.join(QStringLiteral("; "));
}

QStringList EntryResult::outputPaths() const
{
    QStringList paths;
    for (const OutputRecord& record : outputs) {
        if (!record.path.isEmpty())
            paths << record.path;
    }
    return paths;
}

EntryResult EntryResult::fromRecords(const QList<OutputRecord>& records, const QString& log)
{
    EntryResult result;
    result.outputs = records;
    result.log = log;
    // With no records the result is Failed. Otherwise it starts as Skipped, which stays when every
    // record is Skipped.
    result.status = records.isEmpty() ? ConversionStatus::Failed : ConversionStatus::Skipped;
    // For example, [Skipped, Ok, NoAudio, Failed] passes through Ok, then stops at NoAudio, which
    // is the result.
    for (const OutputRecord& record : records) {
        if (record.status == ConversionStatus::Ok)
            result.status = ConversionStatus::Ok;
        else if (record.status != ConversionStatus::Skipped) {
            result.status = record.status;
            break;
        }
    }
    return result;
}
