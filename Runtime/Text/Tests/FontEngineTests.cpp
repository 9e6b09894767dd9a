// Faces on the test folder and glyphs against a plain FreeType program with the same load flags
// and matrix.

#include "TextTestSupport.h"

#include "Foundation/Memory/MemoryManager.h"
#include "Platform/Windows/Registry.h"
#include "Text/Font.h"
#include "Text/FontEngine.h"

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BITMAP_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
// A null face gives an empty string, which no open face can give, since its name has at least the
// slash. The bold sans face reads "DejaVu Sans/Bold".
std::string FaceName(FT_Face face)
{
    return face != nullptr ? std::string(face->family_name) + "/" + face->style_name : "";
}

// A path without a slash comes back whole: find_last_of answers npos, and npos + 1 wraps to 0.
std::string BaseName(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

// What a plain FreeType program draws for one glyph: its own library, the file from disk, the
// same size, matrix and load flags; monochrome bitmaps spread to 0 and 255.
struct ReferenceGlyph
{
    // The offsets are in pixels from the pen position: left to the bitmap's left edge, top from
    // the baseline up to its first row.
    int width = 0, height = 0, left = 0, top = 0;
    // In 26.6 fixed point, so 64 units are one pixel.
    long advance26 = 0;
    // Rows from top to bottom without padding, exactly width * height bytes, so it compares
    // directly with rows gathered from the engine.
    std::vector<uint8_t> pixels;
};

// The load flags do two jobs: they choose the hinting when the glyph is loaded, and their target
// bits choose the render mode for outlines. Failed FreeType calls are reported by EXPECT, which
// does not stop the function.
ReferenceGlyph RenderReference(const std::string& path, uint32_t code, float pixelSize, bool bold, bool italic, int32_t loadFlags)
{
    ReferenceGlyph out;
    FT_Library library = nullptr;
    EXPECT_EQ(0, FT_Init_FreeType(&library));
    FT_Face face = nullptr;
    EXPECT_EQ(0, FT_New_Face(library, path.c_str(), 0, &face));
    // The matrix is 16.16 fixed point in the order xx, xy, yx, yy. Bold stretches x by 0x14000 /
    // 0x10000 = 1.25; italic adds a quarter of y to x, so a point 8 pixels above the baseline
    // moves 2 pixels right.
    FT_Matrix matrix = {bold ? 0x14000 : 0x10000, italic ? 0x4000 : 0, 0, 0x10000};
    FT_Set_Transform(face, &matrix, nullptr);
    // Sizes are 26.6 as well: 16 pixels become 1024. At 72 dpi a point equals a pixel, and a width
    // of 0 means the same as the height.
    EXPECT_EQ(0, FT_Set_Char_Size(face, 0, FT_F26Dot6(pixelSize * 64.0f), 72, 72));
    EXPECT_EQ(0, FT_Load_Char(face, code, loadFlags));
    if (face->glyph->format != FT_GLYPH_FORMAT_BITMAP)
    {
        // FT_LOAD_TARGET_ values keep the render mode in bits 16 to 19. FT_LOAD_TARGET_MONO
        // therefore gives the monochrome mode, and flags without a target give 0, the normal grey
        // mode.
        EXPECT_EQ(0, FT_Render_Glyph(face->glyph, FT_Render_Mode((loadFlags >> 16) & 15)));
    }
    FT_Bitmap converted;
    FT_Bitmap_Init(&converted);
    // Conversion gives one byte per pixel whatever the source format, so the loop below needs no
    // bit unpacking. Alignment 1 asks for rows without padding.
    EXPECT_EQ(0, FT_Bitmap_Convert(library, &face->glyph->bitmap, &converted, 1));
    out.width = int(converted.width);
    out.height = int(converted.rows);
    out.left = face->glyph->bitmap_left;
    out.top = face->glyph->bitmap_top;
    // The advance comes from the metrics because FT_Set_Transform changes glyph->advance but not
    // these. A synthetic bold glyph thus keeps the advance of the regular one.
    out.advance26 = face->glyph->metrics.horiAdvance;
    // A converted monochrome bitmap holds 0 and 1, not 0 and 255. The mode has to be read from the
    // source bitmap, as the converted one is always grey.
    const bool spread = face->glyph->bitmap.pixel_mode == FT_PIXEL_MODE_MONO;
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x)
        {
            const uint8_t v = converted.buffer[y * converted.pitch + x];
            out.pixels.push_back(spread ? uint8_t(v ? 255 : 0) : v);
        }
    // The converted bitmap was allocated through the library, so it must be released while the
    // library still exists; the face goes before the library too.
    FT_Bitmap_Done(library, &converted);
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return out;
}

// The value stays in force until the next call, so a test that changes it also affects what runs
// after it. The ASSERTs leave only this helper; the calling test goes on.
void SetFontSmoothing(const char* value)
{
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, "Control Panel\\Desktop", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                                             nullptr));
    // The length of a REG_SZ value includes the terminating null: "2" is written as two bytes.
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(key, "FontSmoothing", 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                                            DWORD(std::strlen(value) + 1)));
    RegCloseKey(key);
    // Has to follow the write: reset earlier, the old value could be read again before the new one
    // is in place.
    ResetFontSmoothingSetting();
}

// Fonts are destroyed in TearDown, so they go away even when an ASSERT ends a test early. A test
// must add each font it makes itself to the list, and must not destroy a listed one.
class FontEngineTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        for (Font* font : fonts)
            DestroyFontAndTexture(font);
    }
    // The font gets family names but no file bytes, so its faces have to come from the system
    // table or from fallback fonts. The fixture owns the result.
    Font* SystemFont(std::initializer_list<const char*> names, int size)
    {
        Font* font = NewObject<Font>();
        font->Reset();
        font->SetConvertCase(Font::kDynamicFont);
        font->SetFontSize(size);
        for (const char* name : names)
            font->GetFontNamesForWrite().push_back(name);
        fonts.push_back(font);
        return font;
    }
    std::vector<Font*> fonts;
};
}  // namespace

TEST_F(FontEngineTest, SystemTableHoldsTheTestFolderFacesWithCanonicalStyleOverrides)
{
    ASSERT_TRUE(IsFontEngineStarted());
    const std::vector<QorvaStr> names = GetOSInstalledFontNames();
    // DejaVu Sans: regular, bold, oblique (italic); DejaVu Serif: regular.
    EXPECT_EQ((std::vector<QorvaStr>{"DejaVu Sans", "DejaVu Sans Bold", "DejaVu Sans Italic", "DejaVu Serif"}), names);
    const std::vector<QorvaStr>::size_type folders = GetOSFontFolders().size();
    EXPECT_GE(folders, 1u);

    // The style is a bit set: 1 is bold, 2 is italic, 3 is both. An empty file name means that the
    // table must hold no such key.
    struct Case
    {
        const char* family;
        int style;
        const char* file;
    };
    const Case cases[] = {
        // A later face named exactly "Bold" takes the key from the first file ("Condensed Bold").
        {"DejaVu Sans", 1, "DejaVuSans-Bold.ttf"},
        // "Book" is no canonical name: the first file in scan order ("Condensed") keeps the key.
        {"DejaVu Sans", 0, "AB-Condensed.ttf"},
        {"DejaVu Sans", 2, "DejaVuSans-Oblique.ttf"},
        {"DejaVu Serif", 0, "DejaVuSerif.ttf"},
        {"DejaVu Serif", 1, ""},
    };
    for (const Case& c : cases)
    {
        const FaceLocation location = GetOSFontLocation(FaceKey(c.family, c.style));
        // A missing key answers an empty path, which BaseName never sees; it then matches the
        // empty file name of the last case.
        EXPECT_EQ(c.file, location.path.empty() ? std::string() : BaseName(location.path.c_str())) << c.family << " " << c.style;
        EXPECT_EQ(0, location.faceIndex);
    }
    EXPECT_TRUE(IsCanonicalStyleName("Bold Italic", 3));
    // The name has to match the whole style: "Bold" alone does not name bold italic. Style 4 on
    // the next line lies outside the four combinations of the two bits.
    EXPECT_FALSE(IsCanonicalStyleName("Bold", 3));
    EXPECT_FALSE(IsCanonicalStyleName("Regular", 4));
}

TEST_F(FontEngineTest, StyleWordsAreStrippedFromNamesAndAMissingStyleFallsBackToRegular)
{
    Font* font = SystemFont({"DejaVu Sans Bold"}, 16);
    // Style 0 is asked for, yet the bold face is expected: the word "Bold" is taken off the family
    // name and turned into the style.
    FT_Face face = font->GetFaceCache().GetFaceForCharacter(font->GetFontNames(), font->GetFallbackFonts(), 0, 'A');
    ASSERT_NE(nullptr, face);
    EXPECT_EQ("DejaVu Sans/Bold", FaceName(face));

    // Serif has no bold face: style 3 answers the regular face.
    Font* serif = SystemFont({"DejaVu Serif"}, 16);
    face = serif->GetFaceCache().GetFaceForCharacter(serif->GetFontNames(), serif->GetFallbackFonts(), 3, 'A');
    ASSERT_NE(nullptr, face);
    EXPECT_EQ("DejaVu Serif/Book", FaceName(face));

    // No listed family and none of the engine's fallback names exist here: no face.
    Font* missing = SystemFont({"No Such Family"}, 16);
    EXPECT_EQ(nullptr, missing->GetFaceCache().GetFaceForCharacter(missing->GetFontNames(), missing->GetFallbackFonts(), 0, 'A'));
    EXPECT_EQ("Arial", GetFallbackFontNames().front());
    EXPECT_EQ("LastResort", GetFallbackFontNames().back());
}

TEST_F(FontEngineTest, FallbackFontsLendTheirOpenFacesAndAFailedSystemFaceIsOpenedOnce)
{
    Font* lender = MakeDynamicFont(ReadWholeFile(LiberationSansPath()), 16, "Liberation Sans");
    fonts.push_back(lender);
    EXPECT_EQ("Liberation Sans", lender->GetFontNames().front());
    FT_Face lent = nullptr;
    // Lookup only consults the cache, so success here shows that the face was already open. The
    // null check must follow, because a cached failure also answers true.
    ASSERT_TRUE(lender->GetFaceCache().Lookup(FaceKey("Liberation Sans", 0), lent));
    ASSERT_NE(nullptr, lent);

    Font* borrower = SystemFont({"Liberation Sans"}, 16);
    borrower->GetFallbackFontsForWrite().push_back(PPtr<Font>(lender));
    // The pointers themselves are compared: the borrower gets the lender's own face, not a second
    // one opened from the same bytes.
    EXPECT_EQ(lent, borrower->GetFaceCache().GetFaceForCharacter(borrower->GetFontNames(), borrower->GetFallbackFonts(), 0, 'A'));
    EXPECT_TRUE(borrower->GetFaceCache().IsEmpty());  // nothing was opened into either cache

    // A table entry whose file has become unreadable: the failure is cached as a null face.
    Font* doomed = SystemFont({"DejaVu Serif"}, 16);
    const FaceLocation serif = GetOSFontLocation(FaceKey("DejaVu Serif", 0));
    ASSERT_EQ("DejaVuSerif.ttf", BaseName(serif.path.c_str()));
    const std::string moved = TestFontFolder() + "/DejaVuSerif.ttf.away";
    // From here until the file is moved back the checks are EXPECTs, so a failing one cannot leave
    // the test folder without its serif font.
    ASSERT_EQ(0, std::rename(serif.path.c_str(), moved.c_str()));
    EXPECT_EQ(nullptr, doomed->GetFaceCache().FindFace(FaceKey("DejaVu Serif", 0), doomed->GetFallbackFonts()));
    // Starts as a non-null marker, so the null seen below must have been written by Lookup.
    FT_Face cached = reinterpret_cast<FT_Face>(1);
    EXPECT_TRUE(doomed->GetFaceCache().Lookup(FaceKey("DejaVu Serif", 0), cached));
    EXPECT_EQ(nullptr, cached);
    // Back in place, the key still answers null: it is not tried again.
    ASSERT_EQ(0, std::rename(moved.c_str(), serif.path.c_str()));
    EXPECT_EQ(nullptr, doomed->GetFaceCache().FindFace(FaceKey("DejaVu Serif", 0), doomed->GetFallbackFonts()));
    EXPECT_EQ(1u, doomed->GetFaceCache().GetCount());
}

TEST_F(FontEngineTest, ReplacingTheFileBytesClosesTheFacesOpenedOnThem)
{
    Font* font = MakeDynamicFont(ReadWholeFile(LiberationSansPath()), 16, "Liberation Sans");
    fonts.push_back(font);
    EXPECT_FALSE(font->GetFaceCache().IsEmpty());
    const std::vector<uint8_t> serif = ReadWholeFile(DejaVuPath("DejaVuSerif.ttf"));
    font->SetFontData(serif.data(), serif.size());
    // A FreeType memory face reads from the caller's buffer for as long as it is open, so no face
    // may outlive the bytes it was opened on.
    EXPECT_TRUE(font->GetFaceCache().IsEmpty());
    font->GetFaceCache().LoadMemoryFaces(*font);
    FT_Face face = nullptr;
    // The key follows the family name inside the new bytes, although the font was made as
    // "Liberation Sans".
    EXPECT_TRUE(font->GetFaceCache().Lookup(FaceKey("DejaVu Serif", 0), face));
    ASSERT_NE(nullptr, face);
    // Glyph index 0 stands for a missing character, so a non-zero index shows that the new face
    // can really be used.
    EXPECT_NE(0u, FT_Get_Char_Index(face, 'A'));
}

TEST_F(FontEngineTest, GlyphsEqualAPlainFreeTypeProgramInEveryModeStyleAndScale)
{
    // Liberation Sans has no other face in the test folder: bold and italic are synthetic.
    const std::string sans = LiberationSansPath();
    Font* font = MakeDynamicFont(ReadWholeFile(sans), 16, "Liberation Sans");
    fonts.push_back(font);
    SetFontSmoothing("2");
    struct ModeCase
    {
        int mode;
        int32_t flags;
    };
    // Mode 3 expects the flags of mode 1 here because smoothing was set to "2" just before.
    const ModeCase modes[] = {{0, FT_LOAD_NO_HINTING}, {1, FT_LOAD_DEFAULT}, {2, FT_LOAD_TARGET_MONO}, {3, FT_LOAD_DEFAULT}};
    for (const ModeCase& m : modes)
        for (uint32_t style = 0; style < 4; ++style)
            for (float scale : {1.0f, 2.0f})
                for (uint32_t code : {uint32_t('g'), uint32_t('W')})
                {
                    font->SetFontRenderingMode(m.mode);
                    uint32_t w = 0, h = 0;
                    int32_t pitch = 0;
                    Rectf vert;
                    float advance = 0.0f;
                    // Size 0 means the font's own 16, and the scale multiplies it: at scale 2 the
                    // glyph is drawn at 32 pixels, as the reference is.
                    const uint8_t* pixels = font->RenderGlyph(w, h, pitch, vert, advance, code, 0, scale, style);
                    const ReferenceGlyph ref = RenderReference(sans, code, 16.0f * scale, style & 1, style & 2, m.flags);
                    SCOPED_TRACE(testing::Message() << "mode " << m.mode << " style " << style << " scale " << scale << " code " << code);
                    ASSERT_NE(nullptr, pixels);
                    ASSERT_EQ(ref.width, int(w));
                    ASSERT_EQ(ref.height, int(h));
                    // The rows are copied one by one because the pitch may differ from the width;
                    // the sizes were asserted first.
                    std::vector<uint8_t> got;
                    for (uint32_t y = 0; y < h; ++y)
                        got.insert(got.end(), pixels + y * pitch, pixels + y * pitch + w);
                    EXPECT_EQ(ref.pixels, got);
                    // The rectangle is in unscaled units: a left offset of 4 pixels drawn at scale
                    // 2 answers 2.
                    EXPECT_FLOAT_EQ(float(ref.left) / scale, vert.x);
                    EXPECT_FLOAT_EQ(float(ref.top) / scale, vert.y);
                    EXPECT_FLOAT_EQ(float(ref.width) / scale, vert.width);
                    // The height is negative because the rectangle starts at the glyph's top and
                    // runs down.
                    EXPECT_FLOAT_EQ(-float(ref.height) / scale, vert.height);
                    // The advance is scaled back first and rounded afterwards: 1000 units at scale
                    // 2 give 7.8125, which becomes 8.
                    EXPECT_FLOAT_EQ(std::floor(float(ref.advance26) / 64.0f / scale + 0.5f), advance);
                    if (m.mode == 2)
                    {
                        EXPECT_TRUE(std::all_of(got.begin(), got.end(), [](uint8_t v) { return v == 0 || v == 255; }));
                    }
                }
    // Mode 3 follows the system setting: anything but "2" is monochrome.
    SetFontSmoothing("0");
    font->SetFontRenderingMode(3);
    uint32_t w = 0, h = 0;
    int32_t pitch = 0;
    Rectf vert;
    float advance = 0.0f;
    const uint8_t* pixels = font->RenderGlyph(w, h, pitch, vert, advance, 'g', 16, 1.0f, 0);
    ASSERT_NE(nullptr, pixels);
    const ReferenceGlyph mono = RenderReference(sans, 'g', 16.0f, false, false, FT_LOAD_TARGET_MONO);
    std::vector<uint8_t> got;
    for (uint32_t y = 0; y < h; ++y)
        got.insert(got.end(), pixels + y * pitch, pixels + y * pitch + w);
    EXPECT_EQ(mono.pixels, got);
    SetFontSmoothing("2");
}

TEST_F(FontEngineTest, RealBoldFacesAreNotStretchedAndSpacesAndMissingGlyphsAnswerNull)
{
    Font* font = SystemFont({"DejaVu Sans"}, 16);
    uint32_t w = 0, h = 0;
    int32_t pitch = 0;
    Rectf vert;
    float advance = 0.0f;
    ASSERT_NE(nullptr, font->RenderGlyph(w, h, pitch, vert, advance, 'W', 0, 1.0f, 1));
    // The reference is drawn without the bold matrix. Had the engine stretched the real bold face
    // by 1.25, the widths would differ.
    const ReferenceGlyph bold = RenderReference(DejaVuPath("DejaVuSans-Bold.ttf"), 'W', 16.0f, false, false, FT_LOAD_NO_HINTING);
    EXPECT_EQ(bold.width, int(w));
    EXPECT_FLOAT_EQ(std::floor(float(bold.advance26) / 64.0f + 0.5f), advance);

    // Cleared so that the results for 'W' cannot pass for those of the space.
    w = h = 0;
    advance = 0.0f;
    EXPECT_EQ(nullptr, font->RenderGlyph(w, h, pitch, vert, advance, ' ', 0, 1.0f, 0));
    EXPECT_EQ(0u, w * h);
    const ReferenceGlyph space = RenderReference(DejaVuPath("DejaVuSans.ttf"), ' ', 16.0f, false, false, FT_LOAD_NO_HINTING);
    EXPECT_FLOAT_EQ(std::floor(float(space.advance26) / 64.0f + 0.5f), advance);

    // A character no family holds (and no built-in font here): null, outputs untouched.
    w = 77;
    EXPECT_EQ(nullptr, font->RenderGlyph(w, h, pitch, vert, advance, 0xE000, 0, 1.0f, 0));
    EXPECT_EQ(77u, w);
}
