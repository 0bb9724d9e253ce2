#include "platform/renamenoreplace.h"
#include "platform/systemerror.h"
#include "platform/windows/widepath.h"

namespace platform {

bool renameNoReplace(const QString& from, const QString& to, int* error)
{
    // Without MOVEFILE_REPLACE_EXISTING the move refuses any name that is there, whatever it is.
    if (::MoveFileExW(windows::widePath(from).c_str(), windows::widePath(to).c_str(),
                      MOVEFILE_WRITE_THROUGH))
        return true;
    const DWORD code = ::GetLastError();
    if (error) {
        // Files answer ERROR_ALREADY_EXISTS, some file systems ERROR_FILE_EXISTS: one meaning.
        *error = code == ERROR_ALREADY_EXISTS ? kErrorNameTaken : int(code);
    }
    return false;
}

} // namespace platform
