// FFmpeg's output as a run prints it, or as a broken or hostile FFmpeg might: the duration,
// progress and statistics lines, fed in pieces the way the pipe delivers them, and the search
// for the line that says why a run failed.

#include "engine/progressparser.h"
#include "engine/verdict.h"
#include "fuzzsupport.h"

#include <cstdint>

namespace {

void checkParser(const ProgressParser& parser)
{
    FUZZ_CHECK(parser.durationUs() == kUnknownTime || parser.durationUs() > 0);
    FUZZ_CHECK(parser.mediaUs() == kUnknownTime || parser.mediaUs() >= 0);
    FUZZ_CHECK(parser.speed() >= 0); // never NaN
    const double fraction = parser.fraction();
    FUZZ_CHECK(fraction == kUnknownFraction || (fraction >= 0.0 && fraction <= 1.0));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString output = fromBytes(data, size);
    // Pieces of 1 to 97 characters, so that the cuts fall everywhere as inputs grow and shrink.
    const qsizetype piece = qsizetype(size % 97) + 1;

    ProgressParser whole;
    whole.feed(output);
    checkParser(whole);
    whole.finish();
    checkParser(whole);

    ProgressParser pieces;
    for (qsizetype at = 0; at < output.size(); at += piece) {
        pieces.feed(QStringView(output).mid(at, piece));
        checkParser(pieces);
    }
    pieces.finish();
    // Where the pipe cuts the text makes no difference.
    FUZZ_CHECK(pieces.durationUs() == whole.durationUs());
    FUZZ_CHECK(pieces.mediaUs() == whole.mediaUs());
    FUZZ_CHECK(pieces.speed() == whole.speed());
    FUZZ_CHECK(pieces.ended() == whole.ended());

    FUZZ_CHECK(sourceDuration(output) == whole.durationUs());

    const QString reason = lastErrorLine(output);
    FUZZ_CHECK(!reason.contains(QLatin1Char('\r')) && !reason.contains(QLatin1Char('\n')));
    FUZZ_CHECK(reason == reason.trimmed());

    // The complaints of writing and the failure markers: what they give back is FFmpeg's own text.
    const QStringList lines = output.split(QLatin1Char('\n'));
    const QString writeError = ffmpegWriteError(lines);
    FUZZ_CHECK(writeError.isEmpty() || output.contains(writeError));
    const FFmpegMarkers markers = scanFFmpegMarkers(lines);
    FUZZ_CHECK(markers.encoderReason.isEmpty() || output.contains(markers.encoderReason));
    return 0;
}
