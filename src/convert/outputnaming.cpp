#include "outputnaming.h"

#include "textutil.h"

#include <QFileInfo>

namespace {

struct PathParts
{
    QString folder;    // up to and including the last separator
    QString base;      // the file name without its extension
    QString extension; // from the last dot of the file name, dot included; may be empty
};

PathParts split(const QString& path)
{
    // Only the slash separates folders here: a backslash or a colon is part of a Linux name.
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    PathParts parts;
    parts.folder = path.left(slash + 1);
    const QString name = path.mid(slash + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    parts.base = dot < 0 ? name : name.left(dot);
    parts.extension = dot < 0 ? QString() : name.mid(dot);
    return parts;
}

bool isTaken(const QString& path)
{
    const QFileInfo info(path);
    return info.isSymLink() || (info.exists() && !info.isDir());
}

} // namespace

QString OutputPathFor(const QString& destination, const QString& source, const QString& profile)
{
    return destination + QLatin1Char('/') + split(source).base + QLatin1Char('.') +
           AsciiLowerCase(profile);
}

QString MakeUniqueFileName(const QString& path)
{
    const PathParts parts = split(path);
    QString candidate = path;
    for (qint64 counter = 2; isTaken(candidate); ++counter)
        candidate = parts.folder + parts.base + QStringLiteral(" (") + QString::number(counter) +
                    QLatin1Char(')') + parts.extension;
    return candidate;
}
