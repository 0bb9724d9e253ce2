#include "platform/renamereplacing.h"

#include <QFile>

#include <cerrno>
#include <cstdio>

namespace platform {

bool renameReplacing(const QString& from, const QString& to, int* error)
{
    // rename(2) swaps the name over atomically.
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
        return true;
    if (error)
        *error = errno;
    return false;
}

} // namespace platform
