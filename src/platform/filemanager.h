#pragma once

#include <QStringList>

namespace platform {

// Asks the desktop's file manager to show the files selected in their folders. False when no
// file manager answered.
bool fileManagerShowItems(const QStringList& files);

// Asks the desktop's file manager to show the properties of the files. False when no file
// manager answered.
bool fileManagerShowItemProperties(const QStringList& files);

} // namespace platform
