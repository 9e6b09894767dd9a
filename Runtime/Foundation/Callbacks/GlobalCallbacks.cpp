#include "Foundation/Callbacks/GlobalCallbacks.h"
#include "Foundation/Log/Log.h"

#include <new>

void ReportCallbackRegistrationFailed()
{
    DebugStringToFile("Callback registration failed. Increase kMaxCallback.", 0, "", __LINE__, 17);
}

GlobalCallbacks& GlobalCallbacks::Get()
{
    // Built on first use (static initialisers may register) and never destroyed (static destructors
    // may still announce).
    alignas(GlobalCallbacks) static unsigned char storage[sizeof(GlobalCallbacks)];
    static GlobalCallbacks* instance = new (storage) GlobalCallbacks();
    return *instance;
}

namespace
{
    // Make sure the instance exists before main.
    const GlobalCallbacks& gGlobalCallbacksAtStart = GlobalCallbacks::Get();
}
