// The arguments a script or a desktop launcher hands the program: "-input PATH -output PATH".

#include "core/commandline.h"
#include "fuzzsupport.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // One argument per NUL-separated piece, as they come in argv.
    const QStringList arguments = fromBytes(data, size).split(QChar(0));
    const CommandLineJob job = parseCommandLine(arguments);

    const qsizetype output = arguments.indexOf(QStringLiteral("-output"));
    if (output < 0) {
        FUZZ_CHECK(!job.isValid() && job.input.isEmpty() && job.output.isEmpty());
        return 0;
    }
    // Whole arguments, joined by one blank: never longer than what they came from.
    qsizetype total = 0;
    for (const QString& argument : arguments)
        total += argument.size() + 1;
    FUZZ_CHECK(job.input.size() + job.output.size() <= total);
    FUZZ_CHECK(job.output.isEmpty() ==
               (output + 1 == arguments.size() ||
                (output + 2 == arguments.size() && arguments.last().isEmpty())));
    // The input is looked for only before "-output".
    if (!job.input.isEmpty())
        FUZZ_CHECK(arguments.mid(0, output).contains(QStringLiteral("-input")));
    return 0;
}
