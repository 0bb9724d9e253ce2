#pragma once

#include <QtGlobal>

namespace platform {

// The id of this process, to hand to dieWithParent() in a child about to start.
qint64 currentProcessId();

// Called in a freshly forked child before it runs its program: the child is killed when the
// process with the given id (its parent) ends, however that ends, a SIGKILL included. Uses only
// calls that are safe between fork and exec.
void dieWithParent(qint64 parentId);

} // namespace platform
