#include "engine/audioparameters.h"

#include "core/textutil.h"

QString composeAudioParameters(const AudioChoice& choice)
{
    // Each join is stripped, so an empty part leaves no blank behind.
    const auto join = [](const QString& a, const QString& b) {
        return trimControls(QString(a + QLatin1Char(' ') + b));
    };
    return join(join(join(choice.channels, choice.bitrate), choice.samplingRate),
                choice.bitrateControl);
}
