#pragma once
// The "OpenVR" device: the runtime's client library "openvr_api" from the game's plug-in folder,
// its six entry points and the system, chaperone and compositor interfaces; eye textures go to
// the compositor as the Direct3D 11 device's textures.

#include "VR/PluginAPI/QorvaVRDevice.h"

// The descriptor's entry points.
bool OpenVRInitialize(VRDeviceRecord* record);
bool OpenVRIsPresent();
const void* OpenVRGetGraphicsAdapterId();

// The eye's projection from the runtime's raw tangents (eye 2: the left eye's left, top and
// bottom with the right eye's right); false when all four are 0.
bool OpenVRProjectionFromRaw(int eye, float nearClip, float farClip, float* outMatrix16);
