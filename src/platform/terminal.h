#pragma once

namespace platform {

// Whether the program's standard error goes to a terminal (a console on Windows), where a line
// that rewrites itself can be shown, rather than to a file or a pipe.
bool standardErrorIsTerminal();

} // namespace platform
