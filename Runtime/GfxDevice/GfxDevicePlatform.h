#pragma once

// What the device layer takes from the player shell and the VR layer: time, the VR device's
// state and events, and the player services its platform layer (GL contexts, display windows,
// capability detection) needs. Each is small and answers for "nothing present" until its owner is
// there.

#include "Foundation/Strings/QorvaString.h"
#include "Platform/Windows/WinTypes.h"

// Seconds since the first call (monotonic).
double GetGfxTimeSeconds();

// The active VR device (GetIVRDevice) reports itself active; false while none exists.
bool IsVRDeviceActive();
// The active VR device paces and presents frames itself (ControlsPresentation: the head-set
// runtimes); false for the built-in displays, which pace nothing, and while no device exists.
bool VRDeviceControlsPresentation();
// Passes a render event to the active VR device on the executing thread; nothing while none exists.
void ForwardVREvent(int eventId, int data);
// A VR device exists and shows its eyes through the driver's stereo back buffers (UsesDriverStereo).
bool VRDeviceUsesDriverStereo();

// The player services of the device's platform layer, installed by the player shell at start-up.
// An entry left null answers as a process without a player would (see the shorthands below).
struct GfxDevicePlatformServices
{
    // Appends one line to the details the player shows when it cannot start (and prints it).
    void (*appendErrorDetails)(const char* text) = nullptr;
    // The player's module: the GL layer's windows and window classes belong to it.
    HINSTANCE (*getInstance)() = nullptr;
    // Registers a window class of the player (with its icon); 0 on failure.
    ATOM (*registerWindowClass)(LPCWSTR className, WNDPROC windowProc, UINT classStyle) = nullptr;
    // The current quality level's vSync count and anti-aliasing sample count.
    int (*getQualityVSyncCount)() = nullptr;
    int (*getQualityAntiAliasing)() = nullptr;
    // Video memory in MB that the machine's display driver keys give; 0 when none qualifies.
    int (*getRegistryVideoMemoryMB)() = nullptr;
    // Total physical memory in MB (0 when unknown) and the operating-system text.
    int (*getPhysicalMemoryMB)() = nullptr;
    QorvaStr (*getOperatingSystem)() = nullptr;
};

void SetGfxDevicePlatformServices(const GfxDevicePlatformServices& services);
const GfxDevicePlatformServices& GetGfxDevicePlatformServices();

// Shorthands over the services. Without them: the details are only printed, the module is null,
// window classes register without an icon, the quality level asks for no vSync and no
// anti-aliasing, no registry video memory and no physical memory are known (0) and the
// operating-system text is empty.
void AppendGfxErrorDetails(const char* format, ...) __attribute__((format(printf, 1, 2)));
HINSTANCE GetGfxPlatformInstance();
ATOM RegisterGfxWindowClass(LPCWSTR className, WNDPROC windowProc, UINT classStyle);
int GetGfxQualityVSyncCount();
int GetGfxQualityAntiAliasing();
int GetGfxRegistryVideoMemoryMB();
int GetGfxPhysicalMemoryMB();
QorvaStr GetGfxOperatingSystem();
