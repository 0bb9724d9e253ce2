#pragma once

#include <QList>
#include <QString>

// What the audio encoder FFmpeg picks for an output format takes, as its library declares it.
struct EncoderCapabilities
{
    QString encoder;          // FFmpeg's name for it ("libopus"); empty when not known
    QList<int> sampleRates;   // in Hz, ascending; empty: any
    QList<int> channelCounts; // ascending; empty: any

    bool takesSampleRate(int hz) const;
    bool takesChannels(int count) const;
    // Why a sample rate or channel count is not offered: "libopus takes 8000, 12000, 16000,
    // 24000 and 48000 Hz".
    QString sampleRatesNote() const;
    QString channelsNote() const;
};

// The encoder FFmpeg chooses for an output with this extension ("mp3", "opus"), the way the
// ffmpeg program chooses it: the format's default audio codec, and that codec's first encoder
// that is not experimental. Nothing is known (and everything is taken) when FFmpeg's libraries
// cannot be loaded or the extension names no format.
EncoderCapabilities encoderCapabilities(const QString& extension);
