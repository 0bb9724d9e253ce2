#include "platform/systemerror.h"

#include <cstring>

namespace platform {

QString systemErrorMessage(int code)
{
    char buffer[256] = {};
    // GNU strerror_r may return a static string instead of filling the buffer.
    const char* text = strerror_r(code, buffer, sizeof buffer);
    return QString::fromLocal8Bit(text);
}

} // namespace platform
