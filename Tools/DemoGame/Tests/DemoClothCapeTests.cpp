// The cloth cape game run as a user runs it: the demo written again by the tool with
// "--cloth-cape-game", run headless by the real player. Its script drops two 1 m capes (friction 0.5,
// the default, and 1; virtual particles on, as by default) from 0.2 m above horizontal capsules of
// radius 0.4 and logs their particles every ten frames. Each cape lands on its capsule and rests
// there: from frame 100 to 300 the mean of its particles stays over the capsule's axis and its middle
// particle on the capsule's top, without creeping either way.
#include "TestGameSupport.h"

#include "Foundation/Tests/TestRegex.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

namespace fs = std::filesystem;
using testgame::ReadText;
using testgame::Scratch;

namespace
{
struct Sample
{
    double mean[3], middle[3];
};

struct Cape
{
    double friction = -1, virtualParticles = -1, axisY = 0, axisZ = 0, centreX = 0;
    int particles = 0;
    std::map<int, Sample> frames;
};
}  // namespace

TEST(ClothCapeGame, CapesDroppedOnCapsulesRestCentredOnThem)
{
    Scratch scratch("qorva_cloth_cape_game");
    const fs::path game = scratch.root / "game";
    ASSERT_EQ(0, testgame::MakeTestGame(scratch, game, "--cloth-cape-game")) << ReadText(scratch.root / "tool.out");
    const fs::path log = scratch.root / "cape.log";
    // Drawn (a cloth is stepped only while its renderer is seen), without a display. The script quits
    // after 320 frames; the time-out only ends a hung run.
    const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY HOME='" + (scratch.root / "home").string() + "' timeout 170 '" +
                                (game / "Demo").string() + "' -screen-width 160 -screen-height 120 -logFile '" + log.string() + "' > '" +
                                (scratch.root / "player.out").string() + "' 2>&1";
    ASSERT_EQ(0, std::system(command.c_str())) << ReadText(log) << ReadText(scratch.root / "player.out");
    const std::string text = ReadText(log);
    EXPECT_EQ(text.find("Exception"), std::string::npos) << text;

    Cape capes[2];
    const std::regex setup("DemoClothCape: cape (\\d) friction (\\S+) virtual particles (\\S+) particles (\\d+) axis y (\\S+) z (\\S+) centre x (\\S+)");
    for (std::sregex_iterator it(text.begin(), text.end(), setup), end; it != end; ++it)
    {
        Cape& cape = capes[std::stoi((*it)[1]) % 2];
        cape.friction = std::stod((*it)[2]);
        cape.virtualParticles = std::stod((*it)[3]);
        cape.particles = std::stoi((*it)[4]);
        cape.axisY = std::stod((*it)[5]);
        cape.axisZ = std::stod((*it)[6]);
        cape.centreX = std::stod((*it)[7]);
    }
    const std::regex sample("DemoClothCape: cape (\\d) frame (\\d+) mean (\\S+) (\\S+) (\\S+) middle (\\S+) (\\S+) (\\S+)");
    for (std::sregex_iterator it(text.begin(), text.end(), sample), end; it != end; ++it)
    {
        Sample s;
        for (int c = 0; c < 3; ++c)
        {
            s.mean[c] = std::stod((*it)[3 + c]);
            s.middle[c] = std::stod((*it)[6 + c]);
        }
        capes[std::stoi((*it)[1]) % 2].frames[std::stoi((*it)[2])] = s;
    }

    const double frictions[2] = {0.5, 1.0};
    for (int k = 0; k < 2; ++k)
    {
        const Cape& cape = capes[k];
        SCOPED_TRACE(testing::Message() << "cape " << k);
        EXPECT_EQ(cape.friction, frictions[k]);
        EXPECT_EQ(cape.virtualParticles, 1.0) << "virtual particles are on by default";
        EXPECT_EQ(cape.particles, 121);
        ASSERT_EQ(cape.frames.size(), 32u) << "a line every ten frames up to 320";
        // Dropped from above the capsule's top (at the axis + 0.4) ...
        EXPECT_GT(cape.frames.at(10).middle[1], cape.axisY + 0.45);
        // ... it lies on it from frame 100 on, over the axis, and stays where it lies.
        const Sample& settled = cape.frames.at(100);
        for (int frame = 100; frame <= 300; frame += 10)
        {
            const Sample& s = cape.frames.at(frame);
            EXPECT_NEAR(s.mean[2], cape.axisZ, 0.01) << "frame " << frame << ": off the axis across it";
            EXPECT_NEAR(s.mean[0], cape.centreX, 0.01) << "frame " << frame << ": off the middle along it";
            EXPECT_NEAR(s.mean[2], settled.mean[2], 1e-3) << "frame " << frame << ": creeping across the axis";
            EXPECT_NEAR(s.mean[0], settled.mean[0], 1e-3) << "frame " << frame << ": creeping along the axis";
            EXPECT_GT(s.middle[1], cape.axisY + 0.4 - 1e-3) << "frame " << frame;
            EXPECT_LT(s.middle[1], cape.axisY + 0.41) << "frame " << frame << ": the middle is not on the capsule's top";
        }
    }
}
