#pragma once

// What the device layer takes from the player shell and the VR layer: time, the VR device's
// state and events. Each is small and answers for "nothing present" until its owner is there.

// Seconds since the first call (monotonic).
double GetGfxTimeSeconds();

// The VR device reports itself active; false while no VR device exists.
bool IsVRDeviceActive();
// Passes an event to the active VR device; nothing while none exists.
void ForwardVREvent(int eventId, int data);
