// Game pads without a hidraw node (the kernel's xpad driver) through the whole input path: recorded
// event streams (the driver's capabilities and a session, in evemu-record's format) played below
// the pad layer, read by the back end as HID game pads with XInput triggers, into the input
// manager's keys, joystick axes and named axes; plugged and unplugged while the back end runs.

#include "Input/HidJoystickDevice.h"
#include "Input/InputManager.h"
#include "Input/KeyCodes.h"
#include "Input/RawInputBackend.h"
#include "Input/XInputPads.h"
#include "Foundation/Log/Log.h"
#include "Objects/BaseClasses/GameManager.h"
#include "Platform/Windows/WinDeviceFiles.h"
#include "Platform/Windows/WinKernel.h"
#include "Platform/Windows/WinUser.h"
#include "Platform/XInput/PadLayer.h"
#include "Platform/XInput/XInput.h"
#include "Platform/XInput/Tests/PadRecordings.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
using namespace padrecordings;
const char kPad360[] = "Microsoft X-Box 360 pad";
const char kPadOne[] = "Microsoft X-Box One S pad";

// An axis value as the HID layer normalises it: (2 d - range) / range.
float Normalised(unsigned raw, unsigned range) { return static_cast<float>(2 * static_cast<int64_t>(raw) - range) / static_cast<float>(range); }

std::vector<std::pair<int, std::string> >* gPadLog = nullptr;
void CapturePadLog(const QorvaStr& message, const QorvaStr&, int mode, bool)
{
    if (gPadLog != nullptr)
        gPadLog->emplace_back(mode, message.c_str());
}

const WCHAR kPadWindowClass[] = u"QorvaXInputPadTest";
LRESULT CALLBACK_PadTestWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    bool handled = false;
    LRESULT result = HandleInputMessage(window, message, wParam, lParam, handled);
    return handled ? result : DefWindowProcW(window, message, wParam, lParam);
}

class XInputPadsOverEvdev : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root = fs::path(testing::TempDir()) /
               ("qorva_xpads_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
                std::to_string(getpid()));
        fs::remove_all(root);
        for (const char* folder : {"input", "inputsys", "hid", "hidsys"})
            fs::create_directories(root / folder);
        PlatformSetHidFolders((root / "hid").c_str(), (root / "hidsys").c_str());
        PadKit::SetPadNodeOpener(&opener);
        PadKit::SetPadFolders((root / "input").c_str(), (root / "inputsys").c_str());
        RegisterXInputStandIn();
    }
    void Start()
    {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = CALLBACK_PadTestWindowProc;
        wc.lpszClassName = kPadWindowClass;
        RegisterClassExW(&wc);
        window = CreateWindowExW(0, kPadWindowClass, u"pads", WS_POPUP, 0, 0, 64, 64, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(window, nullptr);
        input = NewObject<InputManager>();
        input->Reset();
        SetManagerInContext(kInputManager, input);
        gPadLog = &log;
        SetLogMessageListener(CapturePadLog);
        testing::internal::CaptureStdout();
        InitializeInput(window);
        startOutput = testing::internal::GetCapturedStdout();
        ASSERT_TRUE(IsInputInitialized());
        ActivateInputDevices();
    }
    void TearDown() override
    {
        ShutdownInput();
        SetLogMessageListener(nullptr);
        gPadLog = nullptr;
        if (input != nullptr)
        {
            SetManagerInContext(kInputManager, nullptr);
            DestroySingleObject(input);
        }
        if (window != nullptr)
            DestroyWindow(window);
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE))
        {
        }
        RegisterBuiltinModule("xinput1_3.dll", nullptr, 0);
        PlatformSetHidDeviceProvider(nullptr);
        PadKit::SetPadNodeOpener(nullptr);
        PadKit::SetPadFolders(nullptr, nullptr);
        PlatformSetHidFolders(nullptr, nullptr);
        for (int fd : writers)
            close(fd);
        fs::remove_all(root);
    }

    std::string Node(int n) const { return (root / "input" / ("event" + std::to_string(n))).string(); }
    void Plug(int n, const char* fixture)
    {
        const fs::path staged = root / ("staged" + std::to_string(n));
        std::ofstream(staged, std::ios::binary) << Description(fixture);
        fs::rename(staged, Node(n));
    }
    void Send(int n, const std::string& frame) { std::ofstream(Node(n), std::ios::binary | std::ios::app) << frame; }
    void Unplug(int n) { fs::remove(Node(n)); }

    // One player tick: messages (device notifications among them), the back end's update, the
    // manager's axes, the frame's end.
    void Frame()
    {
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&m);
        input->InputEndFrame();
        UpdateInputDevices();
        input->ProcessInput(0.02f);
    }
    float Axis(int joystick, int axis) const { return input->GetJoystickPosition(joystick, axis); }
    bool Key(const char* name) const { return input->GetKey(StringToKey(name)); }
    int Count(const std::string& text) const
    {
        int count = 0;
        for (const auto& entry : log)
            count += entry.second == text ? 1 : 0;
        return count;
    }
    std::vector<std::string> Names() const
    {
        std::vector<QorvaStr> names;
        GetRawInputBackend()->GetJoystickNames(names);
        return std::vector<std::string>(names.begin(), names.end());
    }

    fs::path root;
    PadKit::RecordedPadOpener opener;
    HWND window = nullptr;
    InputManager* input = nullptr;
    std::vector<std::pair<int, std::string> > log;
    std::string startOutput;
    std::vector<int> writers;
};
}  // namespace

TEST_F(XInputPadsOverEvdev, ASessionReachesKeysAxesAndTheXInputState)
{
    Plug(0, "xbox360.evemu");
    Start();
    // The library is found: the loader says nothing.
    EXPECT_EQ(std::string::npos, startOutput.find("XInput")) << startOutput;
    ASSERT_EQ(1u, GetRawInputBackend()->GetDevices().size());
    const HidJoystickDevice& pad = *GetRawInputBackend()->GetDevices()[0];
    EXPECT_TRUE(pad.IsOpen());
    EXPECT_TRUE(pad.GetState()->readsXInputTriggers);
    EXPECT_EQ(0u, pad.GetState()->xinputSlot);
    EXPECT_EQ((std::vector<std::string>{kPad360}), Names());
    EXPECT_EQ(0, Count(std::string("Joystick connected (\"") + kPad360 + "\")."));

    const float kDiagonal = 0.70710677f;
    struct Step
    {
        std::vector<const char*> down;  // key names held after the frame
        float x, y, z, rx, ry, hatX, hatY, left, right;
        float horizontal, vertical;  // the default named joystick axes (dead zone 0.19, Vertical inverted)
    };
    // The recording starts with every axis at 0 (the middle of the HID range, 32768); the driver's
    // rest of Y, -1, is the pad's own 0 and reads 32767.
    const float rest = Normalised(32768, 65535), restY = Normalised(32767, 65535);
    const Step steps[] = {
        {{"joystick button 0", "joystick 1 button 0"}, rest, rest, 0, rest, rest, 0, 0, 0, 0, 0, 0},
        {{}, rest, rest, 0, rest, rest, 0, 0, 0, 0, 0, 0},
        {{}, 1, -1, 0, rest, rest, 0, 0, 0, 0, 1, 1},
        {{}, -1, 1, 0, rest, rest, 0, 0, 0, 0, -1, -1},
        {{}, Normalised(37768, 65535), restY, 0, rest, rest, 0, 0, 0, 0, 0, 0},  // inside the dead zone
        {{}, rest, restY, 0.8f, rest, rest, 0, 0, 1, 0.2f, 0, 0},                  // triggers: Z and axes 8, 9
        {{}, rest, restY, 0, rest, rest, kDiagonal, kDiagonal, 0, 0, 0, 0},        // d-pad up and right
        {{"joystick button 5", "joystick button 7", "joystick 1 button 7"}, rest, restY, 0, rest, rest, 0, 0, 0, 0, 0, 0},
        {{}, rest, restY, 0, Normalised(49152, 65535), Normalised(16384, 65535), 0, 0, 0, 0, 0, 0},
    };
    const std::vector<std::string> frames = Frames("xbox360.evemu");
    ASSERT_EQ(std::size(steps), frames.size());
    const char* const buttons[] = {"joystick button 0", "joystick 1 button 0", "joystick button 5", "joystick button 7",
                                   "joystick 1 button 7"};
    for (size_t i = 0; i < frames.size(); ++i)
    {
        SCOPED_TRACE(i);
        const Step& s = steps[i];
        Send(0, frames[i]);
        Frame();
        for (const char* button : buttons)
            EXPECT_EQ(std::find_if(s.down.begin(), s.down.end(), [&](const char* d) { return std::string(d) == button; }) != s.down.end(),
                      Key(button))
                << button;
        EXPECT_FLOAT_EQ(s.x, Axis(1, 0));
        EXPECT_FLOAT_EQ(s.y, Axis(1, 1));
        EXPECT_NEAR(s.z, Axis(1, 2), 1e-6f);
        EXPECT_FLOAT_EQ(s.rx, Axis(1, 3));
        EXPECT_FLOAT_EQ(s.ry, Axis(1, 4));
        EXPECT_FLOAT_EQ(s.hatX, Axis(1, 5));
        EXPECT_FLOAT_EQ(s.hatY, Axis(1, 6));
        EXPECT_FLOAT_EQ(s.left, Axis(1, 8));
        EXPECT_FLOAT_EQ(s.right, Axis(1, 9));
        EXPECT_FLOAT_EQ(s.horizontal, input->GetAxis("Horizontal"));
        EXPECT_FLOAT_EQ(s.vertical, input->GetAxis("Vertical"));
        // The script's view of the same joystick through the generic rows.
        EXPECT_FLOAT_EQ(s.x, Axis(0, 0));
    }
    // Button 0 went down in the first frame only.
    Send(0, frames[0]);
    Frame();
    EXPECT_TRUE(input->GetKeyDown(StringToKey("joystick button 0")));
    Frame();
    EXPECT_FALSE(input->GetKeyDown(StringToKey("joystick button 0")));
    EXPECT_TRUE(Key("joystick button 0"));

    // Outside the dead zone the named axis is rescaled over what is left: (v - 0.19) / 0.81.
    Send(0, "E: 2.0 0003 0000 16384\nE: 2.0 0000 0000 0000\n");
    Frame();
    const float half = Normalised(49152, 65535);
    EXPECT_FLOAT_EQ(half, Axis(1, 0));
    EXPECT_FLOAT_EQ((half - 0.19f) / 0.81f, input->GetAxis("Horizontal"));

    // The XInput state the triggers come from is the same pad's.
    Send(0, "E: 3.0 0003 0002 128\nE: 3.0 0000 0000 0000\n");
    Frame();
    XINPUT_STATE state{};
    ASSERT_EQ(static_cast<DWORD>(ERROR_SUCCESS), XInputGetStateSafe(0, &state));
    EXPECT_EQ(128, state.Gamepad.bLeftTrigger);
    EXPECT_EQ(16384, state.Gamepad.sThumbLX);
    EXPECT_EQ(XINPUT_GAMEPAD_A, state.Gamepad.wButtons);
    EXPECT_FLOAT_EQ(128.0f / 255.0f, Axis(1, 8));
    EXPECT_EQ(static_cast<DWORD>(ERROR_DEVICE_NOT_CONNECTED), XInputGetStateSafe(1, &state));
    EXPECT_EQ(0, Count("<RI.Hid> Failed to read input report:\r\n"));
}

TEST_F(XInputPadsOverEvdev, PadsFoundAndLostWhileTheGameRuns)
{
    Start();
    EXPECT_TRUE(GetRawInputBackend()->GetDevices().empty());
    Plug(3, "xbox360.evemu");
    Frame();
    ASSERT_EQ(1u, GetRawInputBackend()->GetDevices().size());
    EXPECT_EQ(1, Count(std::string("Joystick connected (\"") + kPad360 + "\")."));
    EXPECT_EQ(0u, GetRawInputBackend()->GetDevices()[0]->GetState()->xinputSlot);
    Send(3, Frames("xbox360.evemu")[0]);  // A down
    Frame();
    EXPECT_TRUE(Key("joystick 1 button 0"));

    // Unplugged with A held: the key stays down, the name goes, the slot is free.
    Unplug(3);
    Frame();
    Frame();
    EXPECT_EQ(1, Count(std::string("Joystick disconnected (\"") + kPad360 + "\")."));
    EXPECT_FALSE(GetRawInputBackend()->GetDevices()[0]->IsOpen());
    EXPECT_TRUE(Key("joystick 1 button 0"));
    EXPECT_EQ((std::vector<std::string>{""}), Names());

    // Another pad takes the next joystick number and the free slot 0.
    Plug(4, "xboxone.evemu");
    Frame();
    ASSERT_EQ(2u, GetRawInputBackend()->GetDevices().size());
    EXPECT_EQ(1, Count(std::string("Joystick connected (\"") + kPadOne + "\")."));
    EXPECT_EQ(1, GetRawInputBackend()->GetDevices()[1]->GetJoystickIndex());
    EXPECT_EQ(0u, GetRawInputBackend()->GetDevices()[1]->GetState()->xinputSlot);
    Send(4, "E: 0.0 0003 0002 1023\nE: 0.0 0001 0131 1\nE: 0.0 0000 0000 0000\n");
    Frame();
    EXPECT_FLOAT_EQ(1.0f, Axis(2, 8));
    EXPECT_TRUE(Key("joystick 2 button 1"));
    EXPECT_EQ((std::vector<std::string>{"", kPadOne}), Names());

    // The first comes back on its node: the same joystick, the next free slot.
    Plug(3, "xbox360.evemu");
    Frame();
    EXPECT_EQ(1, Count(std::string("Joystick reconnected (\"") + kPad360 + "\")."));
    ASSERT_EQ(2u, GetRawInputBackend()->GetDevices().size());
    EXPECT_TRUE(GetRawInputBackend()->GetDevices()[0]->IsOpen());
    EXPECT_EQ(1u, GetRawInputBackend()->GetDevices()[0]->GetState()->xinputSlot);
    EXPECT_EQ((std::vector<std::string>{kPad360, kPadOne}), Names());
    Send(3, "E: 0.0 0003 0005 255\nE: 0.0 0000 0000 0000\n");
    Frame();
    EXPECT_FLOAT_EQ(1.0f, Axis(1, 9));
    EXPECT_FLOAT_EQ(0.0f, Axis(2, 9));
}

// A pad whose device has a hidraw node is read there only.
TEST_F(XInputPadsOverEvdev, APadBothPathsSeeIsCountedOnce)
{
    const fs::path hidDevice = root / "hidsys/hidraw0/device";
    fs::create_directories(hidDevice);
    fs::copy_file(fs::path(QORVA_SOURCE_DIR) / "Runtime/Input/Tests/Data/hid/pad.desc", hidDevice / "report_descriptor");
    std::ofstream(hidDevice / "uevent") << "HID_ID=0003:0000054C:000005C4\nHID_NAME=Wireless Controller\n";
    const std::string node = (root / "hid/hidraw0").string();
    ASSERT_EQ(0, mkfifo(node.c_str(), 0600));
    writers.push_back(open(node.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
    fs::create_directories(root / "inputsys/event6/device/device/hidraw/hidraw0");
    Plug(6, "xbox360.evemu");
    Plug(7, "xboxone.evemu");
    Start();
    EXPECT_EQ((std::vector<std::string>{"Wireless Controller", kPadOne}), Names());
    EXPECT_FALSE(GetRawInputBackend()->GetDevices()[0]->GetState()->readsXInputTriggers);
    EXPECT_TRUE(GetRawInputBackend()->GetDevices()[1]->GetState()->readsXInputTriggers);
}
