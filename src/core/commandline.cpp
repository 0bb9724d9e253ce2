/*
 * Splits the arguments at the first "-output" and the first "-input" before it.
 */
#include "core/commandline.h"

CommandLineJob parseCommandLine(const QStringList& arguments)
{
    CommandLineJob job;
    const qsizetype output = arguments.indexOf(QStringLiteral("-output"));
    if (output < 0)
        return job;
    job.output = arguments.mid(output + 1).join(QLatin1Char(' '));
    // The input is looked for only before "-output".
    const qsizetype input = arguments.mid(0, output).indexOf(QStringLiteral("-input"));
    // {"-input", "a", "b", "-output", "c"} gives output at 3 and input at 0, so input "a b" and
    // output "c".
    if (input >= 0)
        job.input = arguments.mid(input + 1, output - input - 1).join(QLatin1Char(' '));
    return job;
}
