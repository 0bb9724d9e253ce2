/*
 * Splits a path into folder, base and extension.
 */
#include "core/pathparts.h"

PathParts PathParts::of(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    PathParts parts;
    parts.folder = path.left(slash + 1);
    const QString name = path.mid(slash + 1);
    // "/a/b.tar.gz" gives "/a/", "b.tar", ".gz"; without a slash, -1 leaves folder empty.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    parts.base = dot < 0 ? name : name.left(dot);
    parts.extension = dot < 0 ? QString() : name.mid(dot);
    return parts;
}
