#pragma once
// The process's one ordered list of VR device descriptors, in registration order. Only names the
// build enables ("enabledVRDevices") are kept; registering a name again replaces the old copy and
// moves the name last. Not locked: registration and lookups happen on the main thread.

#include "VR/PluginAPI/QorvaVRDevice.h"

#include <cstddef>

// Adds a copy of the descriptor when the build enables its name (dropped silently otherwise).
void RegisterVRDevice(const VRDeviceDescriptor& descriptor);
// The registered descriptor of that name (ASCII case ignored), or null. Valid until the next
// registration or removal.
const VRDeviceDescriptor* FindVRDeviceDescriptor(const char* name);
void RemoveVRDeviceDescriptor(const char* name);
size_t GetVRDeviceDescriptorCount();
const VRDeviceDescriptor& GetVRDeviceDescriptorAt(size_t index);
void ClearVRDeviceRegistry();

// The built-in back ends ("Oculus", "stereo", "split", "OpenVR", then "None"), each followed by its
// audio plug-in; nothing with "runNativeTests" on the command line.
void RegisterBuiltInVRDevices();

// The descriptor's name as a string: up to its first NUL, at most 64 bytes.
size_t VRDescriptorNameLength(const char* name);
// Whole names equal after "A".."Z" are lowered (no other byte changes).
bool VRDeviceNamesEqual(const char* a, size_t aLength, const char* b, size_t bLength);

// The plug-in table handed out under QORVA_VR_INTERFACE_ID (registered by a start-up entry).
const VRPluginInterface& GetVRPluginInterface();
void RegisterVRPluginInterface();

// Where the plug-in table's eye-texture rebuild request goes (the VR module's active device).
void SetVREyeTextureRebuildHandler(void (*handler)());
