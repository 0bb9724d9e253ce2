#pragma once

#include <QString>

namespace platform {

// Gives the file its new name in one step, replacing whatever file had that name: a reader
// sees the old file or the new one, never neither and never half of one. On failure, error
// gets the system's code. Both names must be on one file system.
bool renameReplacing(const QString& from, const QString& to, int* error);

} // namespace platform
