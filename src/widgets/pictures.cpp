#include "widgets/pictures.h"

#include "widgets/colourscheme.h"

#include <QFile>
#include <QGuiApplication>

namespace Pictures {

QString file(const QString& name, const QPalette& palette)
{
    if (isDarkPalette(palette)) {
        const QString variant = QStringLiteral(":/icons/dark/") + name + QStringLiteral(".svg");
        if (QFile::exists(variant))
            return variant;
    }
    return QStringLiteral(":/icons/") + name + QStringLiteral(".svg");
}

QString file(const QString& name)
{
    return file(name, QGuiApplication::palette());
}

QIcon icon(const QString& name, const QPalette& palette)
{
    return QIcon(file(name, palette));
}

QIcon icon(const QString& name)
{
    return icon(name, QGuiApplication::palette());
}

} // namespace Pictures
