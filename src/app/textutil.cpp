/*
 * Two text helpers: lower-casing that changes only the letters A to Z, and a folder path made to
 * end in '/'.
 */
#include "textutil.h"

QString AsciiLowerCase(QString text)
{
    for (QChar& c : text) {
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() + ('a' - 'A'));
    }
    return text;
}

QString WithTrailingSlash(const QString& folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}
