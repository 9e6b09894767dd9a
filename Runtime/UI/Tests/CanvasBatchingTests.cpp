/*
 * These tests run BuildCanvasBatches on small hand-made element lists and check how they are cut
 * into batches and sub-batches, what each sub-batch's property sheet holds, and the colour,
 * visibility and vertex start written per element. Element makes the input, Build resets the
 * output and runs the batcher, and the tests read the result from Built. Input order matters,
 * since batches follow the order of the elements. Sheets outlive a single build through a
 * reference-counted pool in the batch data, so one test builds repeatedly into the same Built.
 */
#include "UI/CanvasBatching.h"

#include "GfxDevice/ShaderPropertyNames.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
// Goes through CanvasInstruction and MakeBatchElement rather than filling a BatchElement by hand,
// so a test only overrides the fields it is about. The bounds are set before the rects, which are
// updated from them.
BatchElement Element(int material, uint32_t texture, int vertices, int indices = 6)
{
    CanvasInstruction instruction;
    instruction.canvasBounds = MinMaxAABB(Vector3f(0, 0, 0), Vector3f(10, 10, 0));
    instruction.UpdateRectsFromCanvasBounds();
    instruction.materials[0] = material;
    instruction.subMeshCount = 1;
    instruction.textureId = texture;
    instruction.subMeshes[0].vertexCount = uint32_t(vertices);
    instruction.subMeshes[0].indexCount = uint32_t(indices);
    BatchElement e;
    MakeBatchElement(e, instruction, 0, true);
    // The batcher trusts the gather's verdict; these elements are drawn.
    e.visible = true;
    return e;
}

// Items run parallel to the elements passed in: items[i] is the output for elements[i]. Reusing
// one Built across builds keeps its sheet pool.
struct Built
{
    CanvasBatchData data;
    std::vector<BatchGeometryItem> items;
};

void Build(Built& built, const std::vector<BatchElement>& elements, const ColorRGBAf& canvasColor = ColorRGBAf(1, 1, 1, 1), bool linear = false)
{
    ResetCanvasBatches(built.data);
    // Fresh items for every build, so no visibility or colour from an earlier build can satisfy a
    // check.
    built.items.assign(elements.size(), BatchGeometryItem());
    BuildCanvasBatches(built.data, elements.data(), built.items.data(), int(elements.size()), canvasColor, linear);
}

Vector4f SheetVector(const ShaderPropertySheet& sheet, const char* name)
{
    const int index = sheet.FindProperty(Tinctor::FastPropertyName(name), kShaderPropVector);
    // A non-fatal check: a missing property fails the test but still returns a default value, and
    // the guard below keeps index -1 away from GetVector.
    EXPECT_GE(index, 0) << name;
    const ColorRGBAf v = index >= 0 ? sheet.GetVector(index) : ColorRGBAf();
    return Vector4f(v.r, v.g, v.b, v.a);
}

TEST(CanvasBatching, SeventyThousandVerticesSplitIntoTwoSubBatches)
{
    // Elements stay whole when a sub-batch fills up. 65 elements make 65000 vertices and a 66th
    // would make 66000, more than 16-bit indices can address, so the second sub-batch takes the
    // remaining 5.
    std::vector<BatchElement> elements(70, Element(3, 9, 1000, 1500));
    Built built;
    Build(built, elements);
    ASSERT_EQ(1u, built.data.batches.size());
    EXPECT_EQ(kCanvasBatchSubBatches, built.data.batches[0].kind);
    EXPECT_EQ(3, built.data.batches[0].material);
    ASSERT_EQ(2, built.data.batches[0].subBatchCount);
    ASSERT_EQ(2, built.data.usedSubBatches);
    const CanvasDrawRange& a = built.data.subBatches[0].range;
    const CanvasDrawRange& b = built.data.subBatches[1].range;
    EXPECT_EQ(0, a.topology);
    EXPECT_EQ(0, a.baseVertex);
    EXPECT_EQ(65000, a.vertexCount);
    EXPECT_EQ(65 * 1500, a.indexCount);
    EXPECT_EQ(65000, b.baseVertex);
    EXPECT_EQ(5000, b.vertexCount);
    // A byte offset, not an index count: 65 * 1500 indices of 2 bytes each put the second range at
    // byte 195000.
    EXPECT_EQ(2 * 65 * 1500, b.firstIndexByte);
    EXPECT_EQ(5 * 1500, b.indexCount);
    EXPECT_EQ(65000, built.items[65].vertexStart);
    // vertexStart is the start of the item's sub-batch, not of the item itself: item 64 is the
    // last of the first sub-batch and still has 0.
    EXPECT_EQ(0, built.items[64].vertexStart);
    for (const BatchGeometryItem& item : built.items)
        EXPECT_TRUE(item.visible);
}

// A texture change opens a new sub-batch inside the same batch, and alternating textures are not
// regrouped. A nested canvas gets an entry of its own, kind 1 with no sub-batches, and drawing
// resumes in a new batch after it. A hidden or too-large element does not break the run around it.
TEST(CanvasBatching, TextureRunsMarkersAndMaterialsShapeTheBatches)
{
    struct Case
    {
        const char* name;
        std::vector<BatchElement> elements;
        // Kind 0 equals kCanvasBatchSubBatches; a nested canvas entry is expected as {1, 0, 0}.
        std::vector<std::vector<int>> batches;  // kind, material, sub-batch count
        std::vector<bool> visibleItems;
    } cases[] = {
        {"alternating textures, one material",
         {Element(1, 5, 4), Element(1, 6, 4), Element(1, 5, 4), Element(1, 6, 4)},
         {{0, 1, 4}},
         {true, true, true, true}},
        {"one texture run", {Element(1, 5, 4), Element(1, 5, 4), Element(1, 5, 4)}, {{0, 1, 1}}, {true, true, true}},
        {"a nested canvas between two materials",
         {Element(1, 5, 4), Element(1, 5, 4), [] { BatchElement m = Element(0, 0, 0); m.isNestedCanvas = true; return m; }(), Element(2, 5, 4)},
         {{0, 1, 1}, {1, 0, 0}, {0, 2, 1}},
         {true, true, false, true}},
        {"an element too large for 16-bit indices is consumed, not drawn",
         {Element(1, 5, 4), Element(1, 5, 70000), Element(1, 5, 4)},
         {{0, 1, 1}},
         {true, false, true}},
        {"a too-large element first", {Element(1, 5, 65536), Element(1, 5, 4)}, {{0, 1, 1}}, {false, true}},
        {"hidden elements keep their place", {Element(1, 5, 4), [] { BatchElement h = Element(1, 5, 4); h.visible = false; return h; }()}, {{0, 1, 1}}, {true, false}},
    };
    for (const Case& c : cases)
    {
        Built built;
        Build(built, c.elements);
        // Fatal because the loop below indexes the built batches by the expected count; a mismatch
        // ends the whole test, so later cases do not run.
        ASSERT_EQ(c.batches.size(), built.data.batches.size()) << c.name;
        for (size_t i = 0; i < c.batches.size(); ++i)
        {
            EXPECT_EQ(c.batches[i][0], built.data.batches[i].kind) << c.name << " " << i;
            EXPECT_EQ(c.batches[i][1], built.data.batches[i].material) << c.name << " " << i;
            EXPECT_EQ(c.batches[i][2], built.data.batches[i].subBatchCount) << c.name << " " << i;
        }
        for (size_t i = 0; i < c.visibleItems.size(); ++i)
            EXPECT_EQ(c.visibleItems[i], built.items[i].visible) << c.name << " item " << i;
    }
}

// All four elements share material 1 yet need four sub-batches: the second differs from the first
// in texture, the third from the second in clipping, and the fourth from the third only in its
// clip rectangle.
TEST(CanvasBatching, SubBatchSheetsCarryTexturesAndClipping)
{
    BatchElement plain = Element(1, 5, 4);
    plain.texelSize[0] = 0.5f;
    plain.texelSize[2] = 2.0f;
    plain.alphaTextureId = 11;
    BatchElement alphaOnly = Element(1, 6, 4);
    alphaOnly.alphaOnlyTexture = true;
    BatchElement clipped = Element(1, 6, 4);
    clipped.alphaOnlyTexture = true;
    clipped.clipEnabled = true;
    // Position and size, while the sheet receives minimum and maximum corners: 10 + 300 = 310 and
    // 20 + 400 = 420.
    const float rect[4] = {10, 20, 300, 400};
    std::copy(rect, rect + 4, clipped.clipRect);
    BatchElement otherClip = clipped;
    otherClip.clipRect[3] = 401;
    Built built;
    Build(built, {plain, alphaOnly, clipped, otherClip});
    ASSERT_EQ(4, built.data.usedSubBatches);

    // Without clipping the sheet still gets a _ClipRect, an infinite one that excludes nothing,
    // beside a _UseClipRect of 0.
    const float inf = std::numeric_limits<float>::infinity();
    const ShaderPropertySheet& s0 = *built.data.subBatches[0].sheet;
    EXPECT_EQ(5u, s0.GetTextureSlot(s0.FindProperty(Tinctor::FastPropertyName("_MainTex"), kShaderPropTexture)).textureID);
    EXPECT_EQ(11u, s0.GetTextureSlot(s0.FindProperty(Tinctor::FastPropertyName("_AlphaTex"), kShaderPropTexture)).textureID);
    EXPECT_EQ(Vector4f(0.5f, 0, 2, 0), SheetVector(s0, "_MainTex_TexelSize"));
    EXPECT_EQ(Vector4f(0, 0, 0, 0), SheetVector(s0, "_TextureSampleAdd"));
    EXPECT_EQ(Vector4f(-inf, -inf, inf, inf), SheetVector(s0, "_ClipRect"));
    EXPECT_EQ(0.0f, s0.GetFloat(s0.FindProperty(Tinctor::FastPropertyName("_UseClipRect"), kShaderPropFloat)));

    const ShaderPropertySheet& s1 = *built.data.subBatches[1].sheet;
    // An alpha-only texture has no colour of its own, so white is added to the sample's RGB while
    // its alpha is left alone.
    EXPECT_EQ(Vector4f(1, 1, 1, 0), SheetVector(s1, "_TextureSampleAdd"));
    const ShaderPropertySheet& s2 = *built.data.subBatches[2].sheet;
    EXPECT_EQ(1.0f, s2.GetFloat(s2.FindProperty(Tinctor::FastPropertyName("_UseClipRect"), kShaderPropFloat)));
    EXPECT_EQ(Vector4f(10, 20, 310, 420), SheetVector(s2, "_ClipRect"));
    EXPECT_EQ(Vector4f(10, 20, 310, 421), SheetVector(*built.data.subBatches[3].sheet, "_ClipRect"));
}

TEST(CanvasBatching, SheetsAreReusedOnlyWhenNothingElseHoldsThem)
{
    Built built;
    const std::vector<BatchElement> elements = {Element(1, 5, 4), Element(1, 6, 4)};
    Build(built, elements);
    ASSERT_EQ(2u, built.data.sheetPool.size());
    for (ShaderPropertySheet* sheet : built.data.sheetPool)
        EXPECT_EQ(2, sheet->GetRefCount());
    // A camera still drawing last frame's first sub-batch holds its sheet.
    ShaderPropertySheet* held = built.data.subBatches[0].sheet;
    held->AddRef();
    Build(built, elements);
    // The rebuild drops the sub-batches' references, leaving one sheet with only the pool's and
    // free to reuse. The held one still has two, so the second sub-batch needs a new sheet and the
    // pool grows from 2 to 3.
    EXPECT_EQ(3u, built.data.sheetPool.size());
    EXPECT_NE(held, built.data.subBatches[0].sheet);
    EXPECT_NE(held, built.data.subBatches[1].sheet);
    held->Release();
    // With the extra reference gone, all three sheets are available again and two are enough, so
    // the pool does not grow.
    Build(built, elements);
    EXPECT_EQ(3u, built.data.sheetPool.size());
    // Unlike the reset at the start of Build, this empties the pool as well.
    ReleaseCanvasBatchData(built.data);
    EXPECT_EQ(0u, built.data.sheetPool.size());
    EXPECT_EQ(0, built.data.usedSubBatches);
}

TEST(CanvasBatching, ItemColoursAndBounds)
{
    BatchElement e = Element(1, 5, 4);
    e.color = ColorRGBAf(0.5f, 0.25f, 1.0f, 0.8f);
    e.groupAlpha = 0.5f;
    e.canvasBounds = MinMaxAABB(Vector3f(-5, 2, 0), Vector3f(7, 9, 0));
    BatchElement f = Element(1, 5, 4);
    f.canvasBounds = MinMaxAABB(Vector3f(1, -3, 0), Vector3f(4, 4, 0));
    BatchElement hidden = Element(1, 5, 4);
    hidden.visible = false;
    hidden.canvasBounds = MinMaxAABB(Vector3f(-100, -100, 0), Vector3f(100, 100, 0));
    // The standard piecewise sRGB curve, computed here as an independent reference: 0.5 becomes
    // about 0.214 and 0.25 about 0.051.
    auto srgbToLinear = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    for (bool linear : {false, true})
    {
        Built built;
        // Canvas alpha 0.5 passes through 8 bits: 128 / 255.
        Build(built, {e, f, hidden}, ColorRGBAf(1, 1, 1, 0.5f), linear);
        const ColorRGBAf& c = built.items[0].color;
        const double a = 128.0 / 255.0;
        EXPECT_NEAR(linear ? srgbToLinear(0.5) : 0.5, c.r, 2e-3) << linear;
        EXPECT_NEAR(linear ? srgbToLinear(0.25) : 0.25, c.g, 2e-3) << linear;
        EXPECT_NEAR(1.0, c.b, 1e-6) << linear;
        // Canvas, element and group alpha multiply, and the result is not converted in linear
        // mode: 128 / 255 * 0.8 * 0.5 is about 0.2008. The tolerance is tight enough to tell it
        // from the 0.2 an unrounded canvas alpha would give.
        EXPECT_NEAR(a * 0.8 * 0.5, c.a, 1e-6) << linear;
        // The union of the two visible elements, with the lowest y from f and the rest from e. The
        // hidden element's -100 to 100 box must not widen it.
        EXPECT_EQ(Vector3f(-5, -3, 0), built.data.bounds.m_Min);
        EXPECT_EQ(Vector3f(7, 9, 0), built.data.bounds.m_Max);
    }
}
}  // namespace
