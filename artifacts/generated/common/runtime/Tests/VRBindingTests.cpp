// The VR bindings called from C# in the hosted runtime (the environment of BindingHostedTests.cpp
// registers the bindings, the VR module's among them): without a device every call gives its
// neutral value and changes nothing; with a device of the test's own the settings, the device's
// facts and the tracked nodes are its; LoadDeviceByName loads at the next module update.
#include "GameManagers/BuildSettings.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "GfxDevice/NullGfxDevice.h"
#include "Objects/Modules/ModuleInterfaces.h"
#include "RenderingBindingChecks.h"
#include "VR/VRDevice.h"
#include "VR/VRDeviceRegistry.h"
#include "VR/VRModule.h"
#include "VRModuleBindings.gen.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
int gNativeObject;

bool TrackedInitialize(VRDeviceRecord* record)
{
    record->hasTrackedNodes = 1;
    record->refreshRate = 90.0f;
    record->gpuTimeLastFrame = 0.25f;
    record->nativePointer = &gNativeObject;
    std::strcpy(record->model, "Test Headset");
    record->getNode = [](int index, VRNodeRecord* out) {
        if (index > 1)
            return false;
        std::memset(out, 0, sizeof(*out));
        std::strcpy(out->name, index == 0 ? "HMD1_LeftEye" : "HMD1_RightEye");
        out->position[0] = index == 0 ? -0.032f : 0.032f;
        out->position[1] = 1.5f;
        out->rotation[3] = 1.0f;
        return true;
    };
    return true;
}

VRDeviceDescriptor Descriptor(const char* name, bool (*initialize)(VRDeviceRecord*))
{
    VRDeviceDescriptor d;
    std::memset(&d, 0, sizeof(d));
    std::strncpy(d.name, name, sizeof(d.name) - 1);
    d.initialize = initialize;
    d.isPresent = [] { return true; };
    return d;
}

// The module with the devices "Tracked", "OpenVR" (whose initialise fails), "Oculus" and "None"
// enabled by the build, in that order.
struct VRScope
{
    VRScope()
    {
        build = GetBuildSettingsPtr();
        saved = build->enabledVRDevices;
        build->enabledVRDevices = {"Tracked", "OpenVR", "Oculus", "None"};
        ClearVRDeviceRegistry();
        CreateVRModule();
        RegisterVRDevice(Descriptor("Tracked", TrackedInitialize));
        RegisterVRDevice(Descriptor("OpenVR", [](VRDeviceRecord*) { return false; }));
        RegisterVRDevice(Descriptor("Oculus", TrackedInitialize));
        RegisterVRDevice(Descriptor("None", nullptr));
    }
    ~VRScope()
    {
        DestroyVRModule();
        ClearVRDeviceRegistry();
        build->enabledVRDevices = saved;
    }
    BuildSettings* build;
    std::vector<QorvaStr> saved;
};

// A device that is not the null device: a pending load waits while the null device renders.
struct LoadingDevice : NullGfxDevice
{
    LoadingDevice() { m_Renderer = kGfxRendererOpenGLCore; }
};

const char kNeutralNodes[] = "nodes 0,0,0 0,0,0,1 | 0,0,0 0,0,0,1 | 0,0,0 0,0,0,1 | 0,0,0 0,0,0,1 | 0,0,0 0,0,0,1";
}  // namespace

TEST(VRBindings, WithoutADeviceEveryCallGivesItsNeutralValue)
{
    VRScope scope;
    ASSERT_EQ(GetIVRDevice(), nullptr);
    const std::vector<std::string> expected = {
        "settings False False 0 0x0 0 []", "device False [] [] 0 False 0", kNeutralNodes, "set 0 False 0", "disabled False",
        "supported Tracked,OpenVR,Oculus,None",
    };
    EXPECT_EQ(RenderingLines(RenderingCheck("VRBindings")), expected);
    // A build without enabled devices supports "None" alone.
    scope.build->enabledVRDevices.clear();
    EXPECT_EQ(RenderingLines(RenderingCheck("VRBindings")).back(), "supported None");
}

TEST(VRBindings, WithADeviceTheSettingsFactsAndNodesAreItsAndLoadsWaitForTheUpdate)
{
    VRScope scope;
    LoadingDevice graphics;
    SetGfxDeviceForCurrentThread(&graphics);
    EnableVRDevice();
    ASSERT_NE(GetVRDevice(), nullptr);
    ASSERT_TRUE(GetVRDevice()->IsActive());
    GetVRDevice()->Update();  // the nodes of this frame
    const std::vector<std::string> answer = RenderingLines(RenderingCheck("VRBindings"));
    const std::vector<std::string> expected = {
        "settings True True 1 0x0 1 [Tracked]",
        "device True [Tracked] [Test Headset] 90 True 0.25",
        "nodes -0.032,1.5,0 0,0,0,1 | 0.032,1.5,0 0,0,0,1 | 0,1.5,0 0,0,0,1 | 0,1.5,0 0,0,0,1 | 0,0,0 0,0,0,1",
        "set 1.5 False 0.5",
        "disabled False",
        "supported Tracked,OpenVR,Oculus,None",
    };
    EXPECT_EQ(answer, expected);
    VRDevice* device = GetVRDevice();
    EXPECT_TRUE(device->GetEnabled()) << "enabled again by the script";
    EXPECT_FLOAT_EQ(device->GetRenderScale(), 1.0f) << "enabling sets the scales back";
    EXPECT_FLOAT_EQ(device->GetRenderViewportScale(), 1.0f);

    // ["None"]: nothing happens until the module's update, which destroys the device and makes none.
    RenderingCheck("VRLoadNone");
    EXPECT_EQ(GetVRDevice(), device);
    VRModuleUpdate();
    EXPECT_EQ(GetVRDevice(), nullptr);
    EXPECT_EQ(RenderingLines(RenderingCheck("VRAfterLoad")),
              (std::vector<std::string>{"settings False False 0 0x0 0 []", "device False [] [] 0 False 0", kNeutralNodes}));

    // ["OpenVR", "Oculus"]: the first that initialises becomes the device; it is not enabled, as no
    // device was enabled when the load was asked for.
    RenderingCheck("VRLoadPair");
    VRModuleUpdate();
    ASSERT_NE(GetVRDevice(), nullptr);
    EXPECT_STREQ(GetVRDevice()->GetDeviceName(), "Oculus");
    EXPECT_FALSE(GetVRDevice()->GetEnabled());
    EXPECT_EQ(RenderingLines(RenderingCheck("VRAfterLoad"))[0], "settings False True 1 0x0 1 [Oculus]");
    // Loaded while enabled, the new device is enabled too.
    GetVRDevice()->SetEnabled(true);
    RenderingCheck("VRLoadPair");
    VRModuleUpdate();
    ASSERT_NE(GetVRDevice(), nullptr);
    EXPECT_TRUE(GetVRDevice()->GetEnabled());
    DestroyVRDevice();
    SetGfxDeviceForCurrentThread(nullptr);
}

TEST(VRBindings, TheTableHoldsTwentyTwoNamesInOrder)
{
    std::vector<std::string> names;
    for (const char* const* n = kVRBindingNames; *n != nullptr; ++n)
        names.push_back(*n);
    ASSERT_EQ(names.size(), 22u);
    EXPECT_EQ(names.front(), "QorvaEngine.VR.VRSettings::get_enabled");
    EXPECT_EQ(names[11], "QorvaEngine.VR.VRSettings::LoadDeviceByName");
    EXPECT_EQ(names[14], "QorvaEngine.VR.VRDevice::get_family");
    EXPECT_EQ(names[18], "QorvaEngine.VR.VRStats::get_gpuTimeLastFrame");
    EXPECT_EQ(names.back(), "QorvaEngine.VR.InputTracking::Recenter");
}
