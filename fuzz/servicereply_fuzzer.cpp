// The update check's reply as the web service, or anything pretending to be it, sends it: cut
// into lines and read for its tags and its result.

#include "fuzzsupport.h"
#include "service/servicereply.h"
#include "service/updaterules.h"

#include <cstdint>

namespace {

void checkTag(const QString& line, const QString& name)
{
    const QString value = tagValue(line, name);
    if (!value.isEmpty()) {
        const QString lower = name.toLower();
        FUZZ_CHECK(line == QLatin1Char('<') + lower + QLatin1Char('>') + value +
                               QStringLiteral("</") + lower + QLatin1Char('>'));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The body comes as UTF-8 unless the reply declares another charset.
    const QString reply = fromBytes(data, size);
    const QStringList lines = replyLines(reply);

    qsizetype total = 0;
    for (const QString& line : lines) {
        FUZZ_CHECK(!line.contains(QLatin1Char('\r')) && !line.contains(QLatin1Char('\n')) &&
                   !line.contains(QChar(0)));
        total += line.size();
    }
    FUZZ_CHECK(total + lines.size() <= reply.size() + 1);

    // What the update check reads of a reply.
    UpdateRules::replyReportsError(lines);
    UpdateRules::replyResultValid(lines);
    if (lines.size() >= 2) {
        checkTag(lines.at(0), QStringLiteral("version"));
        checkTag(lines.at(1), QStringLiteral("url"));
        UpdateRules::showsNotice(tagValue(lines.at(0), QStringLiteral("version")),
                                 QStringLiteral("2.4"), 1, QString(), QStringLiteral("1/2/26"), 1);
    }
    // Any tag name, taken from the first line, over the other lines.
    if (!lines.isEmpty()) {
        for (const QString& line : lines.mid(1))
            checkTag(line, lines.first());
    }
    return 0;
}
