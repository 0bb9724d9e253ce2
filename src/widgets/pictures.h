#pragma once

#include <QIcon>
#include <QPalette>
#include <QPixmap>
#include <QSize>
#include <QString>

// The program's pictures. A picture has a path under ":/" without extension, such as
// ":/about/logo"; an icon's is ":/icons/<name>". A picture drawn in dark ink has a variant in
// light ink, ":/icons/dark/<name>", which is taken on a dark palette so that the picture stays
// visible on a dark window.
//
// On Linux a picture is its SVG file, the path plus ".svg". On Windows, which has no SVG
// support here, the build draws each SVG into PNGs at the sizes the program shows it, the path
// being a folder of "<width>x<height>.png" files.
namespace Pictures {

// Makes the pictures, which this library carries, available under ":/". Every function below
// does so first. Cheap after the first call, and safe from any thread.
void registerResources();

// The icon's picture for a window of that palette: ":/icons/<name>" or its dark variant.
QString path(const QString& name, const QPalette& palette);
// The same for the program's palette.
QString path(const QString& name);

QIcon icon(const QString& name, const QPalette& palette);
QIcon icon(const QString& name);

// Adds the icon's picture (for the program's palette) to the icon for one mode, as a disabled
// look of its own.
void addToIcon(QIcon& icon, const QString& name, QIcon::Mode mode);

// The picture at a path as an icon.
QIcon iconAt(const QString& picturePath);

// The picture at a path drawn to fill a size in device-independent pixels, for a screen of that
// pixel ratio, so that it is never scaled up.
QPixmap pixmapAt(const QString& picturePath, const QSize& size, qreal ratio);

} // namespace Pictures
