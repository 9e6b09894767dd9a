#pragma once
// Glyphs as a plain FreeType program renders and places them, for the test games whose pictures
// show text (640 x 480, white text over black): the pen and the advances of the glyph metrics, the
// base line given by the caller, bilinear sampling at pixel centres, and the comparison of the
// picture's rectangle around the glyphs.
#include "DemoPictures.h"

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace plainglyphs
{
using demopictures::Picture;

const int kWidth = 640;
const int kHeight = 480;
const int kTolerance = 2;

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
inline void DrawLine(Canvas& canvas, const PlainFreeType& font, const std::string& text, float penX, float baseLine)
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
inline void ExpectRectangleMatches(const Picture& picture, const Canvas& canvas, const std::string& what)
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

}  // namespace plainglyphs
