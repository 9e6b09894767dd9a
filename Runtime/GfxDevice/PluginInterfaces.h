#pragma once

// The process-wide registry of native plug-in interfaces and the engine's graphics interfaces.

#include "GfxDevice/PluginAPI/QorvaPluginInterfaces.h"

inline bool operator<(const PluginInterfaceID& a, const PluginInterfaceID& b)
{
    return a.high != b.high ? a.high < b.high : a.low < b.low;
}

// The registry's address, stable for the life of the process (handed to "QorvaPluginLoad").
PluginInterfaceRegistry* GetNativePluginInterfaces();

// Creates the registry's map; destroys it (empty and freed). The first start-up entry and the
// matching stop function call them; lookups before creation find nothing.
void CreatePluginInterfaceRegistry();
void DestroyPluginInterfaceRegistry();

// Registers the graphics, Direct3D 9, 11 and 12 interfaces.
void RegisterGraphicsPluginInterfaces();
