#include "service/systeminfo.h"

#include "core/apperror.h"
#include "platform/machineid.h"
#include "platform/userlocale.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QRegularExpression>
#include <QUuid>

namespace {

// Keys the hash so that the derived id means nothing outside this program and cannot be
// matched against the raw id another program sends.
constexpr char kMachineIdKey[] = "Tonewright machine id v1";

bool isHexDigits(const QByteArray& text)
{
    for (const char c : text) {
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!hex)
            return false;
    }
    return true;
}

} // namespace

QString formatOsDescription(const platform::OsInfo& info)
{
    return QStringLiteral("%1 (Version %2.%3, Build %4, %5)")
        .arg(info.releaseName)
        .arg(info.majorVersion)
        .arg(info.minorVersion)
        .arg(info.buildNumber)
        .arg(info.is64Bit ? QStringLiteral("64-bit Edition") : QStringLiteral("32-bit Edition"));
}

QString osDescription()
{
    return formatOsDescription(platform::readOsInfo());
}

QString localeTag(const QLocale& locale)
{
    const QString unknown = QStringLiteral("xx");
    const QString name = locale.name();
    if (locale.language() == QLocale::C || name == QLatin1String("C") ||
        name == QLatin1String("POSIX"))
        return unknown;
    // A language of two or three letters and a country of two letters or a UN region number.
    static const QRegularExpression shape(QStringLiteral("^([a-z]{2,3})_([A-Z]{2}|[0-9]{3})$"));
    const QRegularExpressionMatch match = shape.match(name);
    if (!match.hasMatch())
        return unknown;
    return match.captured(1) + QLatin1Char('-') + match.captured(2);
}

QString localeTag()
{
    // Qt names the locale the environment asks for whether or not the system has it; one the
    // system lacks is not the user's working locale.
    if (!platform::isUserLocaleInstalled())
        return QStringLiteral("xx");
    return localeTag(QLocale());
}

QString deriveMachineId(const QByteArray& systemId)
{
    if (systemId.size() != 32 || !isHexDigits(systemId))
        throw AppError(QStringLiteral(
            "The system's machine id cannot be used: the stored value is not text."));
    // The same id in either letter case gives the same result.
    const QByteArray digest = QMessageAuthenticationCode::hash(
        systemId.toLower(), QByteArray(kMachineIdKey), QCryptographicHash::Sha256);
    return QUuid::fromRfc4122(digest.left(16)).toString(QUuid::WithBraces).toUpper();
}

QString machineId()
{
    const QByteArray systemId = platform::readSystemMachineId();
    if (systemId.isEmpty())
        return {};
    return deriveMachineId(systemId);
}
