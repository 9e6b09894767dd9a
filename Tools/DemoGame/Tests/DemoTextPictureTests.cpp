// The text test game end to end: the demo tool writes it ("--text-game"), the real player runs it
// headless and its spinner script shoots frame 3; the GUIText's and the TextMesh's rectangles of
// that picture equal the same glyphs rendered and placed by a plain FreeType program: the pen and
// the advances of the glyph metrics, the base line from the face's ascender (rounded for the pixel
// correct GUIText), and for the TextMesh the bilinear sampling of its fractional base line.
#include "../DemoText.h"
#include "DemoPictures.h"
#include "PlainGlyphs.h"
#include "TestGameSupport.h"

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>
#include <unistd.h>

namespace fs = std::filesystem;
using demopictures::Picture;
using namespace plainglyphs;

namespace
{

std::string ReadText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The copied player started headless at the picture's size with the arguments.
std::vector<std::string> PlayerArguments(const std::vector<std::string>& arguments)
{
    std::vector<std::string> args = {"-screen-width", std::to_string(kWidth), "-screen-height", std::to_string(kHeight)};
    args.insert(args.end(), arguments.begin(), arguments.end());
    return args;
}
}  // namespace

TEST(DemoTextPicture, GUITextAndTextMeshEqualPlainFreeTypeGlyphs)
{
    // The scratch folder goes after the player (declared before it): a running player still
    // writes into its home and log.
    const testgame::Scratch scratch("qorva_text_picture");
    const fs::path& root = scratch.root;
    const fs::path copy = root / "demo";
    fs::copy(fs::path(QORVA_DEMO_FOLDER), copy, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    const std::string tool = std::string(QORVA_DEMOGAME_TOOL) + " '" + (copy / "Demo_Data").string() + "' --text-game";
    ASSERT_EQ(0, std::system(tool.c_str()));

    const fs::path shot = root / "shot.png", log = root / "player.log";
    testgame::BackgroundPlayer player(root, copy / "Demo", PlayerArguments({"-frames", "3", "-screenshot", shot.string(), "-logFile", log.string()}));
    // The game has no script that quits: once the shot is a whole PNG the player is stopped. The
    // bound is against a hung player only.
    Picture picture;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (std::chrono::steady_clock::now() < end && !(fs::exists(shot) && demopictures::ReadPng(shot.string(), picture)))
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(kWidth, picture.width) << ReadText(log);
    ASSERT_EQ(kHeight, picture.height);
    EXPECT_NE(std::string::npos, ReadText(log).find("DemoSpinner: screenshot of frame 3"));

    PlainFreeType font;
    const float ascent = font.Ascent();
    // GUIText: pixel correct, upper-left corner at the viewport position rounded to pixels; its
    // base line one rounded ascent below (rows counted from the top of the picture).
    Canvas gui;
    const float guiX = std::floor(demotext::kGUITextX * kWidth + 0.5f);
    const float guiTop = float(kHeight) - std::floor(demotext::kGUITextY * kHeight + 0.5f);
    DrawLine(gui, font, demotext::kGUITextString, guiX, guiTop + std::floor(ascent + 0.5f));
    // TextMesh: one unit per pixel, upper-left corner at its world position; the base line one
    // (unrounded) ascent below, so between pixel rows.
    Canvas mesh;
    DrawLine(mesh, font, demotext::kTextMeshString, demotext::kTextMeshX, float(kHeight) - demotext::kTextMeshY + ascent);
    ASSERT_NE(0.0f, std::fmod(float(kHeight) - demotext::kTextMeshY + ascent, 1.0f));

    for (const Canvas* canvas : {&gui, &mesh})
        ExpectRectangleMatches(picture, *canvas, "");
}

// The counter script end to end: the player runs the text game headless on a private font folder
// (DejaVu Sans and DejaVu Serif) with the clock at 10 frames a second; the script writes "Count N"
// into a GUIText (built-in font) and a TextMesh (a font it made from "DejaVu Serif") once a second
// and shoots the screen at counts 1 and 3. Both pictures show both counters as plain FreeType draws
// them, the texts that did not change stay, and the log has the counts with their frames and what
// a TextGenerator made of the fixed strings, against FreeType widths.
TEST(DemoTextPicture, CounterScriptWritesTheTextsEverySecond)
{
    const testgame::Scratch scratch("qorva_text_counter", {"home", "fonts", "fontcache"});
    const fs::path& root = scratch.root;
    const std::string dejaVu = "/usr/share/fonts/truetype/dejavu/";
    for (const char* file : {"DejaVuSans.ttf", "DejaVuSerif.ttf"})
        fs::copy_file(dejaVu + file, root / "fonts" / file);
    {
        std::ofstream config(root / "fonts.conf");
        config << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n  <dir>" << (root / "fonts").string()
               << "</dir>\n  <cachedir>" << (root / "fontcache").string() << "</cachedir>\n</fontconfig>\n";
    }
    const fs::path copy = root / "demo";
    fs::copy(fs::path(QORVA_DEMO_FOLDER), copy, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    const std::string tool = std::string(QORVA_DEMOGAME_TOOL) + " '" + (copy / "Demo_Data").string() + "' --text-game";
    ASSERT_EQ(0, std::system(tool.c_str()));

    const fs::path prefix = root / "count", log = root / "player.log";
    const fs::path shots[2] = {root / "count-1.png", root / "count-3.png"};
    const std::string fontConfig = (root / "fonts.conf").string();
    testgame::BackgroundPlayer player(root, copy / "Demo", PlayerArguments({"-counter-shots", prefix.string(), "-logFile", log.string()}),
                                      fontConfig.c_str());
    // Once both shots are whole PNGs the player is stopped; the bound is against a hung player only.
    Picture pictures[2];
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    auto whole = [&](int i) { return fs::exists(shots[i]) && demopictures::ReadPng(shots[i].string(), pictures[i]); };
    while (std::chrono::steady_clock::now() < end && !(whole(0) && whole(1)))
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const std::string text = ReadText(log);
    ASSERT_EQ(kWidth, pictures[0].width) << text;
    ASSERT_EQ(kWidth, pictures[1].width) << text;

    // The log: the counts a second (ten frames) apart, and the generator's answers. A greedy wrap
    // of the words at 100 pixels and the largest size whose word fits 120 pixels, both from the
    // built-in font's FreeType advances.
    EXPECT_NE(std::string::npos, text.find("DemoTextCounter: count 1 at frame 10")) << text;
    EXPECT_NE(std::string::npos, text.find("DemoTextCounter: count 3 at frame 30")) << text;
    PlainFreeType builtin;
    int lines = 1;
    float x = 0.0f;
    std::istringstream words("alpha beta gamma delta epsilon");
    bool first = true;
    for (std::string word; words >> word; first = false)
    {
        if (!first)
            x += builtin.Width(" ");
        const float w = builtin.Width(word);
        if (x > 0.0f && x + w > 100.0001f)
        {
            ++lines;
            x = 0.0f;
        }
        x += w;
    }
    int bestFit = 10;
    for (int size = 10; size <= 40; ++size)
        if (PlainFreeType(QORVA_BUILTIN_FONT_FILE, size).Width("Qorvaglyph") <= 120.0001f)
            bestFit = size;
    EXPECT_GT(lines, 1);
    EXPECT_GT(bestFit, 10);
    EXPECT_LT(bestFit, 40);
    const std::string summary = "DemoTextCounter: generator lines " + std::to_string(lines) + ", best fit " + std::to_string(bestFit) +
                                ", 2 installed font names, sign font DejaVu Serif size 16";
    EXPECT_NE(std::string::npos, text.find(summary)) << summary << "\n" << text;

    const std::string serifFile = dejaVu + "DejaVuSerif.ttf";
    PlainFreeType serif(serifFile.c_str(), demotext::kCounterFontSize);
    const float guiX = std::floor(demotext::kCounterGUITextX * kWidth + 0.5f);
    const float guiTop = float(kHeight) - std::floor(demotext::kCounterGUITextY * kHeight + 0.5f);
    const char* const counts[2] = {"Count 1", "Count 3"};
    for (int i = 0; i < 2; ++i)
    {
        Canvas gui;
        DrawLine(gui, builtin, counts[i], guiX, guiTop + std::floor(builtin.Ascent() + 0.5f));
        ExpectRectangleMatches(pictures[i], gui, std::string(counts[i]) + " GUIText: ");
        Canvas mesh;
        DrawLine(mesh, serif, counts[i], demotext::kCounterTextMeshX, float(kHeight) - demotext::kCounterTextMeshY + serif.Ascent());
        ExpectRectangleMatches(pictures[i], mesh, std::string(counts[i]) + " TextMesh: ");
        // The caption the script leaves alone is there in both.
        Canvas fixed;
        DrawLine(fixed, builtin, demotext::kGUITextString, std::floor(demotext::kGUITextX * kWidth + 0.5f),
                 float(kHeight) - std::floor(demotext::kGUITextY * kHeight + 0.5f) + std::floor(builtin.Ascent() + 0.5f));
        ExpectRectangleMatches(pictures[i], fixed, std::string(counts[i]) + " fixed GUIText: ");
    }
    // The two shots differ where the digit is.
    int differing = 0;
    for (int yy = 0; yy < kHeight; ++yy)
        for (int xx = 0; xx < kWidth; ++xx)
            differing += pictures[0].At(xx, yy)[0] != pictures[1].At(xx, yy)[0] ? 1 : 0;
    EXPECT_GT(differing, 20);
}
