#pragma once

// Device events for native plug-ins: the device-event callback list, the renderer announced last,
// and the graphics entries of loaded plug-ins ("QorvaSetGraphicsDevice", "QorvaRenderEvent").

#include "GfxDevice/GfxDeviceTypes.h"
#include "GfxDevice/PluginAPI/QorvaPluginInterfaces.h"

class GfxDevice;

// Announces a device event: records the renderer when the event is 0 (initialize), calls the
// device-event callbacks, then every loaded plug-in's "QorvaSetGraphicsDevice".
void InvokeGfxDeviceEventCallbacks(GfxDevice* device, GfxDeviceRenderer renderer, int eventType);

// The renderer id of the last "initialize" announcement; 4 (Null) before any.
int GetAnnouncedRenderer();

// The device-event list of the global callbacks (at most 64, called in registration order);
// unregistering an unknown callback does nothing.
void RegisterDeviceEventCallback(GfxDeviceEventCallback callback);
void UnregisterDeviceEventCallback(GfxDeviceEventCallback callback);

// The plug-in loader adds each loaded plug-in's graphics entries (either may be null). When a
// device already exists, the plug-in is told about it at once with event 0.
void AddNativePluginGraphicsEntries(QorvaSetGraphicsDeviceFunc setGraphicsDevice, QorvaRenderEventFunc renderEvent);
void RemoveAllNativePluginGraphicsEntries();

// Calls BeforePluginRender on the current device, every plug-in's render-event entry with the
// id, then AfterPluginRender.
void InvokePluginRenderEvent(int eventId);

// Forgets the announced renderer (shutdown and tests).
void ResetDeviceEventState();
