// The FFmpeg parameters as typed or stored in settings.ini: split into arguments, and composed
// from the audio settings' parts.

#include "core/textutil.h"
#include "engine/audioparameters.h"
#include "engine/ffmpeginvocation.h"
#include "fuzzsupport.h"

#include <cstdint>

namespace {

bool hasQuoteOrBackslash(const QString& text)
{
    return text.contains(QLatin1Char('"')) || text.contains(QLatin1Char('\'')) ||
           text.contains(QLatin1Char('\\'));
}

// Every word in single quotes, a quote inside one written as '\'' the way a shell user would.
QString quoted(const QStringList& words)
{
    QStringList parts;
    for (const QString& word : words) {
        QString part = word;
        part.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
        parts << QLatin1Char('\'') + part + QLatin1Char('\'');
    }
    return parts.join(QLatin1Char(' '));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = fromBytes(data, size);

    const QStringList words = splitArguments(text);
    FUZZ_CHECK(words.size() <= text.size());
    qsizetype total = 0;
    for (const QString& word : words)
        total += word.size();
    FUZZ_CHECK(total <= text.size());
    // Without quotes or backslashes, words are what lies between blanks.
    if (!hasQuoteOrBackslash(text))
        FUZZ_CHECK(words == text.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts));
    // Quoted again, the words split back into themselves.
    FUZZ_CHECK(splitArguments(quoted(words)) == words);

    // Arguments taken as they are never hold an input, a format, a pipe or -y/-n of their own.
    if (audioArgumentsProblem(words).isEmpty()) {
        for (const QString& word : words) {
            FUZZ_CHECK(!word.contains(QLatin1String("pipe:")));
            for (const char* refused : {"-i", "-f", "-y", "-n"})
                FUZZ_CHECK(word != QLatin1String(refused));
        }
    }

    // Whatever the parameters, FFmpeg reads the source named and writes the output named last.
    const QString infile = QStringLiteral("/in/clip.mp4");
    const QString outfile = QStringLiteral("/out/clip.mp3");
    const FFmpegInvocation invocation =
        buildFFmpegInvocation(QStringLiteral("ffmpeg"), infile, text, outfile);
    const qsizetype input = invocation.arguments.indexOf(QStringLiteral("-i"));
    FUZZ_CHECK(input >= 0 && input + 1 < invocation.arguments.size() &&
               invocation.arguments.at(input + 1) == infile);
    FUZZ_CHECK(invocation.arguments.last() == outfile);

    // The audio settings' four parts, NUL-separated.
    const QStringList parts = text.split(QChar(0));
    AudioChoice choice;
    choice.channels = parts.value(0);
    choice.bitrate = parts.value(1);
    choice.samplingRate = parts.value(2);
    choice.bitrateControl = parts.value(3);
    const QString composed = composeAudioParameters(choice);
    FUZZ_CHECK(composed == trimControls(composed));
    const bool allEmpty = trimControls(choice.channels).isEmpty() &&
                          trimControls(choice.bitrate).isEmpty() &&
                          trimControls(choice.samplingRate).isEmpty() &&
                          trimControls(choice.bitrateControl).isEmpty();
    FUZZ_CHECK(composed.isEmpty() == allEmpty);
    return 0;
}
