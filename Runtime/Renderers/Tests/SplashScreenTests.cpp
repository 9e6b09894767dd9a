// The splash screen's layout, fade-out and end on a clock the test sets, the VR hand-over, the
// watermark's pinned rectangle and the player setting that turns the splash on.
#include "Renderers/SplashScreen.h"

#include "GameManagers/PlayerSettings.h"
#include "Objects/Modules/ModuleInterfaces.h"

#include <gtest/gtest.h>

namespace
{
double gSplashTestNow = 0.0;
double SplashTestClock() { return gSplashTestNow; }

ColorRGBA32 SplashBytes(const ColorRGBAf& color)
{
    ColorRGBA32 bytes;
    bytes.FromColorRGBAf(color);
    return bytes;
}

class SplashScreenTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetSplashScreenState();
        SetSplashScreenClock(SplashTestClock);
        gSplashTestNow = 100.0;
    }
    void TearDown() override
    {
        SetSplashScreenClock(nullptr);
        ResetSplashScreenState();
        SetIVRDevice(nullptr);
    }
};

class SplashShowingVRDevice : public IVRDevice
{
public:
    bool IsShowingSplash() override { return true; }
};
}  // namespace

// The logo is 90 % of a 512 box, or of a 256 box on screens whose smaller side is 256 to 511; its
// height keeps the texture's proportions; it is centred with halved sizes rounded down, and its
// rectangle runs down from the top (negative height).
TEST_F(SplashScreenTest, LayoutFollowsTheScreenTheLogoAndTheStyle)
{
    const struct
    {
        int screenWidth, screenHeight, logoWidth, logoHeight, style;
        float x, y, width, height;
    } cases[] = {
        {1920, 1080, 128, 128, 0, 730, 770, 460, -460},   // the 512 box
        {400, 300, 128, 128, 1, 85, 265, 230, -230},      // the 256 box
        {200, 200, 128, 128, 0, -130, 330, 460, -460},    // too small for either: the 512 box again
        {512, 600, 256, 128, 1, 26, 415, 460, -230},      // a wide logo keeps its proportions
        {641, 481, 128, 127, 0, 205.5f, 354.5f, 230, -228},  // odd sizes: half the screen exactly, half the logo rounded down
    };
    for (const auto& c : cases)
    {
        const SplashScreenLayout layout = LayoutSplashScreen(c.screenWidth, c.screenHeight, c.logoWidth, c.logoHeight, c.style);
        SCOPED_TRACE(std::to_string(c.screenWidth) + "x" + std::to_string(c.screenHeight));
        EXPECT_FLOAT_EQ(c.x, layout.logoRect.x);
        EXPECT_FLOAT_EQ(c.y, layout.logoRect.y);
        EXPECT_FLOAT_EQ(c.width, layout.logoRect.width);
        EXPECT_FLOAT_EQ(c.height, layout.logoRect.height);
    }
    // Style 0: white background, dark logo; any other style: dark background, white logo.
    const SplashScreenLayout light = LayoutSplashScreen(640, 480, 64, 64, 0);
    EXPECT_EQ(ColorRGBA32(255, 255, 255, 255), SplashBytes(light.background));
    EXPECT_EQ(ColorRGBA32(17, 22, 27, 255), SplashBytes(light.tint));
    for (int style : {1, 7, -1})
    {
        const SplashScreenLayout dark = LayoutSplashScreen(640, 480, 64, 64, style);
        EXPECT_EQ(ColorRGBA32(33, 44, 55, 255), SplashBytes(dark.background)) << style;
        EXPECT_EQ(ColorRGBA32(255, 255, 255, 255), SplashBytes(dark.tint)) << style;
    }
}

// The logo is opaque until 3.8 s, half faded 0.25 s into the fade-out, gone from 0.5 s into it;
// the splash is finished from then on. A fade-out starts at the first frame after 3.8 s, however
// late that frame comes.
TEST_F(SplashScreenTest, FadeOutAndEndOnTheClock)
{
    const struct
    {
        const char* name;
        double frames[6];  // seconds after the start at which a frame is drawn
        float alphas[6];
        bool finished[6];
    } cases[] = {
        {"frames at the edges", {0.0, 3.79, 3.8, 4.05, 4.29, 4.3}, {1, 1, 1, 0.5f, 0.0012f, 0}, {false, false, false, false, false, true}},
        {"a late first frame", {1.0, 5.0, 5.1, 5.25, 5.49, 6.0}, {1, 1, 0.896f, 0.5f, 0.0012f, 0}, {false, false, false, false, false, true}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The splash starts at 0 on the test's clock, so that the times are the table's.
        ResetSplashScreenState();
        gSplashTestNow = 0.0;
        BeginSplashScreen();
        EXPECT_FALSE(IsSplashScreenFinished());
        for (int i = 0; i < 6; ++i)
        {
            gSplashTestNow = c.frames[i];
            EXPECT_NEAR(c.alphas[i], UpdateSplashScreenFade(), 0.001f) << "at " << c.frames[i] << " s";
            EXPECT_EQ(c.finished[i], IsSplashScreenFinished()) << "at " << c.frames[i] << " s";
        }
    }
    // Starting again forgets the fade-out.
    BeginSplashScreen();
    EXPECT_FALSE(IsSplashScreenFinished());
    EXPECT_FLOAT_EQ(1.0f, UpdateSplashScreenFade());
}

// A splash that cannot draw (here: no built-in logo can be had, no device) still fades out on
// the clock and finishes, so that the first scene starts.
TEST_F(SplashScreenTest, ASplashWithoutItsLogoStillEnds)
{
    gSplashTestNow = 0.0;
    BeginSplashScreen();
    for (double now : {1.0, 3.8, 4.29})
    {
        gSplashTestNow = now;
        DrawSplashScreen();
        EXPECT_FALSE(IsSplashScreenFinished()) << now;
    }
    gSplashTestNow = 4.3;
    EXPECT_TRUE(IsSplashScreenFinished());
}

// A VR device that shows its own splash: the 2D splash draws nothing and finishes 0.5 s after it
// began; with the fade-out already running it keeps its start.
TEST_F(SplashScreenTest, AVRDeviceShowingItsSplashEndsTheSplashHalfASecondLater)
{
    SplashShowingVRDevice vr;
    SetIVRDevice(&vr);
    BeginSplashScreen();
    DrawSplashScreen();  // no device and no logo are needed: nothing is drawn
    gSplashTestNow = 100.49;
    DrawSplashScreen();
    EXPECT_FALSE(IsSplashScreenFinished());
    gSplashTestNow = 100.5;
    EXPECT_TRUE(IsSplashScreenFinished());

    ResetSplashScreenState();
    gSplashTestNow = 200.0;
    BeginSplashScreen();
    gSplashTestNow = 203.9;
    UpdateSplashScreenFade();  // the fade-out starts at 203.9
    gSplashTestNow = 204.0;
    HandSplashScreenToVRDevice();
    EXPECT_FALSE(IsSplashScreenFinished());
    gSplashTestNow = 204.35;
    EXPECT_FALSE(IsSplashScreenFinished());
    gSplashTestNow = 204.45;  // 0.55 s after the fade-out began, 0.45 s after the hand-over
    EXPECT_TRUE(IsSplashScreenFinished());
}

// The watermark's corner: negative offsets count from the right or top edge (x = −2 leaves one
// pixel), non-negative ones from the left or bottom; the rectangle runs down from its top.
TEST_F(SplashScreenTest, PinnedImagesSitInTheirCorner)
{
    const struct
    {
        int x, y;
        float left, top;
    } cases[] = {{-2, 3, 607, 19}, {0, 0, 0, 16}, {5, -1, 5, 480}, {-1, -3, 608, 478}};
    for (const auto& c : cases)
    {
        const Rectf rect = PinnedImageRect(640, 480, 32, 16, c.x, c.y);
        EXPECT_FLOAT_EQ(c.left, rect.x) << c.x << "," << c.y;
        EXPECT_FLOAT_EQ(c.top, rect.y) << c.x << "," << c.y;
        EXPECT_FLOAT_EQ(32.0f, rect.width);
        EXPECT_FLOAT_EQ(-16.0f, rect.height);
    }
}

// The splash is shown when the game's player settings ask for it.
TEST_F(SplashScreenTest, ThePlayerSettingTurnsTheSplashOn)
{
    PlayerSettings* settings = GetPlayerSettingsPtr();
    ASSERT_NE(nullptr, settings);
    const bool saved = settings->m_ShowQorvaSplashScreen;
    settings->m_ShowQorvaSplashScreen = true;
    EXPECT_TRUE(ShouldShowSplashScreen());
    settings->m_ShowQorvaSplashScreen = false;
    EXPECT_FALSE(ShouldShowSplashScreen());
    settings->m_ShowQorvaSplashScreen = saved;
}
