#pragma once

#include <QString>

// A reversible scrambling that keeps a stored address from being readable as plain text.
// Not encryption: it hides, it does not protect.

// The text's UTF-8 bytes, each mixed with a running key, as upper-case hexadecimal (two digits
// a byte). Empty for empty text.
QString scramble(const QString& text);

// The reverse of scramble. Hexadecimal digits in either letter case; an odd last digit is
// ignored; empty for any pair that is not hexadecimal.
QString unscramble(const QString& hex);
