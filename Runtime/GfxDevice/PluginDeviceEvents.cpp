#include "GfxDevice/PluginDeviceEvents.h"

#include "GfxDevice/GfxDevice.h"
#include "GfxDevice/GfxDeviceSetup.h"

namespace
{
enum { kMaxDeviceEventCallbacks = 64, kMaxPluginEntries = 256 };

GfxDeviceEventCallback gCallbacks[kMaxDeviceEventCallbacks];
int gCallbackCount = 0;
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
    if (eventType == kGfxDeviceEventInitialize)
        gAnnouncedRenderer = renderer;
    for (int i = 0; i < gCallbackCount; ++i)
        gCallbacks[i](eventType);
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
    if (callback == nullptr || gCallbackCount >= kMaxDeviceEventCallbacks)
        return;
    gCallbacks[gCallbackCount++] = callback;
}

void UnregisterDeviceEventCallback(GfxDeviceEventCallback callback)
{
    for (int i = 0; i < gCallbackCount; ++i)
    {
        if (gCallbacks[i] != callback)
            continue;
        for (int j = i + 1; j < gCallbackCount; ++j)
            gCallbacks[j - 1] = gCallbacks[j];
        --gCallbackCount;
        return;
    }
}

void AddNativePluginGraphicsEntries(QorvaSetGraphicsDeviceFunc setGraphicsDevice, QorvaRenderEventFunc renderEvent)
{
    if ((setGraphicsDevice == nullptr && renderEvent == nullptr) || gPluginCount >= kMaxPluginEntries)
        return;
    gPlugins[gPluginCount++] = PluginGraphicsEntries{setGraphicsDevice, renderEvent};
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
        device->BeforePluginRender();
        gPlugins[i].renderEvent(eventId);
        device->AfterPluginRender();
    }
}

void ResetDeviceEventState()
{
    gCallbackCount = 0;
    gAnnouncedRenderer = kGfxRendererNull;
}
