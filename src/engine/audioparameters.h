#pragma once

#include <QString>

// What the user picked in each group of the audio settings window, as FFmpeg argument text;
// an empty part stands for "Auto" and leaves the choice to FFmpeg.
struct AudioChoice
{
    QString channels;
    QString bitrate;
    QString samplingRate;
    QString bitrateControl;
};

// The FFmpeg parameters for the choice: channels, bitrate, sampling rate and bitrate control,
// in that order, one blank between the parts present.
QString composeAudioParameters(const AudioChoice& choice);
