/*
 * Keeps CR and LF out of one-line edits by giving the edit a validator. The validator rewrites the
 * text through withoutLineBreaks and keeps the cursor beside the same character.
 */
#include "widgets/linebreakfilter.h"

#include <QLineEdit>
#include <QValidator>

#include <algorithm>

namespace {

bool isLineBreak(QChar c)
{
    return c == QLatin1Char('\r') || c == QLatin1Char('\n');
}

// The edit applies what validate() makes of its text, so pasted line breaks never reach it.
class LineBreakValidator : public QValidator
{
public:
    LineBreakValidator(const QString& replacement, QObject* parent)
        : QValidator(parent), m_replacement(replacement)
    {}

    State validate(QString& input, int& pos) const override
    {
        // Text without a break is accepted untouched, and the cursor stays where it was.
        if (std::none_of(input.cbegin(), input.cend(), isLineBreak))
            return Acceptable;
        const QString before = input.left(pos);
        input = withoutLineBreaks(input, m_replacement);
        // The cursor moves to the length of the cleaned text before it, capped at the new text's
        // length.
        pos = int(qMin<qsizetype>(withoutLineBreaks(before, m_replacement).size(), input.size()));
        return Acceptable;
    }

private:
    QString m_replacement;
};

} // namespace

QString withoutLineBreaks(const QString& text, const QString& replacement)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isLineBreak(text[begin]))
        ++begin;
    while (end > begin && isLineBreak(text[end - 1]))
        --end;
    QString result;
    result.reserve(end - begin);
    for (qsizetype i = begin; i < end; ++i) {
        if (!isLineBreak(text[i])) {
            result += text[i];
        } else if (!isLineBreak(text[i - 1])) {
            result += replacement;
        }
    }
    return result;
}

void dropLineBreaks(QLineEdit* edit, const QString& replacement)
{
    // The edit is the validator's parent and owns it.
    edit->setValidator(new LineBreakValidator(replacement, edit));
}
