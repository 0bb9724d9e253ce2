#include "engine/conversionplan.h"

#include "engine/ffmpeginvocation.h"
#include "engine/measureloudnessstep.h"
#include "engine/outputnaming.h"
#include "engine/readstreamsstep.h"

const QStringList& conversionProfiles()
{
    static const QStringList profiles{
        QStringLiteral("MP3"), QStringLiteral("WMA"),  QStringLiteral("FLAC"),
        QStringLiteral("WAV"), QStringLiteral("AIFF"), QStringLiteral("AAC"),
        QStringLiteral("M4A"), QStringLiteral("OGG"),  QStringLiteral("OPUS"),
        QStringLiteral("AC3"), QStringLiteral("EAC3"), kOriginalProfile};
    return profiles;
}

bool isOriginalProfile(const QString& profile)
{
    return profile == kOriginalProfile;
}

OutputPlan planConversion(const ConversionChoice& choice, const QString& source,
                          const AudioStreams* streams, const QSet<QString>& reserved)
{
    OutputPlan plan;
    const bool original = isOriginalProfile(choice.profile);
    if ((original || choice.allTracks) && !streams) {
        plan.needsStreams = true;
        return plan;
    }
    const QStringList codecs = streams ? streams->codecs : QStringList();
    // An unreadable source, or one without sound, still gets one try: FFmpeg then says why.
    const int tracks = choice.allTracks ? qMax(1, int(codecs.size())) : 1;
    QSet<QString> taken = reserved;
    for (int track = 0; track < tracks; ++track) {
        const QString extension = !original
                                      ? choice.profile
                                      : (track < codecs.size() ? containerForCodec(codecs[track])
                                                               : QStringLiteral("mka"));
        // With several tracks every name says its track, so that none passes for the only one.
        const QString label = tracks > 1 ? QStringLiteral(" (track %1)").arg(track + 1) : QString();
        const QString wanted =
            labelledFileName(outputPathFor(choice.destination, source, extension), label);
        ConversionRequest request;
        request.source = source;
        request.output = uniqueFileName(wanted, taken, label);
        request.wantedOutput = wanted;
        request.outputLabel = label;
        if (tracks > 1)
            request.label = QStringLiteral("Track %1").arg(track + 1);
        request.parameters = original ? QString() : choice.parameters;
        request.programFolder = choice.programFolder;
        request.audioTrack = track;
        request.copyAudio = original;
        taken.insert(request.output);
        plan.requests << request;
    }
    return plan;
}

namespace {

ConversionQueue::Steps stepsFor(const OutputPlan& plan, const ConversionChoice& choice)
{
    ConversionQueue::Steps steps;
    for (ConversionRequest request : plan.requests) {
        if (choice.loudness.isOn()) {
            request.loudness = std::make_shared<LoudnessWork>();
            request.loudness->choice = choice.loudness;
            request.loudness->shifts = choice.encoderShifts;
            request.loudness->prefetch = choice.loudnessPrefetch;
            steps << new MeasureLoudnessStep(request, request.loudness);
        }
        steps << new ConvertStep(request);
    }
    return steps;
}

} // namespace

bool measuresLoudnessInProcess(const ConversionChoice& choice)
{
    return choice.loudness.isOn() &&
           (isOriginalProfile(choice.profile) ||
            encoderInputFilters(splitArguments(choice.parameters)).isEmpty());
}

ConversionQueue::Steps conversionSteps(const ConversionChoice& choice, const QString& source,
                                       const QSet<QString>& reserved)
{
    const OutputPlan plan = planConversion(choice, source, nullptr, reserved);
    if (!plan.needsStreams)
        return stepsFor(plan, choice);
    return {new ReadStreamsStep(
        source, [choice, source](const AudioStreams& streams, const QSet<QString>& taken) {
            return stepsFor(planConversion(choice, source, &streams, taken), choice);
        })};
}
