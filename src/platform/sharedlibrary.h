#pragma once

#include <QByteArray>
#include <QString>

namespace platform {

// The file name of a library from its base name and major version, as the system's loader
// looks for it: ("avutil", 57) is "libavutil.so.57" on Linux, "avutil-57.dll" on Windows.
QString sharedLibraryFileName(const QString& baseName, int majorVersion);

// A path in the form a C library that takes "char*" file names opens it by: the system's bytes
// on Linux, UTF-8 on Windows (where FFmpeg turns UTF-8 names into wide ones).
QByteArray pathForCLibrary(const QString& path);

// A shared library loaded when first needed rather than at the program's start, for libraries
// that are large to load and seldom used. Stays loaded until the program ends.
class SharedLibrary
{
public:
    // By its file name as the system's loader looks for it ("libz.so.1", "zlib1.dll"). On
    // Windows only the program's folder and the system's are searched, never the current one.
    explicit SharedLibrary(const QString& fileName);
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    bool isLoaded() const { return m_handle != nullptr; }
    // The address of the symbol, null when the library or the symbol is missing.
    void* symbol(const char* name) const;
    // Why loading failed, empty when it did not.
    const QString& error() const { return m_error; }

private:
    void* m_handle = nullptr;
    QString m_error;
};

} // namespace platform
