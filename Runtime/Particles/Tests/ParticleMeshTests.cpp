// Mesh particles: the batch plan (3000 particles of a 24-vertex mesh split after 2730; 20 of a
// 65535-vertex mesh stop at eight batches with the warning), the layout (UV0 of 2 and 4 floats in
// one layout), the writer's vertices against an independent numpy model (single and random mesh,
// 3D rotation and axis rotation, the texture sheet, world and local space), strips drawn with
// converted indices, the sound handling of an index count not a multiple of 3 and of a mesh
// without positions.
#include "Particles/Tests/ParticleTestSupport.h"

#include "Foundation/Log/Log.h"
#include "Meshes/Mesh.h"
#include "MeshTestSupport.h"
#include "Particles/ParticleBuffer.h"
#include "Particles/ParticleSystem.h"
#include "Particles/Rendering/MeshParticleGeometry.h"
#include "GameManagers/GameObjectUtility.h"
#include "Objects/BaseClasses/ClassIDs.h"
#include "Objects/Transform/Transform.h"
#include "Renderers/MeshRenderer.h"
#include "Renderers/SkinnedMeshRenderer.h"
#include "Shaders/Materials/Material.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>
#include <unistd.h>

namespace meshparticletests
{
namespace
{
// Shared by the log sink and Capture: the sink appends while gCapturing is true, and each new
// Capture empties the list, so a test reads gWarnings before it makes another one.
std::vector<std::string> gWarnings;
bool gCapturing = false;
// Has the signature AddLogSink takes. It returns false without touching the arguments when no
// Capture is alive, and true once it has stored the message.
bool CaptureWarning(LogType, const char* format, va_list args)
{
    if (!gCapturing)
        return false;
    // Holds 1023 characters and the terminator; vsnprintf cuts a longer message instead of
    // overrunning the buffer.
    char buffer[1024];
    std::vsnprintf(buffer, sizeof(buffer), format, args);
    gWarnings.push_back(buffer);
    return true;
}

// Records log messages for as long as it is in scope. The sink stays registered afterwards, so it
// is gCapturing, not the registration, that bounds the recording.
struct Capture
{
    Capture()
    {
        // Static, so the sink is added once per process however many Captures are made; later ones
        // just clear the list and raise the flag.
        static bool installed = false;
        if (!installed)
            AddLogSink(&CaptureWarning);
        installed = true;
        gWarnings.clear();
        gCapturing = true;
    }
    ~Capture() { gCapturing = false; }
};

// Which attributes MakeMesh gives a mesh. The defaults are normals and a two-float UV0, without
// tangents or colours; tests change single fields from there.
struct MeshMakeup
{
    int vertices = 24;
    bool normals = true;
    bool tangents = false;
    bool colours = false;
    int uvDimension = 2;  // UV0; 0 for none
    int uv1Dimension = 0;
};

// A mesh with `makeup.vertices` vertices (values from a seed) and a triangle list over them.
Mesh* MakeMesh(const MeshMakeup& makeup, uint32_t seed, std::vector<uint16_t>* indicesOut = nullptr)
{
    // Every attribute is drawn whether or not the makeup uses it, so for one seed and vertex count
    // the positions do not depend on which attributes are on. The compiler may choose the order of
    // the draws inside one constructor call, so tests read values back from the mesh instead of
    // assuming them.
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    const size_t n = size_t(makeup.vertices);
    std::vector<Vector3f> positions(n), normals(n);
    std::vector<Vector4f> tangents(n);
    std::vector<ColorRGBA32> colours(n);
    // Four floats are kept per vertex whatever the UV dimension; the copies below take the first
    // uvDimension of each four.
    std::vector<float> uv(n * 4), uv1(n * 4);
    for (size_t i = 0; i < n; ++i)
    {
        positions[i] = Vector3f(value(random), value(random), value(random));
        normals[i] = NormalizeSafe(Vector3f(value(random), value(random), value(random)), Vector3f(0, 1, 0));
        // The handedness in w alternates, -1 for even vertices and 1 for odd ones, so both signs
        // reach the writer.
        tangents[i] = Vector4f(value(random), value(random), value(random), i % 2 ? 1.0f : -1.0f);
        colours[i] = ColorRGBA32(uint8_t(random()), uint8_t(random()), uint8_t(random()), uint8_t(random()));
        for (int k = 0; k < 4; ++k)
        {
            uv[i * 4 + size_t(k)] = value(random) * 0.5f + 0.5f;
            uv1[i * 4 + size_t(k)] = value(random) * 0.5f + 0.5f;
        }
    }
    Mesh* mesh = NewMesh();
    mesh->SetVertices(positions.data(), n);
    if (makeup.normals)
        mesh->SetNormals(normals.data(), n);
    if (makeup.tangents)
        mesh->SetTangents(tangents.data(), n);
    if (makeup.colours)
        mesh->SetColors(colours.data(), n);
    if (makeup.uvDimension > 0)
    {
        // Tightly packed, as the dimension handed to SetUv says: with two floats per vertex,
        // vertex 1 comes from uv[4] and uv[5] and lands in packed[2] and packed[3].
        std::vector<float> packed;
        for (size_t i = 0; i < n; ++i)
            for (int k = 0; k < makeup.uvDimension; ++k)
                packed.push_back(uv[i * 4 + size_t(k)]);
        mesh->SetUv(0, packed.data(), makeup.uvDimension, n);
    }
    if (makeup.uv1Dimension > 0)
    {
        std::vector<float> packed;
        for (size_t i = 0; i < n; ++i)
            for (int k = 0; k < makeup.uv1Dimension; ++k)
                packed.push_back(uv1[i * 4 + size_t(k)]);
        mesh->SetUv(1, packed.data(), makeup.uv1Dimension, n);
    }
    std::vector<uint16_t> indices;
    // Overlapping triangles (0,1,2), (1,2,3) and so on: 24 vertices give 22 triangles and 66
    // indices. Writing the test as t + 2 < n keeps the unsigned arithmetic from wrapping when n is
    // below 2. With 65535 vertices the largest index is 65534, which still fits 16 bits.
    for (size_t t = 0; t + 2 < n; ++t)
        indices.insert(indices.end(), {uint16_t(t), uint16_t(t + 1), uint16_t(t + 2)});
    mesh->SetIndices(indices.data(), uint32_t(indices.size()), 0, kPrimitiveTriangles);
    if (indicesOut != nullptr)
        *indicesOut = indices;
    return mesh;
}

// Owns the meshes of one batch plan and the triangle lists made from them. Fill meshes, then call
// Init once; info can be used until the Plan goes out of scope.
struct Plan
{
    MeshParticleBatchInfo info;
    std::vector<Mesh*> meshes;
    // Kept beside info because Init hands out pointers into these lists; as members they stay
    // valid for as long as info does.
    std::vector<dynamic_array<uint16_t>> lists;
    ~Plan()
    {
        // The batch info goes first because its entries refer to the shared data of the meshes
        // destroyed after it.
        ReleaseMeshParticleBatchInfo(info);
        for (Mesh* m : meshes)
            DestroyMesh(m);
    }
    // Turns each mesh into a triangle list and builds the common layout from all of them. The
    // local arrays have four slots, so meshes may hold at most four entries.
    void Init()
    {
        SharedMeshData* data[4] = {};
        const uint16_t* indices[4] = {};
        int32_t counts[4] = {};
        // Sized once before any data() pointer is taken, so no list moves while indices[] points
        // into it.
        lists.resize(meshes.size());
        for (size_t k = 0; k < meshes.size(); ++k)
        {
            data[k] = meshes[k]->AcquireSharedMeshData();
            EXPECT_TRUE(BuildMeshParticleTriangles(*data[k], lists[k]));
            indices[k] = lists[k].data();
            counts[k] = int32_t(lists[k].size());
        }
        InitMeshParticleLayout(info, data, indices, counts, int(meshes.size()));
        // Balances the AcquireSharedMeshData calls above, and only after the layout has been built
        // from the data.
        for (size_t k = 0; k < meshes.size(); ++k)
            data[k]->Release();
    }
};

// Gives a buffer n particles with repeatable random channels, seeds and colours. Optional channels
// such as 3D rotation must be switched on before the call, since only channels present at that
// moment are filled.
void FillParticles(ParticleBuffer& b, size_t n, uint32_t seed)
{
    b.SetUsesAxisOfRotation();
    // Leaves at least four spare slots, in steps of 64: 5 particles reserve 64 and 3000 reserve
    // 3008. The fill below runs past n and relies on this room.
    b.Reserve(RoundUpToMultiple(n + 4, 64));
    b.Resize(n);
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    // Values lie between -3 and 3 and are written up to the next multiple of four, so for n = 5
    // eight slots are filled. Code that handles particles in groups of four then finds ordinary
    // numbers in the slots after the last particle.
    for (int c = 0; c < kParticleFloatChannelCount; ++c)
        if (b.IsChannelPresent(c))
            for (size_t i = 0; i < RoundUpToMultiple(n, 4); ++i)
                b.Channel(c)[i] = value(random) * 3.0f;
    // Seeds and colours are integers, not float channels, so they are filled separately. The seed
    // matters to the random mesh test, where ChooseParticleMesh picks the mesh from it.
    for (size_t i = 0; i < n; ++i)
    {
        b.RandomSeeds()[i] = uint32_t(random());
        b.Colors()[i] = uint32_t(random());
    }
}
}  // namespace

// One batch can address 65536 vertices. 2730 particles of 24 vertices need 65520, and one more
// would need 65544, so the remaining 270 go to a second batch.
TEST(MeshParticles, BatchesSplitWhere16BitIndicesEnd)
{
    Plan plan;
    plan.meshes.push_back(MakeMesh(MeshMakeup(), 1));
    plan.Init();
    ASSERT_EQ(1, plan.info.meshCount);
    // Taken from the plan instead of written as a number, so the index checks follow whatever
    // triangle list the mesh was given.
    const int32_t indicesPerMesh = plan.info.meshes[0].indexCount;
    ParticleBuffer b;
    FillParticles(b, 3000, 5);
    PlanMeshParticleBatches(plan.info, b);
    ASSERT_EQ(2, plan.info.batchCount);
    // Batch ends are running totals over all batches, not sizes: the first ends at vertex 65520
    // and the second at 72000, which makes the second one 6480 vertices long.
    EXPECT_EQ(2730u * 24u, plan.info.batchVertexEnd[0]);
    EXPECT_EQ(2730u * uint32_t(indicesPerMesh), plan.info.batchIndexEnd[0]);
    EXPECT_EQ(72000u, plan.info.batchVertexEnd[1]);
    EXPECT_EQ(3000u * uint32_t(indicesPerMesh), plan.info.batchIndexEnd[1]);
    // The writer: the second batch's indices start again at 0.
    ParticleRenderArrays arrays;
    // With both flags false the test fills just the colours and sizeX; the numpy test passes true
    // for the third flag and fills sizeY and sizeZ as well.
    arrays.Init(3000, false, false);
    for (size_t i = 0; i < 3000; ++i)
    {
        arrays.colors[i] = 0xFFFFFFFFu;
        arrays.sizeX[i] = 1.0f;
    }
    ParticleRenderParams params;
    std::vector<uint8_t> vertices(size_t(plan.info.stride) * 72000);
    std::vector<uint16_t> indices(size_t(3000 * indicesPerMesh));
    WriteSingleMeshParticles(plan.info, params, b, arrays, Vector3f(0, 0, 0), vertices.data(), indices.data(), true);
    // Particle 2729 is the last of the first batch, so its indices are raised by 2729 * 24 = 65496
    // and its highest possible index is 65519. Particle 2730 opens the second batch and carries no
    // offset.
    EXPECT_EQ(plan.info.meshes[0].indices[0] + 2729 * 24, indices[size_t(2729 * indicesPerMesh)]);
    EXPECT_EQ(plan.info.meshes[0].indices[0], indices[size_t(2730 * indicesPerMesh)]);
    arrays.Free();
}

// Two copies of a 65535-vertex mesh can't share 16-bit indices, so every particle needs a batch of
// its own and 20 particles run into the limit of eight.
TEST(MeshParticles, EightBatchesAtMostWithAWarning)
{
    Plan plan;
    MeshMakeup big;
    big.vertices = 65535;
    big.uvDimension = 0;
    plan.meshes.push_back(MakeMesh(big, 2));
    plan.Init();
    ParticleBuffer b;
    FillParticles(b, 20, 6);
    // Starts after the mesh and the particles are made, so only messages logged while planning are
    // counted.
    Capture capture;
    PlanMeshParticleBatches(plan.info, b);
    ASSERT_EQ(8, plan.info.batchCount);
    // The first batch is expected to be empty and each later one to add one particle: the ends are
    // 0, 65535, 131070 and so on up to 458745.
    EXPECT_EQ(0u, plan.info.batchVertexEnd[0]);
    for (int k = 1; k < 8; ++k)
        EXPECT_EQ(uint32_t(k) * 65535u, plan.info.batchVertexEnd[k]) << k;
    // One warning for the whole plan, not one for each particle left out.
    ASSERT_EQ(1u, gWarnings.size());
    // The log entry's text (the sink receives it with the line ends the log adds).
    EXPECT_EQ(0u, gWarnings[0].find("Mesh particle system has too many vertices - some particles will be ignored (1310700 exceeds limit of "
                                    "524280)\n"))
        << gWarnings[0];
}

namespace
{
// Writes a JSON array, for example [0.5, 1]. Nine significant digits are enough to restore any
// 32-bit float exactly, so the model computes from the same inputs as the writer.
std::string Floats(const float* v, int n)
{
    std::ostringstream s;
    s.precision(9);
    s << "[";
    for (int k = 0; k < n; ++k)
        s << (k ? ", " : "") << v[k];
    s << "]";
    return s.str();
}

// The model's case for a mesh and particles, and the writer's output read back per vertex.
struct VertexCase
{
    const char* name;
    MeshMakeup makeup;
    // When set, the test turns on 3D rotation before filling the buffer; otherwise the model is
    // told that rotation X and Y are 0.
    bool threeD;
    // Passed to the writer as its last argument and to the model as "local": true for local space,
    // false for world space.
    bool local;
    bool sheet;
};

// The numbers one written vertex holds, in layout order (colour as its four bytes).
std::vector<double> ReadVertex(const MeshParticleBatchInfo& info, const uint8_t* v)
{
    // Walks the vertex in the order position, normal, colour, UV sets, tangent, stepping over what
    // the layout lacks. With normals, one three-float UV set and tangents that is 12 + 12 + 4 + 12
    // + 16 = 56 bytes and 17 numbers. A change to the written layout has to be repeated here.
    std::vector<double> out;
    const float* f = reinterpret_cast<const float*>(v);
    for (int k = 0; k < 3; ++k)
        out.push_back(f[k]);
    v += 12;
    if (info.normalTangentMask & 2)
    {
        f = reinterpret_cast<const float*>(v);
        for (int k = 0; k < 3; ++k)
            out.push_back(f[k]);
        v += 12;
    }
    // Colour bytes stay as 0 to 255 and are not scaled to 0 to 1, which keeps a difference of one
    // step far above the comparison's tolerance.
    for (int k = 0; k < 4; ++k)
        out.push_back(v[k]);
    v += 4;
    for (int j = 0; j < info.uvChannelCount; ++j)
    {
        f = reinterpret_cast<const float*>(v);
        // Uses the layout's dimension, not the mesh's own: a mesh with fewer UV floats is padded
        // up to it.
        for (int k = 0; k < info.uvLayoutDimensions[j]; ++k)
            out.push_back(f[k]);
        v += 4 * info.uvLayoutDimensions[j];
    }
    // Last in the vertex, so v is not advanced afterwards.
    if (info.normalTangentMask & 128)
    {
        f = reinterpret_cast<const float*>(v);
        for (int k = 0; k < 4; ++k)
            out.push_back(f[k]);
    }
    return out;
}
}  // namespace

// Each case writes five particles of a six-vertex mesh, reads the vertices back as numbers and
// stores the same inputs as JSON. The model then runs once on all cases and prints one line per
// vertex, which is compared value by value in the same order.
TEST(MeshParticles, VerticesMatchTheNumpyModel)
{
    MeshMakeup uv3;
    uv3.uvDimension = 3;
    uv3.colours = true;
    uv3.tangents = true;
    // Neither normals nor UVs, so the JSON holds null for them and both sides have to leave them
    // out of the vertex.
    MeshMakeup bare;
    bare.normals = false;
    bare.uvDimension = 0;
    MeshMakeup twoSets;
    twoSets.uvDimension = 4;
    twoSets.uv1Dimension = 2;
    // Flags in each row are threeD, local and sheet. Between them the rows cover both rotation
    // kinds, both spaces, and the sheet with each rotation kind.
    const VertexCase kCases[] = {{"plain", MeshMakeup(), false, true, false},   {"tangents_sheet", uv3, true, false, true},
                                {"bare_world", bare, false, false, false},   {"two_sets_3d", twoSets, true, true, false},
                                {"sheet_axis", uv3, false, true, true}};
    std::vector<std::string> cases;
    std::vector<const char*> caseNames;
    std::vector<std::vector<std::vector<double>>> ours;
    for (const VertexCase& c : kCases)
    {
        SCOPED_TRACE(c.name);
        caseNames.push_back(c.name);
        Plan plan;
        MeshMakeup makeup = c.makeup;
        // Six vertices make four triangles, so a case is 30 vertices and 60 indices.
        makeup.vertices = 6;
        plan.meshes.push_back(MakeMesh(makeup, 11));
        plan.Init();
        ASSERT_EQ(1, plan.info.meshCount);
        const MeshParticleBatchInfo& info = plan.info;
        ParticleBuffer b;
        // Has to come before FillParticles, which skips channels that are not present yet.
        if (c.threeD)
            b.SetUses3DRotation();
        const size_t n = 5;
        FillParticles(b, n, 12);
        ParticleRenderArrays arrays;
        arrays.Init(uint32_t(n), c.sheet, true);
        std::mt19937 random(13);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        for (size_t i = 0; i < n; ++i)
        {
            arrays.colors[i] = uint32_t(random());
            // Sizes run from 0.5 to 1.5 and are drawn separately for each axis, so no particle
            // collapses to a point and mixed-up axes change the result.
            arrays.sizeX[i] = 0.5f + unit(random);
            arrays.sizeY[i] = 0.5f + unit(random);
            arrays.sizeZ[i] = 0.5f + unit(random);
            if (c.sheet)
                arrays.frames[i] = unit(random) * 0.999f;
        }
        ParticleRenderParams params;
        // Scale and pivot differ on every axis, so a swapped or forgotten component shows up in
        // the positions.
        params.particleScale = Vector3f(1.5f, 0.75f, 2.0f);
        // The low bits hold 4 tiles across, bits from 14 up hold 2 tiles down, and bit 28 applies
        // the sheet to the first UV set. The frame count 4 * 2 = 8 and the tile size 1/4 by 1/2
        // follow from it, and the model gets the same numbers spelled out in "sheet" below, so
        // these must change together.
        params.sheetLayout = 4u | (2u << 14) | (c.sheet ? 1u << 28 : 0u);
        params.frameCount = 8.0f;
        params.tileWidth = 0.25f;
        params.tileHeight = 0.5f;
        const Vector3f pivot(0.25f, -0.5f, 0.125f);
        std::vector<uint8_t> vertices(size_t(info.stride) * n * 6);
        std::vector<uint16_t> indices(size_t(info.meshes[0].indexCount) * n);
        WriteSingleMeshParticles(info, params, b, arrays, pivot, vertices.data(), indices.data(), c.local);

        SharedMeshData& data = *info.meshes[0].meshData;
        const VertexData& vd = data.m_VertexData;
        std::ostringstream json;
        json.precision(9);
        // Reads an attribute through the channel's pointer and stride, so the model sees what the
        // mesh really stores, not what MakeMesh drew.
        auto channel = [&](int ch, int dim, int vertex) {
            const float* f = reinterpret_cast<const float*>(vd.GetChannelPointer(ch) + size_t(vd.GetChannelStride(ch)) * size_t(vertex));
            return Floats(f, dim);
        };
        json << "{\"mesh\": {\"positions\": [";
        for (int k = 0; k < 6; ++k)
            json << (k ? ", " : "") << channel(kShaderChannelVertex, 3, k);
        json << "], \"normals\": ";
        if (makeup.normals)
        {
            json << "[";
            for (int k = 0; k < 6; ++k)
                json << (k ? ", " : "") << channel(kShaderChannelNormal, 3, k);
            json << "]";
        }
        else
            json << "null";
        json << ", \"colours\": ";
        if (makeup.colours)
        {
            json << "[";
            for (int k = 0; k < 6; ++k)
            {
                // The casts to int below are needed because a stream prints uint8_t as a
                // character, which would break the JSON.
                const uint8_t* col = vd.GetChannelPointer(kShaderChannelColor) + size_t(vd.GetChannelStride(kShaderChannelColor)) * size_t(k);
                json << (k ? ", " : "") << "[" << int(col[0]) << ", " << int(col[1]) << ", " << int(col[2]) << ", " << int(col[3]) << "]";
            }
            json << "]";
        }
        else
            json << "null";
        json << ", \"uv\": [";
        // The model expects four UV entries; sets 2 and 3 are not made by MakeMesh and go out as
        // null.
        const int uvDims[4] = {makeup.uvDimension, makeup.uv1Dimension, 0, 0};
        for (int j = 0; j < 4; ++j)
        {
            json << (j ? ", " : "");
            if (uvDims[j] == 0)
            {
                json << "null";
                continue;
            }
            json << "[";
            for (int k = 0; k < 6; ++k)
                json << (k ? ", " : "") << channel(kShaderChannelTexCoord0 + j, uvDims[j], k);
            json << "]";
        }
        json << "], \"tangents\": ";
        if (makeup.tangents)
        {
            json << "[";
            for (int k = 0; k < 6; ++k)
                json << (k ? ", " : "") << channel(kShaderChannelTangent, 4, k);
            json << "]";
        }
        else
            json << "null";
        // These are the mask bits ReadVertex tests, so the model prints as many numbers per vertex
        // as are read back.
        json << "}, \"layout\": {\"normals\": " << ((info.normalTangentMask & 2) ? "true" : "false")
             << ", \"tangents\": " << ((info.normalTangentMask & 128) ? "true" : "false") << ", \"uv\": [";
        for (int j = 0; j < info.uvChannelCount; ++j)
            json << (j ? ", " : "") << int(info.uvLayoutDimensions[j]);
        // Passing &pivot.x with a length of 3 relies on x, y and z being consecutive floats in
        // Vector3f.
        json << "]}, \"pivot\": " << Floats(&pivot.x, 3) << ", \"particleScale\": " << Floats(&params.particleScale.x, 3)
             << ", \"local\": " << (c.local ? "true" : "false") << ", \"threeD\": " << (c.threeD ? "true" : "false") << ", \"sheet\": ";
        if (c.sheet)
            json << "{\"tilesX\": 4, \"tilesY\": 2, \"mask\": 1}";
        else
            json << "null";
        json << ", \"particles\": [";
        for (size_t i = 0; i < n; ++i)
        {
            const float pos[3] = {b.Channel(kParticlePositionX)[i], b.Channel(kParticlePositionY)[i], b.Channel(kParticlePositionZ)[i]};
            const float size[3] = {arrays.sizeX[i], arrays.sizeY[i], arrays.sizeZ[i]};
            // The X and Y channels are read only when 3D rotation was switched on; for the other
            // cases the model gets zeros.
            const float rot[3] = {c.threeD ? b.Channel(kParticleRotationX)[i] : 0.0f, c.threeD ? b.Channel(kParticleRotationY)[i] : 0.0f,
                                  b.Channel(kParticleRotationZ)[i]};
            const float axis[3] = {b.Channel(kParticleAxisOfRotationX)[i], b.Channel(kParticleAxisOfRotationY)[i],
                                   b.Channel(kParticleAxisOfRotationZ)[i]};
            // Split from the lowest byte up, so 0x04030201 becomes [1, 2, 3, 4]. That is the order
            // in which ReadVertex meets the bytes in memory on a little-endian machine.
            const uint32_t col = arrays.colors[i];
            json << (i ? ", " : "") << "{\"position\": " << Floats(pos, 3) << ", \"size\": " << Floats(size, 3) << ", \"rotation\": "
                 << Floats(rot, 3) << ", \"axis\": " << Floats(axis, 3) << ", \"colour\": [" << (col & 255) << ", " << (col >> 8 & 255)
                 << ", " << (col >> 16 & 255) << ", " << (col >> 24) << "], \"frame\": " << (c.sheet ? arrays.frames[i] : 0.0f) << "}";
        }
        json << "]}";
        cases.push_back(json.str());
        std::vector<std::vector<double>> written;
        for (size_t v = 0; v < n * 6; ++v)
            written.push_back(ReadVertex(info, vertices.data() + size_t(info.stride) * v));
        // Copied out as plain numbers because the plan, buffers and arrays of this case end with
        // the loop pass.
        ours.push_back(written);
        arrays.Free();
    }
    // One run of the model for every case.
    const std::filesystem::path file = std::filesystem::path(testing::TempDir()) / ("mesh_particle_cases_" + std::to_string(getpid()) + ".json");
    {
        // The inner scope closes the stream, and so flushes the file, before the model opens it.
        std::ofstream out(file);
        out << "[";
        for (size_t k = 0; k < cases.size(); ++k)
            out << (k ? ", " : "") << cases[k];
        out << "]";
    }
    // The file is fed to the script through shell redirection, with quotes so that a space in the
    // temporary path does no harm.
    std::istringstream model(RunParticleModel("mesh_particle_model.py", "< '" + file.string() + "'"));
    // Can go already, because the model's whole output is held in the string stream.
    std::filesystem::remove(file);
    std::string line;
    // The model's lines carry no labels; matching depends on both sides going through cases,
    // particles and mesh vertices in the same order. Too few lines stop the test at getline.
    for (size_t c = 0; c < ours.size(); ++c)
        for (size_t v = 0; v < ours[c].size(); ++v)
        {
            SCOPED_TRACE(std::string(caseNames[c]) + " vertex " + std::to_string(v));
            ASSERT_TRUE(std::getline(model, line));
            std::istringstream words(line);
            for (size_t k = 0; k < ours[c][v].size(); ++k)
            {
                double expected = 0.0;
                ASSERT_TRUE(words >> expected) << line;
                // Absolute near zero and relative for large values: 0.0002 at 0 but about 0.051 at
                // 255, so a colour byte that is one off still fails.
                EXPECT_NEAR(expected, ours[c][v][k], 2e-4 * (1.0 + std::fabs(expected))) << "value " << k;
            }
            double extra;
            EXPECT_FALSE(words >> extra) << "the model wrote more values: " << line;
        }
}

TEST(MeshParticles, LayoutsAndIndices)
{
    // UV0 of 2 floats in one mesh and 4 in the other: the layout's UV0 holds 4; the first mesh's
    // vertices get two zeros after their UVs.
    Plan plan;
    MeshMakeup a, b4;
    a.uvDimension = 2;
    b4.uvDimension = 4;
    // Both meshes have 4 vertices and 6 indices, so particle i starts at vertex 4 * i whichever
    // mesh it gets, and the buffers need no knowledge of the choice.
    a.vertices = b4.vertices = 4;
    plan.meshes = {MakeMesh(a, 21), MakeMesh(b4, 22)};
    plan.Init();
    ASSERT_EQ(2, plan.info.meshCount);
    EXPECT_EQ(1, plan.info.uvChannelCount);
    EXPECT_EQ(4, plan.info.uvLayoutDimensions[0]);
    EXPECT_EQ(2, plan.info.normalTangentMask);
    EXPECT_EQ(uint32_t(1 | 2 | 4 | 8), plan.info.channelMask);
    // Position, normal, colour and a four-float UV0: 44 bytes for the vertices of both meshes,
    // although the first has only two UV floats.
    EXPECT_EQ(12 + 12 + 4 + 16, plan.info.stride);
    ParticleBuffer particles;
    FillParticles(particles, 40, 23);
    ParticleRenderArrays arrays;
    arrays.Init(40, false, false);
    for (size_t i = 0; i < 40; ++i)
    {
        arrays.colors[i] = 0xFFFFFFFFu;
        arrays.sizeX[i] = 1.0f;
    }
    ParticleRenderParams params;
    std::vector<uint8_t> vertices(size_t(plan.info.stride) * 40 * 4);
    std::vector<uint16_t> indices(40 * 6);
    WriteRandomMeshParticles(plan.info, params, particles, arrays, Vector3f(0, 0, 0), vertices.data(), indices.data(), true);
    int chosen[2] = {0, 0};
    for (size_t i = 0; i < 40; ++i)
    {
        // Repeats the choice from the particle's seed to learn which mesh the writer must have
        // used.
        const int k = ChooseParticleMesh(particles.RandomSeeds()[i], 2);
        ASSERT_GE(k, 0);
        ++chosen[k];
        if (k == 0)
        {
            // UV0 starts 28 bytes into the vertex, after 12 of position, 12 of normal and 4 of
            // colour; entries 2 and 3 are the padding.
            const float* uv = reinterpret_cast<const float*>(vertices.data() + size_t(plan.info.stride) * i * 4 + 28);
            EXPECT_EQ(0.0f, uv[2]);
            EXPECT_EQ(0.0f, uv[3]);
        }
    }
    // Shows that the seeds really reach both meshes; otherwise the padding check above might not
    // have run at all. The fill seed is fixed, so the split does not vary between runs.
    EXPECT_GT(chosen[0], 5);
    EXPECT_GT(chosen[1], 5);
    arrays.Free();

    // A strip is drawn with its converted triangle list: odd triangles keep the winding.
    Mesh* strip = NewMesh();
    const Vector3f positions[5] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(1, 1, 0), Vector3f(0, 2, 0)};
    strip->SetVertices(positions, 5);
    const uint16_t stripIndices[5] = {0, 1, 2, 3, 4};
    strip->SetIndices(stripIndices, 5, 0, kPrimitiveTriangleStrip);
    SharedMeshData* data = strip->AcquireSharedMeshData();
    dynamic_array<uint16_t> list(kMemTempAlloc);
    ASSERT_TRUE(BuildMeshParticleTriangles(*data, list));
    // Five strip indices give three triangles. The middle one, 1 2 3, is odd in the strip and
    // comes out as 2 1 3, so that all three face the same way.
    const std::vector<uint16_t> expected = {0, 1, 2, 2, 1, 3, 2, 3, 4};
    EXPECT_EQ(expected, std::vector<uint16_t>(list.begin(), list.end()));
    // An index count that is not a multiple of 3: the rest of its range is the particle's first
    // vertex (degenerate), for each particle.
    MeshParticleBatchInfo info;
    SharedMeshData* one[1] = {data};
    const uint16_t* lists[1] = {list.data()};
    // One less than the nine indices in the list, which leaves two whole triangles and two indices
    // over.
    const int32_t counts[1] = {8};
    InitMeshParticleLayout(info, one, lists, counts, 1);
    ASSERT_EQ(1, info.meshCount);
    EXPECT_EQ(0, info.normalTangentMask);
    EXPECT_EQ(0, info.uvChannelCount);
    ParticleBuffer two;
    FillParticles(two, 2, 24);
    ParticleRenderArrays twoArrays;
    twoArrays.Init(2, false, false);
    twoArrays.colors[0] = twoArrays.colors[1] = 0xFFFFFFFFu;
    twoArrays.sizeX[0] = twoArrays.sizeX[1] = 1.0f;
    std::vector<uint8_t> twoVertices(size_t(info.stride) * 10);
    // Filled with 0xFFFF, which is no valid index for ten vertices, so an entry the writer skipped
    // would show in the comparison.
    std::vector<uint16_t> twoIndices(16, 0xFFFF);
    WriteSingleMeshParticles(info, params, two, twoArrays, Vector3f(0, 0, 0), twoVertices.data(), twoIndices.data(), true);
    // Particle 0 has its two triangles and then 0 0 for the two leftover indices. Particle 1 is
    // the same raised by the five vertices of the mesh, so it ends in 5 5.
    const std::vector<uint16_t> written = {0, 1, 2, 2, 1, 3, 0, 0, 5, 6, 7, 7, 6, 8, 5, 5};
    EXPECT_EQ(written, twoIndices);
    twoArrays.Free();
    // Releases the first layout's hold on the strip's data before info is set up again below.
    ReleaseMeshParticleBatchInfo(info);

    // A mesh without positions is not used.
    Mesh* empty = NewMesh();
    SharedMeshData* none = empty->AcquireSharedMeshData();
    SharedMeshData* noneList[1] = {none};
    // The strip's index list is passed along, so it is the missing positions and not an empty list
    // that leave the mesh out.
    InitMeshParticleLayout(info, noneList, lists, counts, 1);
    EXPECT_EQ(0, info.meshCount);
    none->Release();
    data->Release();
    DestroyMesh(empty);
    DestroyMesh(strip);
}

// --- the shape module's mesh sources ---

namespace
{
// Three disjoint triangles in the plane z = 0 with areas 1, 2 and 5 (in that index order), as a
// list, and the same as a strip sub-mesh's worth of a second mesh.
Mesh* AreaMesh(bool strip)
{
    // The gaps in x, from 2 to 5 and from 7 to 10, let TriangleOf tell the triangles apart by x
    // alone. The areas rise with the index, so sorting by falling area has to reverse the order.
    const Vector3f p[9] = {Vector3f(0, 0, 0), Vector3f(2, 0, 0),  Vector3f(0, 1, 0),   // area 1
                           Vector3f(5, 0, 0), Vector3f(7, 0, 0),  Vector3f(5, 2, 0),   // area 2
                           Vector3f(10, 0, 0), Vector3f(15, 0, 0), Vector3f(10, 2, 0)};  // area 5
    Mesh* mesh = NewMesh();
    mesh->SetVertices(p, 9);
    const Vector3f n[9] = {Vector3f(0, 0, 1), Vector3f(0, 0, 1), Vector3f(0, 0, 1), Vector3f(0, 0, 1), Vector3f(0, 0, 1),
                           Vector3f(0, 0, 1), Vector3f(0, 0, 1), Vector3f(0, 0, 1), Vector3f(0, 0, 1)};
    mesh->SetNormals(n, 9);
    if (strip)
    {
        // Strip 0 1 2 2 3 ... joins the triangles with degenerate ones (dropped by the conversion).
        const uint16_t s[] = {0, 1, 2, 2, 3, 3, 4, 5, 5, 6, 6, 7, 8};
        // Thirteen indices make eleven windows of three, and only 0 1 2, 3 4 5 and 6 7 8 have
        // three different corners. The middle one sits at an odd position, so its winding is
        // swapped; its area stays 2.
        mesh->SetIndices(s, uint32_t(sizeof(s) / sizeof(s[0])), 0, kPrimitiveTriangleStrip);
    }
    else
    {
        const uint16_t l[9] = {0, 1, 2, 3, 4, 5, 6, 7, 8};
        mesh->SetIndices(l, 9, 0, kPrimitiveTriangles);
    }
    return mesh;
}

// Tells which AreaMesh triangle a point is on, by splitting at x = 4 and x = 9 inside the gaps. It
// is meaningless for other meshes.
int TriangleOf(const Vector3f& p)
{
    return p.x < 4.0f ? 0 : (p.x < 9.0f ? 1 : 2);
}

// Sums squared deviation over expected count, so 2100 hits where 2000 were expected add 100 * 100
// / 2000 = 5. The expected counts must not be zero.
double ChiSquare(const int observed[], const double expected[], int n)
{
    double chi = 0.0;
    for (int k = 0; k < n; ++k)
        chi += (observed[k] - expected[k]) * (observed[k] - expected[k]) / expected[k];
    return chi;
}
}  // namespace

// Both index forms have to give the same three triangles, largest first. The second half feeds
// altered data straight to BuildEmissionTriangles.
TEST(MeshShapeSources, TrianglesSortedByAreaFromListsAndStrips)
{
    for (const bool strip : {false, true})
    {
        SCOPED_TRACE(strip ? "strip" : "list");
        Mesh* mesh = AreaMesh(strip);
        ShapeModule shape;
        shape.type = kShapeMesh;
        shape.m_Mesh = PPtr<Mesh>(mesh);
        shape.AcquireMeshData();
        const dynamic_array<EmissionTriangle>& t = shape.GetEmissionTriangles();
        ASSERT_EQ(3u, t.size());
        EXPECT_FLOAT_EQ(5.0f, t[0].area);
        EXPECT_FLOAT_EQ(2.0f, t[1].area);
        EXPECT_FLOAT_EQ(1.0f, t[2].area);
        EXPECT_FLOAT_EQ(8.0f, shape.GetTotalArea());
        // A mesh asset's triangles are white.
        EXPECT_EQ(0xFFFFFFFFu, t[0].color.GetUInt32());
        // Pairs with AcquireMeshData and comes before DestroyMesh, so the shape lets go of the
        // mesh while it still exists.
        shape.ReleaseMeshData();
        DestroyMesh(mesh);
    }
    // A triangle naming a vertex beyond the mesh is dropped; a mesh whose positions are not three
    // floats is no source.
    Mesh* mesh = AreaMesh(false);
    SharedMeshData* data = mesh->AcquireSharedMeshData();
    // The changes go into a copy, which leaves the data the mesh shares with others as it was.
    SharedMeshData copy(*data);
    const uint16_t extra[3] = {0, 1, 40};
    // The index buffer is an array of bytes, so three 16-bit indices are appended as 6 bytes.
    // Vertex 40 lies beyond the mesh's nine.
    copy.m_IndexBuffer.insert(copy.m_IndexBuffer.end(), reinterpret_cast<const uint8_t*>(extra), reinterpret_cast<const uint8_t*>(extra) + 6);
    // Without the larger count the sub-mesh would end before the appended triangle, and it would
    // never be looked at.
    copy.m_SubMeshes[0].indexCount += 3;
    ShapeModule shape;
    shape.type = kShapeMesh;
    EXPECT_TRUE(shape.BuildEmissionTriangles(copy, nullptr));
    EXPECT_EQ(3u, shape.GetEmissionTriangles().size());
    // Nothing is put into this data, so it has no three-float positions. The failed build must
    // also drop the three triangles the call before left in the shape.
    SharedMeshData twoFloats(kMemVertexData);
    EXPECT_FALSE(shape.BuildEmissionTriangles(twoFloats, nullptr));
    EXPECT_TRUE(shape.GetEmissionTriangles().empty());
    data->Release();
    DestroyMesh(mesh);
}

// A MeshRenderer source tints each sub-mesh's triangles with its material's "_Color", else its
// "_TintColor", else white (no material for the sub-mesh, or mesh colours off).
TEST(MeshShapeSources, MeshRendererSourcesTakeTheirMaterialsColours)
{
    Mesh* mesh = AreaMesh(false);
    // Splits the mesh so that areas 1 and 2 belong to sub-mesh 0 and area 5 to sub-mesh 1, each
    // taking the material of the same slot.
    mesh->SetSubMeshCount(2);
    const uint16_t first[6] = {0, 1, 2, 3, 4, 5}, second[3] = {6, 7, 8};
    mesh->SetIndices(first, 6, 0, kPrimitiveTriangles);
    mesh->SetIndices(second, 3, 1, kPrimitiveTriangles);
    // Has both properties, so the result shows that "_Color" wins; the other material has just
    // "_TintColor" and shows the fallback.
    Material* both = NewObject<Material>();
    both->SetColor(Tinctor::FastPropertyName("_Color"), ColorRGBAf(0.5f, 0.25f, 1.0f, 1.0f));
    both->SetColor(Tinctor::FastPropertyName("_TintColor"), ColorRGBAf(0, 1, 0, 1));
    Material* tint = NewObject<Material>();
    tint->SetColor(Tinctor::FastPropertyName("_TintColor"), ColorRGBAf(1.0f, 0.0f, 0.0f, 0.5f));
    MeshRenderer* renderer = NewObject<MeshRenderer>();
    renderer->SetSharedMesh(PPtr<Mesh>(mesh));
    struct Case
    {
        const char* name;
        int materials;
        bool meshColors;
        uint32_t first, second;  // the area-2 triangle (sub-mesh 0) and the area-5 one (sub-mesh 1), as RGBA bytes
    };
    // The float colours as bytes, rounded to nearest: 0.5 * 255 = 127.5 gives 128 and 0.25 * 255 =
    // 63.75 gives 64.
    const ColorRGBA32 a(128, 64, 255, 255), b(255, 0, 0, 128), white(255, 255, 255, 255);
    const Case cases[] = {
        {"both sub-meshes", 2, true, a.GetUInt32(), b.GetUInt32()},
        {"second without material", 1, true, a.GetUInt32(), white.GetUInt32()},
        {"mesh colours off", 2, false, white.GetUInt32(), white.GetUInt32()},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The renderer is shared by all cases, so each sets the count and the slots afresh. A
        // count of 1 leaves sub-mesh 1 without a material.
        renderer->SetMaterialCount(c.materials);
        renderer->SetMaterial(PPtr<Material>(both), 0);
        if (c.materials > 1)
            renderer->SetMaterial(PPtr<Material>(tint), 1);
        ShapeModule shape;
        shape.type = kShapeMeshRenderer;
        shape.m_MeshRenderer = PPtr<MeshRenderer>(renderer);
        shape.m_UseMeshColors = c.meshColors;
        shape.AcquireMeshData();
        const dynamic_array<EmissionTriangle>& t = shape.GetEmissionTriangles();
        ASSERT_EQ(3u, t.size());
        // Sorted by area: 5 (sub-mesh 1), 2 and 1 (sub-mesh 0).
        EXPECT_EQ(c.second, t[0].color.GetUInt32());
        EXPECT_EQ(c.first, t[1].color.GetUInt32());
        EXPECT_EQ(c.first, t[2].color.GetUInt32());
        shape.ReleaseMeshData();
    }
    // The renderer goes before the materials and the mesh it refers to.
    DestroySingleObject(renderer);
    DestroySingleObject(both);
    DestroySingleObject(tint);
    DestroyMesh(mesh);
}

// Draws 16000 samples per placement mode and checks both where on a triangle they lie and how they
// spread over the three. Mode 0 gives corners, mode 1 points on edges, mode 2 points across the
// surface.
TEST(MeshShapeSources, PlacementIsDistributedByArea)
{
    Mesh* mesh = AreaMesh(false);
    const int kSamples = 16000;
    // Chi-square with 2 degrees of freedom: 13.8 is the 0.1% tail.
    const double kLimit = 13.8;
    for (int mode = 0; mode < 3; ++mode)
    {
        SCOPED_TRACE("placement " + std::to_string(mode));
        ShapeModule shape;
        shape.type = kShapeMesh;
        shape.placementMode = mode;
        shape.m_Mesh = PPtr<Mesh>(mesh);
        // A fixed seed for each mode makes the statistics repeatable, so the limit is either met
        // on every run or on none.
        shape.ResetSeed(99 + uint32_t(mode));
        shape.AcquireMeshData();
        int counts[3] = {0, 0, 0};
        int onEdge = 0, onVertex = 0;
        for (int k = 0; k < kSamples; ++k)
        {
            Vector3f p, n;
            ColorRGBA32 c;
            bool hasColor = false;
            shape.SampleMesh(p, n, c, hasColor);
            ASSERT_NEAR(0.0f, p.z, 1e-6f);
            EXPECT_LT(Magnitude(n - Vector3f(0, 0, 1)), 1e-5f);
            ++counts[TriangleOf(p)];
            // The triangles' legs lie on y = 0 and x = left corner; the hypotenuse on the line
            // between the other two corners.
            const float left = TriangleOf(p) == 0 ? 0.0f : (TriangleOf(p) == 1 ? 5.0f : 10.0f);
            const float width = TriangleOf(p) == 0 ? 2.0f : (TriangleOf(p) == 1 ? 2.0f : 5.0f);
            const float height = TriangleOf(p) == 0 ? 1.0f : 2.0f;
            // Position within the right-angled triangle, with each leg scaled to length 1; the
            // hypotenuse is then u + v = 1. For example (6, 1) on the second triangle gives u =
            // 0.5 and v = 0.5, which is on the hypotenuse.
            const float u = (p.x - left) / width, v = p.y / height;
            const bool edge = std::fabs(v) < 1e-5f || std::fabs(u) < 1e-5f || std::fabs(u + v - 1.0f) < 1e-5f;
            onEdge += edge ? 1 : 0;
            // A corner has both u and v at 0 or 1. The combination (1, 1) would pass as well, but
            // it lies outside the triangle. The tolerance is tighter than for edges, so each
            // corner also counts as an edge point.
            const bool vertex = (std::fabs(u) < 1e-6f || std::fabs(u - 1.0f) < 1e-6f) && (std::fabs(v) < 1e-6f || std::fabs(v - 1.0f) < 1e-6f);
            onVertex += vertex ? 1 : 0;
        }
        double expected[3];
        if (mode == 0)
        {
            // Every vertex of every triangle alike.
            for (double& e : expected)
                e = kSamples / 3.0;
            EXPECT_EQ(kSamples, onVertex);
        }
        else
        {
            const double areas[3] = {1, 2, 5};
            // With a total area of 8 the expected counts are 2000, 4000 and 10000.
            for (int k = 0; k < 3; ++k)
                expected[k] = kSamples * areas[k] / 8.0;
            // Edge placement is still shared out by triangle area and not by edge length. In
            // surface mode fewer than 160 of the samples may fall on an edge by chance.
            if (mode == 1)
                EXPECT_EQ(kSamples, onEdge);
            else
                EXPECT_LT(onEdge, kSamples / 100);
        }
        EXPECT_LT(ChiSquare(counts, expected, 3), kLimit) << counts[0] << " " << counts[1] << " " << counts[2];
        shape.ReleaseMeshData();
    }
    DestroyMesh(mesh);
}

namespace
{
// Gives each system test a clock to step. The destructor removes the particle systems even when an
// ASSERT left the test early, and its body runs before the clock member is destroyed.
struct MeshShapeSystemTest : ::testing::Test
{
    ScopedParticleClock clock;
    ~MeshShapeSystemTest() override { DestroyParticleSystemObjects(); }
};
}  // namespace

// A playing system with a mesh shape places its particles on the mesh (the plane z = 0 here).
TEST_F(MeshShapeSystemTest, ASystemEmitsFromItsMesh)
{
    Mesh* mesh = AreaMesh(false);
    ParticleSystem& s = CreateParticleSystemObject("mesh shape");
    s.GetShapeModule().type = kShapeMesh;
    s.GetShapeModule().placementMode = 2;
    s.GetShapeModule().m_Mesh = PPtr<Mesh>(mesh);
    // Without speed the particles stay where the shape placed them, so their positions can be
    // checked directly.
    s.GetInitialModule().startSpeed.SetConstant(0.0f);
    s.Play();
    clock.Frame(0.02f);
    s.Emit(200);
    std::vector<Particle> records(size_t(s.GetParticleCount()));
    // At least, not exactly, 200: the playing system may have emitted particles of its own in
    // addition to the requested ones.
    ASSERT_GE(records.size(), 200u);
    s.GetParticles(records.data(), int(records.size()));
    int counts[3] = {0, 0, 0};
    for (const Particle& p : records)
    {
        EXPECT_NEAR(0.0f, p.position.z, 1e-5f);
        ++counts[TriangleOf(p.position)];
    }
    // Only a rough check, area 5 against area 1; the exact distribution is tested on the shape
    // module itself.
    EXPECT_GT(counts[2], counts[0]);
    s.Stop();
    s.Clear();
    // The system lives on until the fixture's destructor, so its shape has to release the mesh
    // before the mesh is destroyed.
    s.GetShapeModule().ReleaseMeshData();
    DestroyMesh(mesh);
}
}  // namespace meshparticletests

namespace meshparticletests
{
// A skinned source: the particles start on the vertices in the bones' current pose, brought into
// the system's own space. Here every vertex follows bone 1, which stands at (0, 3, 0) turned 90
// degrees about z, and the system stands at (1, 0, 0): a mesh vertex (x, y, z) starts at
// (-y, x + 3, z) - (1, 0, 0).
TEST_F(MeshShapeSystemTest, ASkinnedSourcePlacesParticlesInThePoseInTheSystemsSpace)
{
    Mesh* mesh = NewMesh();
    const Vector3f vertices[4] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(1, 1, 0.5f)};
    mesh->SetVertices(vertices, 4);
    const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
    mesh->SetIndices(indices, 6, 0, kPrimitiveTriangles);
    // Full weight on bone 1 for every vertex; the unused slots point at bone 0 with weight 0 and
    // add nothing.
    std::vector<BoneInfluence> weights(4);
    for (BoneInfluence& w : weights)
    {
        w.weight[0] = 1.0f;
        w.weight[1] = w.weight[2] = w.weight[3] = 0.0f;
        w.boneIndex[0] = 1;
        w.boneIndex[1] = w.boneIndex[2] = w.boneIndex[3] = 0;
    }
    ASSERT_TRUE(mesh->SetBoneWeights(weights.data(), weights.size()));
    // Identity bind poses mean the mesh's coordinates are taken directly as coordinates relative
    // to the bone, so the bone's transform alone moves the vertices.
    Matrix4x4f bindposes[2];
    bindposes[0].SetIdentity();
    bindposes[1].SetIdentity();
    mesh->SetBindposes(bindposes, 2);
    mesh->AwakeFromLoad(kDefaultAwakeFromLoad);
    GameObject& skinnedObject = CreateGameObject("Skinned", "SkinnedMeshRenderer", nullptr);
    SkinnedMeshRenderer* renderer =
        static_cast<SkinnedMeshRenderer*>(skinnedObject.QueryComponentExactTypeImplementation(kClassIDSkinnedMeshRenderer));
    GameObject& bone0 = CreateGameObject("Bone0", "Transform", nullptr);
    GameObject& bone1 = CreateGameObject("Bone1", "Transform", nullptr);
    // The parent stays at the origin without rotation, so bone 1's local position and angles are
    // also its world pose.
    bone1.QueryComponentTransform()->SetParent(bone0.QueryComponentTransform());
    bone1.QueryComponentTransform()->SetLocalPosition(Vector3f(0, 3, 0));
    bone1.QueryComponentTransform()->SetLocalEulerAngles(Vector3f(0, 0, 90));
    dynamic_array<PPtr<Transform> > bones;
    // The order matters: a position in this list is the index that boneIndex and the bind poses
    // use.
    bones.push_back(PPtr<Transform>(bone0.QueryComponentTransform()));
    bones.push_back(PPtr<Transform>(bone1.QueryComponentTransform()));
    renderer->Setup(mesh, bones);
    renderer->SetQuality(4);

    ParticleSystem& s = CreateParticleSystemObject("skinned shape");
    s.GetParameters().randomSeed = 1234;
    s.GetParameters().autoRandomSeed = false;
    s.GetGameObject().QueryComponentTransform()->SetPosition(Vector3f(1, 0, 0));
    s.GetShapeModule().type = kShapeSkinnedMeshRenderer;
    // Mode 0 places particles on vertices, which makes every start position one of just four
    // points.
    s.GetShapeModule().placementMode = 0;
    s.GetShapeModule().m_SkinnedMeshRenderer = PPtr<SkinnedMeshRenderer>(renderer);
    s.GetInitialModule().startSpeed.SetConstant(0.0f);
    s.Play();
    clock.Frame(0.02f);
    s.Emit(60);
    std::vector<Particle> records(size_t(s.GetParticleCount()));
    ASSERT_GE(records.size(), 60u);
    s.GetParticles(records.data(), int(records.size()));
    int seen[4] = {0, 0, 0, 0};
    for (const Particle& p : records)
    {
        int match = -1;
        for (int k = 0; k < 4; ++k)
        {
            // For vertex (1, 1, 0.5) the quarter turn gives (-1, 1, 0.5), the bone's height (-1,
            // 4, 0.5), and the system's offset (-2, 4, 0.5).
            const Vector3f expected(-vertices[k].y - 1.0f, vertices[k].x + 3.0f, vertices[k].z);
            if (Magnitude(p.position - expected) < 1e-5f)
                match = k;
        }
        // Must stop the test here, since a match of -1 would index in front of seen.
        ASSERT_GE(match, 0) << p.position.x << " " << p.position.y << " " << p.position.z;
        ++seen[match];
    }
    // All four vertices have to turn up among the particles; with the fixed random seed this does
    // not depend on luck from run to run.
    for (int k = 0; k < 4; ++k)
        EXPECT_GT(seen[k], 0) << k;
    s.Stop();
    s.Clear();
    s.GetShapeModule().ReleaseMeshData();
    DestroyObjectHighLevel(&skinnedObject);
    DestroyObjectHighLevel(&bone0);
    DestroyMesh(mesh);
}
}  // namespace meshparticletests
