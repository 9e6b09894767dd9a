// GPU skinning through stream output: bone buffers written when the pose changes, the skinning
// programs per channel set and bone count, and one point-list draw a skinned mesh into its buffer.
#include "GfxDevice/d3d11/D3D11Skinning.h"

#include "Foundation/Log/Log.h"
#include "GfxDevice/GraphicsCaps.h"
#include "GfxDevice/StaticVertexFormats.h"
#include "GfxDevice/d3d11/D3D11BuiltinPrograms.h"
#include "GfxDevice/d3d11/D3D11Context.h"
#include "GfxDevice/d3d11/D3D11GfxDevice.h"

#include <cstdio>
#include <cstring>

namespace
{
const D3D11_STENCIL_OP kStencilKeep = 1;
}

// The record owns one reference to each; the view goes before the buffer it looks into.
D3D11SkinBoneBuffer::~D3D11SkinBoneBuffer()
{
    SafeRelease(view);
    SafeRelease(buffer);
}

// Releases everything the skinning state owns. The entries' input layouts are left alone because
// they come from the m_InputLayouts cache.
void D3D11StreamOutSkinning::Destroy()
{
    for (auto& entry : shaders)
    {
        SafeRelease(entry.second.geometryShader);
        SafeRelease(entry.second.vertexShader);
    }
    shaders.clear();
    // current points into the map just cleared, so it has to be dropped with it.
    current = nullptr;
    // These hold references only between a first skinning draw and the one that restores, so this
    // covers a run that was not finished.
    for (ID3D11DeviceChild*& shader : savedShaders)
        SafeRelease(shader);
    SafeRelease(savedVertexResource);
    SafeRelease(depthStencil);
}

// Lists the floats each skinned vertex writes and adds up their size. Channel set 131 gives
// position, a 3-float TEXCOORD0 and a 4-float TEXCOORD1, 12 + 12 + 16 = 40 bytes. With 129 the
// 4-float output moves down to TEXCOORD0 and the stride is 28. Names and indices must match the
// skinning program's outputs.
std::vector<D3D11_SO_DECLARATION_ENTRY> D3D11SkinningStreamOutEntries(uint32_t channelSet, UINT* stride)
{
    std::vector<D3D11_SO_DECLARATION_ENTRY> entries = {{0, "POSITION", 0, 0, 3, 0}};
    *stride = 12;
    const bool normal = (channelSet & 2) != 0;
    if (normal)
    {
        entries.push_back({0, "TEXCOORD", 0, 0, 3, 0});
        *stride += 12;
    }
    if (channelSet & 128)
    {
        entries.push_back({0, "TEXCOORD", normal ? 1u : 0u, 0, 4, 0});
        *stride += 16;
    }
    return entries;
}

// Null below feature level 3 tells the caller there is no GPU skinning. The record starts without
// a buffer; UpdateSkinBonePoses makes one once the bone count is known.
GPUSkinningInfo* D3D11GfxDevice::CreateGPUSkinningInfo()
{
    if (GetGraphicsCapabilities().d3d11FeatureLevel < 3)
        return nullptr;
    return QORVA_NEW(D3D11SkinBoneBuffer, kMemGfxDevice)();
}

void D3D11GfxDevice::DeleteGPUSkinningInfo(GPUSkinningInfo* info)
{
    if (info)
        QORVA_DELETE(info, kMemGfxDevice);
}

// The bone rows: each matrix transposed, its first three rows (48 bytes) a bone.
void D3D11GfxDevice::UpdateSkinBonePoses(GPUSkinningInfo* info, int boneCount, const Matrix4x4f* poses)
{
    D3D11SkinBoneBuffer* bones = static_cast<D3D11SkinBoneBuffer*>(info);
    ID3D11Device* device = GetD3D11Device();
    ID3D11DeviceContext* context = GetD3D11DeviceContext();
    if (bones == nullptr || device == nullptr || context == nullptr || boneCount <= 0 || poses == nullptr)
        return;
    // The buffer has the exact size of the pose, so a new bone count means a new buffer and view:
    // 40 bones take 1920 bytes and 120 elements of four floats. If creation fails, buffer stays
    // null and the next call tries again.
    if (bones->buffer == nullptr || bones->boneCount != boneCount)
    {
        SafeRelease(bones->view);
        SafeRelease(bones->buffer);
        bones->boneCount = boneCount;
        D3D11_BUFFER_DESC desc{static_cast<UINT>(boneCount) * 48, D3D11_USAGE_DYNAMIC, D3D11_BIND_SHADER_RESOURCE, D3D11_CPU_ACCESS_WRITE, 0, 0};
        if (device->CreateBuffer(&desc, nullptr, &bones->buffer) < 0)
            bones->buffer = nullptr;
        if (bones->buffer == nullptr)
            return;
        SetD3D11DebugName(bones->buffer, "SkinBones-%d", boneCount);
        D3D11_SHADER_RESOURCE_VIEW_DESC view{};
        view.Format = DXGI_FORMAT_R32G32B32A32_FLOAT;
        view.ViewDimension = D3D11_SRV_DIMENSION_BUFFER;
        view.Buffer.FirstElement = 0;
        view.Buffer.NumElements = static_cast<UINT>(boneCount) * 3;
        if (device->CreateShaderResourceView(bones->buffer, &view, &bones->view) < 0)
            bones->view = nullptr;
        SetD3D11DebugName(bones->view, "SkinBones-SRV-%d", boneCount);
    }
    D3D11_MAPPED_SUBRESOURCE mapped{};
    if (context->Map(bones->buffer, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped) < 0)
        return;
    float* out = static_cast<float*>(mapped.pData);
    for (int b = 0; b < boneCount; ++b)
    {
        const float* m = poses[b].GetPtr();
        // The matrix is stored by columns, so row 0 is read from indices 0, 4, 8 and 12. The
        // fourth row, indices 3, 7, 11 and 15, is left out, which leaves 12 floats a bone.
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 4; ++column)
                *out++ = m[column * 4 + row];
    }
    context->Unmap(bones->buffer, 0);
}

// Looks up or builds the programs for a channel set and bone count. The count sits above the low
// 16 bits of the key, so set 131 with 4 bones is 0x40083. m_Skinning.current keeps a pointer to an
// entry, so entries must not move while the map grows.
const D3D11StreamOutSkinningEntry* D3D11GfxDevice::GetStreamOutSkinningShaders(uint32_t channelSet, int bones)
{
    const uint32_t key = channelSet + static_cast<uint32_t>(bones) * 0x10000u;
    auto found = m_Skinning.shaders.find(key);
    if (found != m_Skinning.shaders.end())
        return &found->second;
    if ((channelSet != 1 && channelSet != 3 && channelSet != 129 && channelSet != 131) || (bones != 1 && bones != 2 && bones != 4))
        return nullptr;
    char name[32];
    std::snprintf(name, sizeof(name), "skin_%u_%d", channelSet, bones);
    const D3D11BuiltinProgram* program = FindD3D11BuiltinProgram(name);
    ID3D11Device* device = GetD3D11Device();
    if (program == nullptr || device == nullptr)
        return nullptr;
    // An entry is stored even if a shader could not be created. The failure is thus remembered,
    // and SkinOnGPU skips the draw on finding a null shader.
    D3D11StreamOutSkinningEntry entry{};
    if (device->CreateVertexShader(program->bytes, program->size, nullptr, &entry.vertexShader) < 0)
        entry.vertexShader = nullptr;
    UINT stride = 0;
    const std::vector<D3D11_SO_DECLARATION_ENTRY> outputs = D3D11SkinningStreamOutEntries(channelSet, &stride);
    // Below level 5 stream 0 has to be named as the rasterized one; SkinOnGPU draws with no pixel
    // shader and depth off, so no pixels result.
    const UINT rasterized = GetGraphicsCapabilities().d3d11FeatureLevel >= 5 ? D3D11_SO_NO_RASTERIZED_STREAM : 0u;
    // Given vertex shader bytecode, this call makes a pass-through geometry stage that streams the
    // vertex shader's outputs to the buffer.
    if (device->CreateGeometryShaderWithStreamOutput(program->bytes, program->size, outputs.data(), static_cast<UINT>(outputs.size()), &stride,
                                                     1, rasterized, nullptr, &entry.geometryShader) < 0)
        entry.geometryShader = nullptr;
    SetD3D11DebugName(entry.vertexShader, "VS-Skinning-%u-%d", channelSet, bones);
    SetD3D11DebugName(entry.geometryShader, "GS-Skinning-%u-%d", channelSet, bones);
    VertexChannelsLayout layout{};
    CalculateDefaultVertexChannelLayout(channelSet, layout);
    D3D11VertexDeclaration* declaration = reinterpret_cast<D3D11VertexDeclaration*>(m_InputLayouts.GetVertexDeclaration(layout));
    entry.inputLayout = m_InputLayouts.GetInputLayout(declaration, m_InputLayouts.GetInputSignature(program->bytes, program->size), true, bones);
    return &m_Skinning.shaders.emplace(key, entry).first->second;
}

void D3D11GfxDevice::SkinOnGPU(const VertexStreamSource* sourceStreams, GfxBuffer* destination, GPUSkinningInfo* info, GfxBuffer* boneBuffer,
                               int vertexCount, int bones, int channelSet, bool restore)
{
    // Skins one mesh with a single draw whose output goes to the destination buffer. Calls can be
    // chained: the first saves the pipeline state, those with restore false leave the skinning
    // programs bound, and one with restore true puts the saved state back.
    ID3D11Device* device = GetD3D11Device();
    ID3D11DeviceContext* context = GetD3D11DeviceContext();
    D3D11SkinBoneBuffer* record = static_cast<D3D11SkinBoneBuffer*>(info);
    if (device == nullptr || context == nullptr || record == nullptr || sourceStreams == nullptr || sourceStreams[0].buffer == nullptr ||
        destination == nullptr || boneBuffer == nullptr || vertexCount <= 0)
        return;
    const D3D11StreamOutSkinningEntry* entry = GetStreamOutSkinningShaders(static_cast<uint32_t>(channelSet), bones);
    if (entry == nullptr || entry->vertexShader == nullptr || entry->geometryShader == nullptr)
        return;
    ID3D11Buffer* output = static_cast<D3D11GfxBuffer*>(destination)->buffer;
    const UINT zero = 0;
    context->SOSetTargets(1, &output, &zero);
    static const UINT kStages[5] = {0, 2, 1, 3, 4};  // vertex, geometry, pixel, hull, domain
    // A null current means no chain is running, so the bound state is still the renderer's own.
    // Saving again later in a chain would record the skinning programs instead.
    if (m_Skinning.current == nullptr)
    {
        for (int i = 0; i < 5; ++i)
            context->GetShader(kStages[i], &m_Skinning.savedShaders[i]);
        context->IAGetPrimitiveTopology(&m_Skinning.savedTopology);
        context->GetShaderResources(0, 0, 1, &m_Skinning.savedVertexResource);
    }
    if (m_Skinning.current != entry)
    {
        context->SetShader(0, entry->vertexShader);
        context->SetShader(2, entry->geometryShader);
        for (UINT stage : {1u, 3u, 4u})
            context->SetShader(stage, nullptr);
        m_Skinning.current = entry;
    }
    context->SetShaderResources(0, 0, 1, &record->view);
    ID3D11Buffer* buffers[2] = {static_cast<D3D11GfxBuffer*>(sourceStreams[0].buffer)->buffer, static_cast<D3D11GfxBuffer*>(boneBuffer)->buffer};
    // Stream 1 holds the bone influences, whose size follows the count: 4 bytes for one bone, then
    // 8 a bone, so 16 for two and 32 for four.
    const UINT strides[2] = {static_cast<UINT>(sourceStreams[0].stride), bones == 1 ? 4u : bones == 2 ? 16u : bones == 4 ? 32u : 1u};
    const UINT offsets[2] = {0, 0};
    context->IASetVertexBuffers(0, 2, buffers, strides, offsets);
    // The context now holds other buffers than the cache knew; null makes the next ordinary draw
    // bind its own.
    m_CurrentVertexBuffers[0] = m_CurrentVertexBuffers[1] = nullptr;
    if (entry->inputLayout != m_CurrentInputLayout)
    {
        context->IASetInputLayout(entry->inputLayout);
        m_CurrentInputLayout = entry->inputLayout;
    }
    if (m_Skinning.depthStencil == nullptr)
    {
        D3D11_DEPTH_STENCIL_DESC desc{};
        desc.DepthEnable = FALSE;
        desc.DepthWriteMask = D3D11_DEPTH_WRITE_MASK_ALL;
        desc.DepthFunc = D3D11_COMPARISON_LESS;
        desc.StencilEnable = FALSE;
        desc.StencilReadMask = desc.StencilWriteMask = 0xFF;
        desc.FrontFace = desc.BackFace = {kStencilKeep, kStencilKeep, kStencilKeep, D3D11_COMPARISON_ALWAYS};
        if (device->CreateDepthStencilState(&desc, &m_Skinning.depthStencil) < 0)
            m_Skinning.depthStencil = nullptr;
    }
    // The depth state is saved and restored around each draw, not once a chain. The getter adds a
    // reference, which is released after the state is set back.
    ID3D11DepthStencilState* previous = nullptr;
    UINT previousRef = 0;
    context->OMGetDepthStencilState(&previous, &previousRef);
    context->OMSetDepthStencilState(m_Skinning.depthStencil, 0);
    // As points, each source vertex is processed once and written in order, so output vertex n
    // belongs to input vertex n.
    context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_POINTLIST);
    context->Draw(static_cast<UINT>(vertexCount), 0);
    context->OMSetDepthStencilState(previous, previousRef);
    SafeRelease(previous);
    if (restore)
    {
        for (int i = 0; i < 5; ++i)
        {
            // The context takes its own reference when the shader is set, so the saved one can be
            // dropped right after.
            context->SetShader(kStages[i], m_Skinning.savedShaders[i]);
            SafeRelease(m_Skinning.savedShaders[i]);
        }
        context->IASetPrimitiveTopology(m_Skinning.savedTopology);
        context->SetShaderResources(0, 0, 1, &m_Skinning.savedVertexResource);
        SafeRelease(m_Skinning.savedVertexResource);
        m_Skinning.current = nullptr;
    }
    // A buffer cannot be a stream-output target and a vertex input together, so it is unbound
    // before anything draws the skinned mesh from it.
    ID3D11Buffer* none = nullptr;
    context->SOSetTargets(1, &none, &zero);
}
