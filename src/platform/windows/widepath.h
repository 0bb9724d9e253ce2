#pragma once

// Helpers of the Windows sources of the platform layer; nothing outside src/platform/windows
// includes this.

#include <QString>

#include <string>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace platform::windows {

// The path as the wide-character file APIs take it: absolute, with backslashes, and with the
// "\\?\" prefix when it is longer than the classic limit of 260 characters, so that long paths
// open too.
std::wstring widePath(const QString& path);

// The text of a GetLastError code, without the line break Windows ends it with.
QString errorText(DWORD code);

// Closes a handle when it goes out of scope.
class HandleCloser
{
public:
    explicit HandleCloser(HANDLE handle) : m_handle(handle) {}
    ~HandleCloser()
    {
        if (m_handle && m_handle != INVALID_HANDLE_VALUE)
            ::CloseHandle(m_handle);
    }
    HandleCloser(const HandleCloser&) = delete;
    HandleCloser& operator=(const HandleCloser&) = delete;

    HANDLE get() const { return m_handle; }
    bool isValid() const { return m_handle && m_handle != INVALID_HANDLE_VALUE; }

private:
    HANDLE m_handle;
};

} // namespace platform::windows
