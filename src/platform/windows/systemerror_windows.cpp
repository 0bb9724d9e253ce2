#include "platform/systemerror.h"
#include "platform/windows/widepath.h"

namespace platform {

static_assert(kErrorNotFound == ERROR_FILE_NOT_FOUND);
static_assert(kErrorBadData == ERROR_INVALID_DATA);
static_assert(kErrorNameTaken == ERROR_FILE_EXISTS);
static_assert(kErrorTryAgain == ERROR_DELETE_PENDING);
static_assert(kErrorNoData == ERROR_RESOURCE_TYPE_NOT_FOUND);

QString systemErrorMessage(int code)
{
    // Every code of this layer is a GetLastError code on Windows, the named ones included.
    return windows::errorText(DWORD(code));
}

} // namespace platform
