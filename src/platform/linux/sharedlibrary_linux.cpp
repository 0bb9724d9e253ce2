/*
 * Loads libraries with dlopen and looks symbols up with dlsym; a failed load leaves the handle
 * null and keeps dlerror's text.
 */
#include "platform/sharedlibrary.h"

#include <QFile>

#include <dlfcn.h>

namespace platform {

QString sharedLibraryFileName(const QString& baseName, int majorVersion)
{
    // ("z", 1) gives "libz.so.1".
    return QStringLiteral("lib%1.so.%2").arg(baseName).arg(majorVersion);
}

QByteArray pathForCLibrary(const QString& path)
{
    return QFile::encodeName(path);
}

SharedLibrary::SharedLibrary(const QString& fileName)
{
    // Local: the library's names do not mix with the program's own.
    m_handle = ::dlopen(pathForCLibrary(fileName).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!m_handle)
        m_error = QString::fromLocal8Bit(::dlerror());
}

void* SharedLibrary::symbol(const char* name) const
{
    // A library that failed to load yields null without calling dlsym.
    return m_handle ? ::dlsym(m_handle, name) : nullptr;
}

} // namespace platform
