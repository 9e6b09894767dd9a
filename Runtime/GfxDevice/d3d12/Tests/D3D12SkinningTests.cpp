// GPU skinning on the Direct3D 12 device, on vkd3d and lavapipe: the program table and its choice,
// the built-in programs as the assembler makes them from their texts, bone buffers (reused for the
// same count, released after the frame for another, none for no bones), and meshes of 1, 2 and 4
// bones a vertex skinned into a buffer, read back and compared with the same skinning done here.
#include "D3D12TestSupport.h"
#include "GfxDevice/GraphicsCaps.h"
#include "GfxDevice/d3d12/D3D12Buffer.h"
#include "GfxDevice/d3d12/D3D12Capabilities.h"
#include "GfxDevice/d3d12/D3D12CommandContext.h"
#include "GfxDevice/d3d12/D3D12ReadBack.h"
#include "GfxDevice/d3d12/D3D12Skinning.h"
#include "GfxDevice/d3d12/GfxDeviceD3D12.h"
#include "Math/Matrix4x4.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

namespace
{
// Fixture for the tests that need a live device. The base class supplies the device, and
// ReadBuffer is the one way skinned output comes back to the CPU.
class D3D12Skinning : public D3D12CoreDeviceTest
{
protected:
    // The buffer's bytes, copied out through a read-back buffer.
    std::vector<float> ReadBuffer(D3D12Buffer& buffer, size_t floats)
    {
        // The fill is a sentinel far outside what the meshes can produce. If the buffer cannot be
        // created or mapped, or is shorter than asked, the caller's comparison fails instead of
        // passing on zeros.
        std::vector<float> values(floats, -12345.0f);
        d3d12::ID3D12Resource* readback = CreateD3D12ReadbackBuffer(buffer.size);
        EXPECT_NE(nullptr, readback);
        if (readback == nullptr)
            return values;
        D3D12CommandContext& context = *device->GetCurrentContext();
        // The buffer may still be in the state the skinning left it in, so it has to become a copy
        // source before the copy is recorded.
        context.RequireState(buffer.GetResource(), d3d12::D3D12_RESOURCE_STATE_COPY_SOURCE);
        context.GetList()->CopyBufferRegion(readback, 0, buffer.GetResource(), 0, buffer.size);
        // The copy is only recorded up to here. Mapping before the GPU has finished would read
        // memory that is not yet written.
        device->GetFrames().WaitForGPU();
        void* mapped = nullptr;
        const d3d12::D3D12_RANGE range{0, static_cast<size_t>(buffer.size)};
        if (readback->Map(0, &range, &mapped) >= 0 && mapped)
        {
            // The smaller of the two sizes bounds the copy, so neither the vector nor the mapped
            // buffer is overrun when the caller asks for a different length.
            std::memcpy(values.data(), mapped, std::min<size_t>(floats * 4, buffer.size));
            // An empty written range tells Direct3D that the CPU changed nothing.
            const d3d12::D3D12_RANGE none{0, 0};
            readback->Unmap(0, &none);
        }
        readback->Release();
        return values;
    }
};

// A bone: rotation about an axis, a scale and a translation (in the fourth column).
Matrix4x4f Bone(int i)
{
    // Angle, scale and translation all depend on i, so a wrong bone index shows in the result.
    // Bone 0 turns by 0.3 radians at scale 1.0, bone 5 by 3.8 radians at scale 1.1.
    const float angle = 0.3f + 0.7f * i;
    const float c = std::cos(angle), s = std::sin(angle);
    Matrix4x4f m;
    // The entries not set below stay as in the identity: zeros in the third row and column, and a
    // last row of 0, 0, 0, 1, which is never uploaded.
    m.SetIdentity();
    const float scale = 1.0f + 0.02f * i;
    // Rotation about z then scale.
    m.Get(0, 0) = c * scale, m.Get(0, 1) = -s * scale;
    m.Get(1, 0) = s * scale, m.Get(1, 1) = c * scale;
    m.Get(2, 2) = scale;
    m.Get(0, 3) = 0.05f * i, m.Get(1, 3) = -0.1f + 0.03f * i, m.Get(2, 3) = 0.2f - 0.02f * i;
    return m;
}
}  // namespace

TEST(D3D12SkinningTable, EntriesByMaskAndBoneCount)
{
    struct Case
    {
        // Bits of the vertex layout: 1 is the position (12 bytes), 2 the normal (12) and 128 the
        // tangent (16). Mask 131 therefore has a stride of 12 + 12 + 16 = 40, and 129 one of 28.
        uint32_t mask;
        int bones;
        int entry;
        uint32_t stride;
    };
    const Case cases[] = {
        {1, 1, 0, 12}, {3, 1, 1, 24}, {131, 1, 2, 40}, {129, 1, 3, 28}, {1, 2, 4, 12},
        {3, 2, 5, 24}, {131, 2, 6, 40}, {129, 4, 11, 28}, {3, 4, 9, 24},
    };
    const D3D12SkinningShaderTable table;
    for (const Case& c : cases)
    {
        // The entry is L + 4G, with L = 0, 1, 2, 3 for masks 1, 3, 131, 129 and G = 0, 1, 2 for 1,
        // 2, 4 bones. Mask 131 with 2 bones gives 2 + 4 = 6, which is program 2 x 3 + 1 = 7,
        // skin_131_2.
        EXPECT_EQ(c.entry, GetSkinningShaderIndex(c.mask, c.bones)) << c.mask << " " << c.bones;
        const D3D12SkinningShader& shader = GetSkinningShader(table, c.mask, c.bones);
        // Comparing addresses shows that the lookup returns a reference into the caller's table,
        // so the table must outlive the reference.
        EXPECT_EQ(&table.entries[c.entry], &shader);
        EXPECT_EQ(c.stride, shader.outputStride);
        // Entry L + 4G is program L x 3 + G.
        EXPECT_EQ(GetD3D12SkinningProgram((c.entry % 4) * 3 + c.entry / 4).code, shader.code);
    }
    // Mask 7 (with colours) logs the error and takes layout 0.
    OutputCapture log;
    // Layout 0 still keeps the bone count's group, so 2 bones give 0 + 4 x 1 = 4.
    EXPECT_EQ(4, GetSkinningShaderIndex(7, 2));
    EXPECT_NE(std::string::npos, log.Stop().find("Unsupported vertex format for GPU skinning."));
}

TEST(D3D12SkinningTable, TheProgramsAreTheirAssembledTexts)
{
    // Program order: the bone count changes fastest, then the layout. The shader table runs the
    // other way round, layout fastest, so the two indices are not interchangeable.
    const char* names[12] = {"skin_1_1", "skin_1_2", "skin_1_4", "skin_3_1", "skin_3_2", "skin_3_4",
                             "skin_131_1", "skin_131_2", "skin_131_4", "skin_129_1", "skin_129_2", "skin_129_4"};
    for (int i = 0; i < 12; ++i)
    {
        const D3D12SkinningProgram& program = GetD3D12SkinningProgram(i);
        EXPECT_STREQ(names[i], program.name);
        std::ifstream file(std::string(QORVA_D3D12_SKINNING_PROGRAMS) + "/" + names[i] + ".asm");
        ASSERT_TRUE(file.good()) << names[i];
        std::stringstream text;
        text << file.rdbuf();
        const dynamic_array<uint8_t> code = AssembleForTest(text.str());
        // This has to be fatal: the comparison below reads program.size bytes from both sides and
        // would run past a shorter assembled program.
        ASSERT_EQ(code.size(), program.size) << names[i];
        EXPECT_EQ(0, std::memcmp(code.data(), program.code, program.size)) << names[i];
    }
}

TEST_F(D3D12Skinning, BoneBuffersAreReusedForTheSameCountAndReleasedAfterTheFrameForAnother)
{
    // One bone more than the 60 uploaded first, so that the last update needs a buffer of another
    // size.
    std::vector<Matrix4x4f> bones(61);
    for (int i = 0; i < 61; ++i)
        bones[i] = Bone(i);
    GPUSkinningInfo* info = device->CreateGPUSkinningInfo();
    ASSERT_NE(nullptr, info);
    D3D12SkinPoseBuffer& pose = *static_cast<D3D12SkinPoseBuffer*>(info);
    // No bones: no buffer, no view.
    device->UpdateSkinBonePoses(info, 0, bones.data());
    EXPECT_EQ(nullptr, pose.boneBuffer);
    EXPECT_FALSE(pose.view.IsSet());

    device->UpdateSkinBonePoses(info, 60, bones.data());
    d3d12::ID3D12Resource* first = pose.boneBuffer;
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(60, info->GetBoneCount());
    // Other releases may already be queued in this frame, so the checks below compare with this
    // count and not with zero.
    const int released = device->GetFrames().GetCurrentFrame().CountDeferredReleases();
    device->UpdateSkinBonePoses(info, 60, bones.data());
    EXPECT_EQ(first, pose.boneBuffer);
    EXPECT_EQ(released, device->GetFrames().GetCurrentFrame().CountDeferredReleases());
    // The descriptor's address is kept to show that the view for the new buffer takes the same
    // slot as the old one.
    const uint64_t view = pose.view.cpu.ptr;
    // Our own reference keeps the old object alive. Its address cannot be reused by the new
    // buffer, which would upset the comparison below, and its count can still be read at the end.
    first->AddRef();
    device->UpdateSkinBonePoses(info, 61, bones.data());
    EXPECT_NE(first, pose.boneBuffer);
    EXPECT_EQ(61, info->GetBoneCount());
    EXPECT_EQ(view, pose.view.cpu.ptr);
    // The old buffer waits in the frame's releases until its fence has passed.
    EXPECT_EQ(released + 1, device->GetFrames().GetCurrentFrame().CountDeferredReleases());
    // The copies recorded into it run first (as the frame's present submits them before its end), then
    // three frame ends pass its fence.
    device->GetFrames().WaitForGPU();
    // Waiting for the GPU alone does not drop the deferred release; that takes the frame ends
    // below.
    EXPECT_EQ(released + 1, device->GetFrames().GetCurrentFrame().CountDeferredReleases());
    for (int frame = 0; frame < 3; ++frame)
        device->AdvanceFrame();
    // Release returns the references left. Zero means that ours was the last, so the frame has
    // already given up its own.
    EXPECT_EQ(0u, first->Release());

    // The rows as stored: each bone's first three rows, its translation their fourth components.
    D3D12CommandContext& context = *device->GetCurrentContext();
    // A bone takes three rows of four floats, 48 bytes, so 61 bones take 2928.
    d3d12::ID3D12Resource* readback = CreateD3D12ReadbackBuffer(61 * 48);
    ASSERT_NE(nullptr, readback);
    // The barrier names the state the update leaves the buffer in, and the one after the copy puts
    // it back, so the device finds the buffer as it left it.
    context.Transition(pose.boneBuffer, d3d12::D3D12_RESOURCE_STATE_NON_PIXEL_SHADER_RESOURCE, d3d12::D3D12_RESOURCE_STATE_COPY_SOURCE, 0xFFFFFFFFu);
    context.GetList()->CopyBufferRegion(readback, 0, pose.boneBuffer, 0, 61 * 48);
    context.Transition(pose.boneBuffer, d3d12::D3D12_RESOURCE_STATE_COPY_SOURCE, d3d12::D3D12_RESOURCE_STATE_NON_PIXEL_SHADER_RESOURCE, 0xFFFFFFFFu);
    device->GetFrames().WaitForGPU();
    void* mapped = nullptr;
    const d3d12::D3D12_RANGE range{0, 61 * 48};
    ASSERT_GE(readback->Map(0, &range, &mapped), 0);
    const float* rows = static_cast<const float*>(mapped);
    // Mismatches are counted so that a bad layout gives one failure and not hundreds. The
    // comparison is exact because the values are copied, not computed.
    int wrong = 0;
    for (int b = 0; b < 61; ++b)
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c)
                wrong += rows[b * 12 + r * 4 + c] != bones[b].Get(r, c);
    EXPECT_EQ(0, wrong);
    // Bone 5 starts at float 60, so its x translation is float 63 and its z translation float 71.
    // This fixes the row order with two plain values.
    EXPECT_EQ(bones[5].Get(0, 3), rows[5 * 12 + 3]);
    EXPECT_EQ(bones[5].Get(2, 3), rows[5 * 12 + 11]);
    const d3d12::D3D12_RANGE none{0, 0};
    readback->Unmap(0, &none);
    readback->Release();
    device->DeleteGPUSkinningInfo(info);
}

namespace
{
// Holds every attribute whatever the mask. The source stream packs only those the mask asks for,
// while the reference skinning reads from here.
struct Vertex
{
    float position[3], normal[3], tangent[4];
};
}  // namespace

// Meshes of 16 vertices and 6 bones skinned on the device, against the same skinning in doubles
// here: M = the weighted sum of the vertex's bones, position M (p, 1), normal and tangent turned by
// M's 3 x 3 part and normalised, the tangent's w copied.
TEST_F(D3D12Skinning, MeshesAreSkinnedAsTheReferenceSkinsThem)
{
    struct Case
    {
        uint32_t mask;
        int bones;
    };
    // Together the cases take in each bone count and each of the four layouts at least once.
    const Case cases[] = {{131, 1}, {3, 2}, {1, 4}, {129, 4}, {131, 4}};
    const int kVertices = 16, kBones = 6;
    std::vector<Matrix4x4f> bones(kBones);
    for (int i = 0; i < kBones; ++i)
        bones[i] = Bone(i);
    for (const Case& c : cases)
    {
        const bool normal = (c.mask & 2) != 0, tangent = (c.mask & 128) != 0;
        const int inStride = 12 + (normal ? 12 : 0) + (tangent ? 16 : 0);
        std::vector<Vertex> vertices(kVertices);
        std::vector<uint8_t> source(size_t(kVertices) * inStride);
        for (int v = 0; v < kVertices; ++v)
        {
            Vertex& x = vertices[v];
            const float t = 0.37f * v;
            // Normal and tangent are deliberately not of unit length (the normal's is the root of
            // 1.09), so a program that fails to normalise is caught. The tangent's w alternates
            // between -1 and 1 to show that it is copied per vertex.
            x = {{std::sin(t), 0.5f * std::cos(t), 0.1f * v - 0.8f}, {std::cos(t), std::sin(t), 0.3f}, {0.2f, std::cos(t), -std::sin(t), v % 2 ? 1.0f : -1.0f}};
            uint8_t* out = &source[size_t(v) * inStride];
            std::memcpy(out, x.position, 12);
            // Offset of the next packed attribute: the tangent lands at 24 after a normal and at
            // 12 without one.
            int at = 12;
            if (normal)
                std::memcpy(out + at, x.normal, 12), at += 12;
            if (tangent)
                std::memcpy(out + at, x.tangent, 16);
        }
        // Influences: indices (v + k) mod 6, weights falling with k and summing to 1.
        const int influenceStride = c.bones == 1 ? 4 : c.bones == 2 ? 16 : 32;
        std::vector<uint8_t> influence(size_t(kVertices) * influenceStride);
        std::vector<std::vector<std::pair<int, float>>> used(kVertices);
        for (int v = 0; v < kVertices; ++v)
        {
            uint8_t* out = &influence[size_t(v) * influenceStride];
            float weights[4] = {1, 0, 0, 0};
            if (c.bones == 2)
                weights[0] = 0.7f, weights[1] = 0.3f;
            if (c.bones == 4)
                weights[0] = 0.4f, weights[1] = 0.3f, weights[2] = 0.2f, weights[3] = 0.1f;
            for (int k = 0; k < c.bones; ++k)
            {
                // The step of 2 repeats a bone at four influences: vertex 1 uses bones 1, 3, 5 and
                // 1 again, so bone 1 counts with 0.4 + 0.1 = 0.5.
                const int32_t index = (v + 2 * k) % kBones;
                used[v].push_back({index, weights[k]});
                if (c.bones == 1)
                    std::memcpy(out, &index, 4);
                else
                {
                    std::memcpy(out + 4 * k, &weights[k], 4);
                    // All weights come before all indices. With 4 bones, index k is at byte 16 +
                    // 4k; with 2 bones, at 8 + 4k.
                    std::memcpy(out + 4 * c.bones + 4 * k, &index, 4);
                }
            }
        }
        GfxBuffer* sourceBuffer = device->CreateVertexBuffer();
        GfxBuffer* influenceBuffer = device->CreateVertexBuffer();
        GfxBuffer* output = device->CreateVertexBuffer();
        device->UpdateBuffer(sourceBuffer, 0, 0, source.size(), source.data(), 0);
        device->UpdateBuffer(influenceBuffer, 0, 0, influence.size(), influence.data(), 0);
        // The stride is copied out in this statement, since the temporary table the reference
        // points into is gone after it.
        const uint32_t outStride = GetSkinningShader(D3D12SkinningShaderTable(), c.mask, c.bones).outputStride;
        device->UpdateBuffer(output, 1, 3, size_t(kVertices) * outStride, nullptr, 0);
        // The compute program writes the output through an unordered-access view, so a buffer of
        // another usage would make the rest of the case pointless.
        ASSERT_EQ(kD3D12BufferStaticUAV, static_cast<D3D12Buffer*>(output)->usage);
        GPUSkinningInfo* info = device->CreateGPUSkinningInfo();
        device->UpdateSkinBonePoses(info, kBones, bones.data());
        VertexStreamSource stream{};
        stream.buffer = sourceBuffer;
        stream.stride = static_cast<uint32_t>(inStride);
        device->SkinOnGPU(&stream, output, info, influenceBuffer, kVertices, c.bones, static_cast<int>(c.mask), true);
        const std::vector<float> result = ReadBuffer(*static_cast<D3D12Buffer*>(output), size_t(kVertices) * outStride / 4);

        double worst = 0;
        for (int v = 0; v < kVertices; ++v)
        {
            double m[3][4] = {};
            for (const auto& [index, weight] : used[v])
                for (int r = 0; r < 3; ++r)
                    for (int col = 0; col < 4; ++col)
                        m[r][col] += double(weight) * bones[index].Get(r, col);
            std::vector<double> expected;
            const Vertex& x = vertices[v];
            for (int r = 0; r < 3; ++r)
                expected.push_back(m[r][0] * x.position[0] + m[r][1] * x.position[1] + m[r][2] * x.position[2] + m[r][3]);
            // Appends the direction to expected, so the calls must follow the output's order:
            // position, normal, tangent, then w. The translation column is left out, as directions
            // do not move.
            auto turned = [&](const float* d) {
                double out[3], length = 0;
                for (int r = 0; r < 3; ++r)
                    out[r] = m[r][0] * d[0] + m[r][1] * d[1] + m[r][2] * d[2], length += out[r] * out[r];
                for (double value : out)
                    expected.push_back(value / std::sqrt(length));
            };
            if (normal)
                turned(x.normal);
            if (tangent)
            {
                turned(x.tangent);
                expected.push_back(x.tangent[3]);
            }
            // Mask 131 gives 3 + 3 + 4 = 10 floats, which is 40 / 4. A mismatch would make the
            // loop below compare the wrong floats.
            ASSERT_EQ(outStride / 4, expected.size());
            for (size_t i = 0; i < expected.size(); ++i)
                worst = std::max(worst, std::fabs(expected[i] - result[size_t(v) * outStride / 4 + i]));
        }
        // The programs work in single precision and the reference in doubles, hence a tolerance
        // and not equality.
        EXPECT_LT(worst, 1e-5) << "mask " << c.mask << ", " << c.bones << " bones";
        device->DeleteGPUSkinningInfo(info);
        for (GfxBuffer* buffer : {sourceBuffer, influenceBuffer, output})
            device->DeleteBuffer(buffer);
    }
}
