// The VR test game end to end: the real player, headless on the GL core device, makes the "split"
// device from the build's list, renders the demo scene's main camera once per eye into the eye
// textures and shows them side by side in the window; with "-vrmode None" no device is made and
// the picture is the mono one, equal to the plain GL program's picture of the scene.
#include "DemoPictures.h"
#include "TestGameSupport.h"
#include "../DemoVR.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using demopictures::Picture;

namespace
{
const int kWidth = 640, kHeight = 480, kFrames = 10;
const int kChannelTolerance = 2;
const double kShareBeyond = 0.005;

// The player headless (no display, not batch mode) for the frames, its last frame shot.
int RunHeadless(const testgame::Scratch& scratch, const fs::path& game, const fs::path& shot, const fs::path& log,
                const std::string& extra = "")
{
    const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_CONFIG_HOME HOME='" + (scratch.root / "home").string() +
                                "' timeout 120 '" + (game / "Demo").string() + "' -screen-width " + std::to_string(kWidth) +
                                " -screen-height " + std::to_string(kHeight) + " -frames " + std::to_string(kFrames) +
                                " -screenshot '" + shot.string() + "' -logFile '" + log.string() + "' " + extra + " > '" +
                                (scratch.root / "player.out").string() + "' 2>&1";
    return std::system(command.c_str());
}

// The plain GL program's picture of the scene, the camera moved along its x axis by `offset`.
bool DrawReference(const fs::path& out, int width, int height, float offset)
{
    const std::string command = "env -u DISPLAY '" + std::string(QORVA_DEMO_REFERENCE_RENDERER) + "' '" + QORVA_DEMO_SCENE_DESCRIPTION +
                                "' " + std::to_string(width) + " " + std::to_string(height) + " " + std::to_string(kFrames) + " '" +
                                out.string() + "' --camera-offset-x " + std::to_string(offset) + " > '" + out.string() + ".log' 2>&1";
    const int status = std::system(command.c_str());
    EXPECT_EQ(0, status) << testgame::ReadText(out.string() + ".log");
    return status == 0;
}

Picture Half(const Picture& picture, int half)
{
    Picture out;
    out.width = picture.width / 2;
    out.height = picture.height;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < out.width; ++x)
            out.rgb.insert(out.rgb.end(), picture.At(x + half * out.width, y), picture.At(x + half * out.width, y) + 3);
    return out;
}
}  // namespace

TEST(DemoVR, SplitShowsTwoEyesSideBySideAndNoneRendersMono)
{
    testgame::Scratch scratch("qorva_vrgame");
    const fs::path game = scratch.root / "game";
    ASSERT_EQ(0, testgame::MakeTestGame(scratch, game, "--vr-game")) << testgame::ReadText(scratch.root / "tool.out");

    // "-vrmode None" puts "None" first: no device, the one camera renders the whole window, as the
    // plain GL program draws it.
    const fs::path monoShot = scratch.root / "none.png", monoLog = scratch.root / "none.log", mono = scratch.root / "mono.png";
    ASSERT_EQ(0, RunHeadless(scratch, game, monoShot, monoLog, "-vrmode None")) << testgame::ReadText(monoLog);
    EXPECT_EQ(std::string::npos, testgame::ReadText(monoLog).find("[VRDevice] Successfully created device"));
    ASSERT_TRUE(DrawReference(mono, kWidth, kHeight, 0.0f));
    Picture playerMono, plainMono;
    ASSERT_TRUE(demopictures::ReadPng(monoShot.string(), playerMono));
    ASSERT_TRUE(demopictures::ReadPng(mono.string(), plainMono));
    const demopictures::Difference monoDifference = demopictures::Compare(playerMono, plainMono, kChannelTolerance);
    EXPECT_LE(monoDifference.ShareBeyond(), kShareBeyond) << "mono: " << monoDifference.Describe();

    // "split": the device is made from the build's list and shows both eyes' textures side by side.
    const fs::path shot = scratch.root / "split.png", log = scratch.root / "split.log";
    ASSERT_EQ(0, RunHeadless(scratch, game, shot, log)) << testgame::ReadText(log) << testgame::ReadText(scratch.root / "player.out");
    const std::string text = testgame::ReadText(log);
    EXPECT_NE(std::string::npos, text.find("[VRDevice] Successfully created device split.")) << text;
    EXPECT_NE(std::string::npos, text.find("OPENGL LOG: Creating OpenGL 4.5 graphics device")) << text;
    EXPECT_NE(std::string::npos, text.find("Textures: first render texture 'RTEyeTextureLeft0' 320x480 created")) << text;
    for (const char* failure : {"Failed to capture screen shot", "Shader compilation failed", "RenderTexture.Create failed"})
        EXPECT_EQ(std::string::npos, text.find(failure)) << failure << "\n" << text;
    Picture player;
    ASSERT_TRUE(demopictures::ReadPng(shot.string(), player));
    ASSERT_EQ(kWidth, player.width);
    ASSERT_EQ(kHeight, player.height);
    // The window is no longer the mono picture, and its halves are two different views.
    EXPECT_GT(demopictures::Compare(player, playerMono, kChannelTolerance).ShareBeyond(), 0.2);
    EXPECT_GT(demopictures::Compare(Half(player, 0), Half(player, 1), kChannelTolerance).ShareBeyond(), 0.2);
}
