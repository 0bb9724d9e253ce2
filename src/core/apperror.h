#pragma once

#include <QString>

#include <stdexcept>

// The program's error type. Handlers raise it; the main window's handler guard shows it in the
// error box (guarded() in widgets/messageboxes.h).
class AppError : public std::runtime_error
{
public:
    explicit AppError(const QString& message)
        : std::runtime_error(message.toStdString()), m_message(message)
    {}
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

// An error reported by the operating system, carrying its code and its text.
class SystemError : public AppError
{
public:
    SystemError(int code, const QString& systemMessage)
        : AppError(QStringLiteral("System Error. Code: %1.\n%2").arg(code).arg(systemMessage)),
          m_code(code)
    {}
    int code() const { return m_code; }

private:
    int m_code;
};
