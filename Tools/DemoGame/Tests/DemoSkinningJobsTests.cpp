// The demo's CPU-skinning variant end to end: the demo tool writes a copy of the demo whose player
// settings turn GPU skinning off ("--cpu-skinning"); the real player runs it headless for ten
// frames. The bent strip (its joint bends every frame) is skinned by the processor, as geometry
// jobs of one device scheduling a frame (the log says so once), and the shot equals the plain GL
// program's picture of the demo at that frame, as the GPU-skinned demo's does; without the strip the
// plain picture differs, so the strip is there.
#include "TestGameSupport.h"

#include "DemoPictures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;
using demopictures::Picture;
using testgame::ReadText;
using testgame::Scratch;

namespace
{
const int kWidth = 320, kHeight = 240, kFrames = 10;
const int kTolerance = 2;
const double kShareBeyond = 0.005;

bool Reference(const fs::path& out, const std::string& option = "")
{
    const std::string command = std::string("env -u DISPLAY ") + QORVA_DEMO_REFERENCE_RENDERER + " '" + QORVA_DEMO_SCENE_DESCRIPTION + "' " +
                                std::to_string(kWidth) + " " + std::to_string(kHeight) + " " + std::to_string(kFrames) + " '" + out.string() +
                                "' " + option + " > '" + out.string() + ".log' 2>&1";
    return std::system(command.c_str()) == 0;
}
}  // namespace

TEST(DemoSkinningJobs, TheProcessorSkinnedStripEqualsThePlainPicture)
{
    Scratch scratch("qorva_cpu_skinning_demo");
    const fs::path game = scratch.root / "game";
    ASSERT_EQ(0, testgame::MakeTestGame(scratch, game, "--cpu-skinning")) << ReadText(scratch.root / "tool.out");
    const fs::path shot = scratch.root / "shot.png", log = scratch.root / "player.log";
    const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY HOME='" + (scratch.root / "home").string() + "' timeout 170 '" +
                                (game / "Demo").string() + "' -screen-width " + std::to_string(kWidth) + " -screen-height " +
                                std::to_string(kHeight) + " -frames " + std::to_string(kFrames) + " -screenshot '" + shot.string() +
                                "' -logFile '" + log.string() + "' > '" + (scratch.root / "player.out").string() + "' 2>&1";
    ASSERT_EQ(0, std::system(command.c_str())) << ReadText(log) << ReadText(scratch.root / "player.out");
    const std::string text = ReadText(log);
    const size_t said = text.find("Skinning: the processor skins ");
    ASSERT_NE(std::string::npos, said) << text;
    EXPECT_EQ(said + 30, text.find("1 meshes as geometry jobs of one scheduling a frame", said)) << text.substr(said, 120);
    const fs::path reference = scratch.root / "reference.png", withoutStrip = scratch.root / "no_skinned.png";
    ASSERT_TRUE(Reference(reference)) << ReadText(reference.string() + ".log");
    ASSERT_TRUE(Reference(withoutStrip, "--no-skinned")) << ReadText(withoutStrip.string() + ".log");
    Picture player, plain, plainWithout;
    ASSERT_TRUE(demopictures::ReadPng(shot.string(), player)) << shot;
    ASSERT_TRUE(demopictures::ReadPng(reference.string(), plain));
    ASSERT_TRUE(demopictures::ReadPng(withoutStrip.string(), plainWithout));
    const demopictures::Difference difference = demopictures::Compare(player, plain, kTolerance);
    EXPECT_TRUE(difference.sameSize);
    EXPECT_LE(difference.ShareBeyond(), kShareBeyond) << difference.Describe();
    EXPECT_GT(demopictures::Compare(player, plainWithout, kTolerance).ShareBeyond(), kShareBeyond) << "the bent strip is missing";
}
