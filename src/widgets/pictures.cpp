#include "widgets/pictures.h"

#include "widgets/colourscheme.h"

#include <QFile>
#include <QGuiApplication>

// Registers resources.qrc. At global scope: the macro declares the resource's own function.
static void registerPictureResources()
{
    Q_INIT_RESOURCE(resources);
}

namespace Pictures {

void registerResources()
{
    // The pictures are compiled into this static library, whose parts reach a program only when
    // something refers to them: this call is that reference.
    static const bool registered = (registerPictureResources(), true);
    Q_UNUSED(registered);
}

QString file(const QString& name, const QPalette& palette)
{
    registerResources();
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
