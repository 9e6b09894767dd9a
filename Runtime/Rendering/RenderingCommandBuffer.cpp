/*
 * Records rendering commands as bytes in one growing stream and replays them later against the
 * device. The Add methods reserve space through Append and fill in a plain record, sometimes
 * followed by a payload; RenderCommandReader walks the same layout back, so both sides must align
 * and size everything alike. A run goes in three steps: Prepare fetches the temporary render
 * textures, Execute performs the commands and puts the render targets back, and
 * CleanupAfterExecution returns the temporaries to the pool. ExecuteGlobalStateOnly replays just
 * the shader property commands, through the same helper that Execute uses. Scene objects are
 * recorded by instance id and looked up again at run time.
 */
#include "Rendering/RenderingCommandBuffer.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Strings/StringFormat.h"
#include "GfxDevice/GfxDevice.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "Meshes/Mesh.h"
#include "Objects/BaseClasses/ClassIDs.h"
#include "Rendering/Camera.h"
#include "Rendering/CameraUtil.h"
#include "Rendering/ImageFilters.h"
#include "Rendering/Culling/BaseRenderer.h"
#include "Rendering/RenderManager.h"
#include "Rendering/RenderNodes/RenderNodeQueue.h"
#include "Shaders/Materials/Material.h"
#include "Shaders/Materials/QorvaPropertySheet.h"
#include "GfxDevice/ShaderPropertyNames.h"
#include "GfxDevice/ShaderPropertySheet.h"
#include "Shaders/Tinctor/RuntimeShader.h"
#include "Shaders/Tinctor/Shader.h"
#include "Textures/RenderTexture.h"
#include "Textures/TempBufferPool.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace
{
const size_t kInitialStreamBytes = 256;
const size_t kStreamGrowStep = 8192;
// Offsets in the stream are aligned relative to its start, so the block itself must be aligned at
// least as strictly as any record; otherwise an aligned offset would not give an aligned address.
const size_t kStreamAlignment = 64;

// The alignment must be a power of two, because the mask relies on it: AlignUp(13, 8) is 20 with
// the low three bits cleared, 16, and AlignUp(16, 8) stays 16.
size_t AlignUp(size_t value, size_t alignment) { return (value + alignment - 1) & ~(alignment - 1); }

// ---- Records, in stream order after their 32-bit code ----

struct DrawRendererRecord
{
    // Records are read in place by casting the stream's bytes, so they have to stay plain data.
    // Objects are kept as instance ids rather than pointers: one destroyed between recording and
    // running then fails its lookup and its draw is skipped.
    int32_t rendererID;
    int32_t materialID;
    int16_t subMesh;
    int16_t pass;
    void* shader;
    void* materialData;
    int32_t nodeIndex;
};

struct DrawMeshRecord
{
    Matrix4x4f matrix;
    int32_t meshID;
    int32_t materialID;
    int16_t subMesh;
    int16_t pass;
    // Bytes of flattened property sheet that follow the record, 0 when the draw has no properties
    // of its own. The reader needs this number to find the next command.
    int32_t payloadSize;
    void* shader;
    void* materialData;
    int32_t nodeIndex;
};

struct DrawProceduralRecord
{
    Matrix4x4f matrix;
    int32_t materialID;
    int32_t pass;
    int32_t topology;
    // The direct and indirect draws share this record and differ only in the command code, so
    // these two fields can't be interpreted without it.
    int32_t vertexCountOrBuffer;    // the vertex count; the argument buffer's id for the indirect form
    int32_t instanceCountOrOffset;  // the instance count; the argument offset for the indirect form
    int32_t payloadSize;
    void* shader;
    void* materialData;
};

struct SetRenderTargetRecord
{
    CommandTargetRef target;
    int32_t mipLevel;
    int32_t cubeFace;
    int32_t depthSlice;
    void* object;
};

struct SetRenderTargetMultipleRecord
{
    int32_t colorCount;
    // The colour targets are split over three parallel arrays; Execute puts entry i of each
    // together again into one CommandTargetRef before resolving it.
    int32_t colorIDs[kMaxSupportedRenderTargets];
    int32_t colorKinds[kMaxSupportedRenderTargets];
    int32_t colorNameIDs[kMaxSupportedRenderTargets];
    CommandTargetRef depth;
    int32_t mipLevel;
    int32_t cubeFace;
    int32_t depthSlice;
    void* colorObjects[kMaxSupportedRenderTargets];
    void* depthObject;
    void* colorSurfaces[kMaxSupportedRenderTargets];
    void* depthSurface;
};

struct BlitRecord
{
    CommandTargetRef source;
    CommandTargetRef destination;
    int32_t materialID;
    int16_t pass;
    void* sourceTexture;
    void* destinationTarget;
    void* shader;
    void* materialData;
};

struct ClearRecord
{
    ColorRGBAf color;
    uint32_t flags;
    float depth;
    uint32_t stencil;
};

struct GetTempRTRecord
{
    int32_t nameID;
    int32_t width;
    int32_t height;
    int32_t colorFormat;
    int32_t depthClass;
    int32_t filterMode;
    int32_t readWrite;
    int32_t antiAliasing;
    void* unused;
};

struct NameRecord
{
    int32_t nameID;
};

struct FloatRecord
{
    int32_t nameID;
    float value;
};

struct VectorRecord
{
    int32_t nameID;
    float value[4];
};

struct MatrixRecord
{
    int32_t nameID;
    // Held as bare floats, so the record needs only 4-byte alignment and follows its code without
    // a gap. Code that wants a Matrix4x4f must copy the values out instead of casting the address.
    float value[16];
};

struct TextureRecord
{
    int32_t nameID;
    CommandTargetRef texture;
    void* object;
};

struct ArrayRecord
{
    int32_t nameID;
    int32_t count;
};

struct ShadowSamplingRecord
{
    CommandTargetRef shadowMap;
    int32_t mode;
    void* object;
};

struct PluginEventRecord
{
    GfxPluginEventCallback callback;
    int32_t eventID;
};

static_assert(sizeof(FloatRecord) == 8, "a float command is its code and 8 bytes");

const CommandBufferDrawFunctions* gDrawFunctions = nullptr;

// The draw functions; null (after logging once) while none are connected.
const CommandBufferDrawFunctions* DrawFunctions()
{
    if (gDrawFunctions == nullptr)
        LogStringOnce("CommandBuffer: recorded draws need the renderers' drawing layer, which is not connected", kLogModeError);
    return gDrawFunctions;
}

// A null object is recorded as id 0.
int InstanceIDOf(const Object* object) { return object ? object->GetInstanceID() : 0; }

Tinctor::FastPropertyName PropertyName(int nameID)
{
    // Wraps an index that was already looked up; no string is involved.
    Tinctor::FastPropertyName name;
    name.index = nameID;
    return name;
}

// The passes to draw for a recorded pass index; logs (once) and answers false for one out of range.
bool SelectCommandPasses(Material& material, int pass, const char* command, int& first, int& last)
{
    const int count = material.GetPassCount();
    // A negative index selects every pass: with three passes the range is 0 to 2. A material with
    // no passes gives 0 to -1, which the caller's loop runs zero times, and that still counts as
    // success.
    if (pass < 0)
    {
        first = 0, last = count - 1;
        return true;
    }
    if (pass >= count)
    {
        LogStringOnce(Format("RenderingCommandBuffer: invalid pass index %i in %s", pass, command), kLogModeScriptingError);
        return false;
    }
    first = last = pass;
    return true;
}

int ActiveSubShader(Material& material)
{
    Shader* shader = material.GetShader();
    // Falls back to sub-shader 0 when the material has no shader or the shader has no runtime
    // part.
    return shader && shader->GetRuntimeShader() ? shader->GetRuntimeShader()->activeSubShader : 0;
}

// Applies each selected pass with the draw's own properties (when it has them) and calls draw.
template<class Draw>
void DrawWithPasses(ShaderPassContext& context, Material& material, int pass, const char* command,
                    const ShaderPropertySheet* properties, Draw draw)
{
    int first = 0, last = -1;
    if (!SelectCommandPasses(material, pass, command, first, last))
        return;
    GfxDevice& device = *GetGfxDevice();
    const int subShader = ActiveSubShader(material);
    for (int p = first; p <= last; ++p)
    {
        // A pass that yields no channels can't be drawn; it is left out and the remaining passes
        // still run.
        const ChannelAssigns* channels = material.SetPassSlow(p, context, subShader);
        if (channels == nullptr)
            continue;
        // The draw's own properties go in after the pass has been set, so they are the last values
        // applied before drawing. This is repeated for each pass because every SetPassSlow comes
        // before them again.
        if (properties != nullptr)
            device.SetShaderPropertiesCopied(*properties);
        draw(*channels);
    }
}

// Draws a renderer as its own render node would be drawn by a camera, with the material's passes:
// the renderer's culling callback first, then its node (built in a queue of its own, released
// after the draw), the node's world matrix and properties, and the node's draw callback.
void DrawRendererWithPasses(ShaderPassContext& context, GfxDevice& device, BaseRenderer& renderer, Material& material, int subMesh, int pass)
{
    renderer.RendererCullingCallback();
    RenderNodeQueue queue(kMemTempAlloc);
    // Makes room for entry 0 without initialising it; AddAsRenderNode has to fill it in. The page
    // allocator below draws on this queue's pages, and being declared later it is destroyed before
    // the queue.
    queue.Resize(1);
    PerThreadPageAllocator pages(queue.GetPageAllocator());
    DeprecatedSourceData source{&renderer, 0.0f, 0, &pages, nullptr};
    // The return value is the index of the node written. The source asks for index 0, so any other
    // value, such as 0xFFFFFFFF when no page could be had, means that entry 0 holds no node.
    if (renderer.AddAsRenderNode(queue, source) != 0)
    {
        queue.Resize(0);  // no node was made: nothing in it to release
        return;
    }
    const RenderNode& node = queue.GetNode(0);
    // A node without a single-draw callback draws nothing, but it still holds references, so it
    // goes on to the release below.
    if (node.drawSingle != nullptr)
    {
        device.SetWorldMatrixAndType(node.rendererData.m_TransformInfo.worldMatrix, node.rendererData.m_TransformInfo.transformType);
        DrawWithPasses(context, material, pass, "DrawRenderer", node.rendererData.m_CustomProperties,
                       [&](const ChannelAssigns& channels) { node.drawSingle(queue, 0, &channels, subMesh); });
    }
    queue.ReleaseNodes();
}

// The flattened property sheet of a draw's payload, loaded into the sheet; false without one.
bool LoadPayloadSheet(const uint8_t* payload, int32_t size, ShaderPropertySheet& sheet)
{
    // The size is tested first, so a draw recorded without properties never touches the sheet and
    // the caller passes null properties on.
    return size > 0 && sheet.InitFromFlattened(payload, uint64_t(size));
}

// The object of a target given by instance id; null when it is none or not a render texture.
RenderTexture* RenderTextureObject(int instanceID)
{
    Object* object = Object::IDToPointer(instanceID);
    // The id can belong to an object of another type, so the class is checked before the cast. A
    // plain texture therefore gives null here, which the blit and global texture commands allow
    // for by looking it up as a Texture as well.
    return object && object->IsDerivedFrom(kClassIDRenderTexture) ? static_cast<RenderTexture*>(object) : nullptr;
}

// Whether the target is the active one, a built-in one or a temporary (not the object itself).
bool TargetIsResolvedByKindOrName(const CommandTargetRef& target)
{
    // These are the same conditions under which ResolveTarget overwrites its texture argument.
    // Keep the two in step: callers use this answer to choose between the resolved target and the
    // object they looked up by id.
    return target.kind == 1 || (target.kind >= 2 && target.kind <= 15) || target.nameID != -1;
}
}  // namespace

// Reads the stream command by command: the code, its record and its payload.
class RenderCommandReader
{
public:
    // Borrows the stream without copying it. Nothing may be appended while a reader is in use,
    // since growing the stream can move it and leave the reader and its records pointing at freed
    // memory.
    RenderCommandReader(const uint8_t* data, size_t size) : m_Data(data), m_Size(size) {}
    bool Next(int& code)
    {
        // Each code starts at a multiple of 4, as Append places it. Fewer than 4 bytes left means
        // the stream is finished.
        m_Position = AlignUp(m_Position, 4);
        if (m_Position + 4 > m_Size)
            return false;
        std::memcpy(&code, m_Data + m_Position, 4);
        m_Position += 4;
        return true;
    }
    template<class Record> const Record& Read()
    {
        // Repeats the step Append took when it placed the record. The reference points into the
        // stream, and the type must match the code just read, because nothing in the bytes would
        // reveal a mismatch.
        m_Position = AlignUp(m_Position, alignof(Record));
        const Record& record = *reinterpret_cast<const Record*>(m_Data + m_Position);
        m_Position += sizeof(Record);
        return record;
    }
    const uint8_t* Payload(size_t bytes)
    {
        // Must be called straight after Read of the owning record, even for a size of 0 or when
        // the payload isn't wanted; otherwise the next code would be read from the middle of this
        // command.
        m_Position = AlignUp(m_Position, 4);
        const uint8_t* payload = m_Data + m_Position;
        m_Position += bytes;
        return payload;
    }

private:
    const uint8_t* m_Data;
    size_t m_Size;
    size_t m_Position = 0;
};

namespace
{
// Steps over one command; false for an unknown code.
bool SkipRenderCommand(int code, RenderCommandReader& reader)
{
    // Has to consume exactly what Append wrote for each code. A new command type needs a case here
    // as well as its handling in Execute or ApplyGlobalStateCommand, or Prepare will stop at it as
    // unknown.
    switch (code)
    {
    case kRenderCommandDrawRenderer: reader.Read<DrawRendererRecord>(); return true;
    // The inner Read finishes before Payload starts, so the payload is measured from the end of
    // the record.
    case kRenderCommandDrawMesh: reader.Payload(size_t(reader.Read<DrawMeshRecord>().payloadSize)); return true;
    case kRenderCommandDrawProcedural:
    case kRenderCommandDrawProceduralIndirect: reader.Payload(size_t(reader.Read<DrawProceduralRecord>().payloadSize)); return true;
    case kRenderCommandSetRenderTarget: reader.Read<SetRenderTargetRecord>(); return true;
    case kRenderCommandSetRenderTargetMultiple: reader.Read<SetRenderTargetMultipleRecord>(); return true;
    case kRenderCommandBlit: reader.Read<BlitRecord>(); return true;
    case kRenderCommandClearRenderTarget: reader.Read<ClearRecord>(); return true;
    case kRenderCommandGetTemporaryRT: reader.Read<GetTempRTRecord>(); return true;
    case kRenderCommandReleaseTemporaryRT: reader.Read<NameRecord>(); return true;
    case kRenderCommandSetGlobalFloat: reader.Read<FloatRecord>(); return true;
    case kRenderCommandSetGlobalVector: reader.Read<VectorRecord>(); return true;
    case kRenderCommandSetGlobalMatrix: reader.Read<MatrixRecord>(); return true;
    case kRenderCommandSetGlobalTexture: reader.Read<TextureRecord>(); return true;
    case kRenderCommandSetGlobalFloatArray: reader.Payload(sizeof(float) * size_t(std::max(reader.Read<ArrayRecord>().count, 0))); return true;
    case kRenderCommandSetGlobalVectorArray: reader.Payload(sizeof(Vector4f) * size_t(std::max(reader.Read<ArrayRecord>().count, 0))); return true;
    case kRenderCommandSetGlobalMatrixArray: reader.Payload(sizeof(Matrix4x4f) * size_t(std::max(reader.Read<ArrayRecord>().count, 0))); return true;
    case kRenderCommandSetShadowSamplingMode: reader.Read<ShadowSamplingRecord>(); return true;
    case kRenderCommandIssuePluginEvent: reader.Read<PluginEventRecord>(); return true;
    default: return false;
    }
}
}  // namespace

// Only the pointer is kept, so the table must outlive every run that may use it. Null disconnects
// the drawing layer: recorded draws are then skipped with one logged error.
void SetCommandBufferDrawFunctions(const CommandBufferDrawFunctions* functions) { gDrawFunctions = functions; }

RenderingCommandBuffer::RenderingCommandBuffer()
    : m_RefCount(1), m_Data(nullptr), m_Capacity(kInitialStreamBytes), m_Used(0), m_GrowStep(kStreamGrowStep), m_DrawNodeCount(0),
      m_HasGlobalState(false), m_Temporaries(kMemDynamicArray), m_Name("Unnamed command buffer")
{
    // The stream exists from construction on, so Append only ever has to enlarge it.
    m_Data = static_cast<uint8_t*>(QORVA_MALLOC_ALIGNED(kMemUtility, m_Capacity, kStreamAlignment));
}

RenderingCommandBuffer::~RenderingCommandBuffer() { QORVA_FREE(kMemUtility, m_Data); }

void RenderingCommandBuffer::Release()
{
    // The count starts at 1 for whoever created the buffer. Deletion uses the kMemRenderer label,
    // so a counted buffer must have been allocated with it, as CopyFrom does. The acquire-release
    // order makes the other owners' writes visible to the thread that deletes.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        QORVA_DELETE(this, kMemRenderer);
}

RenderingCommandBuffer* RenderingCommandBuffer::CopyFrom() const
{
    // The copy is a separate buffer with its own count of 1, which the caller has to release.
    RenderingCommandBuffer* copy = QORVA_NEW(RenderingCommandBuffer, kMemRenderer)();
    copy->m_Name = m_Name;
    if (m_Used > copy->m_Capacity)
    {
        // Grown to exactly the used size. The next Append that doesn't fit adds at least the
        // normal grow step.
        copy->m_Data = static_cast<uint8_t*>(QORVA_REALLOC_ALIGNED(kMemUtility, copy->m_Data, m_Used, kStreamAlignment));
        copy->m_Capacity = m_Used;
    }
    if (m_Used != 0)
        std::memcpy(copy->m_Data, m_Data, m_Used);
    copy->m_Used = m_Used;
    copy->m_DrawNodeCount = m_DrawNodeCount;
    copy->m_HasGlobalState = m_HasGlobalState;
    copy->m_Temporaries = m_Temporaries;
    return copy;
}

// ---- Recording ----

void* RenderingCommandBuffer::Append(RenderCommandType code, size_t recordSize, size_t recordAlign, size_t payloadSize)
{
    // Works out the layout: code, record and payload, each aligned. On a 64-bit target an empty
    // stream and a DrawRendererRecord of 40 bytes with 8-byte alignment give a code at 0, the
    // record at 8 and an end at 48. A FloatRecord would sit at 4 and end at 12.
    const size_t start = AlignUp(m_Used, 4);
    const size_t record = AlignUp(start + 4, recordAlign);
    const size_t payload = AlignUp(record + recordSize, 4);
    const size_t end = payload + payloadSize;
    if (end > m_Capacity)
    {
        // Adds at least one grow step, so small commands don't reallocate each time: a full
        // 256-byte stream becomes 8448 bytes. Reallocation can move the block, which makes a
        // record reference returned earlier invalid as soon as another command is appended.
        const size_t capacity = m_Capacity + std::max(end - start, m_GrowStep);
        m_Data = static_cast<uint8_t*>(QORVA_REALLOC_ALIGNED(kMemUtility, m_Data, capacity, kStreamAlignment));
        m_Capacity = capacity;
    }
    // Clears alignment gaps and the whole command, including the bytes skipped before the code.
    // Fields that an Add method doesn't set therefore read as 0 or null, not as remains of
    // commands recorded before ClearCommands.
    std::memset(m_Data + m_Used, 0, end - m_Used);
    const int32_t value = code;
    std::memcpy(m_Data + start, &value, 4);
    m_Used = end;
    return m_Data + record;
}

void RenderingCommandBuffer::AddDrawRenderer(Object* renderer, Material* material, int subMesh, int pass)
{
    DrawRendererRecord& r = AppendRecord<DrawRendererRecord>(kRenderCommandDrawRenderer);
    r.rendererID = InstanceIDOf(renderer);
    r.materialID = InstanceIDOf(material);
    // Sub-mesh and pass are stored in 16 bits, so both must lie within -32768 to 32767. A negative
    // pass keeps its meaning of all passes.
    r.subMesh = int16_t(subMesh);
    r.pass = int16_t(pass);
    r.nodeIndex = -1;
    // Renderer and mesh draws are counted here; the procedural draws leave the count alone.
    ++m_DrawNodeCount;
}

void RenderingCommandBuffer::AddDrawMesh(const Matrix4x4f& matrix, Mesh* mesh, Material* material, int subMesh, int pass,
                                         const ShaderPropertySheet* properties)
{
    // The flattened size is asked for before reserving space, and Flatten then writes into exactly
    // that space, so the sheet must not change between the two calls.
    const uint32_t payload = properties ? properties->GetFlattenedSize() : 0;
    DrawMeshRecord& r = AppendRecord<DrawMeshRecord>(kRenderCommandDrawMesh, payload);
    r.matrix = matrix;
    r.meshID = InstanceIDOf(mesh);
    r.materialID = InstanceIDOf(material);
    r.subMesh = int16_t(subMesh);
    r.pass = int16_t(pass);
    r.payloadSize = int32_t(payload);
    r.nodeIndex = -1;
    if (payload != 0)
        properties->Flatten(m_Data + AlignUp(reinterpret_cast<uint8_t*>(&r) - m_Data + sizeof(DrawMeshRecord), 4));
    ++m_DrawNodeCount;
}

void RenderingCommandBuffer::AddDrawProcedural(const Matrix4x4f& matrix, Material* material, int pass, int topology, int vertexCount,
                                               int instanceCount, const ShaderPropertySheet* properties)
{
    const uint32_t payload = properties ? properties->GetFlattenedSize() : 0;
    DrawProceduralRecord& r = AppendRecord<DrawProceduralRecord>(kRenderCommandDrawProcedural, payload);
    r.matrix = matrix;
    r.materialID = InstanceIDOf(material);
    r.pass = pass;
    r.topology = topology;
    r.vertexCountOrBuffer = vertexCount;
    r.instanceCountOrOffset = instanceCount;
    // As with mesh draws, the size tells the reader how far to step past the flattened properties.
    r.payloadSize = int32_t(payload);
    if (payload != 0)
        properties->Flatten(m_Data + AlignUp(reinterpret_cast<uint8_t*>(&r) - m_Data + sizeof(DrawProceduralRecord), 4));
}

void RenderingCommandBuffer::AddDrawProceduralIndirect(const Matrix4x4f& matrix, Material* material, int pass, int topology,
                                                       ComputeBufferID arguments, int argumentsOffset, const ShaderPropertySheet* properties)
{
    const uint32_t payload = properties ? properties->GetFlattenedSize() : 0;
    DrawProceduralRecord& r = AppendRecord<DrawProceduralRecord>(kRenderCommandDrawProceduralIndirect, payload);
    r.matrix = matrix;
    r.materialID = InstanceIDOf(material);
    r.pass = pass;
    r.topology = topology;
    // The buffer id and the byte position of its arguments take the fields that a direct draw uses
    // for its vertex and instance counts; Execute tells them apart by the command code.
    r.vertexCountOrBuffer = int32_t(arguments);
    r.instanceCountOrOffset = argumentsOffset;
    r.payloadSize = int32_t(payload);
    if (payload != 0)
        properties->Flatten(m_Data + AlignUp(reinterpret_cast<uint8_t*>(&r) - m_Data + sizeof(DrawProceduralRecord), 4));
}

void RenderingCommandBuffer::AddSetRenderTarget(const CommandTargetRef& target, int mipLevel, int cubeFace, int depthSlice)
{
    SetRenderTargetRecord& r = AppendRecord<SetRenderTargetRecord>(kRenderCommandSetRenderTarget);
    r.target = target;
    r.mipLevel = mipLevel;
    r.cubeFace = cubeFace;
    r.depthSlice = depthSlice;
}

void RenderingCommandBuffer::AddSetRenderTargetMultiple(int count, const CommandTargetRef* colors, const CommandTargetRef& depth,
                                                        int mipLevel, int cubeFace, int depthSlice)
{
    SetRenderTargetMultipleRecord& r = AppendRecord<SetRenderTargetMultipleRecord>(kRenderCommandSetRenderTargetMultiple);
    // A negative count becomes 0 and one above the device limit is cut to it, so the loop below
    // never reads more than the limit from the caller's array. A command with 0 colours is still
    // recorded, but binds nothing when run.
    r.colorCount = std::clamp(count, 0, int(kMaxSupportedRenderTargets));
    for (int i = 0; i < int(kMaxSupportedRenderTargets); ++i)
    {
        // Slots past the count get a default reference, since the zeroes left by Append are not
        // the same as "no name", which is -1.
        const CommandTargetRef slot = i < r.colorCount ? colors[i] : CommandTargetRef();
        r.colorIDs[i] = slot.instanceID;
        r.colorKinds[i] = slot.kind;
        r.colorNameIDs[i] = slot.nameID;
    }
    r.depth = depth;
    r.mipLevel = mipLevel;
    r.cubeFace = cubeFace;
    r.depthSlice = depthSlice;
}

void RenderingCommandBuffer::AddBlit(const CommandTargetRef& source, const CommandTargetRef& destination, Material* material, int pass)
{
    BlitRecord& r = AppendRecord<BlitRecord>(kRenderCommandBlit);
    r.source = source;
    r.destination = destination;
    r.materialID = InstanceIDOf(material);
    // The pass is kept in 16 bits here too.
    r.pass = int16_t(pass);
}

void RenderingCommandBuffer::AddClearRenderTarget(uint32_t flags, const ColorRGBAf& color, float depth, uint32_t stencil)
{
    ClearRecord& r = AppendRecord<ClearRecord>(kRenderCommandClearRenderTarget);
    r.color = color;
    r.flags = flags;
    r.depth = depth;
    r.stencil = stencil;
}

void RenderingCommandBuffer::AddGetTempRT(int nameID, int width, int height, int colorFormat, int depthClass, int filterMode,
                                          int readWrite, int antiAliasing)
{
    GetTempRTRecord& r = AppendRecord<GetTempRTRecord>(kRenderCommandGetTemporaryRT);
    // Only the request is recorded. The texture is fetched by Prepare, and from then on the name
    // id is the key under which the other commands find it.
    r.nameID = nameID;
    r.width = width;
    r.height = height;
    r.colorFormat = colorFormat;
    r.depthClass = depthClass;
    r.filterMode = filterMode;
    r.readWrite = readWrite;
    r.antiAliasing = antiAliasing;
}

// Recorded but has no effect on the pool during a run: Execute merely steps over it, and the
// texture stays available by name until CleanupAfterExecution.
void RenderingCommandBuffer::AddReleaseTempRT(int nameID) { AppendRecord<NameRecord>(kRenderCommandReleaseTemporaryRT).nameID = nameID; }

void RenderingCommandBuffer::AddSetGlobalFloat(int nameID, float value)
{
    FloatRecord& r = AppendRecord<FloatRecord>(kRenderCommandSetGlobalFloat);
    r.nameID = nameID;
    r.value = value;
    // Tells ExecuteGlobalStateOnly that this buffer is worth reading; while the flag is false that
    // method returns at once.
    m_HasGlobalState = true;
}

void RenderingCommandBuffer::AddSetGlobalVector(int nameID, const Vector4f& value)
{
    VectorRecord& r = AppendRecord<VectorRecord>(kRenderCommandSetGlobalVector);
    r.nameID = nameID;
    // Copies the four floats into a record that needs no vector alignment.
    std::memcpy(r.value, &value, sizeof(r.value));
    m_HasGlobalState = true;
}

void RenderingCommandBuffer::AddSetGlobalMatrix(int nameID, const Matrix4x4f& value)
{
    MatrixRecord& r = AppendRecord<MatrixRecord>(kRenderCommandSetGlobalMatrix);
    r.nameID = nameID;
    std::memcpy(r.value, &value, sizeof(r.value));
    m_HasGlobalState = true;
}

void RenderingCommandBuffer::AddSetGlobalTexture(int nameID, const CommandTargetRef& texture)
{
    TextureRecord& r = AppendRecord<TextureRecord>(kRenderCommandSetGlobalTexture);
    r.nameID = nameID;
    // The reference is stored unresolved, so a temporary or the active target is looked up at run
    // time, as it is at that point of the stream.
    r.texture = texture;
    m_HasGlobalState = true;
}

namespace
{
template<class Element>
void FillArrayRecord(ArrayRecord& record, uint8_t* payload, int nameID, const Element* values, int count)
{
    record.nameID = nameID;
    record.count = count;
    // With a count of 0 nothing is copied, so the source pointer may then be null.
    if (count > 0)
        std::memcpy(payload, values, sizeof(Element) * size_t(count));
}
}  // namespace

void RenderingCommandBuffer::AddSetGlobalFloatArray(int nameID, const float* values, int count)
{
    // Clamped before the size is computed, because a negative count would turn into a huge
    // unsigned byte count.
    count = std::max(count, 0);
    ArrayRecord& r = AppendRecord<ArrayRecord>(kRenderCommandSetGlobalFloatArray, sizeof(float) * size_t(count));
    // The payload starts right behind the record: ArrayRecord is 8 bytes with 4-byte alignment, so
    // rounding its end up to 4 changes nothing. A field that altered this would call for the
    // AlignUp used by the mesh draw.
    FillArrayRecord(r, reinterpret_cast<uint8_t*>(&r + 1), nameID, values, count);
}

void RenderingCommandBuffer::AddSetGlobalVectorArray(int nameID, const Vector4f* values, int count)
{
    count = std::max(count, 0);
    // Three vectors take 4 bytes of code, 8 of record and 48 of payload, 60 in all.
    ArrayRecord& r = AppendRecord<ArrayRecord>(kRenderCommandSetGlobalVectorArray, sizeof(Vector4f) * size_t(count));
    FillArrayRecord(r, reinterpret_cast<uint8_t*>(&r + 1), nameID, values, count);
}

void RenderingCommandBuffer::AddSetGlobalMatrixArray(int nameID, const Matrix4x4f* values, int count)
{
    count = std::max(count, 0);
    ArrayRecord& r = AppendRecord<ArrayRecord>(kRenderCommandSetGlobalMatrixArray, sizeof(Matrix4x4f) * size_t(count));
    FillArrayRecord(r, reinterpret_cast<uint8_t*>(&r + 1), nameID, values, count);
}

void RenderingCommandBuffer::AddSetShadowSamplingMode(const CommandTargetRef& shadowMap, int mode)
{
    ShadowSamplingRecord& r = AppendRecord<ShadowSamplingRecord>(kRenderCommandSetShadowSamplingMode);
    r.shadowMap = shadowMap;
    r.mode = mode;
}

void RenderingCommandBuffer::AddIssuePluginEvent(GfxPluginEventCallback callback, int eventID)
{
    PluginEventRecord& r = AppendRecord<PluginEventRecord>(kRenderCommandIssuePluginEvent);
    // The raw function pointer is kept, so the function must still be loaded whenever the buffer
    // runs.
    r.callback = callback;
    r.eventID = eventID;
}

void RenderingCommandBuffer::ClearCommands()
{
    // Only rewinds the stream: its memory and capacity stay for the next recording. Temporaries
    // already fetched are not given back here; that is left to CleanupAfterExecution.
    m_Used = 0;
    m_DrawNodeCount = 0;
    m_HasGlobalState = false;
}

// ---- Running ----

RenderTexture* RenderingCommandBuffer::FindTemporary(int nameID) const
{
    // A plain search in the order of fetching. If one name was requested twice, the first texture
    // is found each time, while cleanup still returns both.
    for (const auto& entry : m_Temporaries)
        if (entry.first == nameID)
            return entry.second;
    return nullptr;
}

bool RenderingCommandBuffer::ResolveTarget(const CommandTargetRef& target, const char* label, RenderTexture*& texture) const
{
    // The kind is tested before the name, so a reference carrying both is resolved by kind. Kind 1
    // means whatever is colour target 0 at this moment of the run, and null is a valid answer.
    if (target.kind == 1)
    {
        texture = RenderTexture::GetActive(0);
        return true;
    }
    if (target.kind >= 2 && target.kind <= 15)
    {
        Camera* camera = GetRenderManager().GetCurrentCamera();
        texture = camera ? camera->GetBuiltinRenderTexture(target.kind) : nullptr;
        // Kind 2 may resolve to null and still succeed, which callers can take as the back buffer.
        // For kinds 3 to 15 a null texture, or having no current camera, is a failure.
        if (texture != nullptr || target.kind == 2)
            return true;
        LogStringOnce(Format("CommandBuffer: built-in render texture type %i not found while executing %s (%s)", target.kind,
                             m_Name.c_str(), label),
                      kLogModeWarning);
        return false;
    }
    // A reference with neither a special kind nor a name stands for an object. The texture
    // argument is left as the caller set it, which is why callers look the object up by id
    // beforehand.
    if (target.nameID == -1)
        return true;
    texture = FindTemporary(target.nameID);
    if (texture != nullptr)
        return true;
    LogStringOnce(Format("CommandBuffer: temporary render texture %s not found while executing %s (%s)",
                         PropertyName(target.nameID).GetName(), m_Name.c_str(), label),
                  kLogModeWarning);
    return false;
}

void RenderingCommandBuffer::Prepare(ShaderPassContext&, RenderNodeQueue&)
{
    // Must run before Execute, because commands that name a temporary can only find what is
    // fetched here. Each Prepare should be matched by one CleanupAfterExecution, since the fetched
    // textures are added to the list without clearing it.
    if (m_Used == 0)
        return;
    RenderCommandReader reader(m_Data, m_Used);
    int code = 0, previous = 19;
    while (reader.Next(code))
    {
        if (code == kRenderCommandGetTemporaryRT)
        {
            const GetTempRTRecord& r = reader.Read<GetTempRTRecord>();
            // No single-pass stereo device on this player: stereo usage 0.
            RenderTexture* texture = GetTempBufferPool().GetTempBuffer(r.width, r.height, static_cast<DepthBufferFormat>(r.depthClass),
                                                                       static_cast<RenderTextureFormat>(r.colorFormat), 0, r.readWrite,
                                                                       static_cast<VRUsage>(0), r.antiAliasing);
            // When the pool has nothing to give, no entry is made; later uses of that name log a
            // warning and are skipped.
            if (texture != nullptr)
            {
                texture->SetFilterMode(r.filterMode);
                m_Temporaries.push_back(std::make_pair(int(r.nameID), texture));
            }
        }
        else if (!SkipRenderCommand(code, reader))
        {
            LogUnknownCommand(code, previous);
            // The size of an unknown command can't be known, so there is no way to find the next
            // one and reading ends. Temporaries fetched so far stay listed for cleanup.
            return;
        }
        previous = code;
    }
}

void RenderingCommandBuffer::LogUnknownCommand(int code, int previous) const
{
    LogStringOnce(Format("Unknown RenderingCommandBuffer command: %d (previous command: %d) in %s", code, previous, m_Name.c_str()),
                  kLogModeScriptingError);
}

void RenderingCommandBuffer::Execute(ShaderPassContext& context, RenderNodeQueue&)
{
    GfxDevice* current = GetGfxDevice();
    // Nothing is saved or changed for an empty buffer or without a device.
    if (m_Used == 0 || current == nullptr)
        return;
    GfxDevice& device = *current;

    // What the run may change and gives back.
    const int savedCount = std::clamp(device.GetActiveRenderTargetCount(), 1, int(kMaxSupportedRenderTargets));
    // At least slot 0 is saved, even when the device reports no active target. Surfaces and
    // textures are saved side by side because the restoring SetActive call takes both.
    RenderSurfaceHandle savedColors[kMaxSupportedRenderTargets];
    RenderTexture* savedTextures[kMaxSupportedRenderTargets] = {};
    for (int i = 0; i < savedCount; ++i)
    {
        savedColors[i] = device.GetActiveRenderColorSurface(i);
        savedTextures[i] = RenderTexture::GetActive(i);
    }
    const RenderSurfaceHandle savedDepth = device.GetActiveRenderDepthSurface();
    DeviceMatrixScope matrices(device);
    bool targetChanged = false;
    RenderTexture* shadowMap = nullptr;
    int shadowMapFilter = 0;

    RenderCommandReader reader(m_Data, m_Used);
    int code = 0, previous = 19;
    while (reader.Next(code))
    {
        switch (code)
        {
        case kRenderCommandDrawRenderer:
        {
            // The record is read before any test in every case here, so that a command skipped for
            // a missing object still leaves the reader at the next one.
            const DrawRendererRecord& r = reader.Read<DrawRendererRecord>();
            const CommandBufferDrawFunctions* draws = DrawFunctions();
            // Ends up null when no drawing layer is connected, when it offers no renderer lookup,
            // or when the id finds nothing; the draw is then dropped and the run goes on.
            BaseRenderer* renderer = draws != nullptr && draws->rendererFromInstanceID != nullptr ? draws->rendererFromInstanceID(r.rendererID) : nullptr;
            Material* material = PPtr<Material>::FromInstanceID(r.materialID).Dereference();
            if (renderer != nullptr && material != nullptr)
                DrawRendererWithPasses(context, device, *renderer, *material, r.subMesh, r.pass);
            break;
        }
        case kRenderCommandDrawMesh:
        {
            const DrawMeshRecord& r = reader.Read<DrawMeshRecord>();
            // The payload is stepped over before the checks below can leave the case.
            const uint8_t* payload = reader.Payload(size_t(r.payloadSize));
            Mesh* mesh = PPtr<Mesh>::FromInstanceID(r.meshID).Dereference();
            Material* material = PPtr<Material>::FromInstanceID(r.materialID).Dereference();
            const CommandBufferDrawFunctions* draws = DrawFunctions();
            if (mesh == nullptr || material == nullptr || draws == nullptr)
                break;
            ShaderPropertySheet sheet;
            const bool hasSheet = LoadPayloadSheet(payload, r.payloadSize, sheet);
            // Copied out of the stream, so the draw callback holds no reference into memory that
            // an Append could move.
            const Matrix4x4f matrix = r.matrix;
            const int subMesh = r.subMesh;
            DrawWithPasses(context, *material, r.pass, "DrawMesh", hasSheet ? &sheet : nullptr,
                           [&](const ChannelAssigns& channels) { draws->drawMesh(channels, *mesh, matrix, subMesh); });
            break;
        }
        case kRenderCommandDrawProcedural:
        case kRenderCommandDrawProceduralIndirect:
        {
            const DrawProceduralRecord& r = reader.Read<DrawProceduralRecord>();
            const uint8_t* payload = reader.Payload(size_t(r.payloadSize));
            Material* material = PPtr<Material>::FromInstanceID(r.materialID).Dereference();
            const CommandBufferDrawFunctions* draws = DrawFunctions();
            if (material == nullptr || draws == nullptr)
                break;
            ShaderPropertySheet sheet;
            const bool hasSheet = LoadPayloadSheet(payload, r.payloadSize, sheet);
            const DrawProceduralRecord record = r;
            const bool indirect = code == kRenderCommandDrawProceduralIndirect;
            // Procedural draws take their transform from the device, so it is set once before the
            // passes. A mesh draw hands its matrix to the draw function instead.
            device.SetWorldMatrix(record.matrix);
            DrawWithPasses(context, *material, record.pass, indirect ? "DrawProceduralIndirect" : "DrawProcedural",
                           hasSheet ? &sheet : nullptr, [&](const ChannelAssigns&) {
                               // There is no mesh to bind, so the pass's channels are ignored.
                               const GfxPrimitiveType topology = static_cast<GfxPrimitiveType>(record.topology);
                               if (indirect)
                                   draws->drawProceduralIndirect(topology, ComputeBufferID(record.vertexCountOrBuffer),
                                                                 uint32_t(record.instanceCountOrOffset));
                               else
                                   draws->drawProcedural(topology, record.vertexCountOrBuffer, record.instanceCountOrOffset);
                           });
            break;
        }
        case kRenderCommandSetRenderTarget:
        {
            const SetRenderTargetRecord& r = reader.Read<SetRenderTargetRecord>();
            // The lookup by id comes first; ResolveTarget replaces the result only for a reference
            // by kind or name.
            RenderTexture* texture = RenderTextureObject(r.target.instanceID);
            if (ResolveTarget(r.target, "SetRenderTarget", texture))
            {
                RenderTexture::SetActive(texture, r.mipLevel, static_cast<CubemapFace>(r.cubeFace), r.depthSlice, 0);
                // Set only when a target was bound. A target that can't be resolved leaves the
                // current one in place for the commands that follow.
                targetChanged = true;
            }
            break;
        }
        case kRenderCommandSetRenderTargetMultiple:
        {
            const SetRenderTargetMultipleRecord& r = reader.Read<SetRenderTargetMultipleRecord>();
            RenderSurfaceHandle colors[kMaxSupportedRenderTargets];
            RenderTexture* textures[kMaxSupportedRenderTargets] = {};
            bool resolved = true;
            for (int i = 0; i < r.colorCount; ++i)
            {
                textures[i] = RenderTextureObject(r.colorIDs[i]);
                const CommandTargetRef ref = {r.colorIDs[i], r.colorKinds[i], r.colorNameIDs[i]};
                // Resolves every slot even after a failure, since &= does not short-circuit, so
                // each missing target is logged. A single failure, depth included, cancels the
                // whole binding below.
                resolved &= ResolveTarget(ref, "SetRenderTarget color buffer", textures[i]);
                textures[i] = RenderTexture::EnsureCreated(textures[i]);
                // A null texture stands for the back buffer; the depth target below follows the
                // same rule.
                colors[i] = textures[i] ? textures[i]->GetColorSurfaceHandle() : device.GetBackBufferColorSurface();
            }
            RenderTexture* depthTexture = RenderTextureObject(r.depth.instanceID);
            resolved &= ResolveTarget(r.depth, "SetRenderTarget depth buffer", depthTexture);
            depthTexture = RenderTexture::EnsureCreated(depthTexture);
            const RenderSurfaceHandle depth = depthTexture ? depthTexture->GetDepthSurfaceHandle() : device.GetBackBufferDepthSurface();
            if (resolved && r.colorCount > 0)
            {
                RenderTexture::SetActive(r.colorCount, colors, depth, textures, r.mipLevel, static_cast<CubemapFace>(r.cubeFace),
                                         r.depthSlice, 0);
                targetChanged = true;
            }
            break;
        }
        case kRenderCommandBlit:
        {
            const BlitRecord& r = reader.Read<BlitRecord>();
            Object* sourceObject = Object::IDToPointer(r.source.instanceID);
            // Any texture can be a blit source, not just a render texture, so the id is looked up
            // once as a Texture and once as a render texture.
            Texture* source = sourceObject && sourceObject->IsDerivedFrom(kClassIDTexture) ? static_cast<Texture*>(sourceObject) : nullptr;
            RenderTexture* sourceTarget = RenderTextureObject(r.source.instanceID);
            RenderTexture* destination = RenderTextureObject(r.destination.instanceID);
            const bool sourceResolved = ResolveTarget(r.source, "Blit source", sourceTarget);
            // The resolved target wins only for references by kind or name. For an ordinary
            // texture given by id, sourceTarget is null and source must keep the object found
            // above.
            if (TargetIsResolvedByKindOrName(r.source))
                source = sourceTarget;
            if (!sourceResolved || !ResolveTarget(r.destination, "Blit destination", destination))
                break;
            Material* material = PPtr<Material>::FromInstanceID(r.materialID).Dereference();
            if (material != nullptr)
            {
                // The source is put on the material before its shared data is acquired, because
                // the blit draws from that data. The acquired reference is dropped once the blit
                // is done.
                SetBlitSourceOnMaterial(material, source);
                const SharedMaterialData* data = material->AcquireSharedMaterialData();
                BlitWithSharedMaterial(context, source, destination, *data, material->GetShader(), r.pass, true, -1);
                data->Release();
            }
            else
                BlitCopy(context, source, destination);
            // Blitting redirects output to the destination, so the saved targets have to be put
            // back at the end.
            targetChanged = true;
            break;
        }
        case kRenderCommandClearRenderTarget:
        {
            const ClearRecord& r = reader.Read<ClearRecord>();
            device.Clear(r.flags, r.color, r.depth, r.stencil);
            break;
        }
        case kRenderCommandReleaseTemporaryRT: reader.Read<NameRecord>(); break;
        case kRenderCommandSetShadowSamplingMode:
        {
            const ShadowSamplingRecord& r = reader.Read<ShadowSamplingRecord>();
            RenderTexture* texture = RenderTextureObject(r.shadowMap.instanceID);
            // Only a texture whose colour format is 3 is accepted; any other, or a null result
            // such as the back buffer, is passed over without a message.
            if (!ResolveTarget(r.shadowMap, "Shadowmap", texture) || texture == nullptr || texture->GetColorFormat() != 3)
                break;
            if (texture != shadowMap)
            {
                // One shadow map at a time is tracked. When another takes over, the former one
                // goes back to sampling mode 0 first.
                if (shadowMap != nullptr)
                    shadowMap->SetShadowSamplingMode(static_cast<ShadowSamplingMode>(0));
                shadowMap = texture;
                // Read before the filter is changed below, and only when the texture differs from
                // the tracked one. A second command for the same texture would otherwise save the
                // changed filter and lose the original.
                shadowMapFilter = texture->GetFilterMode();
            }
            texture->SetShadowSamplingMode(static_cast<ShadowSamplingMode>(r.mode));
            if (r.mode == 1)
                texture->SetFilterMode(0);
            break;
        }
        case kRenderCommandIssuePluginEvent:
        {
            const PluginEventRecord& r = reader.Read<PluginEventRecord>();
            device.IssuePluginEventWithCallback(r.callback, r.eventID);
            break;
        }
        default:
            if (!ApplyGlobalStateCommand(code, reader, context))
            {
                LogUnknownCommand(code, previous);
                // A break here leaves only the switch, so the code is set to -1 to make the check
                // after the switch end the loop.
                code = -1;
            }
            break;
        }
        if (code == -1)
            break;
        previous = code;
    }

    // Reached after an unknown command as well, so a stream that stops early still has its shadow
    // map and render targets restored.
    if (shadowMap != nullptr)
    {
        shadowMap->SetShadowSamplingMode(static_cast<ShadowSamplingMode>(0));
        shadowMap->SetFilterMode(shadowMapFilter);
    }
    // Skipped when no command bound a target, which avoids a needless rebinding.
    if (targetChanged)
        RenderTexture::SetActive(savedCount, savedColors, savedDepth, savedTextures, 0, static_cast<CubemapFace>(-1), 0, 0);
}

bool RenderingCommandBuffer::ApplyGlobalStateCommand(int code, RenderCommandReader& reader, ShaderPassContext& context) const
{
    // True means that the command was recognised and its bytes consumed, even if its texture could
    // not be resolved and nothing was set. False means that nothing was read, so the caller may
    // still pass the same code to SkipRenderCommand.
    switch (code)
    {
    case kRenderCommandGetTemporaryRT:
    {
        const GetTempRTRecord& r = reader.Read<GetTempRTRecord>();
        RenderTexture* texture = nullptr;
        const CommandTargetRef ref = {0, 0, r.nameID};
        // The name id serves twice: it finds the temporary that Prepare stored, and it names the
        // shader property through which later draws can sample it. If Prepare got no texture, the
        // property is left alone.
        if (ResolveTarget(ref, "Temporary Render Target", texture))
            SetSheetTexture(context.properties, PropertyName(r.nameID), RenderTexture::EnsureCreated(texture));
        return true;
    }
    case kRenderCommandSetGlobalFloat:
    {
        const FloatRecord& r = reader.Read<FloatRecord>();
        context.properties.SetFloat(PropertyName(r.nameID), r.value);
        return true;
    }
    case kRenderCommandSetGlobalVector:
    {
        const VectorRecord& r = reader.Read<VectorRecord>();
        context.properties.SetVector(PropertyName(r.nameID), Vector4f(r.value[0], r.value[1], r.value[2], r.value[3]));
        return true;
    }
    case kRenderCommandSetGlobalMatrix:
    {
        const MatrixRecord& r = reader.Read<MatrixRecord>();
        Matrix4x4f m;
        // The floats in the stream are only 4-byte aligned, so they are copied into a real matrix.
        std::memcpy(&m, r.value, sizeof(r.value));
        context.properties.SetMatrix(PropertyName(r.nameID), m);
        return true;
    }
    case kRenderCommandSetGlobalTexture:
    {
        const TextureRecord& r = reader.Read<TextureRecord>();
        Object* object = Object::IDToPointer(r.texture.instanceID);
        Texture* texture = object && object->IsDerivedFrom(kClassIDTexture) ? static_cast<Texture*>(object) : nullptr;
        RenderTexture* target = RenderTextureObject(r.texture.instanceID);
        // The property keeps its previous value when the target can't be resolved.
        if (!ResolveTarget(r.texture, "SetRenderTarget", target))
            return true;
        // The same choice as for a blit source: the resolved target for a kind or a name,
        // otherwise the texture found by id. Resolved targets are created first, so that there is
        // something to sample.
        if (TargetIsResolvedByKindOrName(r.texture))
            texture = RenderTexture::EnsureCreated(target);
        SetSheetTexture(context.properties, PropertyName(r.nameID), texture);
        return true;
    }
    case kRenderCommandSetGlobalFloatArray:
    case kRenderCommandSetGlobalVectorArray:
    case kRenderCommandSetGlobalMatrixArray:
    {
        const ArrayRecord& r = reader.Read<ArrayRecord>();
        const ShaderPropertyType type = code == kRenderCommandSetGlobalFloatArray    ? kShaderPropFloat
                                        : code == kRenderCommandSetGlobalVectorArray ? kShaderPropVector
                                                                                     : kShaderPropMatrix;
        // Floats per element, used to size the payload as it was recorded: three vectors give 4 *
        // 4 * 3 = 48 bytes. SetArray below receives the count in elements, not floats.
        const size_t floats = code == kRenderCommandSetGlobalFloatArray ? 1 : code == kRenderCommandSetGlobalVectorArray ? 4 : 16;
        const float* values = reinterpret_cast<const float*>(reader.Payload(sizeof(float) * floats * size_t(std::max(r.count, 0))));
        // An empty array leaves the property as it was, though its record has been consumed.
        if (r.count > 0)
            context.properties.SetArray(type, r.nameID, values, r.count);
        return true;
    }
    default: return false;
    }
}

void RenderingCommandBuffer::ExecuteGlobalStateOnly(ShaderPassContext& context)
{
    if (m_Used == 0 || !m_HasGlobalState)
        return;
    RenderCommandReader reader(m_Data, m_Used);
    int code = 0, previous = 19;
    while (reader.Next(code))
    {
        // The order matters: the first call consumes the command when it handles it, and otherwise
        // leaves the reader at the record for SkipRenderCommand to step over. Draws, clears, blits
        // and target changes are thus passed by without being performed.
        if (!ApplyGlobalStateCommand(code, reader, context) && !SkipRenderCommand(code, reader))
        {
            LogUnknownCommand(code, previous);
            return;
        }
        previous = code;
    }
}

void RenderingCommandBuffer::CleanupAfterExecution()
{
    for (const auto& entry : m_Temporaries)
        GetTempBufferPool().ReleaseTempBuffer(entry.second);
    // Emptied so that a second cleanup can't return the same textures again. From here on their
    // names no longer resolve until another Prepare.
    m_Temporaries.clear();
}
