#pragma once

#include <QString>

namespace platform {

// A shared library loaded when first needed rather than at the program's start, for libraries
// that are large to load and seldom used. Stays loaded until the program ends.
class SharedLibrary
{
public:
    // By its file name as the system's loader looks for it ("libz.so.1").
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
