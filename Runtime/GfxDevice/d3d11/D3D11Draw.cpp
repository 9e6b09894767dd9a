// The Direct3D 11 device's programs, buffers and per-draw work: program setting with its parameter
// values, vertex and index buffers with their input layouts, and the flush before each draw (state
// objects, shaders, the built-in object matrices, constant-buffer uploads and bindings).

#include "GfxDevice/d3d11/D3D11GfxDevice.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Strings/StringFormat.h"
#include "GfxDevice/GenericDynamicVBO.h"
#include "GfxDevice/d3d11/D3D11Context.h"

#include <atomic>

namespace
{
// The order the built-in matrices are computed in: each from the ones before it where it can.
const int kBuiltinOrder[kShaderInstanceMatrixCount] = {0, 1, 4, 5, 2, 3};
}  // namespace

// Programs

void D3D11GfxDevice::SetShadersMainThread(GpuProgram* const* programs, const GpuProgramParameters* const* parameters,
                                          const ShaderPropertySheet& properties, const ShaderPropertySheet* globals)
{
    // The values are worked out from the property sheets first; from there the path is the same as
    // in SetShadersThreadable, which receives them ready made.
    PreparedStagePrograms prepared;
    PrepareStagePrograms(programs, parameters, properties, globals, m_BuiltinParamValues, m_ParameterScratch, prepared);
    SetShaderPrograms(prepared.programs, prepared.parameters, prepared.values);
}

void D3D11GfxDevice::SetShadersThreadable(GpuProgram* const* programs, const GpuProgramParameters* const* parameters,
                                          const uint8_t* const* parameterData)
{
    SetShaderPrograms(programs, parameters, parameterData);
}

void D3D11GfxDevice::SetShaderPrograms(GpuProgram* const* programs, const GpuProgramParameters* const* parameters,
                                       const uint8_t* const* streams)
{
    // Both are rebuilt from nothing by the loop below, so draws no longer upload or bind buffers
    // that only the previous programs used.
    m_ActiveConstantBuffers.clear();
    m_BuiltinEntriesUsed = 0;
    for (int stage = 1; stage < kShaderTypeCount; ++stage)
    {
        GpuProgram* program = programs ? programs[stage] : nullptr;
        // Only this device's programs of the stage's own kind are run; anything else leaves the stage empty.
        D3D11ShaderProgram* d3d = program && program->stageKind == stage && program->IsSupported() ? static_cast<D3D11ShaderProgram*>(program)
                                                                                                    : nullptr;
        const GpuProgramParameters* params = d3d && parameters ? parameters[stage] : nullptr;
        // Only the choice is recorded here. The context receives the shader in BeforeDrawCall, so
        // programs replaced before a draw cost no state change.
        m_ActivePrograms[stage] = d3d;
        m_ActiveProgramParams[stage] = params;
        // Cleared for empty stages too; otherwise WriteBuiltinMatrices would go on writing into
        // the buffers of the program that was here before.
        for (BuiltinMatrixTarget& target : m_BuiltinTargets[stage])
            target = BuiltinMatrixTarget{nullptr, 0};
        // A program without parameters stays active and its shader is still bound; it just
        // contributes no buffers or matrices.
        if (d3d == nullptr || params == nullptr)
            continue;
        d3d->Apply(*this, *params, streams ? streams[stage] : nullptr, &m_ActiveConstantBuffers);
        // The built-in matrices this program reads, resolved to their buffers once per setting.
        const auto& buffers = params->GetConstantBuffers();
        for (int entry = 0; entry < kShaderInstanceMatrixCount; ++entry)
        {
            const GpuProgramInstanceMatrixBinding& binding = params->GetInstanceMatrixBinding(entry);
            // A negative index means that the program does not read this matrix. The buffer index
            // is checked against the program's own list before it is used.
            if (binding.index < 0 || binding.constantBufferIndex < 0 || binding.constantBufferIndex >= int(buffers.size()))
                continue;
            const GpuProgramConstantBuffer& cb = buffers[binding.constantBufferIndex];
            // The lookup uses name and size, so two stages that declare the same pair get the same
            // buffer, and the second write of a matrix finds equal bytes and changes nothing.
            D3D11ConstantBuffer* buffer = m_ConstantBuffers.Find(cb.nameId, static_cast<uint32_t>(cb.size));
            if (buffer == nullptr)
                continue;
            m_BuiltinTargets[stage][entry] = BuiltinMatrixTarget{buffer, static_cast<uint32_t>(binding.index)};
            // The mask joins all stages: entry 3 read by any of them sets bit 8, and the targets
            // tell which stages want it. WriteBuiltinMatrices computes only the entries in this
            // mask.
            m_BuiltinEntriesUsed |= 1u << entry;
        }
    }
}

void D3D11GfxDevice::SetShaderPropertiesCopied(const ShaderPropertySheet& properties)
{
    for (int stage = 1; stage < kShaderTypeCount; ++stage)
    {
        D3D11ShaderProgram* program = m_ActivePrograms[stage];
        const GpuProgramParameters* params = m_ActiveProgramParams[stage];
        if (program == nullptr || params == nullptr)
            continue;
        // The scratch is emptied for each stage, so that the data passed to Apply starts with this
        // stage's values.
        m_ParameterScratch.clear();
        params->PrepareOverridingValues(properties, m_ParameterScratch);
        // No list is passed: the programs are unchanged, so the active buffers collected by
        // SetShaderPrograms still hold, and adding them again would only repeat them.
        program->Apply(*this, *params, m_ParameterScratch.data(), nullptr);
    }
}

bool D3D11GfxDevice::IsShaderActive(ShaderType stage)
{
    // The range is tested first, so an invalid stage answers false without indexing the array.
    return stage >= 1 && stage < kShaderTypeCount && m_ActivePrograms[stage] != nullptr;
}

void D3D11GfxDevice::DestroyGpuProgramVariant(GpuProgramVariant* variant)
{
    DestroyGpuProgramVariantShared(*this, variant);
}

void D3D11GfxDevice::DestroyGpuProgram(GpuProgram* program)
{
    if (program == nullptr)
        return;
    // This has to come before the base class destroys the program, because BeforeDrawCall reads
    // the shader through these pointers. The next draw then sees an empty stage and unbinds its
    // shader.
    for (int stage = 1; stage < kShaderTypeCount; ++stage)
        if (m_ActivePrograms[stage] == program)
        {
            m_ActivePrograms[stage] = nullptr;
            m_ActiveProgramParams[stage] = nullptr;
        }
    GfxDevice::DestroyGpuProgram(program);
}

// Buffers

GfxBuffer* D3D11GfxDevice::CreateIndexBuffer()
{
    D3D11GfxBuffer* buffer = QORVA_NEW(D3D11GfxBuffer, kMemGfxDevice)(kGfxBufferIndex);
    // The link made here is undone by DeleteBuffer, which must be the one to free the buffer.
    LinkBufferToList(buffer);
    return buffer;
}

GfxBuffer* D3D11GfxDevice::CreateVertexBuffer()
{
    D3D11GfxBuffer* buffer = QORVA_NEW(D3D11GfxBuffer, kMemGfxDevice)(kGfxBufferVertex);
    LinkBufferToList(buffer);
    return buffer;
}

void D3D11GfxDevice::UpdateBuffer(GfxBuffer* gfxBuffer, int usage, int mode, uint64_t size, const void* data, uint32_t)
{
    if (gfxBuffer == nullptr)
        return;
    // Sizes are passed on in 32 bits, so a larger one would be cut short: 0x100000010 bytes would
    // become a buffer of 16.
    if (size > 0xFFFFFFFFull)
    {
        ErrorString(Format("d3d11: a buffer of %llu bytes is larger than Direct3D 11 buffers can be", static_cast<unsigned long long>(size)));
        return;
    }
    // The dynamic vertex buffer's shared pools (mode 2) append chunks within a buffer: they map
    // without overwriting past offset 0, as usage 2 does. A skinned renderer's GPU output (mode 3) is
    // written by stream output: usage 3.
    const int d3dUsage = usage == 1 && mode == 2 ? 2 : mode == 3 ? 3 : usage;
    D3D11GfxBuffer* buffer = static_cast<D3D11GfxBuffer*>(gfxBuffer);
    if (buffer->kind == kGfxBufferIndex)
        buffer->UpdateIndexBuffer(d3dUsage, mode, static_cast<uint32_t>(size), data);
    else
        buffer->UpdateVertexBuffer(d3dUsage, mode, static_cast<uint32_t>(size), data);
    // Allocating without data is not counted, nor is an update that leaves no GPU buffer behind.
    if (data != nullptr && buffer->buffer != nullptr)
        GetFrameStats().CountBufferUpload(buffer->kind == kGfxBufferIndex, size);
}

void* D3D11GfxDevice::BeginBufferWrite(GfxBuffer* gfxBuffer, uint64_t offset, uint64_t size)
{
    if (gfxBuffer == nullptr)
        return nullptr;
    D3D11GfxBuffer* buffer = static_cast<D3D11GfxBuffer*>(gfxBuffer);
    // A write may end exactly at the buffer's end: 64 bytes at 192 fit in 256, but not at 193.
    // Sizes come from the last update, so a buffer has to be given its size before it is written.
    if (offset + size > buffer->size)
    {
        printf_console("d3d11: a write of %llu bytes at %llu is outside the buffer's %llu bytes\n", static_cast<unsigned long long>(size),
                       static_cast<unsigned long long>(offset), static_cast<unsigned long long>(buffer->size));
        return nullptr;
    }
    void* mapped = buffer->Lock(static_cast<uint32_t>(offset));
    // Counted here with the requested size, because EndBufferWrite ignores its byte count. A
    // failed lock counts nothing, and the caller gets null.
    if (mapped != nullptr)
        GetFrameStats().CountBufferUpload(buffer->kind == kGfxBufferIndex, size);
    return mapped;
}

void D3D11GfxDevice::EndBufferWrite(GfxBuffer* gfxBuffer, uint64_t)
{
    if (gfxBuffer)
        static_cast<D3D11GfxBuffer*>(gfxBuffer)->Unlock();
}

void D3D11GfxDevice::DeleteBuffer(GfxBuffer* gfxBuffer)
{
    if (gfxBuffer == nullptr)
        return;
    D3D11GfxBuffer* buffer = static_cast<D3D11GfxBuffer*>(gfxBuffer);
    // These entries are plain pointers. Left behind, one could equal the address of a buffer
    // created later and make that one look current.
    for (ID3D11Buffer*& bound : m_CurrentVertexBuffers)
        if (bound == buffer->buffer)
            bound = nullptr;
    if (m_CurrentIndexBuffer == buffer->buffer)
        m_CurrentIndexBuffer = nullptr;
    // Unlinked while the object still exists, as the list node is part of it.
    buffer->listNode.RemoveFromList();
    QORVA_DELETE(buffer, kMemGfxDevice);
}

VertexDeclaration* D3D11GfxDevice::GetVertexDeclaration(const VertexChannelsLayout& layout)
{
    return m_InputLayouts.GetVertexDeclaration(layout);
}

DynamicVBO* D3D11GfxDevice::CreateDynamicVBO()
{
    return QORVA_NEW(GenericDynamicVBO, kMemGfxDevice)(*this, 2, 0x400000, 0x10000);
}

// The flush before a draw

void D3D11GfxDevice::WriteBuiltinMatrices()
{
    // With no built-in matrix in use, the world-view matrix is not even asked for.
    const uint32_t used = m_BuiltinEntriesUsed;
    if (used == 0)
        return;
    const Matrix4x4f& worldView = GetWorldViewMatrix();
    // Only the entries in the mask are filled; the others stay unset and are never read, since the
    // loop skips them.
    Matrix4x4f values[kShaderInstanceMatrixCount];
    for (int entry : kBuiltinOrder)
    {
        if ((used & (1u << entry)) == 0)
            continue;
        Matrix4x4f& m = values[entry];
        // Each case starts from the matrices themselves and not from another entry, so a program
        // may read any subset. The default case is entry 5, the transposed inverse of world-view.
        switch (entry)
        {
        case 0: MultiplyMatrices4x4(GetDeviceProjectionMatrix(), worldView, m); break;
        case 1: m = worldView; break;
        case 2: m = m_WorldMatrix; break;
        case 3: Matrix4x4f::Invert_General3D(m_WorldMatrix, m); break;
        case 4: m = worldView; m.Transpose(); break;
        default: Matrix4x4f::Invert_Full(worldView, m); m.Transpose(); break;
        }
        for (int stage = 1; stage < kShaderTypeCount; ++stage)
        {
            const BuiltinMatrixTarget& target = m_BuiltinTargets[stage][entry];
            if (target.buffer)
                target.buffer->Write(target.offset, m.GetPtr(), 64, false);
        }
    }
}

void D3D11GfxDevice::BeforeDrawCall()
{
    // The sRGB write setting is applied only when it differs from the one in effect, so that
    // repeated draws do not redo the work.
    if (m_SRGBWrite != m_AppliedSRGBWrite)
        ApplyPendingSRGB();
    ApplyDepthStencilState();
    ApplyRasterState();
    ID3D11DeviceContext* context = GetD3D11DeviceContext();
    if (context == nullptr)
        return;
    for (int stage = 1; stage < kShaderTypeCount; ++stage)
    {
        // An empty stage gives a null shader, which unbinds the one left by an earlier draw;
        // otherwise a geometry shader, for example, would go on running under programs that have
        // none.
        ID3D11DeviceChild* shader = m_ActivePrograms[stage] ? m_ActivePrograms[stage]->shader : nullptr;
        if (shader != m_BoundShaders[stage])
        {
            // Programs count stages from 1 and the context from 0, so the pixel stage 2 becomes 1.
            context->SetShader(static_cast<UINT>(stage - 1), shader);
            m_BoundShaders[stage] = shader;
        }
    }
    // This must come before UpdateAndBind: it changes only the CPU copies, and in the other order
    // the draw would use the matrices of the draw before.
    WriteBuiltinMatrices();
    // Passing false keeps buffers without eye alternates in the pass, so the whole active list is
    // brought up to date for this draw.
    m_ConstantBuffers.UpdateAndBind(m_ActiveConstantBuffers.data(), static_cast<int>(m_ActiveConstantBuffers.size()), m_EyeSelector, false);
}
