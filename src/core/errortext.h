#pragma once

#include <QString>

// The text of the error box: the message, with a full stop added when its last character comes
// after the full stop in the character table (so "!" and ")" stay as they are, a letter does not).
QString errorBoxText(const QString& message);
