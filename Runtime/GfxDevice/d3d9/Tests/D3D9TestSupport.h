/*
 * Runs the real device factory against a Direct3D 9 kept in memory, so that a test can judge the
 * device by the calls it logged. SetUp installs one default adapter; a test that wants others
 * calls Use before Make. Mark and CallsSince then cut out the log entries of the step under test.
 */
#pragma once
// The Direct3D 9 tests' fixture: each case starts from the built-in adapter profile (or its own), an
// empty call log and no scripted loss, and makes the device through the real factory over the
// in-memory Direct3D 9.
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Tests/OutputCapture.h"
#include "GfxDevice/GraphicsCaps.h"
#include "GfxDevice/TextureIdMap.h"
#include "GfxDevice/d3d9/D3D9Capabilities.h"
#include "GfxDevice/d3d9/D3D9Context.h"
#include "GfxDevice/d3d9/D3D9GfxDevice.h"
#include "Platform/Direct3D9/D3D9StandIn.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace d3d9test
{
inline D3D9AdapterProfile MakeProfile()
{
    D3D9AdapterProfile profile;
    profile.caps = MakeDefaultD3D9Caps();
    profile.modes = {{640, 480, 60, 0}, {800, 600, 60, 0}, {1024, 768, 60, 0}};
    return profile;
}

inline int Count(const std::string& text, const std::string& what)
{
    int count = 0;
    // The search resumes behind each hit, so overlapping hits count once: "aa" is found once in
    // "aaa".
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        ++count;
    return count;
}

class D3D9Backend : public testing::Test
{
protected:
    GfxDeviceD3D9* device = nullptr;

    void SetUp() override
    {
        RegisterD3D9StandIn();
        ResetD3D9StandIn();
        // TearDown leaves the map in place, so it may already be set up by an earlier test.
        if (!TextureIdMap::IsInitialized())
            TextureIdMap::Initialize();
        Use({MakeProfile()});
    }
    void TearDown() override
    {
        // The device goes first, so that its objects are released before the live ones are counted
        // below.
        Destroy();
        ResetD3D9StandIn();
        EXPECT_EQ(0, GetD3D9StandInLiveObjects());
        GetGraphicsCapabilities().ClearDeviceStrings();
    }
    void Use(const std::vector<D3D9AdapterProfile>& adapters, bool reference = true)
    {
        D3D9StandInProfiles profiles;
        profiles.adapters = adapters;
        profiles.referenceDevice = reference;
        SetD3D9StandInProfiles(profiles);
    }
    GfxDeviceD3D9* Make(bool reference = false)
    {
        // An earlier device has to be destroyed first, as the pointer is simply replaced.
        device = static_cast<GfxDeviceD3D9*>(CreateD3D9GfxDevice(reference));
        return device;
    }
    void Destroy()
    {
        if (device != nullptr)
            QORVA_DELETE(device, kMemGfxDevice);
        device = nullptr;
    }
    // The calls of the log from a mark on.
    std::vector<std::string> CallsSince(size_t mark) const
    {
        const auto& calls = GetD3D9StandInLog().calls;
        // A mark beyond the end of the log gives an empty list instead of an invalid range.
        return std::vector<std::string>(calls.begin() + static_cast<std::ptrdiff_t>(std::min(mark, calls.size())), calls.end());
    }
    size_t Mark() const { return GetD3D9StandInLog().calls.size(); }
    static int CountPrefix(const std::vector<std::string>& calls, const std::string& prefix)
    {
        int count = 0;
        for (const std::string& call : calls)
            count += call.compare(0, prefix.size(), prefix) == 0;
        return count;
    }
};
}  // namespace d3d9test
