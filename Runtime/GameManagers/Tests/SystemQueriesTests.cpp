/*
 * Checks the language code for a number, the platform name, and audio support as it follows
 * whichever audio module is installed.
 */
#include "GameManagers/Misc/SystemLanguageCode.h"

#include "Objects/Modules/ModuleInterfaces.h"

#include <gtest/gtest.h>


TEST(SystemLanguageCode, TableOfCodes)
{
    struct Case { int value; const char* code; };
    // The last four values, one of them negative, must give an empty string.
    const Case cases[] = {{0, "af"}, {6, "zh"}, {10, "en"}, {17, "he"}, {26, "no"}, {31, "hr"},
                          {34, "es"}, {39, "vi"}, {40, ""}, {42, ""}, {-1, ""}, {1000, ""}};
    for (const Case& c : cases)
        EXPECT_STREQ(GetSystemLanguageCode(c.value).c_str(), c.code) << c.value;
}

TEST(SystemLanguageCode, PlatformName)
{
    EXPECT_STREQ(GetPlatformName().c_str(), "WindowsPlayer");
}

namespace
{
struct AnsweringAudio : IAudio
{
    explicit AnsweringAudio(bool supported) : supported(supported) {}
    int GetNumOutputDrivers() override { return supported ? 1 : 0; }
    bool supported;
};
// Overrides nothing, so the test sees the interface's own default answer.
struct SilentAudio : IAudio {};
} // namespace

TEST(SystemLanguageCode, AudioSupportFollowsTheAudioModule)
{
    ASSERT_EQ(GetIAudio(), nullptr);
    EXPECT_FALSE(IsAudioSupported());
    AnsweringAudio yes(true), no(false);
    SilentAudio silent;
    SetIAudio(&yes);
    EXPECT_TRUE(IsAudioSupported());
    SetIAudio(&no);
    EXPECT_FALSE(IsAudioSupported());
    SetIAudio(&silent);
    EXPECT_FALSE(IsAudioSupported());
    // The fakes live on this stack frame, so the global module pointer must be reset before they
    // go.
    SetIAudio(nullptr);
}

