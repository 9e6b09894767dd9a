#pragma once

// A recording device driven three ways: directly, through a non-threaded client and through a
// threaded client whose worker thread replays the command stream.

#include "Foundation/Memory/MemoryManager.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "GfxDevice/Threaded/GfxDeviceClient.h"
#include "GfxDevice/Threaded/GfxDeviceWorker.h"
#include "RecordingGfxDevice.h"

#include <set>
#include <string>
#include <vector>

enum DeviceMode
{
    kModeDirect,
    kModeNonThreaded,
    kModeThreaded
};

inline const char* DeviceModeName(DeviceMode mode)
{
    return mode == kModeDirect ? "direct" : mode == kModeNonThreaded ? "non-threaded client" : "threaded client";
}

// Owns the recording device (directly, or through the client that owns it).
template <class Recording = RecordingGfxDevice>
class DeviceUnderTest
{
public:
    explicit DeviceUnderTest(DeviceMode mode) : m_Mode(mode)
    {
        m_Real = QORVA_NEW(Recording, kMemGfxDevice)();
        if (mode == kModeDirect)
            m_Device = m_Real;
        else
            m_Device = CreateClientGfxDeviceWithRealDevice(m_Real, mode == kModeThreaded ? kGfxCreateThreaded : 0);
        SetGfxDeviceForCurrentThread(m_Device);
        Sync();
        m_Real->ClearCalls();
    }
    ~DeviceUnderTest()
    {
        SetGfxDeviceForCurrentThread(nullptr);
        if (m_Mode == kModeDirect)
            QORVA_DELETE(m_Real, kMemGfxDevice);
        else
            QORVA_DELETE(m_Device, kMemGfxDevice);
        SetGfxThreadingMode(kGfxThreadingModeDirect);
    }

    // Waits until the worker has replayed everything written so far; the reply's semaphore
    // orders the worker's calls before the caller's reads.
    void Sync()
    {
        if (GfxDeviceClient* c = Client())
        {
            if (c->IsThreadedClient())
            {
                WaitForWorkerIdle(*c);
            }
        }
    }

    // The log without the queries a client asks the real device itself and the calls whose
    // place differs by design (vertex declarations are made on first use).
    std::vector<std::string> Log() const
    {
        static const std::set<std::string> kSkipped = {"GetBackBufferIndex", "IsValidState", "GetVertexDeclaration",
                                                       "SyncAsyncJobs", "CalculateDeviceProjectionMatrix",
                                                       "CreateRenderColorSurface", "CreateRenderDepthSurface",
                                                       "DestroyRenderSurface"};
        std::vector<std::string> lines;
        for (const RecordedGfxCall& call : m_Real->Calls())
        {
            const std::string name = call.text.substr(0, call.text.find('('));
            if (!kSkipped.count(name))
                lines.push_back(call.text);
        }
        return lines;
    }

    GfxDevice& operator*() { return *m_Device; }
    GfxDevice* operator->() { return m_Device; }
    GfxDevice& Device() { return *m_Device; }
    Recording& Real() { return *m_Real; }
    GfxDeviceClient* Client() { return m_Mode == kModeDirect ? nullptr : static_cast<GfxDeviceClient*>(m_Device); }
    DeviceMode Mode() const { return m_Mode; }

private:
    // A CPU fence passes only after every command before it ran, and touches no device.
    static void WaitForWorkerIdle(GfxDeviceClient& client) { client.WaitOnCPUFence(client.InsertCPUFence()); }

    DeviceMode m_Mode;
    Recording* m_Real;
    GfxDevice* m_Device;
};
