// Blend shapes in CPU skinning: the blended copy against a numpy model over the Part's cases
// (one-frame saturation, two frames interpolated, a frame without normals, the 0.0001 threshold,
// a weight past the last frame), then skinned with bones and used directly without them.
#include "Renderers/CpuSkinning.h"

#include "Meshes/BlendShapeData.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// One offset for one base vertex. The tangent has three floats here against four in the vertex, so
// a delta carries nothing for the tangent's fourth float.
struct BlendDelta
{
    uint32_t index;
    float d[9];  // position, normal, tangent
};
// One target of a channel: `full` is the channel weight at which it counts fully, and the two
// flags belong to the frame, so frames of one channel may differ in them.
struct BlendFrame
{
    float full;
    bool normals, tangents;
    std::vector<BlendDelta> deltas;
};
struct BlendChannel
{
    float weight;
    std::vector<BlendFrame> frames;
};

const int kBlendFloats = 10;  // position, normal, tangent (4) in a 40-byte vertex

// Writes the mesh and its channels as JSON, pipes the file into the Python script and returns the
// numbers it prints, a flat list compared float by float with the blended buffer. The stream's
// default six digits are enough: the source's quarter steps and weights such as 0.0001 print
// without loss that matters at a tolerance of 1e-5.
std::vector<float> BlendModel(const std::vector<float>& vertices, bool normals, bool tangents, const std::vector<BlendChannel>& channels)
{
    std::ostringstream json;
    json << "{\"hasNormals\":" << (normals ? "true" : "false") << ",\"hasTangents\":" << (tangents ? "true" : "false") << ",\"vertices\":[";
    for (size_t v = 0; v < vertices.size() / kBlendFloats; ++v)
    {
        json << (v ? "," : "") << "[";
        for (int k = 0; k < kBlendFloats; ++k)
            json << (k ? "," : "") << vertices[v * kBlendFloats + k];
        json << "]";
    }
    json << "],\"channels\":[";
    for (size_t c = 0; c < channels.size(); ++c)
    {
        json << (c ? "," : "") << "{\"weight\":" << channels[c].weight << ",\"frames\":[";
        for (size_t f = 0; f < channels[c].frames.size(); ++f)
        {
            const BlendFrame& frame = channels[c].frames[f];
            json << (f ? "," : "") << "{\"full\":" << frame.full << ",\"hasNormals\":" << (frame.normals ? "true" : "false")
                 << ",\"hasTangents\":" << (frame.tangents ? "true" : "false") << ",\"deltas\":[";
            for (size_t d = 0; d < frame.deltas.size(); ++d)
            {
                json << (d ? "," : "") << "[" << frame.deltas[d].index;
                for (float x : frame.deltas[d].d)
                    json << "," << x;
                json << "]";
            }
            json << "]}";
        }
        json << "]}";
    }
    json << "]}";
    // The process id keeps test processes running side by side apart; calls within one process
    // reuse the name, one after the other.
    const std::filesystem::path input = std::filesystem::path(testing::TempDir()) / ("blend_model_" + std::to_string(getpid()) + ".json");
    // The temporary stream closes at the end of this statement, so the whole text is on disk
    // before the script opens it.
    std::ofstream(input) << json.str();
    const std::string command = std::string(QORVA_PYTHON3) + " " + QORVA_SOURCE_DIR +
                                "/Runtime/Renderers/Tests/Data/blend_shape_model.py < " + input.string();
    std::vector<float> out;
    FILE* pipe = popen(command.c_str(), "r");
    EXPECT_NE(nullptr, pipe);
    // A function that returns a value cannot use ASSERT, so the failure is recorded and an empty
    // list goes back; the caller's size check then stops the test.
    if (pipe == nullptr)
        return out;
    double value;
    // Stops at the end of the output or at the first text that is no number, which leaves the list
    // short for the caller's size check to notice.
    while (fscanf(pipe, "%lf", &value) == 1)
        out.push_back(float(value));
    // Waits for the script and takes its exit status; the pipe has to be read first, and the input
    // file can go only after this.
    EXPECT_EQ(0, pclose(pipe)) << command;
    std::filesystem::remove(input);
    return out;
}

// The mesh's blend shape data of the channels (their weights go to the job description).
void FillBlendShapeData(const std::vector<BlendChannel>& channels, BlendShapeData& data)
{
    // Flattens the nested lists into shared arrays: a channel names a run of shapes, a shape names
    // a run of vertices. For one channel with the frames {a} and {b, c} the shapes get firstVertex
    // 0 with count 1 and firstVertex 1 with count 2.
    for (const BlendChannel& c : channels)
    {
        MeshBlendShapeChannel channel;
        // Taken before the channel's frames are appended, so it is the index its first frame is
        // about to get.
        channel.frameIndex = (int32_t)data.shapes.size();
        channel.frameCount = (int32_t)c.frames.size();
        data.channels.push_back(channel);
        for (const BlendFrame& f : c.frames)
        {
            MeshBlendShape shape;
            shape.firstVertex = (uint32_t)data.vertices.size();
            shape.vertexCount = (uint32_t)f.deltas.size();
            shape.hasNormals = f.normals;
            shape.hasTangents = f.tangents;
            data.shapes.push_back(shape);
            // Runs parallel to `shapes`: the same index gives a frame and its full weight, so both
            // must be pushed together.
            data.fullWeights.push_back(f.full);
            for (const BlendDelta& d : f.deltas)
            {
                BlendShapeVertex v;
                v.index = d.index;
                v.vertex = Vector3f(d.d[0], d.d[1], d.d[2]);
                v.normal = Vector3f(d.d[3], d.d[4], d.d[5]);
                v.tangent = Vector3f(d.d[6], d.d[7], d.d[8]);
                data.vertices.push_back(v);
            }
        }
    }
}

// The description keeps pointers to `source` and `data`, so both must outlive its use. The caller
// releases it, and sets destinationVertices and the bone fields where a run needs them.
SkinMeshInfo* NewBlendInfo(const std::vector<float>& source, int bones, const std::vector<BlendChannel>& channels, const BlendShapeData& data,
                           bool normals, bool tangents)
{
    SkinMeshInfo* info = SkinMeshInfo::Allocate(bones, (int)channels.size(), false);
    for (size_t c = 0; c < channels.size(); ++c)
        info->blendShapeWeights[c] = channels[c].weight;
    info->blendShapes = &data;
    info->sourceVertices = source.data();
    // Strides and offsets are in bytes: 10 floats make 40, the normal starts after 3 floats (12)
    // and the tangent after 6 (24). They stay the same when the flags say there are no normals or
    // tangents.
    info->sourceStride = info->destinationStride = kBlendFloats * 4;
    info->normalOffset = 12;
    info->tangentOffset = 24;
    info->hasNormals = normals;
    info->hasTangents = tangents;
    info->vertexCount = int(source.size() / kBlendFloats);
    return info;
}
}  // namespace

TEST(BlendShapeSkinning, TheBlendedCopyMatchesTheNumpyModel)
{
    std::vector<float> source(6 * kBlendFloats);
    // Gives quarter steps from -1 to 1.5, exact in binary and in the JSON text; the first three
    // are -1, 0.75 and -0.25.
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = float(int(i * 7 % 11)) * 0.25f - 1.0f;
    // The deltas a, b and c touch different vertices (0, 3 and 5), so a wrong float points to the
    // delta behind it.
    const BlendDelta a{0, {1, 2, 3, 0.1f, 0.2f, 0.3f, 0.5f, 0.5f, 0.5f}};
    const BlendDelta b{3, {-1, 0, 4, 0, 1, 0, 1, 0, 0}};
    const BlendDelta c{5, {0, 0, -2, 0.5f, 0, 0, 0, 0, 1}};
    const BlendDelta outside{6, {9, 9, 9, 9, 9, 9, 9, 9, 9}};  // past the buffer: skipped
    // Reads as channel weight, then frames of full weight, normals, tangents and deltas. In the
    // fifth case the second channel reaches the threshold by division: 0.01 of a full weight of
    // 100 is 0.0001.
    const std::vector<std::vector<BlendChannel>> cases = {
        // One frame (full weight 40) at 60: full strength, not 1.5.
        {{60.0f, {{40.0f, true, true, {a, b}}}}},
        // Two frames (50, 100) at 75: both at 0.5; at 25: the first at 0.5 only.
        {{75.0f, {{50.0f, true, true, {a}}, {100.0f, true, true, {b, c}}}}},
        {{25.0f, {{50.0f, true, true, {a}}, {100.0f, true, true, {b, c}}}}},
        // A frame without normals moves positions only; one without tangents no tangents.
        {{1.0f, {{1.0f, false, false, {a, c}}}}, {0.5f, {{1.0f, true, false, {b}}}}},
        // 0.0001 is skipped; a frame weight of 0.0001 or less changes nothing.
        {{0.0001f, {{1.0f, true, true, {a}}}}, {0.01f, {{100.0f, true, true, {b}}}}},
        // Past the last full weight: the last frame fully; a delta outside the buffer is skipped.
        {{300.0f, {{50.0f, true, true, {a}}, {100.0f, true, true, {b, outside}}}}},
    };
    for (size_t k = 0; k < cases.size(); ++k)
        for (int layout = 0; layout < 3; ++layout)
        {
            // Layout 0 blends positions, 1 adds normals and 2 adds tangents; this is the mesh's
            // side, while the frames carry flags of their own.
            const bool normals = layout >= 1, tangents = layout == 2;
            SCOPED_TRACE("case " + std::to_string(k) + " layout " + std::to_string(layout));
            BlendShapeData data;
            FillBlendShapeData(cases[k], data);
            SkinMeshInfo* info = NewBlendInfo(source, 0, cases[k], data, normals, tangents);
            // The marker lies far outside the source's values, so a float the call fails to write
            // shows up in the comparison.
            std::vector<float> blended(source.size(), -99.0f);
            // In the first case vertex 0 starts at (-1, 0.75, -0.25) and a at full strength takes
            // it to (0, 2.75, 2.75).
            ApplyBlendShapes(*info, blended.data());
            SkinMeshInfo::Release(info);
            const std::vector<float> expected = BlendModel(source, normals, tangents, cases[k]);
            // Must stop the test on a mismatch, since the loop indexes both lists by the blended
            // size.
            ASSERT_EQ(expected.size(), blended.size());
            for (size_t i = 0; i < blended.size(); ++i)
                EXPECT_NEAR(expected[i], blended[i], 1e-5f) << "float " << i;
        }
}

TEST(BlendShapeSkinning, TheBlendedCopyIsSkinnedOrUsedDirectly)
{
    std::vector<float> source(2 * kBlendFloats, 0.0f);
    source[0] = 1.0f;
    source[kBlendFloats] = 2.0f;
    // One channel at its full weight of 1 that lifts the second vertex by 5 in y and leaves the
    // first alone.
    const std::vector<BlendChannel> channels = {{1.0f, {{1.0f, false, false, {{1, {0, 5, 0, 0, 0, 0, 0, 0, 0}}}}}}};
    BlendShapeData data;
    FillBlendShapeData(channels, data);

    // Without bones the blended copy is the result.
    SkinMeshInfo* direct = NewBlendInfo(source, 0, channels, data, false, false);
    std::vector<float> destination(source.size(), 0.0f);
    direct->destinationVertices = destination.data();
    RunCpuSkinning(*direct);
    EXPECT_EQ(5.0f, destination[kBlendFloats + 1]);
    EXPECT_EQ(2.0f, destination[kBlendFloats]);
    SkinMeshInfo::Release(direct);

    // With one bone moving x by 10 the blended copy is what is moved.
    SkinMeshInfo* skinned = NewBlendInfo(source, 1, channels, data, false, false);
    skinned->skinningMatrices[0].SetIdentity();
    skinned->skinningMatrices[0].Get(0, 3) = 10.0f;
    // With one bone a vertex, an influence is a bare bone index without a weight.
    const int32_t influences[2] = {0, 0};
    skinned->bonesPerVertex = 1;
    skinned->influences = influences;
    skinned->boneCount = 1;
    // Clears the first run's result; its 5 in y would otherwise satisfy the last check even if
    // nothing were written.
    std::fill(destination.begin(), destination.end(), 0.0f);
    skinned->destinationVertices = destination.data();
    RunCpuSkinning(*skinned);
    EXPECT_EQ(11.0f, destination[0]);
    EXPECT_EQ(12.0f, destination[kBlendFloats]);
    // Shows that blending comes before the bones: skinning the plain source would leave y at 0.
    EXPECT_EQ(5.0f, destination[kBlendFloats + 1]);
    SkinMeshInfo::Release(skinned);
}
