// The pad layer over recorded pads: recordings (the capabilities and a session of the kernel's
// xpad driver, in evemu-record's format) become event nodes in a folder of the test, found at the
// first use or while the layer runs, read frame by frame into the XInput calls.

#include "Platform/XInput/PadLayer.h"
#include "Platform/XInput/XInput.h"
#include "Platform/XInput/Tests/PadRecordings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <dlfcn.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace PadKit;

namespace
{
using namespace padrecordings;

// A folder of event nodes (recordings) and the class folder beside it.
class PadFolder
{
public:
    explicit PadFolder(const std::string& name)
    {
        root = fs::path(testing::TempDir()) / ("qorva_pads_" + name + "_" + std::to_string(getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "dev");
        fs::create_directories(root / "sys");
    }
    ~PadFolder()
    {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    std::string Dev() const { return (root / "dev").string(); }
    std::string Sys() const { return (root / "sys").string(); }
    std::string Node(int n) const { return Dev() + "/event" + std::to_string(n); }
    // Written beside and moved in, so that the node appears whole.
    void Plug(int n, const char* fixture, bool withHidraw = false)
    {
        if (withHidraw)
            fs::create_directories(root / "sys" / ("event" + std::to_string(n)) / "device/device/hidraw/hidraw9");
        const fs::path staged = root / ("staged" + std::to_string(n));
        std::ofstream(staged, std::ios::binary) << Description(fixture);
        fs::rename(staged, Node(n));
    }
    void Send(int n, const std::string& frame) { std::ofstream(Node(n), std::ios::binary | std::ios::app) << frame; }
    void Unplug(int n) { fs::remove(Node(n)); }

    fs::path root;
};

class PadLayerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetPadNodeOpener(&opener);
        SetPadFolders(folder.Dev().c_str(), folder.Sys().c_str());
    }
    void TearDown() override
    {
        SetPadNodeOpener(nullptr);
        SetPadFolders(nullptr, nullptr);
    }
    XINPUT_STATE State(DWORD slot, DWORD expected = ERROR_SUCCESS)
    {
        XINPUT_STATE state{};
        EXPECT_EQ(expected, XInputGetState(slot, &state)) << "slot " << slot;
        return state;
    }

    PadFolder folder{::testing::UnitTest::GetInstance()->current_test_info()->name()};
    RecordedPadOpener opener;
};
}  // namespace

TEST(PadRecording, ReadsEvemuRecordingsAndRefusesMalformedLines)
{
    PadRecording pad;
    std::string error;
    ASSERT_TRUE(pad.Parse(ReadText(kPadData / "xbox360.evemu"), error)) << error;
    EXPECT_EQ("Microsoft X-Box 360 pad", pad.name);
    EXPECT_EQ(0x045e, pad.vendor);
    EXPECT_EQ(0x028e, pad.product);
    EXPECT_EQ(3, pad.busType);
    EXPECT_TRUE(pad.HasCode(1, 0x130));   // BTN_A
    EXPECT_TRUE(pad.HasCode(1, 0x13e));   // BTN_THUMBR
    EXPECT_FALSE(pad.HasCode(1, 0x132));  // BTN_C
    EXPECT_TRUE(pad.HasCode(0x15, 0x50)); // FF_RUMBLE
    EXPECT_EQ(-32768, pad.axes[1].minimum);
    EXPECT_EQ(128, pad.axes[1].flat);
    EXPECT_EQ(255, pad.axes[5].maximum);
    ASSERT_EQ(32u, pad.events.size());
    EXPECT_EQ(-1, pad.events[11].value);  // "-001": the driver's flipped rest of Y

    const char* const bad[] = {"E: 0.0 0001 zz 1\n", "A: 00 -1\n", "B: 01 100\n", "I: 0003 045e\n", "Q: what\n"};
    for (const char* text : bad)
    {
        PadRecording refused;
        EXPECT_FALSE(refused.Parse(std::string("N: pad\n") + text, error)) << text;
        EXPECT_EQ(0u, error.find("line 2: ")) << error;
    }
}

// Every frame of the 360 pad's session, and what XInput reports after it.
TEST_F(PadLayerTest, TheSessionReachesTheXInputStateInItsRanges)
{
    folder.Plug(4, "xbox360.evemu");
    XINPUT_STATE rest = State(0);
    EXPECT_EQ(0, rest.Gamepad.wButtons);
    EXPECT_EQ(0, rest.Gamepad.sThumbLX);
    State(1, ERROR_DEVICE_NOT_CONNECTED);

    struct Expected
    {
        WORD buttons;
        BYTE left, right;
        SHORT lx, ly, rx, ry;
    };
    const Expected expected[] = {
        {XINPUT_GAMEPAD_A, 0, 0, 0, -1, 0, -1},
        {0, 0, 0, 0, -1, 0, -1},
        {0, 0, 0, 32767, 32767, 0, -1},     // the ends of the range; Y up is positive
        {0, 0, 0, -32768, -32768, 0, -1},
        {0, 0, 0, 5000, 0, 0, -1},          // no dead zone: a small push comes through whole
        {0, 255, 51, 0, 0, 0, -1},
        {XINPUT_GAMEPAD_DPAD_UP | XINPUT_GAMEPAD_DPAD_RIGHT, 0, 0, 0, 0, 0, -1},
        {XINPUT_GAMEPAD_RIGHT_SHOULDER | XINPUT_GAMEPAD_START, 0, 0, 0, 0, 0, -1},
        {0, 0, 0, 0, 0, 16384, 16383},
    };
    const std::vector<std::string> frames = Frames("xbox360.evemu");
    ASSERT_EQ(std::size(expected), frames.size());
    DWORD packet = rest.dwPacketNumber;
    for (size_t i = 0; i < frames.size(); ++i)
    {
        SCOPED_TRACE(i);
        folder.Send(4, frames[i]);
        const XINPUT_STATE state = State(0);
        EXPECT_EQ(expected[i].buttons, state.Gamepad.wButtons);
        EXPECT_EQ(expected[i].left, state.Gamepad.bLeftTrigger);
        EXPECT_EQ(expected[i].right, state.Gamepad.bRightTrigger);
        EXPECT_EQ(expected[i].lx, state.Gamepad.sThumbLX);
        EXPECT_EQ(expected[i].ly, state.Gamepad.sThumbLY);
        EXPECT_EQ(expected[i].rx, state.Gamepad.sThumbRX);
        EXPECT_EQ(expected[i].ry, state.Gamepad.sThumbRY);
        EXPECT_NE(packet, state.dwPacketNumber);
        packet = state.dwPacketNumber;
    }
    // An unchanged state keeps its packet number; half a frame changes nothing yet.
    EXPECT_EQ(packet, State(0).dwPacketNumber);
    folder.Send(4, "E: 1.000000 0001 0131 0001\n");
    EXPECT_EQ(packet, State(0).dwPacketNumber);
    EXPECT_EQ(0, State(0).Gamepad.wButtons);
    folder.Send(4, "E: 1.000000 0000 0000 0000\n");
    EXPECT_EQ(XINPUT_GAMEPAD_B, State(0).Gamepad.wButtons);

    XINPUT_STATE state{};
    EXPECT_EQ(static_cast<DWORD>(ERROR_BAD_ARGUMENTS), XInputGetState(4, &state));
    EXPECT_EQ(static_cast<DWORD>(ERROR_BAD_ARGUMENTS), XInputGetState(0, nullptr));
}

TEST_F(PadLayerTest, TriggersOfOtherRangesAreScaledOntoTheirByte)
{
    folder.Plug(0, "xboxone.evemu");
    const struct
    {
        int raw;
        BYTE scaled;
    } cases[] = {{0, 0}, {1023, 255}, {512, 128}, {4, 1}, {2000, 255}, {-5, 0}};
    for (const auto& c : cases)
    {
        folder.Send(0, "E: 0.0 0003 0002 " + std::to_string(c.raw) + "\nE: 0.0 0003 0005 " + std::to_string(1023 - c.raw) +
                           "\nE: 0.0 0000 0000 0000\n");
        const XINPUT_STATE state = State(0);
        EXPECT_EQ(c.scaled, state.Gamepad.bLeftTrigger) << c.raw;
        EXPECT_EQ(1023 - c.raw > 1023 ? 255 : 1023 - c.raw < 0 ? 0 : (((1023 - c.raw) * 255 + 511) / 1023), state.Gamepad.bRightTrigger)
            << c.raw;
    }
}

TEST_F(PadLayerTest, SlotsFollowTheNodesFoundFirstThenTheLowestFreeSlot)
{
    folder.Plug(7, "xbox360.evemu");
    folder.Plug(2, "xboxone.evemu");
    folder.Plug(3, "keyboard.evemu");                 // not a pad
    folder.Plug(5, "xbox360.evemu", /*hidraw*/ true);  // read through its hidraw node
    // Found at the first use in node order, without announcement.
    EXPECT_EQ(folder.Node(2) + "&IG_00", PadDeviceForSlot(0));
    EXPECT_EQ(folder.Node(7) + "&IG_00", PadDeviceForSlot(1));
    EXPECT_EQ("", PadDeviceForSlot(2));
    const std::vector<std::string> listed = ListPadDevices();
    EXPECT_EQ((std::vector<std::string>{folder.Node(2) + "&IG_00", folder.Node(7) + "&IG_00"}), listed);

    // Unplugged: its slot is free, the other keeps its own; the next pad takes the free one.
    folder.Unplug(2);
    State(0, ERROR_DEVICE_NOT_CONNECTED);
    State(1);
    folder.Plug(9, "xboxone.evemu");
    EXPECT_EQ(folder.Node(9) + "&IG_00", PadDeviceForSlot(0));
    folder.Plug(10, "xbox360.evemu");
    folder.Plug(11, "xbox360.evemu");
    folder.Plug(12, "xbox360.evemu");  // a fifth pad: no slot, still a HID pad
    EXPECT_EQ(folder.Node(11) + "&IG_00", PadDeviceForSlot(3));
    EXPECT_EQ(5u, ListPadDevices().size());
    EXPECT_EQ(folder.Node(12) + "&IG_00", ListPadDevices().back());
    folder.Unplug(10);
    folder.Plug(13, "xbox360.evemu");
    EXPECT_EQ(folder.Node(13) + "&IG_00", PadDeviceForSlot(2));
    // The keyboard was opened once only, the pad with a hidraw node never.
    EXPECT_EQ(2 + 1 + 4 + 1, opener.opened);
}

TEST_F(PadLayerTest, CapabilitiesBatteryAndVibration)
{
    folder.Plug(0, "xboxone.evemu");
    XINPUT_CAPABILITIES caps{};
    ASSERT_EQ(static_cast<DWORD>(ERROR_SUCCESS), XInputGetCapabilities(0, XINPUT_FLAG_GAMEPAD, &caps));
    EXPECT_EQ(XINPUT_DEVTYPE_GAMEPAD, caps.Type);
    EXPECT_EQ(XINPUT_DEVSUBTYPE_GAMEPAD, caps.SubType);
    EXPECT_EQ(XINPUT_CAPS_FFB_SUPPORTED, caps.Flags);
    EXPECT_EQ(0xF3FF, caps.Gamepad.wButtons);  // every button but the reserved bits 0x0400 and 0x0800
    EXPECT_EQ(0xFF, caps.Gamepad.bLeftTrigger);
    EXPECT_EQ(-1, caps.Gamepad.sThumbLX);  // all 16 bits resolved
    EXPECT_EQ(0xFFFF, caps.Vibration.wLeftMotorSpeed);
    EXPECT_EQ(static_cast<DWORD>(ERROR_BAD_ARGUMENTS), XInputGetCapabilities(0, 2, &caps));
    EXPECT_EQ(static_cast<DWORD>(ERROR_DEVICE_NOT_CONNECTED), XInputGetCapabilities(1, 0, &caps));

    XINPUT_BATTERY_INFORMATION battery{};
    ASSERT_EQ(static_cast<DWORD>(ERROR_SUCCESS), XInputGetBatteryInformation(0, BATTERY_DEVTYPE_GAMEPAD, &battery));
    EXPECT_EQ(BATTERY_TYPE_WIRED, battery.BatteryType);  // a USB pad
    EXPECT_EQ(BATTERY_LEVEL_FULL, battery.BatteryLevel);
    ASSERT_EQ(static_cast<DWORD>(ERROR_SUCCESS), XInputGetBatteryInformation(0, BATTERY_DEVTYPE_HEADSET, &battery));
    EXPECT_EQ(BATTERY_TYPE_DISCONNECTED, battery.BatteryType);
    EXPECT_EQ(static_cast<DWORD>(ERROR_BAD_ARGUMENTS), XInputGetBatteryInformation(0, 7, &battery));

    XINPUT_VIBRATION vibration{40000, 1000};
    EXPECT_EQ(static_cast<DWORD>(ERROR_SUCCESS), XInputSetState(0, &vibration));
    EXPECT_EQ(std::make_pair(uint16_t(40000), uint16_t(1000)), opener.rumbles[folder.Node(0)]);
    vibration = XINPUT_VIBRATION{0, 0};
    EXPECT_EQ(static_cast<DWORD>(ERROR_SUCCESS), XInputSetState(0, &vibration));
    EXPECT_EQ(std::make_pair(uint16_t(0), uint16_t(0)), opener.rumbles[folder.Node(0)]);
    EXPECT_EQ(static_cast<DWORD>(ERROR_DEVICE_NOT_CONNECTED), XInputSetState(3, &vibration));
    EXPECT_EQ(static_cast<DWORD>(ERROR_BAD_ARGUMENTS), XInputSetState(0, nullptr));
}

// The event devices through libevdev: what is not an event device in the folder is no pad.
TEST(PadLayerEvdev, FilesThatAreNoEventDevicesGiveNoPad)
{
    PadFolder folder("evdev");
    std::ofstream(folder.Dev() + "/event0") << "not a device\n";
    fs::create_directory(folder.Dev() + "/event1");
    SetPadNodeOpener(nullptr);
    SetPadFolders(folder.Dev().c_str(), folder.Sys().c_str());
    EXPECT_TRUE(ListPadDevices().empty());
    XINPUT_STATE state{};
    EXPECT_EQ(static_cast<DWORD>(ERROR_DEVICE_NOT_CONNECTED), XInputGetState(0, &state));
    // The run-time library is Debian's.
    void* library = dlopen("libevdev.so.2", RTLD_NOW | RTLD_NOLOAD);
    EXPECT_NE(nullptr, library) << "libevdev was not opened";
    if (library != nullptr)
        dlclose(library);
    SetPadFolders(nullptr, nullptr);
}
