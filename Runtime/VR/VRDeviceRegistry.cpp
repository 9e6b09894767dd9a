/*
 * Keeps the list of VR device descriptors and gives native plug-ins the table through which they
 * add to it. Built-in back ends and plug-ins both go through RegisterVRDevice, which drops names
 * the build does not enable, removes an older entry of the same name and appends a copy. Because
 * that filter reads the build settings, they must exist before anything registers. The plug-in
 * table also carries an eye-texture rebuild request, which goes to a handler set from outside and
 * is ignored while none is set.
 */
#include "VR/VRDeviceRegistry.h"

#include "VR/VRBuiltInDevices.h"

#include "Foundation/CommandLine/CommandLine.h"
#include "Foundation/Memory/StlAllocator.h"
#include "Foundation/Startup/StartupTable.h"
#include "GameManagers/BuildSettings.h"
#include "GameManagers/NativePluginLoader.h"
#include "GfxDevice/PluginInterfaces.h"

#include <cstddef>
#include <cstring>
#include <vector>

// The records are a binary interface: their layout must never move.
static_assert(sizeof(VRNodeRecord) == 92, "VRNodeRecord");
// Position takes 12 bytes from 64, so rotation starts at 76 and its 16 bytes end at the record's
// size, 92.
static_assert(offsetof(VRNodeRecord, position) == 64 && offsetof(VRNodeRecord, rotation) == 76, "VRNodeRecord");
static_assert(sizeof(VRDeviceDescriptor) == 304, "VRDeviceDescriptor");
static_assert(offsetof(VRDeviceDescriptor, displayName) == 64, "VRDeviceDescriptor");
static_assert(offsetof(VRDeviceDescriptor, runtimeLibrary) == 128, "VRDeviceDescriptor");
static_assert(offsetof(VRDeviceDescriptor, audioPlugin) == 192, "VRDeviceDescriptor");
static_assert(offsetof(VRDeviceDescriptor, flagA) == 260, "VRDeviceDescriptor");
static_assert(offsetof(VRDeviceDescriptor, headMounted) == 261, "VRDeviceDescriptor");
static_assert(offsetof(VRDeviceDescriptor, driverStereo) == 262, "VRDeviceDescriptor");
// Five pointers follow from here, 8 bytes apart, and the last ends at 296 + 8 = 304, the size
// checked above. These checks therefore hold only with 8-byte pointers.
static_assert(offsetof(VRDeviceDescriptor, initialize) == 264, "VRDeviceDescriptor");
static_assert(offsetof(VRDeviceDescriptor, isPresent) == 272, "VRDeviceDescriptor");
static_assert(offsetof(VRDeviceDescriptor, getGraphicsAdapterId) == 280, "VRDeviceDescriptor");
static_assert(offsetof(VRDeviceDescriptor, getAudioOutputId) == 288, "VRDeviceDescriptor");
static_assert(offsetof(VRDeviceDescriptor, getAudioInputId) == 296, "VRDeviceDescriptor");
static_assert(sizeof(VRDeviceRecord) == 304, "VRDeviceRecord");
static_assert(offsetof(VRDeviceRecord, fieldOfView) == 64 && offsetof(VRDeviceRecord, aspect) == 68, "VRDeviceRecord");
static_assert(offsetof(VRDeviceRecord, mirrorRect) == 88 && offsetof(VRDeviceRecord, refreshRate) == 104, "VRDeviceRecord");
static_assert(offsetof(VRDeviceRecord, eyeTextureLayouts) == 108 && offsetof(VRDeviceRecord, alwaysCopy) == 112, "VRDeviceRecord");
static_assert(offsetof(VRDeviceRecord, eyeTextureWidth) == 116 && offsetof(VRDeviceRecord, eyeTextureHeight) == 120, "VRDeviceRecord");
static_assert(offsetof(VRDeviceRecord, eyeTextureCount) == 124 && offsetof(VRDeviceRecord, eyeTexturesFlippedY) == 128, "VRDeviceRecord");
static_assert(offsetof(VRDeviceRecord, eyeTextureFormat) == 132 && offsetof(VRDeviceRecord, mirrorMode) == 136, "VRDeviceRecord");
static_assert(offsetof(VRDeviceRecord, controlsPresentation) == 140 && offsetof(VRDeviceRecord, frameSyncMode) == 144, "VRDeviceRecord");
static_assert(offsetof(VRDeviceRecord, gpuFlushMode) == 148 && offsetof(VRDeviceRecord, finiteSkybox) == 152, "VRDeviceRecord");
static_assert(offsetof(VRDeviceRecord, mirroredEyeOffset) == 153 && offsetof(VRDeviceRecord, hasTrackedNodes) == 154, "VRDeviceRecord");
static_assert(offsetof(VRDeviceRecord, drivesFieldOfView) == 155 && offsetof(VRDeviceRecord, drivesAspect) == 156, "VRDeviceRecord");
static_assert(offsetof(VRDeviceRecord, drivesStereoSeparation) == 157 && offsetof(VRDeviceRecord, useMirrorRect) == 159, "VRDeviceRecord");
static_assert(offsetof(VRDeviceRecord, gpuTimeLastFrame) == 160 && offsetof(VRDeviceRecord, nativePointer) == 168, "VRDeviceRecord");
// The callbacks run from 176 to 296 in steps of 8, so none can be added between them without
// moving the later ones.
static_assert(offsetof(VRDeviceRecord, onEvent) == 176 && offsetof(VRDeviceRecord, onRenderEvent) == 184, "VRDeviceRecord");
static_assert(offsetof(VRDeviceRecord, getNode) == 192 && offsetof(VRDeviceRecord, refreshDeviceInfo) == 200, "VRDeviceRecord");
static_assert(offsetof(VRDeviceRecord, createEyeTexture) == 208 && offsetof(VRDeviceRecord, destroyEyeTexture) == 216, "VRDeviceRecord");
static_assert(offsetof(VRDeviceRecord, getProjectionMatrix) == 224 && offsetof(VRDeviceRecord, lacksFocus) == 232, "VRDeviceRecord");
static_assert(offsetof(VRDeviceRecord, shouldQuit) == 240 && offsetof(VRDeviceRecord, idleWhilePaused) == 248, "VRDeviceRecord");
static_assert(offsetof(VRDeviceRecord, getOcclusionMesh) == 256 && offsetof(VRDeviceRecord, setViewportScale) == 264, "VRDeviceRecord");
static_assert(offsetof(VRDeviceRecord, beforeOcclusionMesh) == 272 && offsetof(VRDeviceRecord, showSplashOverlay) == 280, "VRDeviceRecord");
static_assert(offsetof(VRDeviceRecord, hideSplashOverlay) == 288 && offsetof(VRDeviceRecord, shouldRecreate) == 296, "VRDeviceRecord");

namespace
{
typedef std::vector<VRDeviceDescriptor, stl_allocator<VRDeviceDescriptor, kMemVR>> DescriptorList;
// Building the list on first use lets code that runs during static initialisation call in,
// whatever the order in which source files are initialised.
DescriptorList& Descriptors()
{
    static DescriptorList* list = new DescriptorList();  // lives for the process, as plug-ins may register late
    return *list;
}

void (*gRebuildHandler)() = nullptr;

// A plug-in's descriptor passes the same build filter and duplicate check as a built-in one, and
// the plug-in gets no result telling it whether the device was kept.
void PluginRegisterDevice(VRDeviceDescriptor descriptor) { RegisterVRDevice(descriptor); }
void PluginRequestEyeTextureRebuild()
{
    // Plug-ins may ask for a rebuild before a handler is set or after it was reset to null.
    if (gRebuildHandler != nullptr)
        gRebuildHandler();
}

// Plug-ins receive a pointer to this table, so it has static storage and must not become a
// temporary or a local.
const VRPluginInterface kPluginInterface = {PluginRegisterDevice, PluginRequestEyeTextureRebuild};

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The stored name is measured with a 64-byte bound because its field may be full and carry no
// terminator.
bool SameName(const VRDeviceDescriptor& d, const char* name, size_t length)
{
    return VRDeviceNamesEqual(d.name, VRDescriptorNameLength(d.name), name, length);
}

bool EnabledByBuild(const VRDeviceDescriptor& descriptor)
{
    // Without build settings no device counts as enabled, so a registration made that early is
    // dropped and not retried.
    const BuildSettings* settings = GetBuildSettingsPtr();
    if (settings == nullptr)
        return false;
    for (const QorvaStr& enabled : settings->enabledVRDevices)
        if (SameName(descriptor, enabled.data(), enabled.size()))
            return true;
    return false;
}

void RegisterVRPluginInterfaceEntry(void*) { RegisterVRPluginInterface(); }
// Constructing this object puts the entry in the start-up table; the interface itself is
// registered when that entry is run.
StartupTableRegistration gVRPluginInterfaceEntry(RegisterVRPluginInterfaceEntry, nullptr, 0);
}  // namespace

size_t VRDescriptorNameLength(const char* name) { return strnlen(name, 64); }

bool VRDeviceNamesEqual(const char* a, size_t aLength, const char* b, size_t bLength)
{
    // Comparing lengths first keeps the loop inside both buffers and stops a prefix from matching:
    // "Open" is not "OpenVR", while "openvr" is.
    if (aLength != bLength)
        return false;
    for (size_t i = 0; i < aLength; ++i)
        if (Lower(a[i]) != Lower(b[i]))
            return false;
    return true;
}

void RegisterVRDevice(const VRDeviceDescriptor& descriptor)
{
    if (!EnabledByBuild(descriptor))
        return;
    // Removing first keeps names unique and makes the newest registration win. With A, B, C in the
    // list, registering "a" again leaves B, C, a.
    RemoveVRDeviceDescriptor(descriptor.name);
    Descriptors().push_back(descriptor);
    // A copy stands alone: its name ends within its 64 bytes whatever the plug-in wrote.
    Descriptors().back().name[63] = '\0';
}

const VRDeviceDescriptor* FindVRDeviceDescriptor(const char* name)
{
    // Unlike the removal below, this measures the name without a bound, so callers must pass a
    // terminated string. The result points into the vector, whose elements move when it grows or
    // loses an entry.
    const size_t length = std::strlen(name);
    for (const VRDeviceDescriptor& d : Descriptors())
        if (SameName(d, name, length))
            return &d;
    return nullptr;
}

void RemoveVRDeviceDescriptor(const char* name)
{
    DescriptorList& list = Descriptors();
    const size_t length = VRDescriptorNameLength(name);
    for (DescriptorList::iterator it = list.begin(); it != list.end(); ++it)
        if (SameName(*it, name, length))
        {
            list.erase(it);
            // Erasing invalidates the iterator, so the loop must end here. One match is enough,
            // since RegisterVRDevice never leaves two entries with equal names.
            return;
        }
}

size_t GetVRDeviceDescriptorCount() { return Descriptors().size(); }
// The index is not checked and must be below GetVRDeviceDescriptorCount().
const VRDeviceDescriptor& GetVRDeviceDescriptorAt(size_t index) { return Descriptors()[index]; }
void ClearVRDeviceRegistry() { Descriptors().clear(); }

void RegisterBuiltInVRDevices()
{
    if (IsRunningNativeTests())
        return;
    for (const char* name : {"Oculus", "stereo", "split", "OpenVR"})
    {
        RegisterVRDevice(MakeBuiltInVRDescriptor(name));
        // The lookup tells whether the build filter kept the device, so audio plug-ins are loaded
        // only for enabled back ends.
        const VRDeviceDescriptor* registered = FindVRDeviceDescriptor(name);
        if (registered != nullptr && registered->audioPlugin[0] != '\0')
        {
            // The extra byte stays zero and ends the string even when all 64 bytes of the field
            // are used.
            char plugin[65] = {};
            std::memcpy(plugin, registered->audioPlugin, 64);
            FindAndLoadNativePlugin(plugin, nullptr);
        }
    }
    RegisterVRDevice(MakeBuiltInVRDescriptor("None"));
}

const VRPluginInterface& GetVRPluginInterface() { return kPluginInterface; }

void RegisterVRPluginInterface()
{
    PluginInterfaceRegistry* registry = GetNativePluginInterfaces();
    // The registry takes a non-const pointer, hence the cast; the table is still a constant object
    // and must not be written through it.
    if (registry != nullptr && registry->RegisterInterface != nullptr)
        registry->RegisterInterface(PluginInterfaceID QORVA_VR_INTERFACE_ID, const_cast<VRPluginInterface*>(&kPluginInterface));
}

// Only one handler is held: a new one replaces the last, and null turns requests into no-ops.
void SetVREyeTextureRebuildHandler(void (*handler)()) { gRebuildHandler = handler; }
