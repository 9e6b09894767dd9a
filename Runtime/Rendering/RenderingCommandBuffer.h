#pragma once
// A list of rendering commands recorded once by a script and run many times: at a camera's or a
// light's event, or at once (Graphics.ExecuteCommandBuffer). Commands are not objects: each
// recording call appends a 32-bit command code and a fixed record to one growable byte stream,
// variable-length payloads (a flattened property sheet, arrays of floats, vectors or matrices)
// right after their record. A command starts at a multiple of 4; its record sits at the record's
// own alignment (8 for records holding pointers), so a reader recomputes every position.
//
// A run is Prepare (temporary render targets are taken from the pool), Execute (the commands in
// order, with the active targets and device matrices restored afterwards) and, after the camera
// or the immediate run, CleanupAfterExecution (the temporaries go back to the pool).

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Strings/QorvaString.h"
#include "GfxDevice/GfxDeviceTypes.h"
#include "Math/Color.h"
#include "Math/Matrix4x4.h"
#include "Math/Vector4.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <utility>

struct ShaderPassContext;
class Material;
class Mesh;
class Object;
class RenderCommandReader;
class RenderNodeQueue;
class RenderTexture;
class ShaderPropertySheet;

enum RenderCommandType
{
    kRenderCommandDrawRenderer = 0,
    kRenderCommandDrawMesh = 1,
    kRenderCommandDrawProcedural = 2,
    kRenderCommandDrawProceduralIndirect = 3,
    kRenderCommandSetRenderTarget = 4,
    kRenderCommandSetRenderTargetMultiple = 5,
    kRenderCommandBlit = 6,
    kRenderCommandClearRenderTarget = 7,
    kRenderCommandGetTemporaryRT = 8,
    kRenderCommandReleaseTemporaryRT = 9,
    kRenderCommandSetGlobalFloat = 10,
    kRenderCommandSetGlobalVector = 11,
    kRenderCommandSetGlobalMatrix = 12,
    kRenderCommandSetGlobalTexture = 13,
    kRenderCommandSetGlobalFloatArray = 14,
    kRenderCommandSetGlobalVectorArray = 15,
    kRenderCommandSetGlobalMatrixArray = 16,
    kRenderCommandSetShadowSamplingMode = 17,
    kRenderCommandIssuePluginEvent = 18,
    kRenderCommandCount = 19
};

// A render target as a record stores it: a texture object (0 = none), a kind (1 the active
// colour target, 2 to 15 the camera's built-in textures, anything else a temporary found by its
// name, or the object when the name id is -1), a shader property name id (-1 = none).
struct CommandTargetRef
{
    int32_t instanceID = 0;
    int32_t kind = 0;
    int32_t nameID = -1;
};

// The draws of recorded commands, from the renderers' drawing layer (which comes after this one);
// the player's start-up connects them. Without them recorded draws log once and draw nothing.
class BaseRenderer;
struct CommandBufferDrawFunctions
{
    void (*drawMesh)(const ChannelAssigns& channels, Mesh& mesh, const Matrix4x4f& matrix, int subMesh);
    void (*drawProcedural)(GfxPrimitiveType topology, int vertexCount, int instanceCount);
    void (*drawProceduralIndirect)(GfxPrimitiveType topology, ComputeBufferID arguments, uint32_t argumentsOffset);
    // The renderer part of a renderer component given by instance id (null when it is none).
    BaseRenderer* (*rendererFromInstanceID)(int instanceID);
};
void SetCommandBufferDrawFunctions(const CommandBufferDrawFunctions* functions);

class RenderingCommandBuffer
{
public:
    // Reference count 1: the reference of the creator. Name "Unnamed command buffer".
    RenderingCommandBuffer();
    virtual ~RenderingCommandBuffer();
    RenderingCommandBuffer(const RenderingCommandBuffer&) = delete;
    RenderingCommandBuffer& operator=(const RenderingCommandBuffer&) = delete;

    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // Deletes the buffer when the last reference goes.
    void Release();
    int GetRefCount() const { return m_RefCount.load(std::memory_order_relaxed); }

    const QorvaStr& GetName() const { return m_Name; }
    void SetName(const QorvaStr& name) { m_Name = name; }

    // A new buffer (reference count 1) with a copy of the stream, the counts, the flag and the name.
    RenderingCommandBuffer* CopyFrom() const;

    // ---- Recording (objects are stored by instance id; none = 0) ----
    void AddDrawRenderer(Object* renderer, Material* material, int subMesh, int pass);
    void AddDrawMesh(const Matrix4x4f& matrix, Mesh* mesh, Material* material, int subMesh, int pass,
                     const ShaderPropertySheet* properties);
    void AddDrawProcedural(const Matrix4x4f& matrix, Material* material, int pass, int topology, int vertexCount, int instanceCount,
                           const ShaderPropertySheet* properties);
    void AddDrawProceduralIndirect(const Matrix4x4f& matrix, Material* material, int pass, int topology, ComputeBufferID arguments,
                                   int argumentsOffset, const ShaderPropertySheet* properties);
    void AddSetRenderTarget(const CommandTargetRef& target, int mipLevel, int cubeFace, int depthSlice);
    // count colours (1 to 8); slots beyond the count hold instance id 0, kind 0 and name id -1.
    void AddSetRenderTargetMultiple(int count, const CommandTargetRef* colors, const CommandTargetRef& depth, int mipLevel,
                                    int cubeFace, int depthSlice);
    void AddBlit(const CommandTargetRef& source, const CommandTargetRef& destination, Material* material, int pass);
    void AddClearRenderTarget(uint32_t flags, const ColorRGBAf& color, float depth, uint32_t stencil);
    // depthClass: 0 none, 1 up to 16 bits, 2 more.
    void AddGetTempRT(int nameID, int width, int height, int colorFormat, int depthClass, int filterMode, int readWrite,
                      int antiAliasing);
    void AddReleaseTempRT(int nameID);
    void AddSetGlobalFloat(int nameID, float value);
    void AddSetGlobalVector(int nameID, const Vector4f& value);
    void AddSetGlobalMatrix(int nameID, const Matrix4x4f& value);
    void AddSetGlobalTexture(int nameID, const CommandTargetRef& texture);
    void AddSetGlobalFloatArray(int nameID, const float* values, int count);
    void AddSetGlobalVectorArray(int nameID, const Vector4f* values, int count);
    void AddSetGlobalMatrixArray(int nameID, const Matrix4x4f* values, int count);
    void AddSetShadowSamplingMode(const CommandTargetRef& shadowMap, int mode);
    void AddIssuePluginEvent(GfxPluginEventCallback callback, int eventID);

    // The stream becomes empty (its capacity stays), the counts and the flag are reset.
    void ClearCommands();
    size_t GetSizeInBytes() const { return m_Used; }
    size_t GetCapacity() const { return m_Capacity; }
    const uint8_t* GetStreamData() const { return m_Data; }
    int GetDrawNodeCount() const { return m_DrawNodeCount; }
    bool HasGlobalState() const { return m_HasGlobalState; }

    // ---- Running ----
    void Prepare(ShaderPassContext& context, RenderNodeQueue& queue);
    void Execute(ShaderPassContext& context, RenderNodeQueue& queue);
    // Only the global shader properties and temporaries (for light events whose draws run elsewhere).
    void ExecuteGlobalStateOnly(ShaderPassContext& context);
    void CleanupAfterExecution();

private:
    void* Append(RenderCommandType code, size_t recordSize, size_t recordAlign, size_t payloadSize);
    template<class Record> Record& AppendRecord(RenderCommandType code, size_t payloadSize = 0)
    {
        return *new (Append(code, sizeof(Record), alignof(Record), payloadSize)) Record();
    }
    RenderTexture* FindTemporary(int nameID) const;
    // Applies a command that changes only global state (properties, temporaries); false for others.
    bool ApplyGlobalStateCommand(int code, RenderCommandReader& reader, ShaderPassContext& context) const;
    void LogUnknownCommand(int code, int previous) const;
    bool ResolveTarget(const CommandTargetRef& target, const char* label, RenderTexture*& texture) const;

    std::atomic<int> m_RefCount;
    uint8_t* m_Data;
    size_t m_Capacity;
    size_t m_Used;
    size_t m_GrowStep;
    int m_DrawNodeCount;
    bool m_HasGlobalState;
    dynamic_array<std::pair<int, RenderTexture*> > m_Temporaries;
    QorvaStr m_Name;
};
