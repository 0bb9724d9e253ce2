#pragma once

#include <QString>

namespace platform {

// The system's text for an error code (errno on POSIX).
QString systemErrorMessage(int code);

} // namespace platform
