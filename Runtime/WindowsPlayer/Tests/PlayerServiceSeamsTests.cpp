// The seams through which the floors below the shell reach it: once the player's start installs
// them, the script bindings and the device's platform layer answer with the shell's own values and
// their changes land in the shell's state; without them they answer as a process without a shell.
#include "WindowsPlayer/EngineServices.h"
#include "WindowsPlayer/FatalError.h"
#include "WindowsPlayer/GfxPlatformServices.h"
#include "WindowsPlayer/PlayerBindingConnection.h"
#include "WindowsPlayer/PlayerLoop.h"
#include "WindowsPlayer/PlayerMessageLoop.h"
#include "WindowsPlayer/SystemInfo.h"
#include "WindowsPlayer/Tests/PlayerTestSupport.h"
#include "WindowsPlayer/Tests/StandInGameManagers.h"

#include "GfxDevice/GfxDevicePlatform.h"
#include "artifacts/generated/common/runtime/PlayerBindingServices.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// Each test runs between two resets of the player's state, because the settings and service tables
// it touches are reached through free functions and would otherwise carry over from one test to
// the next.
struct SeamTest : ::testing::Test
{
    // The player settings hold the run-in-background setting.
    void SetUp() override
    {
        ResetPlayerForTest();
        CreateStandInGameManagers();
    }
    void TearDown() override
    {
        // Default-constructed tables replace whatever a test installed, so both the bindings and
        // the device's platform layer are cut off from the shell again, whichever of the two the
        // test connected.
        SetPlayerBindingServices(PlayerBindingServices());
        SetGfxDevicePlatformServices(GfxDevicePlatformServices());
        ResetPlayerForTest();
    }
};
}  // namespace

TEST_F(SeamTest, BindingsAnswerWithTheShellsStateAndFactsAndChangeIt)
{
    InstallPlayerBindingServices();
    // The expected facts are read from systeminfo at run time, not written as literals, so the
    // comparison holds on whatever machine runs the test.
    EXPECT_EQ(playerservices::GetOperatingSystem(), systeminfo::GetOperatingSystem());
    EXPECT_EQ(playerservices::GetProcessorType(), systeminfo::GetProcessorType());
    EXPECT_EQ(playerservices::GetProcessorFrequencyMHz(), systeminfo::GetProcessorFrequencyMHz());
    EXPECT_EQ(playerservices::GetPhysicalMemoryMB(), systeminfo::GetPhysicalMemoryMB());
    EXPECT_EQ(playerservices::GetDeviceUniqueIdentifier(), systeminfo::GetDeviceUniqueIdentifier());
    EXPECT_EQ(playerservices::GetDeviceName(), systeminfo::GetDeviceName());
    EXPECT_EQ(playerservices::GetDeviceModel(), systeminfo::GetDeviceModel());
    EXPECT_EQ(playerservices::GetSystemLanguage(), systeminfo::GetSystemLanguage());

    // The frame rate is checked in both directions: 45 written through the binding must show in
    // the shell, then 20 written in the shell must show through the binding. A binding that kept
    // its own copy would still answer 45.
    playerservices::SetTargetFrameRate(45);
    EXPECT_EQ(GetTargetFrameRateSetting(), 45);
    SetTargetFrameRateSetting(20);
    EXPECT_EQ(playerservices::GetTargetFrameRate(), 20);

    // Going through both values makes sure at least one pass changes the setting, whatever it was
    // before.
    for (bool run : {true, false})
    {
        playerservices::SetRunInBackground(run);
        EXPECT_EQ(GetRunInBackground(), run);
        EXPECT_EQ(playerservices::GetRunInBackground(), run);
    }
    for (bool pending : {true, false})
    {
        SetSplashPending(pending);
        EXPECT_EQ(playerservices::IsShowingSplashScreen(), pending);
    }
    // The request is withdrawn again, which also shows that the binding can clear the shell's quit
    // flag and not just raise it.
    playerservices::SetQuitRequested(true);
    EXPECT_TRUE(GetInputManagerQuitRequested());
    playerservices::SetQuitRequested(false);
    EXPECT_FALSE(GetInputManagerQuitRequested());
}

TEST_F(SeamTest, BindingsWithoutTheShellKeepTheirSettingsAndReachNothing)
{
    SetPlayerBindingServices(PlayerBindingServices());
    // The shell's values are chosen to differ from what the bindings write next (30 against 60,
    // false against true), so a write that got through would show in the checks below.
    SetTargetFrameRateSetting(30);
    SetRunInBackground(false);
    SetSplashPending(true);
    playerservices::SetTargetFrameRate(60);
    playerservices::SetRunInBackground(true);
    playerservices::SetQuitRequested(true);
    // With no service installed the bindings still read back what was set through them, 60 and
    // true, while the shell keeps 30 and false.
    EXPECT_EQ(playerservices::GetTargetFrameRate(), 60);
    EXPECT_TRUE(playerservices::GetRunInBackground());
    // The shell's splash is pending here, so false can't have come from the shell.
    EXPECT_FALSE(playerservices::IsShowingSplashScreen());
    EXPECT_EQ(GetTargetFrameRateSetting(), 30);
    EXPECT_FALSE(GetRunInBackground());
    EXPECT_FALSE(GetInputManagerQuitRequested());
    // Facts have fixed answers without a shell: an empty string, 0 for the memory and 42 for the
    // language.
    EXPECT_EQ(playerservices::GetOperatingSystem(), QorvaStr());
    EXPECT_EQ(playerservices::GetPhysicalMemoryMB(), 0);
    EXPECT_EQ(playerservices::GetSystemLanguage(), 42);
    SetSplashPending(false);
}

TEST_F(SeamTest, TheDevicesPlatformLayerReachesTheShellsDetailsAndFacts)
{
    InstallGfxPlatformServices();
    // Entries are joined by "\r\n" with none after the last, and the arguments are formatted
    // first: 0x2a under %x gives "2a", without a prefix.
    AppendGfxErrorDetails("OPENGL ERROR: failed to choose pixel format for dc %x", 0x2au);
    AppendGfxErrorDetails("GLContext: failed to create context");
    EXPECT_EQ(std::string(GetFatalErrorDetails().c_str()),
              "OPENGL ERROR: failed to choose pixel format for dc 2a\r\nGLContext: failed to create context");
    EXPECT_EQ(GetGfxPhysicalMemoryMB(), systeminfo::GetPhysicalMemoryMB());
    // Zero is also the answer without a shell, so equality alone would not prove that a real
    // amount came through.
    EXPECT_GT(GetGfxPhysicalMemoryMB(), 0);
    EXPECT_EQ(GetGfxOperatingSystem(), systeminfo::GetOperatingSystem());
    EXPECT_EQ(GetGfxPlatformInstance(), GetPlayerInstance());
    EXPECT_EQ(GetGfxQualityVSyncCount(), GetQualityVSyncCount());

    // Without the shell nothing reaches its details.
    ClearFatalErrorDetails();
    SetGfxDevicePlatformServices(GfxDevicePlatformServices());
    AppendGfxErrorDetails("GLContext: failed to create context");
    // The details were cleared before this append, so any text found here could only have come
    // from it.
    EXPECT_TRUE(GetFatalErrorDetails().empty());
    EXPECT_EQ(GetGfxPhysicalMemoryMB(), 0);
    EXPECT_EQ(GetGfxOperatingSystem(), QorvaStr());
    EXPECT_EQ(GetGfxRegistryVideoMemoryMB(), 0);
}
