#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Output names made from a template of fields in braces, such as "{artist} - {title}": {name}
// (the source's name without its extension), {title}, {artist}, {album}, {date}, {track} (the
// source's tags), {language} (the audio track's), {chapter} and {chapter_title} (when split by
// chapters), {folder} (the name of the source's folder) and {index} (the source's place in the
// batch, zero-padded).

// The fields, without their braces, in the order above.
const QStringList& outputNameFields();

// The first field the template names that is not one of them ("year" for "{year}"), or "{" for
// a brace left open; nothing when the template is sound.
std::optional<QString> unknownOutputNameField(const QString& outputTemplate);
