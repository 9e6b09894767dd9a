#pragma once

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Strings/QorvaString.h"
#include "GfxDevice/ShaderKeywords.h"

// GPU programs and what they read: the device program object, the parameter layout of one
// compiled program (values, constant buffers, textures, buffers, built-in per-instance matrices),
// the packed parameter buffer written before each draw, and the vertex-channel names.

#include "Foundation/Memory/StlAllocator.h"
#include "GfxDevice/BuiltinShaderParams.h"
#include "GfxDevice/GfxDeviceObjects.h"

#include <atomic>
#include <set>
#include <vector>

class ShaderPropertySheet;

// Base of every device program.
class GpuProgram
{
public:
    GpuProgram() {}
    virtual ~GpuProgram() {}
    virtual bool IsSupported() const { return m_NotSupported == 0; }

    int32_t m_Id = -1;
    // 1 vertex, 2 fragment, 3 geometry, 4 hull, 5 domain, 6 a program covering the whole pipeline
    // (OpenGL back ends), -1 unknown.
    int32_t stageKind = -1;
    uint8_t m_NotSupported = 0;
    uint8_t m_Flag = 0;
    int32_t m_Value = 1;
};

// Program types (compiled shader kinds) 1..24.
typedef int32_t ShaderGpuProgramType;

struct GpuProgramValueParameter
{
    int32_t nameId;
    int32_t index;
    int32_t arraySize;  // 0 or 1 = not an array
    int32_t type;
    uint8_t rows;
    uint8_t columns;
    uint8_t flags;      // bit 0: matrix
    uint8_t padding;
};
static_assert(sizeof(GpuProgramValueParameter) == 20, "value parameters are 20 bytes");

struct GpuProgramTextureParameter
{
    int32_t nameId;
    int32_t index;
    int32_t samplerIndex;
    TextureDimension dim;
};

struct GpuProgramBufferParameter
{
    int32_t nameId;
    int32_t index;
    int32_t value;
    int32_t value2;
};

typedef std::vector<GpuProgramValueParameter, stl_allocator<GpuProgramValueParameter, kMemShader>> GpuValueParameterList;

struct GpuProgramConstantBuffer
{
    int32_t nameId;
    GpuValueParameterList values;
    int32_t size;
    const uint8_t* perDrawFlag = nullptr;  // shared flag of per-draw buffers, set by the shader loader
    int32_t bindIndex = -1;  // the slot the shader binds the buffer to, -1 when it names none
    bool builtIn = false;    // filled by the engine (stereo, draw-call and instancing buffers)
    uint32_t scalarCount = 0;
    uint32_t vectorCount = 0;
    uint32_t matrixCount = 0;
    bool IsPerDraw() const { return perDrawFlag != nullptr && *perDrawFlag != 0; }
};

struct GpuProgramInstanceMatrixBinding
{
    int32_t index = -1;
    int16_t rows = 0;
    int16_t columns = 0;
    int32_t constantBufferInfo = 0;  // (buffer size << 16) | buffer name id
    int32_t constantBufferIndex = -1;  // the buffer in the parameters' list, -1 outside any
    uint8_t flag = 0;
};

// The set of property ids a shader reads, shared by several programs under a spin lock.
struct GpuProgramUsedNames
{
    std::atomic<int32_t> lock{0};
    std::set<int32_t, std::less<int32_t>, stl_allocator<int32_t, kMemShader>> ids;
    void Insert(int32_t id);
};

class GpuProgramParameters
{
public:
    void AddValueParam(int nameId, int index, int arraySize, int type, int dimension, int constantBufferIndex,
                       GpuProgramUsedNames* usedNames);
    void AddMatrixParam(const char* name, int nameId, int index, int arraySize, int type, int rows, int columns,
                        int constantBufferIndex, int flags, GpuProgramUsedNames* usedNames);
    void AddTextureParam(int nameId, int index, int samplerIndex, TextureDimension dim, GpuProgramUsedNames* usedNames);
    void AddBufferParam(int nameId, int index, GpuProgramUsedNames* usedNames, int value, int value2);
    // Adds a constant buffer (its values are added with its index); returns that index.
    int AddConstantBuffer(int nameId, int size, const uint8_t* perDrawFlag, int bindIndex = -1, bool builtIn = false);

    // Sorts each list (rows, then columns, then non-matrix before matrix), counts scalars, vectors
    // and matrices, and stores the size bound of the packed buffer.
    void CalculateValuesSize();
    uint32_t GetValuesSize() const { return m_ValuesSize; }

    // The full write of the packed buffer for one draw (appended to buffer).
    void PrepareValues(const ShaderPropertySheet* properties, const ShaderPropertySheet* globalProperties,
                       const BuiltinShaderParamValues& builtins, std::vector<uint8_t>& buffer) const;
    // Writes only the parameters that the sheet holds.
    void PrepareOverridingValues(const ShaderPropertySheet& properties, std::vector<uint8_t>& buffer) const;

    const GpuValueParameterList& GetValueParams() const { return m_ValueParams; }
    const std::vector<GpuProgramTextureParameter>& GetTextureParams() const { return m_TextureParams; }
    const std::vector<GpuProgramBufferParameter>& GetBufferParams() const { return m_BufferParams; }
    const std::vector<GpuProgramConstantBuffer>& GetConstantBuffers() const { return m_ConstantBuffers; }
    const GpuProgramInstanceMatrixBinding& GetInstanceMatrixBinding(int i) const { return m_InstanceMatrices[i]; }
    uint32_t GetScalarCount() const { return m_ScalarCount; }
    uint32_t GetVectorCount() const { return m_VectorCount; }
    uint32_t GetMatrixCount() const { return m_MatrixCount; }

private:
    uint32_t m_ScalarCount = 0;
    uint32_t m_VectorCount = 0;
    uint32_t m_MatrixCount = 0;
    uint32_t m_ValuesSize = 0;
    GpuValueParameterList m_ValueParams;
    std::vector<GpuProgramTextureParameter> m_TextureParams;
    std::vector<GpuProgramBufferParameter> m_BufferParams;
    std::vector<GpuProgramConstantBuffer> m_ConstantBuffers;
    GpuProgramInstanceMatrixBinding m_InstanceMatrices[kShaderInstanceMatrixCount];
};

// Output of a program's creation: its parameters and channel assignment, made on demand.
struct CreateGpuProgramOutput
{
    CreateGpuProgramOutput() {}
    ~CreateGpuProgramOutput();
    CreateGpuProgramOutput(const CreateGpuProgramOutput&) = delete;
    CreateGpuProgramOutput& operator=(const CreateGpuProgramOutput&) = delete;

    GpuProgramParameters& CreateParams();
    ChannelAssigns& CreateChannelAssigns();

    GpuProgramParameters* params = nullptr;
    ChannelAssigns* channelAssigns = nullptr;
    void* extra = nullptr;
    const char* shaderName = nullptr;  // the shader the program belongs to, for the device's messages
};

struct InstancingInfo;

// One compiled variant of a shader stage: the keyword set it was compiled for, its code until its
// device program exists, then that program with its parameter block and channel assignment. The
// shader layer (Tinctor) creates the device program on first use; several render threads may
// ask at once, so the fields that creation fills are guarded by the lock word.
struct GpuProgramVariant
{
    GpuProgram* program = nullptr;               // the device program, null until created
    GpuProgramParameters* parameters = nullptr;  // owned; filled by the creation
    ChannelAssigns channelAssigns;
    ShaderKeywordSet keywordSet;
    int programType = 0;
    dynamic_array<uint8_t> codeBytes{kMemShader};
    QorvaStr debugName;
    GpuProgramUsedNames* programProperties = nullptr;  // the pass's set of read property ids
    std::atomic<uint64_t> lock{0};
    // The per-instance arrays of the program set this vertex variant was first bound with (made by
    // the material connection on first use: null when the set has none; state 2 once made).
    InstancingInfo* instancing = nullptr;
    std::atomic<int> instancingState{0};

    GpuProgramVariant() {}
    GpuProgramVariant(int type, const uint8_t* code, size_t codeSize, GpuProgramUsedNames* properties,
                      const ShaderKeywordSet& keywords);
    // Creates the device program once (defined by the shader layer).
    void CreateDeviceProgram();
    // Reads the program under the lock: another render thread may be creating it.
    void EnsureDeviceProgram() { CreateDeviceProgram(); }
    // Destroys the device program and frees parameters, name and code.
    void Release();
};
// Releases the entry's device program and parameters, then deletes it (shared by the devices).
void DestroyGpuProgramVariantShared(GfxDevice& device, GpuProgramVariant* variant);

// Creates the device program of a type for the real device; null for types it cannot run.
GpuProgram* CreateGpuProgramOfType(ShaderGpuProgramType type, const uint8_t* source, uint32_t sourceSize,
                                   CreateGpuProgramOutput& output);
// 1 when the calling thread's device cannot run the type, else 0.
int IsShaderProgramTypeUnsupported(ShaderGpuProgramType type);

// Programs, parameters and the start of each stage's part of one shared packed buffer.
void PrepareGpuProgramParametersForStages(GpuProgram* const* programs, const GpuProgramParameters* const* parameters,
                                          const ShaderPropertySheet* properties,
                                          const ShaderPropertySheet* globalProperties,
                                          const BuiltinShaderParamValues& builtins, std::vector<uint8_t>& buffer,
                                          GpuProgram** outPrograms, const GpuProgramParameters** outParameters,
                                          size_t* outOffsets);
// What a device's main-thread program setting hands to its threadable one: each stage's program,
// its parameters and the start of its values in the packed buffer (null for a stage without them).
struct PreparedStagePrograms
{
    GpuProgram* programs[kShaderTypeCount] = {};
    const GpuProgramParameters* parameters[kShaderTypeCount] = {};
    const uint8_t* values[kShaderTypeCount] = {};
};
// The stages' parameter values packed into `buffer` (cleared first; it must outlive the use of `out`).
void PrepareStagePrograms(GpuProgram* const* programs, const GpuProgramParameters* const* parameters, const ShaderPropertySheet& properties,
                          const ShaderPropertySheet* globalProperties, const BuiltinShaderParamValues& builtins,
                          std::vector<uint8_t>& buffer, PreparedStagePrograms& out);
// Reads the texture part of a packed buffer, binds it on the stage, returns the cursor after it.
const uint8_t* ApplyTextureParamsFromBuffer(const uint8_t* cursor, GfxDevice& device, ShaderType stage);

// Vertex channel of an input semantic name ("VERTEX", "NORMAL", ..., case ignored); -1 if none.
int ShaderChannelFromName(const char* name);

// The uniform-array test of the GL back ends' reflection.
bool IsArrayUniformName(const char* name, int length, int arraySize, bool* outEndsWithIndex0);

// Which back end's program class a program type makes on a renderer.
enum GpuProgramFamily
{
    kGpuProgramUnrecognised = -1,  // logged, null
    kGpuProgramNone = 0,           // recognised but not for this device: null, no message
    kGpuProgramGLLegacy,
    kGpuProgramGLES,
    kGpuProgramD3D9Vertex,
    kGpuProgramD3D9Pixel,
    kGpuProgramD3D11Vertex,
    kGpuProgramD3D11Pixel,
    kGpuProgramD3D11Geometry,
    kGpuProgramD3D11Hull,
    kGpuProgramD3D11Domain,
    kGpuProgramD3D12
};
struct GraphicsCapabilities;
GpuProgramFamily GetGpuProgramFamily(ShaderGpuProgramType type, GfxDeviceRenderer renderer,
                                     const GraphicsCapabilities& caps);

// Back-end program creation; null while the back end does not exist on this platform.
GpuProgram* CreateBackEndGpuProgram(GpuProgramFamily family, ShaderGpuProgramType type, const uint8_t* source,
                                    uint32_t sourceSize, CreateGpuProgramOutput& output);
