#pragma once
// The Direct3D 11 device's GPU programs: vertex, pixel, geometry, hull and domain programs made from
// compiled containers (after the serialized program header), the level-9 Adreno patch, and the
// application of a program's parameter values, textures and buffers when it is set.

#include "Foundation/Containers/DynamicArray.h"
#include "GfxDevice/GpuProgram.h"
#include "Platform/Direct3D11/D3D11.h"

struct D3D11ConstantBuffer;
class D3D11ConstantBuffers;
class D3D11GfxDevice;
typedef dynamic_array<uint8_t> D3D11InputSignature;

// Stage kinds of the programs: 1 vertex, 2 pixel, 3 geometry, 4 hull, 5 domain.
class D3D11ShaderProgram : public GpuProgram
{
public:
    D3D11ShaderProgram(int stage, int shaderModelKind);
    ~D3D11ShaderProgram() override;
    // Sets this program's parameter values, textures and buffers (ApplyD3D11ProgramParameters).
    virtual void Apply(D3D11GfxDevice& device, const GpuProgramParameters& parameters, const uint8_t* stream,
                       dynamic_array<D3D11ConstantBuffer*>* active);

    int shaderModelKind;               // 1, 4 or 7 (ReadD3D11ShaderBytecode)
    ID3D11DeviceChild* shader = nullptr;  // the stage's shader interface, null when creation failed
};

class D3D11VertexShaderProgram : public D3D11ShaderProgram
{
public:
    explicit D3D11VertexShaderProgram(int shaderModelKind) : D3D11ShaderProgram(1, shaderModelKind) {}
    // Makes the input signature the device's active one first.
    void Apply(D3D11GfxDevice& device, const GpuProgramParameters& parameters, const uint8_t* stream,
               dynamic_array<D3D11ConstantBuffer*>* active) override;

    const D3D11InputSignature* inputSignature = nullptr;  // owned by the input-layout cache
};

// The shader-model kind of a program type at the device's feature level (4 for types 15, 17, 19;
// 7 for 16, 18, 20, 21, 22; 1 otherwise, with a warning for unsupported types) and the container after
// the serialized header (6 bytes when the first byte is not 0, else 1), patched for Adreno 3xx when
// the kind is below 4. A header that does not fit leaves the output empty.
int ReadD3D11ShaderBytecode(int programType, const uint8_t* data, uint32_t size, dynamic_array<uint8_t>& output);

// Clears the partial-precision destination bits of a level-9 program's Direct3D 9 tokens ("Aon9"
// chunk) and recomputes the checksum when anything changed. Returns whether it changed anything.
bool PatchAon9PartialPrecision(dynamic_array<uint8_t>& container);

// Writes a program's parameter value stream into its constant buffers (their stage slots recorded),
// sets its textures and buffers, and appends the buffers it uses to the active list when one is given.
// The stream is read against the parameters' own lists: a record naming a parameter outside them ends
// the section.
void ApplyD3D11ProgramParameters(D3D11GfxDevice& device, const D3D11ShaderProgram& program, const GpuProgramParameters& parameters,
                                 const uint8_t* stream, dynamic_array<D3D11ConstantBuffer*>* active);

// The program factory's Direct3D 11 part: a program of the type from its serialized data; a program
// marked not supported when its creation failed.
GpuProgram* CreateD3D11GpuProgram(ShaderGpuProgramType type, const uint8_t* source, uint32_t sourceSize, CreateGpuProgramOutput& output);
