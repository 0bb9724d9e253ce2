#include "engine/progressparser.h"

#include "engine/consolecommand.h"

#include <algorithm>

namespace {

bool isLineEnd(QChar c)
{
    return c == QLatin1Char('\n') || c == QLatin1Char('\r');
}

bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

// Reads the digits at pos onwards; false when there are none.
bool readDigits(QStringView text, qsizetype& pos, qint64& value, int* count = nullptr)
{
    const qsizetype start = pos;
    value = 0;
    // Past 15 digits the value is nonsense anyway; the cap keeps it from overflowing.
    while (pos < text.size() && text[pos].isDigit() && pos - start < 15)
        value = value * 10 + text[pos++].digitValue();
    if (count)
        *count = int(pos - start);
    return pos > start && (pos == text.size() || !text[pos].isDigit());
}

// "HH:MM:SS" with an optional fraction of a second and an optional minus sign, as FFmpeg
// writes times; the whole text must be such a time.
bool parseClock(QStringView text, qint64* us)
{
    qsizetype pos = 0;
    const bool negative = text.startsWith(QLatin1Char('-'));
    if (negative)
        ++pos;
    qint64 hours = 0;
    qint64 minutes = 0;
    qint64 seconds = 0;
    if (!readDigits(text, pos, hours) || pos >= text.size() || text[pos++] != QLatin1Char(':') ||
        !readDigits(text, pos, minutes) || pos >= text.size() || text[pos++] != QLatin1Char(':') ||
        !readDigits(text, pos, seconds))
        return false;
    // Nine digits a part hold any real time; longer parts would overflow the sum below.
    constexpr qint64 kMaxPart = 999999999;
    if (hours > kMaxPart || minutes > kMaxPart || seconds > kMaxPart)
        return false;
    qint64 micros = 0;
    if (pos < text.size()) {
        if (text[pos++] != QLatin1Char('.'))
            return false;
        qint64 fraction = 0;
        int digits = 0;
        if (!readDigits(text, pos, fraction, &digits) || pos != text.size())
            return false;
        // Only the first six places are microseconds.
        for (; digits > 6; --digits)
            fraction /= 10;
        for (; digits < 6; ++digits)
            fraction *= 10;
        micros = fraction;
    }
    const qint64 total = ((hours * 60 + minutes) * 60 + seconds) * 1000000 + micros;
    *us = negative ? -total : total;
    return true;
}

bool parseMicroseconds(QStringView text, qint64* us)
{
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    if (ok)
        *us = value;
    return ok;
}

// A line of FFmpeg's statistics ("size=  12kB time=..."; "frame= ..." with video) or of
// "-progress" (one "key=value").
bool isProgressLine(QStringView line)
{
    if (line.startsWith(QLatin1String("size=")) || line.startsWith(QLatin1String("frame=")))
        return true;
    const qsizetype equals = line.indexOf(QLatin1Char('='));
    if (equals <= 0)
        return false;
    for (const QChar c : line.left(equals)) {
        if (!(c.isDigit() || (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
              c == QLatin1Char('_')))
            return false;
    }
    return std::none_of(line.begin() + equals, line.end(), [](QChar c) { return c.isSpace(); });
}

const QLatin1String kCommencing("Commencing processing...");

// Lines that never say why a run failed.
bool isNoise(QStringView line)
{
    const QStringView text = line.trimmed();
    // FFmpeg's dumps of streams, metadata and its build are indented; its messages are not.
    if (text.isEmpty() || isBlank(line.front()))
        return true;
    if (isClosingLine(text) || text == kCommencing ||
        std::all_of(text.begin(), text.end(), [](QChar c) { return c == QLatin1Char('*'); }))
        return true;
    if (isProgressLine(text))
        return true;
    static const QLatin1String headers[] = {
        QLatin1String("ffmpeg version"),   QLatin1String("Input #"),
        QLatin1String("Output #"),         QLatin1String("Stream mapping:"),
        QLatin1String("Press [q]"),        QLatin1String("Conversion failed!"),
        QLatin1String("Exiting normally"), QLatin1String("To ignore this, add a trailing")};
    for (const QLatin1String& header : headers) {
        if (text.startsWith(header))
            return true;
    }
    // The closing summary of sizes, and the AAC encoder's closing figure.
    return text.contains(QLatin1String("muxing overhead")) || text.contains(QLatin1String("Qavg:"));
}

} // namespace

double progressFraction(qint64 mediaUs, qint64 durationUs)
{
    if (mediaUs < 0 || durationUs <= 0)
        return kUnknownFraction;
    return std::clamp(double(mediaUs) / double(durationUs), 0.0, 1.0);
}

qint64 sourceDuration(QStringView log)
{
    ProgressParser parser;
    parser.feed(log);
    parser.finish();
    return parser.durationUs();
}

QString lastErrorLine(QStringView log)
{
    qsizetype end = log.size();
    while (end >= 0) {
        qsizetype start = end;
        while (start > 0 && !isLineEnd(log[start - 1]))
            --start;
        const QStringView line = log.mid(start, end - start);
        // Before the opening marker stands the command, not FFmpeg's word.
        if (line == kCommencing)
            break;
        if (!isNoise(line))
            return line.trimmed().toString();
        end = start - 1;
    }
    return QString();
}

void ProgressParser::feed(QStringView text)
{
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!isLineEnd(text[i]))
            continue;
        if (m_partial.isEmpty()) {
            takeLine(text.mid(start, i - start));
        } else {
            m_partial += text.mid(start, i - start);
            takeLine(m_partial);
            m_partial.clear();
        }
        start = i + 1;
    }
    m_partial += text.mid(start);
}

void ProgressParser::finish()
{
    if (!m_partial.isEmpty())
        takeLine(m_partial);
    m_partial.clear();
}

void ProgressParser::takeLine(QStringView line)
{
    const QStringView text = line.trimmed();
    if (text.isEmpty())
        return;
    if (isProgressLine(text)) {
        takeProgress(text);
        return;
    }
    switch (m_section) {
    case InputSection::Before:
        if (line.startsWith(QLatin1String("Input #0,")))
            m_section = InputSection::Inside;
        break;
    case InputSection::Inside:
        if (text.startsWith(QLatin1String("Duration:"))) {
            QStringView value = text.mid(9).trimmed();
            value = value.left(value.indexOf(QLatin1Char(',')));
            qint64 us = 0;
            // "N/A": the source does not tell, and a guess would show a wrong fraction.
            if (parseClock(value, &us) && us > 0)
                m_durationUs = us;
            m_section = InputSection::After;
        } else if (text.startsWith(QLatin1String("Input #")) ||
                   text.startsWith(QLatin1String("Output #")) ||
                   text.startsWith(QLatin1String("Stream mapping:"))) {
            m_section = InputSection::After;
        }
        break;
    case InputSection::After:
        break;
    }
}

void ProgressParser::takeProgress(QStringView line)
{
    qsizetype pos = 0;
    while (pos < line.size()) {
        while (pos < line.size() && line[pos].isSpace())
            ++pos;
        const qsizetype keyStart = pos;
        while (pos < line.size() && !line[pos].isSpace() && line[pos] != QLatin1Char('='))
            ++pos;
        const QStringView key = line.mid(keyStart, pos - keyStart);
        if (pos >= line.size() || line[pos] != QLatin1Char('='))
            continue;
        ++pos;
        // The statistics pad their values: "speed=   8x", "bitrate=  64.2kbits/s".
        while (pos < line.size() && isBlank(line[pos]))
            ++pos;
        const qsizetype valueStart = pos;
        while (pos < line.size() && !line[pos].isSpace())
            ++pos;
        const QStringView value = line.mid(valueStart, pos - valueStart);

        qint64 us = 0;
        if (key == QLatin1String("out_time_us") || key == QLatin1String("out_time_ms")) {
            // Both are microseconds: "_ms" is a misnomer FFmpeg keeps for compatibility.
            if (parseMicroseconds(value, &us))
                m_mediaUs = std::max<qint64>(us, 0);
        } else if (key == QLatin1String("out_time") || key == QLatin1String("time")) {
            if (parseClock(value, &us))
                m_mediaUs = std::max<qint64>(us, 0);
        } else if (key == QLatin1String("speed")) {
            bool ok = false;
            const double speed =
                value.endsWith(QLatin1Char('x')) ? value.chopped(1).toDouble(&ok) : 0.0;
            m_speed = ok && speed > 0 ? speed : 0.0;
        } else if (key == QLatin1String("progress")) {
            m_ended = value == QLatin1String("end");
        }
    }
}

qint64 partDuration(const SourcePart& part, qint64 sourceDurationUs)
{
    const qint64 start = std::max<qint64>(0, part.startUs);
    if (sourceDurationUs == kUnknownTime)
        return part.lengthUs;
    const qint64 left = std::max<qint64>(0, sourceDurationUs - start);
    return part.lengthUs == kUnknownTime ? left
                                         : std::min(left, std::max<qint64>(0, part.lengthUs));
}
