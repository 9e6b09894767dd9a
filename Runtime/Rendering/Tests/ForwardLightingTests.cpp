// Forward lighting of one object: the classification of its lights as a table of cases, the light
// values its passes set, the per-object state trackers, and the per-object light lists against a
// brute-force loop over nodes and lights.

#include "RecordingGfxDevice.h"

#include "Foundation/Jobs/JobQueue.h"
#include "Foundation/Log/Log.h"
#include "GfxDevice/BuiltinShaderParams.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "Rendering/Culling/ObjectLightLists.h"
#include "Rendering/RenderLoops/ForwardObjectLights.h"
#include "Rendering/RenderLoops/PerObjectShaderState.h"
#include "Rendering/RenderLoops/RenderNodeBatcher.h"
#include "GfxDevice/ShaderPropertySheet.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// Builds one light from a zeroed record. The defaults describe a light at position that looks down
// +z with a 30 degree cone, a culling mask with every bit set and no shadow or baked index. Tests
// then overwrite the few fields they are about.
RenderLight MakeForwardTestLight(RenderLightType type, int mode = kRenderLightModeAuto, const Vector3f& position = Vector3f(0, 0, 0),
                                 float range = 10.0f)
{
    RenderLight l;
    // Zeroing first gives the fields not set below a defined value, so hasCookie, offscreen,
    // bakingMode and shadowType start as 0. The cast to void* keeps compilers from warning about a
    // memset over a class type.
    std::memset(static_cast<void*>(&l), 0, sizeof(l));
    l.type = type;
    l.renderMode = mode;
    l.cullingMask = 0xFFFFFFFFu;
    l.shadowedLightIndex = -1;
    l.bakedIndex = -1;
    l.finalColor = ColorRGBAf(1, 0.5f, 0.25f, 1);
    l.shColor = ColorRGBAf(1, 0.5f, 0.25f, 1);
    l.range = range;
    l.spotAngle = 30.0f;
    // Cotangent of half the spot angle: 1 / tan(15 degrees) is about 3.732. It has to agree with
    // spotAngle above, since BruteForceTouches derives the sides of the pyramid from it.
    l.spotCotangent = 1.0f / std::tan(15.0f * 3.14159265f / 180.0f);
    l.cookieSize = 10.0f;
    l.vertexWeight = 1.0f;
    l.importanceBase = 1.0f;
    l.position = position;
    l.forward = Vector3f(0, 0, 1);
    // A pure translation is enough while the light looks down +z, because its local axes are then
    // the world axes. A test that turns the light must replace this matrix together with forward.
    l.worldToLocal.SetTranslate(Vector3f(-position.x, -position.y, -position.z));
    // w is 0 for a directional light and 1 for a light with a position, the usual homogeneous
    // form.
    l.vertexRecord.position = Vector4f(position.x, position.y, position.z, type == kRenderLightDirectional ? 0.0f : 1.0f);
    l.vertexRecord.spotDirection = Vector4f(0, 0, 1, 0);
    l.vertexRecord.color = l.finalColor;
    l.vertexRecord.range = range;
    // Attenuation is 25 / range squared, so the default range of 10 gives 0.25 and a range of 2.5
    // gives 4. The tests below compare against these numbers.
    l.vertexRecord.quadraticAttenuation = type == kRenderLightDirectional ? 0.0f : 25.0f / (range * range);
    l.vertexRecord.spotAngle = type == kRenderLightSpot ? 30.0f : -1.0f;
    l.vertexRecord.type = type;
    const float inf = std::numeric_limits<float>::infinity();
    // A directional light gets infinite extents, as it has no place in the scene. Other types get
    // a cube that reaches range from the position along each axis, which for a spot light is much
    // larger than its cone.
    l.bounds = type == kRenderLightDirectional ? AABB(Vector3f(0, 0, 0), Vector3f(inf, inf, inf)) : AABB(position, Vector3f(range, range, range));
    l.sphereRadius = range;
    l.screenRects[0] = Rectf(0, 0, 1, 1);
    l.screenRects[1] = Rectf(0, 0, 1, 1);
    return l;
}

// Builds a node with an axis-aligned box around center, no rotation or scale, and neither a
// lightmap nor a light probe. Its layer is 0 and its extraStreamID is 0 from the zeroing.
RenderNode MakeForwardTestNode(const Vector3f& center = Vector3f(0, 0, 0), const Vector3f& extent = Vector3f(0.5f, 0.5f, 0.5f))
{
    RenderNode node;
    std::memset(static_cast<void*>(&node), 0, sizeof(node));
    node.rendererData.m_TransformInfo.worldMatrix.SetTranslate(center);
    node.rendererData.m_TransformInfo.worldAABB = AABB(center, extent);
    node.rendererData.m_TransformInfo.localAABB = AABB(Vector3f(0, 0, 0), extent);
    // 0xFFFF means no lightmap. The zeroed value would be index 0, which is a real lightmap, and
    // the node would then count as lightmapped.
    node.rendererData.m_LightmapIndex.indices[0] = 0xFFFF;
    node.rendererData.m_LightmapIndex.indices[1] = 0xFFFF;
    // Zero would name the first probe, so the absence of a probe has to be written out.
    node.lightProbeIndex = -1;
    return node;
}

// Turns the entries of a block into letters by their place in the set: the light at index 0 is
// "A", index 1 is "B". Pixel lights come first, then vertex lights, so a light that is in both
// parts shows up twice. The block holds pointers into set.lights, so that vector must not grow
// between building the block and this call.
std::vector<std::string> BlockNames(const ForwardObjectLights& block, const RenderLightSet& set)
{
    std::vector<std::string> names;
    for (int i = 0; i < block.pixelLightCount + block.vertexLightCount; ++i)
        names.push_back(std::string(1, (char)('A' + (block.GetLights()[i] - set.lights.data()))));
    return names;
}

// Expected fade of a light with importance b that sits between a stronger light a and a weaker
// light c. It nears 0 as b drops to c and nears 1 as b rises to a. For 5, 4, 3 it is 1 / 2.001,
// about 0.4998; the 0.001 keeps the divisor above zero when a equals c.
float ClassificationPixelFade(float a, float b, float c) { return (b - c) / (a - c + 0.001f); }
}  // namespace

// Runs BuildForwardObjectLights once per table row and compares the whole outcome: pixel count,
// order of entries, both fades, main light and SH. Importances are given by the row and not
// computed, so the rows test the classification apart from the importance formula.
TEST(ForwardObjectLights, ClassificationFollowsTheTable)
{
    struct Case
    {
        const char* name;
        std::vector<int> types;        // light types of lights A, B, C...
        std::vector<int> modes;
        // Listed from high to low, the order in which the per-object lists arrive. Rows with
        // important lights use values raised by about 1000 and the not-important row values
        // lowered by 1000, so mode and importance agree.
        std::vector<float> importances;
        uint32_t flags;
        // The limit handed to the options, which is not the expected result: in the third row the
        // limit is 1 but two important lights stay per-pixel.
        int pixelLightCount;
        bool hasMainLight;
        int expectPixel;
        // Letters as BlockNames gives them. The first expectPixel entries are the pixel lights and
        // the rest are vertex lights; lights that went to the SH or became the main light do not
        // appear here.
        std::vector<std::string> expectEntries;
        float expectPixelFade;
        float expectVertexFade;
        bool expectMain;
        bool expectSHLights;           // SH differs from the ambient probe
    };
    // With a limit of 2, B (4) is the last pixel light, A (5) the one before it and C (3) the
    // first one past the limit.
    const float worked = ClassificationPixelFade(5, 4, 3);
    // Two rows need a closer look. With five lights and a limit of 0, A to D fill the four vertex
    // slots and E goes to the SH, so D (6) fades between C (7) and E (5). Without an additive
    // pass, A is the main light, the point light B becomes a vertex light, and the directional
    // light C is visible only through the changed SH.
    const Case cases[] = {
        {"worked case: the last automatic pixel light fades and is also the first vertex light",
         {kRenderLightPoint, kRenderLightPoint, kRenderLightPoint}, {0, 0, 0}, {5, 4, 3}, 0, 2, false, 2, {"A", "B", "B", "C"}, worked, 1.0f, false, false},
        {"an important light next to the boundary stops the fade", {kRenderLightPoint, kRenderLightPoint, kRenderLightPoint}, {1, 0, 0}, {1006, 5, 4}, 0, 2,
         false, 2, {"A", "B", "C"}, 1.0f, 1.0f, false, false},
        {"an important light past the limit stays per-pixel", {kRenderLightPoint, kRenderLightPoint, kRenderLightPoint}, {1, 1, 0}, {1010, 1005, 5}, 0, 1,
         false, 2, {"A", "B", "C"}, 1.0f, 1.0f, false, false},
        {"a not-important light is never per-pixel", {kRenderLightPoint, kRenderLightPoint}, {2, 2}, {-995, -996}, 0, 4, false, 0, {"A", "B"}, 1.0f,
         1.0f, false, false},
        {"the fifth non-pixel light goes to the SH", {kRenderLightPoint, kRenderLightPoint, kRenderLightPoint, kRenderLightPoint, kRenderLightPoint}, {0, 0, 0, 0, 0},
         {9, 8, 7, 6, 5}, 0, 0, false, 0, {"A", "B", "C", "D"}, 1.0f, ClassificationPixelFade(7, 6, 5), false, true},
        {"a lightmapped object gets no vertex or SH lights", {kRenderLightPoint, kRenderLightPoint, kRenderLightDirectional}, {0, 0, 0}, {9, 8, 7},
         kForwardLightLightmapped, 1, false, 1, {"A"}, 1.0f, 1.0f, false, false},
        {"only-directional: the main light alone", {kRenderLightDirectional, kRenderLightPoint, kRenderLightPoint}, {0, 0, 0}, {16, 8, 7},
         kForwardLightOnlyDirectional, 4, true, 0, {}, 1.0f, 1.0f, true, false},
        {"no additive pass: every other light is a vertex or SH light", {kRenderLightDirectional, kRenderLightPoint, kRenderLightDirectional},
         {0, 0, 0}, {16, 8, 7}, kForwardLightNoAddPass, 4, true, 0, {"B"}, 1.0f, 1.0f, true, true},
        {"vertex-lit object with eleven lights: the first eight", std::vector<int>(11, kRenderLightPoint), std::vector<int>(11, 0),
         {11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1}, kForwardLightVertexLit, 4, false, 0, {"A", "B", "C", "D", "E", "F", "G", "H"}, 1.0f, 1.0f,
         false, false},
    };
    for (const Case& c : cases)
    {
        RenderLightSet set;
        // The lights stand above the node at y = 3, 4, 5 and so on. The fifth one in the SH row is
        // at y = 7, still inside its range of 10, so it has something to add to the SH.
        for (size_t i = 0; i < c.types.size(); ++i)
            set.lights.push_back(MakeForwardTestLight((RenderLightType)c.types[i], c.modes[i], Vector3f(0, 3.0f + (float)i, 0)));
        set.hasMainLight = c.hasMainLight;
        std::vector<PerObjectLightEntry> entries;
        // The list index is also the index into set.lights, which keeps the letters in the order
        // of the importances.
        for (size_t i = 0; i < c.importances.size(); ++i)
            entries.push_back(PerObjectLightEntry{(int32_t)i, c.importances[i]});
        RenderNode node = MakeForwardTestNode();
        // The flag and the node's lightmap index have to tell the same story, so a lightmapped row
        // also gets a valid static index.
        if (c.flags & kForwardLightLightmapped)
            node.rendererData.m_LightmapIndex.indices[0] = 0;
        ForwardLightOptions options;
        options.flags = c.flags;
        options.pixelLightCount = c.pixelLightCount;
        // A nonzero ambient probe makes three outcomes distinct: SH equal to the probe (no lights
        // added), SH different from it (lights added) and zero SH (vertex-lit object).
        options.probeContext.ambientProbe.Get(0, 0) = 0.25f;
        dynamic_array<uint8_t> blocks(kMemTempJobAlloc);
        // Blocks lie one after another in a byte array, and building one can move the array. The
        // call therefore returns an offset, and a reference from GetForwardObjectLights should be
        // used up before the next build into the same array.
        const uint32_t offset = BuildForwardObjectLights(blocks, entries.data(), (int)entries.size(), set, node, false, options);
        const ForwardObjectLights& block = GetForwardObjectLights(blocks, offset);
        EXPECT_EQ(block.pixelLightCount, c.expectPixel) << c.name;
        EXPECT_EQ(BlockNames(block, set), c.expectEntries) << c.name;
        EXPECT_FLOAT_EQ(block.pixelFade, c.expectPixelFade) << c.name;
        EXPECT_FLOAT_EQ(block.vertexFade, c.expectVertexFade) << c.name;
        EXPECT_EQ(block.mainLight != nullptr, c.expectMain) << c.name;
        // Vertex-lit objects are expected to end up with zero SH and not with the ambient probe,
        // so they cannot share the comparison in the other branch.
        if (c.flags & kForwardLightVertexLit)
            EXPECT_EQ(block.sh, SphericalHarmonicsL2()) << c.name << ": vertex-lit objects have no SH";
        else
            EXPECT_EQ(!(block.sh == options.probeContext.ambientProbe), c.expectSHLights) << c.name;
    }
}

// Checks which light may take the main role when a cookie, a lightmap or the culling mask is
// involved. The node, options and byte array are reused, so each part first sets the fields it
// depends on.
TEST(ForwardObjectLights, MainLightRules)
{
    // A directional light with a cookie never becomes the main light: it is drawn per pixel.
    RenderLightSet set;
    set.lights.push_back(MakeForwardTestLight(kRenderLightDirectional));
    set.lights[0].hasCookie = true;
    const PerObjectLightEntry one[] = {{0, 1.0f}};
    RenderNode node = MakeForwardTestNode();
    ForwardLightOptions options;
    // One pixel slot is open, so the rejected main light has somewhere to go and shows up as the
    // single pixel light.
    options.pixelLightCount = 1;
    dynamic_array<uint8_t> blocks(kMemTempJobAlloc);
    const ForwardObjectLights& cookie = GetForwardObjectLights(blocks, BuildForwardObjectLights(blocks, one, 1, set, node, false, options));
    EXPECT_EQ(cookie.mainLight, nullptr);
    ASSERT_EQ(cookie.pixelLightCount, 1);
    ShaderPassContext context;
    RecordingGfxDevice device;
    // The cookie also decides the keyword: the additive pass must choose the directional cookie
    // variant in place of the plain directional one.
    SetupForwardAddLight(*cookie.GetLights()[0], 1.0f, device, context, LightTextureBinding(), LightTextureBinding());
    EXPECT_TRUE(context.keywords.IsEnabled(kKeywordDirectionalCookie));
    EXPECT_FALSE(context.keywords.IsEnabled(kKeywordDirectional));

    // The main light of the set that is in no lightmap stays a lightmapped object's main light and
    // is classified once more (per pixel here); another light in no lightmap never becomes main.
    RenderLightSet main;
    // The flag marks lights[0] as the set's main light. Both lights are directional, so either
    // could in principle be picked for an object.
    main.hasMainLight = true;
    main.lights.push_back(MakeForwardTestLight(kRenderLightDirectional));
    main.lights.push_back(MakeForwardTestLight(kRenderLightDirectional));
    const PerObjectLightEntry two[] = {{0, 16.0f}, {1, 1.0f}};
    node.rendererData.m_LightmapIndex.indices[0] = 3;
    options.flags = kForwardLightLightmapped;
    options.pixelLightCount = 4;
    const ForwardObjectLights& lm = GetForwardObjectLights(blocks, BuildForwardObjectLights(blocks, two, 2, main, node, false, options));
    EXPECT_EQ(lm.mainLight, &main.lights[0]);
    // A is listed although it is already the main light, and B is listed beside it. Both fit under
    // the limit of 4.
    EXPECT_EQ(BlockNames(lm, main), (std::vector<std::string>{"A", "B"}));

    // A light whose culling mask misses the node's layer is not the main light.
    main.lights[0].cullingMask = ~(1u << 5);
    node.layer = 5;
    node.rendererData.m_LightmapIndex.indices[0] = 0xFFFF;
    options.flags = 0;
    // Passing two + 1 with a count of 1 leaves just the entry of light 1, the list a node gets
    // after culling has removed light 0. The set still says that it has a main light, so the
    // choice has to follow the node's list or mask and not that flag alone.
    const ForwardObjectLights& masked = GetForwardObjectLights(blocks, BuildForwardObjectLights(blocks, two + 1, 1, main, node, false, options));
    EXPECT_EQ(masked.mainLight, &main.lights[1]) << "the other directional light takes its place";
}

// Builds three blocks from the same entries, two that drop offscreen lights and one that keeps
// them, and checks that comparison goes by content.
TEST(ForwardObjectLights, DroppedOffscreenLightsAndBlockComparison)
{
    RenderLightSet set;
    for (int i = 0; i < 3; ++i)
        set.lights.push_back(MakeForwardTestLight(kRenderLightPoint));
    set.lights[1].offscreen = true;
    const PerObjectLightEntry entries[] = {{0, 3.0f}, {1, 2.0f}, {2, 1.0f}};
    RenderNode node = MakeForwardTestNode();
    ForwardLightOptions options;
    // A limit of 0 makes the three automatic lights vertex lights, so no pixel fade plays a part
    // here.
    options.pixelLightCount = 0;
    dynamic_array<uint8_t> blocks(kMemTempJobAlloc);
    // The argument after node asks for offscreen lights to be left out. With it, B is missing from
    // the block; without it, the list stays A, B, C.
    const uint32_t a = BuildForwardObjectLights(blocks, entries, 3, set, node, true, options);
    const uint32_t b = BuildForwardObjectLights(blocks, entries, 3, set, node, false, options);
    // Same input as the first block but at another offset. The two must compare equal, which a
    // comparison of addresses or offsets would not give.
    const uint32_t c = BuildForwardObjectLights(blocks, entries, 3, set, node, true, options);
    EXPECT_EQ(BlockNames(GetForwardObjectLights(blocks, a), set), (std::vector<std::string>{"A", "C"}));
    EXPECT_EQ(BlockNames(GetForwardObjectLights(blocks, b), set), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_TRUE(CompareForwardObjectLights(GetForwardObjectLights(blocks, a), GetForwardObjectLights(blocks, c)));
    EXPECT_FALSE(CompareForwardObjectLights(GetForwardObjectLights(blocks, a), GetForwardObjectLights(blocks, b)));
}

// Follows a run of four objects through build and share, then adds a fifth. Sharing looks back one
// block only, which suits neighbouring objects with the same lights.
TEST(ForwardObjectLights, ObjectsLitAlikeShareTheirPredecessorsBlock)
{
    RenderLightSet set;
    for (int i = 0; i < 3; ++i)
        set.lights.push_back(MakeForwardTestLight(kRenderLightPoint));
    const PerObjectLightEntry entries[] = {{0, 3.0f}, {1, 2.0f}, {2, 1.0f}};
    RenderNode node = MakeForwardTestNode();
    ForwardLightOptions options;
    options.pixelLightCount = 1;
    dynamic_array<uint8_t> blocks(kMemTempJobAlloc);
    // The first object has no predecessor, and this value says so. Offset 0 could not serve for
    // that, because it is the valid offset of the first block.
    uint32_t last = kNoForwardObjectLights;
    uint32_t offsets[4];
    // Same lights twice, then a different list (two lights), then that list again.
    const int counts[4] = {3, 3, 2, 2};
    // Each block is built at the end of the array and then compared with the one used last. The
    // offsets go 0, 0, x, x: the second and fourth builds equal their predecessor, so its offset
    // is returned and the fresh copy is taken off again. Carrying the result in last is what lets
    // a longer run keep sharing one block.
    for (int i = 0; i < 4; ++i)
        last = offsets[i] = ShareForwardObjectLights(blocks, BuildForwardObjectLights(blocks, entries, counts[i], set, node, false, options), last);
    EXPECT_EQ(offsets[0], 0u);
    EXPECT_EQ(offsets[1], offsets[0]) << "an equal block is shared";
    EXPECT_NE(offsets[2], offsets[0]);
    EXPECT_EQ(offsets[3], offsets[2]);
    // The array must end right behind the block at offsets[2]. A copy left over from the fourth
    // build would make it longer.
    EXPECT_EQ(blocks.size(), (size_t)offsets[2] + GetForwardObjectLights(blocks, offsets[2]).GetByteSize()) << "shared blocks are not kept twice";
    EXPECT_EQ(BlockNames(GetForwardObjectLights(blocks, offsets[1]), set), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(BlockNames(GetForwardObjectLights(blocks, offsets[3]), set), (std::vector<std::string>{"A", "B"}));
    // A block after a different one is never merged with an older one.
    const uint32_t again = ShareForwardObjectLights(blocks, BuildForwardObjectLights(blocks, entries, 3, set, node, false, options), offsets[3]);
    // This list equals the block at offset 0, but its predecessor is the two-light block. It must
    // get a new block behind that one.
    EXPECT_GT(again, offsets[3]);
    EXPECT_EQ(BlockNames(GetForwardObjectLights(blocks, again), set), (std::vector<std::string>{"A", "B", "C"}));
}

// Sends three records to the eight vertex light slots and reads the values back from the recording
// device.
TEST(ForwardObjectLights, VertexLightParamsFillTheUnusedSlots)
{
    RecordingGfxDevice device;
    ShaderPassContext context;
    VertexLightRecord records[3];
    for (int i = 0; i < 3; ++i)
    {
        // Only the middle record is a spot light, which is enough to require the spot keyword for
        // the whole set.
        RenderLight l = MakeForwardTestLight(i == 1 ? kRenderLightSpot : kRenderLightPoint, 0, Vector3f((float)i, 0, 0));
        records[i] = l.vertexRecord;
    }
    SetupVertexLightParams(3, records, device, context);
    const BuiltinShaderParamValues& values = device.GetBuiltinParamValues();
    // The slots of one array have consecutive indices, so slot i is found at the index of slot 0
    // plus i.
    const int color0 = BuiltinVectorIndex("qorva_LightColor0");
    const int position0 = BuiltinVectorIndex("qorva_LightPosition0");
    for (int i = 3; i < 8; ++i)
    {
        const float* c = values.GetVectorParam(color0 + i);
        const float* p = values.GetVectorParam(position0 + i);
        // Unused slots get black and a direction along z with w = 0. A shader that loops over more
        // slots than there are lights then adds nothing.
        EXPECT_EQ(std::vector<float>(c, c + 4), (std::vector<float>{0, 0, 0, 0})) << "slot " << i;
        EXPECT_EQ(std::vector<float>(p, p + 4), (std::vector<float>{0, 0, 1, 0})) << "slot " << i;
    }
    const float* params = values.GetVectorParam(BuiltinVectorIndex("qorva_VertexLightParams"));
    // The first component is the number of records, here 3.
    EXPECT_EQ(std::vector<float>(params, params + 4), (std::vector<float>{3, 0, 1, 0}));
    EXPECT_TRUE(context.keywords.IsEnabled(kKeywordSpot)) << "one record is a spot light";
    EXPECT_FALSE(context.keywords.IsEnabled(kKeywordPoint));
    // Spot attenuation: cos of half the angle and the reciprocal of the inner-outer difference.
    const float* atten = values.GetVectorParam(BuiltinVectorIndex("qorva_LightAtten0") + 1);
    // The full cone angle in radians, 30 degrees or about 0.5236.
    const float t = 30.0f / 360.0f * 2.0f * 3.14159265f;
    EXPECT_NEAR(atten[0], std::cos(t / 2), 1e-6f);
    // The inner cone is half as wide as the outer one: cos(7.5 degrees) - cos(15 degrees) is about
    // 0.0255, and its reciprocal about 39.19. Dividing by so small a difference enlarges rounding
    // errors, hence the wider tolerance than for the cosine.
    EXPECT_NEAR(atten[1], 1.0f / (std::cos(t / 4) - std::cos(t / 2)), 1e-3f);
    EXPECT_FLOAT_EQ(atten[2], 25.0f / 100.0f);
    EXPECT_FLOAT_EQ(atten[3], 100.0f);
}

// Sets up the base pass twice on one device and one context: first with a main light and a vertex
// light, then with no lights, to show which values are reset and which are left alone.
TEST(ForwardObjectLights, BasePassValuesOfTheMainAndVertexLights)
{
    RenderLightSet set;
    set.hasMainLight = true;
    set.lights.push_back(MakeForwardTestLight(kRenderLightDirectional));
    set.lights[0].forward = Vector3f(0, -1, 0);
    // Range 2.5 gives an attenuation of 25 / 6.25 = 4, a value that cannot be mistaken for the 1
    // expected in unused slots.
    set.lights.push_back(MakeForwardTestLight(kRenderLightPoint, 0, Vector3f(1, 2, 3), 2.5f));
    const PerObjectLightEntry entries[] = {{0, 16.0f}, {1, 1.0f}};
    RenderNode node = MakeForwardTestNode();
    ForwardLightOptions options;
    dynamic_array<uint8_t> blocks(kMemTempJobAlloc);
    const ForwardObjectLights& block = GetForwardObjectLights(blocks, BuildForwardObjectLights(blocks, entries, 2, set, node, false, options));
    RecordingGfxDevice device;
    ShaderPassContext context;
    // Switched on beforehand so that the test can see the main light's setup turn it off again.
    context.keywords.Enable(kKeywordPoint);
    SetupForwardBaseLights(block, device, context, LightTextureBinding(), LightTextureBinding());
    const BuiltinShaderParamValues& v = device.GetBuiltinParamValues();
    const float* pos = v.GetVectorParam(BuiltinVectorIndex("_WorldSpaceLightPos0"));
    // The shader wants the direction towards the light, so forward (0, -1, 0) arrives negated as
    // (0, 1, 0), with w = 0 for a directional light.
    EXPECT_EQ(std::vector<float>(pos, pos + 4), (std::vector<float>{0, 1, 0, 0}));
    const float* color = v.GetVectorParam(BuiltinVectorIndex("_LightColor0"));
    EXPECT_EQ(std::vector<float>(color, color + 4), (std::vector<float>{1, 0.5f, 0.25f, 1}));
    EXPECT_TRUE(context.keywords.IsEnabled(kKeywordDirectional));
    EXPECT_FALSE(context.keywords.IsEnabled(kKeywordPoint));
    EXPECT_TRUE(context.keywords.IsEnabled(kKeywordVertexLightOn));
    const float* x = v.GetVectorParam(BuiltinVectorIndex("qorva_4LightPosX0"));
    const float* atten = v.GetVectorParam(BuiltinVectorIndex("qorva_4LightAtten0"));
    // One vector holds the x coordinates of four vertex lights. The point light at x = 1 fills the
    // first component and the three free slots stay 0.
    EXPECT_EQ(std::vector<float>(x, x + 4), (std::vector<float>{1, 0, 0, 0}));
    EXPECT_EQ(std::vector<float>(atten, atten + 4), (std::vector<float>{4, 1, 1, 1})) << "25 / range squared, unused slots 1";
    const float* vertexColor = v.GetVectorParam(BuiltinVectorIndex("qorva_LightColor0"));
    EXPECT_EQ(std::vector<float>(vertexColor, vertexColor + 4), (std::vector<float>{1, 0.5f, 0.25f, 1}));

    // Without a main light both main values are zero and the light keywords stay as they were.
    RenderLightSet none;
    none.lights.push_back(MakeForwardTestLight(kRenderLightPoint, 0, Vector3f(1, 2, 3), 2.5f));
    // A count of 0 means that no entry is read, so the pointer passed along does not matter. The
    // set has no main light either.
    const ForwardObjectLights& unlit = GetForwardObjectLights(blocks, BuildForwardObjectLights(blocks, entries + 1, 0, none, node, false, options));
    // Switched on just before the call, to prove that a pass without a main light does not touch
    // the light keywords.
    context.keywords.Enable(kKeywordSpot);
    SetupForwardBaseLights(unlit, device, context, LightTextureBinding(), LightTextureBinding());
    // pos and color point into the device's own parameter storage, so they show the values of the
    // second setup without being fetched again.
    EXPECT_EQ(std::vector<float>(pos, pos + 4), (std::vector<float>{0, 0, 0, 0}));
    EXPECT_EQ(std::vector<float>(color, color + 4), (std::vector<float>{0, 0, 0, 0}));
    EXPECT_TRUE(context.keywords.IsEnabled(kKeywordSpot));
    EXPECT_FALSE(context.keywords.IsEnabled(kKeywordVertexLightOn));
}

// ---------------------------------------------------------------------------------------------
// Per-object state

namespace
{
// The value a shader computes from the seven packed vectors at normal n.
Vector3f EvaluatePackedSH(const PackedSH& p, const Vector3f& n)
{
    float out[3];
    for (int c = 0; c < 3; ++c)
    {
        // Vectors 0 to 2 hold the linear terms of red, green and blue with the constant in w.
        // Vectors 3 to 5 hold four of the quadratic terms for the same channels.
        const Vector4f& a = p.values[c];
        const Vector4f& b = p.values[3 + c];
        const float x1 = a.x * n.x + a.y * n.y + a.z * n.z + a.w;
        const float x2 = b.x * (n.x * n.y) + b.y * (n.y * n.z) + b.z * (n.z * n.z) + b.w * (n.z * n.x);
        // The remaining quadratic term, x squared minus y squared, shares vector 6 among the three
        // channels, so the channel selects the component.
        const float c3 = c == 0 ? p.values[6].x : (c == 1 ? p.values[6].y : p.values[6].z);
        out[c] = x1 + x2 + c3 * (n.x * n.x - n.y * n.y);
    }
    return Vector3f(out[0], out[1], out[2]);
}

// Makes the recording device current for the thread during a test. The destructor body runs before
// the members are destroyed, so the thread lets go of the device while it still exists.
struct StateTrackerFixture
{
    RecordingGfxDevice device;
    RenderNodeQueue queue{kMemTempJobAlloc};
    StateTrackerFixture() { SetGfxDeviceForCurrentThread(&device); }
    ~StateTrackerFixture() { SetGfxDeviceForCurrentThread(nullptr); }
};
}  // namespace

// Projects a directional light into the SH, packs the result and evaluates it at a normal, then
// compares with values stored in a data file. An error in the projection or in the packing shows
// up here, since the expected numbers do not come from the engine.
TEST(PerObjectShaderState, DirectionalLightInSHMatchesTheIndependentProjection)
{
    std::ifstream in(std::string(QORVA_SOURCE_DIR) + "/Runtime/Rendering/Tests/Data/sh_light_values.txt");
    ASSERT_TRUE(in.good());
    int cases = 0;
    std::string line;
    while (std::getline(in, line))
    {
        std::istringstream s(line);
        // Layout of a line: direction towards the light (0 to 2), light colour (3 to 5), normal (6
        // to 8) and expected result (9 to 11).
        float v[12];
        for (float& x : v)
            s >> x;
        RenderLight light = MakeForwardTestLight(kRenderLightDirectional);
        light.forward = Vector3f(-v[0], -v[1], -v[2]);  // the light arrives from -forward
        light.shColor = ColorRGBAf(v[3], v[4], v[5], 1);
        SphericalHarmonicsL2 sh;
        AddLightToSH(AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)), light, sh, 1.0f);
        const Vector3f e = EvaluatePackedSH(PackSHCoefficients(sh.sh), Vector3f(v[6], v[7], v[8]));
        EXPECT_NEAR(e.x, v[9], 2e-5f) << line;
        EXPECT_NEAR(e.y, v[10], 2e-5f) << line;
        EXPECT_NEAR(e.z, v[11], 2e-5f) << line;
        ++cases;
    }
    // Guards against a shortened or empty file, for which the loop would otherwise pass without
    // comparing anything.
    EXPECT_EQ(cases, 64);
}

// Feeds a sequence of fades to the state tracker and looks at the batcher's pending properties
// after each one. A step that sends nothing lets the current batch go on, so the order of the
// steps is part of the test.
TEST(PerObjectShaderState, LODFadeBreaksBatchesOnlyOnRealChanges)
{
    StateTrackerFixture f;
    RenderNodeBatcher batcher(nullptr, f.queue, false, false);
    BuiltinValueWriter writer(f.device, batcher);
    LODFadeState state(writer);
    const int index = BuiltinVectorIndex("qorva_LODFade");
    struct Step
    {
        float fade;
        bool sends;
    };
    // 0.50 and 0.51 share the 1/16 step; 0.57 does not; negative values compare within 1e-6.
    const Step steps[] = {{0.50f, true}, {0.51f, false}, {0.57f, true}, {-0.25f, true}, {-0.2500005f, false}, {-0.26f, true}, {0.0f, true}, {0.0f, false}};
    for (const Step& step : steps)
    {
        // Emptied before each update, so anything found afterwards was written by this step.
        batcher.GetPendingProperties().Clear(false);
        state.Update(step.fade);
        EXPECT_EQ(!batcher.GetPendingProperties().IsEmpty(), step.sends) << step.fade;
    }
    state.Update(0.57f);
    const float* v = f.device.GetBuiltinParamValues().GetVectorParam(index);
    EXPECT_FLOAT_EQ(v[0], 0.57f);
    // The second component is the fade cut down to sixteenths: 0.57 * 16 = 9.12 gives 9/16, while
    // the first component keeps the exact value.
    EXPECT_FLOAT_EQ(v[1], 9.0f / 16.0f);
    ShaderPassContext context;
    SetLODFade(f.device, context, -0.99f);
    EXPECT_TRUE(context.keywords.IsEnabled(kKeywordLODFadePercentage));
    // For a negative fade the step comes from the magnitude and is cut, not rounded: 0.99 * 16 =
    // 15.84 gives 15/16.
    EXPECT_FLOAT_EQ(f.device.GetBuiltinParamValues().GetVectorParam(index)[1], 15.0f / 16.0f);
    // The two fade keywords exclude each other, so choosing crossfade has to switch percentage
    // off.
    SetLODFadeKeyword(context, 1);
    EXPECT_TRUE(context.keywords.IsEnabled(kKeywordLODFadeCrossfade));
    EXPECT_FALSE(context.keywords.IsEnabled(kKeywordLODFadePercentage));
}

// Covers two things: the keywords chosen for a pair of static and dynamic lightmap indices, and
// the tracker that sends the scale and offset of a node.
TEST(PerObjectShaderState, LightmapKeywordsAndScaleOffsets)
{
    StateTrackerFixture f;
    struct Case
    {
        // Static and dynamic lightmap index. 0xFFFF and 0xFFFE both stand for no usable lightmap,
        // as the first, second and fourth rows show.
        uint16_t s, d;
        int legacy, directional;
        std::vector<int> on, off;
    };
    // In the first row the directional mode is set but has no effect without a static lightmap. In
    // the second, dynamic index 5 is past the single entry and still switches the dynamic keyword
    // on. In the last, legacy mode 2 keeps both directional keywords off although the directional
    // mode is 2.
    const Case cases[] = {
        {0xFFFF, 0xFFFF, 0, 1, {kKeywordLightmapOff}, {kKeywordLightmapOn, kKeywordDirLightmapCombined, kKeywordDirLightmapSeparate}},
        {0xFFFE, 5, 0, 0, {kKeywordLightmapOff, kKeywordDynamicLightmapOn}, {kKeywordLightmapOn, kKeywordDynamicLightmapOff}},
        {2, 0xFFFF, 0, 1, {kKeywordLightmapOn, kKeywordDirLightmapCombined, kKeywordDynamicLightmapOff},
         {kKeywordLightmapOff, kKeywordDynamicLightmapOn}},
        {2, 0xFFFE, 0, 2, {kKeywordLightmapOn, kKeywordDirLightmapSeparate, kKeywordDynamicLightmapOff}, {kKeywordDirLightmapCombined}},
        {2, 1, 2, 2, {kKeywordLightmapOn, kKeywordDynamicLightmapOn}, {kKeywordDirLightmapSeparate, kKeywordDirLightmapCombined}},
    };
    const LightmapTextureSet statics[3] = {{11, 12}, {13, 14}, {15, 16}};
    const DynamicLightmapTextureSet dynamics[1] = {{21, 22, 23}};
    for (const Case& c : cases)
    {
        SharedLightmapData data;
        data.legacyMode = c.legacy;
        data.directionalMode = c.directional;
        data.staticLightmaps = statics;
        data.staticCount = 3;
        data.dynamicLightmaps = dynamics;
        data.dynamicCount = 1;
        // A new context per row, so that keywords of the row before cannot satisfy or spoil the
        // checks.
        ShaderPassContext context;
        // Both indices travel in one 32-bit value, static in the low half and dynamic in the high
        // half: static 2 with dynamic 1 becomes 0x00010002.
        SetLightmapKeywordsAndTextures(f.device, data, (uint32_t)c.s | ((uint32_t)c.d << 16), context);
        for (int k : c.on)
            EXPECT_TRUE(context.keywords.IsEnabled(k)) << c.s << "/" << c.d << " keyword " << k;
        for (int k : c.off)
            EXPECT_FALSE(context.keywords.IsEnabled(k)) << c.s << "/" << c.d << " keyword " << k;
    }
    // Static index 2 bound its textures; dynamic index 5 past the count bound the zero entry.
    EXPECT_EQ(f.device.GetBuiltinParamValues().GetTexEnvParam(BuiltinTexEnvIndex("qorva_Lightmap")).textureID, 15u);

    RenderNodeBatcher batcher(nullptr, f.queue, false, false);
    BuiltinValueWriter writer(f.device, batcher);
    LightmapScaleOffsetState state(writer);
    RenderNode plain = MakeForwardTestNode();
    RenderNode mapped = MakeForwardTestNode();
    mapped.rendererData.m_LightmapIndex.indices[0] = 1;
    mapped.rendererData.m_LightmapST[0] = Vector4f(0.5f, 0.5f, 0.25f, 0);
    // The node's own scale and offset are zero from the zeroing, yet nothing is sent. A node
    // without a lightmap stands for the identity (1, 1, 0, 0), which is where the tracker starts.
    state.Update(plain);
    EXPECT_TRUE(batcher.GetPendingProperties().IsEmpty()) << "identity is already set";
    state.Update(mapped);
    // Points into the device's storage, so the same pointer shows the result of the next update
    // further down.
    const float* st = f.device.GetBuiltinParamValues().GetVectorParam(BuiltinVectorIndex("qorva_LightmapST"));
    EXPECT_EQ(std::vector<float>(st, st + 4), (std::vector<float>{0.5f, 0.5f, 0.25f, 0}));
    // The node keeps its lightmap index and scale; only the extra stream changes, and that alone
    // must bring back the identity.
    mapped.extraStreamID = 3;
    state.Update(mapped);
    EXPECT_EQ(std::vector<float>(st, st + 4), (std::vector<float>{1, 1, 0, 0})) << "an extra stream uses identity";
}

// Assigns a 2D texture, a cubemap and then no texture to a cubemap slot, and expects exactly one
// logged error, from the first assignment.
TEST(PerObjectShaderState, TextureSlotOfAnotherDimensionLogsTheError)
{
    std::vector<std::string> errors;
    BuiltinTexEnvValue slot{0, 0, kTexDimCUBE, -1};
    // The sink is a plain function pointer and cannot carry state. A local class may not have
    // static data members, so the lines live in a static variable inside Lines().
    struct Capture
    {
        static bool Sink(LogType, const char* format, va_list args)
        {
            char text[512];
            va_list copy;
            // Formatting uses up an argument list. Working on a copy leaves the caller's list
            // intact for whoever reads it next.
            va_copy(copy, args);
            // Longer messages are cut to 511 characters plus the terminator, which leaves ample
            // room for the text searched for below.
            std::vsnprintf(text, sizeof(text), format, copy);
            va_end(copy);
            Lines().push_back(text);
            return true;
        }
        static std::vector<std::string>& Lines()
        {
            static std::vector<std::string> lines;
            return lines;
        }
    };
    AddLogSink(Capture::Sink);
    // The list outlives the test body, so lines from an earlier run in the same process would
    // otherwise be counted.
    Capture::Lines().clear();
    SetTexturePropertyAndCheckDimension(slot, 7, kTexDim2D, "qorva_SpecCube0");
    SetTexturePropertyAndCheckDimension(slot, 8, kTexDimCUBE, "qorva_SpecCube0");
    // Texture 0 with dimension 0 clears the slot. That must not count as a mismatch, although 0 is
    // not the cubemap dimension.
    SetTexturePropertyAndCheckDimension(slot, 0, 0, "qorva_SpecCube0");
    bool found = false;
    int count = 0;
    // The sink may also receive messages that have nothing to do with this test, so only those
    // about dimensions are counted.
    for (const std::string& l : Capture::Lines())
        if (l.find("Dimensions must match") != std::string::npos)
        {
            ++count;
            found = l.find("Error assigning 2D texture to cubemap texture property 'qorva_SpecCube0': Dimensions must match") != std::string::npos;
        }
    EXPECT_TRUE(found);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(slot.textureID, 0u);
}

// ---------------------------------------------------------------------------------------------
// Per-object light lists

namespace
{
// Independent forms of the light tests: a point light touches a node when the sphere reaches the
// box; a spot light when the box is neither wholly outside the light's box nor wholly outside
// one side of its pyramid (corners in the light's clip space).
bool BruteForceTouches(const RenderLight& light, int group, const RenderNode& node)
{
    const AABB& box = node.rendererData.m_TransformInfo.worldAABB;
    if (group == kLightGroupDirectional)
        return true;
    const Vector3f mn = box.GetMin(), mx = box.GetMax();
    if (group == kLightGroupPoint || group == kLightGroupOffscreenPoint)
    {
        // Clamping the light's position to the box gives the point of the box nearest to the
        // light. With the light at x = 5 and a box from 0 to 1 that is x = 1, a distance of 4; a
        // light inside the box is its own nearest point, at distance 0.
        const Vector3f q(std::max(mn.x, std::min(light.position.x, mx.x)), std::max(mn.y, std::min(light.position.y, mx.y)),
                         std::max(mn.z, std::min(light.position.z, mx.z)));
        const Vector3f d = q - light.position;
        // Compares squares to avoid a root. A sphere that just touches the box counts as reaching
        // it.
        return d.x * d.x + d.y * d.y + d.z * d.z <= light.range * light.range;
    }
    const Vector3f lmn = light.bounds.GetMin(), lmx = light.bounds.GetMax();
    // Strict comparisons: a box that only shares a face with the light's bounds is outside, unlike
    // the point light case above.
    if (!(mn.x < lmx.x && mx.x > lmn.x && mn.y < lmx.y && mx.y > lmn.y && mn.z < lmx.z && mx.z > lmn.z))
        return false;
    // Light space: the light looks down +z from the origin; the pyramid is |x|, |y| <= z / cot,
    // near <= z <= range.
    const float nearZ = std::max(light.range * 0.00001f, 0.0001f);
    // Counts the corners beyond each of the six planes: right, left, top, bottom, near and far.
    int outside[6] = {0, 0, 0, 0, 0, 0};
    for (int i = 0; i < 8; ++i)
    {
        // The three bits of i pick minimum or maximum per axis. For i = 5, binary 101, the corner
        // is maximum x, minimum y, maximum z.
        const Vector3f c((i & 1) ? mx.x : mn.x, (i & 2) ? mx.y : mn.y, (i & 4) ? mx.z : mn.z);
        const Vector3f p = light.worldToLocal.MultiplyPoint3(c);
        // Half the width of the pyramid at the corner's depth. With a cotangent of 3.732, a depth
        // of 10 gives about 2.68.
        const float s = p.z / light.spotCotangent;
        outside[0] += p.x > s;
        outside[1] += p.x < -s;
        outside[2] += p.y > s;
        outside[3] += p.y < -s;
        outside[4] += p.z < nearZ;
        outside[5] += p.z > light.range;
    }
    // The node is rejected only if its eight corners are beyond the same plane. A box near an edge
    // can pass without truly meeting the pyramid; the expected lists include such nodes, so the
    // tested code has to be equally generous.
    for (int k = 0; k < 6; ++k)
        if (outside[k] == 8)
            return false;
    return true;
}

// Ties the job system to a scope. With 0 workers none is created, and the destructor asks whether
// one exists, so both settings use the same code.
struct LightListJobs
{
    explicit LightListJobs(int workers)
    {
        if (workers > 0)
            CreateJobSystem("Light List Jobs", "Light List Worker", workers);
    }
    ~LightListJobs()
    {
        if (JobSystemExists())
            DestroyJobSystem();
    }
};
}  // namespace

// Fills a scene with 700 random nodes and 20 random lights, lets the jobs build the lists and
// compares each node's list with a plain loop over the lights. It runs once without a job system
// and once with three workers, so splitting and joining the work is covered as well.
TEST(ObjectLightLists, EqualABruteForceLoopOnRandomScenes)
{
    for (int workers : {0, 3})
    {
        LightListJobs jobs(workers);
        // Fixed seeds make a failure repeatable, and each worker count gets its own scene.
        std::mt19937 rng(1234u + (unsigned)workers);
        std::uniform_real_distribution<float> pos(-20.0f, 20.0f), size(0.2f, 3.0f), range(1.0f, 12.0f), unit(0.0f, 1.0f);
        SharedRendererScene* scene = QORVA_NEW_ALIGNED(SharedRendererScene, kMemTempJobAlloc, 16)();
        const uint32_t nodeCount = 700;
        scene->queue.Resize(nodeCount);
        std::memset(static_cast<void*>(scene->queue.GetNodes()), 0, sizeof(RenderNode) * nodeCount);
        for (uint32_t i = 0; i < nodeCount; ++i)
        {
            RenderNode& node = scene->queue.GetNode(i);
            // C++ leaves open the order in which these arguments draw their numbers, so scenes can
            // differ between compilers. That does no harm, as the expected lists are computed from
            // the scene itself.
            node = MakeForwardTestNode(Vector3f(pos(rng), pos(rng), pos(rng)), Vector3f(size(rng), size(rng), size(rng)));
            node.layer = (int)(i % 3);
            if (i % 7 == 0)
                node.rendererData.m_LightmapIndex.indices[0] = 2;  // lightmapped: skips mixed lights
        }
        scene->queue.SetNodeCounts(nodeCount, 0);
        // Lights per group, in the order directional, spot, point, offscreen spot, offscreen
        // point. The lights are appended group by group in this same order, because groupCounts is
        // what divides the flat array into groups.
        const int counts[kLightGroupCount] = {2, 5, 6, 3, 4};
        for (int g = 0; g < kLightGroupCount; ++g)
        {
            scene->renderLights.groupCounts[g] = counts[g];
            for (int k = 0; k < counts[g]; ++k)
            {
                const RenderLightType type = g == 0 ? kRenderLightDirectional : ((g == 1 || g == 3) ? kRenderLightSpot : kRenderLightPoint);
                // Scales a number from 0 to 1 to a mode of 0, 1 or 2. The remainder catches a draw
                // that rounds up to exactly 1 and would give 3.
                const int mode = (int)(unit(rng) * 3.0f) % 3;
                RenderLight l = MakeForwardTestLight(type, mode, Vector3f(pos(rng), pos(rng), pos(rng)), range(rng));
                l.importanceBase = unit(rng) * 2.0f;
                l.bakingMode = (int)(unit(rng) * 3.0f) % 3;
                // About one light in five leaves out layer 1, which a third of the nodes use.
                l.cullingMask = unit(rng) < 0.2f ? ~2u : 0xFFFFFFFFu;
                l.offscreen = g >= 3;
                l.shadowType = unit(rng) < 0.5f ? 1 : 0;
                if (type == kRenderLightSpot)
                {
                    // Looking along a random axis: the light's local frame is a rotation about y.
                    const float angle = unit(rng) * 6.2831853f;
                    Matrix4x4f localToWorld;
                    localToWorld.SetIdentity();
                    // The X and Z axes of a rotation about y: at angle 0 they are the world axes,
                    // at 90 degrees the light looks along +x. Y is left as SetIdentity made it.
                    localToWorld.SetAxisX(Vector3f(std::cos(angle), 0, -std::sin(angle)));
                    localToWorld.SetAxisZ(Vector3f(std::sin(angle), 0, std::cos(angle)));
                    localToWorld.SetPosition(l.position);
                    // Replaces the translation from the helper, so that the brute-force test and
                    // the jobs see the rotated light.
                    Matrix4x4f::Invert_Full(localToWorld, l.worldToLocal);
                    l.forward = localToWorld.GetAxisZ();
                }
                scene->renderLights.lights.push_back(l);
            }
        }
        ScheduleObjectLightListJobs(1, *scene, false, false);
        // The lists are written by jobs, so they must not be read before the fence has completed.
        SyncFence(scene->perObjectLightsFence);
        // Entries of node i run from offset i to offset i + 1. The extra offset at the end gives
        // the last node its end, equal to the number of entries.
        ASSERT_EQ(scene->perObjectLightOffsets.size(), (size_t)nodeCount + 1) << "the closing offset is included";
        EXPECT_EQ((size_t)scene->perObjectLightOffsets[nodeCount], scene->perObjectLights.size());
        int touched = 0;
        for (uint32_t i = 0; i < nodeCount; ++i)
        {
            const RenderNode& node = scene->queue.GetNode(i);
            // Indices 0xFFFE and 0xFFFF are no real lightmaps, so nodes with them still receive
            // mixed lights.
            const bool skipMixed = node.rendererData.m_LightmapIndex.indices[0] < 0xFFFE;
            std::vector<std::pair<float, int>> expected;
            bool offscreen = false;
            int index = 0;
            // index runs on across the groups and so matches the position in the flat light array,
            // which is also what the entries store.
            for (int g = 0; g < kLightGroupCount; ++g)
                for (int k = 0; k < counts[g]; ++k, ++index)
                {
                    const RenderLight& l = scene->renderLights.lights[(size_t)index];
                    // A light is left out if it is mixed (baking mode 1) on a lightmapped node, if
                    // its mask misses the node's layer, or if it does not reach the box.
                    if ((skipMixed && l.bakingMode == 1) || (l.cullingMask & (1u << node.layer)) == 0 || !BruteForceTouches(l, g, node))
                        continue;
                    expected.push_back({ComputeLightImportance(l, node.rendererData.m_TransformInfo.worldAABB.GetCenter()), index});
                    offscreen |= g >= 3;
                }
            // An offset also carries a flag bit for offscreen lights. begin keeps it for the check
            // below and is masked when used as an index; end has it removed at once.
            const uint32_t begin = (uint32_t)scene->perObjectLightOffsets[i];
            const uint32_t end = (uint32_t)scene->perObjectLightOffsets[i + 1] & kObjectLightOffsetMask;
            std::set<int> got, want;
            std::vector<float> importances;
            for (uint32_t e = begin & kObjectLightOffsetMask; e < end; ++e)
            {
                got.insert(scene->perObjectLights[e].lightIndex);
                importances.push_back(scene->perObjectLights[e].importance);
            }
            for (const auto& p : expected)
                want.insert(p.second);
            // Sets compare which lights are present without regard to order, since lights of equal
            // importance may come in either order. The order is checked separately by importance.
            EXPECT_EQ(got, want) << "node " << i;
            // Read backwards the values must not fall, which means that they do not rise from
            // front to back. Ties are accepted.
            EXPECT_TRUE(std::is_sorted(importances.rbegin(), importances.rend())) << "node " << i << ": most important first";
            EXPECT_EQ((begin & kObjectLightOffsetHasOffscreen) != 0, offscreen) << "node " << i;
            // There are two directional lights, so a list with more than two entries must contain
            // a local one.
            touched += (int)want.size() > counts[0] ? 1 : 0;
        }
        // Without this, a scene whose local lights reach nothing would pass while testing very
        // little.
        EXPECT_GT(touched, 20) << "local lights reach a fair number of nodes";
        ReleaseSharedRendererScene(scene);
    }
}

// Checks that the render mode outranks intensity in the order of a list, and that scheduling with
// nothing to do leaves the arrays empty.
TEST(ObjectLightLists, ImportanceOrderAndEmptyInputs)
{
    RenderLightSet set;
    set.groupCounts[kLightGroupPoint] = 3;
    RenderLight important = MakeForwardTestLight(kRenderLightPoint, kRenderLightModeImportant, Vector3f(0, 1, 0));
    RenderLight bright = MakeForwardTestLight(kRenderLightPoint, kRenderLightModeAuto, Vector3f(0, 1, 0));
    // The three lights share position and range, so only mode and base importance can separate
    // them. The base is 50 here against 1 for the important light, which must win all the same.
    bright.importanceBase = 50.0f;
    RenderLight dim = MakeForwardTestLight(kRenderLightPoint, kRenderLightModeNotImportant, Vector3f(0, 1, 0));
    dim.importanceBase = 900.0f;
    // Added in the reverse of the expected order, so a list that was never sorted would fail.
    set.lights.push_back(dim);
    set.lights.push_back(bright);
    set.lights.push_back(important);
    dynamic_array<PerObjectLightEntry> out(kMemTempJobAlloc);
    const RenderNode node = MakeForwardTestNode();
    AddLightsForNode(set, node, 1u, false, out);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].lightIndex, 2) << "the important light sorts first";
    EXPECT_EQ(out[1].lightIndex, 1);
    EXPECT_EQ(out[2].lightIndex, 0) << "the not-important light sorts last despite its intensity";

    // Nodes without lights, or lights without nodes: nothing is scheduled, both arrays stay empty.
    SharedRendererScene* scene = QORVA_NEW_ALIGNED(SharedRendererScene, kMemTempJobAlloc, 16)();
    // The scene has neither nodes nor lights at this point; below it gets one node and still no
    // light.
    ScheduleObjectLightListJobs(1, *scene, false, false);
    EXPECT_TRUE(scene->perObjectLightOffsets.empty());
    scene->queue.Resize(1);
    scene->queue.GetNode(0) = MakeForwardTestNode();
    scene->queue.SetNodeCounts(1, 0);
    ScheduleObjectLightListJobs(1, *scene, false, false);
    EXPECT_TRUE(scene->perObjectLightOffsets.empty());
    EXPECT_TRUE(scene->perObjectLights.empty());
    scene->queue.Resize(0);
    scene->queue.SetNodeCounts(0, 0);
    ReleaseSharedRendererScene(scene);
}

// A probe index below 0 or past the arrays reads as a zero probe (and full visibility), for the
// interpolated sample and the explicit probe alike; a valid index reads its probe, the realtime
// probe scaled by the realtime weight.
TEST(LightProbeContextIndices, IndicesOutsideTheArraysReadTheZeroEntry)
{
    SphericalHarmonicsL2 baked[2], realtime[2];
    for (int p = 0; p < 2; ++p)
        for (int c = 0; c < SphericalHarmonicsL2::kCoefficientCount; ++c)
        {
            // Baked values go to channel 0 and realtime values to channel 1, so one result shows
            // both sources apart. Baked probe 0 starts at 1 and probe 1 at 11; the realtime probes
            // are 100 and 101 throughout.
            baked[p].Get(0, c) = float(1 + p * 10 + c);
            realtime[p].Get(1, c) = float(100 + p);
        }
    LightProbeOcclusion occlusion[2];
    // Both probes hold occlusion for baked light 3, the index asked for in the queries below.
    occlusion[0].m_BakedLightIndex = 3;
    occlusion[0].m_Occlusion = 0.25f;
    occlusion[1].m_BakedLightIndex = 3;
    occlusion[1].m_Occlusion = 0.75f;
    Tetrahedron cells[1] = {};
    cells[0].indices[0] = 0;
    cells[0].indices[1] = 1;
    cells[0].indices[2] = 7;   // past the probes
    cells[0].indices[3] = -1;  // an outer cell: three corners
    LightProbeSetData data;
    data.cells = cells;
    data.cellCount = 1;
    data.bakedSH = baked;
    data.probeCount = 2;
    data.realtimeSH = realtime;
    data.realtimeCount = 2;
    data.occlusion = occlusion;
    data.occlusionCount = 2;
    LightProbeContext context;
    // The last argument is the realtime weight, so a realtime value of 101 reads as 50.5. The
    // ambient probe is zero and adds nothing to the sums.
    context.Init(SphericalHarmonicsL2(), &data, 0.5f);

    SphericalHarmonicsL2 sh;
    // One index below the range, one equal to the number of probes and so the first past the end,
    // and one far beyond it.
    for (int index : {-1, 2, 1000})
    {
        context.GetExplicitProbeSH(index, sh);
        for (float v : sh.sh)
            EXPECT_EQ(0.0f, v) << "explicit probe " << index;
        // Outside the arrays, visibility reads as 1 while the SH reads as 0: a missing probe adds
        // no light and hides none.
        EXPECT_EQ(1.0f, context.GetExplicitProbeOcclusion(index, 3)) << index;
        LightProbeSample sample;
        sample.index = index;  // a cell index outside the cells
        sample.weights[0] = 1.0f;
        context.EvaluateSH(sample, sh);
        for (float v : sh.sh)
            EXPECT_EQ(0.0f, v) << "cell " << index;
        EXPECT_EQ(1.0f, context.GetProbeOcclusion(sample, 3)) << index;
    }
    context.GetExplicitProbeSH(1, sh);
    // Probe 1, coefficient 0: 1 + 1 * 10 + 0 = 11, without any scaling for the baked part.
    EXPECT_EQ(11.0f, sh.Get(0, 0));
    EXPECT_EQ(50.5f, sh.Get(1, 0));
    EXPECT_EQ(0.75f, context.GetExplicitProbeOcclusion(1, 3));
    // The cell's third corner is past the probes: it adds nothing, and counts as fully visible.
    LightProbeSample inside;
    inside.index = 0;
    // The weights of the three corners add up to 1. The last quarter belongs to the corner whose
    // probe index is 7.
    inside.weights[0] = 0.5f;
    inside.weights[1] = 0.25f;
    inside.weights[2] = 0.25f;
    context.EvaluateSH(inside, sh);
    // 0.5 * 1 + 0.25 * 11 = 3.25. The missing corner's quarter is lost and is not spread over the
    // other two.
    EXPECT_FLOAT_EQ(0.5f * 1.0f + 0.25f * 11.0f, sh.Get(0, 0));
    // 25 + 12.625 = 37.625, with the realtime weight of 0.5 applied to both probes.
    EXPECT_FLOAT_EQ(0.5f * 0.5f * 100.0f + 0.25f * 0.5f * 101.0f, sh.Get(1, 0));
    // 0.125 + 0.1875 + 0.25 = 0.5625. Here the missing corner does count, with full visibility for
    // its quarter.
    EXPECT_FLOAT_EQ(0.5f * 0.25f + 0.25f * 0.75f + 0.25f * 1.0f, context.GetProbeOcclusion(inside, 3));
}
