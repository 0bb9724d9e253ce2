#pragma once

#include <QString>

#ifndef _WIN32
#include <cerrno>
#endif

namespace platform {

// Error codes here are the system's own: errno values on Linux, GetLastError codes on Windows.
// The conditions callers act on have names, so that neither numbering reaches past this layer.
#ifdef _WIN32
inline constexpr int kErrorNotFound = 2;   // ERROR_FILE_NOT_FOUND
inline constexpr int kErrorNoFolder = 3;   // ERROR_PATH_NOT_FOUND: a folder on the way is missing
inline constexpr int kErrorBadData = 13;   // ERROR_INVALID_DATA
inline constexpr int kErrorNameTaken = 80; // ERROR_FILE_EXISTS
inline constexpr int kErrorTryAgain = 303; // ERROR_DELETE_PENDING
inline constexpr int kErrorNoData = 1813;  // ERROR_RESOURCE_TYPE_NOT_FOUND
#else
inline constexpr int kErrorNotFound = ENOENT;
inline constexpr int kErrorNoFolder = ENOENT;
inline constexpr int kErrorBadData = EBADMSG;
inline constexpr int kErrorNameTaken = EEXIST;
inline constexpr int kErrorTryAgain = EAGAIN;
inline constexpr int kErrorNoData = ENODATA;
#endif

// The system's text for an error code of this layer.
QString systemErrorMessage(int code);

} // namespace platform
