#pragma once

#include <QString>

// A path taken apart at its last slash and the last dot of its file name. Only the slash
// separates folders: a backslash or a colon is part of a Linux name.
struct PathParts
{
    QString folder;    // up to and including the last slash; empty when there is none
    QString base;      // the file name without its extension
    QString extension; // from the last dot of the file name, dot included; may be empty

    static PathParts of(const QString& path);
};
