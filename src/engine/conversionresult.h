#pragma once

#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

#include <optional>

// How a conversion ended. The words the user reads come from verdictText(), and nowhere else.
enum class ConversionStatus
{
    Ok,
    NoAudio,                  // the source holds no sound (or not the track asked for)
    InvalidInput,             // not media FFmpeg can read, or not a regular file
    EncoderRefused,           // the encoder would not open with the audio settings asked
    ArgumentsNameFile,        // the audio arguments reach beyond the output
    LoudnessNeedsSimpleChain, // a filter graph of the arguments' own leaves no chain for a gain
    PartOutsideFile,          // the part asked for lies outside the source, or is empty in it
    Skipped, // its output was there already, and existing outputs are not to be made again
    Failed,  // anything else: FFmpeg failed, the output is not whole, no name was free
    Stopped, // Stop, the row going away, or the program ending
    Missing, // a row kept from an earlier run whose source is no longer there
};

inline const QString kVerdictOK = QStringLiteral("OK");
inline const QString kVerdictNoAudio = QStringLiteral("Error (No audio found)");
inline const QString kVerdictInvalidFile = QStringLiteral("Error (Invalid file)");
inline const QString kVerdictError = QStringLiteral("Error");
inline const QString kVerdictEncoderRefused =
    QStringLiteral("Error (the encoder refused the audio settings)");
inline const QString kVerdictArgumentsNameFile =
    QStringLiteral("Error (the audio arguments name a file or a format)");
inline const QString kVerdictLoudnessNeedsSimpleChain =
    QStringLiteral("Error (loudness needs a simple filter chain)");
inline const QString kVerdictPartOutsideFile =
    QStringLiteral("Error (the part lies outside the file)");
inline const QString kVerdictSkipped = QStringLiteral("Skipped (already converted)");
inline const QString kVerdictStopped = QStringLiteral("Stopped");
inline const QString kVerdictMissing = QStringLiteral("Missing");

// The verdict a row and a line of the headless command show for the status.
QString verdictText(ConversionStatus status);

// Every status, in the order above.
const QList<ConversionStatus>& conversionStatuses();
// The status as files and scripts name it ("ok", "no_audio", "part_outside_file", ...): names,
// not numbers, so that a status added later never turns a kept verdict into another.
QString statusName(ConversionStatus status);
std::optional<ConversionStatus> statusNamed(const QString& name);

// What one step of a plan reports when it ends. A step that writes an output says here how it
// went; a step that only reads (the source's streams) reports Ok or Stopped.
struct ConversionResult
{
    ConversionStatus status = ConversionStatus::Failed;
    int exitCode = -1; // FFmpeg's exit status, -1 when it did not exit by itself
    QString log;       // the whole log; its first line is the command as run
    QString reason;    // why it failed, for a tooltip; empty on success and when stopped
    QString output;    // where the audio went on success, else empty
    QString note;      // what else was done, for a tooltip: the loudness measured and the gain
    QString remark;    // what the row says besides its verdict: "no chapters"

    QString verdict() const { return verdictText(status); }
};

// One output of a source, as the source's result lists it.
struct OutputRecord
{
    QString label; // what the output holds among several ("Track 2"); empty for the only one
    ConversionStatus status = ConversionStatus::Failed;
    QString path;   // where the audio went on success, else empty
    QString reason; // why it failed; empty on success and when stopped
    QString note;   // what else was done: the loudness measured and the gain
    QString remark; // what the row says besides its verdict: "no chapters"

    QString verdict() const { return verdictText(status); }
};

// What the conversion of a source came to: one record per output, in order.
struct EntryResult
{
    // OK only when every output is OK or skipped (Skipped when every one is); else the first
    // output's status that is neither.
    ConversionStatus status = ConversionStatus::Failed;
    QList<OutputRecord> outputs;
    QString log; // the logs of every step, one after the other

    QString verdict() const { return verdictText(status); }
    // The verdict as the list shows it: with the remarks of its outputs, "OK (no chapters)".
    QString shownVerdict() const;
    // Why, for a tooltip: the only output's reason (or, without one, its note); with several
    // outputs, a line for each, "Track 2: Error (reason)", whatever the verdict.
    QString details() const;
    // Every output's note, in order, "; " between them; empty when there are none.
    QString notes() const;
    // The outputs that were made, in order.
    QStringList outputPaths() const;

    // The result of the records: the status follows from them.
    static EntryResult fromRecords(const QList<OutputRecord>& records, const QString& log);
};

Q_DECLARE_METATYPE(ConversionResult)
Q_DECLARE_METATYPE(EntryResult)
