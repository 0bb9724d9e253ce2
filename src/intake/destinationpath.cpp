#include "intake/destinationpath.h"

#include "core/textutil.h"

#include <QDir>

QString resolveDestination(const QString& typed, const QString& homeFolder)
{
    if (typed.isEmpty() || QDir::isAbsolutePath(typed))
        return typed;
    if (typed == QLatin1String("~"))
        return homeFolder;
    const QString below = typed.startsWith(QLatin1String("~/")) ? typed.mid(2) : typed;
    return QDir::cleanPath(withTrailingSlash(homeFolder) + below);
}
