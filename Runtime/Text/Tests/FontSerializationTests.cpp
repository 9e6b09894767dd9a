// Font bytes against the goldens of make_font_goldens.py in the streamed readers and writer, the
// old versions through their type trees, the remapper's references and the character lookups.

#include "TextTestSupport.h"

#include "Foundation/Log/Log.h"
#include "Serialization/MemoryStream.h"
#include "Serialization/ProxyTransfer.h"
#include "Serialization/RemapPPtrTransfer.h"
#include "Serialization/SafeBinaryRead.h"
#include "Serialization/StreamedBinaryRead.h"
#include "Serialization/StreamedBinaryWrite.h"
#include "Serialization/TransferRedirects.h"
#include "Serialization/TypeTree.h"
#include "Text/Font.h"
#include "Textures/Texture2D.h"
#include "Serialization/Tests/StoredObjectBytes.h"

#include <gtest/gtest.h>

#include <fstream>
#include <limits>
#include <iterator>
#include <string>
#include <vector>

namespace
{
dynamic_array<uint8_t> Golden(const char* name) { return storedobject::ReadGolden("Runtime/Text/Tests/Data/", name); }

// A std::vector compares element by element, and gtest prints its contents when a check fails.
std::vector<uint8_t> Plain(const dynamic_array<uint8_t>& bytes) { return std::vector<uint8_t>(bytes.begin(), bytes.end()); }

// Answers the number of bytes consumed, which callers compare with the size of the input to show
// that nothing was left over. The Reader type chooses the byte order.
template<class Reader>
size_t ReadStreamed(const dynamic_array<uint8_t>& bytes, Object& object)
{
    return storedobject::ReadStreamed<Reader>(bytes, object);
}

// Each old version is a pair of files: "font_v1" reads font_v1_typetree.bin for the layout and
// font_v1_le.bin for the data.
size_t ReadWithTree(const char* baseName, Object& object)
{
    const dynamic_array<uint8_t> treeBytes = Golden((std::string(baseName) + "_typetree.bin").c_str());
    const dynamic_array<uint8_t> data = Golden((std::string(baseName) + "_le.bin").c_str());
    return storedobject::ReadWithStoredTree(treeBytes, data, object);
}

dynamic_array<uint8_t> Write(Object& object) { return storedobject::WriteStreamed(object); }

// Shared by both byte orders, so the two goldens must hold the same values. The ASSERTs guard the
// indexing after them, but leave only this function.
void ExpectStaticGolden(Font& font)
{
    EXPECT_STREQ("Grid Sans", font.GetName());
    EXPECT_EQ(32, font.GetAsciiStartOffset());
    EXPECT_FLOAT_EQ(1.5f, font.GetTracking());
    EXPECT_FLOAT_EQ(14.0f, font.GetLineSpacing());
    EXPECT_EQ(2, font.GetCharacterSpacing());
    EXPECT_EQ(1, font.GetCharacterPadding());
    EXPECT_EQ(1, font.GetConvertCase());
    ASSERT_EQ(2u, font.GetCharacterRects().size());
    // The second record is the telling one: a field of the wrong size in the first would shift
    // everything read here.
    const CharacterInfo& second = font.GetCharacterRects()[1];
    EXPECT_EQ(65u, second.index);
    EXPECT_FLOAT_EQ(-0.125f, second.uv.height);
    EXPECT_FLOAT_EQ(9.0f, second.vert.width);
    EXPECT_FLOAT_EQ(10.0f, second.advance);
    EXPECT_TRUE(second.flipped);
    ASSERT_EQ(2u, font.GetKerningValues().size());
    // Pairs are ordered: (65, 86) and (86, 65) are separate entries with different values.
    EXPECT_FLOAT_EQ(-1.5f, font.GetKerningValues().at(Font::KerningPair(65, 86)));
    EXPECT_FLOAT_EQ(-0.75f, font.GetKerningValues().at(Font::KerningPair(86, 65)));
    EXPECT_FLOAT_EQ(0.1f, font.GetPixelScale());
    EXPECT_EQ(12, font.GetFontSize());
    EXPECT_FLOAT_EQ(11.0f, font.GetAscent());
    EXPECT_FLOAT_EQ(-3.0f, font.GetDescent());
    EXPECT_EQ((FontNameList{"Grid Sans", "Fallback"}), font.GetFontNames());
    EXPECT_EQ(2, font.GetFontRenderingMode());
}

// Only this one font belongs to the fixture; the further objects a test makes are destroyed by the
// test itself.
class FontSerializationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        font = NewObject<Font>();
        font->Reset();
    }
    void TearDown() override { DestroySingleObject(font); }
    Font* font = nullptr;
};
}  // namespace

TEST_F(FontSerializationTest, GoldenBytesReadAndWriteInTheStreamedBackEnds)
{
    const dynamic_array<uint8_t> little = Golden("font_static_le.bin");
    EXPECT_EQ(little.size(), ReadStreamed<StreamedBinaryRead<false>>(little, *font));
    ExpectStaticGolden(*font);
    // Writing back what was read must give the same bytes, which also covers fields that have no
    // check of their own above.
    EXPECT_EQ(Plain(little), Plain(Write(*font)));
    // A fresh object, so that no value can be left over from the little-endian read.
    Font* swapped = NewObject<Font>();
    EXPECT_EQ(little.size(), ReadStreamed<StreamedBinaryRead<true>>(Golden("font_static_be.bin"), *swapped));
    ExpectStaticGolden(*swapped);
    // Output is little-endian whatever the order of the input was, hence the comparison with the
    // little-endian golden.
    EXPECT_EQ(Plain(little), Plain(Write(*swapped)));
    DestroySingleObject(swapped);

    // The size is stored as a float and truncated toward zero.
    ReadStreamed<StreamedBinaryRead<false>>(Golden("font_size_12_7_le.bin"), *font);
    EXPECT_EQ(12, font->GetFontSize());
    ReadStreamed<StreamedBinaryRead<false>>(Golden("font_size_m3_5_le.bin"), *font);
    // Truncation toward zero turns -3.5 into -3, where rounding down would give -4.
    EXPECT_EQ(-3, font->GetFontSize());
    // In C++ a plain cast of a float outside the int range is undefined, so such sizes are
    // clamped; NaN has no nearest value and becomes 0.
    EXPECT_EQ(INT32_MAX, FloatToFontSize(1e20f));
    EXPECT_EQ(0, FloatToFontSize(std::numeric_limits<float>::quiet_NaN()));
}

TEST_F(FontSerializationTest, DynamicFontsDropTheirStoredGlyphsAndWriteNone)
{
    const dynamic_array<uint8_t> stored = Golden("font_dynamic_le.bin");
    // The stored glyphs are still consumed although they are dropped: skipping their bytes would
    // misplace all fields after them.
    EXPECT_EQ(stored.size(), ReadStreamed<StreamedBinaryRead<false>>(stored, *font));
    EXPECT_TRUE(font->IsDynamic());
    EXPECT_TRUE(font->GetCharacterRects().empty());
    ASSERT_EQ(5u, font->GetFontData().size());
    EXPECT_EQ('e', font->GetFontData()[4]);
    // Compared with a golden of its own, not with the input, because the glyph records that were
    // read are not written again.
    EXPECT_EQ(Plain(Golden("font_dynamic_written_le.bin")), Plain(Write(*font)));
    // The type tree still lists the glyph table, so both kinds share one layout.
    TypeTree tree;
    GenerateTypeTree(*font, tree, 0);
    std::vector<std::string> names;
    // Walks only the direct children of the root, so the fields inside the records and arrays do
    // not appear in the list.
    for (TypeTreeIterator child = tree.Root().FirstChild(); !child.IsNull(); child = child.Next())
        names.push_back(child.Name());
    // The order counts as much as the names, since streamed data carries no field names and is
    // read purely by position.
    const std::vector<std::string> expected = {"m_Name", "m_AsciiStartOffset", "m_Tracking", "m_LineSpacing", "m_CharacterSpacing",
                                               "m_CharacterPadding", "m_ConvertCase", "m_DefaultMaterial", "m_CharacterRects",
                                               "m_Texture", "m_KerningValues", "m_PixelScale", "m_FontData", "m_FontSize",
                                               "m_Ascent", "m_Descent", "m_DefaultStyle", "m_FontNames", "m_FallbackFonts",
                                               "m_FontRenderingMode"};
    EXPECT_EQ(expected, names);
}

TEST_F(FontSerializationTest, OldVersionsConvertThroughTheirTypeTrees)
{
    // Version 1: glyphs without advance take their width; line spacing gains 1; no descent stored.
    ReadWithTree("font_v1", *font);
    ASSERT_EQ(1u, font->GetCharacterRects().size());
    EXPECT_FLOAT_EQ(7.0f, font->GetCharacterRects()[0].advance);
    EXPECT_FLOAT_EQ(16.0f, font->GetLineSpacing());
    EXPECT_FLOAT_EQ(14.0f - 16.0f, font->GetDescent());

    // Version 4 without m_Descent: descent = ascent - line spacing.
    Font* v4 = NewObject<Font>();
    ReadWithTree("font_v4", *v4);
    EXPECT_FLOAT_EQ(-2.0f, v4->GetDescent());
    EXPECT_EQ(2u, v4->GetCharacterRects().size());
    DestroySingleObject(v4);

    // Version 3 grid of 16 x 16 from code 32 with one kerning pair (65, 0.5).
    Font* grid = NewObject<Font>();
    ReadWithTree("font_v3", *grid);
    ASSERT_EQ(256u, grid->GetCharacterRects().size());
    // The negative scale is an interim value holding the grid's 16; AwakeFromLoad below replaces
    // it once the texture is known.
    EXPECT_FLOAT_EQ(-16.0f, grid->GetPixelScale());
    // Cell 33 is code 65 less the start code 32, so the kerning value 0.5 became that character's
    // advance and the others kept a full cell.
    for (size_t i = 0; i < 256; ++i)
        EXPECT_FLOAT_EQ(i == 33 ? 0.5f : 1.0f, grid->GetCharacterRects()[i].advance) << i;
    // Cell 17 is row 1, column 1. Rows count from the top while v runs upwards, so its y is 1 -
    // 1/16 - 1/16 = 0.875.
    const CharacterInfo& r17 = grid->GetCharacterRects()[17];
    EXPECT_FLOAT_EQ(1.0f / 16.0f, r17.uv.x);
    EXPECT_FLOAT_EQ(1.0f - 1.0f / 16.0f - 1.0f / 16.0f, r17.uv.y);
    EXPECT_FLOAT_EQ(1.0f / 16.0f, r17.uv.width);
    EXPECT_FLOAT_EQ(1.0f / 16.0f, r17.uv.height);
    // After loading without a texture the scale becomes 1; with a 256-wide texture 1/16.
    Texture2D* texture = NewObject<Texture2D>();
    texture->Reset();
    ASSERT_TRUE(texture->InitTexture(256, 256, kTexFormatAlpha8, Texture2D::kNoMipmap, 1, -1, 0));
    grid->SetTexture(PPtr<Texture>(texture));
    // Turns cell units into texels: 256 texels over 16 columns make 16 per cell, so a width of 1
    // becomes 16 and the advance 0.5 becomes 8.
    grid->AwakeFromLoad(kDidLoadFromDisk);
    EXPECT_FLOAT_EQ(1.0f / 16.0f, grid->GetPixelScale());
    EXPECT_FLOAT_EQ(16.0f, grid->GetCharacterRects()[5].vert.width);
    EXPECT_FLOAT_EQ(-16.0f, grid->GetCharacterRects()[5].vert.height);
    EXPECT_FLOAT_EQ(8.0f, grid->GetCharacterRects()[33].advance);
    DestroySingleObject(grid);
    DestroySingleObject(texture);

    // A grid whose cell count does not fit is refused with an error, with no records.
    Font* huge = NewObject<Font>();
    {
        LogCapture log;
        ReadWithTree("font_v3_huge", *huge);
        // 70000 x 70000 is 4.9 billion cells, more than 32 bits can count, so the product must not
        // be trusted to size the table.
        EXPECT_EQ(1, log.Count("Font grid of 70000 x 70000 cells is too large"));
    }
    EXPECT_TRUE(huge->GetCharacterRects().empty());
    // A texture of data width 0 counts as none: the pixel scale becomes 1.
    Texture2D* empty = NewObject<Texture2D>();
    empty->Reset();
    // This texture was reset but never given a size, so it exists with a width of 0, a different
    // case from a null reference.
    huge->SetTexture(PPtr<Texture>(empty));
    huge->AwakeFromLoad(kDidLoadFromDisk);
    EXPECT_FLOAT_EQ(1.0f, huge->GetPixelScale());
    DestroySingleObject(huge);
    DestroySingleObject(empty);
}

TEST_F(FontSerializationTest, TheRemapperVisitsMaterialTextureAndFallbacks)
{
    Font* fallback = NewObject<Font>();
    font->GetFallbackFontsForWrite().push_back(PPtr<Font>(fallback));
    // Only the ID matters here: no object with this number is made, nor one for the material on
    // the next line.
    font->SetTexture(PPtr<Texture>::FromInstanceID(1234));
    font->SetMaterial(PPtr<Material>::FromInstanceID(5678));
    // Records each ID it is asked about and answers another one, so the test sees both the order
    // of the visits and whether the answer is stored.
    struct Collect : GenerateIDFunctor
    {
        std::vector<int> ids;
        int GenerateInstanceID(int oldID, TransferMetaFlags) override
        {
            ids.push_back(oldID);
            return oldID + 1;
        }
    } collect;
    RemapPPtrTransfer remap(0, true);
    remap.SetGenerateIDFunctor(&collect);
    font->VirtualRedirectTransfer(remap);
    // The order is that of the fields in the layout: material, texture, then fallback fonts.
    EXPECT_EQ((std::vector<int>{5678, 1234, fallback->GetInstanceID()}), collect.ids);
    // The reference now holds the answer, 1234 + 1, which shows that the remapper writes back and
    // does not merely visit.
    EXPECT_EQ(1235, font->GetTextureReference().GetInstanceID());
    EXPECT_EQ(5679, font->GetMaterial().GetInstanceID());
    DestroySingleObject(fallback);
}

TEST_F(FontSerializationTest, LookupsNormaliseCaseOffsetSizeAndStyle)
{
    ReadStreamed<StreamedBinaryRead<false>>(Golden("font_static_le.bin"), *font);
    // Lookups go through this cache, so it has to be built after the records are read and again
    // after each change to them.
    font->BuildCharacterInfoCache();
    Rectf vert, uv;
    bool flipped = false;
    // Convert case 1 (upper), start offset 32: 'a' (0x61) looks up 'A' - 32 = index 33.
    EXPECT_TRUE(font->GetCharacterInfo('a', 0, 0, 1.0f, vert, uv, flipped));
    EXPECT_FLOAT_EQ(7.0f, vert.width);
    // Code 0x0141 reads as its low byte 0x41 ('A' -> index 33).
    EXPECT_TRUE(font->GetCharacterInfo(0x0141, 12, 0, 1.0f, vert, uv, flipped));
    // Tracking 1.5 times the advance of 8.
    EXPECT_FLOAT_EQ(12.0f, font->GetCharacterAdvance('A', 0, 0, 1.0f));
    {
        LogCapture log;
        // Size 20 differs from the font's 12, and a static font cannot rasterise another size: the
        // lookup fails with one message and clears the rectangle left by the call before.
        EXPECT_FALSE(font->GetCharacterInfo('A', 20, 0, 1.0f, vert, uv, flipped));
        EXPECT_EQ(1, log.Count("Font size and style overrides are only supported for dynamic fonts."));
    }
    EXPECT_EQ(0.0f, vert.width);
    // A font of size 0 answers any size (after the warning).
    font->SetFontSize(0);
    // The size is part of a record's key, so the records must change together with the font, and
    // the cache must be rebuilt after both.
    for (CharacterInfo& info : font->GetCharacterRects())
        info.size = 0;
    font->BuildCharacterInfoCache();
    {
        LogCapture log;
        EXPECT_TRUE(font->GetCharacterInfo('A', 20, 0, 1.0f, vert, uv, flipped));
    }
    // The index at a width: advances 12, 12, 12 ("AAA") at width 30 answer 2; a missing glyph -1.
    const uint16_t text[3] = {'A', 'A', 'A'};
    // The running sums are 12, 24 and 36: the third passes 30, so two characters fit. At width 36
    // it fits exactly, and the answer is 3.
    EXPECT_EQ(2, font->GetCharacterIndexAtWidth(text, 3, 30.0f, 0, 0));
    EXPECT_EQ(3, font->GetCharacterIndexAtWidth(text, 3, 36.0f, 0, 0));
    const uint16_t missing[1] = {'~'};
    EXPECT_EQ(-1, font->GetCharacterIndexAtWidth(missing, 1, 30.0f, 0, 0));
    // Two records with the same key: the first stays in the cache.
    CharacterInfo twin = font->GetCharacterRects()[0];
    // If the later record won, the advance below would be 99 x 1.5 = 148.5 instead of 8 x 1.5 =
    // 12.
    twin.advance = 99.0f;
    font->GetCharacterRects().push_back(twin);
    font->BuildCharacterInfoCache();
    EXPECT_FLOAT_EQ(12.0f, font->GetCharacterAdvance('a', 0, 0, 1.0f));
}
