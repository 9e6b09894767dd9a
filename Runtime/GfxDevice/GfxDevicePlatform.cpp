/*
 * Answers the device layer's questions about time, the VR device and the player by forwarding each
 * to its provider, with a neutral answer when there is none. The VR helpers look the device up
 * again on every call, so one that appears or goes away later is noticed. The player helpers share
 * one table of function pointers and test just the entry they use, so a partly filled table works.
 * That table is a plain global, so it has to be installed before other threads read it.
 */
#include "GfxDevice/GfxDevicePlatform.h"

#include "Foundation/Log/Log.h"
#include "Objects/Modules/ModuleInterfaces.h"
#include "Platform/Windows/WinUser.h"

#include <chrono>
#include <cstdarg>
#include <cstdio>

namespace
{
GfxDevicePlatformServices gPlatformServices;
}

double GetGfxTimeSeconds()
{
    // Set by the first call and before the subtraction below, so the result starts near zero and
    // is not negative. A steady clock ignores changes to the system time.
    static const std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

bool IsVRDeviceActive()
{
    IVRDevice* device = GetIVRDevice();
    return device != nullptr && device->IsActive();
}

bool VRDeviceControlsPresentation()
{
    IVRDevice* device = GetIVRDevice();
    return device != nullptr && device->ControlsPresentation();
}

bool VRDeviceUsesDriverStereo()
{
    IVRDevice* device = GetIVRDevice();
    return device != nullptr && device->UsesDriverStereo();
}

void ForwardVREvent(int eventId, int data)
{
    if (IVRDevice* device = GetIVRDevice())
        device->OnRenderEvent(eventId, static_cast<unsigned>(data));
}

// Replaces the whole table: an entry that is null in the new table drops the one installed
// earlier.
void SetGfxDevicePlatformServices(const GfxDevicePlatformServices& services) { gPlatformServices = services; }
const GfxDevicePlatformServices& GetGfxDevicePlatformServices() { return gPlatformServices; }

void AppendGfxErrorDetails(const char* format, ...)
{
    char buffer[2048];
    va_list args;
    va_start(args, format);
    // Text longer than 2047 characters is cut, and the result is still terminated.
    vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    if (gPlatformServices.appendErrorDetails != nullptr)
        gPlatformServices.appendErrorDetails(buffer);
    else
        printf_console("%s\n", buffer);
}

HINSTANCE GetGfxPlatformInstance()
{
    return gPlatformServices.getInstance != nullptr ? gPlatformServices.getInstance() : nullptr;
}

ATOM RegisterGfxWindowClass(LPCWSTR className, WNDPROC windowProc, UINT classStyle)
{
    if (gPlatformServices.registerWindowClass != nullptr)
        return gPlatformServices.registerWindowClass(className, windowProc, classStyle);
    // Zeroed first, so that the icon, cursor and background not set below are null.
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.style = classStyle;
    windowClass.lpfnWndProc = windowProc;
    windowClass.hInstance = GetGfxPlatformInstance();
    windowClass.lpszClassName = className;
    return RegisterClassExW(&windowClass);
}

int GetGfxQualityVSyncCount()
{
    return gPlatformServices.getQualityVSyncCount != nullptr ? gPlatformServices.getQualityVSyncCount() : 0;
}

int GetGfxQualityAntiAliasing()
{
    return gPlatformServices.getQualityAntiAliasing != nullptr ? gPlatformServices.getQualityAntiAliasing() : 0;
}

int GetGfxRegistryVideoMemoryMB()
{
    return gPlatformServices.getRegistryVideoMemoryMB != nullptr ? gPlatformServices.getRegistryVideoMemoryMB() : 0;
}

int GetGfxPhysicalMemoryMB()
{
    return gPlatformServices.getPhysicalMemoryMB != nullptr ? gPlatformServices.getPhysicalMemoryMB() : 0;
}

QorvaStr GetGfxOperatingSystem()
{
    return gPlatformServices.getOperatingSystem != nullptr ? gPlatformServices.getOperatingSystem() : QorvaStr();
}
