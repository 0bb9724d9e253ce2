#pragma once

#include <functional>

// Work that must still happen when the program is ended by exit() from deep inside a library
// (Qt ends the process that way when the display connection breaks): stop FFmpeg, remove its
// half-written output, write pending settings. Each piece registers while it matters and
// unregisters when done; whatever is still registered at exit runs then, newest first.
namespace ExitCleanup {

int add(std::function<void()> work);
void remove(int id);

} // namespace ExitCleanup
