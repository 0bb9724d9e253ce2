#pragma once

#include "engine/loudness.h"

#include <array>
#include <cstddef>
#include <vector>

// Loudness of a programme after ITU-R BS.1770-4 and EBU R128 (Tech 3342 for the range), measured
// from its samples as they come: integrated loudness, loudness range and true peak, as FFmpeg's
// ebur128 filter reports them. The K-weighting is derived for the rate itself; the true peak is
// read 4x oversampled below 96 kHz, 2x below 192 kHz, from the samples alone above. No
// allocation per sample: a few values per 100 ms are kept for the gating.
class LoudnessMeter
{
public:
    // Channels weighted by their place in FFmpeg's default layout for that many channels:
    // 1.0 for the front ones, 1.41 for the surrounds, none for an LFE.
    LoudnessMeter(int sampleRate, int channels);
    // One weight per channel, for a layout known by its channels' names.
    LoudnessMeter(int sampleRate, std::vector<double> channelWeights);

    int sampleRate() const { return m_sampleRate; }
    int channels() const { return m_channels; }

    // frames × channels samples, interleaved, full scale at ±1.
    void add(const float* interleaved, std::size_t frames);

    // What has been measured so far. Below the absolute gate the programme counts as silent:
    // -70 LUFS, a range of 0.
    LoudnessMeasurement result() const;

    // BS.1770's weight of the channel at that place in FFmpeg's default layout.
    static double defaultChannelWeight(int index, int channels);

private:
    struct Biquad
    {
        double b0 = 0, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    };
    // One channel's filter states and its window of samples for the true peak.
    struct ChannelState
    {
        double preZ1 = 0, preZ2 = 0, rlbZ1 = 0, rlbZ2 = 0;
        std::vector<float> recent; // the interpolator's taps before the samples being added
        double peak = 0;           // the highest absolute value, sampled or interpolated
    };

    void finishSegment();
    void addTruePeak(ChannelState& state, const float* interleaved, int channel,
                     std::size_t frames);

    int m_sampleRate;
    int m_channels;
    std::vector<double> m_weights;
    Biquad m_pre;
    Biquad m_rlb;
    std::vector<ChannelState> m_states;
    // The true peak's interpolator: m_phases points between samples (none at high rates), each
    // made of m_taps samples, the coefficients phase after phase.
    int m_phases = 0;
    int m_taps = 1;
    std::vector<float> m_interpolator;
    double m_gainBound = 1; // how far a point can pass the largest sample it is made from

    // 100 ms segments: their weighted energies, the last 30 (3 s) kept in a ring.
    std::size_t m_segmentLength;
    std::size_t m_segmentFilled = 0;
    double m_segmentEnergy = 0;
    std::array<double, 30> m_recentSegments{};
    std::size_t m_segmentCount = 0;

    std::vector<double> m_blockPowers;     // 400 ms blocks above the absolute gate
    std::vector<double> m_shortTermPowers; // 3 s blocks above the absolute gate
    std::vector<float> m_scratch;          // a channel's window, reused from call to call
};
