/*
 * Fills the naming fields of a conversion request from the command's options, taking each unset
 * option from settings instead.
 */
#include "app/outputnamingoptions.h"

void OutputNamingOptions::applyTo(ConversionBatch::Request& request, const Settings& settings) const
{
    request.outputName = outputName.value_or(settings.value(Settings::OutputName));
    // Only the exact text "ON" turns KeepFolders on; any other stored value, or none, means off.
    request.keepFolders =
        keepFolders.value_or(settings.value(Settings::KeepFolders) == QLatin1String("ON"));
    if (skipExisting)
        request.existing = *skipExisting ? ExistingOutput::Skip : ExistingOutput::Number;
    else
        request.existing = parseExistingOutput(settings.value(Settings::ExistingOutput))
                               .value_or(ExistingOutput::Number);
}
