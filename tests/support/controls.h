#pragma once

#include <QObject>
#include <QString>

#include <memory>

// A window's control found by its object name, as a user finds it by its place and caption:
// window tests reach controls this way rather than through the window's members.
template <typename T>
T* control(const QObject* window, const char* objectName)
{
    return window->findChild<T*>(QLatin1String(objectName));
}

template <typename T, typename Window>
T* control(const std::unique_ptr<Window>& window, const char* objectName)
{
    return control<T>(window.get(), objectName);
}
