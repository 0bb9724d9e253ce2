#include "service/emailaddress.h"

#include <QRegularExpression>

bool isValidEmailAddress(const QString& address)
{
    // After the range "0-9" a hyphen cannot start another range, so the last class reads as
    // letters, digits, "-" and ".". "\z" is the very end of the text, where "$" would also
    // match before a final line break. Compiled once; matching from several threads is safe.
    static const QRegularExpression pattern(
        QStringLiteral(R"(^[a-zA-Z0-9_.+-]+@[a-zA-Z0-9-]+\.[a-zA-Z0-9-.]*[a-zA-Z0-9]+\z)"));
    return pattern.match(address).hasMatch();
}
