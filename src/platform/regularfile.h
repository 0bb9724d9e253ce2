#pragma once

class QFile;
class QString;

namespace platform {

enum class OpenResult
{
    Opened,
    NotRegular, // a FIFO, a device or a folder is there now
    Failed
};

// Opens the file (by its name) for reading without ever waiting on it: should a FIFO or a
// device have taken the place of a regular file seen a moment ago, nothing blocks and
// NotRegular comes back. On failure, reason gets the system's text.
OpenResult openRegularFileForReading(QFile& file, QString* reason);

} // namespace platform
