#include "platform/renamereplacing.h"
#include "platform/windows/widepath.h"

namespace platform {

bool renameReplacing(const QString& from, const QString& to, int* error)
{
    // On one volume the name is swapped over in one step; write-through returns once the change
    // is on the disk.
    if (::MoveFileExW(windows::widePath(from).c_str(), windows::widePath(to).c_str(),
                      MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    if (error)
        *error = int(::GetLastError());
    return false;
}

} // namespace platform
