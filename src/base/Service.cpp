/*
 * Reports each service name that is not built to the debug console once, from any thread.
 */
#include "base/Service.h"

#include "base/Console.h"

#include <mutex>
#include <set>
#include <string>

void Service_NotBuilt(const char* name)
{
    static std::mutex lock;
    static std::set<std::string> reported;
    {
        std::lock_guard<std::mutex> guard(lock);
        // A name already reported returns here without logging.
        if (!reported.insert(name).second) return;
    }
    g_DebugConsole->Output("Service not built: %s\n", name);
}
