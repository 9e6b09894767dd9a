#include "Platform/AudioKit/KitSDLLibrary.h"

#include "Foundation/Utilities/OpenedLibrary.h"

#include <cstdlib>
#include <cstring>

namespace AudioKit
{
const char kKitSDLLibraryName[] = "libSDL2-2.0.so.0";

bool OpenKitSDLLibrary(const char* name, KitSDLFunctions& functions, std::string& error)
{
    using OpenedLibrary::Find;
    // Bound lazily, as a linked library is.
    void* library = OpenedLibrary::Open(name, RTLD_LAZY);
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
    return OpenedLibrary::Finish(library, complete, f, functions, error);
}

namespace
{
// Never destroyed: kit objects that outlive static destruction may still close their devices, and
// the opening thread may still be at work when the process ends.
OpenedLibrary::Lazy<KitSDLFunctions>& SDLLibrary()
{
    static OpenedLibrary::Lazy<KitSDLFunctions>* library = new OpenedLibrary::Lazy<KitSDLFunctions>;
    return *library;
}

// The kit calls SDL when sound goes to SDL's devices or the microphones are SDL's (the recording
// setting's default is "sdl" unless the output is the WAV writer).
bool SettingsUseSDL()
{
    const KitOutputSetting output = GetKitOutputSetting();
    if (output == kKitOutputSDL)
        return true;
    const char* record = std::getenv("QORVA_AUDIO_RECORD");
    if (record != nullptr && *record != '\0')
        return std::strcmp(record, "sdl") == 0;
    return output != kKitOutputWav;
}
}  // namespace

const KitSDLFunctions* KitSDL() { return OpenedLibrary::OpenOnce(SDLLibrary(), kKitSDLLibraryName, OpenKitSDLLibrary); }

void BeginOpeningSDLLibrary()
{
    if (SettingsUseSDL())
        OpenedLibrary::OpenInBackground(SDLLibrary(), kKitSDLLibraryName, OpenKitSDLLibrary);
}
}  // namespace AudioKit
