#pragma once

#include <QSet>
#include <QString>

#include <optional>

// Where the batch writes the audio of a source: the destination as typed, one separator (added
// even when the destination already ends with one), the source's name without its extension,
// a dot and the profile in small letters.
QString outputPathFor(const QString& destination, const QString& source, const QString& profile);

// The path with a label after its base: "folder/name (track 2).ext" for " (track 2)".
QString labelledFileName(const QString& path, const QString& label);

// Whether a file (or a link, wherever it points) has the name; a folder does not count.
bool nameIsTaken(const QString& path);

// The path itself when no file has that name, else the first free name of
// "name (2).ext", "name (3).ext", ... A folder of that name does not count as taken; a link
// does, wherever it points, so that nothing is ever written through one. A name longer than the
// file system takes is shortened at the end of its base, so the number and extension fit.
// Names in reserved (outputs of conversions still running) count as taken too.
//
// label: the end of the base that names what the file holds (" (track 2)"); it survives the
// shortening, and the number comes after it ("name (track 2) (2).ext").
QString uniqueFileName(const QString& path, const QSet<QString>& reserved = {},
                       const QString& label = QString());

// What happens to a source whose output is there already: another output beside it, numbered
// "name (2).ext", or nothing (the source is skipped as converted before).
enum class ExistingOutput
{
    Number,
    Skip,
};
// "number" and "skip", as settings.ini spells them.
QString existingOutputText(ExistingOutput choice);
std::optional<ExistingOutput> parseExistingOutput(const QString& text);
