#pragma once

#include "core/commandline.h"
#include "engine/convertstep.h"

#include <QString>

// The one conversion "-input FILE -output FILE" asks for: the named output is replaced, and
// only by a whole file, since FFmpeg writes beside it.
struct CommandLineConversion
{
    QString input;  // absolute: a relative path means the caller's folder
    QString output; // absolute
    // What is wrong with the pair, as the status line says it ("File not found!"); empty when
    // the request may run.
    QString problem;
    ConversionRequest request;
};

// The input as the list shows it: absolute, clean.
QString commandLineInput(const CommandLineJob& job);

// Checks the pair and prepares the output's folder (made when missing, cleared of hidden files
// a killed program left). Raises AppError for an output that names no folder.
CommandLineConversion prepareCommandLineConversion(const CommandLineJob& job,
                                                   const QString& parameters,
                                                   const QString& programFolder);
