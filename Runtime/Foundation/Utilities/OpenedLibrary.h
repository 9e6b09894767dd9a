#pragma once
// What the libraries opened at run time share (rather than linked into the player, so that a game
// that never needs one does not map it): opening a library local to its caller, filling a table of
// its entry points, and opening it once for the whole process on the first call.

#include "Foundation/Threads/ThreadStart.h"

#include <dlfcn.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

namespace OpenedLibrary
{
// `binding` is RTLD_LAZY (as a linked library is bound) or RTLD_NOW.
inline void* Open(const char* name, int binding)
{
    dlerror();
    return dlopen(name, binding | RTLD_LOCAL);
}

template <typename Function>
bool Find(void* library, const char* name, Function& function)
{
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != nullptr;
}

// After the lookups: the table is handed over, or (an entry missing) the library is let go and
// the loader's reason kept. An opened library stays mapped for the rest of the process.
template <typename Table>
bool Finish(void* library, bool complete, const Table& found, Table& functions, std::string& error)
{
    if (!complete)
    {
        const char* reason = dlerror();
        error = reason != nullptr ? reason : "an entry point is missing";
        if (library != nullptr)
            dlclose(library);
        return false;
    }
    functions = found;
    return true;
}

template <typename Table>
struct Lazy
{
    std::mutex lock;
    std::condition_variable opened;
    Table functions = {};
    // 0 not tried, 1 open, 2 not available (said once). Written under the lock.
    std::atomic<int> state{0};
    bool opening = false;  // a thread of OpenInBackground is at work
};

// How a library that cannot be opened is said, once: by default "Unable to load <library>: <reason>"
// on the standard error.
typedef void (*ReportFunction)(const char* name, const char* reason);
inline void ReportOnStandardError(const char* name, const char* reason)
{
    std::fprintf(stderr, "Unable to load %s: %s\n", name, reason);
}

// Opens the library (without the lock) and publishes the table.
template <typename Table>
void OpenAndPublish(Lazy<Table>& s, const char* name, bool (*open)(const char*, Table&, std::string&),
                    ReportFunction report)
{
    Table functions = {};
    std::string error;
    const bool opened = open(name, functions, error);
    if (!opened)
        report(name, error.c_str());
    std::lock_guard<std::mutex> lock(s.lock);
    s.functions = functions;
    s.state.store(opened ? 1 : 2, std::memory_order_release);
    s.opening = false;
    s.opened.notify_all();
}

// The table of `name`, opened by `open` on the first call (or by the thread OpenInBackground
// started, which this waits for); null (said once by `report`) when it cannot be.
template <typename Table>
const Table* OpenOnce(Lazy<Table>& s, const char* name, bool (*open)(const char*, Table&, std::string&),
                      ReportFunction report = ReportOnStandardError)
{
    const int state = s.state.load(std::memory_order_acquire);
    if (state != 0)
        return state == 1 ? &s.functions : nullptr;
    std::unique_lock<std::mutex> lock(s.lock);
    s.opened.wait(lock, [&s] { return !s.opening; });
    if (s.state.load(std::memory_order_relaxed) == 0)
    {
        std::string error;
        const bool opened = open(name, s.functions, error);
        if (!opened)
            report(name, error.c_str());
        s.state.store(opened ? 1 : 2, std::memory_order_release);
    }
    return s.state.load(std::memory_order_relaxed) == 1 ? &s.functions : nullptr;
}

// The table of a library already opened; null before (or when it could not be).
template <typename Table>
const Table* Opened(Lazy<Table>& s)
{
    return s.state.load(std::memory_order_acquire) == 1 ? &s.functions : nullptr;
}

// Starts opening the library on a thread of its own (detached: nothing but OpenOnce waits for it),
// unless it is open, being opened or was tried. Without a thread, OpenOnce opens it itself.
template <typename Table>
void OpenInBackground(Lazy<Table>& s, const char* name, bool (*open)(const char*, Table&, std::string&),
                      ReportFunction report = ReportOnStandardError)
{
    std::lock_guard<std::mutex> lock(s.lock);
    if (s.opening || s.state.load(std::memory_order_relaxed) != 0)
        return;
    try
    {
        StartEngineThread((std::string("Library Opener (") + name + ")").c_str(),
                          [&s, name, open, report] { OpenAndPublish(s, name, open, report); })
            .detach();
        s.opening = true;
    }
    catch (const std::system_error&)
    {
    }
}
}  // namespace OpenedLibrary
