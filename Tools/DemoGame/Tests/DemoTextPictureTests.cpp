// The text test game end to end: the demo tool writes it ("--text-game"), the real player runs it
// headless and its spinner script shoots frame 3; the GUIText's and the TextMesh's rectangles of
// that picture equal the same glyphs rendered and placed by a plain FreeType program: the pen and
// the advances of the glyph metrics, the base line from the face's ascender (rounded for the pixel
// correct GUIText), and for the TextMesh the bilinear sampling of its fractional base line.
#include "../DemoText.h"
#include "DemoPictures.h"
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

namespace
{
const int kWidth = demotext::kPictureWidth;
const int kHeight = demotext::kPictureHeight;
const int kTolerance = 2;

std::string ReadText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A grey picture (top row first) in which glyphs are composited as the blended draws do:
// value = alpha + (1 - alpha) * value, white text over black.
struct Canvas
{
    std::vector<float> value = std::vector<float>(size_t(kWidth) * kHeight, 0.0f);
    int minX = kWidth, minY = kHeight, maxX = -1, maxY = -1;
    void Blend(int x, int y, float alpha)
    {
        if (x < 0 || y < 0 || x >= kWidth || y >= kHeight || alpha <= 0.0f)
            return;
        float& v = value[size_t(y) * kWidth + x];
        v = alpha + (1.0f - alpha) * v;
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
    }
};

struct Glyph
{
    int width = 0, height = 0, left = 0, top = 0;
    float advance = 0.0f;
    std::vector<float> alpha;
    float At(int x, int y) const
    {
        return x < 0 || y < 0 || x >= width || y >= height ? 0.0f : alpha[size_t(y) * width + x];
    }
};

// A font file's glyphs as plain FreeType renders them (by default the built-in font's): size 16,
// unhinted grey (the font's rendering mode 0), advances rounded to whole pixels.
class PlainFreeType
{
public:
    explicit PlainFreeType(const char* file = QORVA_BUILTIN_FONT_FILE, int size = 16)
    {
        EXPECT_EQ(0, FT_Init_FreeType(&m_Library));
        EXPECT_EQ(0, FT_New_Face(m_Library, file, 0, &m_Face));
        EXPECT_EQ(0, FT_Set_Char_Size(m_Face, 0, size * 64, 72, 72));
    }
    ~PlainFreeType()
    {
        FT_Done_Face(m_Face);
        FT_Done_FreeType(m_Library);
    }
    // The line's ascent: the size's pixels per em times ascender over units per em.
    float Ascent() const { return float(m_Face->size->metrics.y_ppem) * float(m_Face->ascender) / float(m_Face->units_per_EM); }
    Glyph Render(char c) const
    {
        Glyph g;
        EXPECT_EQ(0, FT_Load_Char(m_Face, FT_ULong(uint8_t(c)), FT_LOAD_NO_HINTING | FT_LOAD_RENDER));
        const FT_Bitmap& b = m_Face->glyph->bitmap;
        g.width = int(b.width);
        g.height = int(b.rows);
        g.left = m_Face->glyph->bitmap_left;
        g.top = m_Face->glyph->bitmap_top;
        g.advance = std::floor(float(m_Face->glyph->metrics.horiAdvance) / 64.0f + 0.5f);
        for (int y = 0; y < g.height; ++y)
            for (int x = 0; x < g.width; ++x)
                g.alpha.push_back(float(b.buffer[y * b.pitch + x]) / 255.0f);
        return g;
    }

    // The width of a run of characters: its rounded advances.
    float Width(const std::string& text) const
    {
        float width = 0.0f;
        for (char c : text)
            width += Render(c).advance;
        return width;
    }

private:
    FT_Library m_Library = nullptr;
    FT_Face m_Face = nullptr;
};

// Each glyph's image placed with its upper-left corner at (pen + left, base line - top); the
// texels are sampled bilinearly at the pixel centres (exact for whole-pixel placements).
void DrawLine(Canvas& canvas, const PlainFreeType& font, const std::string& text, float penX, float baseLine)
{
    for (char c : text)
    {
        const Glyph g = font.Render(c);
        const float gx = penX + float(g.left), gy = baseLine - float(g.top);
        for (int y = int(std::floor(gy)) - 1; y <= int(std::ceil(gy)) + g.height; ++y)
            for (int x = int(std::floor(gx)) - 1; x <= int(std::ceil(gx)) + g.width; ++x)
            {
                const float u = float(x) + 0.5f - gx - 0.5f, v = float(y) + 0.5f - gy - 0.5f;
                const int u0 = int(std::floor(u)), v0 = int(std::floor(v));
                const float fu = u - float(u0), fv = v - float(v0);
                const float a = (1 - fu) * (1 - fv) * g.At(u0, v0) + fu * (1 - fv) * g.At(u0 + 1, v0) +
                                (1 - fu) * fv * g.At(u0, v0 + 1) + fu * fv * g.At(u0 + 1, v0 + 1);
                canvas.Blend(x, y, a);
            }
        penX += g.advance;
    }
}

// The picture's rectangle around the canvas's glyphs (two pixels more on each side) equals the
// canvas within the tolerance, on every channel.
void ExpectRectangleMatches(const Picture& picture, const Canvas& canvas, const std::string& what)
{
    ASSERT_LT(canvas.minX, canvas.maxX) << what;
    int worst = 0, lit = 0;
    for (int y = canvas.minY - 2; y <= canvas.maxY + 2; ++y)
        for (int x = canvas.minX - 2; x <= canvas.maxX + 2; ++x)
        {
            const int expected = int(std::lround(canvas.value[size_t(y) * kWidth + x] * 255.0f));
            const uint8_t* got = picture.At(x, y);
            for (int c = 0; c < 3; ++c)
                worst = std::max(worst, std::abs(int(got[c]) - expected));
            lit += expected > 128 ? 1 : 0;
            if (std::abs(int(got[0]) - expected) > kTolerance)
                ADD_FAILURE() << what << "pixel (" << x << ", " << y << ") is " << int(got[0]) << ", the plain glyphs give " << expected;
        }
    EXPECT_LE(worst, kTolerance) << what;
    EXPECT_GT(lit, 50) << what;  // the rectangle holds real glyphs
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
    const fs::path root = fs::path(testing::TempDir()) / ("qorva_text_picture_" + std::to_string(getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "home");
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
    fs::remove_all(root);
}

// The counter script end to end: the player runs the text game headless on a private font folder
// (DejaVu Sans and DejaVu Serif) with the clock at 10 frames a second; the script writes "Count N"
// into a GUIText (built-in font) and a TextMesh (a font it made from "DejaVu Serif") once a second
// and shoots the screen at counts 1 and 3. Both pictures show both counters as plain FreeType draws
// them, the texts that did not change stay, and the log has the counts with their frames and what
// a TextGenerator made of the fixed strings, against FreeType widths.
TEST(DemoTextPicture, CounterScriptWritesTheTextsEverySecond)
{
    const fs::path root = fs::path(testing::TempDir()) / ("qorva_text_counter_" + std::to_string(getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "home");
    fs::create_directories(root / "fonts");
    fs::create_directories(root / "fontcache");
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
    fs::remove_all(root);
}
