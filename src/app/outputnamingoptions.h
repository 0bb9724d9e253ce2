#pragma once

#include "core/settings.h"
#include "engine/conversionbatch.h"

#include <QString>

#include <optional>

// How the headless command names its outputs: --name, --keep-folders / --no-keep-folders and
// --skip-existing / --no-skip-existing as given, each else its value in settings.ini (OutputName,
// KeepFolders, ExistingOutput), else the source's name, a flat destination and numbering.
struct OutputNamingOptions
{
    std::optional<QString> outputName; // checked already
    std::optional<bool> keepFolders;
    std::optional<bool> skipExisting;

    // Sets the request's outputName, keepFolders and existing.
    void applyTo(ConversionBatch::Request& request, const Settings& settings) const;
};
