// The canvas test game end to end: the demo tool writes it ("--canvas-game"), the real player runs
// it headless and its spinner script shoots frame 3. The overlay canvas's image equals the generated
// texture the filler script made (the same formula computed here), and the image under the canvas
// group of alpha 0.5 equals that texture blended over the black picture at the vertices' 8-bit
// alpha; around both the picture stays black. The world-space canvas's image shows the texture where
// no cube is in front, and the cube hides the rest.
#include "../DemoCanvas.h"
#include "DemoPictures.h"
#include "PlainGlyphs.h"
#include "TestGameSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using demopictures::Picture;
using testgame::ReadText;
using testgame::Scratch;

namespace
{
const int kWidth = democanvas::kPictureWidth;
const int kHeight = democanvas::kPictureHeight;
const int kSize = democanvas::kTextureSize;

// The generated texture's texel (x, y), row 0 at the bottom.
void Texel(int x, int y, int rgb[3])
{
    rgb[0] = 4 * x;
    rgb[1] = 4 * y;
    rgb[2] = (4 * (x ^ y)) & 255;
}

// The picture's pixel of canvas point (cx + 0.5, cy + 0.5): the canvas's origin is the picture's
// centre, its y goes up, the picture's rows go down.
const uint8_t* PixelAt(const Picture& picture, int cx, int cy)
{
    return picture.At(kWidth / 2 + cx, kHeight / 2 - 1 - cy);
}
}  // namespace

TEST(DemoCanvasPicture, TheImageAndTheHalfAlphaImageEqualTheTextureAndItsBlend)
{
    Scratch scratch("qorva_canvas_picture");
    const fs::path game = scratch.root / "game";
    ASSERT_EQ(0, testgame::MakeTestGame(scratch, game, "--canvas-game")) << ReadText(scratch.root / "tool.out");

    const fs::path shot = scratch.root / "shot.png", log = scratch.root / "player.log";
    testgame::BackgroundPlayer player(scratch.root, game / "Demo",
                                      {"-screen-width", std::to_string(kWidth), "-screen-height", std::to_string(kHeight), "-frames", "3",
                                       "-screenshot", shot.string(), "-logFile", log.string()});
    // The game has no script that quits: once the shot is a whole PNG the player is stopped. The
    // bound is against a hung player only.
    Picture picture;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (std::chrono::steady_clock::now() < end && !(fs::exists(shot) && demopictures::ReadPng(shot.string(), picture)))
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(kWidth, picture.width) << ReadText(log) << ReadText(scratch.root / "player.out");
    ASSERT_EQ(kHeight, picture.height);
    const std::string text = ReadText(log);
    EXPECT_NE(std::string::npos, text.find("DemoSpinner: screenshot of frame 3")) << text;
    // What the script read back through the bindings.
    EXPECT_NE(std::string::npos, text.find("DemoCanvasFiller: filled, render mode 0, pixel perfect True, scale 1, group alpha 0.5, "
                                           "materials 1, default material Default UI Material, same text material True"))
        << text;

    // The largest channel difference over an image from the texture scaled by `scale` (rounded).
    auto worstDifference = [&](int left, int bottom, double scale) {
        int worst = 0;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x)
            {
                int rgb[3];
                Texel(x, y, rgb);
                const uint8_t* got = PixelAt(picture, left + x, bottom + y);
                for (int c = 0; c < 3; ++c)
                    worst = std::max(worst, std::abs(int(got[c]) - int(std::lround(rgb[c] * scale))));
            }
        return worst;
    };
    // The image: the texture texel for texel.
    EXPECT_LE(worstDifference(democanvas::kImageX, democanvas::kImageY, 1.0), 1) << "image";
    // The half-alpha image: source times its alpha over black (out = src a + dst (1 - a)), the
    // alpha being the group's 0.5 through the vertex colour's byte.
    const double alpha = std::floor(democanvas::kFadedGroupAlpha * 255.0 + 0.5) / 255.0;
    EXPECT_LE(worstDifference(democanvas::kFadedX, democanvas::kFadedY, alpha), 2) << "half-alpha image";

    // The label: the built-in font's glyphs as plain FreeType renders and places them, the pen at the
    // line's left, the base line one rounded ascent below the line's top (rows from the top).
    plainglyphs::PlainFreeType font;
    plainglyphs::Canvas label;
    plainglyphs::DrawLine(label, font, democanvas::kLabelText, float(kWidth / 2 + democanvas::kLabelX),
                          float(kHeight / 2 - democanvas::kLabelY) + std::floor(font.Ascent() + 0.5f));
    plainglyphs::ExpectRectangleMatches(picture, label, "label: ");

    // The world-space image: its right half (world x 480 to 512) the texture, its left half hidden.
    // World x, y is the picture's column x and row 479 - y.
    int worldWorst = 0, hiddenLikeTexture = 0;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
        {
            int rgb[3];
            Texel(x, y, rgb);
            const int wx = democanvas::kWorldX - kSize / 2 + x, wy = democanvas::kWorldY - kSize / 2 + y;
            const uint8_t* got = picture.At(wx, kHeight - 1 - wy);
            int difference = 0;
            for (int c = 0; c < 3; ++c)
                difference = std::max(difference, std::abs(int(got[c]) - rgb[c]));
            if (wx >= democanvas::kWorldX + 1)
                worldWorst = std::max(worldWorst, difference);
            else if (wx < democanvas::kWorldX - 1)
                hiddenLikeTexture += difference <= 2;
        }
    EXPECT_LE(worldWorst, 1) << "world-space image";
    EXPECT_LT(hiddenLikeTexture, kSize * kSize / 20) << "the cube hides the left half";

    // A ring of four pixels around each image stays black, and so does the picture's corner.
    int lit = 0;
    for (int left : {democanvas::kImageX, democanvas::kFadedX})
        for (int y = democanvas::kImageY - 4; y < democanvas::kImageY + kSize + 4; ++y)
            for (int x = left - 4; x < left + kSize + 4; ++x)
            {
                const bool inside = x >= left && x < left + kSize && y >= democanvas::kImageY && y < democanvas::kImageY + kSize;
                if (!inside)
                    lit += PixelAt(picture, x, y)[0] > 2 || PixelAt(picture, x, y)[1] > 2 || PixelAt(picture, x, y)[2] > 2;
            }
    EXPECT_EQ(0, lit);
    EXPECT_EQ(0, picture.At(5, 5)[0]);
}
