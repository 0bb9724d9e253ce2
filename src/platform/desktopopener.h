#pragma once

#include <QUrl>

#include <functional>

namespace platform {

// Hands a file, folder or web address to the program the desktop chooses for it. `done` is
// called once, later, from the calling thread's event loop: true when the desktop's opener ran
// and reported success, false when it could not start or reported that nothing took the address.
// Nothing waits: an opener that stays with the program it started holds nothing up.
void openWithDesktop(const QUrl& url, std::function<void(bool opened)> done);

// How many openers have not yet reported, so that tests can wait for all answers.
int desktopOpenersPending();

} // namespace platform
