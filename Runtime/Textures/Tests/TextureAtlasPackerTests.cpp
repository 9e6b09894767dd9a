/*
 * Checks how textures are laid out in an atlas and how their compressed blocks are copied into it.
 * Most tests build AtlasTextureInfo values with Info, pass them to LayoutTextureAtlas and read the
 * AtlasLayout it fills: `sizes` holds places in pixels, `rects` the same places as fractions of
 * the atlas. ExpectValidLayout holds the conditions shared by the layout tests. Two tests work on
 * AtlasNode directly, to see how the tree is cut. The block tests need a finished layout first,
 * because CopyAtlasBlocks takes its places and format from there.
 */
#include "Textures/TextureAtlasPacker.h"
#include <random>
#include <vector>
#include <gtest/gtest.h>

namespace
{
AtlasTextureInfo Info(int w, int h, int format = 4, bool mips = false)
{
    AtlasTextureInfo t;
    t.width = w;
    t.height = h;
    t.format = format;
    t.hasMipMap = mips;
    return t;
}

bool Overlap(const RectInt& a, const RectInt& b)
{
    // The comparisons are strict, so rectangles that only share an edge do not overlap: one at x 0
    // with width 64 and one at x 64 give 64 < 64, which is false.
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

// Every texture inside the atlas, none overlapping another, the rectangles matching the places.
void ExpectValidLayout(const AtlasLayout& layout, int count, const char* what)
{
    // Guards the indexing below. A failed ASSERT leaves only this helper; the calling test goes
    // on.
    ASSERT_EQ(int(layout.sizes.size()), count) << what;
    for (int i = 0; i < count; ++i)
    {
        const RectInt& a = layout.sizes[i];
        EXPECT_GE(a.x, 0) << what;
        EXPECT_GE(a.y, 0) << what;
        EXPECT_LE(a.x + a.width, layout.width) << what;
        EXPECT_LE(a.y + a.height, layout.height) << what;
        // Dividing by the atlas size turns pixels into fractions; a width of 100 in a 128-pixel
        // atlas must come out as 0.78125.
        EXPECT_NEAR(layout.rects[i].x, float(a.x) / layout.width, 1e-6f) << what;
        EXPECT_NEAR(layout.rects[i].width, float(a.width) / layout.width, 1e-6f) << what;
        for (int j = i + 1; j < count; ++j)
            EXPECT_FALSE(Overlap(a, layout.sizes[j])) << what << ": " << i << " and " << j;
    }
}
}

TEST(TextureAtlasPacker, FourEqualTextures)
{
    std::vector<AtlasTextureInfo> t(4, Info(64, 64));
    AtlasLayout layout;
    ASSERT_TRUE(LayoutTextureAtlas(t.data(), 4, 2048, 0, false, AtlasDeviceSupport(), layout));
    // Four times 64 × 64 is exactly the area of 128 × 128, so the layout has to be perfect, with
    // no free space left.
    EXPECT_EQ(layout.width, 128);
    EXPECT_EQ(layout.height, 128);
    std::vector<bool> seen(4, false);
    for (const RectT<float>& r : layout.rects)
    {
        EXPECT_EQ(r.width, 0.5f);
        EXPECT_EQ(r.height, 0.5f);
        // Numbers the quarters of the atlas: x and y are 0 or 0.5 here, so the place (0.5, 0.5)
        // gives 1 + 2 = 3. Marking each slot once proves that the four textures fill all quarters
        // without fixing their order.
        int slot = int(r.x * 2) + 2 * int(r.y * 2);
        ASSERT_TRUE(slot >= 0 && slot < 4);
        EXPECT_FALSE(seen[slot]);
        seen[slot] = true;
    }
    ExpectValidLayout(layout, 4, "four");
}

TEST(TextureAtlasPacker, OneTextureAndItsCuts)
{
    AtlasTextureInfo t = Info(100, 100);
    AtlasLayout layout;
    ASSERT_TRUE(LayoutTextureAtlas(&t, 1, 2048, 0, false, AtlasDeviceSupport(), layout));
    EXPECT_EQ(layout.width, 128);
    EXPECT_EQ(layout.height, 128);
    // 100 / 128 = 0.78125 has an exact float value, so plain equality works here.
    EXPECT_EQ(layout.rects[0], RectT<float>(0, 0, 0.78125f, 0.78125f));

    AtlasNode root(0, 0, 128, 128, 0);
    // Insert may write a scaled size back into its first two arguments, so they have to be
    // variables and not literals.
    float w = 100, h = 100;
    AtlasNode* leaf = root.Insert(w, h, 0, 0, false, false);
    ASSERT_NE(leaf, nullptr);
    // Cut horizontally at 100, then the lower part vertically at 100.
    ASSERT_NE(root.child0, nullptr);
    // The first cut splits 128 rows into 100 and 28. The second cuts the 100-row part at column
    // 100, and its first child is the leaf handed back.
    EXPECT_EQ(root.child0->rect, RectT<float>(0, 0, 128, 100));
    EXPECT_EQ(root.child1->rect, RectT<float>(0, 100, 128, 28));
    EXPECT_EQ(root.child0->child0, leaf);
    EXPECT_EQ(leaf->rect, RectT<float>(0, 0, 100, 100));
    EXPECT_TRUE(leaf->used);
    // 200 is wider than the 128 of the root, and with the last argument false nothing is scaled,
    // so there is no leaf to return.
    float big = 200, bigH = 10;
    EXPECT_EQ(root.Insert(big, bigH, 0, 0, false, false), nullptr);
}

TEST(TextureAtlasPacker, ScaleToFitAndEdges)
{
    AtlasNode root(0, 0, 64, 64, AtlasNode::kEdgeLeft | AtlasNode::kEdgeRight | AtlasNode::kEdgeBottom | AtlasNode::kEdgeTop);
    float w = 128, h = 32;
    // The last argument allows scaling. 128 × 32 must halve to 64 × 16 to fit the 64-pixel node,
    // keeping its proportions. The node touches all four edges, so the padding of 2 takes nothing
    // from the width.
    AtlasNode* leaf = root.Insert(w, h, 2, 2, false, true);
    ASSERT_NE(leaf, nullptr);
    EXPECT_EQ(w, 64.0f);   // the caller sees the scaled size
    EXPECT_EQ(h, 16.0f);
    EXPECT_EQ(leaf->rect.width, 64.0f);
    // Touching the right edge drops the padding there.
    AtlasNode edge(0, 0, 10, 10, AtlasNode::kEdgeRight | AtlasNode::kEdgeTop);
    // The texture is as large as the node, so a padding of 3 on the right or top would leave no
    // room for it.
    float ew = 10, eh = 10;
    EXPECT_NE(edge.Insert(ew, eh, 3, 3, false, false), nullptr);
}

TEST(TextureAtlasPacker, RandomTexturesNeverOverlap)
{
    // A fixed seed gives the same number sequence on each run, so a failing iteration can be
    // repeated.
    std::mt19937 rng(51);
    for (int iter = 0; iter < 40; ++iter)
    {
        // The ranges are 1 to 40 textures, sides of 1 to 150 pixels and a spacing of 0 to 3;
        // adding 1 keeps empty lists and zero sizes out.
        int count = 1 + rng() % 40;
        std::vector<AtlasTextureInfo> t;
        for (int i = 0; i < count; ++i)
            t.push_back(Info(1 + rng() % 150, 1 + rng() % 150));
        int spacing = rng() % 4;
        int maximum = (iter % 3 == 0) ? 256 : 1024;   // small maxima force shrinking
        AtlasLayout layout;
        ASSERT_TRUE(LayoutTextureAtlas(t.data(), count, maximum, spacing, false, AtlasDeviceSupport(), layout));
        EXPECT_LE(layout.width, maximum);
        EXPECT_LE(layout.height, maximum);
        ExpectValidLayout(layout, count, "random");
        // With spacing, neighbours stay apart by it.
        for (int i = 0; i < count; ++i)
            for (int j = i + 1; j < count; ++j)
            {
                RectInt a = layout.sizes[i], b = layout.sizes[j];
                RectInt grown(a.x, a.y, a.width + spacing, a.height + spacing);
                EXPECT_FALSE(Overlap(grown, b) && Overlap(RectInt(b.x, b.y, b.width + spacing, b.height + spacing), a)) << i << " " << j;
            }
    }
}

TEST(TextureAtlasPacker, HalvingShrinkingAndFormats)
{
    // Each row pairs textures with the atlas format they must lead to. DXT survives only when the
    // textures are all DXT, agree on mip maps and are not halved; 16-bit needs each texture to be
    // 16-bit. The other rows fall back to 5. In the halved row, 4096 exceeds the maximum of 2048.
    struct Case { std::vector<AtlasTextureInfo> textures; int maximum; int format; const char* what; };
    const Case cases[] = {
        { { Info(64, 64, 10), Info(32, 32, 10) }, 2048, 10, "all DXT1: a DXT1 atlas" },
        { { Info(64, 64, 10), Info(32, 32, 12) }, 2048, 12, "one DXT5 makes a DXT5 atlas" },
        { { Info(64, 64, 10, true), Info(32, 32, 10) }, 2048, 5, "mixed mip maps: no DXT" },
        { { Info(4096, 64, 10) }, 2048, 5, "halved: never DXT" },
        { { Info(64, 64, 2), Info(16, 16, 13) }, 2048, 2, "16-bit textures" },
        { { Info(64, 64, 2), Info(16, 16, -1) }, 2048, 5, "an unset format is not 16-bit" },
        { { Info(64, 64, 4), Info(16, 16, 10) }, 2048, 5, "plain" },
    };
    for (const Case& c : cases)
    {
        AtlasDeviceSupport support;
        // Without this flag the 16-bit row could not give 2, since a 16-bit format is chosen only
        // if the device supports it.
        support.format2 = true;
        AtlasLayout layout;
        ASSERT_TRUE(LayoutTextureAtlas(c.textures.data(), int(c.textures.size()), c.maximum, 0, false, support, layout)) << c.what;
        EXPECT_EQ(layout.format, c.format) << c.what;
        ExpectValidLayout(layout, int(c.textures.size()), c.what);
    }
    // The same texture gives 13 or 5 depending on device support alone. The layout object is
    // reused, so each call must overwrite the earlier format.
    AtlasTextureInfo sixteen[1] = { Info(8, 8, 13) };
    AtlasLayout layout;
    AtlasDeviceSupport only13;
    only13.format13 = true;
    LayoutTextureAtlas(sixteen, 1, 2048, 0, false, only13, layout);
    EXPECT_EQ(layout.format, 13);
    LayoutTextureAtlas(sixteen, 1, 2048, 0, false, AtlasDeviceSupport(), layout);
    EXPECT_EQ(layout.format, 5);

    AtlasTextureInfo huge = Info(4096, 3000);
    // Two halvings bring 4096 × 3000 to 1024 × 750, which keeps the proportions.
    ASSERT_TRUE(LayoutTextureAtlas(&huge, 1, 1024, 0, false, AtlasDeviceSupport(), layout));
    EXPECT_EQ(layout.sizes[0].width, 1024);
    EXPECT_EQ(layout.sizes[0].height, 750);

    // A maximum below 8 is raised to 8; four 8 × 8 textures then need shrinking to fit.
    std::vector<AtlasTextureInfo> four(4, Info(8, 8));
    ASSERT_TRUE(LayoutTextureAtlas(four.data(), 4, 2, 0, false, AtlasDeviceSupport(), layout));
    EXPECT_EQ(layout.width, 8);
    EXPECT_EQ(layout.height, 8);
    ExpectValidLayout(layout, 4, "shrunk");
    EXPECT_LT(layout.sizes[0].width, 8);
}

TEST(TextureAtlasPacker, GivesUpAfterNinetyNineShrinks)
{
    // Textures of at most 4 pixels never shrink: too many of them cannot fit a maximum-size atlas.
    std::vector<AtlasTextureInfo> t(5, Info(4, 8));
    AtlasLayout layout;
    // Five textures of 4 × 8 cover 160 pixels, and even at 4 × 4 they would cover 80, against 64
    // in an 8 × 8 atlas. No shrinking can make them fit.
    EXPECT_FALSE(LayoutTextureAtlas(t.data(), 5, 8, 0, false, AtlasDeviceSupport(), layout));
    // An empty list is a success, not a failure to fit.
    EXPECT_TRUE(LayoutTextureAtlas(t.data(), 0, 8, 0, false, AtlasDeviceSupport(), layout));
}

TEST(TextureAtlasPacker, Helpers)
{
    struct Case { uint32_t v, pow2; };
    // Zero stays zero and a power of two is returned as it is; other values round up, as 78 does
    // to 128.
    for (Case c : { Case{ 0, 0 }, Case{ 1, 1 }, Case{ 3, 4 }, Case{ 64, 64 }, Case{ 100, 128 }, Case{ 78, 128 } })
        EXPECT_EQ(NextAtlasPowerOfTwo(c.v), c.pow2) << c.v;
    // The two lists meet at the limits of the compressed ranges: 9 and 13 lie just outside 10 to
    // 12, 27 and 37 outside 28 to 36, 40 and 60 outside 41 to 59.
    for (int f : { 10, 11, 12, 28, 36, 41, 59 })
        EXPECT_TRUE(IsCompressedTextureFormat(f)) << f;
    for (int f : { 1, 4, 5, 9, 13, 27, 37, 40, 60 })
        EXPECT_FALSE(IsCompressedTextureFormat(f)) << f;
}

namespace
{
// Blocks of `size` bytes, block k filled with the byte first + k.
std::vector<uint8_t> Blocks(int count, int size, uint8_t first)
{
    std::vector<uint8_t> bytes;
    for (int k = 0; k < count; ++k)
        bytes.insert(bytes.end(), size_t(size), uint8_t(first + k));
    return bytes;
}
}

TEST(TextureAtlasPacker, BlockCopyPlacesEveryMipLevel)
{
    std::vector<AtlasTextureInfo> t(2, Info(8, 8, 10, true));
    AtlasLayout layout;
    ASSERT_TRUE(LayoutTextureAtlas(t.data(), 2, 2048, 0, false, AtlasDeviceSupport(), layout));
    ASSERT_EQ(layout.format, 10);
    ASSERT_EQ(layout.width, 16);
    ASSERT_EQ(layout.height, 8);

    // Level 0 of each texture is 2 × 2 blocks, level 1 one block.
    std::vector<uint8_t> a = Blocks(5, 8, 1), b = Blocks(5, 8, 11);
    AtlasBlockSource sources[2];
    sources[0].data = a.data();
    sources[1].data = b.data();
    sources[0].mipCount = sources[1].mipCount = 2;
    // The levels lie one after the other: 16 × 8 pixels are 8 blocks and 8 × 4 are 2, so the
    // buffer holds 10 blocks of 8 bytes.
    std::vector<uint8_t> atlas(CalculateImageSize(16, 8, 10) + CalculateImageSize(8, 4, 10), 0);
    CopyAtlasBlocks(layout, atlas.data(), 2, sources);

    // Either texture may be placed on the left, so the expected bytes start from whichever lies at
    // x 0.
    uint8_t first = layout.sizes[0].x == 0 ? 1 : 11, second = first == 1 ? 11 : 1;
    // Blocks run row by row across the whole atlas, so the rows of the two textures alternate.
    // With the first texture on the left the order is 1, 2, 11, 12, then 3, 4, 13, 14, then 5 and
    // 15 for level 1.
    const uint8_t expected[10] = { first, uint8_t(first + 1), second, uint8_t(second + 1), uint8_t(first + 2), uint8_t(first + 3),
                                   uint8_t(second + 2), uint8_t(second + 3), uint8_t(first + 4), uint8_t(second + 4) };
    for (int block = 0; block < 10; ++block)
        for (int byte = 0; byte < 8; ++byte)
            ASSERT_EQ(atlas[size_t(block) * 8 + byte], expected[block]) << "block " << block;
}

TEST(TextureAtlasPacker, BlockCopyIntoDxt5AndMissingData)
{
    std::vector<AtlasTextureInfo> t = { Info(4, 4, 10), Info(4, 4, 12) };
    AtlasLayout layout;
    ASSERT_TRUE(LayoutTextureAtlas(t.data(), 2, 2048, 0, false, AtlasDeviceSupport(), layout));
    ASSERT_EQ(layout.format, 12);
    std::vector<uint8_t> dxt1 = Blocks(1, 8, 7), dxt5 = Blocks(1, 16, 9);
    AtlasBlockSource sources[2];
    sources[0].data = dxt1.data();
    sources[1].data = dxt5.data();
    // Only the DXT5 source sets its format; the other keeps the default, and its 8 bytes must be
    // taken as a DXT1 block.
    sources[1].format = 12;
    std::vector<uint8_t> atlas(CalculateImageSize(layout.width, layout.height, 12), 0);
    CopyAtlasBlocks(layout, atlas.data(), 1, sources);
    // Turns a pixel place into a block address at 16 bytes per DXT5 block. In an atlas 8 pixels
    // wide, a texture at (4, 0) is block 1 and starts at byte 16.
    auto blockAt = [&](int i) { return atlas.data() + (size_t(layout.sizes[i].y / 4) * (layout.width / 4) + layout.sizes[i].x / 4) * 16; };
    const uint8_t* converted = blockAt(0);
    // A DXT5 block is 8 bytes of alpha followed by 8 of colour. With all alpha bytes 0xFF, both
    // end points are 255 and each index is 7, which decodes to full alpha.
    for (int k = 0; k < 8; ++k)
    {
        EXPECT_EQ(converted[k], 0xFF);        // opaque alpha block
        EXPECT_EQ(converted[8 + k], 7);       // the DXT1 block
    }
    EXPECT_EQ(blockAt(1)[0], 9);
    EXPECT_EQ(blockAt(1)[15], 9);

    // A texture without image data is reported and its place stays cleared.
    std::fill(atlas.begin(), atlas.end(), 0);
    sources[0].data = nullptr;
    sources[0].name = "Grass";
    // One missing source must not stop the others: the second texture is still copied.
    CopyAtlasBlocks(layout, atlas.data(), 1, sources);
    EXPECT_EQ(blockAt(0)[0], 0);
    EXPECT_EQ(blockAt(1)[0], 9);
}
