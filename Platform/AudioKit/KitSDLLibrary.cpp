#include "Platform/AudioKit/KitSDLLibrary.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <mutex>

namespace AudioKit
{
const char kKitSDLLibraryName[] = "libSDL2-2.0.so.0";

namespace
{
struct LibraryState
{
    std::mutex lock;
    KitSDLFunctions functions = {};
    // 0 not tried, 1 open, 2 not available (said once).
    std::atomic<int> state{0};
};

// Never destroyed: kit objects that outlive static destruction may still close their devices.
LibraryState& State()
{
    static LibraryState* state = new LibraryState;
    return *state;
}

template <typename Function>
bool Find(void* library, const char* name, Function& function)
{
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != nullptr;
}
}  // namespace

bool OpenKitSDLLibrary(const char* name, KitSDLFunctions& functions, std::string& error)
{
    dlerror();
    // Bound lazily, as a linked library is: SDL and the libraries it brings have far more entry
    // points than the kit calls.
    void* library = dlopen(name, RTLD_LAZY | RTLD_LOCAL);
    KitSDLFunctions f = {};
    bool complete = library != nullptr;
    complete = complete && Find(library, "SDL_InitSubSystem", f.InitSubSystem);
    complete = complete && Find(library, "SDL_QuitSubSystem", f.QuitSubSystem);
    complete = complete && Find(library, "SDL_WasInit", f.WasInit);
    complete = complete && Find(library, "SDL_GetNumAudioDevices", f.GetNumAudioDevices);
    complete = complete && Find(library, "SDL_GetAudioDeviceName", f.GetAudioDeviceName);
    complete = complete && Find(library, "SDL_GetCurrentAudioDriver", f.GetCurrentAudioDriver);
    complete = complete && Find(library, "SDL_OpenAudioDevice", f.OpenAudioDevice);
    complete = complete && Find(library, "SDL_PauseAudioDevice", f.PauseAudioDevice);
    complete = complete && Find(library, "SDL_CloseAudioDevice", f.CloseAudioDevice);
    complete = complete && Find(library, "SDL_PumpEvents", f.PumpEvents);
    complete = complete && Find(library, "SDL_PeepEvents", f.PeepEvents);
    if (!complete)
    {
        const char* reason = dlerror();
        error = reason != nullptr ? reason : "an entry point is missing";
        if (library != nullptr)
            dlclose(library);
        return false;
    }
    // The library stays mapped for the rest of the process: SDL's threads run its code.
    functions = f;
    return true;
}

const KitSDLFunctions* KitSDL()
{
    LibraryState& s = State();
    const int state = s.state.load(std::memory_order_acquire);
    if (state != 0)
        return state == 1 ? &s.functions : nullptr;
    std::lock_guard<std::mutex> lock(s.lock);
    if (s.state.load(std::memory_order_relaxed) == 0)
    {
        std::string error;
        const bool open = OpenKitSDLLibrary(kKitSDLLibraryName, s.functions, error);
        if (!open)
            std::fprintf(stderr, "Unable to load %s: %s\n", kKitSDLLibraryName, error.c_str());
        s.state.store(open ? 1 : 2, std::memory_order_release);
    }
    return s.state.load(std::memory_order_relaxed) == 1 ? &s.functions : nullptr;
}
}  // namespace AudioKit
