#pragma once

#include <QString>
#include <QStringList>

// The one-file conversion a script asks for: -input PATH -output PATH.
struct CommandLineJob
{
    QString input;
    QString output;
    bool isValid() const { return !input.isEmpty() && !output.isEmpty(); }
};

// Reads the arguments after the program's name. "-input" and "-output" count only as whole
// arguments, in lower case, "-input" before "-output"; the words between them form the input
// and the words after "-output" the output, each joined with one blank, so that paths with
// blanks work even unquoted. Anything else gives an invalid job.
CommandLineJob parseCommandLine(const QStringList& arguments);
