#include "engine/outputname.h"

const QStringList& outputNameFields()
{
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
        if (end < 0)
            return QStringLiteral("{");
        const QString field = outputTemplate.mid(at + 1, end - at - 1);
        if (!outputNameFields().contains(field))
            return field;
        at = end + 1;
    }
    return std::nullopt;
}
