#pragma once
// Native plug-ins: shared libraries in the data folder's "Plugins" folder that scripts call into and
// that may render or process audio with the engine. A plug-in is found by name, loaded once into
// the record table (never unloaded), handed the interface registry and the plug-in event queue, and
// told about the graphics device.

#include "Foundation/Strings/QorvaString.h"

#include <cstdint>

typedef void (*NativePluginSetGraphicsDeviceFunc)(void* device, int deviceType, int eventType);
typedef void (*NativePluginRenderEventFunc)(int eventId);
typedef int (*NativePluginAudioEffectDefinitionsFunc)(void*** definitions);
typedef void (*NativePluginLoadFunc)(void* interfaceRegistry);
typedef void (*NativePluginUnloadFunc)();
typedef void (*NativePluginSetEventQueueFunc)(void* eventQueue);

struct NativePluginRecord
{
    void* module;
    NativePluginSetGraphicsDeviceFunc setGraphicsDevice;
    NativePluginRenderEventFunc renderEvent;
    NativePluginAudioEffectDefinitionsFunc audioEffectDefinitions;
    NativePluginLoadFunc pluginLoad;
    NativePluginUnloadFunc pluginUnload;  // looked up, never called
};

// What the loader needs of the graphics device layer, built after this subsystem, which installs
// it at start-up. Without it: no interface registry, no device, and device events are delivered to
// the plug-ins' "QorvaSetGraphicsDevice" entries by the loader itself.
struct NativePluginGraphicsHooks
{
    void* (*getInterfaceRegistry)();
    // Adds the plug-in's graphics entries to the device layer's list and, when a device exists,
    // tells the plug-in about it with event 0.
    void (*addGraphicsEntries)(NativePluginSetGraphicsDeviceFunc setGraphicsDevice, NativePluginRenderEventFunc renderEvent);
    // Device event to the device-event callbacks and every plug-in (device may be null).
    void (*invokeDeviceEvent)(void* device, int renderer, int eventType);
    // Forgets cached device state after a plug-in loaded (OpenGL renderers).
    void (*afterPluginLoad)();
};
void SetNativePluginGraphicsHooks(const NativePluginGraphicsHooks* hooks);

// The resolved path of the name (stable for the run). Loads and registers the library when the
// path differs from the name; `module` (may be null) receives its handle.
const char* FindAndLoadNativePlugin(const char* name, void** module);
// "<data>/Plugins" (or its "x86_64" subfolder when it exists) joined with name + ".so" (the name
// alone when it ends in ".so") when that file exists; otherwise the name itself.
QorvaStr ResolveNativePluginPath(const char* name);
// Loads one library; on failure logs why (the machine type of a foreign build) and returns null.
void* LoadNativePluginModule(const char* path);
void LoadNativePluginEntryPoints(void* module);
void PlayerRegisterNativePlugin(void* module, const NativePluginRecord& entries);
// Every plug-in the build settings list, each followed by an initialise event without a device.
void LoadPreloadedNativePlugins();
// Device events when no device layer is connected (see NativePluginGraphicsHooks).
void InvokeNativePluginDeviceEvent(void* device, int renderer, int eventType);
int GetNativePluginCount();
int GetNativePluginAudioEffectDefinitions(int index, void*** definitions);

// The 16-bit machine field of an ELF file; 0 when the file cannot be read. A file without the ELF
// magic logs "Can't find ELF header for %s" and gives 0.
uint16_t ReadElfMachine(const char* path);
// The name the load error gives a machine value ("EM_386", ...).
QorvaStr ElfMachineName(uint16_t machine);
