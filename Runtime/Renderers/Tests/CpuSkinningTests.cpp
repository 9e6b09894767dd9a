// CPU skinning against a numpy model (Data/skinning_model.py): 1, 2 and 4 bones a vertex with
// positions, normals and tangents; weights used as given; fourth lanes kept; the last vertex never
// reads or writes past the buffers; unsupported bone counts and the no-bone root-matrix path.
#include "Renderers/CpuSkinning.h"

#include "Foundation/Memory/MemoryManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
// Describes one vertex layout for one bone count. An offset is 0 and has no meaning where its flag
// is false.
struct SkinCase
{
    int bonesPerVertex;
    bool normals;
    bool tangents;
    int stride;        // bytes a vertex
    int normalOffset;
    int tangentOffset;
};

Matrix4x4f RandomMatrix(std::mt19937& random)
{
    std::uniform_real_distribution<float> d(-2.0f, 2.0f);
    Matrix4x4f m;
    for (float& v : m.m_Data)
        v = d(random);
    // The last row 0, 0, 0, 1 keeps the matrix affine: rotation, scale and shear in the 3x3 part,
    // translation in the last column.
    m.Get(3, 0) = m.Get(3, 1) = m.Get(3, 2) = 0.0f;
    m.Get(3, 3) = 1.0f;
    return m;
}

// Hands the job to the Python script through files and returns the vertex buffer it computes, as
// raw bytes in the source's layout. If the script writes nothing the result is empty, which the
// caller's size check catches.
std::vector<uint8_t> RunModel(const SkinCase& c, int count, const std::vector<Matrix4x4f>& matrices, const std::vector<uint8_t>& source,
                              const std::vector<uint8_t>& influences)
{
    const std::filesystem::path folder = std::filesystem::path(testing::TempDir()) / ("qorva_skin_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::filesystem::path in = folder / "in.bin", out = folder / "out.bin";
    {
        // The inner block closes the file, so the bytes are flushed before the script starts.
        std::ofstream file(in, std::ios::binary);
        // The header's eight integers, then the matrices, vertices and influences follow each
        // other without separators; the script can only find them by the counts and sizes given
        // here, so a change of order has to be made on both sides.
        const int32_t head[8] = {count, int32_t(matrices.size()), c.bonesPerVertex, c.stride, c.normalOffset, c.tangentOffset,
                                 c.normals ? 1 : 0, c.tangents ? 1 : 0};
        file.write(reinterpret_cast<const char*>(head), sizeof(head));
        file.write(reinterpret_cast<const char*>(matrices.data()), std::streamsize(matrices.size() * sizeof(Matrix4x4f)));
        file.write(reinterpret_cast<const char*>(source.data()), std::streamsize(source.size()));
        file.write(reinterpret_cast<const char*>(influences.data()), std::streamsize(influences.size()));
    }
    const std::string command = std::string(QORVA_PYTHON3) + " " + QORVA_SOURCE_DIR + "/Runtime/Renderers/Tests/Data/skinning_model.py " +
                                in.string() + " " + out.string();
    EXPECT_EQ(0, std::system(command.c_str())) << command;
    std::ifstream file(out, std::ios::binary);
    // The extra parentheses around the first argument keep this from being parsed as a function
    // declaration.
    std::vector<uint8_t> expected((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::filesystem::remove_all(folder);
    return expected;
}

// Copies the bytes out instead of casting the pointer, as a byte buffer holds no float objects to
// refer to.
float FloatAt(const uint8_t* bytes, size_t offset)
{
    float f;
    std::memcpy(&f, bytes + offset, 4);
    return f;
}
}  // namespace

TEST(CpuSkinning, MatchesTheNumpyModelForEveryKernel)
{
    // Columns are bones, normals, tangents, stride, normal offset and tangent offset. The two-bone
    // rows give every attribute 16 bytes, the others pack positions and normals into 12. In the
    // last row bytes 24 to 35 lie between normal and tangent, and the tangent's 16 bytes end the
    // stride at 52.
    const SkinCase cases[] = {
        {1, false, false, 12, 0, 0},  {1, true, false, 24, 12, 0},  {1, true, true, 40, 12, 24},
        {2, false, false, 16, 0, 0},  {2, true, false, 32, 16, 0},  {2, true, true, 48, 16, 32},
        {4, false, false, 12, 0, 0},  {4, true, false, 24, 12, 0},  {4, true, true, 40, 12, 24},
        {4, true, true, 52, 12, 36},  // position, normal, a colour, uv and a tangent
    };
    std::mt19937 random(11);
    std::uniform_real_distribution<float> value(-5.0f, 5.0f);
    // An odd count, so a kernel that takes vertices in groups of 2 or 4 is left with a remainder.
    const int count = 37;
    const int bones = 6;
    for (const SkinCase& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.bonesPerVertex) + " bones, stride " + std::to_string(c.stride));
        std::vector<Matrix4x4f> matrices;
        for (int b = 0; b < bones; ++b)
            matrices.push_back(RandomMatrix(random));
        std::vector<uint8_t> source(size_t(count) * c.stride);
        // Fills the whole buffer, including floats that are no position, normal or tangent; the
        // strides are multiples of 4, so no bytes are left over.
        for (size_t i = 0; i + 4 <= source.size(); i += 4)
        {
            const float f = value(random);
            std::memcpy(&source[i], &f, 4);
        }
        // Bytes of influence a vertex: one index is 4, two weights and two indices are 16, four of
        // both are 32.
        const int record = c.bonesPerVertex == 1 ? 4 : c.bonesPerVertex == 2 ? 16 : 32;
        std::vector<uint8_t> influences(size_t(count) * record);
        for (int v = 0; v < count; ++v)
        {
            uint8_t* r = &influences[size_t(v) * record];
            if (c.bonesPerVertex == 1)
            {
                const int32_t index = int32_t(random() % bones);
                std::memcpy(r, &index, 4);
                continue;
            }
            for (int k = 0; k < c.bonesPerVertex; ++k)
            {
                // Weights that need not sum to one: the result scales with them.
                const float w = float(random() % 100) / 80.0f;
                // Drawn independently, so one vertex may name the same bone twice and its weights
                // then add up.
                const int32_t index = int32_t(random() % bones);
                std::memcpy(r + 4 * k, &w, 4);
                // The weights come first and the indices after them: with four bones, weight 1 is
                // at byte 4 and index 1 at byte 20.
                std::memcpy(r + 4 * (c.bonesPerVertex + k), &index, 4);
            }
        }
        // The destination is an exact allocation: the last vertex must not reach past it.
        std::vector<uint8_t> destination(source);
        SkinMeshInfo* info = SkinMeshInfo::Allocate(bones, 0, false);
        // The matrices are copied into the description's own storage, while influences, source and
        // destination are only pointed to and must live until the job has run.
        std::memcpy(info->skinningMatrices, matrices.data(), matrices.size() * sizeof(Matrix4x4f));
        info->bonesPerVertex = c.bonesPerVertex;
        info->influences = influences.data();
        info->boneCount = bones;
        info->sourceVertices = source.data();
        // The destination began as a copy of the source, so floats the skinning does not touch,
        // such as the colour, still compare equal to the source's.
        info->destinationVertices = destination.data();
        info->sourceStride = info->destinationStride = c.stride;
        info->normalOffset = c.normalOffset;
        info->tangentOffset = c.tangentOffset;
        info->hasNormals = c.normals;
        info->hasTangents = c.tangents;
        info->vertexCount = count;
        // The description must not be used or released after this call, unlike with RunCpuSkinning
        // below, where the test releases it.
        CpuSkinningJob(info);  // frees the description

        const std::vector<uint8_t> expected = RunModel(c, count, matrices, source, influences);
        ASSERT_EQ(expected.size(), destination.size());
        for (size_t i = 0; i + 4 <= expected.size(); i += 4)
        {
            const float want = FloatAt(expected.data(), i);
            const float got = FloatAt(destination.data(), i);
            // The tolerance grows with the value: 0.001 up to a size of 1, but 0.05 for an
            // expected 50.
            ASSERT_NEAR(want, got, 1e-3f * std::max(1.0f, std::fabs(want))) << "byte " << i;
        }
    }
}

TEST(CpuSkinning, TwoInfluencesBlendTheirPlacements)
{
    Matrix4x4f m[2];
    m[0].SetIdentity();
    m[0].Get(0, 3) = 4.0f;  // move x by 4
    m[1].SetIdentity();
    m[1].Get(1, 3) = 8.0f;  // move y by 8
    // Has the 16-byte record of the two-bone case: both weights, then both indices.
    struct Influence
    {
        float weight[2];
        int32_t index[2];
    } influence = {{0.25f, 0.75f}, {0, 1}};
    alignas(16) float source[4] = {1.0f, 1.0f, 1.0f, 9.0f};
    alignas(16) float destination[4] = {};
    SkinMeshInfo* info = SkinMeshInfo::Allocate(2, 0, false);
    std::memcpy(info->skinningMatrices, m, sizeof(m));
    info->bonesPerVertex = 2;
    info->influences = &influence;
    info->boneCount = 2;
    info->sourceVertices = source;
    info->destinationVertices = destination;
    info->sourceStride = info->destinationStride = 16;
    info->vertexCount = 1;
    RunCpuSkinning(*info);
    EXPECT_FLOAT_EQ(2.0f, destination[0]);  // 0.25 * 5 + 0.75 * 1
    EXPECT_FLOAT_EQ(7.0f, destination[1]);  // 0.25 * 1 + 0.75 * 9
    EXPECT_FLOAT_EQ(1.0f, destination[2]);
    EXPECT_FLOAT_EQ(9.0f, destination[3]);  // the fourth lane is the source's

    Matrix4x4f blended;
    // The same blend as a matrix: the translations become 0.25 * 4 = 1 in x and 0.75 * 8 = 6 in y,
    // which moves the point (1, 1, 1) to the (2, 7, 1) found above.
    WeightedBoneMatrix(blended, 2, m, &influence);
    EXPECT_FLOAT_EQ(1.0f, blended.Get(0, 3));
    EXPECT_FLOAT_EQ(6.0f, blended.Get(1, 3));

    // Three bones a vertex skin nothing.
    destination[0] = -1.0f;
    info->bonesPerVertex = 3;
    RunCpuSkinning(*info);
    EXPECT_EQ(-1.0f, destination[0]);
    SkinMeshInfo::Release(info);
}

TEST(CpuSkinning, WithoutBonesTheRootMatrixRotatesAndScalesOnly)
{
    // No bones are asked for, yet the third argument makes room for one matrix, which serves as
    // the root.
    SkinMeshInfo* info = SkinMeshInfo::Allocate(0, 0, true);
    ASSERT_NE(nullptr, info->skinningMatrices);
    // Refers to storage inside the description, so it ends with the Release below.
    Matrix4x4f& root = info->skinningMatrices[0];
    root.SetIdentity();
    root.Get(0, 0) = 2.0f;   // scale x
    root.Get(0, 3) = 100.0f; // a translation that must not apply
    float source[2][4] = {{1, 2, 3, 7}, {-1, 0, 5, 8}};
    float destination[2][4] = {};
    info->sourceVertices = source;
    info->destinationVertices = destination;
    info->sourceStride = info->destinationStride = 16;
    info->vertexCount = 2;
    RunCpuSkinning(*info);
    // The scale gives 2 * 1 = 2; with the translation it would be 102.
    EXPECT_EQ(2.0f, destination[0][0]);
    EXPECT_EQ(2.0f, destination[0][1]);
    EXPECT_EQ(7.0f, destination[0][3]);  // copied
    EXPECT_EQ(-2.0f, destination[1][0]);
    // The root's z row is still the identity's, so z comes through unchanged.
    EXPECT_EQ(5.0f, destination[1][2]);
    SkinMeshInfo::Release(info);
}
