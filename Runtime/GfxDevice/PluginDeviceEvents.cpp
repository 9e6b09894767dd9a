/*
 * Tells native plug-ins about changes to the graphics device and lets them draw at render events.
 * Announcements go first to the global callback list, then to a fixed table of plug-in entries
 * filled as libraries load. The renderer of the last initialize event is remembered apart from the
 * device, so it can still be asked for after the device is gone.
 */
#include "GfxDevice/PluginDeviceEvents.h"

#include "Foundation/Callbacks/GlobalCallbacks.h"
#include "GfxDevice/GfxDevice.h"
#include "GfxDevice/GfxDeviceSetup.h"

namespace
{
enum { kMaxPluginEntries = 256 };

int gAnnouncedRenderer = kGfxRendererNull;

struct PluginGraphicsEntries
{
    QorvaSetGraphicsDeviceFunc setGraphicsDevice;
    QorvaRenderEventFunc renderEvent;
};
PluginGraphicsEntries gPlugins[kMaxPluginEntries];
int gPluginCount = 0;

void* NativeDeviceOf(GfxDevice* device)
{
    return device ? device->GetNativeGfxDevice() : nullptr;
}
}  // namespace

void InvokeGfxDeviceEventCallbacks(GfxDevice* device, GfxDeviceRenderer renderer, int eventType)
{
    // Recorded before anyone is called, so a callback that asks for the renderer already gets the
    // new one. Other events leave the value alone.
    if (eventType == kGfxDeviceEventInitialize)
        gAnnouncedRenderer = renderer;
    GlobalCallbacks::Get().gfxDeviceEventCallbacks.Invoke(static_cast<QorvaGfxDeviceEventType>(eventType));
    for (int i = 0; i < gPluginCount; ++i)
        if (gPlugins[i].setGraphicsDevice)
            gPlugins[i].setGraphicsDevice(NativeDeviceOf(device), renderer, eventType);
}

int GetAnnouncedRenderer()
{
    return gAnnouncedRenderer;
}

void RegisterDeviceEventCallback(GfxDeviceEventCallback callback)
{
    if (callback)
        GlobalCallbacks::Get().gfxDeviceEventCallbacks.Register(callback);
}

void UnregisterDeviceEventCallback(GfxDeviceEventCallback callback)
{
    GlobalCallbacks::Get().gfxDeviceEventCallbacks.Unregister(callback);
}

void AddNativePluginGraphicsEntries(QorvaSetGraphicsDeviceFunc setGraphicsDevice, QorvaRenderEventFunc renderEvent)
{
    // With 256 entries in the table, a further plug-in is dropped without being told of the
    // device.
    if ((setGraphicsDevice == nullptr && renderEvent == nullptr) || gPluginCount >= kMaxPluginEntries)
        return;
    gPlugins[gPluginCount++] = PluginGraphicsEntries{setGraphicsDevice, renderEvent};
    // Only the newcomer is told here; earlier plug-ins and the callback list do not hear the event
    // twice.
    if (setGraphicsDevice && HasGfxDevice())
    {
        GfxDevice* device = GetMainGfxDevice();
        setGraphicsDevice(NativeDeviceOf(device), device->GetRenderer(), kGfxDeviceEventInitialize);
    }
}

void RemoveAllNativePluginGraphicsEntries()
{
    gPluginCount = 0;
}

void InvokePluginRenderEvent(int eventId)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    for (int i = 0; i < gPluginCount; ++i)
    {
        if (gPlugins[i].renderEvent == nullptr)
            continue;
        // The pair surrounds each plug-in's call rather than the whole loop: three plug-ins with a
        // render entry give three pairs, and one without gives none.
        device->BeforePluginRender();
        gPlugins[i].renderEvent(eventId);
        device->AfterPluginRender();
    }
}

void ResetDeviceEventState()
{
    gAnnouncedRenderer = kGfxRendererNull;
}
