/*
 * Converts a mesh to and from bit-packed vectors. Compress stores positions, texture coordinates
 * and colours as quantised floats, normals and tangents as x and y plus sign bits, and skin
 * weights in thirty-firsts with the last one left out where it can be inferred. Decompress
 * reverses each step, so the two must agree on item order, sign layout and the skin stream's
 * stopping rule. It unpacks indices and skin into temporaries first and changes the mesh only
 * after every check has passed.
 */
#include "Meshes/CompressedMesh.h"

#include "Foundation/Log/Log.h"
#include "Meshes/Mesh.h"

#include <cmath>
#include <cstring>

// The columns follow the order in which Compress reads its bits: positions, normals and tangents,
// texture coordinates, colours.
const int kMeshCompressionBits[4][4] = {{-1, -1, -1, -1}, {20, 8, 16, 8}, {16, 8, 10, 6}, {10, 6, 8, 4}};

namespace
{
// Items a vector of bit size 0 may name: such a vector has no data to bound its count, and no
// stream of a mesh needs more than four items per vertex.
const uint32_t kMaxItemsWithoutData = 4u * uint32_t(Mesh::kMaxVertexCount);

// True when the vector's data holds all its items at its bit size.
bool HoldsAll(uint32_t items, uint8_t bits, size_t bytes)
{
    // At bit size 0 the byte test would pass for any count, so a fixed limit applies instead.
    if (bits == 0)
        return items <= kMaxItemsWithoutData;
    // Computed in 64 bits so that large counts cannot wrap. Ten items of 20 bits need 200 bits,
    // which is 25 bytes.
    return bits <= 32 && uint64_t(bytes) * 8 >= uint64_t(items) * bits;
}
bool HoldsAll(const PackedBitVectorFloat& v) { return HoldsAll(v.m_NumItems, v.m_BitSize, v.m_Data.size()); }
bool HoldsAll(const PackedBitVectorInt& v) { return HoldsAll(v.m_NumItems, v.m_BitSize, v.m_Data.size()); }

// The texture-coordinate channels and their component counts the stored vectors describe.
struct UVLayout
{
    // A dimension of 0 means the channel is absent; items is the total number of floats across the
    // channels.
    int dimensions[4] = {0, 0, 0, 0};
    uint64_t items = 0;
};

UVLayout DescribeUVs(const CompressedMesh& compressed, uint32_t n)
{
    UVLayout layout;
    if (compressed.m_UVInfo != 0)
    {
        for (int k = 0; k < 4; ++k)
        {
            // Each channel has four bits: bit 2 marks it present and the low two hold its
            // component count minus one. An info value of 0x75 gives channel 0 two components and
            // channel 1 four.
            const uint32_t nibble = (compressed.m_UVInfo >> (4 * k)) & 0xF;
            if (nibble & 4)
                layout.dimensions[k] = int(nibble & 3) + 1;
        }
    }
    else if (compressed.m_UV.m_NumItems != 0)
    {
        // Without info the layout is inferred from the count: one channel of two components, or
        // two such channels when there are four floats a vertex. For 100 vertices, 400 items mean
        // two channels.
        layout.dimensions[0] = 2;
        if (uint64_t(compressed.m_UV.m_NumItems) == uint64_t(n) * 4)
            layout.dimensions[1] = 2;
    }
    for (int k = 0; k < 4; ++k)
        layout.items += uint64_t(n) * layout.dimensions[k];
    return layout;
}

// Rebuilds z from the unit length, taking only its sign from the stream. signStride is 1 for
// normals and 2 for tangents, whose sign stream interleaves a second value. The caller must have
// checked that both inputs cover n vertices.
void UnpackUnitVectors(const PackedBitVectorFloat& xy, const dynamic_array<uint32_t>& signs, int signStride,
                       uint32_t n, dynamic_array<float>& out)
{
    dynamic_array<float> pairs(size_t(n) * 2, kMemTempAlloc);
    xy.UnpackFloats(pairs.data(), 2, 8);
    out.resize_uninitialized(size_t(n) * 3);
    for (uint32_t v = 0; v < n; ++v)
    {
        float x = pairs[2 * v], y = pairs[2 * v + 1];
        // Quantised x and y can land slightly outside the unit circle. With 0.8 and 0.61, zz is
        // about -0.012, so z becomes 0 and the pair is scaled back to about 0.795 and 0.606.
        const float zz = 1.0f - x * x - y * y;
        float z;
        if (zz >= 0.0f)
            z = std::sqrt(zz);
        else
        {
            z = 0.0f;
            const float length = std::sqrt(x * x + y * y);
            if (length > 0.0f)
            {
                x /= length;
                y /= length;
            }
        }
        if (signs[size_t(v) * signStride] == 0)
            z = -z;
        out[3 * v] = x;
        out[3 * v + 1] = y;
        out[3 * v + 2] = z;
    }
}
} // namespace

// Compares item counts only, not whether the packed bytes suffice; Decompress adds that. An empty
// vector means the attribute is absent, but one that is present must cover every vertex.
bool CompressedMesh::IsValid() const
{
    if (m_Vertices.m_NumItems % 3 != 0)
        return false;
    const uint64_t n = m_Vertices.m_NumItems / 3;
    if (m_Normals.m_NumItems != 0 && (m_Normals.m_NumItems != 2 * n || m_NormalSigns.m_NumItems != n))
        return false;
    // Tangents need two signs a vertex, one for z and one for w, where normals need one.
    if (m_Tangents.m_NumItems != 0 && (m_Tangents.m_NumItems != 2 * n || m_TangentSigns.m_NumItems != 2 * n))
        return false;
    if (m_FloatColors.m_NumItems != 0 && m_FloatColors.m_NumItems != 4 * n)
        return false;
    return true;
}

bool CompressedMesh::Decompress(Mesh& mesh) const
{
    const uint32_t n = m_Vertices.m_NumItems / 3;
    const UVLayout uvs = DescribeUVs(*this, n);
    // Beyond the counts of the vertex test, every vector must hold its items (a vector without data
    // names a bounded number), indices must be 16-bit, the texture coordinates must cover every
    // channel they name, the skin holds at most four weights and bone indices a vertex, and a mesh
    // keeps at most 65535 vertices; the skin is also checked as it is walked.
    bool valid = IsValid() && n <= uint32_t(Mesh::kMaxVertexCount) && HoldsAll(m_Vertices) && HoldsAll(m_UV) &&
                 HoldsAll(m_Normals) && HoldsAll(m_Tangents) && HoldsAll(m_Weights) && HoldsAll(m_NormalSigns) &&
                 HoldsAll(m_TangentSigns) && HoldsAll(m_FloatColors) && HoldsAll(m_BoneIndices) &&
                 HoldsAll(m_Triangles) && m_Triangles.m_BitSize <= 16 && uvs.items <= m_UV.m_NumItems &&
                 m_Weights.m_NumItems <= 4ull * n && m_BoneIndices.m_NumItems <= 4ull * n;

    dynamic_array<uint16_t> triangles(kMemTempAlloc);
    dynamic_array<BoneInfluence> skin(kMemTempAlloc);
    if (valid)
    {
        // The buffer is sized from a count the checks above have bounded.
        triangles.resize_uninitialized(m_Triangles.m_NumItems);
        valid = m_Triangles.UnpackInts(triangles.data());
    }
    if (valid && m_Weights.m_NumItems != 0)
    {
        dynamic_array<uint32_t> weights(m_Weights.m_NumItems, kMemTempAlloc);
        dynamic_array<uint32_t> bones(m_BoneIndices.m_NumItems, kMemTempAlloc);
        valid = m_Weights.UnpackInts(weights.data()) && m_BoneIndices.UnpackInts(bones.data());
        BoneInfluence zero = {};
        // Starting from zero influences leaves defined values in vertices the weight stream does
        // not reach.
        skin.resize_initialized(n, zero);
        // v is the vertex being filled, m its next influence slot, and sum its weights so far in
        // thirty-firsts.
        uint32_t v = 0, m = 0, sum = 0;
        size_t bone = 0;
        // The walk stops at the last vertex; a bone-index stream shorter than the weights need is corrupt.
        for (size_t i = 0; valid && i < weights.size() && v < n; ++i)
        {
            if (bone >= bones.size())
            {
                valid = false;
                break;
            }
            // The stored integers count thirty-firsts, so 31 is a full weight.
            const uint32_t w = weights[i];
            skin[v].weight[m] = float(double(w) / 31.0);
            skin[v].boneIndex[m] = int32_t(bones[bone++]);
            ++m;
            sum += w;
            if (sum >= 31)
            {
                // Reaching 31 ends the vertex early. Weights 20 and 11 fill two slots, and the
                // other two are set to zero.
                for (; m < 4; ++m)
                {
                    skin[v].weight[m] = 0.0f;
                    skin[v].boneIndex[m] = 0;
                }
                ++v;
                m = sum = 0;
            }
            else if (m == 3)
            {
                // After three weights below 31 the fourth is not stored, only its bone index is:
                // 10, 10 and 5 leave 6 for it. The bone stream therefore advances once more than
                // the weight stream.
                if (bone >= bones.size())
                {
                    valid = false;
                    break;
                }
                skin[v].weight[3] = float(double(31 - sum) / 31.0);
                skin[v].boneIndex[3] = int32_t(bones[bone++]);
                ++v;
                m = sum = 0;
            }
        }
    }
    // Nothing in the mesh has been changed up to here, so a failed load leaves its contents as
    // they were.
    if (!valid)
    {
        ErrorStringObject("Corrupt compressed mesh", &mesh);
        return false;
    }

    // Must precede taking the reference below, so that the writes go to the data the mesh holds
    // after unsharing.
    mesh.UnshareMeshData();
    SharedMeshData& shared = *mesh.m_SharedMeshData;
    // Indices are 16-bit, two bytes each.
    shared.m_IndexBuffer.resize_uninitialized(triangles.size() * 2);
    if (!triangles.empty())
        std::memcpy(shared.m_IndexBuffer.data(), triangles.data(), triangles.size() * 2);

    // Starts from the default formats and overrides only the channels whose stored form differs.
    VertexChannelsLayout layout = kDefaultVertexChannelsLayout;
    uint32_t channels = 0;
    if (m_Vertices.m_NumItems != 0)
        channels |= 1u << kShaderChannelVertex;
    if (m_Normals.m_NumItems != 0)
        channels |= 1u << kShaderChannelNormal;
    for (int k = 0; k < 4; ++k)
        if (uvs.dimensions[k] != 0)
        {
            channels |= 1u << (kShaderChannelTexCoord0 + k);
            layout.channels[kShaderChannelTexCoord0 + k].format = kVertexFormatFloat;
            layout.channels[kShaderChannelTexCoord0 + k].dimension = uint8_t(uvs.dimensions[k]);
        }
    if (m_Tangents.m_NumItems != 0)
        channels |= 1u << kShaderChannelTangent;
    // Start and range bound every stored colour, so this decides without unpacking whether bytes
    // can hold them. A range reaching 2.0 needs the float format, since bytes cover only 0 to 1.
    const bool byteColors = m_FloatColors.m_Start >= 0.0f && m_FloatColors.m_Start + m_FloatColors.m_Range <= 1.0f;
    if (m_FloatColors.m_NumItems != 0)
    {
        channels |= 1u << kShaderChannelColor;
        if (!byteColors)
        {
            layout.channels[kShaderChannelColor].format = kVertexFormatFloat;
            layout.channels[kShaderChannelColor].dimension = 4;
        }
    }
    // Sets the vertex layout before any channel pointer or stride is fetched; those taken earlier
    // would describe the old buffer.
    mesh.ResizeVertices(n, channels, channels, layout);
    mesh.UnswizzleVertexColors(false);

    if (uint8_t* positions = mesh.GetChannelPointer(kShaderChannelVertex))
        m_Vertices.UnpackFloats(positions, 3, mesh.GetStride(kShaderChannelVertex), 0, int(n));

    // The channels lie one after another in a single vector. With 100 vertices and two components
    // in channel 0, channel 1 starts at item 200.
    uint32_t item = 0;
    for (int k = 0; k < 4; ++k)
    {
        if (uvs.dimensions[k] == 0)
            continue;
        const int channel = kShaderChannelTexCoord0 + k;
        if (uint8_t* p = mesh.GetChannelPointer(channel))
            m_UV.UnpackFloats(p, uvs.dimensions[k], mesh.GetStride(channel), item, int(n));
        // Advances even if the channel had no pointer, so the following channels still read from
        // their own start.
        item += n * uvs.dimensions[k];
    }

    if (m_Normals.m_NumItems != 0)
    {
        dynamic_array<uint32_t> signs(n, kMemTempAlloc);
        m_NormalSigns.UnpackInts(signs.data());
        dynamic_array<float> normals(kMemTempAlloc);
        UnpackUnitVectors(m_Normals, signs, 1, n, normals);
        uint8_t* p = mesh.GetChannelPointer(kShaderChannelNormal);
        const uint32_t stride = mesh.GetStride(kShaderChannelNormal);
        // Copies one vertex at a time because the destination stride belongs to the mesh's vertex
        // layout, while the source is tightly packed.
        for (uint32_t v = 0; p && v < n; ++v)
            std::memcpy(p + size_t(v) * stride, &normals[3 * v], 12);
    }

    if (m_Tangents.m_NumItems != 0)
    {
        dynamic_array<uint32_t> signs(size_t(n) * 2, kMemTempAlloc);
        m_TangentSigns.UnpackInts(signs.data());
        dynamic_array<float> tangents(kMemTempAlloc);
        UnpackUnitVectors(m_Tangents, signs, 2, n, tangents);
        uint8_t* p = mesh.GetChannelPointer(kShaderChannelTangent);
        const uint32_t stride = mesh.GetStride(kShaderChannelTangent);
        for (uint32_t v = 0; p && v < n; ++v)
        {
            // The odd sign entries hold w, which comes back as exactly 1 or -1; the even ones were
            // used for z.
            const float tangent[4] = {tangents[3 * v], tangents[3 * v + 1], tangents[3 * v + 2],
                                      signs[2 * size_t(v) + 1] != 0 ? 1.0f : -1.0f};
            std::memcpy(p + size_t(v) * stride, tangent, 16);
        }
    }

    if (m_FloatColors.m_NumItems != 0)
    {
        // Unpacked as floats first, because the destination may be either bytes or floats.
        dynamic_array<ColorRGBAf> colors(n, kMemTempAlloc);
        m_FloatColors.UnpackFloats(colors.data(), 4, 16);
        uint8_t* p = mesh.GetChannelPointer(kShaderChannelColor);
        const uint32_t stride = mesh.GetStride(kShaderChannelColor);
        for (uint32_t v = 0; p && v < n; ++v)
        {
            if (byteColors)
            {
                ColorRGBA32 c;
                c.FromColorRGBAf(colors[v]);
                std::memcpy(p + size_t(v) * stride, &c, 4);
            }
            else
                std::memcpy(p + size_t(v) * stride, &colors[v], 16);
        }
        // Runs after all byte colours are written, because it works on the finished channel; float
        // colours skip it.
        if (byteColors)
            mesh.SwizzleVertexColorsIfNeeded(true);
    }

    // Swapping hands over the finished array without copying the influences.
    if (m_Weights.m_NumItems != 0)
        shared.m_Skin.swap(skin);
    return true;
}

// Replaces whatever this object held. The result is lossy, and the bit sizes set the precision of
// the float streams, while the integer streams take no bit size here.
void CompressedMesh::Compress(Mesh& mesh, const int bits[4])
{
    *this = CompressedMesh();
    const uint32_t n = mesh.GetVertexCount();
    if (mesh.HasChannel(kShaderChannelVertex))
    {
        dynamic_array<Vector3f> positions(n, kMemTempAlloc);
        mesh.ExtractVertexArray(positions.data());
        m_Vertices.PackFloats(positions.data(), 3, sizeof(Vector3f), int(n), bits[0], false);
    }

    const dynamic_array<uint8_t>& indexBytes = mesh.GetIndexBuffer();
    // The index buffer is raw bytes read as 16-bit values, so the count is half its size.
    m_Triangles.PackInts(reinterpret_cast<const uint16_t*>(indexBytes.data()), uint32_t(indexBytes.size() / 2));

    dynamic_array<float> uvs(kMemTempAlloc);
    for (int k = 0; k < 4; ++k)
    {
        const int channel = kShaderChannelTexCoord0 + k;
        if (!mesh.HasChannel(channel))
            continue;
        const int d = mesh.GetChannelType(channel).dimension;
        // The inverse of the decoding in DescribeUVs. Two components give 1 | 4 = 5, placed at
        // 0x50 for channel 1. The presence bit keeps a one-component channel from looking absent.
        m_UVInfo |= uint32_t((d - 1) | 4) << (4 * k);
        // Each channel is appended after the earlier ones; Decompress walks them in this same
        // ascending order.
        const size_t start = uvs.size();
        uvs.resize_uninitialized(start + size_t(n) * d);
        mesh.ExtractUvArray(k, uvs.data() + start, d);
    }
    // All channels are packed together, so they share one start, range and bit size.
    if (!uvs.empty())
        m_UV.PackFloats(uvs.data(), int(uvs.size()), uvs.size() * 4, 1, bits[2], true);

    if (mesh.HasChannel(kShaderChannelNormal))
    {
        dynamic_array<Vector3f> normals(n, kMemTempAlloc);
        mesh.ExtractNormalArray(normals.data());
        dynamic_array<float> xy(size_t(n) * 2, kMemTempAlloc);
        dynamic_array<uint32_t> signs(n, kMemTempAlloc);
        // Only the sign of z survives, so the normals must have unit length to be restored
        // faithfully. A z of exactly 0 is stored as sign 0.
        for (uint32_t v = 0; v < n; ++v)
        {
            xy[2 * v] = normals[v].x;
            xy[2 * v + 1] = normals[v].y;
            signs[v] = normals[v].z > 0.0f ? 1u : 0u;
        }
        m_Normals.PackFloats(xy.data(), 2, 8, int(n), bits[1], false);
        m_NormalSigns.PackInts(signs.data(), n);
    }

    if (mesh.HasChannel(kShaderChannelTangent))
    {
        dynamic_array<Vector4f> tangents(n, kMemTempAlloc);
        mesh.ExtractTangentArray(tangents.data());
        dynamic_array<float> xy(size_t(n) * 2, kMemTempAlloc);
        dynamic_array<uint32_t> signs(size_t(n) * 2, kMemTempAlloc);
        // Signs alternate z, w for each vertex, matching the stride of 2 used when unpacking.
        for (uint32_t v = 0; v < n; ++v)
        {
            xy[2 * v] = tangents[v].x;
            xy[2 * v + 1] = tangents[v].y;
            signs[2 * v] = tangents[v].z > 0.0f ? 1u : 0u;
            signs[2 * v + 1] = tangents[v].w > 0.0f ? 1u : 0u;
        }
        m_Tangents.PackFloats(xy.data(), 2, 8, int(n), bits[1], false);
        m_TangentSigns.PackInts(signs.data(), 2 * n);
    }

    if (mesh.HasChannel(kShaderChannelColor))
    {
        dynamic_array<ColorRGBAf> colors(n, kMemTempAlloc);
        mesh.ExtractColorArray(colors.data());
        m_FloatColors.PackFloats(colors.data(), 4, 16, int(n), bits[3], false);
    }

    const dynamic_array<BoneInfluence>& skin = mesh.GetSkin();
    if (!skin.empty())
    {
        dynamic_array<uint32_t> weights(kMemTempAlloc), bones(kMemTempAlloc);
        for (const BoneInfluence& influence : skin)
        {
            // Finds the last influence in use; slot 0 is kept even if its weight is zero, so each
            // vertex writes at least one entry.
            int last = 3;
            while (last > 0 && influence.weight[last] == 0.0f)
                --last;
            uint32_t sum = 0;
            int m = 0;
            // Writes at most three weights and stops once 31 is reached, the same rule by which
            // Decompress detects the end of a vertex.
            for (; m <= last && sum < 31 && m < 3; ++m)
            {
                // Weights outside [0, 1] (or not a number) are clamped so the thirty-firsts stay in range.
                const float scaled = influence.weight[m] * 31.0f;
                const uint32_t w = scaled > 0.0f ? uint32_t(scaled < 31.0f ? scaled : 31.0f) : 0u;
                weights.push_back(w);
                bones.push_back(uint32_t(influence.boneIndex[m]));
                sum += w;
            }
            // Truncation can leave the sum short, which would make the decoder run into the next
            // vertex. Weights 0.5 and 0.5 become 15 and 15, and the missing 1 goes to the last,
            // giving 15 and 16. With four influences the fourth takes the remainder implicitly:
            // 0.4, 0.3, 0.2, 0.1 store 12, 9 and 6, leaving 4, so only its bone index is added.
            if (last < 3 && sum < 31)
                weights.back() += 31 - sum;
            else if (last == 3 && sum < 31)
                bones.push_back(uint32_t(influence.boneIndex[3]));
        }
        // The two streams may differ in length, because an implied fourth weight adds a bone index
        // but no weight.
        m_Weights.PackInts(weights.data(), uint32_t(weights.size()));
        m_BoneIndices.PackInts(bones.data(), uint32_t(bones.size()));
    }
}
