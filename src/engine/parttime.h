#pragma once

#include <QString>

#include <optional>

// A time within a source as the user types it for the part to convert: "h:mm:ss.fff", "m:ss",
// or seconds ("90", "90.5"); with a minus in front it counts from the source's end. In
// microseconds, negative when counted from the end; nothing for an empty or malformed text.
std::optional<qint64> parsePartTime(const QString& text);

// The time as parsePartTime reads it back: "1:02:03.5", "2:05", "-0:30".
QString partTimeText(qint64 microseconds);
