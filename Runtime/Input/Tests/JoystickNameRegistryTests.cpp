// Joystick numbers for devices registered by name: after the platform's joysticks, refreshed at
// most once a second on the platform clock, exact names only.

#include "Input/JoystickNameRegistry.h"
#include "Input/RawInputBackend.h"
#include "Input/TimeManager.h"
#include "Platform/Windows/WinUser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
const WCHAR kJoystickWindowClass[] = u"QorvaJoystickNameTest";
double gJoystickClock = 0.0;
std::vector<QorvaStr> gPlatformJoysticks;
int gJoystickNameReads = 0;

double JoystickTestClock() { return gJoystickClock; }
void JoystickTestSleep(double) {}
bool JoystickTestInteractive() { return true; }

// A back end whose devices are the test's list.
class NamedJoystickBackend : public RawInputBackend
{
public:
    bool GetJoystickNames(std::vector<QorvaStr>& names) override
    {
        ++gJoystickNameReads;
        names = gPlatformJoysticks;
        return true;
    }
};

class JoystickNames : public ::testing::Test
{
protected:
    void SetUp() override
    {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = DefWindowProcW;
        wc.lpszClassName = kJoystickWindowClass;
        RegisterClassExW(&wc);
        window = CreateWindowExW(0, kJoystickWindowClass, u"joysticks", WS_POPUP, 0, 0, 64, 64, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(window, nullptr);
        static const TimeManagerPlatform kScriptedClock = {JoystickTestClock, JoystickTestSleep, JoystickTestInteractive};
        SetTimeManagerPlatform(&kScriptedClock);
        gJoystickClock = 1000.0;
        gPlatformJoysticks = {"Pad", "Wheel"};
        gJoystickNameReads = 0;
    }
    void TearDown() override
    {
        ShutdownInput();
        SetTimeManagerPlatform(nullptr);
        DestroyWindow(window);
    }
    HWND window = nullptr;
};

TEST_F(JoystickNames, RegisteredDevicesAreNumberedAfterThePlatformsJoysticks)
{
    InitializeInputWith(new NamedJoystickBackend(), window);
    ASSERT_TRUE(IsInputInitialized());
    JoystickNameRegistry registry;
    struct Step { double clock; const char* name; bool add; int expected; int reads; };
    const Step steps[] = {
        {1000.0, nullptr, true, -1, 0},    // a null name is never looked up
        {1000.0, "Remote", false, -1, 0},  // unknown and not added
        {1000.0, "Remote", true, 2, 1},    // two platform joysticks first: joystick number 3
        {1000.0, "Remote", false, 2, 1},
        {1000.5, "Other", true, 3, 1},     // within the second: no new platform read
        {1000.5, "remote", false, -1, 1},  // names match exactly
        {1001.0, "Remote", false, 2, 1},   // exactly one second: still no read
    };
    for (const Step& step : steps)
    {
        gJoystickClock = step.clock;
        EXPECT_EQ(registry.GetJoystickIndex(step.name, step.add), step.expected) << (step.name ? step.name : "null") << " at " << step.clock;
        EXPECT_EQ(gJoystickNameReads, step.reads) << (step.name ? step.name : "null") << " at " << step.clock;
    }
    // A third platform joystick appears: seen once more than a second has passed since the last read.
    gPlatformJoysticks.push_back("Stick");
    gJoystickClock = 1000.9;
    EXPECT_EQ(registry.GetJoystickIndex("Other", false), 3);
    gJoystickClock = 1001.6;
    EXPECT_EQ(registry.GetJoystickIndex("Other", false), 4);
    EXPECT_EQ(registry.GetJoystickIndex("Remote", false), 3);
    EXPECT_EQ(gJoystickNameReads, 2);

    std::vector<QorvaStr> names = {"left over"};
    registry.GetRegisteredNames(names);
    EXPECT_EQ(names, (std::vector<QorvaStr>{"Remote", "Other"}));
}

TEST_F(JoystickNames, PlatformNamesComeFromTheBackEndAndAreEmptyWithoutDevices)
{
    std::vector<QorvaStr> names = {"left over"};
    GetPlatformJoystickNames(names);
    EXPECT_TRUE(names.empty()) << "no back end";

    InitializeInputWith(new NamedJoystickBackend(), window);
    GetPlatformJoystickNames(names);
    EXPECT_EQ(names, (std::vector<QorvaStr>{"Pad", "Wheel"}));
    ShutdownInput();

    // The platform's own back end opens no joystick on this platform: an empty list, and true.
    InitializeInput(window);
    ASSERT_TRUE(IsInputInitialized());
    names = {"left over"};
    EXPECT_TRUE(GetRawInputBackend()->GetJoystickNames(names));
    EXPECT_TRUE(names.empty());
    GetPlatformJoystickNames(names);
    EXPECT_TRUE(names.empty());

    // Without a back end a registered name is numbered from 0.
    ShutdownInput();
    JoystickNameRegistry registry;
    EXPECT_EQ(registry.GetJoystickIndex("Remote", true), 0);
}
}  // namespace
