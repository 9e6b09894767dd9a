// The device registry, the built-in descriptors, the C plug-in's device and the module's choice of
// device from the build's list and "vrmode".
#include "VRTestSupport.h"

#include "VR/VRBuiltInDevices.h"
#include "VR/VRDevice.h"
#include "VR/VRDeviceRegistry.h"
#include "VR/VRModule.h"

#include "Foundation/Callbacks/PlayerLoopCallbacks.h"
#include "GfxDevice/PluginInterfaces.h"

#include <gtest/gtest.h>

#include <cstring>
#include <dlfcn.h>
#include <string>
#include <vector>

namespace
{
std::vector<std::string> RegisteredNames()
{
    std::vector<std::string> names;
    for (size_t i = 0; i < GetVRDeviceDescriptorCount(); ++i)
        names.push_back(GetVRDeviceDescriptorAt(i).name);
    return names;
}

VRDeviceDescriptor Named(const char* name, uint8_t flag = 0)
{
    VRDeviceDescriptor d;
    std::memset(&d, 0, sizeof(d));
    std::strncpy(d.name, name, 63);
    d.flagA = flag;
    return d;
}

class VRRegistryTest : public ::testing::Test
{
protected:
    void SetUp() override { ClearVRDeviceRegistry(); }
    void TearDown() override
    {
        DestroyVRModule();
        ClearVRDeviceRegistry();
    }
};
}  // namespace

// Registration keeps only names the build enables (compared without ASCII case, whole names), in
// registration order; a name registered again replaces its copy and moves last; lookups ignore case.
TEST_F(VRRegistryTest, RegistrationFollowsTheBuildsListAndReplacesByName)
{
    const struct
    {
        std::initializer_list<const char*> enabled;
        std::vector<const char*> registered;
        std::vector<std::string> expected;
    } cases[] = {
        {{"oculus"}, {"Oculus"}, {"Oculus"}},                                       // lower-case list entry
        {{"Oculus"}, {"Oculusx", "Ocul", "OpenVR"}, {}},                           // whole names only
        {{"OpenVR", "stereo"}, {"OpenVR", "stereo", "OpenVR"}, {"stereo", "OpenVR"}},  // re-registered moves last
        {{"split", "None"}, {"None", "split", "SPLIT"}, {"None", "SPLIT"}},        // same name in other case replaces
        {{}, {"split"}, {}},                                                       // nothing enabled
    };
    for (const auto& c : cases)
    {
        ClearVRDeviceRegistry();
        ScopedBuildSettings build(c.enabled);
        for (const char* name : c.registered)
            RegisterVRDevice(Named(name));
        EXPECT_EQ(c.expected, RegisteredNames()) << (c.registered.empty() ? "" : c.registered[0]);
    }
    ScopedBuildSettings build({"oculus"});
    ClearVRDeviceRegistry();
    RegisterVRDevice(Named("Oculus"));
    ASSERT_NE(nullptr, FindVRDeviceDescriptor("OCULUS"));
    EXPECT_STREQ("Oculus", FindVRDeviceDescriptor("OCULUS")->name);
    EXPECT_EQ(nullptr, FindVRDeviceDescriptor("Oculu"));
    // The second copy is the one kept.
    RegisterVRDevice(Named("oculus", 1));
    ASSERT_EQ(1u, GetVRDeviceDescriptorCount());
    EXPECT_EQ(1, FindVRDeviceDescriptor("Oculus")->flagA);
    RemoveVRDeviceDescriptor("OCULUS");
    EXPECT_EQ(0u, GetVRDeviceDescriptorCount());
}

// The built-ins register in their order with "None" last; their descriptors carry the names,
// libraries and flags of their back ends; a plug-in that registers a built-in name afterwards
// replaces it.
TEST_F(VRRegistryTest, BuiltInDescriptorsRegisterInOrderAndAPluginMayReplaceOne)
{
    ScopedBuildSettings build({"None", "OpenVR", "split", "stereo", "Oculus"});
    RegisterBuiltInVRDevices();
    EXPECT_EQ((std::vector<std::string>{"Oculus", "stereo", "split", "OpenVR", "None"}), RegisteredNames());
    const struct
    {
        const char* name;
        const char* displayName;
        const char* runtime;
        const char* audio;
        int flagA, headMounted, driverStereo;
        bool entries;
    } cases[] = {
        {"Oculus", "Oculus", "OVRPlugin", "AudioPluginOculusSpatializer", 1, 1, 0, true},
        {"stereo", "Stereo Display (non head-mounted)", "", "", 0, 0, 1, true},
        {"split", "Split Stereo Display (non head-mounted)", "", "", 1, 0, 0, true},
        {"OpenVR", "OpenVR", "openvr_api", "", 1, 1, 0, true},
        {"None", "None", "", "", 0, 0, 0, false},
    };
    for (const auto& c : cases)
    {
        const VRDeviceDescriptor* d = FindVRDeviceDescriptor(c.name);
        ASSERT_NE(nullptr, d) << c.name;
        EXPECT_STREQ(c.displayName, d->displayName);
        EXPECT_STREQ(c.runtime, d->runtimeLibrary);
        EXPECT_STREQ(c.audio, d->audioPlugin);
        EXPECT_EQ(c.flagA, d->flagA) << c.name;
        EXPECT_EQ(c.headMounted, d->headMounted) << c.name;
        EXPECT_EQ(c.driverStereo, d->driverStereo) << c.name;
        EXPECT_EQ(c.entries, d->initialize != nullptr) << c.name;
    }
    // What the stereo displays' initialise fills.
    VRDeviceRecord stereo{}, split{};
    ASSERT_TRUE(FindVRDeviceDescriptor("stereo")->initialize(&stereo));
    EXPECT_EQ(1, stereo.finiteSkybox);
    EXPECT_EQ(1, stereo.mirroredEyeOffset);
    EXPECT_EQ(0, stereo.eyeTextureCount);
    ASSERT_TRUE(FindVRDeviceDescriptor("split")->initialize(&split));
    EXPECT_EQ(1, split.eyeTextureCount);
    EXPECT_EQ(3, split.mirrorMode);
    EXPECT_EQ(1, split.mirroredEyeOffset) << "the left half shows the left eye's camera";
    EXPECT_EQ(0, split.eyeTextureWidth);
    EXPECT_TRUE(FindVRDeviceDescriptor("split")->isPresent());

    RegisterVRDevice(Named("stereo", 1));
    EXPECT_EQ((std::vector<std::string>{"Oculus", "split", "OpenVR", "None", "stereo"}), RegisteredNames());
    EXPECT_EQ(nullptr, FindVRDeviceDescriptor("stereo")->initialize);
}

// With "runNativeTests" nothing built in registers, and no device can be created.
TEST_F(VRRegistryTest, RunNativeTestsRegistersNoBuiltInDevice)
{
    ScopedBuildSettings build({"split", "None"});
    ScopedCommandLine line({"-runNativeTests"});
    CreateVRModule();
    CreateVRDeviceBeforeGraphics();
    EXPECT_EQ(0u, GetVRDeviceDescriptorCount());
    EXPECT_EQ(nullptr, GetIVRDevice());
}

// The requested list: the build's list (["None"] when empty) with the pieces of "vrmode" in front.
TEST_F(VRRegistryTest, RequestedDevicesPutTheVRModeNamesFirst)
{
    const struct
    {
        std::initializer_list<const char*> enabled;
        std::initializer_list<const char*> arguments;
        std::vector<std::string> expected;
    } cases[] = {
        {{}, {"-vrmode", "OpenVR"}, {"None"}},
        {{"Oculus", "OpenVR"}, {"-vrmode", "OpenVR"}, {"OpenVR", "Oculus", "OpenVR"}},
        {{"split", "None"}, {}, {"split", "None"}},
        {{"split", "None"}, {"-vrmode"}, {"split", "None"}},
        {{"split", "None"}, {"-VRMODE", "None"}, {"None", "split", "None"}},
        {{"split"}, {"-vrmode", ",stereo,,None,"}, {"stereo", "None", "split"}},
    };
    for (const auto& c : cases)
    {
        ScopedBuildSettings build(c.enabled);
        ScopedCommandLine line(c.arguments);
        std::vector<std::string> names;
        for (const QorvaStr& name : GetRequestedVRDevices())
            names.push_back(name.c_str());
        EXPECT_EQ(c.expected, names);
    }
}

// Creation walks the names: a name without a descriptor is skipped, "None" ends the search with no
// device, a device whose initialise fails gives way to the next name, and the created device
// announces itself once it initialised; before the graphics device it is made but not initialised.
TEST_F(VRRegistryTest, CreationWalksTheNamesUntilOneInitialises)
{
    ScopedBuildSettings build({"failing", "fake", "split", "None"});
    CreateVRModule();
    RegisterBuiltInVRDevices();
    VRDeviceDescriptor failing = MakeFakeVRDescriptor("failing");
    failing.initialize = [](VRDeviceRecord*) { return false; };
    RegisterVRDevice(failing);
    RegisterVRDevice(MakeFakeVRDescriptor("fake"));

    const struct
    {
        std::vector<const char*> names;
        bool enable;
        const char* device;  // null: none
        const char* printed;
    } cases[] = {
        {{"missing", "None", "split"}, true, nullptr, ""},
        {{"missing", "failing", "fake"}, true, "fake", "[VRDevice] Successfully created device fake.\n"},
        {{"failing", "fake"}, false, "failing", ""},
        {{"SPLIT"}, true, "split", "[VRDevice] Successfully created device SPLIT.\n"},
        {{"failing"}, true, nullptr, ""},
    };
    for (const auto& c : cases)
    {
        VRDeviceNameList names;
        for (const char* name : c.names)
            names.push_back(QorvaStr(name));
        testing::internal::CaptureStdout();
        CreateVRDevice(names, c.enable);
        const std::string printed = testing::internal::GetCapturedStdout();
        SCOPED_TRACE(c.names[0]);
        if (c.device == nullptr)
            EXPECT_EQ(nullptr, GetIVRDevice());
        else
        {
            ASSERT_NE(nullptr, GetVRDevice());
            EXPECT_STREQ(c.device, GetVRDevice()->GetDeviceName());
            EXPECT_EQ(c.enable, IsVRDeviceInitialized());
            // Hook slots are filled only by an initialised device.
            EXPECT_EQ(c.enable, gPlayerLoopCallbacks.vrBeforeFixedSteps != nullptr);
        }
        EXPECT_EQ(c.printed, printed);
    }
    DestroyVRDevice();
    EXPECT_EQ(nullptr, GetIVRDevice());
    for (auto hook : {gPlayerLoopCallbacks.vrFixed, gPlayerLoopCallbacks.vrBeforeFixedSteps, gPlayerLoopCallbacks.vrAfterLateUpdate,
                      gPlayerLoopCallbacks.vrBeforePresent, gPlayerLoopCallbacks.vrAfterFrame})
        EXPECT_EQ(nullptr, hook);
}

// A device keeps its own copy of its descriptor: re-registering its name while it lives (which
// frees the registry's copy) leaves the device's name and entry points intact.
TEST_F(VRRegistryTest, ADeviceOutlivesTheReRegistrationOfItsName)
{
    ScopedBuildSettings build({"fake", "other"});
    CreateVRModule();
    RegisterVRDevice(MakeFakeVRDescriptor("fake"));
    RegisterVRDevice(Named("other"));
    CreateVRDevice({QorvaStr("fake")}, true);
    ASSERT_NE(nullptr, GetVRDevice());
    RegisterVRDevice(Named("fake"));
    RegisterVRDevice(Named("padding1"));
    EXPECT_STREQ("fake", GetVRDevice()->GetDeviceName());
    EXPECT_NE(nullptr, GetVRDevice()->GetDescriptor().isPresent);
    GetVRDevice()->Enable();
    EXPECT_TRUE(GetVRDevice()->IsActive());
}

// A plug-in in plain C finds the VR interface in the plug-in registry, registers its device, and
// the module creates, initialises and enables it by name.
TEST_F(VRRegistryTest, ACPluginRegistersADeviceThroughTheVRInterface)
{
    ScopedBuildSettings build({"TestHMD"});
    CreateVRModule();
    void* library = dlopen(QORVA_TEST_VR_PLUGIN, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(nullptr, library) << dlerror();
    auto load = reinterpret_cast<void (*)(PluginInterfaceRegistry*)>(dlsym(library, "QorvaPluginLoad"));
    auto eventCount = reinterpret_cast<int (*)()>(dlsym(library, "TestVRPluginEventCount"));
    auto event = reinterpret_cast<int (*)(int)>(dlsym(library, "TestVRPluginEvent"));
    ASSERT_TRUE(load && eventCount && event);
    load(GetNativePluginInterfaces());
    ASSERT_NE(nullptr, FindVRDeviceDescriptor("testhmd"));

    testing::internal::CaptureStdout();
    EnableVRDevice();
    EXPECT_EQ("[VRDevice] Successfully created device TestHMD.\n", testing::internal::GetCapturedStdout());
    VRDevice* device = GetVRDevice();
    ASSERT_NE(nullptr, device);
    EXPECT_TRUE(device->IsActive());
    EXPECT_TRUE(device->IsHeadMountedActive());
    EXPECT_STREQ("Test HMD model 1", device->GetModel());
    EXPECT_TRUE(device->DrivesFieldOfView());
    EXPECT_FLOAT_EQ(90.0f, device->GetFieldOfView());
    const uint8_t* adapter = static_cast<const uint8_t*>(device->GetGraphicsAdapterId());
    ASSERT_NE(nullptr, adapter);
    EXPECT_EQ(8, adapter[7]);
    // The plug-in heard "enabled" (6).
    ASSERT_GE(eventCount(), 1);
    EXPECT_EQ(6, event(eventCount() - 1));
    DestroyVRDevice();
    EXPECT_EQ(11, event(eventCount() - 1));  // destroyed
    dlclose(library);
}
