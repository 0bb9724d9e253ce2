#pragma once

#include <QString>

// The destination text without the blanks and control characters at either end: a pasted
// folder often comes with a blank or a line break around it, and none of them is meant.
QString trimDestination(const QString& typed);

// The folder a destination text means, as an absolute path: "~" and "~/..." are the home
// folder and below it; any other relative text means a folder inside the home folder, never
// one beside wherever the program happens to run (the result is cleaned: "a//b" is "a/b"). An
// absolute text and an empty one stay as they are.
QString resolveDestination(const QString& typed, const QString& homeFolder);

// A destination ready for a batch, or why it is not.
struct CheckedDestination
{
    enum class Problem
    {
        None,
        Empty,             // nothing typed
        InvalidCharacters, // a character no folder to write into should hold
        NotWritable,       // cannot be made, or nothing can be written there
    };
    Problem problem = Problem::None;
    QString folder; // absolute, made and writable; empty unless problem is None
    QString reason; // for the user, naming the folder where there is one; empty when fine
};

// What the destination is wanted for: files to be written there, or only to be shown.
enum class DestinationUse
{
    Write,
    Show,
};

// Decides once, before a batch starts, where its files go: the text as typed is trimmed and
// resolved, the folder made when missing, and a file of this process's own written into it and
// removed again, so a folder that cannot take the files is told once instead of per file. To be
// shown, the folder is only made.
CheckedDestination checkDestination(const QString& typed, const QString& homeFolder,
                                    DestinationUse use = DestinationUse::Write);
