#pragma once

// Puts a recording device in place as the main, current and real device for one test.
#include "GfxDevice/GfxDeviceSetup.h"
#include "RecordingGfxDevice.h"

// The recording device with a renderer id of the test's choice (the null device's by default).
class ServicesRecordingDevice : public RecordingGfxDevice
{
public:
    ServicesRecordingDevice() { m_Renderer = kGfxRendererNull; }
    void SetRenderer(GfxDeviceRenderer renderer) { m_Renderer = renderer; }
    // Ids from the process-wide counter, as every back end hands them out.
    ComputeBufferID CreateComputeBufferID() override
    {
        RecordingGfxDevice::CreateComputeBufferID();
        return GfxDevice::CreateComputeBufferID();
    }
};

class ScopedServicesRecordingDevice
{
public:
    ScopedServicesRecordingDevice() : m_SavedMain(GetMainGfxDevice()), m_SavedCurrent(GetGfxDevice())
    {
        SetMainGfxDevice(&device);
        SetGfxDeviceForCurrentThread(&device);
    }
    ~ScopedServicesRecordingDevice()
    {
        SetMainGfxDevice(m_SavedMain);
        SetGfxDeviceForCurrentThread(m_SavedCurrent);
    }
    ServicesRecordingDevice device;

private:
    GfxDevice* m_SavedMain;
    GfxDevice* m_SavedCurrent;
};
