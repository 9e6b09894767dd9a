// The web request module: its setup starts the system and takes the player loop's slot 5 for the
// pump of the script download handlers; its clean-up shuts the system down.
#include "Foundation/Callbacks/PlayerLoopCallbacks.h"
#include "Objects/Modules/ModuleManager.h"
#include "Web/Scripting/WebRequestBindings.h"
#include "Web/WWWCurl.h"
#include "Web/WebRequestSystem.h"

namespace
{
void PumpWebRequests() { WebRequestSystem::PumpScriptHandlers(); }

void RegisterBindings() { RegisterWebRequestBindings(); }

void SetupWebRequestModule()
{
    WebRequestSystem::Initialize();
    gPlayerLoopCallbacks.webRequestPump = &PumpWebRequests;
}

void CleanupWebRequestModule()
{
    if (gPlayerLoopCallbacks.webRequestPump == &PumpWebRequests)
        gPlayerLoopCallbacks.webRequestPump = nullptr;
    WebRequestSystem::Shutdown();
}

struct WebRequestModuleRecord
{
    WebRequestModuleRecord()
    {
        ModuleCallbacks callbacks{};
        callbacks.registerICalls = RegisterBindings;
        callbacks.setup = SetupWebRequestModule;
        callbacks.cleanup = CleanupWebRequestModule;
        SetModuleCallbacks(kModuleQorvaWebRequest, callbacks);
        // Legacy downloads run over libcurl wherever this module is linked.
        InstallWWWCurl();
    }
} gWebRequestModuleRecord;
}  // namespace
