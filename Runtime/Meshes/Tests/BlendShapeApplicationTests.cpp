// Blend shapes applied on the processor, each case against the deltas added by hand here.
#include <gtest/gtest.h>

#include "Meshes/BlendShapeApplication.h"
#include "Meshes/BlendShapeData.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
// Vertices of position, normal, tangent (40 bytes); vertex v holds v + 1 in every position
// component, 0.5 in the normal's and 2 in the tangent's (w = -1).
const uint32_t kBlendVertexCount = 3;
// Ten floats of 4 bytes: position at byte 0, normal at 12, tangent with its w at 24. The stride
// and the two offsets in BlendLayout must change together with the array in BlendSourceVertices.
const uint32_t kBlendStride = 40;

std::vector<float> BlendSourceVertices()
{
    std::vector<float> v;
    for (uint32_t i = 0; i < kBlendVertexCount; ++i)
    {
        const float p = float(i + 1);
        const float one[10] = {p, p, p, 0.5f, 0.5f, 0.5f, 2, 2, 2, -1};
        v.insert(v.end(), one, one + 10);
    }
    return v;
}

// The offsets are filled in even when a flag is false, so the buffer really holds normals and
// tangents there. A case that turns a flag off therefore proves that the flag, not a missing
// offset, keeps those floats unchanged.
BlendShapeVertexLayout BlendLayout(bool normals = true, bool tangents = true)
{
    BlendShapeVertexLayout layout;
    layout.vertexCount = kBlendVertexCount;
    layout.stride = kBlendStride;
    layout.normalOffset = 12;
    layout.tangentOffset = 24;
    layout.hasNormals = normals;
    layout.hasTangents = tangents;
    return layout;
}

// Frame k moves vertex k % 3 by (k + 1) x (1, 10, 100) in position, (k + 1) x 0.1 in the normal and
// (k + 1) x 0.01 in the tangent; it names one more delta past the buffer (skipped).
struct BlendFrameSpec
{
    float fullWeight;
    bool normals = true;
    bool tangents = true;
};

struct BlendChannelSpec
{
    std::vector<BlendFrameSpec> frames;
};

// Frame numbers run on across channels instead of restarting, and the tests' lists of applied
// frames use these numbers. With one frame in channel 0 and two in channel 1, channel 0 starts at
// frame 0 and channel 1 at frame 1 with a count of 2.
BlendShapeData MakeBlendData(const std::vector<BlendChannelSpec>& channels)
{
    BlendShapeData data;
    uint32_t frameIndex = 0;
    for (const BlendChannelSpec& c : channels)
    {
        MeshBlendShapeChannel channel;
        channel.frameIndex = int32_t(frameIndex);
        channel.frameCount = int32_t(c.frames.size());
        data.channels.push_back(channel);
        for (const BlendFrameSpec& f : c.frames)
        {
            // Counts from 1 so that frame 0 moves something too, and so that each frame's deltas
            // differ in size from the others'.
            const float k = float(frameIndex + 1);
            MeshBlendShape shape;
            // Taken before the frame's deltas are pushed. Each frame adds two, so frame n starts
            // at delta 2n.
            shape.firstVertex = uint32_t(data.vertices.size());
            shape.vertexCount = 2;
            shape.hasNormals = f.normals;
            shape.hasTangents = f.tangents;
            BlendShapeVertex delta;
            delta.vertex = Vector3f(k, 10 * k, 100 * k);
            delta.normal = Vector3f(0.1f * k, 0.1f * k, 0.1f * k);
            delta.tangent = Vector3f(0.01f * k, 0.01f * k, 0.01f * k);
            delta.index = frameIndex % kBlendVertexCount;
            data.vertices.push_back(delta);
            // The same delta again for vertex 8 of a three-vertex buffer. AddFrameByHand leaves it
            // out, so the expected values hold only if the index is checked against the vertex
            // count.
            delta.index = kBlendVertexCount + 5;  // past the buffer
            data.vertices.push_back(delta);
            data.shapes.push_back(shape);
            data.fullWeights.push_back(f.fullWeight);
            ++frameIndex;
        }
    }
    return data;
}

// The source plus frame `frame` at strength s, written out.
void AddFrameByHand(std::vector<float>& v, uint32_t frame, float s, bool normals, bool tangents)
{
    const float k = float(frame + 1);
    // Ten floats a vertex, matching the 40-byte stride, and the same modulo as in MakeBlendData,
    // so both pick the same vertex for a frame.
    float* vertex = v.data() + 10 * (frame % kBlendVertexCount);
    vertex[0] += s * k, vertex[1] += s * 10 * k, vertex[2] += s * 100 * k;
    if (normals)
        for (int i = 3; i < 6; ++i)
            vertex[i] += s * 0.1f * k;
    // Tangents need the normals to move as well. The loop ends before float 9, the tangent's w,
    // which a blend shape has no delta for.
    if (normals && tangents)
        for (int i = 6; i < 9; ++i)
            vertex[i] += s * 0.01f * k;
}

std::vector<float> Apply(const BlendShapeData& data, const std::vector<float>& weights, const BlendShapeVertexLayout& layout)
{
    const std::vector<float> source = BlendSourceVertices();
    // Filled with a value that no case expects, so a float the call fails to write shows up as a
    // mismatch, even on vertices that no frame moves.
    std::vector<float> out(source.size(), -99.0f);
    ApplyBlendShapes(source.data(), layout, weights.data(), int(weights.size()), data, out.data());
    return out;
}

// Positions reach about 303 (vertex 2 moved by the whole of frame 2), where neighbouring floats
// lie about 0.00003 apart, so the tolerance leaves room for a few roundings. The size check leaves
// only this helper on failure, not the calling test.
void ExpectNearFloats(const std::vector<float>& expected, const std::vector<float>& actual, const std::string& what)
{
    ASSERT_EQ(expected.size(), actual.size()) << what;
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(expected[i], actual[i], 1e-4f) << what << " float " << i;
}
}  // namespace

// Below its first full weight a channel scales that frame alone: 25 of 50 gives 0.5. Between two
// frames it splits the strength: 90 between 50 and 100 gives t = 40 / 50, so frame 1 gets 0.2 and
// frame 2 gets 0.8.
TEST(BlendShapeApplication, ChannelWeightsPickAndInterpolateFrames)
{
    // Channel 0: one frame at full weight 100 (frame 0). Channel 1: frames at 50 and 100 (frames 1, 2).
    const BlendShapeData data = MakeBlendData({{{{100}}}, {{{50}, {100}}}});
    struct Case
    {
        const char* name;
        float w0, w1;
        std::vector<std::pair<uint32_t, float>> applied;  // frame, strength
    };
    const Case cases[] = {
        {"one frame at half its full weight", 50, 0, {{0, 0.5f}}},
        {"one frame at 1.5 times its full weight saturates", 150, 0, {{0, 1.0f}}},
        {"two frames between their full weights", 0, 75, {{1, 0.5f}, {2, 0.5f}}},
        {"below the first frame's full weight", 0, 25, {{1, 0.5f}}},
        {"exactly the first full weight", 0, 50, {{1, 1.0f}}},
        {"past the last frame's full weight", 0, 250, {{2, 1.0f}}},
        {"both channels", 20, 90, {{0, 0.2f}, {1, 0.2f}, {2, 0.8f}}},
        {"weights at 0.0001 are skipped", 0.0001f, 0.0001f, {}},
        {"negative weights are skipped", -50, -1, {}},
    };
    for (const Case& c : cases)
    {
        std::vector<float> expected = BlendSourceVertices();
        // The three frames move vertices 0, 1 and 2, so strength given to the wrong frame lands on
        // another vertex and cannot cancel out.
        for (const auto& [frame, strength] : c.applied)
            AddFrameByHand(expected, frame, strength, true, true);
        ExpectNearFloats(expected, Apply(data, {c.w0, c.w1}, BlendLayout()), c.name);
    }
}

// Tangents depend on normals as well as on their own flags: in the rows without frame normals or
// without buffer normals, both sides have tangents and still neither direction moves.
TEST(BlendShapeApplication, NormalsAndTangentsMoveOnlyWhereBothSidesHaveThem)
{
    struct Case
    {
        const char* name;
        bool frameNormals, frameTangents, bufferNormals, bufferTangents;
        bool movesNormals, movesTangents;
    };
    const Case cases[] = {
        {"everything", true, true, true, true, true, true},
        {"a frame without normals moves positions only", false, true, true, true, false, false},
        {"a frame without tangents", true, false, true, true, true, false},
        {"a buffer without normals", true, true, false, true, false, false},
        {"a buffer without tangents", true, true, true, false, true, false},
    };
    for (const Case& c : cases)
    {
        BlendFrameSpec frame{100};
        frame.normals = c.frameNormals;
        frame.tangents = c.frameTangents;
        const BlendShapeData data = MakeBlendData({{{frame}}});
        std::vector<float> expected = BlendSourceVertices();
        AddFrameByHand(expected, 0, 1.0f, c.movesNormals, c.movesTangents);
        const std::vector<float> actual = Apply(data, {100}, BlendLayout(c.bufferNormals, c.bufferTangents));
        ExpectNearFloats(expected, actual, c.name);
        // Float 9 is the w of vertex 0, the one vertex that frame 0 moves. It is compared exactly
        // because nothing may be added to it.
        EXPECT_EQ(-1.0f, actual[9]) << c.name << ": the tangent's w is untouched";
    }
}

// The strength comes from a division by a full weight or by the gap between two of them. A zero
// there would put infinities or NaNs into the vertices, so such a frame or pair has to add
// nothing.
TEST(BlendShapeApplication, FramesWithoutPositiveWidthsAreSkipped)
{
    struct Case
    {
        const char* name;
        std::vector<BlendFrameSpec> frames;
        float weight;
        std::vector<std::pair<uint32_t, float>> applied;
    };
    const Case cases[] = {
        {"a full weight of zero", {{0}}, 10, {}},
        {"a negative full weight", {{-20}}, 10, {}},
        {"two frames at one full weight: no width between them", {{50}, {50}}, 50, {}},
        // w = 90: the first j with w <= f[j + 1] is j = 1 (40 to 100), t = 50 / 60.
        {"full weights that fall", {{80}, {40}, {100}}, 90, {{1, 1.0f - 50.0f / 60.0f}, {2, 50.0f / 60.0f}}},
        {"two equal full weights then more", {{50}, {50}, {100}}, 75, {{1, 0.5f}, {2, 0.5f}}},
    };
    for (const Case& c : cases)
    {
        const BlendShapeData data = MakeBlendData({{c.frames}});
        std::vector<float> expected = BlendSourceVertices();
        for (const auto& [frame, strength] : c.applied)
            AddFrameByHand(expected, frame, strength, true, true);
        const std::vector<float> actual = Apply(data, {c.weight}, BlendLayout());
        // Checked before the comparison so that a division by zero stops the test with the case's
        // name instead of failing once for each float.
        for (float f : actual)
            ASSERT_TRUE(std::isfinite(f)) << c.name;
        ExpectNearFloats(expected, actual, c.name);
    }
}

// A channel whose range leaves the data is dropped whole, not cut down to the frames that exist.
// At weight 150 the intact channel would apply both frames at 0.5, so an unchanged source shows
// that neither was used.
TEST(BlendShapeApplication, ChannelsNamingFramesOutsideTheDataAreSkipped)
{
    BlendShapeData data = MakeBlendData({{{{100}, {200}}}});
    data.channels[0].frameCount = 5;  // past the frames
    EXPECT_EQ(BlendSourceVertices(), Apply(data, {150}, BlendLayout()));
    // The count is made valid again first, so the missing full weight is the only thing wrong with
    // the second call.
    data.channels[0].frameCount = 2;
    data.fullWeights.resize(1);  // a full weight missing
    EXPECT_EQ(BlendSourceVertices(), Apply(data, {150}, BlendLayout()));
    // More weights than channels: the extra ones are ignored.
    data = MakeBlendData({{{{100}}}});
    // Weight 50 of 100 gives frame 0 half its strength. The two weights of 100 belong to channels
    // 1 and 2, which the data does not have.
    std::vector<float> expected = BlendSourceVertices();
    AddFrameByHand(expected, 0, 0.5f, true, true);
    ExpectNearFloats(expected, Apply(data, {50, 100, 100}, BlendLayout()), "extra weights");
}
