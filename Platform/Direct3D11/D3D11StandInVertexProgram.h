#pragma once
// The in-memory Direct3D 11's program runner: a vertex program of the few Shader Model 4
// instructions its stream-output programs use (mov, add, mul, mad, dp3, dp4, iadd, imul, ld from a
// typed buffer, ret) run on the processor, one vertex at a time, so that stream output writes real
// vertices; a pixel program of the same instructions and sample (a 2D texture read), one pixel at a
// time, for the draws the stand-in rasterises. Loaded with constant buffers, it also reads
// constant-buffer registers (immediate indices) and runs ieq and movc: the vertex position every
// draw's trace line carries. Programs with other instructions are not run.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class DXBCVertexProgram
{
public:
    typedef std::array<uint32_t, 4> Register;
    // Reads one element (4 values) of the typed buffer bound at a resource slot; false outside it.
    typedef std::function<bool(uint32_t slot, int32_t element, uint32_t* out)> BufferFetch;
    // Samples the 2D texture at a resource slot with the sampler at a sampler slot; false when
    // either is missing.
    typedef std::function<bool(uint32_t resource, uint32_t sampler, float u, float v, float out[4])> TextureSample;
    // Reads register `reg` (4 values) of the constant buffer bound at a slot; false outside it.
    typedef std::function<bool(uint32_t slot, uint32_t reg, uint32_t* out)> ConstantFetch;

    // Decodes the container's program chunk; false (why says which instruction or operand) when it
    // holds something this runner does not run.
    bool Load(const void* container, size_t size, std::string& why, bool withConstants = false);
    bool Loaded() const { return !m_Code.empty(); }
    // Runs the program for one vertex: inputs v0.. (as the input signature places them), outputs o0..
    // (sized by the caller, 32 registers is enough). False when a buffer read failed.
    bool Run(const Register* inputs, size_t inputCount, const BufferFetch& fetch, Register* outputs, size_t outputCount,
             const TextureSample* sample = nullptr, const ConstantFetch* constants = nullptr) const;
    // 0 pixel, 1 vertex (the program's type).
    uint32_t ProgramType() const { return m_Type; }

private:
    struct Operand
    {
        uint8_t type = 0;         // 0 temp, 1 input, 2 output, 4 immediate, 6 sampler, 7 resource, 8 constant buffer, 13 null
        uint8_t selection = 0;    // 0 mask, 1 swizzle, 2 select one
        uint8_t components = 0;   // mask bits, or swizzle (2 bits a component), or the one selected
        uint8_t modifier = 0;     // 1 negate, 2 absolute, 3 both
        uint32_t index = 0;
        uint32_t reg = 0;  // a constant buffer's register (its slot is the index)
        uint32_t immediate[4] = {};
    };
    struct Instruction
    {
        uint16_t opcode = 0;
        bool saturate = false;
        uint8_t operandCount = 0;
        Operand operands[4];
    };
    std::vector<Instruction> m_Code;
    uint32_t m_Temps = 0;
    uint32_t m_Type = 1;
};
