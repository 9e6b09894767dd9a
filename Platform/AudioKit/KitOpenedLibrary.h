#pragma once
// What the kit's run-time opened libraries share: opening a library lazily bound and local, filling
// a table of its entry points, and opening it once for the whole process on the first call.
#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>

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
    Table functions = {};
    // 0 not tried, 1 open, 2 not available (said once).
    std::atomic<int> state{0};
};

// The table of `name`, opened by `open` on the first call; null (said once on the standard error)
// when it cannot be.
template <typename Table>
const Table* OpenOnce(Lazy<Table>& s, const char* name, bool (*open)(const char*, Table&, std::string&))
{
    const int state = s.state.load(std::memory_order_acquire);
    if (state != 0)
        return state == 1 ? &s.functions : nullptr;
    std::lock_guard<std::mutex> lock(s.lock);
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
}  // namespace KitLibrary
}  // namespace AudioKit
