#include "engine/loudnessmeter.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace {

constexpr double kPi = 3.14159265358979323846; // M_PI is not standard C++
constexpr double kAbsoluteGateLufs = -70.0;
constexpr double kIntegratedRelativeGateLu = -10.0;
constexpr double kRangeRelativeGateLu = -20.0;
constexpr double kRangeLowPercent = 10;
constexpr double kRangeHighPercent = 95;
constexpr double kSurroundWeight = 1.41;
constexpr std::size_t kBlockSegments = 4;      // 400 ms
constexpr std::size_t kShortTermSegments = 30; // 3 s

// The true peak's interpolator: a Kaiser-windowed sinc of 32 taps a phase whose band reaches 97 %
// of the way to half the rate, like the resampler FFmpeg's ebur128 reads its peaks through.
// BS.1770-4 Annex 2's shorter filter falls off earlier and reads programmes with much sound near
// the top of the band (full-scale white noise) most of a decibel lower.
constexpr int kSincTaps = 32;
constexpr double kSincCutoff = 0.97;
constexpr double kKaiserBeta = 9.0;

double besselI0(double x)
{
    double sum = 1, term = 1;
    for (int k = 1; k < 50; ++k) {
        term *= (x / (2 * k)) * (x / (2 * k));
        sum += term;
    }
    return sum;
}

// A Kaiser-windowed sinc that gives the point the fraction of a sample after the middle of its
// taps, tap 0 the newest sample; its gain at DC is one.
std::vector<float> sincPhase(double fraction)
{
    std::vector<double> taps(kSincTaps);
    const int middle = kSincTaps / 2 - 1;
    double sum = 0;
    for (int t = 0; t < kSincTaps; ++t) {
        const double x = (t - middle) - fraction;
        const double a = kPi * kSincCutoff * x;
        const double sinc = std::abs(a) < 1e-12 ? 1.0 : std::sin(a) / a;
        const double r = x / (kSincTaps / 2.0);
        const double window = besselI0(kKaiserBeta * std::sqrt(std::max(0.0, 1 - r * r)));
        taps[std::size_t(t)] = sinc * window;
        sum += taps[std::size_t(t)];
    }
    std::vector<float> phase;
    for (double tap : taps)
        phase.push_back(float(tap / sum));
    return phase;
}

double loudness(double power)
{
    return -0.691 + 10.0 * std::log10(power);
}

} // namespace

double LoudnessMeter::defaultChannelWeight(int index, int channels)
{
    // FFmpeg's default layouts: 5.0 is L R C Ls Rs, 5.1 and 7.1 put the LFE fourth, 7.0 has four
    // surrounds after the fronts. Up to four channels all are fronts (or a back centre).
    if (index < 3 || channels < 5)
        return 1.0;
    const bool withLfe = channels == 6 || channels == 8;
    if (withLfe && index == 3)
        return 0.0;
    return kSurroundWeight;
}

LoudnessMeter::LoudnessMeter(int sampleRate, int channels)
    : LoudnessMeter(sampleRate, [channels] {
          std::vector<double> weights;
          for (int i = 0; i < channels; ++i)
              weights.push_back(defaultChannelWeight(i, channels));
          return weights;
      }())
{}

LoudnessMeter::LoudnessMeter(int sampleRate, std::vector<double> channelWeights)
    : m_sampleRate(std::max(sampleRate, 1)), m_channels(int(channelWeights.size())),
      m_weights(std::move(channelWeights)), m_states(m_weights.size()),
      m_segmentLength(std::max<std::size_t>((std::size_t(m_sampleRate) + 5) / 10, 1))
{
    // The K-weighting's two stages, a high shelf and a high pass, derived for this rate from
    // their analogue prototypes as libebur128 does (at 48 kHz they are BS.1770's own numbers).
    const double rate = m_sampleRate;
    {
        const double f0 = 1681.974450955533;
        const double gainDb = 3.999843853973347;
        const double q = 0.7071752369554196;
        const double k = std::tan(kPi * f0 / rate);
        const double vh = std::pow(10.0, gainDb / 20.0);
        const double vb = std::pow(vh, 0.4996667741545416);
        const double a0 = 1.0 + k / q + k * k;
        m_pre.b0 = (vh + vb * k / q + k * k) / a0;
        m_pre.b1 = 2.0 * (k * k - vh) / a0;
        m_pre.b2 = (vh - vb * k / q + k * k) / a0;
        m_pre.a1 = 2.0 * (k * k - 1.0) / a0;
        m_pre.a2 = (1.0 - k / q + k * k) / a0;
    }
    {
        const double f0 = 38.13547087602444;
        const double q = 0.5003270373238773;
        const double k = std::tan(kPi * f0 / rate);
        const double a0 = 1.0 + k / q + k * k;
        m_rlb.b0 = 1.0;
        m_rlb.b1 = -2.0;
        m_rlb.b2 = 1.0;
        m_rlb.a1 = 2.0 * (k * k - 1.0) / a0;
        m_rlb.a2 = (1.0 - k / q + k * k) / a0;
    }
    // At high rates the samples already lie close together: fewer points between them, as
    // FFmpeg and libebur128 do.
    const int oversampling = m_sampleRate < 96000 ? 4 : m_sampleRate < 192000 ? 2 : 1;
    // The samples themselves count as they are; the phases make the points between them.
    m_taps = kSincTaps;
    for (int p = 1; p < oversampling; ++p) {
        const std::vector<float> phase = sincPhase(double(p) / oversampling);
        m_interpolator.insert(m_interpolator.end(), phase.begin(), phase.end());
    }
    m_phases = oversampling - 1;
    m_gainBound = 0;
    for (int p = 0; p < m_phases; ++p) {
        double sum = 0;
        for (int t = 0; t < m_taps; ++t)
            sum += std::abs(double(m_interpolator[std::size_t(p * m_taps + t)]));
        m_gainBound = std::max(m_gainBound, sum);
    }
    for (ChannelState& state : m_states)
        state.recent.assign(std::size_t(m_taps - 1), 0.0f);
}

void LoudnessMeter::add(const float* interleaved, std::size_t frames)
{
    if (m_channels == 0)
        return;
    for (int c = 0; c < m_channels; ++c)
        addTruePeak(m_states[std::size_t(c)], interleaved, c, frames);

    std::size_t done = 0;
    while (done < frames) {
        const std::size_t count = std::min(frames - done, m_segmentLength - m_segmentFilled);
        const float* start = interleaved + done * std::size_t(m_channels);
        for (int c = 0; c < m_channels; ++c) {
            const double weight = m_weights[std::size_t(c)];
            if (weight == 0.0)
                continue;
            ChannelState& s = m_states[std::size_t(c)];
            // Transposed direct form II, both stages in one pass.
            double p1 = s.preZ1, p2 = s.preZ2, r1 = s.rlbZ1, r2 = s.rlbZ2;
            double sum = 0;
            const float* x = start + c;
            for (std::size_t i = 0; i < count; ++i, x += m_channels) {
                const double in = *x;
                const double pre = m_pre.b0 * in + p1;
                p1 = m_pre.b1 * in - m_pre.a1 * pre + p2;
                p2 = m_pre.b2 * in - m_pre.a2 * pre;
                const double out = pre + r1;
                r1 = m_rlb.b1 * pre - m_rlb.a1 * out + r2;
                r2 = m_rlb.b2 * pre - m_rlb.a2 * out;
                sum += out * out;
            }
            s.preZ1 = p1;
            s.preZ2 = p2;
            s.rlbZ1 = r1;
            s.rlbZ2 = r2;
            m_segmentEnergy += weight * sum;
        }
        done += count;
        m_segmentFilled += count;
        if (m_segmentFilled == m_segmentLength)
            finishSegment();
    }
}

void LoudnessMeter::addTruePeak(ChannelState& state, const float* interleaved, int channel,
                                std::size_t frames)
{
    // The channel's samples after the taps kept from before, so that every point has its own.
    const std::size_t taps = std::size_t(m_taps);
    const std::size_t history = taps - 1;
    // Whole stretches only, so that the loops below have a fixed length and are vectorised;
    // the points made of the padding are never looked at.
    constexpr std::size_t kStretch = 256;
    const std::size_t padded = (frames + kStretch - 1) / kStretch * kStretch;
    m_scratch.resize(history + padded);
    std::copy(state.recent.begin(), state.recent.end(), m_scratch.begin());
    const float* x = interleaved + channel;
    for (std::size_t i = 0; i < frames; ++i, x += m_channels)
        m_scratch[history + i] = *x;
    std::fill(m_scratch.begin() + std::ptrdiff_t(history + frames), m_scratch.end(), 0.0f);

    const float* window = m_scratch.data();
    double peak = state.peak;
    float points[kStretch];
    for (std::size_t from = 0; from < frames; from += kStretch) {
        const std::size_t count = std::min(frames - from, kStretch);
        float largest = 0;
        for (std::size_t i = from; i < from + count + history; ++i)
            largest = std::max(largest, std::abs(window[i]));
        peak = std::max(peak, double(largest));
        // No point between these samples can pass what is already known: most of a steady
        // programme needs no interpolation at all.
        if (m_phases == 0 || double(largest) * m_gainBound <= peak)
            continue;
        for (int p = 0; p < m_phases; ++p) {
            const float* c = m_interpolator.data() + std::size_t(p) * taps;
            // Point i is made of samples i .. i + taps - 1 of the window, tap 0 the newest.
            std::fill(std::begin(points), std::end(points), 0.0f);
            for (std::size_t t = 0; t < taps; ++t) {
                const float tap = c[t];
                const float* w = window + from + history - t;
                for (std::size_t i = 0; i < kStretch; ++i)
                    points[i] += tap * w[i];
            }
            float highest = 0;
            for (std::size_t i = 0; i < count; ++i)
                highest = std::max(highest, std::abs(points[i]));
            peak = std::max(peak, double(highest));
        }
    }
    state.peak = peak;
    // The taps the next samples need.
    std::copy_n(m_scratch.begin() + std::ptrdiff_t(frames), history, state.recent.begin());
}

void LoudnessMeter::finishSegment()
{
    m_recentSegments[m_segmentCount % kShortTermSegments] = m_segmentEnergy;
    ++m_segmentCount;
    m_segmentEnergy = 0;
    m_segmentFilled = 0;
    const auto lastSegments = [this](std::size_t count) {
        double sum = 0;
        for (std::size_t i = 1; i <= count; ++i)
            sum += m_recentSegments[(m_segmentCount - i) % kShortTermSegments];
        return sum / double(count * m_segmentLength);
    };
    if (m_segmentCount >= kBlockSegments) {
        const double power = lastSegments(kBlockSegments);
        if (power > 0 && loudness(power) >= kAbsoluteGateLufs)
            m_blockPowers.push_back(power);
    }
    if (m_segmentCount >= kShortTermSegments) {
        const double power = lastSegments(kShortTermSegments);
        if (power > 0 && loudness(power) >= kAbsoluteGateLufs)
            m_shortTermPowers.push_back(power);
    }
}

LoudnessMeasurement LoudnessMeter::result() const
{
    LoudnessMeasurement measured;
    measured.integratedLufs = kAbsoluteGateLufs;
    measured.rangeLu = 0;

    if (!m_blockPowers.empty()) {
        const double mean = std::accumulate(m_blockPowers.begin(), m_blockPowers.end(), 0.0) /
                            double(m_blockPowers.size());
        const double gate = mean * std::pow(10.0, kIntegratedRelativeGateLu / 10.0);
        double sum = 0;
        std::size_t kept = 0;
        for (double power : m_blockPowers) {
            if (power >= gate) {
                sum += power;
                ++kept;
            }
        }
        if (kept > 0)
            measured.integratedLufs = std::max(kAbsoluteGateLufs, loudness(sum / double(kept)));
    }

    if (!m_shortTermPowers.empty()) {
        const double mean =
            std::accumulate(m_shortTermPowers.begin(), m_shortTermPowers.end(), 0.0) /
            double(m_shortTermPowers.size());
        const double gate = mean * std::pow(10.0, kRangeRelativeGateLu / 10.0);
        std::vector<double> kept;
        for (double power : m_shortTermPowers) {
            if (power >= gate)
                kept.push_back(loudness(power));
        }
        if (!kept.empty()) {
            std::sort(kept.begin(), kept.end());
            // The percentiles as FFmpeg takes them: the value that the rounded share of the
            // blocks reaches.
            const auto percentile = [&kept](double percent) {
                const auto reach = std::size_t(percent * double(kept.size()) / 100.0 + 0.5);
                return kept[std::max<std::size_t>(reach, 1) - 1];
            };
            measured.rangeLu = percentile(kRangeHighPercent) - percentile(kRangeLowPercent);
        }
    }

    double peak = 0;
    for (const ChannelState& state : m_states)
        peak = std::max(peak, state.peak);
    measured.truePeakDbtp =
        peak > 0 ? 20.0 * std::log10(peak) : -std::numeric_limits<double>::infinity();
    return measured;
}
