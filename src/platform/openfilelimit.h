#pragma once

namespace platform {

// How many more files (pipes, sockets, ...) the process may open before the system refuses
// with "Too many open files": its limit less what is open already. A large number where the
// system sets no limit (Windows sets none that matters).
long openFilesLeft();

} // namespace platform
