#include "VR/VRBuiltInDevices.h"

#include "VR/VROculusDevice.h"
#include "VR/VROpenVRDevice.h"

#include <cstring>

namespace
{
bool StereoInitialize(VRDeviceRecord* record)
{
    record->finiteSkybox = 1;
    record->mirroredEyeOffset = 1;
    return true;
}

// The eye offset without tracked nodes moves eye 0's camera towards +x; "split" shows eye 0 on the
// left half, so it takes the offset with the opposite sign, as "stereo" does: the left eye's camera
// sits to the left (a point ahead appears further right in the left half).
bool SplitInitialize(VRDeviceRecord* record)
{
    record->eyeTextureCount = 1;
    record->mirrorMode = 3;
    record->mirroredEyeOffset = 1;
    return true;
}

bool AlwaysPresent() { return true; }

void Copy(char (&field)[64], const char* text) { std::strncpy(field, text, sizeof(field) - 1); }

struct BuiltIn
{
    const char* name;
    const char* displayName;
    const char* runtimeLibrary;
    const char* audioPlugin;
    uint8_t flagA, headMounted, driverStereo;
    bool (*initialize)(VRDeviceRecord*);
    bool (*isPresent)();
    const void* (*getGraphicsAdapterId)() = nullptr;
    const void* (*getAudioOutputId)() = nullptr;
    const void* (*getAudioInputId)() = nullptr;
};

const BuiltIn kBuiltIns[] = {
    {"Oculus", "Oculus", "OVRPlugin", "AudioPluginOculusSpatializer", 1, 1, 0, OculusInitialize, OculusIsPresent, OculusGetGraphicsAdapterId,
     OculusGetAudioOutputId, OculusGetAudioInputId},
    {"stereo", "Stereo Display (non head-mounted)", "", "", 0, 0, 1, StereoInitialize, AlwaysPresent},
    {"split", "Split Stereo Display (non head-mounted)", "", "", 1, 0, 0, SplitInitialize, AlwaysPresent},
    {"OpenVR", "OpenVR", "openvr_api", "", 1, 1, 0, OpenVRInitialize, OpenVRIsPresent, OpenVRGetGraphicsAdapterId},
    {"None", "None", "", "", 0, 0, 0, nullptr, nullptr},
};
}  // namespace

VRDeviceDescriptor MakeBuiltInVRDescriptor(const char* name)
{
    VRDeviceDescriptor d;
    std::memset(&d, 0, sizeof(d));
    for (const BuiltIn& b : kBuiltIns)
        if (std::strcmp(name, b.name) == 0)
        {
            Copy(d.name, b.name);
            Copy(d.displayName, b.displayName);
            Copy(d.runtimeLibrary, b.runtimeLibrary);
            Copy(d.audioPlugin, b.audioPlugin);
            d.flagA = b.flagA;
            d.headMounted = b.headMounted;
            d.driverStereo = b.driverStereo;
            d.initialize = b.initialize;
            d.isPresent = b.isPresent;
            d.getGraphicsAdapterId = b.getGraphicsAdapterId;
            d.getAudioOutputId = b.getAudioOutputId;
            d.getAudioInputId = b.getAudioInputId;
        }
    return d;
}
