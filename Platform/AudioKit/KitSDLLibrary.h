#pragma once
// SDL2 is opened with dlopen when the kit first needs it rather than linked into the player: a run
// whose sound and recording never go to SDL (the WAV writer, no output) does not map SDL and the
// libraries it brings or bind them at start. The kit calls SDL only through this table.
#include <SDL2/SDL.h>

#include <string>

namespace AudioKit
{
// SDL2's run-time name (its ABI has kept this name since 2.0.0).
extern const char kKitSDLLibraryName[];

struct KitSDLFunctions
{
    decltype(&::SDL_InitSubSystem) InitSubSystem;
    decltype(&::SDL_QuitSubSystem) QuitSubSystem;
    decltype(&::SDL_WasInit) WasInit;
    decltype(&::SDL_GetNumAudioDevices) GetNumAudioDevices;
    decltype(&::SDL_GetAudioDeviceName) GetAudioDeviceName;
    decltype(&::SDL_GetCurrentAudioDriver) GetCurrentAudioDriver;
    decltype(&::SDL_OpenAudioDevice) OpenAudioDevice;
    decltype(&::SDL_PauseAudioDevice) PauseAudioDevice;
    decltype(&::SDL_CloseAudioDevice) CloseAudioDevice;
    decltype(&::SDL_PumpEvents) PumpEvents;
    decltype(&::SDL_PeepEvents) PeepEvents;
};

// Opens the named library and fills every entry; false with the loader's reason (or the missing
// entry point) in `error` when it cannot, leaving `functions` untouched. The library stays mapped.
bool OpenKitSDLLibrary(const char* name, KitSDLFunctions& functions, std::string& error);

// The table, opening SDL2 on the first call (or waiting for the thread BeginOpeningSDLLibrary
// started). Null when SDL2 cannot be opened (said once on the standard error: "Unable to load
// <library>: <reason>"); the kit then behaves as when SDL's audio cannot start: no SDL devices, so
// the audio falls back to no sound. Thread-safe.
const KitSDLFunctions* KitSDL();
}  // namespace AudioKit
