/*
 * Finds the program's pictures among the compiled-in resources and turns them into icons and
 * pixmaps. Every entry point first registers the resources, which happens only once. path then
 * takes the dark variant when the palette is dark and that variant exists. On Windows a picture is
 * a folder of PNGs named by their size: iconAt adds each at its size, and pixmapAt picks the best
 * fit. Elsewhere a picture is one SVG file, loaded into an icon as it is or rendered into a
 * transparent image.
 */
#include "widgets/pictures.h"

#include "widgets/colourscheme.h"

#include <QGuiApplication>
#include <QImage>

#ifdef Q_OS_WIN
#include <QDir>
#include <QFileInfo>
#include <QList>
#include <QRegularExpression>
#else
#include <QFile>
#include <QPainter>
#include <QSvgRenderer>
#endif

// Registers resources.qrc. At global scope: the macro declares the resource's own function.
static void registerPictureResources()
{
    Q_INIT_RESOURCE(resources);
}

namespace {

#ifdef Q_OS_WIN

struct Drawing
{
    QString file;
    QSize size; // in pixels
};

// The PNGs the build drew of a picture, "<width>x<height>.png" in its folder.
QList<Drawing> drawingsOf(const QString& picturePath)
{
    static const QRegularExpression sizeName(QStringLiteral(R"(^(\d+)x(\d+)\.png$)"));
    QList<Drawing> drawings;
    const QDir folder(picturePath);
    // Names that do not match are skipped, so a folder without any gives an empty list, and with
    // it an empty icon or a null pixmap.
    for (const QString& name : folder.entryList({QStringLiteral("*.png")}, QDir::Files)) {
        const QRegularExpressionMatch match = sizeName.match(name);
        if (match.hasMatch())
            drawings.append({folder.filePath(name),
                             QSize(match.captured(1).toInt(), match.captured(2).toInt())});
    }
    return drawings;
}

bool exists(const QString& picturePath)
{
    // On Windows a picture is a folder, so it exists when the folder does.
    return QFileInfo(picturePath).isDir();
}

void addDrawings(QIcon& icon, const QString& picturePath, QIcon::Mode mode)
{
    for (const Drawing& drawing : drawingsOf(picturePath))
        icon.addFile(drawing.file, drawing.size, mode);
}

#else

bool exists(const QString& picturePath)
{
    return QFile::exists(picturePath + QStringLiteral(".svg"));
}

#endif

} // namespace

namespace Pictures {

void registerResources()
{
    // The pictures are compiled into this static library, whose parts reach a program only when
    // something refers to them: this call is that reference.
    static const bool registered = (registerPictureResources(), true);
    Q_UNUSED(registered);
}

QString path(const QString& name, const QPalette& palette)
{
    registerResources();
    // When no dark variant exists, the light picture is used even on a dark palette.
    if (isDarkPalette(palette)) {
        const QString variant = QStringLiteral(":/icons/dark/") + name;
        if (exists(variant))
            return variant;
    }
    return QStringLiteral(":/icons/") + name;
}

QString path(const QString& name)
{
    return path(name, QGuiApplication::palette());
}

QIcon icon(const QString& name, const QPalette& palette)
{
    return iconAt(path(name, palette));
}

QIcon icon(const QString& name)
{
    return icon(name, QGuiApplication::palette());
}

void addToIcon(QIcon& icon, const QString& name, QIcon::Mode mode)
{
#ifdef Q_OS_WIN
    addDrawings(icon, path(name), mode);
#else
    // An empty size leaves the SVG to serve every size.
    icon.addFile(path(name) + QStringLiteral(".svg"), QSize(), mode);
#endif
}

QIcon iconAt(const QString& picturePath)
{
    registerResources();
#ifdef Q_OS_WIN
    QIcon icon;
    addDrawings(icon, picturePath, QIcon::Normal);
    return icon;
#else
    return QIcon(picturePath + QStringLiteral(".svg"));
#endif
}

QPixmap pixmapAt(const QString& picturePath, const QSize& size, qreal ratio)
{
    registerResources();
#ifdef Q_OS_WIN
    // The drawing of that very size, else the smallest larger one scaled down, else the largest.
    const QSize wanted(qRound(size.width() * ratio), qRound(size.height() * ratio));
    const QList<Drawing> drawings = drawingsOf(picturePath);
    const Drawing* chosen = nullptr;
    for (const Drawing& drawing : drawings) {
        const bool covers =
            drawing.size.width() >= wanted.width() && drawing.size.height() >= wanted.height();
        const bool chosenCovers = chosen != nullptr && chosen->size.width() >= wanted.width() &&
                                  chosen->size.height() >= wanted.height();
        const qint64 area = qint64(drawing.size.width()) * drawing.size.height();
        const qint64 chosenArea =
            chosen == nullptr ? 0 : qint64(chosen->size.width()) * chosen->size.height();
        // The first drawing is always taken. A covering one replaces one that does not cover, or a
        // larger covering one. One that does not cover replaces only a smaller one that does not
        // cover either. For 24x24 from 16, 32 and 48: 16, then 32, which 48 does not replace, and
        // 32 is scaled down to 24.
        if (chosen == nullptr || (covers && (!chosenCovers || area < chosenArea)) ||
            (!covers && !chosenCovers && area > chosenArea))
            chosen = &drawing;
    }
    QImage image;
    if (chosen != nullptr && image.load(chosen->file) && image.size() != wanted)
        image = image.scaled(wanted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // No drawing, or a file that fails to load, gives a null pixmap.
    if (image.isNull())
        return {};
#else
    QImage image(size * ratio, QImage::Format_ARGB32_Premultiplied);
    // The image starts transparent, so wherever the SVG paints nothing stays see-through.
    image.fill(Qt::transparent);
    QSvgRenderer renderer(picturePath + QStringLiteral(".svg"));
    QPainter painter(&image);
    renderer.render(&painter);
    painter.end();
#endif
    // With the ratio set, the pixmap lays out at the requested size in device-independent pixels.
    image.setDevicePixelRatio(ratio);
    return QPixmap::fromImage(image);
}

} // namespace Pictures
