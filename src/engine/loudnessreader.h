#pragma once

#include "engine/loudness.h"

#include <QString>

#include <atomic>
#include <optional>

// Measures the loudness of a file's audioTrack-th audio stream (from 0) in-process: decoded
// with FFmpeg's libraries and run through LoudnessMeter, with no FFmpeg process to start.
// Nothing when the file cannot be read, has no such stream, its sound cannot be decoded or
// changes its rate or channels midway, or cancel turned true. With startUs and lengthUs, only
// that part of the stream counts (to the sample; lengthUs -1: to the end), the times counted as
// FFmpeg counts a part of an input, from the file's start.
std::optional<LoudnessMeasurement> measureLoudness(const QString& file, int audioTrack,
                                                   const std::atomic<bool>* cancel = nullptr,
                                                   qint64 startUs = 0, qint64 lengthUs = -1);
