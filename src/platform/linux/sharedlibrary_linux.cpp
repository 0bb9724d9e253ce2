#include "platform/sharedlibrary.h"

#include <QFile>

#include <dlfcn.h>

namespace platform {

SharedLibrary::SharedLibrary(const QString& fileName)
{
    // Local: the library's names do not mix with the program's own.
    m_handle = ::dlopen(QFile::encodeName(fileName).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!m_handle)
        m_error = QString::fromLocal8Bit(::dlerror());
}

void* SharedLibrary::symbol(const char* name) const
{
    return m_handle ? ::dlsym(m_handle, name) : nullptr;
}

} // namespace platform
