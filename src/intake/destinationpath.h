#pragma once

#include <QString>

// The folder a destination text means, as an absolute path: "~" and "~/..." are the home
// folder and below it; any other relative text means a folder inside the home folder, never
// one beside wherever the program happens to run (the result is cleaned: "a//b" is "a/b"). An
// absolute text and an empty one stay as they are.
QString resolveDestination(const QString& typed, const QString& homeFolder);
