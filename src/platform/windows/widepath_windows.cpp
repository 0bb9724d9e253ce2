#include "platform/windows/widepath.h"

#include <QDir>
#include <QFileInfo>

namespace platform::windows {

std::wstring widePath(const QString& path)
{
    if (path.isEmpty())
        return {};
    // Already in the long form, or a device: left as it is.
    const QString given = QDir::toNativeSeparators(path);
    if (given.startsWith(QLatin1String("\\\\?\\")) || given.startsWith(QLatin1String("\\\\.\\")))
        return given.toStdWString();
    QString native = QDir::toNativeSeparators(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    // A folder's limit is 248 (room for an 8.3 name); below that nothing needs the prefix.
    if (native.size() >= 248) {
        if (native.startsWith(QLatin1String("\\\\")))
            native = QStringLiteral("\\\\?\\UNC\\") + native.mid(2);
        else
            native = QStringLiteral("\\\\?\\") + native;
    }
    return native.toStdWString();
}

QString errorText(DWORD code)
{
    wchar_t* buffer = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    QString text;
    if (length > 0 && buffer)
        text = QString::fromWCharArray(buffer, int(length)).trimmed();
    if (buffer)
        ::LocalFree(buffer);
    return text.isEmpty() ? QStringLiteral("Unknown error %1").arg(code) : text;
}

} // namespace platform::windows
