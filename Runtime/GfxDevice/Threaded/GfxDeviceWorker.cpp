/*
 * Replays recorded graphics commands on the real device and creates the clients that record them.
 * The worker's loop reads a four-byte id from m_CurrentStream, and the Replay overload picked by
 * GfxCommandTag reads the parameters in the order they were written, then makes the device call.
 * Handlers steer the loop through shared worker state: they turn m_CurrentStream to a display
 * list's bytes or to a job client's stream and back, or set the quit flag. Read signals return
 * room to the stream's writer, and ReleaseReply wakes a writer that waits for a result.
 * Asynchronous commands are recorded by jobs into pooled clients, and the worker visits each job's
 * stream at its place in the main stream.
 */
#include "GfxDevice/Threaded/GfxDeviceWorker.h"

#include "Foundation/Jobs/JobFence.h"
#include "GfxDevice/ComputeProgramLayout.h"
#include "Foundation/Log/Log.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Strings/StringFormat.h"
#include "GfxDevice/DynamicBatching.h"
#include "GfxDevice/GeometryJobs.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "GfxDevice/SharedShaderPropertySheet.h"
#include "GfxDevice/Threaded/GfxDeviceClient.h"
#include "GfxDevice/Threaded/GfxDisplayList.h"
#include "GfxDevice/Threaded/GfxGeneratedCommands.h"
#include "GfxDevice/Threaded/ThreadedDynamicVBO.h"

#include <array>
#include <mutex>
#include <type_traits>

using gfxstream::ReadValue;

namespace
{
// Id of the command replayed last, for the unhandled-command report and GetPreviousCommand. It is
// one value for the whole process and orders no other data, so relaxed access is enough.
std::atomic<int32_t> gPreviousCommand{0};

// ---- Generated replay --------------------------------------------------------------------------------

// What the generated replay returns: the worker loop knows from it that the command can neither
// end the worker nor turn it to another stream (the handlers of their own return void).
struct GeneratedReplay
{
};

// Fallback for commands without a WORKER_CMD. A handler is a plain function taking the same tag,
// and overload resolution prefers it to this template, so writing one is enough to replace the
// generated replay.
template <int Command>
GeneratedReplay Replay(GfxDeviceWorker& w, GfxDevice& real, ThreadedStreamBuffer& s, GfxCommandTag<Command>)
{
    constexpr int op = GfxOperationOfCommand(Command);
    static_assert(op >= 0 && op < kGfxOpCount, "a control command needs a handler of its own");
    constexpr uint32_t policy = GetGfxCommandPolicy(op);
    // An operation marked for a custom handler stops the build here if that handler is missing,
    // instead of being read with the generated parameter layout.
    static_assert((policy & kPolicyWorkerCustom) == 0, "this command needs the worker's own handler");
    gfxgenerated::ReadAndCall<op>(s, real);
    // The signal follows the call, because it may give the room of the parameters back to the
    // writer while the device would still be reading them.
    if constexpr ((policy & kPolicyWorkerPublish) != 0)
        s.SendReadSignalBatched();
    // The reply goes last: the waiting writer continues at once, so everything the call produces
    // must be finished.
    if constexpr ((policy & kPolicyReply) != 0)
        w.ReleaseReply();
    return {};
}

// Declares the handler of one command. Its void return type is what kGeneratedReplay tests, and
// that makes RunCommands check for quit and for a changed stream after the handler.
#define WORKER_CMD(name) \
    void Replay(GfxDeviceWorker& w, GfxDevice& real, ThreadedStreamBuffer& s, GfxCommandTag<kGfxCmd_##name>)

template <class T>
T* ReadPointer(ThreadedStreamBuffer& s)
{
    return ReadValue<T*>(s);
}

// Fills in the real half of a state record the client made. The record's address travels through
// the stream, so realState is set once this command is replayed, and commands later in the same
// stream find it there.
template <int Op, class Record>
void CreateStateOnWorker(GfxDevice& real, ThreadedStreamBuffer& s)
{
    Record* record = ReadPointer<Record>(s);
    record->realState = (real.*GfxOpInfo<Op>::kMember)(record->sourceState);
    s.SendReadSignal();
}

WORKER_CMD(CreateBlendState) { (void)w; CreateStateOnWorker<kGfxOp_CreateBlendState, ClientDeviceBlendState>(real, s); }
WORKER_CMD(CreateDepthState) { (void)w; CreateStateOnWorker<kGfxOp_CreateDepthState, ClientDeviceDepthState>(real, s); }
WORKER_CMD(CreateStencilState) { (void)w; CreateStateOnWorker<kGfxOp_CreateStencilState, ClientDeviceStencilState>(real, s); }
WORKER_CMD(CreateRasterState) { (void)w; CreateStateOnWorker<kGfxOp_CreateRasterState, ClientDeviceRasterState>(real, s); }

WORKER_CMD(SetStereoScissorRects)
{
    (void)w;
    RectInt rects[2];
    std::memcpy(rects, s.GetReadPointer(sizeof(rects), 4), sizeof(rects));
    real.SetStereoScissorRects(rects);
}

WORKER_CMD(SetTextures)
{
    (void)w;
    const ShaderType stage = static_cast<ShaderType>(ReadValue<int32_t>(s));
    const uint32_t count = ReadValue<uint32_t>(s);
    // ReadInline takes no destination, so the array stays in the stream's memory; the device has
    // to be done with it before that room is given back.
    const GfxTextureParam* textures =
        static_cast<const GfxTextureParam*>(gfxstream::ReadInline(s, count * sizeof(GfxTextureParam)));
    real.SetTextures(stage, count, textures);
}

WORKER_CMD(SetShaderPropertiesCopied)
{
    (void)w;
    const uint64_t size = ReadValue<uint64_t>(s);
    const void* flat = gfxstream::ReadInline(s, static_cast<uint32_t>(size));
    ShaderPropertySheet sheet;
    // The flattened bytes were taken from the stream before this check, so a damaged sheet costs
    // one property update and the next command still starts at the right place.
    if (sheet.InitFromFlattened(flat, size))
        real.SetShaderPropertiesCopied(sheet);
    else
        ErrorString("Gfx command stream holds a damaged property sheet");
}

WORKER_CMD(SetShaderPropertiesShared)
{
    (void)w;
    SharedShaderPropertySheet* sheet = ReadPointer<SharedShaderPropertySheet>(s);
    real.SetShaderPropertiesShared(sheet->GetSheet());
    // The reference is dropped after the device has used the sheet; dropping it earlier could
    // destroy the sheet during the call.
    sheet->Release();
}

WORKER_CMD(SetShadersThreadable)
{
    (void)w;
    GpuProgram* programs[kShaderTypeCount];
    const GpuProgramParameters* parameters[kShaderTypeCount];
    // The stream holds two full pointer arrays, then a size and data for each stage that has a
    // program. With programs in slots 0 and 1 only, two such pairs follow and the other entries of
    // data stay null. Skipping exactly the null slots keeps the reads in step with the writer.
    std::memcpy(programs, s.GetReadPointer(sizeof(programs), 8), sizeof(programs));
    std::memcpy(parameters, s.GetReadPointer(sizeof(parameters), 8), sizeof(parameters));
    const uint8_t* data[kShaderTypeCount] = {};
    for (int i = 0; i < kShaderTypeCount; ++i)
    {
        if (programs[i] == nullptr)
            continue;
        const uint32_t size = ReadValue<uint32_t>(s);
        data[i] = static_cast<const uint8_t*>(gfxstream::ReadInline(s, size));
    }
    // The device is asked last, after all parameters are read: a device that is not threadable
    // ignores the command, but the stream has still moved past it.
    if (real.IsThreadable())
        static_cast<GfxThreadableDevice&>(real).SetShadersThreadable(programs, parameters, data);
}

// The layout written by the client's constant-buffer commands; the data (when sent) follows inline.
struct ConstantBufferCommand
{
    int id;
    int size;
    // Null when the client sent no data; otherwise it points into the stream and lasts until the
    // handler signals the read.
    const void* data;
};

ConstantBufferCommand ReadConstantBufferCommand(ThreadedStreamBuffer& s)
{
    // Matches the written bytes member by member. The first padding puts size at offset 8 and the
    // second rounds the block up to 24 bytes, where inline data may follow. A changed member here
    // needs the same change in the client.
    struct
    {
        uint32_t id;
        uint32_t padding;
        uint64_t size;
        uint32_t hasData;
        uint32_t padding2;
    } block;
    std::memcpy(&block, s.GetReadPointer(sizeof(block), 8), sizeof(block));
    const void* data = block.hasData ? gfxstream::ReadInline(s, static_cast<uint32_t>(block.size)) : nullptr;
    return {static_cast<int>(block.id), static_cast<int>(block.size), data};
}

WORKER_CMD(UpdateConstantBuffer)
{
    (void)w;
    const ConstantBufferCommand command = ReadConstantBufferCommand(s);
    real.UpdateConstantBuffer(command.id, command.size, command.data);
    // Signalled after the device call, since command.data still points into the stream during it.
    s.SendReadSignal();
}

WORKER_CMD(CreateConstantBuffer)
{
    (void)w;
    const ConstantBufferCommand command = ReadConstantBufferCommand(s);
    real.CreateConstantBuffer(command.id, command.size, command.data);
    s.SendReadSignal();
}

WORKER_CMD(CreateGpuProgram)
{
    (void)real;
    (void)s;
    // The command carries no parameters: the work waits in the request queue. One command empties
    // the whole queue, so a later one may find its request already served and do nothing.
    w.ServeRequests();
}

// The client names a buffer by its record, and realBuffer is set here. Commands that use the
// buffer must therefore come after this one in stream order.
template <bool Index>
void CreateBufferOnWorker(GfxDevice& real, ThreadedStreamBuffer& s)
{
    ClientDeviceBuffer* record = ReadPointer<ClientDeviceBuffer>(s);
    record->realBuffer = Index ? real.CreateIndexBuffer() : real.CreateVertexBuffer();
}
WORKER_CMD(CreateIndexBuffer) { (void)w; CreateBufferOnWorker<true>(real, s); }
WORKER_CMD(CreateVertexBuffer) { (void)w; CreateBufferOnWorker<false>(real, s); }

WORKER_CMD(UpdateBuffer)
{
    struct
    {
        ClientDeviceBuffer* buffer;
        uint32_t mode;
        uint32_t usage;
        uint64_t size;
        uint32_t flags;
        uint32_t hasData;
    } block;
    std::memcpy(&block, s.GetReadPointer(sizeof(block), 8), sizeof(block));
    // Bit 0 of the flags says that the client passed a pointer instead of the bytes. Without data
    // nothing more is read, and the device gets null with the size.
    const void* data = block.hasData ? w.ReadBufferData(static_cast<uint32_t>(block.size), (block.flags & 1) != 0) : nullptr;
    real.UpdateBuffer(block.buffer->realBuffer, block.usage, block.mode, block.size, data, block.flags);
    // The data may lie in the worker's scratch memory, so it is freed after the device has taken
    // it.
    w.FreeScratch();
}

WORKER_CMD(EndBufferWrite)
{
    struct
    {
        ClientDeviceBuffer* buffer;
        uint64_t offset;
        uint64_t size;
    } block;
    std::memcpy(&block, s.GetReadPointer(sizeof(block), 8), sizeof(block));
    // The data is read before the range is checked, so a rejected write still leaves the stream at
    // the next command.
    const void* data = w.ReadBufferData(static_cast<uint32_t>(block.size), false);
    GfxBuffer* buffer = block.buffer->realBuffer;
    const uint64_t capacity = buffer ? buffer->size : 0;
    // Offset and size are each compared with the capacity before their sum, so a huge value is
    // caught before it can wrap the addition. With capacity 256, offset 200 and size 100 pass
    // alone, but their sum of 300 is rejected. A missing buffer is refused even for an empty
    // write.
    if (buffer == nullptr || capacity < block.offset || capacity < block.size || capacity < block.offset + block.size)
        ErrorString("Illegal offset/size in BeginBufferWrite()");
    else if (void* memory = real.BeginBufferWrite(buffer, block.offset, block.size))
    {
        std::memcpy(memory, data, block.size);
        // The device's write is opened and closed within this one command. When BeginBufferWrite
        // gives null, nothing is copied and the write is not ended.
        real.EndBufferWrite(buffer, block.size);
    }
    w.FreeScratch();
}

WORKER_CMD(DeleteBuffer)
{
    (void)w;
    ClientDeviceBuffer* record = ReadPointer<ClientDeviceBuffer>(s);
    // The real buffer is missing if its creation failed or gave null, but the client's record is
    // deleted either way. No later command may name this record.
    if (record->realBuffer)
        real.DeleteBuffer(record->realBuffer);
    QORVA_DELETE(record, kMemGfxThread);
}

WORKER_CMD(DrawBuffers)
{
    (void)w;
    struct
    {
        GfxBuffer* indexBuffer;
        int32_t streamCount;
        int32_t rangeCount;
        VertexDeclaration* declaration;
        ChannelAssigns channels;
        uint32_t padding;
    } block;
    std::memcpy(&block, s.GetReadPointer(sizeof(block), 8), sizeof(block));
    VertexStreamSource streams[8];
    for (int i = 0; i < block.streamCount && i < 8; ++i)
    {
        // One item per entry, as the client writes it (at the ring's end the entry moves whole).
        const char* entry = static_cast<const char*>(s.GetReadPointer(16, 8));
        GfxBuffer* buffer;
        uint32_t stride;
        // An entry is 16 bytes: the buffer pointer at 0, the stride at 8 and four unused bytes.
        // The fields are copied out singly, and the client's buffer is then exchanged for the real
        // one.
        std::memcpy(&buffer, entry, sizeof(buffer));
        std::memcpy(&stride, entry + 8, sizeof(stride));
        streams[i] = VertexStreamSource{gfxresolve::Resolve(real, buffer), stride};
    }
    const DrawBuffersRange* ranges =
        static_cast<const DrawBuffersRange*>(gfxstream::ReadInline(s, block.rangeCount * sizeof(DrawBuffersRange)));
    real.DrawBuffers(gfxresolve::Resolve(real, block.indexBuffer), streams, block.streamCount, ranges, block.rangeCount,
                     gfxresolve::Resolve(real, block.declaration), block.channels);
    // The ranges are read in place, so their room is given back after the draw.
    s.SendReadSignalBatched();
}

// Copies the instructions out of the stream and replaces the client's buffers with the real
// device's, since the geometry jobs are scheduled on the real device. Each element is overwritten,
// so the array need not be initialised.
void ReadInstructions(GfxDevice& real, ThreadedStreamBuffer& s, uint32_t count, dynamic_array<GeometryJobInstruction>& out)
{
    out.resize_uninitialized(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        out[i] = ReadValue<GeometryJobInstruction>(s);
        out[i].vertexBuffer = gfxresolve::Resolve(real, out[i].vertexBuffer);
        out[i].indexBuffer = gfxresolve::Resolve(real, out[i].indexBuffer);
    }
}

WORKER_CMD(ScheduleGeometryJobs)
{
    (void)w;
    GeometryJobFunc function = ReadValue<GeometryJobFunc>(s);
    const uint32_t count = ReadValue<uint32_t>(s);
    dynamic_array<GeometryJobInstruction> instructions(kMemTempAlloc);
    ReadInstructions(real, s, count, instructions);
    real.ScheduleGeometryJobs(function, instructions.data(), count);
    s.SendReadSignal();
}

WORKER_CMD(ScheduleDynamicVBOGeometryJobs)
{
    (void)w;
    GeometryJobFunc function = ReadValue<GeometryJobFunc>(s);
    const uint32_t count = ReadValue<uint32_t>(s);
    dynamic_array<GeometryJobInstruction> instructions(kMemTempAlloc);
    ReadInstructions(real, s, count, instructions);
    // Topology and chunk stand behind the instructions in the stream, so they can be read only
    // after the whole list.
    const GfxPrimitiveType topology = static_cast<GfxPrimitiveType>(ReadValue<int32_t>(s));
    DynamicVBOChunkHandle chunk = ReadValue<DynamicVBOChunkHandle>(s);
    // The call gets the address of chunk and may change it, so the handle the client knows is kept
    // for the comparison in MatchRealChunk.
    const DynamicVBOChunkHandle named = chunk;
    real.ScheduleDynamicVBOGeometryJobs(function, instructions.data(), count, topology, &chunk);
    // A real buffer that renewed the client's handle: the client's draw is sent to the new one.
    ThreadedDynamicVBO::MatchRealChunk(named, chunk);
    s.SendReadSignal();
}

WORKER_CMD(CreateGPUSkinningInfo)
{
    (void)w;
    ClientGPUSkinningInfo* record = ReadPointer<ClientGPUSkinningInfo>(s);
    record->realInfo = real.CreateGPUSkinningInfo();
    s.SendReadSignal();
}

WORKER_CMD(DeleteGPUSkinningInfo)
{
    (void)w;
    ClientGPUSkinningInfo* record = ReadPointer<ClientGPUSkinningInfo>(s);
    // A record whose real object was not created is still deleted here, because the client gave it
    // up with this command.
    if (record->realInfo)
        real.DeleteGPUSkinningInfo(record->realInfo);
    QORVA_DELETE(record, kMemGfxThread);
    s.SendReadSignal();
}

WORKER_CMD(UpdateSkinBonePoses)
{
    ClientGPUSkinningInfo* record = ReadPointer<ClientGPUSkinningInfo>(s);
    const int32_t count = ReadValue<int32_t>(s);
    const void* poses = w.ReadBufferData(count * sizeof(Matrix4x4f), false);
    real.UpdateSkinBonePoses(record->realInfo, count, static_cast<const Matrix4x4f*>(poses));
    w.FreeScratch();
}

WORKER_CMD(SkinOnGPU)
{
    (void)w;
    struct
    {
        GfxBuffer* source;
        uint64_t sourceStride;
        GfxBuffer* destination;
        GPUSkinningInfo* info;
        GfxBuffer* boneBuffer;
        int32_t vertexCount;
        int32_t stride;
        int32_t flags;
        uint32_t lastThisFrame;
    } block;
    std::memcpy(&block, s.GetReadPointer(sizeof(block), 8), sizeof(block));
    VertexStreamSource source{gfxresolve::Resolve(real, block.source), static_cast<uint32_t>(block.sourceStride)};
    real.SkinOnGPU(&source, gfxresolve::Resolve(real, block.destination), gfxresolve::Resolve(real, block.info),
                   gfxresolve::Resolve(real, block.boneBuffer), block.vertexCount, block.stride, block.flags,
                   block.lastThisFrame != 0);
    s.SendReadSignal();
}

WORKER_CMD(SetRenderTargets)
{
    (void)w;
    // The setup is copied by value because its surfaces are replaced below; the stream's bytes
    // still name the client's surfaces.
    GfxRenderTargetSetup setup = ReadValue<GfxRenderTargetSetup>(s);
    for (int i = 0; i < setup.colorCount; ++i)
    {
        RenderSurfaceBase* rs = gfxresolve::Resolve(real, setup.color[i]);
        // A surface that resolves to null stands for the back buffer. With two colour targets of
        // which the first resolves to null, the device gets its own back buffer in slot 0 and the
        // resolved surface in slot 1. The depth surface follows the same rule.
        setup.color[i] = rs ? rs : real.GetBackBufferColorSurface().object;
    }
    RenderSurfaceBase* depth = gfxresolve::Resolve(real, setup.depth);
    setup.depth = depth ? depth : real.GetBackBufferDepthSurface().object;
    real.SetRenderTargets(setup);
    s.SendReadSignal();
}

WORKER_CMD(DiscardContents)
{
    (void)w;
    RenderSurfaceHandle handle(gfxresolve::Resolve(real, ReadValue<RenderSurfaceBase*>(s)));
    real.DiscardContents(handle);
    s.SendReadSignal();
}

template <int Op>
void CreateSurfaceOnWorker(GfxDevice& real, ThreadedStreamBuffer& s)
{
    RenderSurfaceBase* record = ReadValue<RenderSurfaceBase*>(s);
    const uint32_t format = ReadValue<uint32_t>(s);
    // Set by AllocRenderSurface, which must come earlier in the stream. If the device gave no
    // surface, creation is skipped but the read is still signalled.
    RenderSurfaceBase* surface = AsClientSurface(record)->realSurface;
    if (surface)
    {
        // Brings the real surface up to date with the client's description. Only the common base
        // part is copied, so whatever the device's own type adds behind it keeps its values.
        std::memcpy(surface, record, sizeof(RenderSurfaceBase));
        if (!(real.*GfxOpInfo<Op>::kMember)(surface, format))
        {
            // The failure is noted on both sides: the real surface shows it to the device, and the
            // client's record carries it into later copies of the base part.
            surface->flags |= kSurfaceCreateFailed;
            record->flags |= kSurfaceCreateFailed;
        }
    }
    s.SendReadSignal();
}
WORKER_CMD(CreateColorRenderSurfacePlatform) { (void)w; CreateSurfaceOnWorker<kGfxOp_CreateColorRenderSurfacePlatform>(real, s); }
WORKER_CMD(CreateDepthRenderSurfacePlatform) { (void)w; CreateSurfaceOnWorker<kGfxOp_CreateDepthRenderSurfacePlatform>(real, s); }

WORKER_CMD(CreateRenderSurfaceTexture)
{
    (void)w;
    RenderSurfaceBase* record = ReadValue<RenderSurfaceBase*>(s);
    const uint32_t flags = ReadValue<uint32_t>(s);
    if (RenderSurfaceBase* surface = AsClientSurface(record)->realSurface)
    {
        std::memcpy(surface, record, sizeof(RenderSurfaceBase));
        real.CreateRenderSurfaceTexture(surface, flags);
    }
    s.SendReadSignal();
}

WORKER_CMD(AllocRenderSurface)
{
    (void)w;
    RenderSurfaceBase* record = ReadValue<RenderSurfaceBase*>(s);
    const bool color = ReadValue<bool>(s);
    // The surface creation commands look here for their target, so a null from the device makes
    // them do nothing.
    AsClientSurface(record)->realSurface = real.AllocRenderSurface(color);
    s.SendReadSignal();
}

WORKER_CMD(DeallocRenderSurface)
{
    (void)w;
    RenderSurfaceBase* record = ReadValue<RenderSurfaceBase*>(s);
    if (AsClientSurface(record)->realSurface)
        real.DeallocRenderSurface(AsClientSurface(record)->realSurface);
    // The record goes after the real surface, since the pointer to that surface is stored in it.
    QORVA_FREE(kMemGfxThread, record);
    s.SendReadSignal();
}

// A streamed upload's chunks as the device's parts, read in place from the ring.
class RingUploadParts final : public GfxUploadParts
{
public:
    // The cursor uses the same alignment and chunk limit as the ReadStreamingData calls below.
    // They must agree with how the writer split the data, or the chunk boundaries would not match.
    RingUploadParts(ThreadedStreamBuffer& stream, uint32_t size)
        : GfxUploadParts(size), m_Stream(stream), m_Cursor{size, 4, gfxstream::kStreamingChunkSize}
    {
    }
    // Hands the device the next non-empty chunk. Null together with length 0 marks the end, so a
    // device can loop until null without knowing the number of chunks.
    const uint8_t* NextPart(uint32_t& length) override
    {
        // A chunk the stream cannot hand out (no mode streams then) is skipped.
        while (const void* chunk = m_Stream.ReadStreamingChunk(m_Cursor, length))
            if (length > 0)
                return static_cast<const uint8_t*>(chunk);
        length = 0;
        return nullptr;
    }
    // Reads what the device left, so that the next command starts where it should.
    void SkipRest()
    {
        uint32_t length = 0;
        // A null chunk alone does not end the loop; the cursor must also have reached the full
        // size. If the device took 60 of 100 bytes, this goes on until done is 100.
        while (m_Stream.ReadStreamingChunk(m_Cursor, length) != nullptr || m_Cursor.done < m_Cursor.size)
        {
        }
    }

private:
    ThreadedStreamBuffer& m_Stream;
    ThreadedStreamBuffer::StreamingReadCursor m_Cursor;
};

WORKER_CMD(UploadTexture2D)
{
    // These are the device call's integers without the pixel pointer, which the call takes between
    // b[1] and b[2]. b[2] is the data size and b[7] holds the flags, whose bit 0 means that the
    // pixels come by pointer.
    int32_t b[10];
    std::memcpy(b, s.GetReadPointer(sizeof(b), 4), sizeof(b));
    // Streamed pixels go to the device chunk by chunk from the ring (no copy of the whole image).
    if ((b[7] & 1) == 0 && gfxstream::IsStreamedSize(s, uint32_t(b[2]), w.IsInsideDisplayList()))
    {
        RingUploadParts parts(s, uint32_t(b[2]));
        real.UploadTexture2DInParts(b[0], b[1], parts, b[3], b[4], b[5], b[6], b[7], b[8], b[9]);
        // Must run before the signal and the return: a device that stopped early would otherwise
        // leave pixels where the next command id is expected.
        parts.SkipRest();
        s.SendReadSignal();
        return;
    }
    // The remaining cases, such as pixels by pointer or a size that is not streamed, need the data
    // as one block.
    const uint8_t* data = static_cast<const uint8_t*>(w.ReadBufferData(b[2], (b[7] & 1) != 0));
    real.UploadTexture2D(b[0], b[1], data, b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9]);
    s.SendReadSignal();
    w.FreeScratch();
}

WORKER_CMD(UploadTextureSubData2D)
{
    int32_t b[9];
    std::memcpy(b, s.GetReadPointer(sizeof(b), 4), sizeof(b));
    // The size is b[1] here, and this command has no by-pointer form, hence the constant false.
    const uint8_t* data = static_cast<const uint8_t*>(w.ReadBufferData(b[1], false));
    real.UploadTextureSubData2D(b[0], data, b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8]);
    s.SendReadSignal();
    w.FreeScratch();
}

WORKER_CMD(UploadTextureCube)
{
    int32_t b[8];
    std::memcpy(b, s.GetReadPointer(sizeof(b), 4), sizeof(b));
    // The flags sit in b[6] for this command but in b[7] for the 2D and 3D uploads; the index
    // follows each call's own parameter list.
    const uint8_t* data = static_cast<const uint8_t*>(w.ReadBufferData(b[1], (b[6] & 1) != 0));
    real.UploadTextureCube(b[0], data, b[1], b[2], b[3], b[4], b[5], b[6], b[7]);
    s.SendReadSignal();
    w.FreeScratch();
}

WORKER_CMD(UploadTexture3D)
{
    int32_t b[8];
    std::memcpy(b, s.GetReadPointer(sizeof(b), 4), sizeof(b));
    const uint8_t* data = static_cast<const uint8_t*>(w.ReadBufferData(b[1], (b[7] & 1) != 0));
    real.UploadTexture3D(b[0], data, b[1], b[2], b[3], b[4], b[5], b[6], b[7]);
    s.SendReadSignal();
    w.FreeScratch();
}

WORKER_CMD(UploadTexture2DArray)
{
    // The two 64-bit members come first, so the eight 32-bit ones follow without gaps and the
    // block is 48 bytes. Putting an int in front would shift everything after it.
    struct
    {
        uint64_t texture;
        uint64_t elementSize;
        int32_t dataSize, width, height, depth, format, mipCount, uploadFlags, colorSpace;
    } b;
    std::memcpy(&b, s.GetReadPointer(sizeof(b), 8), sizeof(b));
    const uint8_t* data = static_cast<const uint8_t*>(w.ReadBufferData(b.dataSize, (b.uploadFlags & 1) != 0));
    real.UploadTexture2DArray(static_cast<TextureID>(b.texture), data, b.dataSize, static_cast<int>(b.elementSize),
                              b.width, b.height, b.depth, b.format, b.mipCount, b.uploadFlags, b.colorSpace);
    s.SendReadSignal();
    w.FreeScratch();
}

WORKER_CMD(CreateSparseTexture)
{
    struct
    {
        // Six 32-bit values take 24 bytes, so the result pointer behind them lands on an 8-byte
        // boundary without padding.
        int32_t texture, width, height, format, mipCount, colorSpace;
        SparseTextureInfo* result;
    } b;
    std::memcpy(&b, s.GetReadPointer(sizeof(b), 8), sizeof(b));
    const SparseTextureInfo info = real.CreateSparseTexture(b.texture, b.width, b.height, b.format, b.mipCount, b.colorSpace);
    s.SendReadSignal();
    // The result address belongs to a caller that waits for the reply. During display list replay
    // nobody waits and that address may be long gone, so the result is dropped.
    if (w.GetDisplayListDepth() == 0)
        *b.result = info;
    // After the result is stored, because the client may read it as soon as it wakes.
    w.ReleaseReply();
}

WORKER_CMD(UploadSparseTextureTile)
{
    int32_t b[6];
    std::memcpy(b, s.GetReadPointer(sizeof(b), 4), sizeof(b));
    // Size 0 means that no pixels were sent: nothing is read and the device gets null with the
    // size still 0.
    const uint8_t* data = b[4] ? static_cast<const uint8_t*>(w.ReadBufferData(b[4], false)) : nullptr;
    real.UploadSparseTextureTile(b[0], b[1], b[2], b[3], data, b[4], b[5]);
    s.SendReadSignal();
    w.FreeScratch();
}

WORKER_CMD(PresentFrame)
{
    struct
    {
        uint8_t signal;
        uint8_t hasArgs;
        uint8_t unused[2];
        int32_t frame;
    } b;
    std::memcpy(&b, s.GetReadPointer(sizeof(b), 4), sizeof(b));
    // The channel assignments are in the stream only when hasArgs is set, so reading them
    // unconditionally would swallow the next command.
    if (b.hasArgs)
    {
        const ChannelAssigns channels = ReadValue<ChannelAssigns>(s);
        real.PresentFrameToDisplays(&channels);
    }
    else
        real.PresentFrame();
    // Comes after the present call, so a client that waits for the signal continues when the
    // device has returned from presenting.
    w.SignalPresent(b.signal != 0, b.frame);
    s.SendReadSignal();
}

WORKER_CMD(InsertCPUFence)
{
    (void)real;
    s.SendReadSignal();
    // Reaching this command means that the worker has replayed what stood before it in the stream,
    // which is what a thread in WaitForFence waits for.
    w.PassFence();
}

WORKER_CMD(ImmediateBegin)
{
    (void)w;
    int32_t b[2];
    std::memcpy(b, s.GetReadPointer(sizeof(b), 4), sizeof(b));
    // The second integer tells whether channel assignments follow; without them the device gets
    // null.
    if (b[1])
    {
        const ChannelAssigns channels = ReadValue<ChannelAssigns>(s);
        real.ImmediateBegin(static_cast<GfxPrimitiveType>(b[0]), &channels);
    }
    else
        real.ImmediateBegin(static_cast<GfxPrimitiveType>(b[0]), nullptr);
}

WORKER_CMD(CaptureScreenshot)
{
    struct
    {
        int32_t left, bottom, width, height;
        uint8_t* pixels;
        bool* result;
    } b;
    std::memcpy(&b, s.GetReadPointer(sizeof(b), 8), sizeof(b));
    const bool result = real.CaptureScreenshot(b.left, b.bottom, b.width, b.height, b.pixels);
    s.SendReadSignal();
    if (w.GetDisplayListDepth() == 0)
        *b.result = result;
    w.ReleaseReply();
}

WORKER_CMD(ReadbackImage)
{
    struct
    {
        ImageReference* image;
        int32_t left, bottom, width, height, destX, destY;
        bool* result;
    } b;
    std::memcpy(&b, s.GetReadPointer(sizeof(b), 8), sizeof(b));
    const bool result = real.ReadbackImage(*b.image, b.left, b.bottom, b.width, b.height, b.destX, b.destY);
    if (w.GetDisplayListDepth() == 0)
        *b.result = result;
    w.ReleaseReply();
}

WORKER_CMD(SetActiveContext)
{
    void* context = ReadValue<void*>(s);
    RenderSurfaceBase* color = ReadValue<RenderSurfaceBase*>(s);
    RenderSurfaceBase* depth = ReadValue<RenderSurfaceBase*>(s);
    real.SetActiveContext(context);
    // The new context has back buffers of its own, so they are fetched after the switch. Without
    // this rebinding, the client's two back buffer records would keep naming the previous
    // context's surfaces.
    AsClientSurface(color)->realSurface = real.GetBackBufferColorSurface().object;
    AsClientSurface(depth)->realSurface = real.GetBackBufferDepthSurface().object;
    w.ReleaseReply();
}

WORKER_CMD(BeginFrameStats)
{
    (void)w;
    real.BeginFrameStats();
    // Starts the wait time at zero for this frame, so that EndFrameStats subtracts this frame's
    // waiting and no earlier one's.
    s.ResetReaderWaitTime();
}

WORKER_CMD(EndFrameStats)
{
    (void)w;
    real.EndFrameStats();
    // Time spent waiting for the client to write commands is not device work. If 16 units
    // accumulated and the reader waited for 10 of them, 6 remain.
    real.GetFrameStats().accumulatedTime -= static_cast<float>(s.GetReaderWaitTime());
}

WORKER_CMD(SynchronizeStats)
{
    (void)real;
    (void)s;
    w.SynchronizeStats();
}

WORKER_CMD(Quit)
{
    (void)s;
    // The context goes back before the thread ends: the destroying thread makes the device's last
    // calls and tells the shutdown callbacks, and a context still current on an ended thread could
    // be made current nowhere else.
    if (w.OwnsDevice())
    {
        // Done only while the worker holds the context: after a replayed ReleaseThreadOwnership
        // there is nothing left to give back.
        real.ReleaseThreadOwnership();
        w.SetOwnsDevice(false);
    }
    // The flag takes effect when this handler returns and the loop checks it, so the reply below
    // is still sent.
    w.SetQuit();
    w.ReleaseReply();
}

WORKER_CMD(AcquireThreadOwnership)
{
    (void)s;
    real.AcquireThreadOwnership();
    SetRealGfxDeviceThread();
    // The Quit handler reads this flag to decide whether it has a context to release.
    w.SetOwnsDevice(true);
    w.ReleaseReply();
}

WORKER_CMD(ReleaseThreadOwnership)
{
    (void)s;
    real.ReleaseThreadOwnership();
    w.SetOwnsDevice(false);
    w.ReleaseReply();
}

WORKER_CMD(SetComputeBufferData)
{
    const int32_t id = ReadValue<int32_t>(s);
    const uint32_t size = static_cast<uint32_t>(ReadValue<uint64_t>(s));
    // The stream hands the data over in chunks, while the device wants one block, so the chunks
    // are gathered here first. The copy lives until the handler ends.
    dynamic_array<uint8_t> data(kMemTempAlloc);
    data.resize_uninitialized(size);
    s.ReadStreamingData(data.data(), size, 4, gfxstream::kStreamingChunkSize);
    real.SetComputeBufferData(id, data.data(), size);
    w.FreeScratch();
}

WORKER_CMD(GetComputeBufferData)
{
    const int32_t id = ReadValue<int32_t>(s);
    const uint64_t size = ReadValue<uint64_t>(s);
    void* destination = ReadValue<void*>(s);
    // Inside a display list the destination is not touched, for the caller that owned it no longer
    // waits. The parameters are read in both cases, which keeps the stream in step.
    if (w.GetDisplayListDepth() == 0)
        real.GetComputeBufferData(id, destination, size);
    s.SendReadSignal();
    w.ReleaseReply();
}

WORKER_CMD(CreateComputeProgram)
{
    (void)w;
    ClientComputeProgram* cell = ReadPointer<ClientComputeProgram>(s);
    const uint32_t size = static_cast<uint32_t>(ReadValue<uint64_t>(s));
    dynamic_array<uint8_t> code(kMemTempAlloc);
    code.resize_uninitialized(size);
    s.ReadStreamingData(code.data(), size, 4, gfxstream::kStreamingChunkSize);
    cell->realHandle = real.CreateComputeProgram(code.data(), size);
}

WORKER_CMD(DestroyComputeProgram)
{
    (void)w;
    ClientComputeProgram* cell = ReadPointer<ClientComputeProgram>(s);
    real.DestroyComputeProgram(cell->realHandle);
    // The cell holds the real handle, so it is deleted after the device has destroyed the program.
    QORVA_DELETE(cell, kMemGfxThread);
    s.SendReadSignal();
}

WORKER_CMD(ResolveComputeProgramResources)
{
    struct
    {
        ClientComputeProgram* cell;
        ComputeShaderKernel* kernel;
        ComputeShaderConstantBuffers* constantBuffers;
        ComputeShaderParameters* parameters;
        uint64_t preResolved;
    } b;
    std::memcpy(&b, s.GetReadPointer(sizeof(b), 8), sizeof(b));
    // The kernel, constant buffers and parameters are the waiting client's own objects, filled in
    // place; during list replay there is no such client.
    if (w.GetDisplayListDepth() == 0)
        real.ResolveComputeProgramResources(b.cell->realHandle, *b.kernel, *b.constantBuffers, *b.parameters,
                                            b.preResolved != 0);
    w.ReleaseReply();
}

WORKER_CMD(CreateComputeConstantBuffers)
{
    (void)w;
    const uint32_t count = ReadValue<uint32_t>(s);
    ClientConstantBuffer* records[16];
    uint32_t sizes[16];
    ConstantBufferHandle handles[16];
    // The fixed arrays hold 16 entries. The loop still reads every record, so that the stream
    // stays in step: a count of 20 reads 20 pointers and passes 16 buffers to the device.
    const uint32_t n = count < 16 ? count : 16;
    for (uint32_t i = 0; i < count; ++i)
    {
        ClientConstantBuffer* record = ReadPointer<ClientConstantBuffer>(s);
        if (i < n)
            records[i] = record, sizes[i] = record->size;
    }
    real.CreateComputeConstantBuffers(n, sizes, handles);
    for (uint32_t i = 0; i < n; ++i)
        records[i]->realHandle = handles[i];
    s.SendReadSignal();
}

WORKER_CMD(DestroyComputeConstantBuffers)
{
    (void)w;
    const uint32_t count = ReadValue<uint32_t>(s);
    ConstantBufferHandle handles[16];
    const uint32_t n = count < 16 ? count : 16;
    for (uint32_t i = 0; i < count; ++i)
    {
        ClientConstantBuffer* record = ReadPointer<ClientConstantBuffer>(s);
        // The handle is saved before its record is deleted, since the device gets the handles
        // after the loop. A null record passes a default handle, which keeps the positions in the
        // array.
        if (i < n)
            handles[i] = record ? record->realHandle : ConstantBufferHandle();
        if (record)
            QORVA_DELETE(record, kMemGfxThread);
    }
    real.DestroyComputeConstantBuffers(n, handles);
    s.SendReadSignal();
}

WORKER_CMD(SetComputeProgramUniform)
{
    ClientComputeProgram* cell = ReadPointer<ClientComputeProgram>(s);
    ComputeShaderParameter parameter;
    parameter.name.index = ReadValue<int32_t>(s);
    parameter.location = ReadValue<int32_t>(s);
    parameter.type = ReadValue<int32_t>(s);
    parameter.arraySize = ReadValue<int32_t>(s);
    parameter.rowCount = ReadValue<int32_t>(s);
    parameter.colCount = ReadValue<int32_t>(s);
    const uint32_t size = static_cast<uint32_t>(ReadValue<uint64_t>(s));
    dynamic_array<uint8_t> data(kMemTempAlloc);
    data.resize_uninitialized(size);
    s.ReadStreamingData(data.data(), size, 4, gfxstream::kStreamingChunkSize);
    // An empty value reaches the device as null rather than as the address of an empty array.
    real.SetComputeProgramUniform(cell->realHandle, parameter, size, size ? data.data() : nullptr);
    s.SendReadSignal();
    w.FreeScratch();
}

WORKER_CMD(UpdateComputeConstantBuffers)
{
    const uint32_t count = ReadValue<uint32_t>(s);
    const uint32_t dirtyMask = ReadValue<uint32_t>(s);
    ConstantBufferHandle handles[16];
    uint32_t sizes[16], offsets[16];
    int bindPoints[16];
    const uint32_t n = count < 16 ? count : 16;
    for (uint32_t i = 0; i < count; ++i)
    {
        ClientConstantBuffer* record = ReadPointer<ClientConstantBuffer>(s);
        const uint32_t size = ReadValue<uint32_t>(s);
        const uint32_t offset = ReadValue<uint32_t>(s);
        const int32_t bind = ReadValue<int32_t>(s);
        // The fifth word of each entry is unused. Reading it keeps the entries 24 bytes apart: an
        // 8-byte pointer and four 4-byte words.
        ReadValue<uint32_t>(s);
        if (i < n)
        {
            handles[i] = record ? record->realHandle : ConstantBufferHandle();
            sizes[i] = size, offsets[i] = offset, bindPoints[i] = bind;
        }
    }
    // The buffers' contents come as one block behind all entries, so this size can be read only
    // when the loop has passed every entry.
    const uint32_t dataSize = static_cast<uint32_t>(ReadValue<uint64_t>(s));
    dynamic_array<uint8_t> data(kMemTempAlloc);
    data.resize_uninitialized(dataSize);
    s.ReadStreamingData(data.data(), dataSize, 4, gfxstream::kStreamingChunkSize);
    real.UpdateComputeConstantBuffers(n, handles, dirtyMask, dataSize ? data.data() : nullptr, sizes, offsets, bindPoints);
    s.SendReadSignal();
    w.FreeScratch();
}

// Reads a count and then the elements. With a second list the values alternate: a count of 2 reads
// a[0], b[0], a[1], b[1]. A count of 0 leaves the lists empty.
template <class T>
void ReadCountedList(ThreadedStreamBuffer& s, dynamic_array<T>& a, dynamic_array<T>* b)
{
    const uint32_t count = ReadValue<uint32_t>(s);
    a.resize_uninitialized(count);
    if (b)
        b->resize_uninitialized(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        a[i] = ReadValue<T>(s);
        if (b)
            (*b)[i] = ReadValue<T>(s);
    }
}

WORKER_CMD(UpdateComputeResources)
{
    (void)w;
    dynamic_array<int32_t> textures(kMemTempAlloc), textureBinds(kMemTempAlloc), inputs(kMemTempAlloc), inputBinds(kMemTempAlloc);
    dynamic_array<uint32_t> samplers(kMemTempAlloc), outputs(kMemTempAlloc), outputBinds(kMemTempAlloc);
    ReadCountedList(s, textures, &textureBinds);
    // The element type is written out because it cannot be deduced from the null second list.
    ReadCountedList<uint32_t>(s, samplers, nullptr);
    ReadCountedList(s, inputs, &inputBinds);
    ReadCountedList(s, outputs, &outputBinds);
    // The identifiers were read as 32-bit integers and are only viewed as id types here, so
    // TextureID and ComputeBufferID must keep that size and representation.
    real.UpdateComputeResources(textures.size(), reinterpret_cast<const TextureID*>(textures.data()), textureBinds.data(),
                                samplers.size(), samplers.data(), inputs.size(),
                                reinterpret_cast<const ComputeBufferID*>(inputs.data()), inputBinds.data(), outputs.size(),
                                outputs.data(), outputBinds.data());
    s.SendReadSignal();
}

WORKER_CMD(DynamicVBOReleaseChunk)
{
    ThreadedDynamicVBO::ReleaseChunkOnWorker(w, real, s);
}

WORKER_CMD(DynamicVBODrawChunk)
{
    (void)w;
    ThreadedDynamicVBO::DrawChunkOnWorker(real, s);
}

WORKER_CMD(CallDisplayList)
{
    (void)real;
    GfxDisplayList* list = ReadPointer<GfxDisplayList>(s);
    // The patch values stand behind the pointer in the calling stream. They are read before
    // BeginDisplayList, which may release the list at once when the nesting is too deep.
    list->ReadPatchValues(s);
    // A call read from inside another list belongs to that list's bytes, which may run many
    // times: each execution takes a reference of its own. A call from a stream brings the
    // reference its writer took.
    if (w.IsInsideDisplayList())
        list->AddRef();
    w.BeginDisplayList(list);
}

WORKER_CMD(DisplayListEnd)
{
    (void)real;
    (void)s;
    w.EndDisplayList();
}

WORKER_CMD(ExecuteAsync)
{
    (void)real;
    ThreadedStreamBuffer* jobStream = ReadValue<ThreadedStreamBuffer*>(s);
    // The room read so far goes back to the writer before the worker turns to the job's stream.
    s.SendReadSignal();
    // From here the worker reads the job's stream and waits there if the job has not written yet.
    // The commands behind this one stay unread until the job's stream delivers ExecuteAsyncDone,
    // and so the recorded order is kept.
    if (jobStream)
        w.SetCurrentStream(jobStream);
}

WORKER_CMD(ExecuteAsyncDone)
{
    (void)real;
    GfxDevice* jobClient = ReadValue<GfxDevice*>(s);
    // The read is signalled before the client returns to the pool, because another asynchronous
    // command may take the client and its stream straight after that.
    s.SendReadSignal();
    ReleaseJobGfxDevice(jobClient);
    w.SetCurrentStream(w.GetMainStream());
}

// Uses raw memory aligned to 64 bytes and placement new, so the worker's destructor has to run the
// stream's destructor itself and free the memory separately.
void* CreateNestedStream()
{
    void* memory = QORVA_MALLOC_ALIGNED(kMemGfxThread, sizeof(ThreadedStreamBuffer), 64);
    return new (memory) ThreadedStreamBuffer();
}
}  // namespace

// ---- The worker --------------------------------------------------------------------------------------

GfxDeviceWorker::GfxDeviceWorker(int depth, ThreadedStreamBuffer* mainStream)
    : m_Scratch(kMemDynamicArray)
    , m_RealDevice(nullptr)
    , m_Thread(nullptr)
    , m_CurrentStream(mainStream)
    , m_MainStream(mainStream)
    , m_Capacity(depth < kGfxWorkerNestingDepth ? depth : kGfxWorkerNestingDepth)
    , m_Depth(0)
    , m_StreamBeforeLists(mainStream)
    , m_PassedFence(0)
    , m_LastPresentedFrame(0)
    , m_OwnsDevice(true)
    , m_Quit(false)
    , m_Requests(CreateAtomicQueue())
{
    // All slots get a stream, even when the requested depth made m_Capacity smaller, because the
    // destructor walks the same full range.
    for (int i = 0; i < kGfxWorkerNestingDepth; ++i)
    {
        m_NestedStreams[i] = static_cast<ThreadedStreamBuffer*>(CreateNestedStream());
        m_DisplayLists[i] = nullptr;
    }
    m_Signals[kGfxWorkerSignalCreated].Signal();
}

GfxDeviceWorker::~GfxDeviceWorker()
{
    // Remembered now because m_Thread is cleared before the device is torn down, and that part
    // needs to know whether a worker held the context.
    const bool threaded = m_Thread != nullptr;
    if (m_Thread)
    {
        // The thread ends when Run sees the quit flag, so a Quit command must have been sent
        // before this, or the wait does not return.
        m_Thread->WaitForExit(true);
        delete m_Thread;
        m_Thread = nullptr;
    }
    if (m_RealDevice)
    {
        SetRealGfxDeviceThread();
        // The worker gave the context up at its quit; the destroying thread takes it for the
        // device's last calls.
        if (threaded)
            m_RealDevice->AcquireThreadOwnership();
        // A device that is registered globally goes through the global destroy function; any other
        // is deleted directly. Doing both would destroy it twice.
        if (GetRealGfxDevice() == m_RealDevice)
            DestroyRealGfxDevice();
        else
            QORVA_DELETE(m_RealDevice, kMemGfxDevice);
        m_RealDevice = nullptr;
    }
    for (int i = 0; i < kGfxWorkerNestingDepth; ++i)
    {
        // A worker that quit in the middle of a display list still holds that list's reference.
        if (m_DisplayLists[i])
            m_DisplayLists[i]->Release();
        m_NestedStreams[i]->~ThreadedStreamBuffer();
        QORVA_FREE(kMemGfxThread, m_NestedStreams[i]);
    }
    DestroyAtomicQueue(m_Requests);
}

void GfxDeviceWorker::ReportUnhandledCommand(int32_t previousCommand, int32_t command, ThreadedStreamBuffer&)
{
    ErrorString(Format("Gfx command not handled: %d (Last command: %d)", command, previousCommand));
}

GfxDevice* GfxDeviceWorker::Start(GfxDevice* realDevice, bool threaded)
{
    if (realDevice == nullptr)
        return nullptr;
    // Set before the thread starts, since ThreadEntry uses it in its first statement.
    m_RealDevice = realDevice;
    ::SetRealGfxDevice(realDevice);
    if (threaded)
    {
        m_Thread = new Thread();
        m_Thread->SetName("QorvaGfxDeviceWorker");
        m_Thread->SetTempAllocatorSize(262144);
        // This thread lets go of the context before the worker starts, because the worker's first
        // act is to acquire it. Without a thread, the context stays with the caller.
        realDevice->ReleaseThreadOwnership();
        m_Thread->Run(ThreadEntry, this, 0, GetThreadProcessorMask());
        m_Thread->SetPriority(GetThreadPriority());
    }
    return realDevice;
}

void* GfxDeviceWorker::ThreadEntry(void* data)
{
    GfxDeviceWorker* worker = static_cast<GfxDeviceWorker*>(data);
    // The context must belong to this thread before the creation callback and the first command
    // can use the device.
    worker->m_RealDevice->AcquireThreadOwnership();
    SetRealGfxDeviceThread();
    if (worker->m_RealDevice->IsThreadable())
        static_cast<GfxThreadableDevice*>(worker->m_RealDevice)->OnDeviceCreated(true);
    worker->Run();
    return nullptr;
}

void GfxDeviceWorker::Run()
{
    // RunCommands returns when the worker quits or m_CurrentStream changes, so each round takes up
    // the stream that is current by then.
    while (!m_Quit)
        RunCommands(*m_CurrentStream);
}

namespace
{
// Each id's place in the command list; the list's length for ids without a command.
constexpr int kGfxCommandCount = int(sizeof(gfxcommands::kCommands) / sizeof(gfxcommands::kCommands[0]));
// The count itself is also stored in a byte, as the mark for ids without a command, so it has to
// fit as well as every place below it.
static_assert(kGfxCommandCount < 255, "command places are bytes");
// Filled with the unknown mark first, so gaps between ids end at the unhandled target. Suppose the
// first id is 1000 and 200 commands are listed: if id 1003 is sixth in the list, places[3] is 5,
// and an unlisted 1004 leaves places[4] at 200.
constexpr auto kGfxCommandPlaces = [] {
    std::array<uint8_t, kGfxCommandLast - kGfxCommandFirst + 1> places{};
    for (uint8_t& place : places)
        place = kGfxCommandCount;
    for (int i = 0; i < kGfxCommandCount; ++i)
        places[gfxcommands::kCommands[i].id - kGfxCommandFirst] = static_cast<uint8_t>(i);
    return places;
}();

// Whether a command is replayed by the generated handler (which cannot end the worker nor turn it
// to another stream).
template <int Command>
constexpr bool kGeneratedReplay =
    std::is_same_v<decltype(Replay(std::declval<GfxDeviceWorker&>(), std::declval<GfxDevice&>(),
                                   std::declval<ThreadedStreamBuffer&>(), GfxCommandTag<Command>())),
                   GeneratedReplay>;
// SetViewport proves that the trait can be true at all; the others must be false, or RunCommands
// would keep reading a stream the worker has left.
static_assert(kGeneratedReplay<kGfxCmd_SetViewport> && !kGeneratedReplay<kGfxCmd_Quit> &&
                  !kGeneratedReplay<kGfxCmd_CallDisplayList> && !kGeneratedReplay<kGfxCmd_DisplayListEnd> &&
                  !kGeneratedReplay<kGfxCmd_ExecuteAsync> && !kGeneratedReplay<kGfxCmd_ExecuteAsyncDone>,
              "the commands that end the worker or change its stream have handlers of their own");

// The target of every id from the first to the last, then the target of unknown ids.
typedef std::array<const void*, kGfxCommandLast - kGfxCommandFirst + 2> TargetsById;
// Joins the two tables. Ids without a command carry the list's length as their place, and that
// index holds the unhandled target, the same one stored in the extra last entry.
TargetsById MakeTargetsById(const void* const* targets)
{
    TargetsById byId{};
    for (size_t i = 0; i < kGfxCommandPlaces.size(); ++i)
        byId[i] = targets[kGfxCommandPlaces[i]];
    byId[kGfxCommandPlaces.size()] = targets[kGfxCommandCount];
    return byId;
}
}  // namespace

// The same replay as RunCommand's, command after command until the worker quits or turns to
// another stream. Each command's replay ends in a jump of its own to the next one, so the
// processor predicts that jump from the command before; one jump shared by all commands is
// mispredicted at most changes of command in a frame's mix.
void GfxDeviceWorker::RunCommands(ThreadedStreamBuffer& stream)
{
    // Label addresses exist only inside this function, so the table is a local static. It follows
    // the order of GfxCommands.def, and the places index it, so gfxcommands::kCommands must be in
    // that order too.
    static const void* const kTargets[] = {
#define GFX_CMD(command, name) &&replay_##name,
#include "GfxDevice/Threaded/GfxCommands.def"
        &&unhandled};
    static_assert(sizeof(kTargets) / sizeof(kTargets[0]) == kGfxCommandCount + 1, "one target per command");
    // Each id's target at once (one load per command instead of the place and then the target).
    static const TargetsById kById = MakeTargetsById(kTargets);
    int32_t id;
// A null id pointer means that a stream ended at a command boundary; an open display list is then
// left. The unsigned subtraction lets one comparison catch ids on both sides of the range: an id
// one below the first becomes 4294967295 and goes to the last, unhandled entry.
#define GFX_READ_NEXT_COMMAND()                                                                                     \
    do                                                                                                              \
    {                                                                                                               \
        const void* idPointer = stream.GetReadPointerAtBoundary(4, 4);                                             \
        if (idPointer == nullptr)                                                                                   \
        {                                                                                                           \
            if (m_Depth > 0)                                                                                        \
                EndDisplayList();                                                                                   \
            return;                                                                                                 \
        }                                                                                                           \
        std::memcpy(&id, idPointer, 4);                                                                             \
        const uint32_t index = static_cast<uint32_t>(id - kGfxCommandFirst);                                       \
        goto* kById[index < kGfxCommandPlaces.size() ? index : kGfxCommandPlaces.size()];                          \
    } while (0)
// Needed after handlers of their own, which may set the quit flag or switch streams. The reference
// to the old stream must not be read further then, so control goes back to Run.
#define GFX_NEXT_COMMAND()                                                                                          \
    do                                                                                                              \
    {                                                                                                               \
        if (m_Quit || m_CurrentStream != &stream)                                                                   \
            return;                                                                                                 \
        GFX_READ_NEXT_COMMAND();                                                                                    \
    } while (0)

    // The checks also apply to the first command: a stream that is not the current one returns
    // without being read.
    GFX_NEXT_COMMAND();
    // After a generated replay the worker still runs this stream: the next command follows at once.
#define GFX_CMD(command, name)                                                                          \
    replay_##name:                                                                                      \
    if constexpr (kGeneratedReplay<command>)                                                            \
    {                                                                                                   \
        Replay(*this, *m_RealDevice, stream, GfxCommandTag<command>());                                 \
        gPreviousCommand.store(id, std::memory_order_relaxed);                                          \
        GFX_READ_NEXT_COMMAND();                                                                        \
    }                                                                                                   \
    else                                                                                                \
    {                                                                                                   \
        Replay(*this, *m_RealDevice, stream, GfxCommandTag<command>());                                 \
        gPreviousCommand.store(id, std::memory_order_relaxed);                                          \
        GFX_NEXT_COMMAND();                                                                             \
    }
#include "GfxDevice/Threaded/GfxCommands.def"
unhandled:
    // The stored id is replaced after the report, so the message can name both the unknown command
    // and the one before it.
    ReportUnhandledCommand(gPreviousCommand.load(std::memory_order_relaxed), id, stream);
    gPreviousCommand.store(id, std::memory_order_relaxed);
    GFX_NEXT_COMMAND();
#undef GFX_NEXT_COMMAND
#undef GFX_READ_NEXT_COMMAND
}

// Replays a single command through a switch, for callers such as RunDisplayList that test the
// nesting depth between commands. Both ways of replaying use the same Replay overloads, so a
// handler change reaches both.
void GfxDeviceWorker::RunCommand(ThreadedStreamBuffer& stream)
{
    // Every earlier command is done with: the id's read may give their room back to the client.
    const void* idPointer = stream.GetReadPointerAtBoundary(4, 4);
    if (idPointer == nullptr)
    {
        // A display list that ends without its end command: leave it rather than read past it.
        if (m_Depth > 0)
            EndDisplayList();
        return;
    }
    int32_t id;
    std::memcpy(&id, idPointer, 4);
    GfxDevice& real = *m_RealDevice;
    switch (id)
    {
#define GFX_CMD(command, name) \
    case command: Replay(*this, real, stream, GfxCommandTag<command>()); break;
#include "GfxDevice/Threaded/GfxCommands.def"
        default: ReportUnhandledCommand(gPreviousCommand.load(std::memory_order_relaxed), id, stream); break;
    }
    gPreviousCommand.store(id, std::memory_order_relaxed);
}

int32_t GfxDeviceWorker::GetPreviousCommand()
{
    return gPreviousCommand.load(std::memory_order_relaxed);
}

// Reads from m_CurrentStream, which is the stream a handler was given as long as that handler has
// not switched it. The result may lie in m_Scratch, so a handler uses it before calling
// FreeScratch.
const void* GfxDeviceWorker::ReadBufferData(uint32_t size, bool byPointer)
{
    return gfxstream::ReadBufferData(*m_CurrentStream, size, byPointer, IsInsideDisplayList(), m_Scratch);
}

GfxWorkerRequest* GfxDeviceWorker::QueueRequest(int programType, const uint8_t* source, uint32_t sourceSize,
                                                CreateGpuProgramOutput* output, GpuProgram** result)
{
    GfxWorkerRequest* request = QORVA_NEW(GfxWorkerRequest, kMemTempJobAlloc)();
    request->programType = programType;
    // The source is copied, so the caller's text may go away after this call; a null source gives
    // an empty one whatever its size. Output and result are kept as pointers and must live until
    // the request is done.
    request->source.assign(source, source + (source ? sourceSize : 0));
    request->output = output;
    request->result = result;
    AtomicNode* node = CreateAtomicNode();
    node->SetData(0, request);
    m_Requests->Enqueue(node);
    // The caller waits on the request's done signal. ServeRequests does not delete the request, so
    // it stays allocated after being served.
    return request;
}

void GfxDeviceWorker::ServeRequests()
{
    while (AtomicNode* node = m_Requests->Dequeue())
    {
        GfxWorkerRequest* request = static_cast<GfxWorkerRequest*>(node->GetData(0));
        FreeWithThreadLabel(node);
        *request->result = m_RealDevice->CreateGpuProgram(request->programType, request->source.data(),
                                                          static_cast<uint32_t>(request->source.size()), *request->output);
        // Signalled last: the waiting thread may give up the request and its output at once, so
        // nothing here touches them afterwards.
        request->done.Signal();
    }
}

void GfxDeviceWorker::WaitForFence(uint32_t fence)
{
    // The signed difference keeps the order when the counter wraps: fence 1 against a passed
    // 4294967295 gives 2 and waits, while fence 5 against a passed 5 gives 0 and returns. It holds
    // while the two are less than 2^31 apart. The loop is needed because a signal may stand for an
    // earlier fence.
    while (static_cast<int32_t>(fence - m_PassedFence.load(std::memory_order_acquire)) > 0)
        m_Signals[kGfxWorkerSignalFencePassed].WaitForSignal();
}

// Returns the copy taken by the last SynchronizeStats command, not the device's running numbers.
// The lock keeps a reader from seeing a half-written copy.
void GfxDeviceWorker::GetFrameStats(GfxFrameStats& out)
{
    Mutex::AutoLock lock(m_StatsLock);
    out.CopyDrawStatsFrom(m_Stats);
}

void GfxDeviceWorker::SynchronizeStats()
{
    Mutex::AutoLock lock(m_StatsLock);
    m_Stats.CopyDrawStatsFrom(m_RealDevice->GetFrameStats());
}

void GfxDeviceWorker::ReleaseReply()
{
    // Commands replayed from a display list have no waiting writer.
    if (m_Depth == 0)
        m_Reply.Signal();
}

void GfxDeviceWorker::SignalPresent(bool signal, int32_t frame)
{
    if (signal && m_Depth == 0)
        m_Signals[kGfxWorkerSignalPresentDone].Signal();
    // Stored for every present, also when no signal was asked for or the command came from a
    // display list.
    m_LastPresentedFrame.store(frame, std::memory_order_seq_cst);
}

void GfxDeviceWorker::PassFence()
{
    // Zero is skipped on wraparound, so 4294967295 is followed by 1 and 0 remains the value from
    // before the first fence. Whoever numbers the fences has to skip it too.
    uint32_t next = m_PassedFence.load(std::memory_order_relaxed) + 1;
    if (next == 0)
        next = 1;
    // The value is stored before the signal, or a woken waiter could read the old number and go
    // back to sleep. The release store pairs with the acquire load in WaitForFence, making the
    // worker's earlier writes visible to the waiter.
    m_PassedFence.store(next, std::memory_order_release);
    m_Signals[kGfxWorkerSignalFencePassed].Signal();
}

// Takes over one reference to the list. EndDisplayList drops it when the list is left, or it is
// dropped here when the list is skipped.
void GfxDeviceWorker::BeginDisplayList(GfxDisplayList* list)
{
    // The slots bound the nesting: a list nested deeper than the worker holds is not run.
    if (m_Depth >= m_Capacity)
    {
        ErrorString("Display lists nested too deeply; the innermost one is skipped");
        list->Release();
        return;
    }
    // Only the outermost call saves the stream to return to; a nested list returns to the nested
    // stream one level below its own.
    if (m_Depth == 0)
        m_StreamBeforeLists = m_CurrentStream;
    m_DisplayLists[m_Depth] = list;
    ThreadedStreamBuffer* nested = m_NestedStreams[m_Depth];
    nested->CreateReadOnly(list->GetBytes(), list->GetSize());
    m_CurrentStream = nested;
    ++m_Depth;
}

void GfxDeviceWorker::EndDisplayList()
{
    // A list can be left by its end command or by running out of bytes, so a call with no open
    // list is harmless and changes nothing.
    if (m_Depth == 0)
        return;
    --m_Depth;
    GfxDisplayList* list = m_DisplayLists[m_Depth];
    m_DisplayLists[m_Depth] = nullptr;
    // Leaving depth 2 returns to nested stream 0, and leaving depth 1 returns to the stream from
    // before the lists. The switch comes before the release below, which may destroy the list that
    // was being read.
    m_CurrentStream = m_Depth > 0 ? m_NestedStreams[m_Depth - 1] : m_StreamBeforeLists;
    if (list)
        list->Release();
}

void GfxDeviceWorker::RunDisplayList(GfxDisplayList* list)
{
    // EndDisplayList will drop a reference, so one is added here and the caller's own stays
    // untouched.
    list->AddRef();
    const int depth = m_Depth;
    BeginDisplayList(list);
    // Lists called from inside this one raise m_Depth further, so the loop ends when this list
    // itself is left. If the list was skipped for its depth, m_Depth has not changed and nothing
    // runs.
    while (m_Depth > depth)
        RunCommand(*m_CurrentStream);
}

// ---- Creation ----------------------------------------------------------------------------------------

GfxDevice* CreateClientGfxDeviceWithRealDevice(GfxDevice* realDevice, uint32_t flags)
{
    const bool threaded = (flags & kGfxCreateThreaded) != 0;
    printf_console("GfxDevice: creating device client; threaded=%i\n", threaded ? 1 : 0);
    // The mode is set before the client is constructed and put back to direct if the worker cannot
    // start, so it does not announce a client that is gone.
    SetGfxThreadingMode(threaded ? kGfxThreadingModeThreaded : kGfxThreadingModeNonThreaded);
    GfxDeviceClient* client = QORVA_NEW(GfxDeviceClient, kMemGfxDevice)(threaded, flags);
    if (realDevice == nullptr || client->GetWorker()->Start(realDevice, threaded) == nullptr)
    {
        SetGfxThreadingMode(kGfxThreadingModeDirect);
        QORVA_DELETE(client, kMemGfxDevice);
        return nullptr;
    }
    client->SetRealGfxDevice(realDevice);
    client->AcquireThreadOwnership();
    // The device gets its second creation callback here, with false, on the creating thread; with
    // a worker thread, ThreadEntry makes the call with true. It runs between taking and giving up
    // ownership through the client.
    if (realDevice->IsThreadable())
        static_cast<GfxThreadableDevice*>(realDevice)->OnDeviceCreated(false);
    client->ReleaseThreadOwnership();
    return client;
}

namespace
{
// A job client has its own stream state but shares the owner's worker and real device, so no
// second worker is started. When the current device is not a client the cast gives null, and
// callers must handle that.
GfxDeviceClient* CreateJobClient()
{
    GfxDeviceClient* owner = dynamic_cast<GfxDeviceClient*>(GetThreadOrMainGfxDevice());
    if (owner == nullptr)
        return nullptr;
    GfxDeviceClient* client = QORVA_NEW(GfxDeviceClient, kMemGfxDevice)(owner->IsThreadedClient(), kGfxCreateJobClient);
    client->SetWorker(owner->GetWorker(), true);
    client->SetRealGfxDevice(owner->GetRealDevice());
    return client;
}
}  // namespace

GfxDevice* CreateClientGfxDevice(GfxDeviceRenderer renderer, uint32_t flags)
{
    // Direct creation is tested first, so it wins when both flags are set, and the real device is
    // returned without a client around it.
    if (flags & kGfxCreateDirect)
        return CreateGfxDeviceOfType(renderer, (flags & kGfxCreateReferenceDevice) != 0);
    if (flags & kGfxCreateJobClient)
        return CreateJobClient();
    GfxDevice* real = CreateGfxDeviceOfType(renderer, (flags & kGfxCreateReferenceDevice) != 0);
    if (real == nullptr)
    {
        SetGfxThreadingMode(kGfxThreadingModeDirect);
        return nullptr;
    }
    return CreateClientGfxDeviceWithRealDevice(real, flags);
}

// ---- Job clients -------------------------------------------------------------------------------------

namespace
{
// Guards both lists below. A client moves between them, except for the moment in
// AcquireJobGfxDevice when it is in neither.
std::mutex gJobPoolMutex;
dynamic_array<GfxDeviceClient*> gFreeJobClients(kMemGfxDevice);
dynamic_array<GfxDeviceClient*> gUsedJobClients(kMemGfxDevice);
}  // namespace

GfxDeviceClient* AcquireJobGfxDevice()
{
    GfxDeviceClient* client = nullptr;
    {
        std::lock_guard<std::mutex> lock(gJobPoolMutex);
        if (!gFreeJobClients.empty())
        {
            client = gFreeJobClients.back();
            gFreeJobClients.pop_back();
        }
    }
    // A new client is created outside the lock, so other threads can use the pool meanwhile. Null
    // means that the current device is no client, and nothing is added to the pool.
    if (client == nullptr)
        client = CreateJobClient();
    if (client == nullptr)
        return nullptr;
    std::lock_guard<std::mutex> lock(gJobPoolMutex);
    gUsedJobClients.push_back(client);
    return client;
}

void ReleaseJobGfxDevice(GfxDevice* device)
{
    // On the main thread the lists stay as they are, so the client remains among the used ones
    // until ReleaseAllJobGfxDevices.
    if (Thread::CurrentThreadIsMainThread())
        return;
    std::lock_guard<std::mutex> lock(gJobPoolMutex);
    for (size_t i = 0; i < gUsedJobClients.size(); ++i)
    {
        if (gUsedJobClients[i] != device)
            continue;
        gFreeJobClients.push_back(gUsedJobClients[i]);
        // The return right after the erase matters, because the index no longer fits the shortened
        // list. A device that is not in the list is ignored.
        gUsedJobClients.erase(gUsedJobClients.begin() + i);
        return;
    }
}

void ReleaseAllJobGfxDevices(GfxDevice*)
{
    std::lock_guard<std::mutex> lock(gJobPoolMutex);
    // Clients in use are deleted as well, so no job may still be recording and the worker must
    // have left their streams.
    for (dynamic_array<GfxDeviceClient*>* list : {&gFreeJobClients, &gUsedJobClients})
    {
        for (GfxDeviceClient* client : *list)
            QORVA_DELETE(client, kMemGfxDevice);
        list->clear_dealloc();
    }
}

// ---- Asynchronous commands on job clients ------------------------------------------------------------

namespace
{
// What one job needs, with a reference to the command and, if there is one, to the user data.
// ExecuteAsyncOnClient allocates it and RunAsyncJob deletes it.
struct AsyncJobRecord
{
    GfxAsyncCommandFunc function;
    GfxAsyncCommand* command;
    ThreadSharedObject* userData;
    GfxDeviceClient* jobClient;
};

void RunAsyncJob(void* data)
{
    AsyncJobRecord* job = static_cast<AsyncJobRecord*>(data);
    GfxDeviceClient* client = job->jobClient;
    GfxDevice* previous = GetGfxDevice();
    SetGfxDeviceForCurrentThread(client);
    client->SetDynamicVBOOwnerThread();
    // The job's stream must begin with the state copied from the scheduling client, because the
    // real device may hold any other state when the worker turns to this stream.
    client->ApplyStateToNewContext();
    job->function(job->command, job->userData);
    if (job->command->DropRef())
        QORVA_DELETE(job->command, kMemGfxDevice);
    ThreadedStreamBuffer& stream = client->GetCurrentStream();
    // Sends the worker back to its main stream, so it must be the last command of the job. Once it
    // is signalled the worker may return the client to the pool, and the client is not used below.
    gfxstream::WriteValue<int32_t>(stream, kGfxCmd_ExecuteAsyncDone);
    gfxstream::WriteValue<GfxDevice*>(stream, client);
    stream.SendWriteSignal();
    if (job->userData && job->userData->DropRef())
        QORVA_DELETE(job->userData, kMemGfxDevice);
    // The thread may serve other work after this job, so it gets back the device it had before.
    SetGfxDeviceForCurrentThread(previous);
    QORVA_DELETE(job, kMemTempJobAlloc);
}
}  // namespace

void ExecuteAsyncOnClient(GfxDeviceClient& client, int count, GfxAsyncCommandFunc function, GfxAsyncCommand** commands,
                          ThreadSharedObject* userData, GfxJobDependency dependency)
{
    if (!client.IsSerializing() || !client.IsThreadedClient() || !JobSystemExists() || GetJobQueueThreadCount() == 0)
    {
        // The qualified name calls the base class's behaviour without virtual dispatch. It serves
        // clients and systems on which jobs cannot record into streams of their own.
        client.GfxDevice::ExecuteAsync(count, function, commands, userData, dependency);
        return;
    }
    for (int i = 0; i < count; ++i)
    {
        GfxDeviceClient* jobClient = AcquireJobGfxDevice();
        if (jobClient == nullptr)
        {
            // Only this one command falls back, and the loop continues, so the commands keep their
            // order.
            client.GfxDevice::ExecuteAsync(1, function, commands + i, userData, dependency);
            continue;
        }
        AsyncJobRecord* job = QORVA_NEW(AsyncJobRecord, kMemTempJobAlloc)();
        *job = AsyncJobRecord{function, commands[i], userData, jobClient};
        // The state is copied now, on the scheduling thread. By the time the job runs, this client
        // may have moved on to other state.
        jobClient->CopyContextDataFrom(client);
        // Each job drops one reference when it ends, so each needs its own: three jobs add three,
        // and the caller's reference is left alone.
        if (userData)
            userData->AddRef();
        // The command's reference goes with the job, which drops it when the command has run.
        commands[i]->device = jobClient;
        // Written before the job is scheduled and in the order of the array, so the results are
        // replayed in that order whichever job finishes first.
        gfxstream::WriteValue<int32_t>(client.GetCurrentStream(), kGfxCmd_ExecuteAsync);
        gfxstream::WriteValue<ThreadedStreamBuffer*>(client.GetCurrentStream(), jobClient->GetMainStream());
        JobFence fence;
        ScheduleJobIntoFenceDepends(fence, RunAsyncJob, job, dependency);
        client.AddAsyncJobGroup(fence);
    }
    // The jobs leave the real device in whatever state they set, so this client writes its own
    // state again before its next commands.
    client.ApplyStateToNewContext();
    client.GetCurrentStream().SendWriteSignal();
}
