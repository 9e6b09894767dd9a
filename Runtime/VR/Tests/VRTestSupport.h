#pragma once
// The VR tests' fakes: a descriptor whose every callback writes one line into a shared log, a
// recording graphics device that passes render events on to the active VR device (as every real
// device does), build settings with a chosen list of enabled devices, and a screen of a given size.

#include "VR/PluginAPI/QorvaVRDevice.h"

#include "GfxDevice/Tests/RecordingGfxDevice.h"
#include "Input/ScreenManager.h"

#include <initializer_list>
#include <string>
#include <vector>

// The calls of the fake back end, in order ("onEvent 2 7", "onRenderEvent 1 0", ...); render
// events may come from the graphics worker, so the log is guarded and copied out.
std::vector<std::string> FakeVRLog();
void ClearFakeVRLog();
// Whether every render event ran on a thread other than the main thread.
bool FakeVRRenderEventsOffMainThread();

// What the fake back end answers; reset by MakeFakeVRDescriptor.
struct FakeVRBehaviour
{
    bool initializeSucceeds = true;
    bool present = true;
    bool lacksFocus = false;
    bool shouldQuit = false;
    bool withNodes = false;
    int frameSyncMode = 0;
    bool controlsPresentation = false;  // paces and presents frames itself, as a head-set runtime
    int eyeTextureCount = 0;
    int eyeTextureLayouts = 0;
    int eyeWidth = 0, eyeHeight = 0;
    bool withOcclusionMesh = false;
    bool withFocusQuery = false;
    bool withIdle = false;
    const uint8_t* audioOutput = nullptr;  // 16 bytes, or null
    const uint8_t* audioInput = nullptr;
    std::vector<VRNodeRecord> nodes;
};
FakeVRBehaviour& FakeVR();

// A descriptor of that name with every entry point of the fake back end.
VRDeviceDescriptor MakeFakeVRDescriptor(const char* name);

// Render events reach the active VR device, like every device's own.
// CPU fences count up from 1 and waits are recorded; the device reports the GL core renderer.
class VREventRecordingDevice : public RecordingGfxDevice
{
public:
    VREventRecordingDevice() { m_Renderer = kGfxRendererOpenGLCore; }
    void IssueVREvent(int eventId, int data) override;
    uint32_t InsertCPUFence() override;
    void WaitOnCPUFence(uint32_t fence) override;

private:
    uint32_t m_NextFence = 1;
};

// The build settings with these enabled devices, installed for the object's life.
class ScopedBuildSettings
{
public:
    explicit ScopedBuildSettings(std::initializer_list<const char*> enabledDevices);
    ~ScopedBuildSettings();
};

// The command line for the object's life (element 0 empty, then the program, then the arguments).
class ScopedCommandLine
{
public:
    explicit ScopedCommandLine(std::initializer_list<const char*> arguments);
    ~ScopedCommandLine();

private:
    std::vector<std::string> m_Texts;
    std::vector<const char*> m_Argv;
};

class FakeScreen : public ScreenManager
{
public:
    FakeScreen(int width, int height) : m_W(width), m_H(height) {}
    int GetWidth() const override { return m_W; }
    int GetHeight() const override { return m_H; }

private:
    int m_W, m_H;
};
