#pragma once

#include <QString>

// Turns the letters A to Z into a to z and leaves every other character as it is, so that
// names compare the same way whatever the user's language.
QString asciiLowerCase(QString text);

// The folder path with a trailing slash, added only when missing.
QString withTrailingSlash(const QString& folder);

// The text without the blanks and control characters (codes up to 32) at either end.
QString trimControls(QStringView text);
