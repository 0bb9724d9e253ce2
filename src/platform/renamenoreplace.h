#pragma once

#include <QString>

namespace platform {

// Gives the file its new name unless something already has that name: an existing file,
// folder or link there is never replaced. On failure, error gets the system's code (kErrorNameTaken
// when the name is taken). Both names must be on one file system.
bool renameNoReplace(const QString& from, const QString& to, int* error);

} // namespace platform
