#include "platform/sharedlibrary.h"
#include "platform/windows/widepath.h"

namespace platform {

QString sharedLibraryFileName(const QString& baseName, int majorVersion)
{
    return QStringLiteral("%1-%2.dll").arg(baseName).arg(majorVersion);
}

QByteArray pathForCLibrary(const QString& path)
{
    return path.toUtf8();
}

SharedLibrary::SharedLibrary(const QString& fileName)
{
    // The program's folder and the system's only: a library of that name in the current folder,
    // where a downloaded video may lie, is never loaded.
    const std::wstring name = fileName.toStdWString();
    HMODULE module =
        ::LoadLibraryExW(name.c_str(), nullptr,
                         LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
    if (!module) {
        m_error = fileName + QStringLiteral(": ") + windows::errorText(::GetLastError());
        return;
    }
    m_handle = reinterpret_cast<void*>(module);
}

void* SharedLibrary::symbol(const char* name) const
{
    return m_handle ? reinterpret_cast<void*>(
                          ::GetProcAddress(reinterpret_cast<HMODULE>(m_handle), name))
                    : nullptr;
}

} // namespace platform
