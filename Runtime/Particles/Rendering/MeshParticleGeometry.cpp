// The mesh particle batch plan and the geometry writers (one mesh copy per particle).
#include "Particles/Rendering/MeshParticleGeometry.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Strings/StringFormat.h"
#include "Math/Geometry/Stripifier.h"
#include "Math/Rotations.h"
#include "Meshes/Mesh.h"
#include "Particles/ParticleBuffer.h"
#include "Particles/ParticleCurves.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace
{
// Draws particles as copies of meshes by writing every copy's transformed vertices and rebased
// 16-bit indices into shared buffers, split into batches. InitMeshParticleLayout comes first: it
// takes references on the meshes and fixes one vertex layout for all of them.
// PlanMeshParticleBatches then counts vertices and indices per batch, and one of the two Write
// functions fills buffers of that size; ReleaseMeshParticleBatchInfo drops the references at the
// end. Plan and writer walk the particles separately, so mesh choice, slot sizes and batch breaks
// must stay the same in both.
const uint32_t kMeshChoiceOffset = uint32_t(-0x43ADB1A1);

// The dimension is a minimum: a position of four floats passes a test for three, and the writers
// read just the first three.
bool IsFloatChannel(const VertexData& v, int channel, int minimumDimension)
{
    return v.HasChannel(channel) && v.GetChannel(channel).format == kVertexFormatFloat && v.GetChannel(channel).dimension >= minimumDimension;
}

// Where one mesh's vertex channels lie (null when the writer reads zeros, or white for colours).
struct MeshSource
{
    const uint8_t* position = nullptr;
    const uint8_t* normal = nullptr;
    const uint8_t* color = nullptr;
    const uint8_t* uv[4] = {nullptr, nullptr, nullptr, nullptr};
    const uint8_t* tangent = nullptr;
    uint32_t positionStride = 0, normalStride = 0, colorStride = 0, tangentStride = 0;
    uint32_t uvStride[4] = {0, 0, 0, 0};
    uint32_t uvDimension[4] = {0, 0, 0, 0};
    uint32_t vertexCount = 0;

    explicit MeshSource(const MeshParticleEntry& e)
    {
        const VertexData& v = e.meshData->m_VertexData;
        vertexCount = v.GetVertexCount();
        position = v.GetChannelPointer(kShaderChannelVertex);
        positionStride = v.GetChannelStride(kShaderChannelVertex);
        // The first mesh alone decides whether normals are written, so a later mesh may lack them;
        // its pointer then stays null and the writer fills in zeros.
        if (IsFloatChannel(v, kShaderChannelNormal, 3))
        {
            normal = v.GetChannelPointer(kShaderChannelNormal);
            normalStride = v.GetChannelStride(kShaderChannelNormal);
        }
        // Colours in another format count as absent, since the writer reads four bytes per vertex.
        if (v.HasChannel(kShaderChannelColor) && v.GetChannel(kShaderChannelColor).format == kVertexFormatColor)
        {
            color = v.GetChannelPointer(kShaderChannelColor);
            colorStride = v.GetChannelStride(kShaderChannelColor);
        }
        for (int j = 0; j < 4; ++j)
            if (e.uvDimensions[j] != 0)
            {
                uv[j] = v.GetChannelPointer(kShaderChannelTexCoord0 + j);
                uvStride[j] = v.GetChannelStride(kShaderChannelTexCoord0 + j);
                uvDimension[j] = e.uvDimensions[j];
            }
        if (IsFloatChannel(v, kShaderChannelTangent, 4))
        {
            tangent = v.GetChannelPointer(kShaderChannelTangent);
            tangentStride = v.GetChannelStride(kShaderChannelTangent);
        }
    }
};

// The stride is in bytes, and widening it first keeps the product from overflowing 32 bits.
inline const float* FloatsAt(const uint8_t* base, uint32_t stride, uint32_t vertex)
{
    return reinterpret_cast<const float*>(base + size_t(stride) * vertex);
}

// The per-particle part of the writers: the matrices, pivot offset, colour, sheet frame.
struct ParticleFrame
{
    Matrix4x4f position;
    Matrix4x4f normal;
    Vector3f offset;
    uint32_t color;
    float frame;
};

// Writes position, normal, colour, texture coordinates and tangent in that order, tightly packed,
// and returns the address after the last vertex. The bytes per vertex must add up to info.stride:
// with normals, tangents and one two-float coordinate that is 12 + 12 + 4 + 8 + 16 = 52. A field
// added here needs the same change in LayoutFormats and the channel mask.
template<bool kNormals, bool kTangents, bool kSheet>
uint8_t* WriteMeshVertices(const MeshSource& src, const MeshParticleBatchInfo& info, const ParticleRenderParams& params, const ParticleFrame& pf,
                           uint8_t* out)
{
    // Matrices are stored by column: elements 12 to 14 are the translation, which positions add
    // and the normals and tangents below leave out.
    const float* m = pf.position.GetPtr();
    const float* n = pf.normal.GetPtr();
    const uint32_t uvChannels = info.uvChannelCount;
    const uint32_t sheetMask = kSheet ? SheetChannelMask(params.sheetLayout) : 0u;
    const uint32_t tilesX = kSheet ? (SheetTilesX(params.sheetLayout) > 0 ? SheetTilesX(params.sheetLayout) : 1u) : 1u;
    float sheetU = 0.0f, sheetV = 0.0f, sheetBlend = 0.0f;
    if (kSheet)
    {
        // With 8 frames, a frame value of 0.7 gives 5.6: tile 5, blend about 0.6. On a sheet of 4
        // × 2 tiles that is column 1, row 1, so sheetU = 0.25 and sheetV = 1 - 0.5 - 0.5 = 0. Rows
        // count down from the top of the texture.
        const float f = params.frameCount * pf.frame;
        const int tile = int(f);
        sheetBlend = f - float(tile);
        sheetU = float(uint32_t(tile) % tilesX) * params.tileWidth;
        sheetV = 1.0f - params.tileHeight - float(uint32_t(tile) / tilesX) * params.tileHeight;
    }
    // Split by shifts with the lowest byte first, so that byte c pairs with byte c of the mesh
    // colour.
    const uint8_t pc[4] = {uint8_t(pf.color), uint8_t(pf.color >> 8), uint8_t(pf.color >> 16), uint8_t(pf.color >> 24)};
    for (uint32_t k = 0; k < src.vertexCount; ++k)
    {
        const float* p = FloatsAt(src.position, src.positionStride, k);
        const float x = p[0] + pf.offset.x, y = p[1] + pf.offset.y, z = p[2] + pf.offset.z;
        float* o = reinterpret_cast<float*>(out);
        o[0] = m[0] * x + m[4] * y + m[8] * z + m[12];
        o[1] = m[1] * x + m[5] * y + m[9] * z + m[13];
        o[2] = m[2] * x + m[6] * y + m[10] * z + m[14];
        out += 12;
        if (kNormals)
        {
            float* on = reinterpret_cast<float*>(out);
            if (src.normal != nullptr)
            {
                const float* v = FloatsAt(src.normal, src.normalStride, k);
                on[0] = n[0] * v[0] + n[4] * v[1] + n[8] * v[2];
                on[1] = n[1] * v[0] + n[5] * v[1] + n[9] * v[2];
                on[2] = n[2] * v[0] + n[6] * v[1] + n[10] * v[2];
            }
            else
                on[0] = on[1] = on[2] = 0.0f;
            out += 12;
        }
        // Adding 1 before the shift makes 255 an exact factor of one: (256 × pc) >> 8 is pc, so a
        // mesh without colours leaves the particle's colour unchanged. A mesh value of 127 halves
        // it: 128 × 200 >> 8 = 100.
        const uint8_t* mc = src.color != nullptr ? src.color + size_t(src.colorStride) * k : nullptr;
        for (int c = 0; c < 4; ++c)
            out[c] = uint8_t(((uint32_t(mc != nullptr ? mc[c] : 255u) + 1u) * pc[c]) >> 8);
        out += 4;
        for (uint32_t j = 0; j < uvChannels; ++j)
        {
            float* ou = reinterpret_cast<float*>(out);
            // `d` is the width every mesh shares in the output and `s` what this mesh really has;
            // the loop after the branches fills the difference with zeros so that all vertices
            // keep one stride.
            const uint32_t d = info.uvLayoutDimensions[j], s = src.uvDimension[j];
            const float* u = src.uv[j] != nullptr ? FloatsAt(src.uv[j], src.uvStride[j], k) : nullptr;
            uint32_t w = 0;
            if (kSheet && (sheetMask >> j & 1u))
            {
                // A missing component reads as 0. The two writes below fit without a test because
                // InitMeshParticleLayout makes every used coordinate at least two floats wide.
                const float u0 = u != nullptr && s > 0 ? u[0] : 0.0f, v0 = u != nullptr && s > 1 ? u[1] : 0.0f;
                ou[w++] = params.tileWidth * u0 + sheetU;
                ou[w++] = params.tileHeight * v0 + sheetV;
                // The blend replaces the third component and is written only when the mesh itself
                // has one; a third component that exists only because another mesh needs it stays
                // 0.
                if (s >= 3 && w < d)
                    ou[w++] = sheetBlend;
            }
            else if (u != nullptr)
                for (; w < s && w < d; ++w)
                    ou[w] = u[w];
            for (; w < d; ++w)
                ou[w] = 0.0f;
            out += 4 * d;
        }
        if (kTangents)
        {
            float* ot = reinterpret_cast<float*>(out);
            if (src.tangent != nullptr)
            {
                const float* t = FloatsAt(src.tangent, src.tangentStride, k);
                ot[0] = n[0] * t[0] + n[4] * t[1] + n[8] * t[2];
                ot[1] = n[1] * t[0] + n[5] * t[1] + n[9] * t[2];
                ot[2] = n[2] * t[0] + n[6] * t[1] + n[10] * t[2];
                // The fourth component is a sign for the bitangent, not a direction, so it is
                // copied unrotated.
                ot[3] = t[3];
            }
            else
                ot[0] = ot[1] = ot[2] = ot[3] = 0.0f;
            out += 16;
        }
    }
    return out;
}

typedef uint8_t* (*MeshVertexWriter)(const MeshSource&, const MeshParticleBatchInfo&, const ParticleRenderParams&, const ParticleFrame&,
                                     uint8_t*);

// These are the three values InitMeshParticleLayout can set: 2 for normals, 130 for normals and
// tangents, 0 for neither. Choosing once per call keeps the tests out of the vertex loop. Any
// other value returns null, which the caller has to check.
MeshVertexWriter ChooseWriter(int32_t normalTangentMask, bool sheet)
{
    switch (normalTangentMask)
    {
    case 130: return sheet ? &WriteMeshVertices<true, true, true> : &WriteMeshVertices<true, true, false>;
    case 2: return sheet ? &WriteMeshVertices<true, false, true> : &WriteMeshVertices<true, false, false>;
    case 0: return sheet ? &WriteMeshVertices<false, false, true> : &WriteMeshVertices<false, false, false>;
    default: return nullptr;
    }
}

// `vertices` and `indices` must hold the totals the plan ended with, the last batchVertexEnd ×
// stride bytes and the last batchIndexEnd indices. Batches follow each other without gaps in both
// buffers; only the index base starts again at 0.
template<bool kRandom>
void WriteMeshParticles(const MeshParticleBatchInfo& info, const ParticleRenderParams& params, const ParticleBuffer& b,
                        const ParticleRenderArrays& arrays, const Vector3f& pivot, void* vertices, uint16_t* indices, bool simulateInLocalSpace)
{
    if (info.meshCount == 0)
        return;
    const bool sheet = arrays.frames != nullptr && SheetChannelMask(params.sheetLayout) != 0;
    const MeshVertexWriter writer = ChooseWriter(info.normalTangentMask, sheet);
    MeshSource* sources[kMaxMeshParticleMeshes] = {};
    // MeshSource has no default constructor, so the sources are built in place in raw stack
    // storage, only as many as there are meshes, with no heap allocation.
    alignas(MeshSource) unsigned char storage[kMaxMeshParticleMeshes][sizeof(MeshSource)];
    for (int k = 0; k < info.meshCount; ++k)
        sources[k] = new (storage[k]) MeshSource(info.meshes[k]);
    const size_t count = b.GetCount();
    const float* pos[3] = {b.Channel(kParticlePositionX), b.Channel(kParticlePositionY), b.Channel(kParticlePositionZ)};
    const bool threeD = b.Uses3DRotation();
    const bool hasAxis = b.UsesAxisOfRotation();
    const float* rotation[3] = {b.Channel(kParticleRotationX), b.Channel(kParticleRotationY), b.Channel(kParticleRotationZ)};
    const bool scaleParticles = !simulateInLocalSpace;
    uint8_t* out = static_cast<uint8_t*>(vertices);
    const bool padded = info.slotVertices != 0;
    uint32_t base = 0, batch = 0;
    for (size_t i = 0; i < count; ++i)
    {
        int k = 0;
        if (kRandom)
        {
            // The seed alone decides, so the particle gets the mesh the plan counted for it,
            // including the fall back to mesh 0 when no interval matches.
            k = ChooseParticleMesh(b.RandomSeeds()[i], info.meshCount);
            k = k < 0 ? 0 : k;
        }
        const MeshParticleEntry& entry = info.meshes[k];
        const MeshSource& src = *sources[k];
        const uint32_t slotVertices = padded ? info.slotVertices : src.vertexCount;
        const int32_t slotIndices = padded ? int32_t(info.slotIndices) : entry.indexCount;
        // This break has to fall on the same particle as the plan's, because indices are relative
        // to the batch's first vertex. After the last permitted batch the remaining particles are
        // dropped, as the plan drops them.
        if (base + slotVertices > kMaxMeshParticleBatchVertices)
        {
            ++batch;
            base = 0;
            if (batch >= kMaxMeshParticleBatches)
                break;
        }
        if (writer == nullptr)
        {
            ErrorString("Invalid normalTangentMask");
            continue;
        }
        ParticleFrame pf;
        const Vector3f p(pos[0][i], pos[1][i], pos[2][i]);
        const Vector3f s(arrays.sizeX[i], arrays.sizeY[i], arrays.sizeZ[i]);
        pf.offset = Vector3f(s.x * pivot.x, s.y * pivot.y, s.z * pivot.z);
        pf.color = arrays.colors[i];
        pf.frame = sheet ? arrays.frames[i] : 0.0f;
        Quaternionf q;
        if (threeD)
            q = EulerToQuaternion(Vector3f(rotation[0][i], rotation[1][i], rotation[2][i]));
        else
        {
            // The y axis is the fallback when there is no axis channel or the particle's axis is
            // too short to normalise, which would otherwise divide by nearly zero.
            Vector3f axis(0, 1, 0);
            if (hasAxis)
            {
                const Vector3f a(b.Channel(kParticleAxisOfRotationX)[i], b.Channel(kParticleAxisOfRotationY)[i], b.Channel(kParticleAxisOfRotationZ)[i]);
                const float length = Magnitude(a);
                if (length > 0.00001f)
                    axis = a / length;
            }
            // The usual axis and angle quaternion, built from half the angle: half a turn about y
            // gives sine 1 and cosine 0, so q is about (0, 1, 0, 0). The axis must have unit
            // length or q would not be a pure rotation.
            const float half = rotation[2][i] * 0.5f, sine = std::sin(half);
            q = Quaternionf(axis.x * sine, axis.y * sine, axis.z * sine, std::cos(half));
        }
        // `normal` is complete before the copy is scaled. Multiplying the first three columns
        // scales the mesh along its own axes before the rotation and leaves the translation alone.
        pf.normal.SetTR(p, q);
        pf.position = pf.normal;
        float* m = pf.position.GetPtr();
        for (int r = 0; r < 3; ++r)
        {
            m[r] *= s.x;
            m[4 + r] *= s.y;
            m[8 + r] *= s.z;
        }
        if (scaleParticles)
            for (int r = 0; r < 3; ++r)
            {
                m[r] *= params.particleScale.x;
                m[4 + r] *= params.particleScale.y;
                m[8 + r] *= params.particleScale.z;
            }
        out = writer(src, info, params, pf, out);
        if (slotVertices > src.vertexCount)
        {
            // The rest of a padded slot: no index names these vertices.
            const size_t unused = size_t(slotVertices - src.vertexCount) * info.stride;
            std::memset(out, 0, unused);
            out += unused;
        }
        // Whole triangles rebased to the particle's first vertex; the rest of the particle's index
        // range (a count not a multiple of 3, or a padded slot) is written degenerate, so no
        // unwritten index is drawn.
        const int32_t whole = entry.indexCount >= 3 ? entry.indexCount / 3 * 3 : 0;
        // With base 8, mesh index 3 becomes 11. An index count of 7 gives two whole triangles, and
        // the seventh index is written as the base.
        for (int32_t t = 0; t < whole; ++t)
            indices[t] = uint16_t(entry.indices[t] + base);
        for (int32_t t = whole; t < slotIndices; ++t)
            indices[t] = uint16_t(base);
        // Moves by the slot and not by what was copied, which keeps the position in step with the
        // plan's index totals. A negative count moves nothing.
        indices += slotIndices > 0 ? slotIndices : 0;
        base += slotVertices;
    }
    // Objects built in place are not destroyed automatically. Leaving the loop early at the batch
    // limit also comes through here.
    for (int k = 0; k < info.meshCount; ++k)
        sources[k]->~MeshSource();
}
}  // namespace

// Cuts the range from 0 to 1 into equal closed intervals and returns the first that holds the
// seed's fraction. With 4 meshes, 0.5 lies on the border of meshes 1 and 2 and yields 1. The
// result is -1 without meshes or when no interval matches, so callers must map it before using it
// as an index.
int ChooseParticleMesh(uint32_t randomSeed, int meshCount)
{
    if (meshCount <= 1)
        return meshCount == 1 ? 0 : -1;
    // The sum may wrap around, which is well defined for unsigned numbers. The same seed always
    // leads to the same mesh, so the choice need not be stored.
    const float r = ParticleRandomFraction(randomSeed + kMeshChoiceOffset);
    const float step = 1.0f / float(meshCount);
    for (int k = 0; k < meshCount; ++k)
        if (float(k) * step <= r && r <= float(k + 1) * step)
            return k;
    return -1;
}

namespace
{
// The entries follow the channel numbers: position, normal, colour, four texture coordinates,
// tangent. Channels that are not drawn get a format too; the channel mask leaves them out.
void LayoutFormats(const MeshParticleBatchInfo& info, ChannelFormatDimension formats[kShaderChannelCount])
{
    const ChannelFormatDimension all[kShaderChannelCount] = {
        {kVertexFormatFloat, 3}, {kVertexFormatFloat, 3}, {kVertexFormatColor, 4}, {kVertexFormatFloat, info.uvLayoutDimensions[0]},
        {kVertexFormatFloat, info.uvLayoutDimensions[1]}, {kVertexFormatFloat, info.uvLayoutDimensions[2]},
        {kVertexFormatFloat, info.uvLayoutDimensions[3]}, {kVertexFormatFloat, 4}};
    for (int c = 0; c < kShaderChannelCount; ++c)
        formats[c] = all[c];
}
}  // namespace

// Meshes are accepted in order up to the first unusable one, so entry k is always input mesh k and
// the entries have no gaps. The index arrays are kept by pointer, not copied, and must outlive the
// writing. The assignment overwrites info, so one that still holds meshes goes through
// ReleaseMeshParticleBatchInfo first.
void InitMeshParticleLayout(MeshParticleBatchInfo& info, SharedMeshData* const meshData[], const uint16_t* const indices[],
                            const int32_t indexCounts[], int count)
{
    info = MeshParticleBatchInfo();
    for (int k = 0; k < count && k < kMaxMeshParticleMeshes; ++k)
    {
        SharedMeshData* data = meshData[k];
        // A mesh without vertex data, or whose positions are not three floats, ends the list.
        if (data == nullptr || data->m_VertexData.GetDataPtr() == nullptr || data->m_VertexData.GetVertexCount() == 0 ||
            !IsFloatChannel(data->m_VertexData, kShaderChannelVertex, 3))
            break;
        // An index naming a vertex the mesh does not have would draw another particle's vertices
        // (or read past the batch): such a mesh ends the list too.
        const int32_t n = indices[k] != nullptr ? indexCounts[k] : 0;
        const uint32_t vertexCount = data->m_VertexData.GetVertexCount();
        bool indicesInRange = true;
        for (int32_t t = 0; t < n && indicesInRange; ++t)
            indicesInRange = indices[k][t] < vertexCount;
        if (!indicesInRange)
            break;
        MeshParticleEntry& e = info.meshes[k];
        // Keeps the vertex data alive until ReleaseMeshParticleBatchInfo gives this reference
        // back.
        data->AddRef();
        e.meshData = data;
        e.indices = indices[k];
        e.indexCount = indices[k] != nullptr ? indexCounts[k] : 0;
        e.vertexCount = data->m_VertexData.GetVertexCount();
        for (int j = 0; j < 4; ++j)
        {
            const int channel = kShaderChannelTexCoord0 + j;
            e.uvDimensions[j] = IsFloatChannel(data->m_VertexData, channel, 1) ? data->m_VertexData.GetChannel(channel).dimension : 0;
            if (e.uvDimensions[j] != 0)
            {
                // This is the highest coordinate in use plus one, not the number in use: a mesh
                // with only coordinates 0 and 2 gives 3, and coordinate 1 is written as zeros. The
                // width is the largest over all meshes, so 2 and 4 floats share a layout of 4.
                info.uvChannelCount = uint16_t(info.uvChannelCount > j + 1 ? info.uvChannelCount : j + 1);
                const uint8_t d = e.uvDimensions[j] > 2 ? e.uvDimensions[j] : 2;
                info.uvLayoutDimensions[j] = info.uvLayoutDimensions[j] > d ? info.uvLayoutDimensions[j] : d;
            }
        }
        ++info.meshCount;
    }
    if (info.meshCount == 0)
        return;
    // Coordinates skipped by every mesh still have width 0 at this point; they get the two floats
    // the sheet code may write.
    for (int j = 0; j < info.uvChannelCount; ++j)
        info.uvLayoutDimensions[j] = info.uvLayoutDimensions[j] > 2 ? info.uvLayoutDimensions[j] : 2;
    const VertexData& first = info.meshes[0].meshData->m_VertexData;
    // Tangents count only together with normals, so a first mesh with tangents alone gets neither.
    info.normalTangentMask = IsFloatChannel(first, kShaderChannelTangent, 4) && IsFloatChannel(first, kShaderChannelNormal, 3)
                                 ? 130
                                 : (IsFloatChannel(first, kShaderChannelNormal, 3) ? 2 : 0);
    // One bit per channel: 5 is position and colour, which are always written, and the texture
    // coordinates start at bit 3. Two coordinates give 4 × 8 - 8 = 24, bits 3 and 4.
    info.channelMask = (((1u << info.uvChannelCount) * 8u) - 8u) | uint32_t(info.normalTangentMask) | 5u;
    ChannelFormatDimension formats[kShaderChannelCount];
    LayoutFormats(info, formats);
    info.stride = uint16_t(CalculateVertexChannelOffsets(info.channelMask, formats));
}


// Built from the same formats and mask as the stride, so the offsets given to the renderer
// describe what WriteMeshVertices wrote. Needs an info filled by InitMeshParticleLayout.
VertexChannelsLayout MeshParticleChannelsLayout(const MeshParticleBatchInfo& info)
{
    ChannelFormatDimension formats[kShaderChannelCount];
    LayoutFormats(info, formats);
    VertexChannelsLayout layout = {};
    CalculateVertexChannelLayout(info.channelMask, formats, layout.channels);
    return layout;
}

void PlanMeshParticleBatches(MeshParticleBatchInfo& info, const ParticleBuffer& particles, bool padded)
{
    info.batchCount = 0;
    info.slotVertices = info.slotIndices = 0;
    if (info.meshCount == 0)
        return;
    // Padded slots give every particle the largest vertex and index count of any mesh, so a
    // particle's place depends on its number alone and not on the meshes chosen before it.
    if (padded)
        for (int k = 0; k < info.meshCount; ++k)
        {
            info.slotVertices = std::max(info.slotVertices, info.meshes[k].vertexCount);
            info.slotIndices = std::max(info.slotIndices, uint32_t(std::max(info.meshes[k].indexCount, 0)));
        }
    const size_t count = particles.GetCount();
    uint32_t total = 0, totalIndices = 0, batchStart = 0;
    bool stopped = false;
    for (size_t i = 0; i < count; ++i)
    {
        // A random value that matches no mesh takes mesh 0, as the writer does, so that the plan
        // reserves what the writer writes.
        const int k = info.meshCount == 1 ? 0 : std::max(ChooseParticleMesh(particles.RandomSeeds()[i], info.meshCount), 0);
        uint32_t vertices = info.meshes[k].vertexCount;
        uint32_t indices = uint32_t(info.meshes[k].indexCount > 0 ? info.meshes[k].indexCount : 0);
        if (padded)
            vertices = info.slotVertices, indices = info.slotIndices;
        // A batch closes before the particle that would bring it to 65535 vertices. With 1000
        // vertices per mesh, 65 particles fit and the 66th, which would make 66000, opens the next
        // batch. The 64-bit sum cannot wrap.
        if (uint64_t(total) + vertices - batchStart >= 65535u)
        {
            // The ends are running totals over all batches, so a batch begins where the one before
            // it ended.
            info.batchVertexEnd[info.batchCount] = total;
            info.batchIndexEnd[info.batchCount] = totalIndices;
            ++info.batchCount;
            batchStart = total;
            if (info.batchCount == kMaxMeshParticleBatches)
            {
                stopped = true;
                break;
            }
        }
        total += vertices;
        totalIndices += indices;
    }
    // The open batch is closed here. A system without particles therefore gets one batch with no
    // vertices.
    if (!stopped)
    {
        info.batchVertexEnd[info.batchCount] = total;
        info.batchIndexEnd[info.batchCount] = totalIndices;
        ++info.batchCount;
        return;
    }
    // An estimate that takes mesh 0 for every particle, so with several meshes it can fall below
    // the limit. The message then shows 524281, to stay above the limit it names, and huge values
    // are capped to fit the int that %d expects.
    const uint64_t asked = uint64_t(count) * info.meshes[0].vertexCount;
    WarningString(Format("Mesh particle system has too many vertices - some particles will be ignored (%d exceeds limit of %d)",
                         int(asked > 524280u ? (asked > uint64_t(INT32_MAX) ? INT32_MAX : asked) : 524281u), 524280));
}

// Clearing the pointers and the count makes a second call do nothing, so no reference is given
// back twice.
void ReleaseMeshParticleBatchInfo(MeshParticleBatchInfo& info)
{
    for (int k = 0; k < info.meshCount; ++k)
        if (info.meshes[k].meshData != nullptr)
        {
            info.meshes[k].meshData->Release();
            info.meshes[k].meshData = nullptr;
        }
    info.meshCount = 0;
}

// Joins all submeshes into one triangle list. Any other topology or a range outside the index
// buffer fails the whole mesh; `out` may then hold the submeshes before it, so callers should use
// it only after true.
bool BuildMeshParticleTriangles(const SharedMeshData& mesh, dynamic_array<uint16_t>& out)
{
    out.resize_uninitialized(0);
    const uint16_t* all = mesh.GetIndices();
    const size_t available = mesh.GetIndexCount();
    for (const SubMesh& sub : mesh.m_SubMeshes)
    {
        const size_t first = sub.firstByte / 2, n = sub.indexCount;
        // Testing `first` on its own keeps the subtraction from wrapping below zero, and comparing
        // with the remainder avoids an overflowing sum. With 10 indices, first 6 and n 5 fail
        // because only 4 remain.
        if (first > available || n > available - first)
            return false;
        if (sub.topology == kPrimitiveTriangles)
            out.insert(out.end(), all + first, all + first + n);
        else if (sub.topology == kPrimitiveTriangleStrip)
            Destripify(all + first, n, out);
        else
            return false;
    }
    return true;
}

// Every particle takes mesh 0. The plan chooses by seed as soon as info holds several meshes, so
// unpadded totals match this writer only when info holds one mesh.
void WriteSingleMeshParticles(const MeshParticleBatchInfo& info, const ParticleRenderParams& params, const ParticleBuffer& particles,
                              const ParticleRenderArrays& arrays, const Vector3f& pivot, void* vertices, uint16_t* indices,
                              bool simulateInLocalSpace)
{
    WriteMeshParticles<false>(info, params, particles, arrays, pivot, vertices, indices, simulateInLocalSpace);
}

// Looks up each particle's mesh by its seed, the same choice the plan makes, so it also works with
// an info that holds a single mesh.
void WriteRandomMeshParticles(const MeshParticleBatchInfo& info, const ParticleRenderParams& params, const ParticleBuffer& particles,
                              const ParticleRenderArrays& arrays, const Vector3f& pivot, void* vertices, uint16_t* indices,
                              bool simulateInLocalSpace)
{
    WriteMeshParticles<true>(info, params, particles, arrays, pivot, vertices, indices, simulateInLocalSpace);
}
