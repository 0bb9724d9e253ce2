#pragma once

#include <QString>
#include <QStringList>

// The text a console program printed, with the runner's markers around it. Appending costs
// amortised constant time per piece, however long the log grows.
class ConsoleLog
{
public:
    // Puts the text on a line of its own after everything already in the log.
    void addLine(const QString& line);
    // Appends raw output as it came, with no line break added.
    void append(QStringView text);
    void clear() { m_text.clear(); }

    const QString& text() const { return m_text; }
    // The pieces of the text between line breaks; a final line break ends the last line.
    QStringList lines() const;

private:
    QString m_text;
};
