/* A native plug-in for the tests: it asks the registry for the graphics interface when it is
   loaded, registers a device event callback, and remembers everything the engine tells it. */
#include "GfxDevice/PluginAPI/QorvaPluginInterfaces.h"

#include <stddef.h>

enum { kMaxRecords = 32 };

static GraphicsPluginInterface* gGraphics;
static int gSetDeviceTypes[kMaxRecords];
static int gSetDeviceEvents[kMaxRecords];
static int gSetDeviceCount;
static int gCallbackEvents[kMaxRecords];
static int gCallbackRenderers[kMaxRecords];
static int gCallbackCount;
static int gRenderEvents[kMaxRecords];
static int gRenderEventCount;

static void OnDeviceEvent(enum QorvaGfxDeviceEventType eventType)
{
    if (gCallbackCount >= kMaxRecords)
        return;
    gCallbackEvents[gCallbackCount] = eventType;
    gCallbackRenderers[gCallbackCount] = gGraphics ? gGraphics->GetRenderer() : -1;
    ++gCallbackCount;
}

void QorvaPluginLoad(PluginInterfaceRegistry* registry)
{
    const PluginInterfaceID graphicsId = QORVA_GRAPHICS_INTERFACE_ID;
    gGraphics = (GraphicsPluginInterface*)registry->GetInterface(graphicsId);
    if (gGraphics)
        gGraphics->RegisterDeviceEventCallback(OnDeviceEvent);
}

void QorvaPluginUnload(void)
{
    if (gGraphics)
        gGraphics->UnregisterDeviceEventCallback(OnDeviceEvent);
    gGraphics = NULL;
}

void QorvaSetGraphicsDevice(void* device, int deviceType, int eventType)
{
    (void)device;
    if (gSetDeviceCount >= kMaxRecords)
        return;
    gSetDeviceTypes[gSetDeviceCount] = deviceType;
    gSetDeviceEvents[gSetDeviceCount] = eventType;
    ++gSetDeviceCount;
}

void QorvaRenderEvent(int eventId)
{
    if (gRenderEventCount < kMaxRecords)
        gRenderEvents[gRenderEventCount++] = eventId;
}

/* What the tests read back: kind 0 "QorvaSetGraphicsDevice" calls (renderer, event), kind 1 device
   event callbacks (event, renderer seen through the interface), kind 2 render events (id). */
int TestPluginRecordCount(int kind)
{
    return kind == 0 ? gSetDeviceCount : kind == 1 ? gCallbackCount : gRenderEventCount;
}

int TestPluginRecord(int kind, int index, int field)
{
    if (kind == 0)
        return field == 0 ? gSetDeviceTypes[index] : gSetDeviceEvents[index];
    if (kind == 1)
        return field == 0 ? gCallbackEvents[index] : gCallbackRenderers[index];
    return gRenderEvents[index];
}

int TestPluginHasGraphicsInterface(void)
{
    return gGraphics != NULL;
}
