#pragma once

#include <QString>

#include <optional>

// A time within a source as the user types it for the part to convert: "h:mm:ss.fff", "m:ss",
// or seconds ("90", "90.5"); with a minus in front it counts from the source's end. In
// microseconds, negative when counted from the end; nothing for an empty or malformed text.
std::optional<qint64> parsePartTime(const QString& text);

// The time as parsePartTime reads it back: "1:02:03.5", "2:05", "-0:30".
QString partTimeText(qint64 microseconds);

// The part of every source a batch converts: from its start to its end when neither is given.
struct PartChoice
{
    // As parsePartTime gives them: microseconds, negative when counted from the source's end.
    std::optional<qint64> fromUs = std::nullopt; // nothing: the source's start
    std::optional<qint64> toUs = std::nullopt;   // nothing: the source's end

    bool isWhole() const { return !fromUs && !toUs; }
    bool operator==(const PartChoice& other) const
    {
        return fromUs == other.fromUs && toUs == other.toUs;
    }
    // For a choice's key: "from|to", each as typed back by partTimeText, empty when not given.
    QString text() const;
};

// The part of one source of the duration: start and end within it, in microseconds. Nothing
// when the part lies outside the source or is empty once held to it, or when it counts from an
// end that is not known.
struct ResolvedPart
{
    qint64 startUs = 0;
    qint64 endUs = 0; // kept as the source's end (or unknown, -1) when the choice has no "to"
};
std::optional<ResolvedPart> resolvePart(const PartChoice& part, qint64 durationUs);

// One output per source, or one per chapter of it.
enum class SplitMode
{
    Whole,
    ByChapters,
};
// "none" and "chapters", as settings.ini and --split spell them.
QString splitModeText(SplitMode mode);
std::optional<SplitMode> parseSplitMode(const QString& text);

// The part as settings.ini keeps it, each time as typed: a time parsePartTime cannot read counts
// as not given, as an empty one does, so that a hand-edited file never stops a batch.
PartChoice storedPart(const QString& fromText, const QString& toText);
// Whether the part starts at or after its end while both count from the same end of the source
// (no start being the source's start): empty in every source, so a choice to refuse, not to run.
bool startsAtOrAfterEnd(const PartChoice& part);
