// The device's program operations: creation through the program factory's types, stage bindings,
// parameter buffers into the register caches, and the built-in matrices before every draw.
#include "GfxDevice/d3d9/D3D9GfxDevice.h"
#include "GfxDevice/CameraMatrixParams.h"

#include "Foundation/Memory/MemoryManager.h"
#include "GfxDevice/GraphicsCaps.h"
#include "GfxDevice/ShaderPropertySheet.h"
#include "GfxDevice/d3d9/D3D9Capabilities.h"
#include "GfxDevice/d3d9/D3D9Context.h"

#include <algorithm>

namespace
{
const Matrix4x4f& BuiltinMatrixOf(const BuiltinShaderParamValues& values, int index)
{
    return *reinterpret_cast<const Matrix4x4f*>(values.GetMatrixParam(index));
}

// Gives null for a missing program, one of another stage or one of another class, so callers need
// a single test. Stage is 1 for vertex and 2 for pixel, not a ShaderType.
D3D9GpuProgram* AsD3D9Program(GpuProgram* program, int stage)
{
    if (program == nullptr || program->stageKind != stage)
        return nullptr;
    return dynamic_cast<D3D9GpuProgram*>(program);
}

// With null parameters every register stays -1, and SetBuiltinTransformParams then writes no
// built-in matrix for that stage.
void FillBuiltinTable(const GpuProgramParameters* parameters, D3D9BuiltinTable& table)
{
    table.Clear();
    if (parameters == nullptr)
        return;
    for (int i = 0; i < kShaderInstanceMatrixCount; ++i)
    {
        const GpuProgramInstanceMatrixBinding& binding = parameters->GetInstanceMatrixBinding(i);
        table.reg[i] = binding.index;
        table.rows[i] = binding.rows;
    }
}

// A matrix into the cache at a register: transposed (one row a register) or as stored (one column).
void WriteMatrix(D3D9ConstantCache& cache, int reg, int rows, const Matrix4x4f& m, bool transpose)
{
    if (reg < 0)
        return;
    float values[16];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            values[r * 4 + c] = transpose ? m.Get(r, c) : m.Get(c, r);
    // Only the asked rows reach the cache, at least one and at most four: with 3 rows the fourth
    // register keeps its value.
    cache.Write(reg, std::clamp(rows, 1, 4), values);
}
}  // namespace

GpuProgram* GfxDeviceD3D9::CreateGpuProgram(int programType, const uint8_t* source, uint32_t sourceSize, CreateGpuProgramOutput& output)
{
    if (programType < 9 || programType > 12)
        return GfxDevice::CreateGpuProgram(programType, source, sourceSize, output);
    D3D9GpuProgram* program = CreateD3D9GpuProgram(programType, source, sourceSize);
    // Unsupported programs are registered too. The entry lets ReleaseProgramShaders reach the
    // program, and DestroyGpuProgram has to remove it before the delete.
    m_Programs.insert(program);
    return program;
}

// Every pointer the device keeps to the program or its shaders is cleared before the program is
// deleted.
void GfxDeviceD3D9::DestroyGpuProgram(GpuProgram* program)
{
    if (program == nullptr)
        return;
    for (int stage = 0; stage < kShaderTypeCount; ++stage)
        if (m_StagePrograms[stage] == program)
        {
            m_StagePrograms[stage] = nullptr;
            m_StageParameters[stage] = nullptr;
        }
    if (D3D9GpuProgram* d3d9 = dynamic_cast<D3D9GpuProgram*>(program))
    {
        // A later shader could get the same address. If the old pointer stayed,
        // SetShadersThreadable would take the new shader for the bound one and skip the device
        // call.
        if (d3d9->GetVertexShader() != nullptr && d3d9->GetVertexShader() == m_CurrentVertexShader)
            m_CurrentVertexShader = nullptr;
        if (d3d9->GetPixelShader() != nullptr && d3d9->GetPixelShader() == m_CurrentPixelShader)
            m_CurrentPixelShader = nullptr;
        m_Programs.erase(d3d9);
    }
    QORVA_DELETE(program, kMemGfxDevice);
}

void GfxDeviceD3D9::DestroyGpuProgramVariant(GpuProgramVariant* variant)
{
    DestroyGpuProgramVariantShared(*this, variant);
}

// The program objects stay registered and bound to their stages; only their Direct3D shaders go.
// Clearing the current pointers makes the next bind of a real shader reach the device.
void GfxDeviceD3D9::ReleaseProgramShaders()
{
    for (D3D9GpuProgram* program : m_Programs)
        program->ReleaseShader();
    m_CurrentVertexShader = nullptr;
    m_CurrentPixelShader = nullptr;
}

// Packs the property values into buffers first, so that SetShadersThreadable works from packed
// data and needs no property sheet.
void GfxDeviceD3D9::SetShadersMainThread(GpuProgram* const* programs, const GpuProgramParameters* const* parameters,
                                         const ShaderPropertySheet& properties, const ShaderPropertySheet* globals)
{
    PreparedStagePrograms prepared;
    PrepareStagePrograms(programs, parameters, properties, globals, m_BuiltinParamValues, m_ParameterScratch, prepared);
    SetShadersThreadable(prepared.programs, prepared.parameters, prepared.values);
}

// Binds the shaders, notes where each one reads the built-in matrices, records the stage bindings
// and then applies the packed values. Float values only reach the caches here;
// SetBuiltinTransformParams sends them.
void GfxDeviceD3D9::SetShadersThreadable(GpuProgram* const* programs, const GpuProgramParameters* const* parameters,
                                         const uint8_t* const* parameterData)
{
    IDirect3DDevice9* dev = GetD3D9Device();
    D3D9GpuProgram* vertex = AsD3D9Program(programs != nullptr ? programs[kShaderVertex] : nullptr, 1);
    // An unsupported program counts as no shader: null is bound and its matrix table stays empty.
    IDirect3DVertexShader9* vs = vertex != nullptr && vertex->IsSupported() ? vertex->GetVertexShader() : nullptr;
    // Without a device the current pointer is left alone, so the bind is tried again next time.
    if (vs != m_CurrentVertexShader && dev != nullptr)
    {
        dev->SetVertexShader(vs);
        m_CurrentVertexShader = vs;
    }
    FillBuiltinTable(vs != nullptr ? parameters[kShaderVertex] : nullptr, m_VertexBuiltins);
    D3D9GpuProgram* pixel = AsD3D9Program(programs != nullptr ? programs[kShaderFragment] : nullptr, 2);
    IDirect3DPixelShader9* ps = pixel != nullptr && pixel->IsSupported() ? pixel->GetPixelShader() : nullptr;
    if (ps != m_CurrentPixelShader && dev != nullptr)
    {
        dev->SetPixelShader(ps);
        m_CurrentPixelShader = ps;
    }
    FillBuiltinTable(ps != nullptr ? parameters[kShaderFragment] : nullptr, m_PixelBuiltins);

    // Turns false only for a stage that has a program and parameters but no packed values. A stage
    // without a program or without parameters does not count against it.
    bool everyStageApplied = true;
    for (int stage = 0; stage < kShaderTypeCount; ++stage)
    {
        GpuProgram* program = programs != nullptr ? programs[stage] : nullptr;
        // Recorded before the values are applied, because ApplyStageParameters reads the program
        // and its parameters from these members.
        m_StagePrograms[stage] = program;
        m_StageParameters[stage] = program != nullptr ? parameters[stage] : nullptr;
        if (program == nullptr || m_StageParameters[stage] == nullptr)
            continue;
        if (parameterData == nullptr || parameterData[stage] == nullptr)
        {
            everyStageApplied = false;
            continue;
        }
        ApplyStageParameters(stage, parameterData[stage]);
    }
    // Values packed now hold the camera matrices of this point of the frame; a program bound
    // without them reads whatever its registers hold, so they are written before its draw.
    m_CameraMatricesDirty = everyStageApplied ? 0 : kAllCameraMatrices;
}

// Expects the stage's program and parameters to be recorded already. Stages other than vertex and
// fragment map to 0 and are ignored.
void GfxDeviceD3D9::ApplyStageParameters(int stage, const uint8_t* cursor)
{
    const int d3dStage = stage == kShaderVertex ? 1 : stage == kShaderFragment ? 2 : 0;
    if (d3dStage == 0 || AsD3D9Program(m_StagePrograms[stage], d3dStage) == nullptr)
        return;
    D3D9ConstantCache& cache = d3dStage == 1 ? m_VertexConstants : m_PixelConstants;
    // The returned cursor stands at the texture part, so the values must be read first even when
    // the textures are then skipped.
    cursor = ApplyD3D9ProgramValues(*m_StageParameters[stage], cursor, d3dStage, cache, GetD3D9Device());
    // The textures follow the values: vertex textures only where the device has them.
    uint32_t count;
    std::memcpy(&count, cursor, 4);
    if (d3dStage == 2 || GetD3D9Capabilities().hasVertexTextures)
        ApplyTextureParamsFromBuffer(cursor, *this, d3dStage == 1 ? kShaderVertex : kShaderFragment);
}

// Applies the sheet's values over those of the programs already bound, without binding anything
// again.
void GfxDeviceD3D9::SetShaderPropertiesCopied(const ShaderPropertySheet& properties)
{
    if (properties.IsEmpty())
        return;
    for (int stage = 0; stage < kShaderTypeCount; ++stage)
    {
        if (m_StagePrograms[stage] == nullptr || m_StageParameters[stage] == nullptr)
            continue;
        // One scratch buffer serves all stages in turn. Clearing it keeps the entries of one stage
        // from being read with the parameter list of the next.
        m_ParameterScratch.clear();
        m_StageParameters[stage]->PrepareOverridingValues(properties, m_ParameterScratch);
        ApplyStageParameters(stage, m_ParameterScratch.data());
    }
}

// Tells whether a program is recorded for the stage, which is also true for an unsupported one
// whose shader was bound as null.
bool GfxDeviceD3D9::IsShaderActive(ShaderType stage)
{
    return stage >= 0 && stage < kShaderTypeCount && m_StagePrograms[stage] != nullptr;
}

// Brings the registers up to date before a draw: built-in matrices first, then changed camera
// matrices, then the flush of both caches.
void GfxDeviceD3D9::SetBuiltinTransformParams()
{
    // World-view is the view matrix times the world matrix, rebuilt only when one of them changed.
    // Only these two flags are cleared; other bits stay set for whoever uses them.
    if (m_TransformDirtyFlags & (kWorldDirty | kViewDirty))
    {
        MultiplyMatrices4x4(BuiltinMatrixOf(m_BuiltinParamValues, kShaderMatView), m_WorldMatrix, m_WorldViewMatrix);
        m_TransformDirtyFlags &= ~static_cast<uint32_t>(kWorldDirty | kViewDirty);
    }
    // In the order 0, 1, 4, 5, 2, 3, each computed once for both stages.
    static const int kOrder[kShaderInstanceMatrixCount] = {0, 1, 4, 5, 2, 3};
    for (int which : kOrder)
    {
        // A matrix that neither stage reads is not computed, which spares the inversions below for
        // most simple programs.
        const bool inVertex = m_VertexBuiltins.reg[which] >= 0, inPixel = m_PixelBuiltins.reg[which] >= 0;
        if (!inVertex && !inPixel)
            continue;
        Matrix4x4f m;
        switch (which)
        {
            case 0: MultiplyMatrices4x4(BuiltinMatrixOf(m_BuiltinParamValues, kShaderMatProj), m_WorldViewMatrix, m); break;
            case 1: m = m_WorldViewMatrix; break;
            case 2: m = m_WorldMatrix; break;
            case 3: Matrix4x4f::Invert_General3D(m_WorldMatrix, m); break;
            // The same matrix as case 1; only the layout it is written in differs.
            case 4: m = m_WorldViewMatrix; break;
            // Index 5 is the inverse of world-view. Written as stored it arrives as the inverse
            // transpose, the usual matrix for transforming normals.
            default: Matrix4x4f::Invert_Full(m_WorldViewMatrix, m); break;
        }
        // 0..3 one row a register; 4 and 5 as stored, which transposes them.
        const bool transpose = which < 4;
        if (inVertex)
            WriteMatrix(m_VertexConstants, m_VertexBuiltins.reg[which], m_VertexBuiltins.rows[which], m, transpose);
        if (inPixel)
            WriteMatrix(m_PixelConstants, m_PixelBuiltins.reg[which], m_PixelBuiltins.rows[which], m, transpose);
    }
    // The camera matrices that changed since the values were applied (a view or projection set
    // after the pass), written as the parameter buffers write matrices: one row a register.
    if (m_CameraMatricesDirty != 0)
    {
        for (int stage : {int(kShaderVertex), int(kShaderFragment)})
        {
            const GpuProgramParameters* parameters = m_StageParameters[stage];
            // The recorded program is tested again because a stage may hold one that is not a
            // Direct3D 9 program, whose register numbers mean nothing to these caches.
            if (parameters == nullptr || AsD3D9Program(m_StagePrograms[stage], stage == kShaderVertex ? 1 : 2) == nullptr)
                continue;
            D3D9ConstantCache& cache = stage == kShaderVertex ? m_VertexConstants : m_PixelConstants;
            for (const GpuProgramValueParameter& p : parameters->GetValueParams())
            {
                const int builtin = CameraMatrixOfParam(p);
                // Bit n of the mask stands for built-in matrix n, so matrix 3 is tested with 8.
                // Types 1 and 2 are left out because they live in the int and bool registers, not
                // in the float cache.
                if (builtin >= 0 && (m_CameraMatricesDirty & (1u << builtin)) && p.type != 1 && p.type != 2)
                    WriteMatrix(cache, p.index, p.rows, BuiltinMatrixOf(m_BuiltinParamValues, builtin), true);
            }
        }
        // Cleared only after both stages, since each tests the same mask; clearing it inside the
        // loop would leave the pixel stage with old matrices.
        m_CameraMatricesDirty = 0;
    }
    IDirect3DDevice9* dev = GetD3D9Device();
    // The flush comes last because it sends what the cache holds at that moment: a register
    // written several times since the previous flush goes out with its final value.
    m_VertexConstants.Flush(dev, 1);
    m_PixelConstants.Flush(dev, 2);
}
