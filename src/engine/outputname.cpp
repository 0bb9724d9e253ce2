/*
 * Turns a template of brace fields into an output file name and answers which fields a template
 * uses. unknownOutputNameField scans it brace by brace and acts as the gate: expandOutputName
 * calls it first, so its own loop can count on every "{" having a "}" and every field being known.
 * fieldsOf runs the same scan but stops quietly at an open brace, so outputNameNeedsTags and
 * outputNameNamesChapter work on any text, sound or not. The field list is built on the first call
 * and shared after that.
 */
#include "engine/outputname.h"

#include <algorithm>

const QStringList& outputNameFields()
{
    // Built once, on the first call; every caller gets a reference to the same list.
    static const QStringList fields{
        QStringLiteral("name"),     QStringLiteral("title"),   QStringLiteral("artist"),
        QStringLiteral("album"),    QStringLiteral("date"),    QStringLiteral("track"),
        QStringLiteral("language"), QStringLiteral("chapter"), QStringLiteral("chapter_title"),
        QStringLiteral("folder"),   QStringLiteral("index")};
    return fields;
}

std::optional<QString> unknownOutputNameField(const QString& outputTemplate)
{
    qsizetype at = 0;
    while ((at = outputTemplate.indexOf(QLatin1Char('{'), at)) >= 0) {
        const qsizetype end = outputTemplate.indexOf(QLatin1Char('}'), at + 1);
        // A "{" with no "}" after it is reported as "{": "{artist - x" gives "{". A brace inside a
        // field is part of its name, so "{a{b}" reports "a{b".
        if (end < 0)
            return QStringLiteral("{");
        const QString field = outputTemplate.mid(at + 1, end - at - 1);
        if (!outputNameFields().contains(field))
            return field;
        at = end + 1;
    }
    return std::nullopt;
}

namespace {

// The fields named by a sound template, in order.
QStringList fieldsOf(const QString& outputTemplate)
{
    QStringList fields;
    qsizetype at = 0;
    while ((at = outputTemplate.indexOf(QLatin1Char('{'), at)) >= 0) {
        const qsizetype end = outputTemplate.indexOf(QLatin1Char('}'), at + 1);
        if (end < 0)
            break;
        fields << outputTemplate.mid(at + 1, end - at - 1);
        at = end + 1;
    }
    return fields;
}

} // namespace

std::optional<QString> expandOutputName(const QString& outputTemplate,
                                        const QHash<QString, QString>& values)
{
    // The gate means a "}" always follows each "{" below, so close is never -1.
    if (outputTemplate.trimmed().isEmpty() || unknownOutputNameField(outputTemplate))
        return std::nullopt;
    QString name;
    qsizetype at = 0;
    for (;;) {
        const qsizetype open = outputTemplate.indexOf(QLatin1Char('{'), at);
        // With no brace left, mid(at, -1) takes the rest of the template.
        name += outputTemplate.mid(at, open < 0 ? -1 : open - at);
        if (open < 0)
            break;
        const qsizetype close = outputTemplate.indexOf(QLatin1Char('}'), open + 1);
        const QString value = values.value(outputTemplate.mid(open + 1, close - open - 1));
        // A field missing from values reads as an empty string, so missing and blank values are
        // refused alike.
        if (value.trimmed().isEmpty())
            return std::nullopt;
        name += value;
        at = close + 1;
    }
    QString cleaned;
    // "AC/DC" becomes "AC-DC": a slash would make a folder out of the name.
    for (const QChar c : name) {
        if (c == QLatin1Char('/'))
            cleaned += QLatin1Char('-');
        else if (c.unicode() < 32 || c.unicode() == 127 || c.category() == QChar::Other_Control)
            cleaned += QLatin1Char(' ');
        else
            cleaned += c;
    }
    // Leading dots and blanks go first, then trimmed() also drops trailing blanks: "..hidden "
    // becomes "hidden", and "..." leaves nothing.
    qsizetype first = 0;
    while (first < cleaned.size() &&
           (cleaned[first] == QLatin1Char('.') || cleaned[first].isSpace()))
        ++first;
    cleaned = cleaned.mid(first).trimmed();
    if (cleaned.isEmpty())
        return std::nullopt;
    return cleaned;
}

bool outputNameNeedsTags(const QString& outputTemplate)
{
    // Fields that come from the source's path or its place in the batch, not from its tags.
    static const QStringList own{QStringLiteral("name"), QStringLiteral("folder"),
                                 QStringLiteral("index")};
    const QStringList fields = fieldsOf(outputTemplate);
    // Any other field counts, unknown ones included; an empty template needs no tags.
    return std::any_of(fields.begin(), fields.end(),
                       [](const QString& field) { return !own.contains(field); });
}

bool outputNameNamesChapter(const QString& outputTemplate)
{
    const QStringList fields = fieldsOf(outputTemplate);
    return fields.contains(QStringLiteral("chapter")) ||
           fields.contains(QStringLiteral("chapter_title"));
}
