// The immediate-mode GUI test game end to end: the demo tool writes it ("--gui-game"), the real
// player runs it headless and its spinner script shoots frame 3. The OnGUI script's label equals
// the built-in font's glyphs as a plain FreeType program renders and places them; the button's
// background equals the nine-slice composition of its generated texture (frame and inside kept at
// their pixel sizes) and its text, black over the inside colour, equals the same glyphs centred in
// the button; a GUI window's background, title and the label its function draws equal the same
// compositions; outside the controls the picture stays black. In a window of a private Xvfb server an
// XTest click on the button counts once, a click elsewhere changes nothing, and a drag of the GUI
// window's title bar moves it with the mouse, keys typed into the focused text field go into it, and a
// drag of the slider's thumb moves its value.
#include "../DemoGUI.h"
#include "DemoPictures.h"
#include "PlainGlyphs.h"
#include "TestGameSupport.h"
#include "Platform/Windows/Tests/XvfbServer.h"
#include "WindowsPlayer/Tests/PlayerWindowTestSupport.h"

#include <gtest/gtest.h>

#include <X11/extensions/XTest.h>
#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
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

const int kBlack[3] = {0, 0, 0};
const int kWindowFrame[3] = {120, 40, 40};
const int kWindowInside[3] = {20, 90, 30};

bool InRect(int x, int y, int rx, int ry, int rw, int rh) { return x >= rx && x < rx + rw && y >= ry && y < ry + rh; }

bool InButton(int x, int y) { return InRect(x, y, demogui::kButtonX, demogui::kButtonY, demogui::kButtonWidth, demogui::kButtonHeight); }

// The nine-slice composition of a 16 x 16 background with a 4-texel frame over a rectangle: borders of
// 4 pixels keep the frame; the stretched middle is the inside colour.
const int* NineSlice(int x, int y, int rx, int ry, int rw, int rh, const int* frameColour, const int* insideColour)
{
    const int b = demogui::kBorder;
    const bool frame = x < rx + b || x >= rx + rw - b || y < ry + b || y >= ry + rh - b;
    return frame ? frameColour : insideColour;
}

const int* Background(int x, int y)
{
    return NineSlice(x, y, demogui::kButtonX, demogui::kButtonY, demogui::kButtonWidth, demogui::kButtonHeight, kFrame, kInside);
}

// The worst channel difference, over the glyphs' rectangle and one pixel around it, between the
// picture and the glyphs in grey value textValue blended over the colour under them.
int WorstOver(const Picture& picture, const plainglyphs::Canvas& glyphs, const int* under, int textValue)
{
    int worst = 0;
    for (int y = glyphs.minY - 1; y <= glyphs.maxY + 1; ++y)
        for (int x = glyphs.minX - 1; x <= glyphs.maxX + 1; ++x)
        {
            const float a = glyphs.value[size_t(y) * kWidth + x];
            for (int c = 0; c < 3; ++c)
                worst = std::max(worst, std::abs(int(picture.At(x, y)[c]) - int(std::lround(under[c] * (1.0f - a) + textValue * a))));
        }
    return worst;
}

// The placement of a line of text that matches the picture best: pens from pen - 3 to pen + 3, base
// lines from firstBase to lastBase.
struct Placement
{
    int worst = 1 << 30;
    float pen = 0, base = 0;
    plainglyphs::Canvas glyphs;
};

Placement BestPlacement(const Picture& picture, const plainglyphs::PlainFreeType& font, const char* text, float pen, int firstBase,
                        int lastBase, const int* under, int textValue)
{
    Placement best;
    for (int dx = -3; dx <= 3; ++dx)
        for (int base = firstBase; base <= lastBase; ++base)
        {
            plainglyphs::Canvas candidate;
            plainglyphs::DrawLine(candidate, font, text, pen + float(dx), float(base));
            const int worst = WorstOver(picture, candidate, under, textValue);
            if (worst < best.worst)
            {
                best.worst = worst;
                best.pen = pen + float(dx);
                best.base = float(base);
                best.glyphs = candidate;
            }
        }
    return best;
}

bool NearGlyphs(const plainglyphs::Canvas& glyphs, int x, int y, int margin = 1)
{
    return x >= glyphs.minX - margin && x <= glyphs.maxX + margin && y >= glyphs.minY - margin && y <= glyphs.maxY + margin;
}

// The built-in font's line height at size 16 as FreeType gives it: pixels per em times the face's
// height over its units per em.
float FreeTypeLineHeight()
{
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    float height = 0.0f;
    if (FT_Init_FreeType(&library) == 0)
    {
        if (FT_New_Face(library, QORVA_BUILTIN_FONT_FILE, 0, &face) == 0)
        {
            FT_Set_Char_Size(face, 0, 16 * 64, 72, 72);
            height = float(face->size->metrics.y_ppem) * float(face->height) / float(face->units_per_EM);
            FT_Done_Face(face);
        }
        FT_Done_FreeType(library);
    }
    return height;
}

struct PlainRect
{
    float x, y, width, height;
};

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
    EXPECT_NE(std::string::npos, log.find("DemoGUIScript: first repaint, label style label, button style demo button, hot control 0, skin GameSkin, "
                                 "box background box 16x16")) << log;
    EXPECT_EQ(std::string::npos, log.find("button clicked")) << "nothing clicks in a headless run";
    // A style and an array of styles through JSON and back (the skin's text field with its font size,
    // clipping, padding and content offset changed, and the skin's custom style); the skin's other
    // styles, the focused text field's background among them.
    EXPECT_NE(std::string::npos, log.find("chars, read textfield 13 Clip 4 2,-1 textfield 1 demo custom 20 after 9 font as instance id")) << log;
    // Read again into the same holder: the style object is kept, its record filled anew (the text
    // colour set to black in between reads white again), and the engine's call after the read made
    // the style drop its state wrappers.
    EXPECT_NE(std::string::npos, log.find("DemoGUIScript: style read again, same style True, states made again True, text colour 1 1 1"))
        << log;
    EXPECT_NE(std::string::npos, log.find("DemoGUIScript: skin styles textfield textarea horizontalslider verticalscrollbarthumb scrollview 1 "
                                          "textfield on")) << log;

    // The label: the default label style's padding of 3, upper-left alignment: the line's top-left
    // corner at (43, 43), the base line one rounded ascent below it.
    plainglyphs::PlainFreeType font;

    // Sizes from the label style (padding 3 each side, word wrap) against FreeType's advances and line
    // height: the min-max width of a wrapped text is (at most 32, its width) plus padding; a line's
    // width is its advances plus padding; at width 60 "one two three four" wraps by words into the
    // lines a greedy fill of 54 points gives, each a line height below the one before.
    {
        const size_t at = log.find("DemoGUIScript: sizes min ");
        ASSERT_NE(std::string::npos, at) << log;
        float min = 0, max = 0, sizeX = 0, sizeY = 0, wrapped = 0;
        ASSERT_EQ(5, std::sscanf(log.c_str() + at, "DemoGUIScript: sizes min %f max %f size %f %f wrapped height %f", &min, &max, &sizeX, &sizeY,
                                 &wrapped));
        const float lineHeight = FreeTypeLineHeight();
        EXPECT_FLOAT_EQ(std::min(font.Width("Clicks and windows"), 32.0f) + 6.0f, min);
        EXPECT_NEAR(font.Width("Clicks and windows") + 6.0f, max, 0.01f);
        EXPECT_NEAR(font.Width("Press") + 6.0f, sizeX, 0.01f);
        // One line is the text module's line box (at most a line height) plus padding.
        EXPECT_GT(sizeY, 6.0f + 0.5f * lineHeight);
        EXPECT_LE(sizeY, 6.0f + lineHeight + 0.5f);
        int lines = 1;
        float used = 0.0f;
        for (const char* word : {"one", "two", "three", "four"})
        {
            const float w = font.Width(word), gap = used > 0.0f ? font.Width(" ") : 0.0f;
            if (used > 0.0f && used + gap + w > 54.0f)
            {
                ++lines;
                used = w;
            }
            else
                used += gap + w;
        }
        // Each further line adds one line height (whole pixels): the wrapped text is that many lines.
        ASSERT_GT(lines, 1);
        EXPECT_NEAR(lineHeight, (wrapped - sizeY) / float(lines - 1), 0.5f) << lines << " lines, " << wrapped << " high";

        // The layout's row in an area 280 wide: the label ("Name", padding 3) and the skin's button
        // ("OK", padding 6) at their widest, the rest shared equally (both stretch), both one line high.
        const size_t row = log.find("DemoGUIScript: layout label ");
        ASSERT_NE(std::string::npos, row) << log;
        float r[8] = {};
        ASSERT_EQ(8, std::sscanf(log.c_str() + row, "DemoGUIScript: layout label %f %f %f %f button %f %f %f %f", &r[0], &r[1], &r[2], &r[3], &r[4],
                                 &r[5], &r[6], &r[7]));
        const float labelWidest = font.Width("Name") + 6.0f, buttonWidest = font.Width("OK") + 12.0f;
        const float share = (280.0f - labelWidest - buttonWidest) / 2.0f;
        const float expectedRow[8] = {0, 0, labelWidest + share, sizeY, labelWidest + share, 0, buttonWidest + share, sizeY};
        for (int i = 0; i < 8; ++i)
            EXPECT_NEAR(expectedRow[i], r[i], 0.01f) << "layout value " << i;

        // An empty text field laid out in its area: one line of the font high plus the skin's
        // text-field padding (4 above and below), as wide as the area; the button right under it (the
        // skin's styles have no margins), one line plus its padding of 3 above and below.
        const size_t empty = log.find("DemoGUIScript: empty field layout text '' field ");
        ASSERT_NE(std::string::npos, empty) << log;
        float e[8] = {};
        ASSERT_EQ(8, std::sscanf(log.c_str() + empty, "DemoGUIScript: empty field layout text '' field %f %f %f %f under %f %f %f %f", &e[0],
                                 &e[1], &e[2], &e[3], &e[4], &e[5], &e[6], &e[7]));
        const float fieldHeight = lineHeight + 2.0f * demogui::kBorder, width = float(demogui::kEmptyAreaWidth);
        const float expectedEmpty[8] = {0, 0, width, fieldHeight, 0, fieldHeight, width, sizeY};
        for (int i = 0; i < 8; ++i)
            EXPECT_NEAR(expectedEmpty[i], e[i], 0.01f) << "empty field layout value " << i;
        // And in the picture, away from the rectangles' edges: the field's background (the skin's
        // text-field texture, frame 4 pixels, inside below it) from the area's top, the button's
        // (the skin's button texture, 5) from the field's bottom edge on.
        const demogui::SkinColour ff = demogui::SkinTextureFrame(demogui::kSkinTextField), fi = demogui::SkinTextureInside(demogui::kSkinTextField);
        const demogui::SkinColour bf = demogui::SkinTextureFrame(5), bi = demogui::SkinTextureInside(5);
        const float top = float(demogui::kEmptyAreaY), under = top + fieldHeight;
        struct Probe
        {
            const char* what;
            int x, y;
            demogui::SkinColour expected;
        };
        const Probe probes[] = {
            {"field frame", demogui::kEmptyAreaX + 60, int(top + 2.0f), ff},
            {"field inside", demogui::kEmptyAreaX + 60, int(top + fieldHeight / 2.0f), fi},
            {"field frame at its bottom", demogui::kEmptyAreaX + 60, int(under - 2.5f), ff},
            {"button frame", demogui::kEmptyAreaX + 7, int(under + 2.0f), bf},
            {"button inside", demogui::kEmptyAreaX + 7, int(under + sizeY / 2.0f), bi},
        };
        for (const Probe& probe : probes)
        {
            const uint8_t* p = picture.At(probe.x, probe.y);
            EXPECT_LE(std::max({std::abs(p[0] - probe.expected.r), std::abs(p[1] - probe.expected.g), std::abs(p[2] - probe.expected.b)}), 2)
                << probe.what << " at " << probe.x << " " << probe.y;
        }
    }
    // Image-left sizes under limits: "Press" beside a 16 x 48 image. Width limited to the text plus 8:
    // the image 8 wide and 24 high (its aspect kept); height limited to 30: the image 10 x 30; both:
    // the width decides (8 / 16 < 30 / 48). Each plus the label's padding of 3 on every side.
    {
        const size_t at = log.find("DemoGUIScript: constrained sizes ");
        ASSERT_NE(std::string::npos, at) << log;
        float v[6] = {};
        ASSERT_EQ(6, std::sscanf(log.c_str() + at, "DemoGUIScript: constrained sizes %f %f %f %f %f %f", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]));
        const float w = font.Width("Press");
        const float expected[6] = {w + 8 + 6, 24 + 6, w + 10 + 6, 30 + 6, w + 8 + 6, 24 + 6};
        for (int i = 0; i < 6; ++i)
            EXPECT_NEAR(expected[i], v[i], 0.01f) << i;
    }
    plainglyphs::Canvas label;
    plainglyphs::DrawLine(label, font, "Clicks: 0", float(demogui::kLabelX + 3), float(demogui::kLabelY + 3) + std::floor(font.Ascent() + 0.5f));
    plainglyphs::ExpectRectangleMatches(picture, label, "label: ");

    // The button's text: black glyphs over the inside colour, centred; the placement that matches
    // best is searched near the centre and must lie within a pixel of it.
    const float width = font.Width(demogui::kButtonText);
    const float centreX = demogui::kButtonX + demogui::kButtonWidth / 2.0f;
    const float centreY = demogui::kButtonY + demogui::kButtonHeight / 2.0f;
    const Placement button =
        BestPlacement(picture, font, demogui::kButtonText, std::floor(centreX - width / 2.0f), int(centreY), int(centreY) + 12, kInside, 0);
    const plainglyphs::Canvas& text = button.glyphs;
    EXPECT_LE(button.worst, 2) << "button text at pen " << button.pen << ", base line " << button.base;
    EXPECT_LE(std::fabs(button.pen + width / 2.0f - centreX), 1.5f) << "the text is centred across the button";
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

    // The disabled button: the same composition at half alpha over black (the vertex alpha is the
    // byte of 0.5).
    const double half = std::floor(0.5 * 255.0 + 0.5) / 255.0;
    int disabledWorst = 0;
    for (int y = 0; y < demogui::kButtonHeight; ++y)
        for (int x = 0; x < demogui::kButtonWidth; ++x)
        {
            const int* expected = Background(demogui::kButtonX + x, demogui::kButtonY + y);
            for (int c = 0; c < 3; ++c)
                disabledWorst = std::max(disabledWorst, std::abs(int(picture.At(demogui::kDisabledX + x, demogui::kDisabledY + y)[c]) -
                                                                 int(std::lround(expected[c] * half))));
        }
    EXPECT_LE(disabledWorst, 2) << "disabled button at half alpha";

    // The image-only label: 16 texels scaled to 14 pixels (point sampling: pixel i shows texel
    // floor((i + 0.5) * 16 / 14)); pixels whose sample falls exactly on a texel edge may take either.
    const int side = demogui::kImageLabelHeight - 6, left = demogui::kImageLabelX + 3, top = demogui::kImageLabelY + 3;
    int imageWorst = 0, imageChecked = 0;
    for (int j = 0; j < side; ++j)
        for (int i = 0; i < side; ++i)
        {
            const double u = (i + 0.5) * demogui::kBackgroundSize / side, v = (j + 0.5) * demogui::kBackgroundSize / side;
            if (std::fabs(u - std::round(u)) < 1e-9 || std::fabs(v - std::round(v)) < 1e-9)
                continue;
            const int tx = int(u), ty = int(v);
            const bool frame = tx < demogui::kBorder || ty < demogui::kBorder || tx >= demogui::kBackgroundSize - demogui::kBorder ||
                               ty >= demogui::kBackgroundSize - demogui::kBorder;
            const int* expected = frame ? kFrame : kInside;
            for (int c = 0; c < 3; ++c)
                imageWorst = std::max(imageWorst, std::abs(int(picture.At(left + i, top + j)[c]) - expected[c]));
            ++imageChecked;
        }
    EXPECT_GT(imageChecked, side * side / 2);
    EXPECT_LE(imageWorst, 2) << "image-only label scaled to 14 x 14";
    // Nothing beyond the scaled image: the next column and row are black.
    EXPECT_EQ(0, picture.At(left + side, top + side / 2)[0]);
    EXPECT_EQ(0, picture.At(left + side / 2, top + side)[0]);

    // The window: its title white over the window's inside colour, centred across the content
    // rectangle (padding 4) with its line's top at the padding; the label its function draws, in the
    // window's coordinates, white over the same colour at the label's own padding of 3; the rest of
    // the window the nine-slice composition of its background.
    const int wx = demogui::kWindowX, wy = demogui::kWindowY, ww = demogui::kWindowWidth, wh = demogui::kWindowHeight;
    const float titleWidth = font.Width(demogui::kWindowTitle);
    const int titleBase = wy + 4 + int(std::floor(font.Ascent() + 0.5f));
    const Placement title = BestPlacement(picture, font, demogui::kWindowTitle, std::floor(wx + ww / 2.0f - titleWidth / 2.0f), titleBase - 2,
                                          titleBase + 2, kWindowInside, 255);
    EXPECT_LE(title.worst, 2) << "window title at pen " << title.pen << ", base line " << title.base;
    EXPECT_LE(std::fabs(title.pen + titleWidth / 2.0f - (wx + ww / 2.0f)), 1.5f) << "the title is centred across the window";
    EXPECT_LE(std::fabs(title.base - float(titleBase)), 1.0f) << "the title's line starts at the window's top padding";
    plainglyphs::Canvas inside;
    plainglyphs::DrawLine(inside, font, demogui::kWindowLabel, float(wx + demogui::kWindowLabelX + 3),
                          float(wy + demogui::kWindowLabelY + 3) + std::floor(font.Ascent() + 0.5f));
    EXPECT_LE(WorstOver(picture, inside, kWindowInside, 255), 2) << "the window function's label";
    int windowWorst = 0, windowCounted = 0;
    for (int y = wy; y < wy + wh; ++y)
        for (int x = wx; x < wx + ww; ++x)
        {
            if (NearGlyphs(title.glyphs, x, y) || NearGlyphs(inside, x, y))
                continue;
            const int* expected = NineSlice(x, y, wx, wy, ww, wh, kWindowFrame, kWindowInside);
            for (int c = 0; c < 3; ++c)
                windowWorst = std::max(windowWorst, std::abs(int(picture.At(x, y)[c]) - expected[c]));
            ++windowCounted;
        }
    EXPECT_GT(windowCounted, ww * wh / 2);
    EXPECT_LE(windowWorst, 2) << "window background";

    // Everything else is black: a ring of four pixels around the button and the window, and the
    // picture's lower half.
    int lit = 0;
    for (int y = demogui::kButtonY - 4; y < demogui::kButtonY + demogui::kButtonHeight + 4; ++y)
        for (int x = demogui::kButtonX - 4; x < demogui::kButtonX + demogui::kButtonWidth + 4; ++x)
            if (!InButton(x, y))
                lit += picture.At(x, y)[0] > 2 || picture.At(x, y)[1] > 2 || picture.At(x, y)[2] > 2;
    for (int y = wy - 4; y < wy + wh + 4; ++y)
        for (int x = wx - 4; x < wx + ww + 4; ++x)
            if (!InRect(x, y, wx, wy, ww, wh))
                lit += picture.At(x, y)[0] > 2 || picture.At(x, y)[1] > 2 || picture.At(x, y)[2] > 2;
    // The built-in skin's box: the nine-slice composition of its texture 11001, with a black ring.
    {
        const demogui::SkinColour f = demogui::SkinTextureFrame(demogui::kSkinBox), n = demogui::SkinTextureInside(demogui::kSkinBox);
        const int frame[3] = {f.r, f.g, f.b}, inside[3] = {n.r, n.g, n.b};
        int boxWorst = 0;
        for (int y = demogui::kBoxY - 4; y < demogui::kBoxY + demogui::kBoxHeight + 4; ++y)
            for (int x = demogui::kBoxX - 4; x < std::min(kWidth, demogui::kBoxX + demogui::kBoxWidth + 4); ++x)
            {
                const bool in = InRect(x, y, demogui::kBoxX, demogui::kBoxY, demogui::kBoxWidth, demogui::kBoxHeight);
                const int* expected =
                    in ? NineSlice(x, y, demogui::kBoxX, demogui::kBoxY, demogui::kBoxWidth, demogui::kBoxHeight, frame, inside) : kBlack;
                for (int c = 0; c < 3; ++c)
                    boxWorst = std::max(boxWorst, std::abs(int(picture.At(x, y)[c]) - expected[c]));
            }
        EXPECT_LE(boxWorst, 2) << "the built-in skin's box";
    }

    // The text field's style side. Lines are the font's line height apart (FreeType's height metric
    // at the size), their tops at the content rectangle's top (padding 3). The selection from after
    // "o" to after "th" fills the rest of the first line, the whole second line and the last line up
    // to one pixel past "th", in the selection colour; the cursor after "one" is a 1-pixel column of
    // the line's height in the cursor colour. Rows and columns within a pixel of an edge of a filled
    // rectangle, and the glyphs' pixels with one pixel around them, are left out; the rest must be exact.
    {
        const float lineHeight = FreeTypeLineHeight();
        const float left = float(demogui::kFieldX + 3), top = float(demogui::kFieldY + 3), right = float(demogui::kFieldX + demogui::kFieldWidth - 3);
        const float a = left + font.Width("o"), b = left + font.Width("th");
        const PlainRect fills[] = {PlainRect{a, top, right - a, lineHeight}, PlainRect{left, top + lineHeight, right - left, lineHeight},
                               PlainRect{left, top + 2 * lineHeight, b - left + 1.0f, lineHeight}};
        const int selection[3] = {51, 102, 153};
        plainglyphs::Canvas lines[3];
        const char* texts[3] = {"one", "two", "three"};
        for (int i = 0; i < 3; ++i)
            plainglyphs::DrawLine(lines[i], font, texts[i], left, std::floor(top + i * lineHeight + font.Ascent() + 0.5f));
        // Pixels with glyph coverage, and their neighbours, are left to the glyph checks.
        auto InkNear = [&](const plainglyphs::Canvas* canvases, int x, int y) {
            for (int i = 0; i < 3; ++i)
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                    {
                        const int px = x + dx, py = y + dy;
                        if (px >= 0 && py >= 0 && px < kWidth && py < kHeight && canvases[i].value[size_t(py) * kWidth + px] > 0.0f)
                            return true;
                    }
            return false;
        };
        auto nearEdge = [&](int x, int y) {
            const float cx = x + 0.5f, cy = y + 0.5f;
            for (const PlainRect& r : fills)
            {
                const bool rows = cy > r.y - 1.5f && cy < r.y + r.height + 1.5f, cols = cx > r.x - 1.5f && cx < r.x + r.width + 1.5f;
                if ((rows && (std::fabs(cx - r.x) < 1.5f || std::fabs(cx - (r.x + r.width)) < 1.5f)) ||
                    (cols && (std::fabs(cy - r.y) < 1.5f || std::fabs(cy - (r.y + r.height)) < 1.5f)))
                    return true;
            }
            return false;
        };
        int fieldWorst = 0, selected = 0, unselected = 0;
        for (int y = demogui::kFieldY - 4; y < demogui::kFieldY + demogui::kFieldHeight + 4; ++y)
            for (int x = demogui::kFieldX - 4; x < demogui::kFieldX + demogui::kFieldWidth + 4; ++x)
            {
                if (nearEdge(x, y) || InkNear(lines, x, y))
                    continue;
                bool in = false;
                for (const PlainRect& r : fills)
                    in = in || (x + 0.5f >= r.x && x + 0.5f < r.x + r.width && y + 0.5f >= r.y && y + 0.5f < r.y + r.height);
                const int* expected = in ? selection : kBlack;
                (in ? selected : unselected) += 1;
                for (int c = 0; c < 3; ++c)
                    fieldWorst = std::max(fieldWorst, std::abs(int(picture.At(x, y)[c]) - expected[c]));
            }
        EXPECT_GT(selected, int(right - left) * 2);
        EXPECT_GT(unselected, 200);
        EXPECT_LE(fieldWorst, 2) << "a three-line selection";

        const int cursorX = int(left + font.Width("one"));
        const int cursorTop = demogui::kCursorFieldY + 3;
        int cursorWorst = 0;
        for (int y = cursorTop + 1; y < cursorTop + int(lineHeight) - 1; ++y)
        {
            const uint8_t* p = picture.At(cursorX, y);
            cursorWorst = std::max({cursorWorst, std::abs(p[0] - 255), std::abs(p[1] - 153), std::abs(int(p[2]))});
            cursorWorst = std::max({cursorWorst, int(picture.At(cursorX + 1, y)[0]), int(picture.At(cursorX + 2, y)[1])});
        }
        EXPECT_LE(cursorWorst, 2) << "the cursor after the last character, one pixel wide";
    }

    // The style's hover, active and on states: each the nine-slice composition of its own background.
    struct StateSwatch
    {
        const char* name;
        int frame[3], inside[3];
    };
    const StateSwatch swatches[] = {
        {"hover", {200, 40, 200}, {40, 200, 200}},
        {"active", {250, 250, 250}, {100, 100, 100}},
        {"on", {255, 128, 0}, {0, 128, 255}},
    };
    const int swatch = demogui::kStatesSide;
    auto inStates = [&](int x, int y) {
        return y >= demogui::kStatesY - 4 && y < demogui::kStatesY + swatch + 4 && x >= demogui::kStatesX - 4 &&
               x < demogui::kStatesX + 2 * demogui::kStatesStep + swatch + 4;
    };
    for (int i = 0; i < 3; ++i)
    {
        const int sx = demogui::kStatesX + i * demogui::kStatesStep, sy = demogui::kStatesY;
        int swatchWorst = 0;
        for (int y = sy - 4; y < sy + swatch + 4; ++y)
            for (int x = sx - 4; x < sx + swatch + 4; ++x)
            {
                const bool in = InRect(x, y, sx, sy, swatch, swatch);
                const int* expected = in ? NineSlice(x, y, sx, sy, swatch, swatch, swatches[i].frame, swatches[i].inside) : kBlack;
                for (int c = 0; c < 3; ++c)
                    swatchWorst = std::max(swatchWorst, std::abs(int(picture.At(x, y)[c]) - expected[c]));
            }
        EXPECT_LE(swatchWorst, 2) << swatches[i].name << " state, with a black ring of 4 pixels";
    }
    // The skin's text field, scrolled: its background the nine-slice composition of the focused
    // texture; the text shifted left by the scroll (its advances plus the one-point cursor minus the
    // content width) and cut to the content rectangle; the cursor the content's last column.
    const int tfx = demogui::kTextFieldX, tfy = demogui::kTextFieldY, tfw = demogui::kTextFieldWidth, tfh = demogui::kTextFieldHeight;
    auto inTextField = [&](int x, int y) { return InRect(x, y, tfx - 4, tfy - 4, tfw + 8, tfh + 8); };
    {
        const int pad = demogui::kBorder;
        const int cx = tfx + pad, cy = tfy + pad, cw = tfw - 2 * pad, ch = tfh - 2 * pad;
        const float advances = font.Width(demogui::kTextFieldText);
        const float scroll = advances + 1.0f - float(cw);
        ASSERT_GT(scroll, 10.0f) << "the text is longer than the field";
        const size_t at = log.rfind("DemoGUIScript: text field scrolled ");
        ASSERT_NE(std::string::npos, at) << log;
        float loggedScroll = 0;
        int cursorIndex = 0;
        ASSERT_EQ(2, std::sscanf(log.c_str() + at, "DemoGUIScript: text field scrolled %f cursor %d", &loggedScroll, &cursorIndex));
        EXPECT_FLOAT_EQ(scroll, loggedScroll);
        EXPECT_EQ(int(std::strlen(demogui::kTextFieldText)), cursorIndex);
        plainglyphs::Canvas shown;
        plainglyphs::DrawLine(shown, font, demogui::kTextFieldText, float(cx) - scroll, float(cy) + std::floor(font.Ascent() + 0.5f));
        const demogui::SkinColour f = demogui::SkinTextureFrame(demogui::kSkinTextFieldOn), n = demogui::SkinTextureInside(demogui::kSkinTextFieldOn);
        const int frame[3] = {f.r, f.g, f.b}, inside[3] = {n.r, n.g, n.b};
        const int cursorColumn = cx + cw - 1;
        const int cursor[3] = {255, 153, 0};
        int fieldWorst = 0, inked = 0, clippedInk = 0, cursorRows = 0;
        for (int y = tfy - 4; y < tfy + tfh + 4; ++y)
            for (int x = tfx - 4; x < tfx + tfw + 4; ++x)
            {
                const bool inField = InRect(x, y, tfx, tfy, tfw, tfh), inContent = InRect(x, y, cx, cy, cw, ch);
                const int* under = inField ? NineSlice(x, y, tfx, tfy, tfw, tfh, frame, inside) : kBlack;
                const float a = inContent ? shown.value[size_t(y) * kWidth + x] : 0.0f;
                if (!inContent && inField && shown.value[size_t(y) * kWidth + x] > 0.0f)
                    ++clippedInk;
                if (std::abs(x - cursorColumn) <= 1 && inContent)
                {
                    // The cursor: where no glyph covers it or its neighbours, exactly its colour.
                    bool ink = false;
                    for (int dx = -1; dx <= 1; ++dx)
                        ink = ink || shown.value[size_t(y) * kWidth + x + dx] > 0.0f;
                    if (x == cursorColumn && !ink && y < cy + int(FreeTypeLineHeight()))
                    {
                        for (int c = 0; c < 3; ++c)
                            fieldWorst = std::max(fieldWorst, std::abs(int(picture.At(x, y)[c]) - cursor[c]));
                        ++cursorRows;
                    }
                    continue;
                }
                inked += a > 0.5f;
                for (int c = 0; c < 3; ++c)
                    fieldWorst = std::max(fieldWorst, std::abs(int(picture.At(x, y)[c]) - int(std::lround(under[c] * (1.0f - a) + 255.0f * a))));
            }
        EXPECT_GT(inked, 100) << "the visible part of the text";
        EXPECT_GT(clippedInk, 20) << "glyphs that fall on the field's frame are cut off";
        EXPECT_GT(cursorRows, 4);
        EXPECT_LE(fieldWorst, 2) << "the scrolled text field";
    }

    // The slider: the track's nine-slice composition, the thumb's over it at a quarter of the travel,
    // a black ring around the track.
    const int sx = demogui::kSliderX, sy = demogui::kSliderY, sw = demogui::kSliderWidth, sh = demogui::kSliderHeight;
    auto inSlider = [&](int x, int y) { return InRect(x, y, sx - 4, sy - 4, sw + 8, sh + 8); };
    {
        const int thumbX = sx + int(0.25f * float(sw - demogui::kSliderThumb));
        const demogui::SkinColour tf = demogui::SkinTextureFrame(demogui::kSkinSliderTrack), ti = demogui::SkinTextureInside(demogui::kSkinSliderTrack);
        const demogui::SkinColour hf = demogui::SkinTextureFrame(demogui::kSkinSliderThumb), hi = demogui::SkinTextureInside(demogui::kSkinSliderThumb);
        const int trackFrame[3] = {tf.r, tf.g, tf.b}, trackInside[3] = {ti.r, ti.g, ti.b};
        const int thumbFrame[3] = {hf.r, hf.g, hf.b}, thumbInside[3] = {hi.r, hi.g, hi.b};
        int sliderWorst = 0;
        for (int y = sy - 4; y < sy + sh + 4; ++y)
            for (int x = sx - 4; x < sx + sw + 4; ++x)
            {
                const int* expected = kBlack;
                if (InRect(x, y, thumbX, sy, demogui::kSliderThumb, demogui::kSliderThumb))
                    expected = NineSlice(x, y, thumbX, sy, demogui::kSliderThumb, demogui::kSliderThumb, thumbFrame, thumbInside);
                else if (InRect(x, y, sx, sy, sw, sh))
                    expected = NineSlice(x, y, sx, sy, sw, sh, trackFrame, trackInside);
                for (int c = 0; c < 3; ++c)
                    sliderWorst = std::max(sliderWorst, std::abs(int(picture.At(x, y)[c]) - expected[c]));
            }
        EXPECT_LE(sliderWorst, 2) << "the slider's track and thumb";
    }

    for (int y = kHeight / 2; y < kHeight; y += 7)
        for (int x = 0; x < kWidth; x += 7)
            if (!inStates(x, y) && !inTextField(x, y) && !inSlider(x, y) && !InRect(x, y, demogui::kFieldX - 4, demogui::kFieldY - 4, demogui::kFieldWidth + 8, demogui::kFieldHeight + 8) &&
                !InRect(x, y, demogui::kFieldX - 4, demogui::kCursorFieldY - 4, demogui::kFieldWidth + 8, demogui::kCursorFieldHeight + 8))
                lit += picture.At(x, y)[0] > 2 || picture.At(x, y)[1] > 2 || picture.At(x, y)[2] > 2;
    EXPECT_EQ(0, lit);
}

// Under a private Xvfb server: an XTest click on the button logs the script's line once and the
// next repaint's label says 1; a click on empty space afterwards changes nothing.
// A game other than the GUI game (the demo with "-gui-label", DemoGUILabel.cs) draws with the
// built-in resources every game has: the box and the label of the built-in skin come out through the
// GUI's built-in materials, the box black with no error-shader magenta anywhere in it, and the label's
// glyphs white as plain FreeType renders and places them (the default label style's padding of 3).
TEST(DemoGUIPicture, ALabelInAnotherGameDrawsItsGlyphsWithTheBuiltInSkin)
{
    Scratch scratch("qorva_gui_label");
    const fs::path game = scratch.root / "game";
    ASSERT_EQ(0, testgame::MakeTestGame(scratch, game, "")) << ReadText(scratch.root / "tool.out");
    const fs::path shot = scratch.root / "shot.png", logFile = scratch.root / "player.log";
    testgame::BackgroundPlayer player(scratch.root, game / "Demo",
                                      {"-screen-width", std::to_string(kWidth), "-screen-height", std::to_string(kHeight), "-frames", "3",
                                       "-gui-label", "-screenshot", shot.string(), "-logFile", logFile.string()});
    Picture picture;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (std::chrono::steady_clock::now() < end && !(fs::exists(shot) && demopictures::ReadPng(shot.string(), picture)))
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const std::string log = ReadText(logFile) + ReadText(scratch.root / "player.out");
    ASSERT_EQ(kWidth, picture.width) << log;
    ASSERT_EQ(kHeight, picture.height);
    EXPECT_EQ(std::string::npos, log.find("could not be loaded from the resource file")) << log;
    EXPECT_EQ(std::string::npos, log.find("draws with the error shader")) << log;
    int magenta = 0;
    for (int y = 30; y < 70; ++y)
        for (int x = 30; x < 250; ++x)
        {
            const uint8_t* p = picture.At(x, y);
            magenta += p[0] > 200 && p[1] < 80 && p[2] > 200 ? 1 : 0;
        }
    EXPECT_EQ(0, magenta) << "error-shader pixels in the label's box";
    plainglyphs::PlainFreeType font;
    plainglyphs::Canvas label;
    plainglyphs::DrawLine(label, font, "Every game has a skin", 43.0f, 43.0f + std::floor(font.Ascent() + 0.5f));
    plainglyphs::ExpectRectangleMatches(picture, label, "label: ");
}

TEST(DemoGUIPicture, AClickOnTheButtonCountsOnceUnderXvfb)
{
    XvfbServer server("1024x768x24");
    if (!server.Ready())
        GTEST_SKIP() << "Xvfb is not installed";
    Scratch scratch("qorva_gui_click");
    const fs::path game = scratch.root / "game";
    ASSERT_EQ(0, testgame::MakeTestGame(scratch, game, "--gui-game")) << ReadText(scratch.root / "tool.out");
    const fs::path log = scratch.root / "player.log";
    const std::string home = (scratch.root / "home").string(), out = (scratch.root / "player.out").string(),
                      player = (game / "Demo").string(), logPath = log.string();
    const pid_t pid = fork();
    if (pid == 0)
    {
        unsetenv("WAYLAND_DISPLAY");
        unsetenv("XDG_CONFIG_HOME");
        setenv("DISPLAY", server.DisplayName().c_str(), 1);
        setenv("HOME", home.c_str(), 1);
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
        const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, 1);
        dup2(fd, 2);
        execl(player.c_str(), player.c_str(), "-screen-width", "640", "-screen-height", "480", "-screen-fullscreen", "0", "-logFile",
              logPath.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    ASSERT_GT(pid, 0);
    struct Stop
    {
        pid_t pid;
        ~Stop()
        {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    } stop{pid};
    XSetErrorHandler(xtest::IgnoreXErrors);
    Display* display = XOpenDisplay(server.DisplayName().c_str());
    ASSERT_NE(nullptr, display);
    // The demo's settings show the screen selector, which waits for the user: Return plays.
    Window selector = 0;
    ASSERT_TRUE(xtest::WaitFor([&] { return (selector = xtest::FindTopLevel(display, "Qorva Demo Configuration")) != 0; }, 60));
    XEvent key{};
    key.xkey.type = KeyPress;
    key.xkey.window = selector;
    key.xkey.keycode = XKeysymToKeycode(display, XStringToKeysym("Return"));
    key.xkey.same_screen = True;
    XSendEvent(display, selector, False, KeyPressMask, &key);
    XFlush(display);
    ASSERT_TRUE(xtest::WaitFor([&] { return ReadText(log).find("DemoGUIScript: first repaint") != std::string::npos; }, 120)) << ReadText(log);
    Window window = 0;
    ASSERT_TRUE(xtest::WaitFor([&] { return (window = xtest::FindTopLevel(display, "Qorva Demo")) != 0; }, 30));

    auto click = [&](int x, int y) {
        int rootX = 0, rootY = 0;
        Window child;
        XTranslateCoordinates(display, window, DefaultRootWindow(display), x, y, &rootX, &rootY, &child);
        XTestFakeMotionEvent(display, DefaultScreen(display), rootX, rootY, CurrentTime);
        XSync(display, False);
        XTestFakeButtonEvent(display, 1, True, CurrentTime);
        XSync(display, False);
        XTestFakeButtonEvent(display, 1, False, CurrentTime);
        XSync(display, False);
    };
    click(demogui::kButtonX + demogui::kButtonWidth / 2, demogui::kButtonY + demogui::kButtonHeight / 2);
    EXPECT_TRUE(xtest::WaitFor([&] { return ReadText(log).find("DemoGUIScript: label shows Clicks: 1") != std::string::npos; }, 60))
        << ReadText(log);
    // Empty space: no second click; a few frames later the count is still one.
    click(500, 400);
    // GUI points run from the window's top-left corner, y down: window row 400 is GUI y 400.
    EXPECT_TRUE(xtest::WaitFor([&] { return ReadText(log).find("DemoGUIScript: mouse up on empty space at 500 400") != std::string::npos; }, 60))
        << ReadText(log);
    // The GUI window's title bar drags it: pressed 8 rows below its top edge, moved by (100, 40) and
    // released, the window's corner follows the mouse.
    {
        int rootX = 0, rootY = 0;
        Window child;
        XTranslateCoordinates(display, window, DefaultRootWindow(display), demogui::kWindowX + 120, demogui::kWindowY + 8, &rootX, &rootY, &child);
        XTestFakeMotionEvent(display, DefaultScreen(display), rootX, rootY, CurrentTime);
        XSync(display, False);
        XTestFakeButtonEvent(display, 1, True, CurrentTime);
        XSync(display, False);
        XTestFakeMotionEvent(display, DefaultScreen(display), rootX + 100, rootY + 40, CurrentTime);
        XSync(display, False);
        XTestFakeButtonEvent(display, 1, False, CurrentTime);
        XSync(display, False);
    }
    const std::string moved = "DemoGUIScript: window at " + std::to_string(demogui::kWindowX + 100) + " " + std::to_string(demogui::kWindowY + 40);
    EXPECT_TRUE(xtest::WaitFor([&] { return ReadText(log).find(moved) != std::string::npos; }, 60)) << ReadText(log);
    // Typing into the text field: a click focuses it (the click on empty space took its focus), End
    // moves the cursor after the text and a key adds its character there.
    click(demogui::kTextFieldX + 60, demogui::kTextFieldY + demogui::kTextFieldHeight / 2);
    for (const char* key : {"End", "z"})
    {
        const KeyCode code = XKeysymToKeycode(display, XStringToKeysym(key));
        XTestFakeKeyEvent(display, code, True, CurrentTime);
        XSync(display, False);
        XTestFakeKeyEvent(display, code, False, CurrentTime);
        XSync(display, False);
    }
    const std::string typed = std::string("DemoGUIScript: text field shows ") + demogui::kTextFieldText + "z";
    EXPECT_TRUE(xtest::WaitFor([&] { return ReadText(log).find(typed) != std::string::npos; }, 60)) << ReadText(log);
    // The slider's thumb dragged by a quarter of the travel (47 of 188 points): from 0.25 to 0.5.
    {
        const int thumbX = demogui::kSliderX + int(0.25f * float(demogui::kSliderWidth - demogui::kSliderThumb));
        int rootX = 0, rootY = 0;
        Window child;
        XTranslateCoordinates(display, window, DefaultRootWindow(display), thumbX + 6, demogui::kSliderY + 6, &rootX, &rootY, &child);
        XTestFakeMotionEvent(display, DefaultScreen(display), rootX, rootY, CurrentTime);
        XSync(display, False);
        XTestFakeButtonEvent(display, 1, True, CurrentTime);
        XSync(display, False);
        XTestFakeMotionEvent(display, DefaultScreen(display), rootX + (demogui::kSliderWidth - demogui::kSliderThumb) / 4, rootY, CurrentTime);
        XSync(display, False);
        XTestFakeButtonEvent(display, 1, False, CurrentTime);
        XSync(display, False);
    }
    EXPECT_TRUE(xtest::WaitFor([&] { return ReadText(log).find("DemoGUIScript: slider at 0.5\n") != std::string::npos; }, 60)) << ReadText(log);
    // The empty text field in its area: a click focuses it and a key types the first character.
    // Before it the field is one line of the font high (its line spacing) plus the skin's padding of
    // 4 above and below; with the character it is the text's own line box (which the button under it,
    // "Under" with padding 3 above and below, shows as well) plus the padding. The button stays right
    // under the field, and the field's height changes only by the difference between the font's line
    // spacing and one laid-out line (a dynamic font's line box is its ascent), not by a whole line.
    click(demogui::kEmptyAreaX + 40, demogui::kEmptyAreaY + 8);
    {
        const KeyCode code = XKeysymToKeycode(display, XStringToKeysym("a"));
        XTestFakeKeyEvent(display, code, True, CurrentTime);
        XSync(display, False);
        XTestFakeKeyEvent(display, code, False, CurrentTime);
        XSync(display, False);
    }
    EXPECT_TRUE(xtest::WaitFor([&] { return ReadText(log).find("DemoGUIScript: empty field layout text 'a' ") != std::string::npos; }, 60))
        << ReadText(log);
    {
        const std::string text = ReadText(log);
        struct Layout
        {
            float v[8] = {};
            bool read = false;
        };
        auto layout = [&](const char* shown) {
            Layout l;
            const std::string prefix = std::string("DemoGUIScript: empty field layout text '") + shown + "' field ";
            const size_t at = text.find(prefix);
            l.read = at != std::string::npos && std::sscanf(text.c_str() + at + prefix.size(), "%f %f %f %f under %f %f %f %f", &l.v[0], &l.v[1],
                                                            &l.v[2], &l.v[3], &l.v[4], &l.v[5], &l.v[6], &l.v[7]) == 8;
            return l;
        };
        const Layout before = layout(""), after = layout("a");
        ASSERT_TRUE(before.read && after.read) << text;
        const float pad = 2.0f * demogui::kBorder, lineHeight = FreeTypeLineHeight();
        EXPECT_NEAR(lineHeight + pad, before.v[3], 0.01f) << "the empty field";
        const float textLine = after.v[7] - 6.0f;
        EXPECT_NEAR(textLine + pad, after.v[3], 0.01f) << "the field with one character";
        for (const Layout* l : {&before, &after})
        {
            EXPECT_FLOAT_EQ(l->v[3], l->v[5]) << "the button right under the field";
            EXPECT_FLOAT_EQ(0.0f, l->v[1]);
            EXPECT_FLOAT_EQ(before.v[7], l->v[7]) << "the button's own height";
        }
        EXPECT_LE(lineHeight - textLine, 0.5f * lineHeight) << "the field moves the button by less than half a line";
        EXPECT_GE(lineHeight - textLine, 0.0f);
    }
    XCloseDisplay(display);
    const std::string text = ReadText(log);
    size_t clicks = 0;
    for (size_t at = text.find("DemoGUIScript: button clicked"); at != std::string::npos; at = text.find("DemoGUIScript: button clicked", at + 1))
        ++clicks;
    EXPECT_EQ(1u, clicks) << text;
    EXPECT_NE(std::string::npos, text.find("DemoGUIScript: button clicked, clicks 1")) << text;
    EXPECT_EQ(std::string::npos, text.find("Clicks: 2")) << text;
    EXPECT_EQ(std::string::npos, text.find("mouse up on empty space at " + std::to_string(demogui::kWindowX + 220))) << "the drag's release was used";
}
