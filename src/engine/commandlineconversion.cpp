#include "engine/commandlineconversion.h"

#include "core/apperror.h"
#include "platform/fileidentity.h"

#include <QDir>
#include <QFileInfo>

namespace {

QString absolute(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

} // namespace

QString commandLineInput(const CommandLineJob& job)
{
    return absolute(job.input);
}

CommandLineConversion prepareCommandLineConversion(const CommandLineJob& job,
                                                   const QString& parameters,
                                                   const QString& programFolder)
{
    CommandLineConversion conversion;
    // Relative paths mean the caller's folder: FFmpeg runs in the program's.
    conversion.input = absolute(job.input);
    conversion.output = absolute(job.output);
    if (!QFileInfo(conversion.input).isFile()) {
        conversion.problem = QStringLiteral("File not found!");
        return conversion;
    }
    // FFmpeg would cut the source short while reading it.
    if (platform::isSameFile(conversion.input, conversion.output)) {
        conversion.problem = QStringLiteral("Input and output are the same file!");
        return conversion;
    }
    if (job.output.lastIndexOf(QLatin1Char('/')) < 0)
        throw AppError(QStringLiteral("Unable to create directory"));
    // A folder that cannot be made shows up as FFmpeg failing to write.
    const QString folder = QFileInfo(conversion.output).path();
    QDir().mkpath(folder);
    removeAbandonedTemporaryFiles(folder);

    ConversionRequest& request = conversion.request;
    request.source = conversion.input;
    request.output = conversion.output;
    request.replaceExisting = true;
    request.parameters = parameters;
    request.programFolder = programFolder;
    return conversion;
}
