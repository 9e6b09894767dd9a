#pragma once
// Vertex and pixel programs of the Direct3D 9 device (made from their token streams) and the
// per-stage register cache of float constants, which sends only the register ranges that changed.

#include "GfxDevice/GpuProgram.h"
#include "Platform/Direct3D9/D3D9.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

class D3D9ConstantCache
{
public:
    enum
    {
        kRegisterCount = 256
    };
    D3D9ConstantCache() { Invalidate(); }

    // Writes count registers from reg on; registers outside the cache are dropped.
    void Write(int reg, int count, const float* values)
    {
        if (reg < 0 || count <= 0 || reg >= kRegisterCount)
            return;
        if (count > kRegisterCount - reg)
            count = kRegisterCount - reg;
        // One register known to be on the device: its four words unchanged send nothing.
        if (count == 1 && m_State[reg] == kOnDevice && std::memcmp(m_Values[reg], values, sizeof(float) * 4) == 0)
            return;
        std::memcpy(m_Values[reg], values, sizeof(float) * 4 * size_t(count));
        bool allDirty = true;
        for (int i = reg; i < reg + count; ++i)
            allDirty = allDirty && (m_State[i] & kDirty) != 0;
        if (allDirty)
            return;
        for (int i = reg; i < reg + count; ++i)
            m_State[i] = kOnDevice | kDirty;
        if (m_RangeCount > 0 && m_Ranges[m_RangeCount - 1].end == reg)
            m_Ranges[m_RangeCount - 1].end += count;
        else if (m_RangeCount < kRegisterCount)
            m_Ranges[m_RangeCount++] = Range{reg, reg + count};
    }
    // Sends every dirty range, in the order written, to the vertex (stage 1) or pixel stage.
    void Flush(IDirect3DDevice9* device, int stage)
    {
        for (int i = 0; i < m_RangeCount; ++i)
        {
            const Range& r = m_Ranges[i];
            if (device != nullptr)
            {
                if (stage == 1)
                    device->SetVertexShaderConstantF(static_cast<UINT>(r.start), m_Values[r.start], static_cast<UINT>(r.end - r.start));
                else
                    device->SetPixelShaderConstantF(static_cast<UINT>(r.start), m_Values[r.start], static_cast<UINT>(r.end - r.start));
            }
            for (int reg = r.start; reg < r.end; ++reg)
                m_State[reg] = kOnDevice;
        }
        m_RangeCount = 0;
    }
    // Nothing is known to be on the device any more: the next write of any register is sent (the
    // ranges still listed are sent by the next flush).
    void Invalidate() { std::memset(m_State, 0, sizeof(m_State)); }
    void Clear()
    {
        std::memset(m_State, 0, sizeof(m_State));
        m_RangeCount = 0;
    }
    const float* Register(int reg) const { return m_Values[reg]; }
    int DirtyRangeCount() const { return m_RangeCount; }

private:
    enum : uint8_t
    {
        kOnDevice = 1,
        kDirty = 2
    };
    struct Range
    {
        int start, end;
    };
    float m_Values[kRegisterCount][4] = {};
    uint8_t m_State[kRegisterCount] = {};
    Range m_Ranges[kRegisterCount];
    int m_RangeCount = 0;
};

// The built-in matrices a program reads: register and row count of each (register -1: not read).
struct D3D9BuiltinTable
{
    D3D9BuiltinTable() { Clear(); }
    int reg[kShaderInstanceMatrixCount];
    int rows[kShaderInstanceMatrixCount];
    void Clear()
    {
        for (int i = 0; i < kShaderInstanceMatrixCount; ++i)
            reg[i] = -1, rows[i] = 0;
    }
};

class D3D9GpuProgram : public GpuProgram
{
public:
    // stage: 1 vertex, 2 pixel; level 2 for the model-3.0 types.
    D3D9GpuProgram(int stage, int level);
    ~D3D9GpuProgram() override;

    int GetLevel() const { return m_Level; }
    IDirect3DVertexShader9* GetVertexShader() const { return m_VertexShader; }
    IDirect3DPixelShader9* GetPixelShader() const { return m_PixelShader; }
    void ReleaseShader();

    IDirect3DVertexShader9* m_VertexShader = nullptr;
    IDirect3DPixelShader9* m_PixelShader = nullptr;

private:
    int m_Level;
};

// The program of a type made from its token stream: 9, 10 vertex (models 2.0, 3.0), 11, 12 pixel.
// A model-3.0 type on a device below shader level 30, and a token stream the device cannot take, is
// flagged not supported without a Direct3D call.
D3D9GpuProgram* CreateD3D9GpuProgram(int programType, const uint8_t* code, uint32_t codeSize);
// The structure of a token stream of the type: version, instruction lengths and end token inside
// the code, float constant registers within the model and the 256-register cache. Error text on
// failure.
bool CheckD3D9ProgramTokens(int programType, const uint8_t* code, uint32_t codeSize, const char** error);

// Applies a packed parameter buffer: float values into the stage's cache, int and bool values to
// the device at once; returns the cursor after the values (at the textures).
const uint8_t* ApplyD3D9ProgramValues(const GpuProgramParameters& parameters, const uint8_t* cursor, int stage,
                                      D3D9ConstantCache& cache, IDirect3DDevice9* device);
