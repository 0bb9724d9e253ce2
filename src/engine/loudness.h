#pragma once

#include "engine/conversionresult.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <memory>
#include <optional>

// What the user asked of the outputs' loudness.
struct LoudnessChoice
{
    enum class Mode
    {
        Off,
        Normalise,  // one linear gain to reach the target
        ReplayGain, // the samples untouched, the gain written as tags
    };
    Mode mode = Mode::Off;
    double targetLufs = -23.0; // for Normalise

    static constexpr double kLowestTarget = -70.0;
    static constexpr double kHighestTarget = -5.0;

    // "off", "replaygain" (letter case aside) or a target in LUFS from -70 to -5 ("-18",
    // "-23.5"); nothing for anything else.
    static std::optional<LoudnessChoice> parse(const QString& text);
    // As stored and as --loudness takes it: "off", "replaygain", "-16".
    QString text() const;
    bool isOn() const { return mode != Mode::Off; }
};

// What FFmpeg's ebur128 filter measured (ITU-R BS.1770 / EBU R128).
struct LoudnessMeasurement
{
    double integratedLufs = 0;
    double rangeLu = 0;
    double truePeakDbtp = 0; // -inf for silence
};

// The summary ebur128 writes at the end of a run; nothing when the log holds none.
std::optional<LoudnessMeasurement> parseLoudnessSummary(QStringView log);

// The highest true peak an output may reach.
inline constexpr double kTruePeakCeilingDbtp = -1.0;
// ReplayGain's reference level, and Opus's (RFC 7845, R128_TRACK_GAIN).
inline constexpr double kReplayGainReferenceLufs = -18.0;
inline constexpr double kOpusReferenceLufs = -23.0;

// How much a lossy encoder may raise the true peak above that of what it was given: its
// filters and quantisation ring around sharp edges. The gain keeps that much below the ceiling.
double encoderOvershootDb(const QString& extension, bool copied);

// The one linear gain that brings the measured loudness to the target, lowered where the true
// peak would pass the ceiling less the overshoot allowed for. Nothing is raised out of silence.
struct NormalisingGain
{
    double gainDb = 0;
    bool heldBack = false; // the peak ceiling kept the output below the target
    bool silent = false;   // nothing loud enough to measure: no gain
};
NormalisingGain normalisingGain(const LoudnessMeasurement& measured, double targetLufs,
                                double overshootDb);

// How a format holds a track's gain as tags, by its extension.
enum class GainTags
{
    ReplayGain, // REPLAYGAIN_TRACK_GAIN and REPLAYGAIN_TRACK_PEAK
    Opus,       // R128_TRACK_GAIN
    None,
};
GainTags gainTagsFor(const QString& extension);
// The tags, as FFmpeg's -metadata takes them ("REPLAYGAIN_TRACK_GAIN=-3.21 dB").
QStringList gainTags(GainTags kind, const LoudnessMeasurement& measured);

// What was measured and done, for the row's tooltip, the log and the headless line:
// "-27.4 LUFS, peak -6.1 dBTP, gain +11.4 dB" and "..., held back by the peak ceiling".
QString loudnessNote(const LoudnessMeasurement& measured, const QString& done);
QString gainText(double db); // "+11.4 dB", "-3.2 dB"

// The audio arguments with the gain added to their filter chain (-af, -filter:a, -filter), or
// with a chain of its own when they have none. The rate and channels they ask for are made by
// filters before the gain, as the measuring made them, so that what was measured is what the
// gain applies to.
QStringList withGain(const QStringList& arguments, double gainDb);
// What of the audio arguments shapes the sound that reaches the encoder: the channels and the
// rate (-ac, -ar), as the options they are.
QStringList soundShapingArguments(const QStringList& arguments);
// The filters that make the sound as it reaches the encoder: the arguments' own chain, then the
// rate and the channels they ask for, as FFmpeg converts them after the chain. Empty when the
// arguments change nothing.
QString encoderInputFilters(const QStringList& arguments);
// Whether the arguments use a filter graph of their own, where no single chain takes the gain.
bool usesComplexFilterGraph(const QStringList& arguments);
// The filter chain of the arguments, empty when there is none.
QString filterChain(const QStringList& arguments);

class LoudnessPrefetch;

// What encoding did to the loudness of a batch's earlier outputs, by format and arguments: the
// next output's gain allows for it beforehand, so that it rarely has to be made twice. Used from
// the event loop's thread only.
class EncoderShifts
{
public:
    // In dB: the encoded output's loudness less what went into the encoder.
    std::optional<double> shift(const QString& key) const;
    void record(const QString& key, double shiftDb);

private:
    QHash<QString, double> m_shifts;
};

// What a measuring step hands to the conversion after it: the measurement, or why there is none.
struct LoudnessWork
{
    LoudnessChoice choice;
    std::shared_ptr<EncoderShifts> shifts; // the batch's; none: nothing is learnt
    // The batch's measuring ahead; none: each source is measured in its turn.
    std::shared_ptr<LoudnessPrefetch> prefetch;
    std::optional<LoudnessMeasurement> measured;
    ConversionStatus failure = ConversionStatus::Failed; // when nothing was measured
    QString reason;
};
