#include "core/exitcleanup.h"

#include <cstdlib>
#include <map>

namespace ExitCleanup {
namespace {

struct Registry
{
    std::map<int, std::function<void()>> work;
    int nextId = 1;
    bool hooked = false;
};

Registry& registry()
{
    static Registry instance;
    return instance;
}

void runAtExit()
{
    Registry& r = registry();
    while (!r.work.empty()) {
        auto last = std::prev(r.work.end());
        const std::function<void()> work = std::move(last->second);
        r.work.erase(last);
        try {
            work();
        } catch (...) {
            // Nothing can be reported any more; the rest must still run.
        }
    }
}

} // namespace

int add(std::function<void()> work)
{
    Registry& r = registry();
    if (!r.hooked) {
        // Registered after the registry exists, so it runs before the registry goes away.
        std::atexit(runAtExit);
        r.hooked = true;
    }
    const int id = r.nextId++;
    r.work.emplace(id, std::move(work));
    return id;
}

void remove(int id)
{
    registry().work.erase(id);
}

} // namespace ExitCleanup
