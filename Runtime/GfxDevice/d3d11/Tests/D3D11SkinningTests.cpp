// GPU skinning through stream output on the Direct3D 11 device over the in-memory Direct3D 11: the
// programs per channel set and bone count with their stream-output entries and strides, bone rows,
// the skinning draw and the state it puts back, and the feature levels that have it.
#include "GfxDevice/GfxDeviceObjects.h"
#include "GfxDevice/d3d11/D3D11BuiltinPrograms.h"
#include "GfxDevice/d3d11/D3D11Skinning.h"
#include "GfxDevice/d3d11/Tests/D3D11TestSupport.h"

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
