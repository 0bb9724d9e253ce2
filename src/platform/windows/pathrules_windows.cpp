#include "platform/pathrules.h"
#include "platform/windows/widepath.h"

#include <QStringList>

namespace platform {
namespace {

// Names the system keeps for devices, in any case and with any extension ("nul.txt" too).
bool isReservedName(QStringView name)
{
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    const QString stem = name.left(dot < 0 ? name.size() : dot).trimmed().toString().toUpper();
    static const QStringList fixed{QStringLiteral("CON"), QStringLiteral("PRN"),
                                   QStringLiteral("AUX"), QStringLiteral("NUL")};
    if (fixed.contains(stem))
        return true;
    // COM1 to COM9 and LPT1 to LPT9; the superscript digits ¹²³ count as digits too.
    if (stem.size() == 4 &&
        (stem.startsWith(QLatin1String("COM")) || stem.startsWith(QLatin1String("LPT")))) {
        const QChar digit = stem[3];
        return (digit >= QLatin1Char('1') && digit <= QLatin1Char('9')) || digit == QChar(0x00B9) ||
               digit == QChar(0x00B2) || digit == QChar(0x00B3);
    }
    return false;
}

} // namespace

bool hasInvalidPathCharacters(const QString& path)
{
    QStringView rest(path);
    // A drive ("C:") or the long-path and device prefixes may lead; they are not names.
    if (rest.startsWith(QLatin1String("\\\\?\\")) || rest.startsWith(QLatin1String("//?/")))
        rest = rest.mid(4);
    if (rest.size() >= 2 && rest[1] == QLatin1Char(':') && rest[0].isLetter() &&
        rest[0].unicode() < 128)
        rest = rest.mid(2);
    for (const QChar c : rest) {
        if (c.unicode() < 32)
            return true;
        switch (c.unicode()) {
        case '<':
        case '>':
        case ':':
        case '"':
        case '|':
        case '?':
        case '*':
            return true;
        default:
            break;
        }
    }
    for (const QStringView name : rest.split(QLatin1Char('/'))) {
        for (const QStringView part : name.split(QLatin1Char('\\'))) {
            if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String(".."))
                continue;
            // Windows drops a trailing dot or space silently: the name made is not the one asked.
            if (part.endsWith(QLatin1Char('.')) || part.endsWith(QLatin1Char(' ')))
                return true;
            if (isReservedName(part))
                return true;
        }
    }
    return false;
}

int maxFileNameLength(const QString& folder)
{
    // The root of the volume the folder is on; the file system tells its longest name.
    wchar_t root[MAX_PATH + 1] = {};
    DWORD longest = 0;
    if (::GetVolumePathNameW(windows::widePath(folder).c_str(), root, MAX_PATH) &&
        ::GetVolumeInformationW(root, nullptr, 0, nullptr, &longest, nullptr, nullptr, 0) &&
        longest > 0 && longest < 4096)
        return int(longest);
    return 255;
}

int fileNameLength(QStringView name)
{
    return int(name.size());
}

} // namespace platform
