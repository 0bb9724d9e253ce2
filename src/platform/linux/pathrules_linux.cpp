#include "pathrules.h"

namespace platform {

bool hasInvalidPathCharacters(const QString& path)
{
    // Linux names take every character but the zero one.
    return path.contains(QChar(0));
}

} // namespace platform
