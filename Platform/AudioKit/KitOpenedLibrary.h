#pragma once
// What the kit's run-time opened libraries share: opening a library lazily bound and local, filling
// a table of its entry points, and opening it once for the whole process on the first call.
#include <dlfcn.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

namespace AudioKit
{
namespace KitLibrary
{
inline void* Open(const char* name)
{
    dlerror();
    // Bound lazily, as a linked library is: the libraries have far more entry points than the kit calls.
    return dlopen(name, RTLD_LAZY | RTLD_LOCAL);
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

// Opens the library (without the lock) and publishes the table.
template <typename Table>
void OpenAndPublish(Lazy<Table>& s, const char* name, bool (*open)(const char*, Table&, std::string&))
{
    Table functions = {};
    std::string error;
    const bool opened = open(name, functions, error);
    if (!opened)
        std::fprintf(stderr, "Unable to load %s: %s\n", name, error.c_str());
    std::lock_guard<std::mutex> lock(s.lock);
    s.functions = functions;
    s.state.store(opened ? 1 : 2, std::memory_order_release);
    s.opening = false;
    s.opened.notify_all();
}

// The table of `name`, opened by `open` on the first call (or by the thread OpenInBackground
// started, which this waits for); null (said once on the standard error) when it cannot be.
template <typename Table>
const Table* OpenOnce(Lazy<Table>& s, const char* name, bool (*open)(const char*, Table&, std::string&))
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
            std::fprintf(stderr, "Unable to load %s: %s\n", name, error.c_str());
        s.state.store(opened ? 1 : 2, std::memory_order_release);
    }
    return s.state.load(std::memory_order_relaxed) == 1 ? &s.functions : nullptr;
}

// Starts opening the library on a thread of its own (detached: nothing but OpenOnce waits for it),
// unless it is open, being opened or was tried. Without a thread, OpenOnce opens it itself.
template <typename Table>
void OpenInBackground(Lazy<Table>& s, const char* name, bool (*open)(const char*, Table&, std::string&))
{
    std::lock_guard<std::mutex> lock(s.lock);
    if (s.opening || s.state.load(std::memory_order_relaxed) != 0)
        return;
    try
    {
        std::thread([&s, name, open] { OpenAndPublish(s, name, open); }).detach();
        s.opening = true;
    }
    catch (const std::system_error&)
    {
    }
}
}  // namespace KitLibrary
}  // namespace AudioKit
