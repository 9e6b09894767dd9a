// The immediate-mode GUI test game end to end: the demo tool writes it ("--gui-game"), the real
// player runs it headless and its spinner script shoots frame 3. The OnGUI script's label equals
// the built-in font's glyphs as a plain FreeType program renders and places them; the button's
// background equals the nine-slice composition of its generated texture (frame and inside kept at
// their pixel sizes) and its text, black over the inside colour, equals the same glyphs centred in
// the button; outside the controls the picture stays black.
#include "../DemoGUI.h"
#include "DemoPictures.h"
#include "PlainGlyphs.h"
#include "TestGameSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>
#include <thread>

namespace fs = std::filesystem;
using demopictures::Picture;
using testgame::ReadText;
using testgame::Scratch;

namespace
{
const int kWidth = demogui::kPictureWidth;
const int kHeight = demogui::kPictureHeight;
const int kFrame[3] = {40, 60, 200};
const int kInside[3] = {230, 200, 60};

bool InButton(int x, int y)
{
    return x >= demogui::kButtonX && x < demogui::kButtonX + demogui::kButtonWidth && y >= demogui::kButtonY &&
           y < demogui::kButtonY + demogui::kButtonHeight;
}

// The nine-slice composition of the 16 x 16 background over the button: borders of 4 pixels keep the
// texture's 4-texel frame; the stretched middle is the inside colour.
const int* Background(int x, int y)
{
    const int b = demogui::kBorder;
    const bool frame = x < demogui::kButtonX + b || x >= demogui::kButtonX + demogui::kButtonWidth - b || y < demogui::kButtonY + b ||
                       y >= demogui::kButtonY + demogui::kButtonHeight - b;
    return frame ? kFrame : kInside;
}

Picture RunGUIGame(Scratch& scratch, std::string& log)
{
    const fs::path game = scratch.root / "game";
    Picture picture;
    if (testgame::MakeTestGame(scratch, game, "--gui-game") != 0)
    {
        ADD_FAILURE() << ReadText(scratch.root / "tool.out");
        return picture;
    }
    const fs::path shot = scratch.root / "shot.png", logFile = scratch.root / "player.log";
    testgame::BackgroundPlayer player(scratch.root, game / "Demo",
                                      {"-screen-width", std::to_string(kWidth), "-screen-height", std::to_string(kHeight), "-frames", "3",
                                       "-screenshot", shot.string(), "-logFile", logFile.string()});
    // The game has no script that quits: once the shot is a whole PNG the player is stopped. The
    // bound is against a hung player only.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (std::chrono::steady_clock::now() < end && !(fs::exists(shot) && demopictures::ReadPng(shot.string(), picture)))
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    log = ReadText(logFile) + ReadText(scratch.root / "player.out");
    return picture;
}
}  // namespace

TEST(DemoGUIPicture, TheOnGUILabelAndButtonEqualTheirIndependentComposition)
{
    Scratch scratch("qorva_gui_picture");
    std::string log;
    const Picture picture = RunGUIGame(scratch, log);
    ASSERT_EQ(kWidth, picture.width) << log;
    ASSERT_EQ(kHeight, picture.height);
    EXPECT_NE(std::string::npos, log.find("DemoSpinner: screenshot of frame 3")) << log;
    // What the script read back through the bindings during its first repaint.
    EXPECT_NE(std::string::npos, log.find("DemoGUIScript: first repaint, label style label, button style demo button, hot control 0")) << log;
    EXPECT_EQ(std::string::npos, log.find("button clicked")) << "nothing clicks in a headless run";

    // The label: the default label style's padding of 3, upper-left alignment: the line's top-left
    // corner at (43, 43), the base line one rounded ascent below it.
    plainglyphs::PlainFreeType font;
    plainglyphs::Canvas label;
    plainglyphs::DrawLine(label, font, "Clicks: 0", float(demogui::kLabelX + 3), float(demogui::kLabelY + 3) + std::floor(font.Ascent() + 0.5f));
    plainglyphs::ExpectRectangleMatches(picture, label, "label: ");

    // The button's text: black glyphs over the inside colour, centred; the placement that matches
    // best is searched near the centre and must lie within a pixel of it.
    plainglyphs::Canvas text;
    const float width = font.Width(demogui::kButtonText);
    const float centreX = demogui::kButtonX + demogui::kButtonWidth / 2.0f;
    const float centreY = demogui::kButtonY + demogui::kButtonHeight / 2.0f;
    int bestWorst = 1 << 30;
    float bestPen = 0, bestBase = 0;
    for (int dx = -3; dx <= 3; ++dx)
        for (int base = int(centreY); base <= int(centreY) + 12; ++base)
        {
            plainglyphs::Canvas candidate;
            const float pen = std::floor(centreX - width / 2.0f) + float(dx);
            plainglyphs::DrawLine(candidate, font, demogui::kButtonText, pen, float(base));
            int worst = 0;
            for (int y = candidate.minY - 1; y <= candidate.maxY + 1; ++y)
                for (int x = candidate.minX - 1; x <= candidate.maxX + 1; ++x)
                {
                    const float a = candidate.value[size_t(y) * kWidth + x];
                    for (int c = 0; c < 3; ++c)
                        worst = std::max(worst, std::abs(int(picture.At(x, y)[c]) - int(std::lround(kInside[c] * (1.0f - a)))));
                }
            if (worst < bestWorst)
            {
                bestWorst = worst;
                bestPen = pen;
                bestBase = float(base);
                text = candidate;
            }
        }
    EXPECT_LE(bestWorst, 2) << "button text at pen " << bestPen << ", base line " << bestBase;
    EXPECT_LE(std::fabs(bestPen + width / 2.0f - centreX), 1.5f) << "the text is centred across the button";
    const float glyphMiddle = (float(text.minY) + float(text.maxY) + 1.0f) / 2.0f;
    EXPECT_LE(std::fabs(glyphMiddle - centreY), 4.0f) << "the text sits in the button's middle row";

    // The background outside the text's rectangle: the nine-slice composition.
    int worst = 0, counted = 0;
    for (int y = demogui::kButtonY; y < demogui::kButtonY + demogui::kButtonHeight; ++y)
        for (int x = demogui::kButtonX; x < demogui::kButtonX + demogui::kButtonWidth; ++x)
        {
            if (x >= text.minX - 1 && x <= text.maxX + 1 && y >= text.minY - 1 && y <= text.maxY + 1)
                continue;
            const int* expected = Background(x, y);
            for (int c = 0; c < 3; ++c)
                worst = std::max(worst, std::abs(int(picture.At(x, y)[c]) - expected[c]));
            ++counted;
        }
    EXPECT_GT(counted, demogui::kButtonWidth * demogui::kButtonHeight / 2);
    EXPECT_LE(worst, 2) << "button background";

    // Everything else is black: a ring of four pixels around the button and the picture's lower half.
    int lit = 0;
    for (int y = demogui::kButtonY - 4; y < demogui::kButtonY + demogui::kButtonHeight + 4; ++y)
        for (int x = demogui::kButtonX - 4; x < demogui::kButtonX + demogui::kButtonWidth + 4; ++x)
            if (!InButton(x, y))
                lit += picture.At(x, y)[0] > 2 || picture.At(x, y)[1] > 2 || picture.At(x, y)[2] > 2;
    for (int y = kHeight / 2; y < kHeight; y += 7)
        for (int x = 0; x < kWidth; x += 7)
            lit += picture.At(x, y)[0] > 2 || picture.At(x, y)[1] > 2 || picture.At(x, y)[2] > 2;
    EXPECT_EQ(0, lit);
}
