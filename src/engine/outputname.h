#pragma once

#include <QHash>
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

// The template with its fields filled in from values (field name without braces -> text),
// cleaned for a file name: "/" becomes "-", control characters blanks, leading dots and blanks
// go. Nothing when a field it names has no value (or only blanks), or when nothing is left: the
// output then takes the source's name, never an empty or half name.
std::optional<QString> expandOutputName(const QString& outputTemplate,
                                        const QHash<QString, QString>& values);

// Whether the template names a field of the source's tags or tracks, which are read first.
bool outputNameNeedsTags(const QString& outputTemplate);

// Whether the template names the chapter, so that it makes each piece's name by itself.
bool outputNameNamesChapter(const QString& outputTemplate);
