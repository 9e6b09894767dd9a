// The dynamic batcher's vertex writer: meshes of different channel sets are written in the batch
// layout through the vertex transform kernel; every channel of every vertex is checked against
// values computed here.
#include <gtest/gtest.h>

#include "GfxDevice/DynamicBatching.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
// A mesh vertex buffer built channel by channel in channel order (float positions, normals,
// tangents and texture coordinates; 8-bit colours).
struct BatchSourceMesh
{
    // data.data points into the bytes vector, so the mesh must stay alive while its data is used,
    // and a copy would still point at the first mesh's buffer.
    VertexBufferData data = {};
    std::vector<uint8_t> bytes;

    // With tangentDimension 3 the tangent takes 12 bytes, so a mesh with every channel has a
    // stride of 72 instead of 76.
    BatchSourceMesh(uint32_t mask, uint32_t vertices, uint8_t tangentDimension = 4)
    {
        static const uint8_t kFormat[kShaderChannelCount] = {0, 0, 2, 0, 0, 0, 0, 0};
        static const uint8_t kDimension[kShaderChannelCount] = {3, 3, 4, 2, 2, 2, 2, 4};
        uint32_t offset = 0;
        for (int channel = 0; channel < kShaderChannelCount; ++channel)
        {
            if (!(mask & (1u << channel)))
                continue;
            const uint8_t dimension = channel == kShaderChannelTangent ? tangentDimension : kDimension[channel];
            // Channels outside the mask keep dimension 0 from the initialiser of data, and the
            // fill loop below skips them by that.
            data.layout.channels[channel] = ChannelInfo{0, uint8_t(offset), kFormat[channel], dimension};
            offset += VertexChannelFormatSize(kFormat[channel]) * dimension;
        }
        data.channelMask = mask;
        data.stride = offset;
        data.vertexCount = vertices;
        bytes.resize(size_t(offset) * vertices);
        // Every float of vertex v, channel c, component k is 100 v + 10 c + k; colours are bytes.
        for (uint32_t v = 0; v < vertices; ++v)
            for (int channel = 0; channel < kShaderChannelCount; ++channel)
            {
                const ChannelInfo& info = data.layout.channels[channel];
                if (info.dimension == 0)
                    continue;
                // After the layout loop, offset holds the full stride, so this is the start of
                // vertex v plus the channel's place in it.
                uint8_t* at = bytes.data() + size_t(v) * offset + info.offset;
                for (int k = 0; k < info.dimension; ++k)
                {
                    // Vertex 2 gets the bytes 33, 34, 35 and 36. Vertices up to 3 reach at most
                    // 52, so nothing wraps.
                    if (info.format == 2)
                        at[k] = uint8_t(16 * v + k + 1);
                    else
                    {
                        // Vertex 2, channel 7, component 1 gives 271. A misplaced channel or
                        // component therefore shows up as a wrong number, and such small integers
                        // are exact in a float, so the tests can compare without a tolerance.
                        const float f = float(100 * v + 10 * channel + k);
                        std::memcpy(at + 4 * k, &f, 4);
                    }
                }
            }
        data.data = bytes.data();
    }
    // Repeats the fill formula for the float channels; it does not apply to colours, which are
    // bytes with their own pattern.
    float Value(uint32_t v, int channel, int k) const { return float(100 * v + 10 * channel + k); }
};

// The elements are stored column by column, so index 13 is the y translation. The scale and the
// move sit on different axes, which lets a check tell them apart.
Matrix4x4f BatchMatrix()
{
    Matrix4x4f m = Matrix4x4f::identity;
    m[0] = 2.0f;   // x scaled by 2
    m[13] = 5.0f;  // moved up by 5
    return m;
}
}  // namespace

TEST(DynamicBatchVertices, EveryChannelLandsInTheBatchLayout)
{
    const uint32_t all = 0xffu;
    struct Case
    {
        const char* name;
        uint32_t meshChannels;
        uint32_t flags;
        uint8_t tangentDimension;
    };
    // Each flag asks for the default of a channel the mesh lacks. The mask 0x0c removes colour and
    // uv0, bits 2 and 3, and 0x82 removes normal and tangent, bits 1 and 7.
    const Case cases[] = {
        {"every channel, read in place", all, 0, 4},
        {"no colour: white first, the rest in place", all & ~(1u << kShaderChannelColor), kDynamicBatchDefaultColor, 4},
        {"no colour and no uv0", all & ~0x0cu, kDynamicBatchDefaultColor | kDynamicBatchDefaultTexCoord0, 4},
        {"no uv0 after a colour: gathered", all & ~(1u << kShaderChannelTexCoord0), kDynamicBatchDefaultTexCoord0, 4},
        {"no normal, no tangent: defaults", all & ~0x82u, kDynamicBatchDefaultNormal | kDynamicBatchDefaultTangent, 4},
        {"three-component tangents: staged, w 1", all, 0, 3},
    };
    const Matrix4x4f matrix = BatchMatrix();
    for (const Case& c : cases)
    {
        const uint32_t vertices = 3;
        // One vertex more than is written, because the call below starts at mesh vertex 1.
        BatchSourceMesh mesh(c.meshChannels, vertices + 1, c.tangentDimension);
        VertexChannelsLayout layout;
        const uint32_t stride = MakeDynamicBatchLayout(mesh.data.layout, all, layout);
        // Three position floats, three normal floats, four colour bytes, four two-float texture
        // coordinates and a four-float tangent make 76 bytes, whatever channels the mesh itself
        // has.
        EXPECT_EQ(12u + 12 + 4 + 4 * 8 + 16, stride) << c.name;
        // The fill value exposes bytes the writer leaves out, and the 16 extra bytes at the end
        // act as a guard against writing too far.
        std::vector<uint8_t> out(size_t(stride) * vertices + 16, 0xcd);
        WriteDynamicBatchVertices(matrix, mesh.data, 1, vertices, all, c.flags, out.data());
        for (uint32_t i = 0; i < vertices; ++i)
        {
            const uint32_t v = i + 1;  // the first vertex is skipped
            const uint8_t* o = out.data() + size_t(i) * stride;
            float f[4];
            std::memcpy(f, o + layout.channels[kShaderChannelVertex].offset, 12);
            // Mesh vertex 1 has position (100, 101, 102) and must come out as (200, 106, 102).
            EXPECT_EQ(2.0f * mesh.Value(v, 0, 0), f[0]) << c.name;
            EXPECT_EQ(mesh.Value(v, 0, 1) + 5.0f, f[1]) << c.name;
            EXPECT_EQ(mesh.Value(v, 0, 2), f[2]) << c.name;
            std::memcpy(f, o + layout.channels[kShaderChannelNormal].offset, 12);
            // Normals take the scale but not the translation: vertex 1 goes from (110, 111, 112)
            // to (220, 111, 112), with no renormalising because no case sets that flag.
            if (c.meshChannels & (1u << kShaderChannelNormal))
                EXPECT_EQ((std::vector<float>{2.0f * mesh.Value(v, 1, 0), mesh.Value(v, 1, 1), mesh.Value(v, 1, 2)}),
                          std::vector<float>(f, f + 3))
                    << c.name;
            else
                EXPECT_EQ((std::vector<float>{0, 0, 1}), std::vector<float>(f, f + 3)) << c.name;
            uint8_t color[4];
            std::memcpy(color, o + layout.channels[kShaderChannelColor].offset, 4);
            if (c.meshChannels & (1u << kShaderChannelColor))
                EXPECT_EQ((std::vector<uint8_t>{uint8_t(16 * v + 1), uint8_t(16 * v + 2), uint8_t(16 * v + 3), uint8_t(16 * v + 4)}),
                          std::vector<uint8_t>(color, color + 4))
                    << c.name;
            else
                EXPECT_EQ((std::vector<uint8_t>{255, 255, 255, 255}), std::vector<uint8_t>(color, color + 4)) << c.name;
            // Texture coordinates are copied unchanged, and missing ones become (0, 0).
            for (int channel = kShaderChannelTexCoord0; channel <= kShaderChannelTexCoord3; ++channel)
            {
                std::memcpy(f, o + layout.channels[channel].offset, 8);
                if (c.meshChannels & (1u << channel))
                    EXPECT_EQ((std::vector<float>{mesh.Value(v, channel, 0), mesh.Value(v, channel, 1)}), std::vector<float>(f, f + 2))
                        << c.name << " uv " << channel;
                else
                    EXPECT_EQ((std::vector<float>{0, 0}), std::vector<float>(f, f + 2)) << c.name << " uv " << channel;
            }
            std::memcpy(f, o + layout.channels[kShaderChannelTangent].offset, 16);
            // The xyz part is transformed like a normal. A stored w is copied as it is, 173 for
            // vertex 1, and a three-component tangent gets w 1. The default is transformed too:
            // (1, 0, 0, 1) comes out as (2, 0, 0, 1) through the x scale.
            if (c.meshChannels & (1u << kShaderChannelTangent))
                EXPECT_EQ((std::vector<float>{2.0f * mesh.Value(v, 7, 0), mesh.Value(v, 7, 1), mesh.Value(v, 7, 2),
                                              c.tangentDimension == 4 ? mesh.Value(v, 7, 3) : 1.0f}),
                          std::vector<float>(f, f + 4))
                    << c.name;
            else
                EXPECT_EQ((std::vector<float>{2, 0, 0, 1}), std::vector<float>(f, f + 4)) << c.name;
        }
        // Checks the guard bytes after the last vertex and stops at the first one that changed.
        for (size_t i = size_t(stride) * vertices; i < out.size(); ++i)
            ASSERT_EQ(0xcd, out[i]) << c.name << ": written past the batch";
    }
}

// A normal stays perpendicular to its surface under uneven scaling only if it goes through the
// inverse transpose. The caller chooses this with kDynamicBatchRenormalize; the writer does not
// work it out from the matrix.
TEST(DynamicBatchVertices, UnevenScalesTakeNormalsThroughTheInverseTransposeRenormalised)
{
    const uint32_t mask = (1u << kShaderChannelVertex) | (1u << kShaderChannelNormal);
    BatchSourceMesh mesh(mask, 1);
    const float vertex[6] = {1, 2, 3, 1, 1, 0};  // position, normal
    // Replaces the generated pattern. Position and normal are packed with a stride of 24, exactly
    // the size of the array.
    std::memcpy(mesh.bytes.data(), vertex, sizeof(vertex));
    Matrix4x4f stretch = Matrix4x4f::identity;
    stretch[0] = 2.0f;
    float out[6];
    // The output has the same packing as the input, so the position lands in out[0] to out[2] and
    // the normal in out[3] to out[5].
    WriteDynamicBatchVertices(stretch, mesh.data, 0, 1, mask, kDynamicBatchRenormalize, reinterpret_cast<uint8_t*>(out));
    EXPECT_EQ(2.0f, out[0]);
    // (1, 1, 0) through diag(0.5, 1, 1) is (0.5, 1, 0); unit length.
    EXPECT_NEAR(0.5f / std::sqrt(1.25f), out[3], 1e-6f);
    // The expected normal is about (0.447, 0.894, 0). Its square root is inexact, hence the
    // tolerance, while the zero component must stay exactly zero.
    EXPECT_NEAR(1.0f / std::sqrt(1.25f), out[4], 1e-6f);
    EXPECT_EQ(0.0f, out[5]);
    // Without the flag the 3x3 itself, not renormalised.
    WriteDynamicBatchVertices(stretch, mesh.data, 0, 1, mask, 0, reinterpret_cast<uint8_t*>(out));
    // The same normal (1, 1, 0) now only has its x doubled, which is exact, so it is compared
    // without a tolerance.
    EXPECT_EQ((std::vector<float>{2, 1, 0}), std::vector<float>(out + 3, out + 6));
}
