/*
 * Splits a reply into lines and reads the value framed by one lower-case tag on a line, all in
 * plain string steps with no parser.
 */
#include "service/servicereply.h"

QStringList replyLines(const QString& reply)
{
    QStringView text(reply);
    // Text after a NUL is dropped: "a\0b" yields only "a".
    const qsizetype nul = text.indexOf(QChar(0));
    if (nul >= 0)
        text = text.left(nul);

    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            continue;
        lines += text.mid(start, i - start).toString();
        // CR LF counts as one break: "a\r\nb" gives two lines, "a\r\rb" gives three with an empty
        // middle one.
        if (c == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    // A trailing break leaves start at the end, so no empty last line is added.
    if (start < text.size())
        lines += text.mid(start).toString();
    return lines;
}

QString tagValue(const QString& line, const QString& name)
{
    if (line.isEmpty() || name.isEmpty())
        return {};
    const QString lowerName = name.toLower();
    const QString opening = QLatin1Char('<') + lowerName + QLatin1Char('>');
    const QString closing = QStringLiteral("</") + lowerName + QLatin1Char('>');
    // A line shorter than the two tags together holds no value.
    if (line.size() < opening.size() + closing.size() || !line.startsWith(opening) ||
        !line.endsWith(closing))
        return {};
    // For "<v>42</v>" and name "v": opening is 3 characters and closing 4, so mid(3, 9 - 3 - 4)
    // gives "42". The line is not lowered, so "<V>42</V>" gives empty text.
    return line.mid(opening.size(), line.size() - opening.size() - closing.size());
}
