#include "platform/pathrules.h"

#include <QFile>

#include <unistd.h>

namespace platform {

bool hasInvalidPathCharacters(const QString& path)
{
    // Linux names take every character but the zero one; line breaks, tabs and the other
    // control characters are refused all the same, as nobody types them into a folder name.
    for (const QChar c : path) {
        if (c.unicode() < 32)
            return true;
    }
    return false;
}

int maxFileNameLength(const QString& folder)
{
    const long limit = ::pathconf(QFile::encodeName(folder).constData(), _PC_NAME_MAX);
    return limit > 0 && limit < 4096 ? int(limit) : 255;
}

int fileNameLength(QStringView name)
{
    return int(name.toUtf8().size());
}

} // namespace platform
