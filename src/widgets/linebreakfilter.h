#pragma once

#include <QString>

class QLineEdit;

// A one-line edit takes text without line breaks, however the text arrives (typed, pasted,
// dropped): each run of CR and LF becomes the replacement. A line break at either end is
// dropped.
void dropLineBreaks(QLineEdit* edit, const QString& replacement);

// The text with line breaks handled as above.
QString withoutLineBreaks(const QString& text, const QString& replacement);
