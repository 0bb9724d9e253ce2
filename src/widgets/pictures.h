#pragma once

#include <QIcon>
#include <QPalette>
#include <QString>

// The program's pictures by name: ":/icons/<name>.svg". A picture drawn in dark ink has a
// variant in light ink, ":/icons/dark/<name>.svg", which is taken on a dark palette so that the
// picture stays visible on a dark window.
namespace Pictures {

// Makes the pictures, which this library carries, available under ":/". Every function below
// does so first; code that opens a picture by its path (":/about/logo.svg") calls it before.
// Cheap after the first call, and safe from any thread.
void registerResources();

// The picture's file for a window of that palette.
QString file(const QString& name, const QPalette& palette);
// The same for the program's palette.
QString file(const QString& name);

QIcon icon(const QString& name, const QPalette& palette);
QIcon icon(const QString& name);

} // namespace Pictures
