// The VR classes' bindings (QorvaEngine.VR.VRSettings, VRDevice, VRStats, InputTracking): each works
// on the active device and answers its neutral value (false, 0, the empty string, zero, identity)
// without one.
#include "VR/VRDevice.h"
#include "VR/VRModule.h"

#include "Mono/EngineScriptingClasses.h"
#include "Mono/ScriptingManager.h"
#include "Mono/ScriptingStrings.h"
#include "Objects/Modules/InternalCallRegistration.h"
#include "VRModuleBindings.gen.h"

#include <vector>

namespace
{
VRDevice* Active() { return GetVRDevice(); }

// A null text becomes an empty string, so managed callers need no separate null case.
MonoString* StringOf(const char* text) { return scripting_string_new(text != nullptr ? text : ""); }

// Node names by the managed node value: the eyes, then the centre eye for both the centre and the
// head; any other value names nothing.
const char* NodeName(int32_t node)
{
    switch (node)
    {
        case 0: return "HMD1_LeftEye";
        case 1: return "HMD1_RightEye";
        case 2:
        case 3: return "HMD1_CenterEye";
        default: return "";
    }
}
}  // namespace

uint8_t VRSettings_get_enabled()
{
    VRDevice* device = Active();
    return device != nullptr && device->GetEnabled() ? 1 : 0;
}

void VRSettings_set_enabled(uint8_t value)
{
    // Without a device the value is dropped, not kept for a device loaded later.
    if (VRDevice* device = Active())
        device->SetEnabled(value != 0);
}

uint8_t VRSettings_get_showDeviceView()
{
    VRDevice* device = Active();
    return device != nullptr && device->GetShowDeviceView() ? 1 : 0;
}

void VRSettings_set_showDeviceView(uint8_t value)
{
    // Lasts until the device is next enabled, since VRDevice::Enable turns the view on again.
    if (VRDevice* device = Active())
        device->SetShowDeviceView(value != 0);
}

float VRSettings_get_renderScale()
{
    VRDevice* device = Active();
    return device != nullptr ? device->GetRenderScale() : 0.0f;
}

void VRSettings_set_renderScale(float value)
{
    // A read straight after this can still give the old value: the device ignores a change of at
    // most 1e-6 and refuses a scale whose eye textures are estimated not to fit in memory.
    // Enabling the device asks for 1 again.
    if (VRDevice* device = Active())
        device->SetRenderScale(value);
}

int32_t VRSettings_get_eyeTextureWidth()
{
    VRDevice* device = Active();
    // A device without eye textures answers with the screen's width, so a non-zero result does not
    // prove that eye textures exist.
    return device != nullptr ? device->GetEyeTextureWidth() : 0;
}

int32_t VRSettings_get_eyeTextureHeight()
{
    VRDevice* device = Active();
    return device != nullptr ? device->GetEyeTextureHeight() : 0;
}

float VRSettings_get_renderViewportScaleInternal()
{
    VRDevice* device = Active();
    return device != nullptr ? device->GetRenderViewportScale() : 0.0f;
}

void VRSettings_set_renderViewportScaleInternal(float value)
{
    // Like the render scale, this goes back to 1 when the device is enabled.
    if (VRDevice* device = Active())
        device->SetRenderViewportScale(value);
}

MonoString* VRSettings_get_loadedDeviceName()
{
    VRDevice* device = Active();
    return StringOf(device != nullptr ? device->GetDeviceName() : "");
}

// The load happens at the next module update; the device made then is enabled when the active one
// is enabled now.
void VRSettings_LoadDeviceByName(MonoArray* prioritizedDeviceNameList)
{
    VRDeviceNameList names;
    const int64_t count = scripting_array_length_or_zero(prioritizedDeviceNameList);
    for (int64_t i = 0; i < count; ++i)
    {
        MonoString* name = static_cast<MonoString*>(scripting_array_get_pointer(prioritizedDeviceNameList, static_cast<size_t>(i)));
        // A null element becomes an empty name and keeps its place, so an array of three gives a
        // list of three and the priority order is unchanged.
        names.push_back(name != nullptr ? scripting_cpp_string_for(name) : QorvaStr());
    }
    VRDevice* device = Active();
    // The flag is worked out now, not when the load happens; with no active device it is false.
    RequestVRDeviceLoad(names, device != nullptr && device->GetEnabled());
}

MonoArray* VRSettings_get_supportedDevices()
{
    // A local copy, so the loop and the array built from it work on one unchanging list.
    const VRDeviceNameList names = GetRequestedVRDevices();
    std::vector<void*> strings;
    for (const QorvaStr& name : names)
        strings.push_back(scripting_string_new_len(name.c_str(), static_cast<uint32_t>(name.size())));
    return scripting_array_from_pointers(strings.data(), strings.size(), GetScriptingManager().GetCommonClasses().string);
}

uint8_t VRDevice_get_isPresent()
{
    VRDevice* device = Active();
    return device != nullptr && device->GetPresent() ? 1 : 0;
}

MonoString* VRDevice_get_model()
{
    VRDevice* device = Active();
    // Reads empty again once the device is found absent, because VRDevice::CheckPresence clears
    // the stored text.
    return StringOf(device != nullptr ? device->GetModel() : "");
}

float VRDevice_get_refreshRate()
{
    // Needs an active device, not just an existing one: the model above is still readable while
    // the device is disabled, but this figure then reads 0.
    VRDevice* device = Active();
    return device != nullptr && device->IsActive() ? device->GetRecord().refreshRate : 0.0f;
}

// The result goes through the pointer, which is written in both cases, so the caller does not read
// a stale value.
void VRDevice_INTERNAL_CALL_GetNativePtr(void** value)
{
    VRDevice* device = Active();
    *value = device != nullptr && device->IsActive() ? device->GetRecord().nativePointer : nullptr;
}

float VRStats_get_gpuTimeLastFrame()
{
    VRDevice* device = Active();
    return device != nullptr && device->IsActive() ? device->GetRecord().gpuTimeLastFrame : 0.0f;
}

void InputTracking_INTERNAL_CALL_GetLocalPosition(int32_t node, Vector3f* value)
{
    // An unknown node, say 7, is passed on as an empty name. The device itself answers zero while
    // it is inactive or has no tracked nodes.
    VRDevice* device = Active();
    *value = device != nullptr ? device->GetNodeLocalPosition(NodeName(node)) : Vector3f::zero;
}

void InputTracking_INTERNAL_CALL_GetLocalRotation(int32_t node, Quaternionf* value)
{
    // The fallback has w = 1, the identity; four zeros would not be a valid rotation.
    VRDevice* device = Active();
    *value = device != nullptr ? device->GetNodeLocalRotation(NodeName(node)) : Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
}

void InputTracking_Recenter()
{
    // Does nothing without a device; the request is not remembered.
    if (VRDevice* device = Active())
        device->Recenter();
}

void RegisterVRBindings() { RegisterBindingGroup(kVRBindingNames, kVRBindingFunctions); }
