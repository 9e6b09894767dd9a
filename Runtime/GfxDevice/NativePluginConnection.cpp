// Connects the native plug-in loader, which comes before this layer, to the interface registry
// and the device events of the graphics device.
#include "GameManagers/NativePluginLoader.h"
#include "GfxDevice/GfxDevice.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "GfxDevice/PluginDeviceEvents.h"
#include "GfxDevice/PluginInterfaces.h"

namespace
{
void* InterfaceRegistry() { return GetNativePluginInterfaces(); }

void AddGraphicsEntries(NativePluginSetGraphicsDeviceFunc setGraphicsDevice, NativePluginRenderEventFunc renderEvent)
{
    AddNativePluginGraphicsEntries(setGraphicsDevice, renderEvent);
}

// The loader only announces events without a device (preloaded plug-ins).
void DeviceEvent(void*, int renderer, int eventType)
{
    InvokeGfxDeviceEventCallbacks(nullptr, static_cast<GfxDeviceRenderer>(renderer), eventType);
}

// OpenGL renderers (8 ES 2, 11 ES 3, 17 core) forget their cached state after a plug-in's load call.
void AfterPluginLoad()
{
    if (!HasGfxDevice())
        return;
    const int renderer = GetMainGfxDevice()->GetRenderer();
    if (renderer == 8 || renderer == 11 || renderer == 17)
        GetMainGfxDevice()->InvalidateState();
}

struct PluginConnection
{
    PluginConnection()
    {
        static const NativePluginGraphicsHooks kHooks = {InterfaceRegistry, AddGraphicsEntries, DeviceEvent, AfterPluginLoad};
        SetNativePluginGraphicsHooks(&kHooks);
    }
} gPluginConnection;
}  // namespace
