#pragma once

#include <QString>

// Whether the text looks like an e-mail address the feedback can carry: a name of letters,
// digits and "_.+-", an "@", and a host with at least one dot that ends in a letter or digit.
// Only ASCII letters count; the whole text must match, blanks included.
bool isValidEmailAddress(const QString& address);
