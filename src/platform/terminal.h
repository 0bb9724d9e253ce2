#pragma once

#include <QByteArray>

#include <cstdio>

namespace platform {

// Whether the program's standard error goes to a terminal (a console on Windows), where a line
// that rewrites itself can be shown, rather than to a file or a pipe.
bool standardErrorIsTerminal();

// Writes UTF-8 text to standard output or error and flushes it; answers whether all of it
// arrived (a reader that went away makes it fail). Files and pipes get the UTF-8 bytes; a
// Windows console, which would show bytes in a code page of its own, gets the characters.
bool writeText(std::FILE* stream, const QByteArray& utf8);

// Makes the console the program was started from its own for standard input, output and error
// where those lead nowhere, so that a command typed in a console answers there. A Windows
// program with a window gets no console of its own; elsewhere the streams are always inherited
// and this does nothing.
void useParentConsole();

} // namespace platform
