/*
 * Parses and prints the loudness choice, reads the loudness summary at the end of an FFmpeg log,
 * and turns the measurement into either a normalising gain or gain tags. normalisingGain takes a
 * target and the overshoot encoderOvershootDb gives for the output's extension, and limits the
 * gain by the true peak. withGain then puts that gain at the end of the arguments' audio filter
 * chain. filterChain, soundShapingArguments and encoderInputFilters rebuild, from the same
 * arguments, the chain the sound passed through when it was measured. EncoderShifts keeps a
 * decibel value per key.
 */
#include "engine/loudness.h"

#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace {

// These words are shared by parse and text, so a saved choice reads back as the same choice.
const QString kOff = QStringLiteral("off");
const QString kReplayGain = QStringLiteral("replaygain");

// These are the spellings of an audio filter option that filterChain and withGain recognise; a
// complex graph is not one of them (see usesComplexFilterGraph).
bool isFilterOption(const QString& argument)
{
    return argument == QLatin1String("-af") || argument == QLatin1String("-filter:a") ||
           argument == QLatin1String("-filter:a:0") || argument == QLatin1String("-filter");
}

// These are -ac and -ar in their plain, audio and first-audio-stream forms; encoderInputFilters
// turns their values into filters.
bool isShapingOption(const QString& argument)
{
    return argument == QLatin1String("-ac") || argument == QLatin1String("-ac:a") ||
           argument == QLatin1String("-ac:a:0") || argument == QLatin1String("-ar") ||
           argument == QLatin1String("-ar:a") || argument == QLatin1String("-ar:a:0");
}

// The number after the label in the summary's line, as "    I:         -27.4 LUFS".
std::optional<double> summaryValue(const QStringList& lines, const QString& label)
{
    // Only the first line starting with the label counts. parseLoudnessSummary passes only the
    // lines from the summary on, so lines before it are never matched.
    for (const QString& line : lines) {
        const QString trimmed = line.trimmed();
        if (!trimmed.startsWith(label))
            continue;
        const QStringList words =
            trimmed.mid(label.size()).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (words.isEmpty())
            return std::nullopt;
        // -inf is mapped to negative infinity here because the finiteness check below would refuse
        // it.
        if (words.first() == QLatin1String("-inf"))
            return -std::numeric_limits<double>::infinity();
        bool ok = false;
        const double value = words.first().toDouble(&ok);
        if (ok && std::isfinite(value))
            return value;
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace

std::optional<LoudnessChoice> LoudnessChoice::parse(const QString& text)
{
    // " ReplayGain " gives that mode. "-14" gives Normalise at -14 if it lies between
    // kLowestTarget and kHighestTarget. "-14 LUFS" is not a number and gives nullopt.
    const QString word = text.trimmed();
    LoudnessChoice choice;
    // The default-constructed choice is the one returned for off.
    if (word.compare(kOff, Qt::CaseInsensitive) == 0)
        return choice;
    if (word.compare(kReplayGain, Qt::CaseInsensitive) == 0) {
        choice.mode = Mode::ReplayGain;
        return choice;
    }
    bool ok = false;
    const double target = word.toDouble(&ok);
    if (!ok || !std::isfinite(target) || target < kLowestTarget || target > kHighestTarget)
        return std::nullopt;
    choice.mode = Mode::Normalise;
    choice.targetLufs = target;
    return choice;
}

QString LoudnessChoice::text() const
{
    switch (mode) {
    case Mode::Off:
        return kOff;
    case Mode::ReplayGain:
        return kReplayGain;
    case Mode::Normalise:
        // With QString::number's default six significant digits, -14 prints as "-14" and -16.5 as
        // "-16.5", and parse reads both back to the same value.
        return QString::number(targetLufs);
    }
    return kOff;
}

std::optional<LoudnessMeasurement> parseLoudnessSummary(QStringView log)
{
    // The last summary is used when the log holds more than one. If any of the three values is
    // missing or unreadable, the result is nullopt.
    const qsizetype summary = log.lastIndexOf(QLatin1String("Summary:"));
    if (summary < 0)
        return std::nullopt;
    const QStringList lines = log.mid(summary).toString().split(QLatin1Char('\n'));
    const std::optional<double> integrated = summaryValue(lines, QStringLiteral("I:"));
    const std::optional<double> range = summaryValue(lines, QStringLiteral("LRA:"));
    const std::optional<double> peak = summaryValue(lines, QStringLiteral("Peak:"));
    if (!integrated || !range || !peak)
        return std::nullopt;
    return LoudnessMeasurement{*integrated, *range, *peak};
}

double encoderOvershootDb(const QString& extension, bool copied)
{
    if (copied)
        return 0.0;
    const QString format = extension.toLower();
    // Case is ignored, so "FLAC" counts as lossless.
    for (const char* lossless : {"flac", "wav", "aiff"}) {
        if (format == QLatin1String(lossless))
            return 0.0;
    }
    // Sharp edges (clicks, a drum's attack) come back from a lossy encoder with ringing that
    // reaches up to about a decibel higher; more at low rates, which the arguments may ask for.
    return 1.5;
}

NormalisingGain normalisingGain(const LoudnessMeasurement& measured, double targetLufs,
                                double overshootDb)
{
    NormalisingGain gain;
    // BS.1770's absolute gate: below -70 LUFS there is nothing to measure.
    if (measured.integratedLufs <= LoudnessChoice::kLowestTarget) {
        gain.silent = true;
        return gain;
    }
    // Measuring -20 LUFS against a -14 target gives +6 dB. With a -3 dBTP true peak and 1.5 dB
    // overshoot, the gain may be at most the ceiling plus 1.5 dB; a smaller allowance replaces the
    // gain and sets heldBack.
    gain.gainDb = targetLufs - measured.integratedLufs;
    const double most = kTruePeakCeilingDbtp - overshootDb - measured.truePeakDbtp;
    // With a -inf peak nothing limits the gain.
    if (std::isfinite(measured.truePeakDbtp) && gain.gainDb > most) {
        gain.gainDb = most;
        gain.heldBack = true;
    }
    return gain;
}

GainTags gainTagsFor(const QString& extension)
{
    const QString format = extension.toLower();
    if (format == QLatin1String("opus"))
        return GainTags::Opus;
    for (const char* holding : {"mp3", "flac", "ogg", "m4a", "mka"}) {
        if (format == QLatin1String(holding))
            return GainTags::ReplayGain;
    }
    return GainTags::None;
}

QStringList gainTags(GainTags kind, const LoudnessMeasurement& measured)
{
    switch (kind) {
    case GainTags::ReplayGain: {
        // A true peak of -6 dBTP is written as 10^(-6/20) ≈ 0.501187; a -inf peak is written as 0.
        const double gain = kReplayGainReferenceLufs - measured.integratedLufs;
        const double peak = std::isfinite(measured.truePeakDbtp)
                                ? std::pow(10.0, measured.truePeakDbtp / 20.0)
                                : 0.0;
        return {QStringLiteral("REPLAYGAIN_TRACK_GAIN=%1 dB").arg(gain, 0, 'f', 2),
                QStringLiteral("REPLAYGAIN_TRACK_PEAK=%1").arg(peak, 0, 'f', 6)};
    }
    case GainTags::Opus: {
        // Q7.8 fixed point, relative to -23 LUFS.
        const double gain = kOpusReferenceLufs - measured.integratedLufs;
        // A +5 dB gain becomes 5 × 256 = 1280. The bound keeps the scaled value between -32768 and
        // 32765, inside a signed 16-bit range.
        const long value = std::lround(qBound(-128.0, gain, 127.99) * 256.0);
        return {QStringLiteral("R128_TRACK_GAIN=%1").arg(value)};
    }
    case GainTags::None:
        break;
    }
    return {};
}

QString gainText(double db)
{
    const QString number = QString::number(db, 'f', 1);
    // The sign is taken from the printed text. -0.04 prints as "-0.0" and keeps its minus with no
    // plus added, while 0.04 gives "+0.0 dB".
    return (db >= 0 && !number.startsWith(QLatin1Char('-')) ? QStringLiteral("+") : QString()) +
           number + QStringLiteral(" dB");
}

QString loudnessNote(const LoudnessMeasurement& measured, const QString& done)
{
    const QString peak = std::isfinite(measured.truePeakDbtp)
                             ? QString::number(measured.truePeakDbtp, 'f', 1)
                             : QStringLiteral("-inf");
    // -18.23 LUFS with a -1.04 dBTP peak and done "raised 4.2 dB" reads "-18.2 LUFS, peak -1.0
    // dBTP, raised 4.2 dB".
    QString note = QStringLiteral("%1 LUFS, peak %2 dBTP")
                       .arg(QString::number(measured.integratedLufs, 'f', 1), peak);
    if (!done.isEmpty())
        note += QStringLiteral(", ") + done;
    return note;
}

QStringList withGain(const QStringList& arguments, double gainDb)
{
    // The sound exactly as it was measured (the chain, then the rate and the channels done by
    // filters, as the measuring did them), then the gain.
    const QString shaped = encoderInputFilters(arguments);
    const QString chain = (shaped.isEmpty() ? QString() : shaped + QLatin1Char(',')) +
                          QStringLiteral("volume=%1dB").arg(gainDb, 0, 'f', 2);
    QStringList result = arguments;
    // The walk starts at the second-last word so every option it finds has a value after it.
    // Walking backwards finds the last filter option, the one filterChain reads. Its old chain is
    // already inside the new one, so it is replaced rather than applied twice.
    for (qsizetype i = result.size() - 2; i >= 0; --i) {
        if (isFilterOption(result[i])) {
            result[i + 1] = chain;
            return result;
        }
    }
    // [-ar, 44100] with +3 dB gains "-af aresample=44100,volume=3.00dB"; -ar also stays in the
    // arguments.
    result << QStringLiteral("-af") << chain;
    return result;
}

QStringList soundShapingArguments(const QStringList& arguments)
{
    QStringList shaping;
    // Each -ac or -ar is copied together with the word after it; a final option with no value is
    // left out.
    for (qsizetype i = 0; i + 1 < arguments.size(); ++i) {
        if (isShapingOption(arguments[i]))
            shaping << arguments[i] << arguments[i + 1];
    }
    return shaping;
}

QString encoderInputFilters(const QStringList& arguments)
{
    QStringList filters;
    const QString chain = filterChain(arguments);
    if (!chain.isEmpty())
        filters << chain;
    QString rate;
    QString channels;
    const QStringList shaping = soundShapingArguments(arguments);
    // A later -ar or -ac overrides an earlier one, because the loop keeps the last value.
    for (qsizetype i = 0; i + 1 < shaping.size(); i += 2) {
        if (shaping[i].startsWith(QLatin1String("-ar")))
            rate = shaping[i + 1];
        else
            channels = shaping[i + 1];
    }
    if (!rate.isEmpty())
        filters << QStringLiteral("aresample=") + rate;
    // FFmpeg's layout for a count of channels, which -ac converts to.
    static const char* const kLayouts[] = {"mono", "stereo", "3.0", "quad",
                                           "5.0",  "5.1",    "6.1", "7.1"};
    bool ok = false;
    const int count = channels.toInt(&ok);
    // Counts of 1 to 8 index the table above, so 2 gives stereo. Other counts, or a value that is
    // not a number, add no layout filter.
    if (ok && count >= 1 && count <= 8)
        filters << QStringLiteral("aformat=channel_layouts=") + QLatin1String(kLayouts[count - 1]);
    return filters.join(QLatin1Char(','));
}

QString filterChain(const QStringList& arguments)
{
    QString chain;
    // The last filter option wins. The result is empty when there is none.
    for (qsizetype i = 0; i + 1 < arguments.size(); ++i) {
        if (isFilterOption(arguments[i]))
            chain = arguments[i + 1];
    }
    return chain;
}

bool usesComplexFilterGraph(const QStringList& arguments)
{
    for (const QString& argument : arguments) {
        // A prefix match also catches suffixed and script forms such as -filter_complex_script,
        // and it checks every word, values included.
        if (argument.startsWith(QLatin1String("-filter_complex")) ||
            argument.startsWith(QLatin1String("-lavfi")) ||
            argument.startsWith(QLatin1String("-filter_script")) ||
            argument.startsWith(QLatin1String("-filter:a_script")))
            return true;
    }
    return false;
}

std::optional<double> EncoderShifts::shift(const QString& key) const
{
    // A key never recorded gives nullopt, so a recorded shift of 0 dB stays distinct from no
    // shift.
    const auto it = m_shifts.constFind(key);
    if (it == m_shifts.constEnd())
        return std::nullopt;
    return it.value();
}

void EncoderShifts::record(const QString& key, double shiftDb)
{
    m_shifts.insert(key, shiftDb);
}
