// The image-effect test game end to end: the demo tool writes it ("--image-effects"), the real
// player runs it headless once. Its camera's three script effects (DemoImageEffectSettings.h) run:
// "tint" right after the opaque objects ([ImageEffectOpaque]), so the transparent quad drawn after
// it is not tinted and still hides behind the nearer opaque quad (the scene's depth kept), then
// "half" and "invert" at the end in the order of their components. Each shot equals within 2 per
// channel the picture a plain GL program draws with the same GLSL: with every effect (shot 0),
// after "half" is disabled (shot 1, its effect left the camera), and after it is enabled again
// (shot 2: it joined the camera last, yet runs before "invert", the component after it). Then the
// camera makes its depth-normals texture with the graphics settings' shader (the opaque quads only,
// their "RenderType" chosen), and a fourth effect shows it: shot 3 equals the plain program drawing
// the opaque quads with the same depth-normals GLSL.
#include "TestGameSupport.h"

#include "../DemoImageEffectSettings.h"
#include "DemoPictures.h"
#include "ShotGameRun.h"

#include <gtest/gtest.h>

#include <string>

using demopictures::Picture;

namespace
{
const int kTolerance = 2;
const int kShots = 4;

using GameRun = testgame::ShotGameRun<kShots>;

const GameRun& RunGame()
{
    static const testgame::SharedShotGame<kShots> game("qorva_image_effect_game", "--image-effects", demoimageeffects::kPictureWidth,
                                                       demoimageeffects::kPictureHeight, "-image-effect-shots", "image_effects.log");
    return game.run;
}

Picture Reference(const std::string& mode)
{
    return testgame::ReferencePicture(QORVA_IMAGE_EFFECT_REFERENCE_RENDERER, RunGame().root / ("reference" + mode + ".png"), " " + mode);
}
}  // namespace

TEST(ImageEffectGame, ScriptEffectsRunInComponentOrderAndLeaveWhenDisabled)
{
    const GameRun& run = RunGame();
    ASSERT_TRUE(run.failure.empty()) << run.failure;
    for (const char* absent : {"drawn with the error shader", "image effects do not run", "Invalid pass number", "Unable to use Blit",
                               "can't use image filters", "depth-normals textures are not drawn"})
        EXPECT_EQ(std::string::npos, run.log.find(absent)) << absent << "\n" << run.log;
    // What each effect read and wrote on its first call: the camera-sized temporaries, the last
    // effect writing on the screen.
    for (const char* line : {"DemoImageEffect: DemoImageEffectTint 320x240 -> 320x240", "DemoImageEffect: DemoImageEffectHalf 320x240 -> 320x240",
                             "DemoImageEffect: DemoImageEffectInvert 320x240 -> screen", "DemoImageEffectDriver: shot 0 with half on",
                             "DemoImageEffectDriver: shot 1 with half off", "DemoImageEffectDriver: shot 2 with half on",
                             "DemoImageEffect: DemoImageEffectDepthNormals 320x240 -> screen"})
        EXPECT_NE(std::string::npos, run.log.find(line)) << line << "\n" << run.log;

    const Picture withHalf = Reference(""), withoutHalf = Reference("no-half"), depthNormals = Reference("depth-normals");
    // The two references differ everywhere, so each shot tells which effects ran.
    EXPECT_GT(demopictures::Compare(withHalf, withoutHalf, kTolerance).beyond, size_t(withHalf.width) * withHalf.height / 2);
    // The depth-normals picture: the clear value where no opaque quad is, and the two quads'
    // distinct depths.
    const uint8_t* corner = &depthNormals.rgb[0];
    EXPECT_NEAR(corner[0], 128, 1);
    EXPECT_NEAR(corner[2], 255, 1);
    const auto at = [&](float x, float y) {
        const int column = int((x / (demoimageeffects::kOrthographicSize * 4.0f / 3.0f) * 0.5f + 0.5f) * demoimageeffects::kPictureWidth);
        const int row = int((0.5f - y / demoimageeffects::kOrthographicSize * 0.5f) * demoimageeffects::kPictureHeight);
        return &depthNormals.rgb[(size_t(row) * depthNormals.width + column) * 3];
    };
    EXPECT_NE(at(-1.0f, -0.5f)[2], at(1.0f, 0.25f)[2]) << "the two opaque quads lie at different depths";
    const Picture* expected[kShots] = {&withHalf, &withoutHalf, &withHalf, &depthNormals};
    for (int k = 0; k < kShots; ++k)
    {
        SCOPED_TRACE("shot " + std::to_string(k));
        ASSERT_EQ(demoimageeffects::kPictureWidth, run.shots[k].width);
        ASSERT_EQ(demoimageeffects::kPictureHeight, run.shots[k].height);
        const demopictures::Difference d = demopictures::Compare(run.shots[k], *expected[k], kTolerance);
        EXPECT_TRUE(d.sameSize);
        EXPECT_EQ(0u, d.beyond) << d.Describe();
    }
}
