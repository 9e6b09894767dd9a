/* A native plug-in in plain C that adds a VR device through the registry's VR interface, as a
   game's plug-in would: "TestHMD", head-mounted, present, with a record of its own. */
#include "GfxDevice/PluginAPI/QorvaPluginInterfaces.h"
#include "VR/PluginAPI/QorvaVRDevice.h"

#include <stddef.h>
#include <string.h>

/* The C compiler lays the records out exactly as the engine does. */
_Static_assert(sizeof(VRDeviceDescriptor) == 304, "descriptor");
_Static_assert(offsetof(VRDeviceDescriptor, initialize) == 264, "descriptor");
_Static_assert(offsetof(VRDeviceDescriptor, getAudioInputId) == 296, "descriptor");
_Static_assert(sizeof(VRDeviceRecord) == 304, "record");
_Static_assert(offsetof(VRDeviceRecord, eyeTextureWidth) == 116, "record");
_Static_assert(offsetof(VRDeviceRecord, nativePointer) == 168, "record");
_Static_assert(offsetof(VRDeviceRecord, shouldRecreate) == 296, "record");
_Static_assert(sizeof(VRNodeRecord) == 92, "node");

static int gEvents[16];
static int gEventCount;

static void OnEvent(int event, unsigned data)
{
    (void)data;
    if (gEventCount < 16)
        gEvents[gEventCount++] = event;
}

static bool Initialize(VRDeviceRecord* record)
{
    strcpy(record->model, "Test HMD model 1");
    record->fieldOfView = 90.0f;
    record->aspect = 0.9f;
    record->refreshRate = 75.0f;
    record->drivesFieldOfView = 1;
    record->onEvent = OnEvent;
    return true;
}

static bool IsPresent(void) { return true; }

static const unsigned char kAdapter[8] = {1, 2, 3, 4, 5, 6, 7, 8};
static const void* GetAdapter(void) { return kAdapter; }

void QorvaPluginLoad(PluginInterfaceRegistry* registry)
{
    PluginInterfaceID id = QORVA_VR_INTERFACE_ID;
    VRPluginInterface* vr = (VRPluginInterface*)registry->GetInterface(id);
    VRDeviceDescriptor descriptor;
    if (vr == NULL)
        return;
    memset(&descriptor, 0, sizeof(descriptor));
    strcpy(descriptor.name, "TestHMD");
    strcpy(descriptor.displayName, "Test head-mounted display");
    descriptor.headMounted = 1;
    descriptor.initialize = Initialize;
    descriptor.isPresent = IsPresent;
    descriptor.getGraphicsAdapterId = GetAdapter;
    vr->RegisterDevice(descriptor);
}

/* The main-thread events the device sent, for the test to read. */
int TestVRPluginEventCount(void) { return gEventCount; }
int TestVRPluginEvent(int i) { return (i >= 0 && i < gEventCount) ? gEvents[i] : -1; }
