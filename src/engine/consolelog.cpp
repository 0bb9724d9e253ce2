/*
 * Keeps the log as one growing string, with marker lines placed on lines of their own.
 */
#include "engine/consolelog.h"

void ConsoleLog::addLine(const QString& line)
{
    if (!m_text.isEmpty() && !m_text.endsWith(QLatin1Char('\n')))
        m_text += QLatin1Char('\n');
    m_text += line;
    m_text += QLatin1Char('\n');
}

void ConsoleLog::append(QStringView text)
{
    m_text.append(text);
}

QStringList ConsoleLog::lines() const
{
    QStringList result = m_text.split(QLatin1Char('\n'));
    // A final line break would otherwise leave an empty last piece.
    if (!result.isEmpty() && result.last().isEmpty())
        result.removeLast();
    return result;
}
