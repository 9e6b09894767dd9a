#pragma once
// The descriptors of the built-in VR devices: "stereo" and "split" (stereo displays that are not
// head-mounted), "None" (the choice of no device) and the vendor runtimes "Oculus" and "OpenVR".

#include "VR/PluginAPI/QorvaVRDevice.h"

// The descriptor of a built-in name (all other fields zero); an unknown name gives an empty one.
VRDeviceDescriptor MakeBuiltInVRDescriptor(const char* name);
