#pragma once
// The VR module: decides which VR device is active. Before the graphics device exists it registers
// the built-in back ends and makes a device on the first usable requested name; it initialises and
// enables it when the first scene starts, runs the device's per-frame checks (hook slot 2), loads
// another device when asked, and destroys the device at shutdown.

#include "Foundation/Memory/StlAllocator.h"
#include "Foundation/Strings/QorvaString.h"

#include <vector>

typedef std::vector<QorvaStr, stl_allocator<QorvaStr, kMemVR>> VRDeviceNameList;

// The build's "enabledVRDevices" (or ["None"] when empty) with the "vrmode" names first.
VRDeviceNameList GetRequestedVRDevices();
// Destroys the active device, then makes one on the first name with a descriptor ("None" stops
// the search with no device); with enable, a device whose initialise fails gives way to the next.
void CreateVRDevice(const VRDeviceNameList& names, bool enable);
void CreateVRDeviceBeforeGraphics();
void EnableVRDevice();
void RequestVRDeviceLoad(const VRDeviceNameList& names, bool enableAfterLoad);
void VRModuleUpdate();
void CheckQuitAndFocus();
void DestroyVRDevice();

// The scripting functions of the VR classes (VRBindings.cpp), registered by the module.
void RegisterVRBindings();

// The module's setup and cleanup (the module manager calls them; tests may too).
void CreateVRModule();
void DestroyVRModule();
bool HasVRModule();
bool IsVRDeviceInitialized();
bool IsVRDeviceLoadPending();
