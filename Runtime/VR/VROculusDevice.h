#pragma once
// The "Oculus" device: the runtime plug-in "OVRPlugin" from the game's plug-in folder, loaded after
// its signature test, its 58 entry points mapped onto the device record.

#include "VR/PluginAPI/OVRPluginTypes.h"
#include "VR/PluginAPI/QorvaVRDevice.h"

#include <cstddef>

// The runtime's entry points, in the table's order (entries 0-55, the optional overlay call, 56, 57).
struct OVRPluginFunctions
{
#define OVRP_ENTRY(index, type, name) type name;
#include "VR/VROculusEntries.def"
    bool loaded;
};

// Locates "OVRPlugin" through the native plug-in loader, tests its signature, loads the file that
// was tested and resolves every entry point (a missing one warns and fails; the overlay call is
// optional). True at once when the table is already loaded.
bool LoadOVRPlugin(OVRPluginFunctions& table);

// The descriptor's entry points.
bool OculusInitialize(VRDeviceRecord* record);
bool OculusIsPresent();
const void* OculusGetGraphicsAdapterId();
const void* OculusGetAudioOutputId();
const void* OculusGetAudioInputId();

// The rendering API passed to the runtime for an engine renderer id (0 none).
int OculusRenderingApi(int renderer);
// The live device's table (null while none is initialised); for tests.
const OVRPluginFunctions* GetOculusFunctions();
