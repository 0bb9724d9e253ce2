/*
 * Builds output paths for a batch and picks free names beside files already there. uniqueFileName
 * splits the path into folder, base and extension, asks the platform how long a name may be in
 * that folder, and then tries the plain name and numbered ones in turn. fitBase shortens each
 * candidate so that the label, number and extension stay whole. nameIsTaken and the reserved set
 * together decide whether a candidate is free. The ExistingOutput words convert to and from the
 * text in the settings.
 */
#include "engine/outputnaming.h"

#include "core/pathparts.h"
#include "core/textutil.h"
#include "platform/pathrules.h"

#include <QFileInfo>

namespace {

// The base cut, at a character boundary, so that base + tail is at most maxLength long as the
// file system counts.
QString fitBase(const QString& base, const QString& tail, int maxLength)
{
    // Room is counted in the file system's own units, which fileNameLength gives. Each character
    // is measured by itself, and the first that does not fit ends the loop, so the base is cut
    // only at its end.
    qsizetype room = maxLength - platform::fileNameLength(tail);
    QString fitted;
    for (qsizetype i = 0; i < base.size(); ++i) {
        // A surrogate pair is one character: both halves or neither.
        const qsizetype length =
            base[i].isHighSurrogate() && i + 1 < base.size() && base[i + 1].isLowSurrogate() ? 2
                                                                                             : 1;
        const qsizetype units = platform::fileNameLength(QStringView(base).mid(i, length));
        if (units > room)
            break;
        fitted += QStringView(base).mid(i, length);
        room -= units;
        // Skips the low half of a pair that was already taken.
        i += length - 1;
    }
    return fitted;
}

} // namespace

bool nameIsTaken(const QString& path)
{
    const QFileInfo info(path);
    // A dangling link makes exists() false, so the link is tested on its own.
    return info.isSymLink() || (info.exists() && !info.isDir());
}

QString outputPathFor(const QString& destination, const QString& source, const QString& profile)
{
    return destination + QLatin1Char('/') + PathParts::of(source).base + QLatin1Char('.') +
           asciiLowerCase(profile);
}

QString labelledFileName(const QString& path, const QString& label)
{
    const PathParts parts = PathParts::of(path);
    return parts.folder + parts.base + label + parts.extension;
}

QString uniqueFileName(const QString& path, const QSet<QString>& reserved, const QString& label)
{
    const PathParts parts = PathParts::of(path);
    // A bare file name is measured against the current folder.
    const int maxLength =
        platform::maxFileNameLength(parts.folder.isEmpty() ? QStringLiteral(".") : parts.folder);
    // A base that already ends with the label loses it here, since it is added back after: "song
    // (track 2)" with " (track 2)" gives "song (track 2).mp3", not the label twice.
    const QString base = !label.isEmpty() && parts.base.endsWith(label)
                             ? parts.base.chopped(label.size())
                             : parts.base;
    // A name too long for the file system loses the end of its base, never its label, number or
    // extension.
    const auto candidateFor = [&](const QString& tail) -> QString {
        return parts.folder + fitBase(base, label + tail, maxLength) + label + tail;
    };
    QString candidate = candidateFor(parts.extension);
    // Numbering starts at 2: if "a.mp3" is on disk and "a (2).mp3" is reserved, the result is "a
    // (3).mp3".
    for (qint64 counter = 2; nameIsTaken(candidate) || reserved.contains(candidate); ++counter)
        candidate = candidateFor(QStringLiteral(" (") + QString::number(counter) +
                                 QLatin1Char(')') + parts.extension);
    return candidate;
}

QString existingOutputText(ExistingOutput choice)
{
    return choice == ExistingOutput::Skip ? QStringLiteral("skip") : QStringLiteral("number");
}

std::optional<ExistingOutput> parseExistingOutput(const QString& text)
{
    // Case and blanks are ignored: " Skip " reads as Skip.
    const QString word = text.trimmed().toLower();
    if (word == QLatin1String("number"))
        return ExistingOutput::Number;
    if (word == QLatin1String("skip"))
        return ExistingOutput::Skip;
    return std::nullopt;
}
