// GPU skinning through stream output on the Direct3D 11 device over the in-memory Direct3D 11: the
// programs per channel set and bone count with their stream-output entries and strides, bone rows,
// the skinning draw and the state it puts back, the feature levels that have it, and the skinned
// vertices themselves (the runtime runs the skinning programs on the processor).
#include "GfxDevice/GfxDeviceObjects.h"
#include "GfxDevice/d3d11/D3D11BuiltinPrograms.h"
#include "GfxDevice/d3d11/D3D11Skinning.h"
#include "GfxDevice/d3d11/Tests/D3D11TestSupport.h"
#include "Platform/Direct3D11/D3D11StandInVertexProgram.h"
#include "ShaderAssembler.h"

#include <cmath>
#include <cstring>

using namespace d3d11test;

// Channel sets 1, 3, 131 and 129 with 1, 2 and 4 bones: entries in the stream-output order, the
// stride, and a program the runtime takes with that declaration; other sets and counts have none.
TEST_F(D3D11Backend, SkinningProgramsByChannelSetAndBoneCount)
{
    Restart({}, "");
    D3D11Device d;
    ASSERT_NE(d.device, nullptr);
    struct Case
    {
        uint32_t set;
        int bones;
        bool made;
        UINT stride;
        const char* entries;  // semantic, index and components of each entry
    } cases[] = {
        {1, 1, true, 12, "POSITION0:3"},
        {3, 2, true, 24, "POSITION0:3 TEXCOORD0:3"},
        {131, 4, true, 40, "POSITION0:3 TEXCOORD0:3 TEXCOORD1:4"},
        {129, 4, true, 28, "POSITION0:3 TEXCOORD0:4"},
        {131, 1, true, 40, "POSITION0:3 TEXCOORD0:3 TEXCOORD1:4"},
        {129, 2, true, 28, "POSITION0:3 TEXCOORD0:4"},
        {7, 2, false, 0, ""},
        {3, 3, false, 0, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "set " << c.set << " bones " << c.bones);
        const D3D11StreamOutSkinningEntry* entry = d.device->GetStreamOutSkinningShaders(c.set, c.bones);
        EXPECT_EQ(entry != nullptr, c.made);
        if (!c.made)
            continue;
        ASSERT_NE(entry->vertexShader, nullptr);
        ASSERT_NE(entry->geometryShader, nullptr);
        EXPECT_NE(entry->inputLayout, nullptr);
        EXPECT_EQ(entry, d.device->GetStreamOutSkinningShaders(c.set, c.bones)) << "made once";
        UINT stride = 0;
        std::string entries;
        for (const D3D11_SO_DECLARATION_ENTRY& e : D3D11SkinningStreamOutEntries(c.set, &stride))
            entries += (entries.empty() ? "" : " ") + std::string(e.SemanticName) + std::to_string(e.SemanticIndex) + ":" +
                       std::to_string(e.ComponentCount);
        EXPECT_EQ(entries, c.entries);
        EXPECT_EQ(stride, c.stride);
        EXPECT_EQ(GetD3D11StandInDebugName(entry->geometryShader), "GS-Skinning-" + std::to_string(c.set) + "-" + std::to_string(c.bones));
    }
    // The runtime checked each declaration against its program's outputs and took it.
    EXPECT_EQ(GetD3D11StandInLog().errors.size(), 0u) << GetD3D11StandInLog().errors.front();
    EXPECT_EQ(CountD3D11StandInCalls("CreateGeometryShaderWithStreamOutput"), 6);
}

// Bone rows are each matrix's first three rows; the buffer stays while the bone count does.
TEST_F(D3D11Backend, SkinBonePosesWriteThreeRowsABone)
{
    Restart({}, "");
    D3D11Device d;
    ASSERT_NE(d.device, nullptr);
    GPUSkinningInfo* info = d.device->CreateGPUSkinningInfo();
    ASSERT_NE(info, nullptr);
    D3D11SkinBoneBuffer* bones = static_cast<D3D11SkinBoneBuffer*>(info);
    Matrix4x4f poses[2];
    for (int b = 0; b < 2; ++b)
        for (int i = 0; i < 16; ++i)
            poses[b].GetPtr()[i] = static_cast<float>(b * 100 + i);
    d.device->UpdateSkinBonePoses(info, 2, poses);
    ASSERT_NE(bones->buffer, nullptr);
    ID3D11Buffer* first = bones->buffer;
    size_t size = 0;
    const float* rows = reinterpret_cast<const float*>(GetD3D11StandInSubresource(bones->buffer, 0, nullptr, nullptr, &size));
    ASSERT_EQ(size, 96u);
    for (int b = 0; b < 2; ++b)
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 4; ++column)
                EXPECT_EQ(rows[b * 12 + row * 4 + column], poses[b].GetPtr()[column * 4 + row]) << b << " " << row << " " << column;
    D3D11_SHADER_RESOURCE_VIEW_DESC view{};
    bones->view->GetDesc(&view);
    EXPECT_EQ(view.Buffer.NumElements, 6u);
    EXPECT_EQ(view.Format, DXGI_FORMAT_R32G32B32A32_FLOAT);
    d.device->UpdateSkinBonePoses(info, 2, poses);
    EXPECT_EQ(bones->buffer, first) << "the same count keeps the buffer";
    d.device->UpdateSkinBonePoses(info, 1, poses);
    EXPECT_EQ(bones->boneCount, 1);
    d.device->DeleteGPUSkinningInfo(info);

    d.Destroy();
    Restart({"-force-feature-level-9-3"}, "");
    D3D11Device low;
    ASSERT_NE(low.device, nullptr);
    EXPECT_EQ(low.device->CreateGPUSkinningInfo(), nullptr) << "feature level 9.3 skins on the processor";
}

// A batch of two skinning draws: point lists of the vertex count into each destination through the
// skinning programs and their depth state; the last one puts the shaders, topology, vertex resource
// and depth state back as they were before the first.
TEST_F(D3D11Backend, SkinningDrawsPutTheContextBackAfterTheBatch)
{
    Restart({}, "");
    D3D11Device d;
    ASSERT_NE(d.device, nullptr);
    D3D11GfxDevice& device = *d.device;
    ID3D11DeviceContext* context = GetD3D11DeviceContext();
    // The state before: a program of each kind the skinning replaces, a triangle list, a resource.
    const D3D11StreamOutSkinningEntry* other = device.GetStreamOutSkinningShaders(1, 1);
    ASSERT_NE(other, nullptr);
    context->SetShader(0, other->vertexShader);
    context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    D3D11_DEPTH_STENCIL_DESC depthDesc{};
    depthDesc.DepthEnable = TRUE;
    depthDesc.DepthWriteMask = D3D11_DEPTH_WRITE_MASK_ALL;
    depthDesc.DepthFunc = D3D11_COMPARISON_LESS_EQUAL;
    ID3D11DepthStencilState* depth = nullptr;
    ASSERT_EQ(GetD3D11Device()->CreateDepthStencilState(&depthDesc, &depth), S_OK);
    context->OMSetDepthStencilState(depth, 3);

    GfxBuffer* source = device.CreateVertexBuffer();
    GfxBuffer* influences = device.CreateVertexBuffer();
    GfxBuffer* outputs[2] = {device.CreateVertexBuffer(), device.CreateVertexBuffer()};
    std::vector<float> vertices(10 * 6, 1.0f);
    device.UpdateBuffer(source, 0, 0, vertices.size() * 4, vertices.data(), 0);
    std::vector<uint8_t> bytes(10 * 16, 0);
    device.UpdateBuffer(influences, 0, 0, bytes.size(), bytes.data(), 0);
    for (GfxBuffer* out : outputs)
        device.UpdateBuffer(out, 1, 3, 10 * 24, nullptr, 0);
    GPUSkinningInfo* info = device.CreateGPUSkinningInfo();
    Matrix4x4f pose;
    pose.SetIdentity();
    device.UpdateSkinBonePoses(info, 1, &pose);
    VertexStreamSource stream{};
    stream.buffer = source;
    stream.stride = 24;
    const size_t draws = GetD3D11StandInLog().draws.size();
    device.SkinOnGPU(&stream, outputs[0], info, influences, 10, 2, 3, false);
    device.SkinOnGPU(&stream, outputs[1], info, influences, 10, 2, 3, true);
    const auto& log = GetD3D11StandInLog().draws;
    ASSERT_EQ(log.size(), draws + 2);
    const D3D11StreamOutSkinningEntry* entry = device.GetStreamOutSkinningShaders(3, 2);
    for (int i = 0; i < 2; ++i)
    {
        const D3D11StandInDraw& draw = log[draws + i];
        EXPECT_EQ(draw.count, 10u);
        EXPECT_EQ(draw.topology, static_cast<UINT>(D3D11_PRIMITIVE_TOPOLOGY_POINTLIST));
        EXPECT_EQ(draw.shaders[0], entry->vertexShader);
        EXPECT_EQ(draw.shaders[2], entry->geometryShader);
        EXPECT_EQ(draw.shaders[1], nullptr);
        EXPECT_EQ(draw.streamOutTarget, static_cast<D3D11GfxBuffer*>(outputs[i])->buffer);
        EXPECT_NE(draw.depthStencilState, depth);
    }
    ID3D11DeviceChild* vertex = nullptr;
    ID3D11DeviceChild* geometry = nullptr;
    context->GetShader(0, &vertex);
    context->GetShader(2, &geometry);
    EXPECT_EQ(vertex, other->vertexShader) << "the vertex program from before the batch";
    EXPECT_EQ(geometry, nullptr);
    SafeRelease(vertex);
    D3D11_PRIMITIVE_TOPOLOGY topology{};
    context->IAGetPrimitiveTopology(&topology);
    EXPECT_EQ(topology, D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    ID3D11DepthStencilState* after = nullptr;
    UINT reference = 0;
    context->OMGetDepthStencilState(&after, &reference);
    EXPECT_EQ(after, depth);
    EXPECT_EQ(reference, 3u);
    SafeRelease(after);
    EXPECT_EQ(GetD3D11StandInLog().errors.size(), 0u) << GetD3D11StandInLog().errors.front();
    context->ClearState();
    depth->Release();
    device.DeleteGPUSkinningInfo(info);
    for (GfxBuffer* b : {source, influences, outputs[0], outputs[1]})
        device.DeleteBuffer(b);
}

// The runtime's stream-output declaration checks, against the 131 / 4-bone program's outputs
// (POSITION0 xyz, TEXCOORD0 xyz, TEXCOORD1 xyzw): names it does not write, components past four or past
// what it writes, slots past 3, strides not a multiple of 4 or too small for the slot, a rasterized
// stream past 3.
TEST_F(D3D11Backend, StreamOutputDeclarationsAreCheckedAgainstTheProgram)
{
    Restart({}, "");
    D3D11Device d;
    ASSERT_NE(d.device, nullptr);
    const D3D11BuiltinProgram* program = FindD3D11BuiltinProgram("skin_131_4");
    ASSERT_NE(program, nullptr);
    struct Case
    {
        const char* name;
        D3D11_SO_DECLARATION_ENTRY entry;
        UINT stride, rasterized;
        bool made;
    } cases[] = {
        {"the tangent", {0, "TEXCOORD", 1, 0, 4, 0}, 16, D3D11_SO_NO_RASTERIZED_STREAM, true},
        {"the normal's y and z", {0, "TEXCOORD", 0, 1, 2, 0}, 8, 0, true},
        {"a name not written", {0, "NORMAL", 0, 0, 3, 0}, 12, 0, false},
        {"an index not written", {0, "TEXCOORD", 2, 0, 3, 0}, 12, 0, false},
        {"a fourth normal component", {0, "TEXCOORD", 0, 0, 4, 0}, 16, 0, false},
        {"components past four", {0, "POSITION", 0, 2, 3, 0}, 12, 0, false},
        {"slot 4", {0, "POSITION", 0, 0, 3, 4}, 12, 0, false},
        {"a stride of 14", {0, "POSITION", 0, 0, 3, 0}, 14, 0, false},
        {"a stride under the slot's bytes", {0, "TEXCOORD", 1, 0, 4, 0}, 12, 0, false},
        {"rasterized stream 4", {0, "POSITION", 0, 0, 3, 0}, 12, 4, false},
    };
    for (const Case& c : cases)
    {
        const size_t refusals = GetD3D11StandInLog().errors.size();
        ID3D11GeometryShader* shader = nullptr;
        const HRESULT hr = GetD3D11Device()->CreateGeometryShaderWithStreamOutput(program->bytes, program->size, &c.entry, 1, &c.stride, 1,
                                                                                  c.rasterized, nullptr, &shader);
        EXPECT_EQ(hr >= 0, c.made) << c.name;
        EXPECT_EQ(shader != nullptr, c.made) << c.name;
        EXPECT_EQ(GetD3D11StandInLog().errors.size(), refusals + (c.made ? 0 : 1)) << c.name;
        SafeRelease(shader);
    }
}

namespace
{
// Bone k: a rotation about an axis of its own, a scale and a translation (column-major, as the
// engine keeps matrices).
Matrix4x4f SkinBonePose(int k)
{
    const double angle = 0.4 + 0.7 * k, scale = 1.0 + 0.25 * k;
    const double axis[3] = {k == 1 ? 1.0 : 0.0, k == 0 || k == 3 ? 1.0 : 0.0, k == 2 ? 1.0 : 0.0};
    const double c = std::cos(angle), s = std::sin(angle), t = 1 - c, x = axis[0], y = axis[1], z = axis[2];
    const double r[3][3] = {{t * x * x + c, t * x * y - s * z, t * x * z + s * y},
                            {t * x * y + s * z, t * y * y + c, t * y * z - s * x},
                            {t * x * z - s * y, t * y * z + s * x, t * z * z + c}};
    Matrix4x4f m;
    m.SetIdentity();
    for (int row = 0; row < 3; ++row)
    {
        for (int column = 0; column < 3; ++column)
            m.GetPtr()[column * 4 + row] = static_cast<float>(r[row][column] * scale);
        m.GetPtr()[12 + row] = static_cast<float>(0.5 * k - 1.0 + row * 0.3);
    }
    return m;
}
}  // namespace

// The skinned vertices that stream output writes (the in-memory runtime runs the skinning program on
// the processor) against skinning computed here in double precision: position by the weighted bone
// matrices, normal and tangent by their 3 x 3 parts, the tangent's w kept; for each channel set and
// bone count, within 1e-5.
TEST_F(D3D11Backend, StreamOutputVerticesAreTheSkinnedVertices)
{
    Restart({}, "");
    D3D11Device d;
    ASSERT_NE(d.device, nullptr);
    D3D11GfxDevice& device = *d.device;
    const int kBones = 4, kVertices = 7;
    Matrix4x4f poses[kBones];
    for (int k = 0; k < kBones; ++k)
        poses[k] = SkinBonePose(k);
    GPUSkinningInfo* info = device.CreateGPUSkinningInfo();
    ASSERT_NE(info, nullptr);
    device.UpdateSkinBonePoses(info, kBones, poses);
    const struct
    {
        int channelSet, bones;
    } cases[] = {{1, 1}, {3, 2}, {131, 4}, {129, 2}, {3, 4}, {131, 1}};
    for (const auto& c : cases)
    {
        const bool normal = (c.channelSet & 2) != 0, tangent = (c.channelSet & 128) != 0;
        const int floats = 3 + (normal ? 3 : 0) + (tangent ? 4 : 0);
        std::vector<float> vertices;
        for (int v = 0; v < kVertices; ++v)
            for (int i = 0; i < floats; ++i)
                vertices.push_back(static_cast<float>(std::sin(v * 1.3 + i * 0.7) * (i == floats - 1 && tangent ? 1.0 : 2.0)));
        // Influences: weights then indices (one index alone for one bone a vertex).
        std::vector<uint8_t> influences;
        auto put = [&](const void* value) {
            const uint8_t* bytes = static_cast<const uint8_t*>(value);
            influences.insert(influences.end(), bytes, bytes + 4);
        };
        std::vector<std::vector<std::pair<int, float>>> weights(kVertices);
        for (int v = 0; v < kVertices; ++v)
        {
            float total = 0;
            for (int b = 0; b < c.bones; ++b)
            {
                const float w = c.bones == 1 ? 1.0f : static_cast<float>(1 + ((v + b) % 3));
                weights[v].push_back({(v + 2 * b) % kBones, w});
                total += w;
            }
            for (auto& w : weights[v])
                w.second /= total;
            if (c.bones > 1)
                for (const auto& w : weights[v])
                    put(&w.second);
            for (const auto& w : weights[v])
                put(&w.first);
        }
        GfxBuffer* source = device.CreateVertexBuffer();
        GfxBuffer* influenceBuffer = device.CreateVertexBuffer();
        GfxBuffer* output = device.CreateVertexBuffer();
        device.UpdateBuffer(source, 0, 0, vertices.size() * 4, vertices.data(), 0);
        device.UpdateBuffer(influenceBuffer, 0, 0, influences.size(), influences.data(), 0);
        device.UpdateBuffer(output, 1, 3, static_cast<uint64_t>(kVertices) * floats * 4, nullptr, 0);
        VertexStreamSource stream{};
        stream.buffer = source;
        stream.stride = floats * 4;
        device.SkinOnGPU(&stream, output, info, influenceBuffer, kVertices, c.bones, c.channelSet, true);
        size_t size = 0;
        const float* skinned =
            reinterpret_cast<const float*>(GetD3D11StandInSubresource(static_cast<D3D11GfxBuffer*>(output)->buffer, 0, nullptr, nullptr, &size));
        ASSERT_NE(skinned, nullptr);
        ASSERT_EQ(size, static_cast<size_t>(kVertices) * floats * 4);
        double worst = 0;
        for (int v = 0; v < kVertices; ++v)
        {
            const float* in = &vertices[static_cast<size_t>(v) * floats];
            double expected[10] = {};
            for (const auto& w : weights[v])
            {
                const float* m = poses[w.first].GetPtr();
                for (int row = 0; row < 3; ++row)
                {
                    auto apply = [&](const float* vector, double last) {
                        return m[row] * double(vector[0]) + m[4 + row] * double(vector[1]) + m[8 + row] * double(vector[2]) + m[12 + row] * last;
                    };
                    expected[row] += w.second * apply(in, 1.0);
                    if (normal)
                        expected[3 + row] += w.second * apply(in + 3, 0.0);
                    if (tangent)
                        expected[(normal ? 6 : 3) + row] += w.second * apply(in + (normal ? 6 : 3), 0.0);
                }
            }
            if (tangent)
                expected[floats - 1] = in[floats - 1];
            for (int i = 0; i < floats; ++i)
                worst = std::max(worst, std::fabs(skinned[static_cast<size_t>(v) * floats + i] - expected[i]) / std::max(1.0, std::fabs(expected[i])));
        }
        EXPECT_LT(worst, 1e-5) << "channel set " << c.channelSet << ", " << c.bones << " bones";
        for (GfxBuffer* b : {source, influenceBuffer, output})
            device.DeleteBuffer(b);
    }
    EXPECT_EQ(GetD3D11StandInLog().errors.size(), 0u) << GetD3D11StandInLog().errors.front();
    device.DeleteGPUSkinningInfo(info);
}

// The in-memory runtime's vertex program runner beyond the skinning programs' instructions: add with a
// negated, swizzled source, a saturated move and an absolute source times a four-value literal; a
// program with an instruction it does not run is refused by name.
TEST(D3D11StandInVertexProgram, RunsModifiersAndRefusesOtherInstructions)
{
    const char* const kRuns = R"(vs_4_0
sig_input POSITION 0 v0.xyzw float
sig_output POSITION 0 o0.xyzw float
sig_output TEXCOORD 0 o1.xyzw float
dcl_input v0.xyzw
dcl_output o0.xyzw
dcl_output o1.xyzw
dcl_temps 1
add r0.xyzw, v0.xyzw, -v0.wzyx
mov_sat o0.xyzw, r0.xyzw
mul o1.xyzw, |v0.xyzw|, l(2.000000, 3.000000, 4.000000, 5.000000)
ret
)";
    const char* const kRefused = R"(vs_4_0
sig_input POSITION 0 v0.xyzw float
sig_output POSITION 0 o0.xyzw float
dcl_input v0.xyzw
dcl_output o0.xyzw
sqrt o0.xyzw, v0.xyzw
ret
)";
    dynamic_array<uint8_t> container;
    std::string error;
    ASSERT_TRUE(AssembleShader(kRuns, container, error)) << error;
    DXBCVertexProgram program;
    ASSERT_TRUE(program.Load(container.data(), container.size(), error)) << error;
    auto bits = [](float f) {
        uint32_t b;
        std::memcpy(&b, &f, 4);
        return b;
    };
    const DXBCVertexProgram::Register input = {bits(1.0f), bits(-2.0f), bits(0.25f), bits(3.0f)};
    DXBCVertexProgram::Register outputs[2] = {};
    ASSERT_TRUE(program.Run(&input, 1, nullptr, outputs, 2));
    const float expected[2][4] = {{0, 0, 1, 1}, {2, 6, 1, 15}};
    for (int o = 0; o < 2; ++o)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(outputs[o][c], bits(expected[o][c])) << "o" << o << " component " << c;
    ASSERT_TRUE(AssembleShader(kRefused, container, error)) << error;
    EXPECT_FALSE(program.Load(container.data(), container.size(), error));
    EXPECT_EQ(error, "instruction 75 is not run here");
    EXPECT_FALSE(program.Loaded());
}

// Loaded with constant buffers (the position the trace gives a draw's first vertex), the runner reads
// constant-buffer registers and selects with ieq and movc, as the single-pass stereo programs pick
// the drawn eye's matrix; loaded without, the same program is refused; a register outside its
// buffer (or a slot without one) fails the run.
TEST(D3D11StandInVertexProgram, ReadsConstantBuffersAndSelectsWithIeqAndMovc)
{
    const char* const kEyeSelect = R"(vs_4_0
sig_input POSITION 0 v0.xyzw float
sig_output SV_Position 0 o0.xyzw float
dcl_constantbuffer cb0[2], immediateIndexed
dcl_constantbuffer cb3[1], immediateIndexed
dcl_input v0.xyzw
dcl_output_siv o0.xyzw, position
dcl_temps 2
mul r1.xyzw, v0.xyzw, cb0[1].xyzw
ieq r0.x, cb3[0].x, l(1)
movc o0.xyzw, r0.xxxx, r1.xyzw, -cb0[0].wzyx
ret
)";
    dynamic_array<uint8_t> container;
    std::string error;
    ASSERT_TRUE(AssembleShader(kEyeSelect, container, error)) << error;
    DXBCVertexProgram plain, program;
    EXPECT_FALSE(plain.Load(container.data(), container.size(), error));
    ASSERT_TRUE(program.Load(container.data(), container.size(), error, true)) << error;
    auto bits = [](float f) {
        uint32_t b;
        std::memcpy(&b, &f, 4);
        return b;
    };
    const float buffer0[8] = {1, 2, 3, 4, 10, 20, 30, 40};
    int32_t eye = 0;
    bool shortBuffer = false;
    const DXBCVertexProgram::ConstantFetch constants = [&](uint32_t slot, uint32_t reg, uint32_t* out) {
        if (slot == 0 && reg < (shortBuffer ? 1u : 2u))
            std::memcpy(out, buffer0 + 4 * reg, 16);
        else if (slot == 3 && reg == 0)
        {
            const int32_t words[4] = {eye, 0, 0, 0};
            std::memcpy(out, words, 16);
        }
        else
            return false;
        return true;
    };
    const DXBCVertexProgram::Register input = {bits(1.0f), bits(-2.0f), bits(0.5f), bits(3.0f)};
    const float expected[2][4] = {{-4, -3, -2, -1}, {10, -40, 15, 120}};
    for (eye = 0; eye < 2; ++eye)
    {
        DXBCVertexProgram::Register output = {};
        ASSERT_TRUE(program.Run(&input, 1, nullptr, &output, 1, nullptr, &constants)) << "eye " << eye;
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(output[c], bits(expected[eye][c])) << "eye " << eye << " component " << c;
    }
    shortBuffer = true;
    DXBCVertexProgram::Register output = {};
    EXPECT_FALSE(program.Run(&input, 1, nullptr, &output, 1, nullptr, &constants));
    EXPECT_FALSE(program.Run(&input, 1, nullptr, &output, 1)) << "no constants given";
}
