#include "engine/audioparameters.h"

#include "core/textutil.h"

QString ComposeAudioParameters(const AudioChoice& choice)
{
    // Each join is stripped, so an empty part leaves no blank behind.
    const auto join = [](const QString& a, const QString& b) {
        return TrimControls(QString(a + QLatin1Char(' ') + b));
    };
    return join(join(join(choice.channels, choice.bitrate), choice.samplingRate), choice.control);
}
