// The dynamic texture: packing cells and corners, flipped glyphs, growth, the rebuild and its
// notifications, the size limit and textures that cannot be written.

#include "TextTestSupport.h"

#include "Renderers/MeshRenderer.h"
#include "GfxDevice/GraphicsCaps.h"
#include "Text/Font.h"
#include "Text/TextMesh.h"
#include "Text/TextMeshGenerator.h"
#include "Text/TextRenderingModule.h"
#include "GfxDevice/Formats/Image.h"
#include "Textures/RenderTexture.h"
#include "Textures/Texture2D.h"

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <string>
#include <vector>

namespace
{
int gRebuiltNotifications = 0;
void CountRebuilt(Font&) { ++gRebuiltNotifications; }

// The glyph image a plain FreeType program renders (unhinted grey), row by row.
struct PlainImage
{
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;
};
PlainImage PlainGlyph(uint32_t code, int size)
{
    PlainImage out;
    FT_Library library = nullptr;
    FT_Init_FreeType(&library);
    FT_Face face = nullptr;
    FT_New_Face(library, LiberationSansPath().c_str(), 0, &face);
    FT_Set_Char_Size(face, 0, size * 64, 72, 72);
    FT_Load_Char(face, code, FT_LOAD_NO_HINTING | FT_LOAD_RENDER);
    out.width = int(face->glyph->bitmap.width);
    out.height = int(face->glyph->bitmap.rows);
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x)
            out.pixels.push_back(face->glyph->bitmap.buffer[y * face->glyph->bitmap.pitch + x]);
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return out;
}

class FontTextureTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        savedCaps = GetGraphicsCapabilities();
        GetGraphicsCapabilities().maxTextureSize = 4096;
        gRebuiltNotifications = 0;
        SetFontTextureRebuiltCallback(CountRebuilt);
        font = MakeDynamicFont(ReadWholeFile(LiberationSansPath()), 16, "Liberation Sans");
    }
    void TearDown() override
    {
        FlushTextMeshGenerators();
        DestroyFontAndTexture(font);
        SetFontTextureRebuiltCallback(nullptr);
        GetGraphicsCapabilities() = savedCaps;
    }
    bool Request(const std::u16string& text, int size = 0)
    {
        return font->RequestCharactersInTexture(reinterpret_cast<const uint16_t*>(text.data()), int(text.size()), size, 1.0f, 0,
                                                nullptr);
    }
    const CharacterInfo& Record(size_t i) const { return font->GetCharacterRects()[i]; }
    // The texel position of a record's padded image.
    std::pair<int, int> TexelOf(const CharacterInfo& info) const
    {
        const float W = float(font->GetTexWidth()), H = float(font->GetTexHeight());
        return {int(info.uv.x * W + 0.5f), int((info.uv.y + info.uv.height) * H + 0.5f)};
    }

    GraphicsCapabilities savedCaps;
    TextRecordingDevice device;
    Font* font = nullptr;
};
}  // namespace

TEST_F(FontTextureTest, CellsCornersAndGlyphRectanglesFollowThePackingRules)
{
    // A size-16 font after its first reset: cells of 128 on a 256 x 256 texture.
    EXPECT_EQ(256u, font->GetTexWidth());
    EXPECT_EQ(256u, font->GetTexHeight());
    EXPECT_EQ(128, font->GetCellSize());
    EXPECT_EQ(0, font->GetCellIndex());

    ASSERT_TRUE(Request(u"HH"));
    ASSERT_EQ(1u, font->GetCharacterRects().size());  // one record per distinct key
    const PlainImage h = PlainGlyph('H', 16);
    const int needW = h.width + 2, needH = h.height + 2;  // padding 1, spacing 0
    ASSERT_EQ(1u, font->GetPlacedRects().size());
    const PackedRect& first = font->GetPlacedRects()[0];
    EXPECT_EQ(0, first.x);
    EXPECT_EQ(0, first.y);
    EXPECT_EQ(needW, first.width);
    EXPECT_EQ(needH, first.height);
    std::vector<std::pair<int, int>> corners;
    for (const PackCorner& c : font->GetFreeCorners())
        corners.push_back({c.x, c.y});
    EXPECT_EQ((std::vector<std::pair<int, int>>{{needW, 0}, {0, needH}}), corners);
    // The uv quad covers the padded image and runs downwards.
    const CharacterInfo& info = Record(0);
    EXPECT_FLOAT_EQ(float(needW) / 256.0f, info.uv.width);
    EXPECT_FLOAT_EQ(-float(needH) / 256.0f, info.uv.height);
    EXPECT_FLOAT_EQ(float(needH) / 256.0f, info.uv.y);
    // The image went to (1, 1) and its texels are FreeType's.
    const TextRecordingDevice::Image& image = device.m_Images.begin()->second;
    ASSERT_EQ(256, image.width);
    for (int y = 0; y < h.height; ++y)
        for (int x = 0; x < h.width; ++x)
            ASSERT_EQ(h.pixels[size_t(y * h.width + x)], image.texels[size_t((y + 1) * 256 + x + 1)]) << x << "," << y;

    // A second glyph of the same size goes beside it at (needW, 0).
    ASSERT_TRUE(Request(u"N"));
    const PlainImage n = PlainGlyph('N', 16);
    if (n.height == h.height)
    {
        EXPECT_EQ(needW, font->GetPlacedRects()[1].x);
        EXPECT_EQ(0, font->GetPlacedRects()[1].y);
    }
    // A space still takes a 2 x 2 rectangle; tabs and newlines make no record.
    const size_t before = font->GetCharacterRects().size();
    ASSERT_TRUE(Request(u" \t\n"));
    ASSERT_EQ(before + 1, font->GetCharacterRects().size());
    EXPECT_EQ(2, font->GetPlacedRects().back().width);
    EXPECT_EQ(2, font->GetPlacedRects().back().height);
    EXPECT_FLOAT_EQ(float(PlainGlyph(' ', 16).width), 0.0f);
    // The same text again rasterises nothing.
    const size_t regions = device.m_Regions.size();
    ASSERT_TRUE(Request(u"HN "));
    EXPECT_EQ(regions, device.m_Regions.size());
    EXPECT_EQ(before + 1, font->GetCharacterRects().size());
}

TEST_F(FontTextureTest, WideGlyphsAreStoredFlippedAcrossTheAntiDiagonal)
{
    const PlainImage dash = PlainGlyph('-', 16);
    ASSERT_LT(dash.height, dash.width);
    ASSERT_TRUE(Request(u"-"));
    const CharacterInfo& info = Record(0);
    EXPECT_TRUE(info.flipped);
    // Stored as height x width: its placed rectangle is the exchanged image plus padding.
    EXPECT_EQ(dash.height + 2, font->GetPlacedRects()[0].width);
    EXPECT_EQ(dash.width + 2, font->GetPlacedRects()[0].height);
    // The quad stays upright (vert keeps the glyph's own orientation).
    EXPECT_FLOAT_EQ(float(dash.width + 2), info.vert.width);
    const TextRecordingDevice::Image& image = device.m_Images.begin()->second;
    const int w = dash.width, hgt = dash.height;
    // Source texel (i, j) lands at column h - 1 - j, row w - 1 - i of the stored image at (1, 1).
    for (int j = 0; j < hgt; ++j)
        for (int i = 0; i < w; ++i)
        {
            const int column = hgt - 1 - j, row = w - 1 - i;
            ASSERT_EQ(dash.pixels[size_t(j * w + i)], image.texels[size_t((row + 1) * 256 + column + 1)]) << i << "," << j;
        }
}

TEST_F(FontTextureTest, GrowthDoublesOneSideAtATimeAndTheEstimateUsesTheDensity)
{
    struct Step
    {
        uint32_t width, height;
    };
    const Step steps[] = {{256, 512}, {512, 512}, {512, 1024}, {1024, 1024}};
    for (const Step& step : steps)
    {
        font->GrowDynamicTexture(16);
        EXPECT_EQ(step.width, font->GetTexWidth());
        EXPECT_EQ(step.height, font->GetTexHeight());
    }
    EXPECT_EQ(128, font->GetCellSize());  // nextPow2(64) stays below the cell of the reset
    font->GrowDynamicTexture(100);        // nextPow2(400) = 512
    EXPECT_EQ(512, font->GetCellSize());
    // Two keys of size 16 with nothing in the cache: 512 / 2 x 1.1 + 0.5 = 282.
    EXPECT_EQ(282.0, Font::EstimateNeededArea(2 * 16 * 16, 0, true, 256, 256));
    // Half the texture in use: density 0.5.
    EXPECT_EQ(2253.0, Font::EstimateNeededArea(1024, 32768, false, 256, 256));
}

TEST_F(FontTextureTest, ABigFontSizeMakesTheWholeTextureOneCell)
{
    DestroyFontAndTexture(font);
    font = MakeDynamicFont(ReadWholeFile(LiberationSansPath()), 300, "Liberation Sans");
    EXPECT_EQ(256, font->GetCellSize());
}

TEST_F(FontTextureTest, ARebuildFlushesTheCacheRebuildsEveryTextMeshAndNotifiesOnce)
{
    GameObject* go = NewObject<GameObject>();
    go->Reset();
    TextMesh* mesh = NewObject<TextMesh>();
    mesh->Reset();
    mesh->SetFont(PPtr<Font>(font));
    const int rebuildsBefore = mesh->GetRebuildCount();
    const std::u16string a = u"a";
    GetTextMeshGenerator(reinterpret_cast<const uint16_t*>(a.data()), 1, font, 0, 0, 0, 4, 1, true, false, ColorRGBA32(0xFFFFFFFFu), 1,
                         0, 0);
    ASSERT_EQ(2u, GetTextMeshGeneratorCount());  // the TextMesh's own text and "a"
    // 60 distinct glyphs at size 120 do not fit 256 x 256: the texture grows and is rebuilt.
    std::u16string many;
    for (char16_t c = u'A'; c < u'A' + 60; ++c)
        many.push_back(c);
    gRebuiltNotifications = 0;
    ASSERT_TRUE(Request(many, 120));
    EXPECT_GT(font->GetTexWidth() * font->GetTexHeight(), 256u * 256u);
    EXPECT_EQ(1, gRebuiltNotifications);
    EXPECT_EQ(rebuildsBefore + 1, mesh->GetRebuildCount());
    // The entries made before the rebuild are gone; the TextMesh's rebuild made its own again.
    EXPECT_EQ(1u, GetTextMeshGeneratorCount());
    // Every requested glyph is in the texture.
    for (char16_t c : many)
        EXPECT_TRUE(font->HasCharacterInfo(c, 120, 0, 1.0f));
    DestroySingleObject(mesh);
    DestroySingleObject(go);
}

TEST_F(FontTextureTest, GrowthStopsAtTheSizeLimitAndTheNextRequestRecreatesTheTexture)
{
    GetGraphicsCapabilities().maxTextureSize = 512;
    std::u16string many;
    for (char16_t c = u'A'; c < u'A' + 58; ++c)
        many.push_back(c);
    {
        LogCapture log;
        EXPECT_FALSE(Request(many, 200));
        EXPECT_EQ(1, log.Count("all the needed characters do not fit onto a single texture (max size 512)"));
    }
    EXPECT_EQ(512u, font->GetTexWidth());
    EXPECT_EQ(512u, font->GetTexHeight());
    // The next, modest request sets the texture up again at the clamped size and succeeds.
    ASSERT_TRUE(Request(u"abc", 16));
    Texture2D* texture = static_cast<Texture2D*>(font->GetTextureReference().Dereference());
    EXPECT_EQ(512, texture->GetDataWidth());
    EXPECT_EQ(512, texture->GetDataHeight());
    EXPECT_TRUE(font->HasCharacterInfo('b', 16, 0, 1.0f));
}

TEST_F(FontTextureTest, ATextureThatIsNoTexture2DIsNeverWritten)
{
    RenderTexture* surface = NewObject<RenderTexture>();
    surface->Reset();
    Object* own = font->GetTextureReference().Dereference();
    font->SetTexture(PPtr<Texture>(surface));
    const size_t regions = device.m_Regions.size();
    EXPECT_FALSE(font->ResetDynamicTexture());
    EXPECT_FALSE(Request(u"abc"));
    EXPECT_EQ(regions, device.m_Regions.size());
    font->SetTexture(PPtr<Texture>(static_cast<Texture*>(own)));
    DestroySingleObject(surface);
}

// Many glyphs of mixed sizes over many cells: no two glyph images share a texel of the texture (the
// packer's neighbourhood grid must find every rectangle that a new place would touch), and the
// current cell's placed rectangles lie in the cell without overlapping.
TEST_F(FontTextureTest, ManyGlyphsOfMixedSizesNeverOverlap)
{
    std::u16string text;
    for (char16_t c = 33; c < 127; ++c)
        text.push_back(c);
    for (int size : {11, 17, 23, 9, 14})
        ASSERT_TRUE(Request(text, size));
    struct Box
    {
        long x0, y0, x1, y1;
    };
    std::vector<Box> boxes;
    const double W = font->GetTexWidth(), H = font->GetTexHeight();
    for (const CharacterInfo& info : font->GetCharacterCache())
    {
        const double xa = info.uv.x * W, xb = (info.uv.x + info.uv.width) * W;
        const double ya = info.uv.y * H, yb = (info.uv.y + info.uv.height) * H;
        const Box box{std::lround(std::min(xa, xb)), std::lround(std::min(ya, yb)), std::lround(std::max(xa, xb)), std::lround(std::max(ya, yb))};
        if (box.x1 > box.x0 && box.y1 > box.y0)
            boxes.push_back(box);
    }
    ASSERT_GT(boxes.size(), 400u);
    for (size_t i = 0; i < boxes.size(); ++i)
        for (size_t j = i + 1; j < boxes.size(); ++j)
        {
            const Box& a = boxes[i];
            const Box& b = boxes[j];
            ASSERT_FALSE(a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1) << "glyph images " << i << " and " << j;
        }
    const dynamic_array<PackedRect>& rects = font->GetPlacedRects();
    const int cell = font->GetCellSize();
    for (size_t i = 0; i < rects.size(); ++i)
    {
        const PackedRect& a = rects[i];
        ASSERT_TRUE(a.x >= 0 && a.y >= 0 && a.x + a.width <= cell && a.y + a.height <= cell);
        for (size_t j = i + 1; j < rects.size(); ++j)
        {
            const PackedRect& b = rects[j];
            ASSERT_FALSE(a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height);
        }
    }
    EXPECT_GT(font->GetCellIndex(), 0);
}

TEST_F(FontTextureTest, WithCPUImageUpdatesGlyphsGoIntoTheImageAndUploadWhole)
{
    // A device that asks for CPU-image updates: the reset marks the texture readable, glyphs are blitted
    // into its CPU image (no region uploads) and the whole image reaches the device once per request.
    GetGraphicsCapabilities().updatesDynamicTexturesThroughImage = true;
    DestroyFontAndTexture(font);
    device.m_Images.clear();
    device.m_Regions.clear();
    font = MakeDynamicFont(ReadWholeFile(LiberationSansPath()), 16, "Liberation Sans");
    Texture2D* texture = dynamic_cast<Texture2D*>(&*font->GetTexture());
    ASSERT_NE(nullptr, texture);
    EXPECT_TRUE(texture->GetIsReadable());
    EXPECT_TRUE(device.m_Regions.empty());

    const int uploadsBefore = device.m_WholeUploads;
    ASSERT_TRUE(Request(u"H"));
    EXPECT_TRUE(device.m_Regions.empty());
    EXPECT_EQ(uploadsBefore + 1, device.m_WholeUploads);
    ImageReference cpu;
    ASSERT_TRUE(texture->GetWriteImageReference(&cpu, 0, 0));
    ASSERT_EQ(256, cpu.GetWidth());
    const PlainImage h = PlainGlyph('H', 16);
    ASSERT_EQ(1u, device.m_Images.size());
    const TextRecordingDevice::Image& uploaded = device.m_Images.begin()->second;
    ASSERT_EQ(256, uploaded.width);
    for (int y = 0; y < h.height; ++y)
        for (int x = 0; x < h.width; ++x)
        {
            const uint8_t expected = h.pixels[size_t(y * h.width + x)];
            ASSERT_EQ(expected, cpu.GetRowPtr(y + 1)[x + 1]) << x << "," << y;
            ASSERT_EQ(expected, uploaded.texels[size_t((y + 1) * 256 + x + 1)]) << x << "," << y;
        }
    // The same text again changes nothing and uploads nothing more.
    ASSERT_TRUE(Request(u"H"));
    EXPECT_EQ(uploadsBefore + 1, device.m_WholeUploads);
}
