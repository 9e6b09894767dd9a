#include "Platform/AudioKit/KitSDLLibrary.h"

#include "Platform/AudioKit/KitOpenedLibrary.h"

namespace AudioKit
{
const char kKitSDLLibraryName[] = "libSDL2-2.0.so.0";

bool OpenKitSDLLibrary(const char* name, KitSDLFunctions& functions, std::string& error)
{
    using KitLibrary::Find;
    void* library = KitLibrary::Open(name);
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
    // SDL's threads run its code for the rest of the process.
    return KitLibrary::Finish(library, complete, f, functions, error);
}

const KitSDLFunctions* KitSDL()
{
    // Never destroyed: kit objects that outlive static destruction may still close their devices.
    static KitLibrary::Lazy<KitSDLFunctions>* library = new KitLibrary::Lazy<KitSDLFunctions>;
    return KitLibrary::OpenOnce(*library, kKitSDLLibraryName, OpenKitSDLLibrary);
}
}  // namespace AudioKit
