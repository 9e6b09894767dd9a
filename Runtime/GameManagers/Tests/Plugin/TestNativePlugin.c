/* A native plug-in for the loader tests: records every call the engine makes into it. */
#include <stddef.h>

#define EXPORT __attribute__((visibility("default")))

static int gLoadCalls;
static void* gRegistry;
static void* gEventQueue;
/* Keeps the first 32 events. Later ones are dropped and the count stops at 32, so every index
   below the count is valid. */
static int gDeviceEvents[32][2]; /* renderer, event */
static int gDeviceEventCount;
static int gRenderEvents[32];
static int gRenderEventCount;
static int gUnloadCalls;
/* Two distinct non-null pointers that can be counted and compared; what they point at is the call
   counters, not effect data. */
static void* gDefinitions[2] = {&gLoadCalls, &gUnloadCalls};

EXPORT void QorvaPluginLoad(void* registry) { ++gLoadCalls; gRegistry = registry; }
EXPORT void QorvaPluginUnload(void) { ++gUnloadCalls; }
EXPORT void QorvaSetEventQueue(void* queue) { gEventQueue = queue; }
EXPORT void QorvaSetGraphicsDevice(void* device, int renderer, int eventType)
{
    (void)device;
    if (gDeviceEventCount < 32)
    {
        gDeviceEvents[gDeviceEventCount][0] = renderer;
        gDeviceEvents[gDeviceEventCount][1] = eventType;
        ++gDeviceEventCount;
    }
}
EXPORT void QorvaRenderEvent(int eventId)
{
    if (gRenderEventCount < 32)
        gRenderEvents[gRenderEventCount++] = eventId;
}
/* The array belongs to this library: the caller must not free it or use it after unloading. The
   returned 2 is its length and has to change with it. */
EXPORT int QorvaGetAudioEffectDefinitions(void*** definitions)
{
    *definitions = gDefinitions;
    return 2;
}

/* For the test: what was received. */
EXPORT int TestPluginLoadCalls(void) { return gLoadCalls; }
EXPORT int TestPluginUnloadCalls(void) { return gUnloadCalls; }
EXPORT void* TestPluginEventQueue(void) { return gEventQueue; }
EXPORT int TestPluginDeviceEventCount(void) { return gDeviceEventCount; }
/* The caller keeps i below TestPluginDeviceEventCount() and passes field 0 for the renderer or 1
   for the event. */
EXPORT int TestPluginDeviceEvent(int i, int field) { return gDeviceEvents[i][field]; }
EXPORT int TestPluginRenderEventCount(void) { return gRenderEventCount; }
EXPORT void* TestPluginRegistry(void) { return gRegistry; }
