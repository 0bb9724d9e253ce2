#pragma once

#include <QString>
#include <QStringList>

// The lines of a reply: a line ends at CR LF, LF or a lone CR; a final line break adds no
// empty line; a NUL character ends the text.
QStringList replyLines(const QString& reply);

// The value of a line made of exactly "<name>value</name>" (name in lower case, compared
// case-sensitively, nothing around the tags); empty text otherwise.
QString tagValue(const QString& line, const QString& name);
