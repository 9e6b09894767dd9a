/*
 * Implements the client side of the graphics device: operations are written as commands into a
 * stream for the worker, carried out on the real device, or answered from the client's own state.
 * The macro at the end defines the methods; they call a ClientOperation overload, either a custom
 * CLIENT_OP or the generic template steered by the operation's policy. m_Serialize and
 * m_CurrentStream decide where commands go: the main stream, or the growable one while a display
 * list is recorded. Created objects are client records handed back at once, while their real
 * counterparts may follow later. Calls that need an answer publish their command and wait.
 */
#include "GfxDevice/Threaded/GfxDeviceClient.h"

#include "Foundation/Jobs/JobQueue.h"
#include "Foundation/Log/Log.h"
#include "Foundation/Memory/MemoryManager.h"
#include "GfxDevice/ComputeProgramLayout.h"
#include "GfxDevice/DynamicBatching.h"
#include "GfxDevice/GeometryJobs.h"
#include "GfxDevice/GfxDevicePlatform.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "GfxDevice/GpuProgram.h"
#include "GfxDevice/BuiltinShaderParamNames.h"
#include "GfxDevice/GraphicsCaps.h"
#include "GfxDevice/ShaderPropertySheet.h"
#include "GfxDevice/SharedShaderPropertySheet.h"
#include "GfxDevice/VertexDeclarationCache.h"
#include "GfxDevice/Threaded/GfxDeviceWorker.h"
#include "GfxDevice/Threaded/GfxDisplayList.h"
#include "GfxDevice/Threaded/GfxGeneratedCommands.h"
#include "GfxDevice/Threaded/ThreadedDynamicVBO.h"

#include <atomic>
#include <vector>

using gfxstream::WriteValue;

// ---- The client vertex declaration cache, shared by every client -----------------------------------

class ClientVertexDeclarationCache : public VertexDeclarationCache
{
protected:
    VertexDeclaration* CreateVertexDeclaration(const VertexChannelsLayout& layout) override
    {
        // The record is raw aligned memory without a constructor run, so its fields are set by
        // hand. realDeclaration starts as null, because the real device's object is not known
        // here; written draws carry the address of this record instead.
        ClientVertexDeclaration* record = static_cast<ClientVertexDeclaration*>(
            QORVA_MALLOC_ALIGNED(kMemGfxThread, sizeof(ClientVertexDeclaration), 16));
        record->layout = layout;
        record->realDeclaration = nullptr;
        return reinterpret_cast<VertexDeclaration*>(record);
    }
    // Frees under the same label as the allocation above. Just the client's record goes; the real
    // declaration it may point to is not touched here.
    void ReleaseVertexDeclaration(VertexDeclaration* declaration) override { QORVA_FREE(kMemGfxThread, declaration); }
};

namespace
{
// Guards the pointer and the user count together, so that clients starting and ending on different
// threads cannot both create the cache, or delete it while another is taking it.
std::mutex gDeclarationCacheMutex;
ClientVertexDeclarationCache* gDeclarationCache = nullptr;
int gDeclarationCacheUsers = 0;

// The first client creates the cache, later ones raise the count. With two clients the count runs
// 1, 2 and then 1, 0 as they end; the step to 0 deletes the cache. Each call needs one matching
// ReleaseDeclarationCache.
ClientVertexDeclarationCache* AcquireDeclarationCache()
{
    std::lock_guard<std::mutex> lock(gDeclarationCacheMutex);
    if (gDeclarationCache == nullptr)
        gDeclarationCache = QORVA_NEW(ClientVertexDeclarationCache, kMemGfxDevice)();
    ++gDeclarationCacheUsers;
    return gDeclarationCache;
}

void ReleaseDeclarationCache()
{
    std::lock_guard<std::mutex> lock(gDeclarationCacheMutex);
    if (--gDeclarationCacheUsers == 0)
    {
        // Clear runs while the object is still complete: a release it makes through the virtual
        // ReleaseVertexDeclaration reaches the override above, which a call from the base class
        // destructor would not.
        gDeclarationCache->Clear();
        QORVA_DELETE(gDeclarationCache, kMemGfxDevice);
        gDeclarationCache = nullptr;
    }
}

// Takes no lock and tests nothing, so it may be used only between a client's
// AcquireDeclarationCache in the constructor and its ReleaseDeclarationCache in the destructor.
// Outside that span the pointer can be null.
ClientVertexDeclarationCache& DeclarationCache()
{
    return *gDeclarationCache;
}

ClientDeviceRenderSurface* NewClientSurface(bool color)
{
    ClientDeviceRenderSurface* rs = static_cast<ClientDeviceRenderSurface*>(
        QORVA_MALLOC_ALIGNED(kMemGfxThread, sizeof(ClientDeviceRenderSurface), 16));
    // Zeroing leaves realSurface null, width and height 0 and backBuffer unset. The constructor of
    // the client sets backBuffer on its two own records, and the width and height queries use the
    // real surface while these fields are 0. Since the record is raw memory, it is released with
    // QORVA_FREE and not with QORVA_DELETE.
    std::memset(rs, 0, sizeof(*rs));
    rs->samples = 1;
    rs->dim = kTexDim2D;
    rs->colorSurface = color;
    return rs;
}

// Copies the common fields of a client record into its real surface before the real device
// creates or aliases it.
void CopyCommonFields(RenderSurfaceBase* real, const RenderSurfaceBase* record)
{
    if (real)
        std::memcpy(real, record, sizeof(RenderSurfaceBase));
}

// Chooses between the stream and the real device for one call. An unthreaded client that records a
// display list has m_Threaded false and m_Serialize true: under the threaded test the call then
// goes to the real device, under the other two it is written into the list.
bool ShouldWrite(const GfxDeviceClient& c, uint32_t policy)
{
    // While the caller owns the real device every call goes to it directly: the worker has given
    // the device up and must not replay draws on it at the same time.
    if (policy & kPolicyTestThreaded)
        return c.m_Threaded && c.m_ThreadOwnershipCount == 0;
    if (policy & kPolicyTestEither)
        return c.m_Threaded || c.m_Serialize;
    // With neither test bit set, m_Serialize alone decides. It is set while a list is recorded,
    // and for a threaded client also outside a recording, until the caller takes over the real
    // device.
    return c.m_Serialize;
}

// The generated write-or-forward of an operation.
template <int Op, class... A>
typename GfxOpInfo<Op>::Result Dispatch(GfxDeviceClient& c, A&... args)
{
    typedef GfxOpInfo<Op> Info;
    typedef typename Info::Result Result;
    // Policy and command id are constants of the operation, so the if constexpr branches below
    // cost nothing at run time, and an operation with no entry of the same name in the command
    // list fails to build.
    constexpr uint32_t policy = GetGfxCommandPolicy(Op);
    constexpr int32_t command = GfxCommandOfOperation(Op);
    static_assert(command != 0, "an operation without a command cannot be written");
    // Inside a base-class update nothing is written or forwarded. The outer operation sends its
    // own single command once the update is over, so the worker does not see the inner steps
    // twice.
    if (c.m_InBaseUpdate)
        return GfxDefaultResult<Result>();
    bool write = ShouldWrite(c, policy);
    // For these operations the thread that holds the real device calls it at once instead of
    // queueing a command.
    if constexpr ((policy & kPolicyOwnerForward) != 0)
        write = write && !IsRealGfxDeviceThread();
    if (write)
    {
        // EndDisplayListRecording reads this mark: a marked recording is run once and no list is
        // handed to the caller.
        if constexpr ((policy & kPolicyNotReplayable) != 0)
            c.MarkNotReplayable();
        ThreadedStreamBuffer& stream = c.GetCurrentStream();
        gfxgenerated::WriteCommand<typename Info::Signature>(stream, command, args...);
        // An operation without this bit stays in the stream until a later publication makes it
        // visible to the worker.
        if constexpr ((policy & kPolicyPublish) != 0)
            stream.SendWriteSignal();
        if constexpr ((policy & kPolicyReply) != 0)
            c.WaitForReplyUnlessRecording();
        // A written call has not produced its result for this function, so the caller gets the
        // default value of the result type. Operations whose real answer matters, such as
        // CreateGpuProgram, have their own overload that passes a result pointer along.
        return GfxDefaultResult<Result>();
    }
    return gfxgenerated::Forward<Op>(*c.m_RealDevice, args...);
}

void ScheduleGeometryJobsForwarded(GfxDevice& real, GeometryJobFunc function, const GeometryJobInstruction* instructions,
                                   uint32_t count)
{
    // The caller's instructions are const and name client buffer records, which the real device
    // does not know. The real buffers are therefore filled into a temporary copy, and that copy is
    // handed on.
    dynamic_array<GeometryJobInstruction> resolved(kMemTempAlloc);
    resolved.assign(instructions, instructions + count);
    for (GeometryJobInstruction& instruction : resolved)
    {
        instruction.vertexBuffer = gfxresolve::Resolve(real, instruction.vertexBuffer);
        instruction.indexBuffer = gfxresolve::Resolve(real, instruction.indexBuffer);
    }
    real.ScheduleGeometryJobs(function, resolved.data(), count);
}

// Operations without an operation of their own: the policy decides.
template <int Op, class... A>
typename GfxOpInfo<Op>::Result ClientOperation(GfxDeviceClient& c, GfxOpTag<Op>, A&... args)
{
    typedef typename GfxOpInfo<Op>::Result Result;
    constexpr uint32_t policy = GetGfxCommandPolicy(Op);
    // A CLIENT_OP with the same tag is an ordinary function and wins overload resolution against
    // this template. An operation marked as custom reaches this line only when no such function is
    // declared, and the build then stops here.
    static_assert((policy & kPolicyClientCustom) == 0, "this operation needs the client's own operation");
    if constexpr ((policy & kPolicyOwnNothing) != 0)
        return GfxDefaultResult<Result>();
    else if constexpr ((policy & kPolicyOwnBase) != 0)
        return GfxOpInfo<Op>::CallBase(c, args...);
    else if constexpr ((policy & kPolicyReal) != 0)
    {
        // Before SetRealGfxDevice, or after it was given null, there is nothing to ask: the caller
        // gets the default value and no command is written.
        if (c.m_RealDevice == nullptr)
            return GfxDefaultResult<Result>();
        return (c.m_RealDevice->*GfxOpInfo<Op>::kMember)(args...);
    }
    else
    {
        if constexpr ((policy & kPolicyBaseFirst) != 0)
        {
            // The base update keeps the client's copies; operations it calls in turn write nothing.
            const bool outer = !c.m_InBaseUpdate;
            c.m_InBaseUpdate = true;
            GfxOpInfo<Op>::CallBase(c, args...);
            // After an outermost update this puts the flag back to false and the command below is
            // sent. In a nested update it stays true and the function ends, leaving the sending to
            // the outer operation.
            c.m_InBaseUpdate = !outer;
            if (!outer)
                return GfxDefaultResult<Result>();
        }
        else if (c.m_InBaseUpdate)
            return GfxDefaultResult<Result>();
        return Dispatch<Op>(c, args...);
    }
}

// Runs base-class behaviour on the client's own state: operations it calls in turn write nothing.
template <class Fn>
void BaseUpdate(GfxDeviceClient& c, Fn fn)
{
    // Updates can nest, since an operation called from fn may run an update of its own. Only the
    // outermost one clears the flag; if an inner one did, the rest of the outer fn would start
    // writing commands.
    const bool outer = !c.m_InBaseUpdate;
    c.m_InBaseUpdate = true;
    fn();
    if (outer)
        c.m_InBaseUpdate = false;
}

// Declares the overload that the generated method of the same name calls. The tag type makes the
// signature unique per operation even when two take the same parameters, and __VA_OPT__ drops the
// comma for operations without any.
#define CLIENT_OP(name, ...) GfxOpInfo<kGfxOp_##name>::Result ClientOperation([[maybe_unused]] GfxDeviceClient& c, GfxOpTag<kGfxOp_##name> __VA_OPT__(, ) __VA_ARGS__)
#define DISPATCH(name, ...) Dispatch<kGfxOp_##name>(c __VA_OPT__(, ) __VA_ARGS__)

// Writes a command id into the current stream (custom commands).
inline __attribute__((always_inline)) void WriteId(GfxDeviceClient& c, int32_t command)
{
    // The id is the first word of a command. What follows must match, value by value and in order,
    // what the reader of that command takes out of the stream, or the commands after it are read
    // from the wrong place.
    WriteValue<int32_t>(c.GetCurrentStream(), command);
}

void Publish(GfxDeviceClient& c)
{
    c.GetCurrentStream().SendWriteSignal();
}

// ---- Settings, clearing and render state -------------------------------------------------------------

CLIENT_OP(InvalidateState)
{
    // The three matrix calls go through the client's own operations, which write nothing during
    // the update. The client's matrices thus become identity, while the worker receives the single
    // InvalidateState command sent afterwards.
    BaseUpdate(c, [&] {
        c.GfxDevice::InvalidateState();
        c.SetWorldMatrix(Matrix4x4f::identity);
        c.SetViewMatrix(Matrix4x4f::identity);
        c.SetProjectionMatrix(Matrix4x4f::identity);
    });
    DISPATCH(InvalidateState);
}

CLIENT_OP(Clear, uint32_t flags, const ColorRGBAf& color, float depth, uint32_t stencil)
{
    // The state is noted when the clear is issued and not when the worker runs it. A clear with
    // just the colour flag changes the bound colour surfaces and leaves the depth surface's state
    // alone; depth and stencil share one state, so either flag marks it.
    if (c.m_TrackSurfaceContents)
    {
        if (flags & kGfxClearColor)
            for (int i = 0; i < c.m_ActiveColorCount; ++i)
                if (c.m_ActiveColorSurfaces[i])
                    c.m_ActiveColorSurfaces[i]->contentState = kSurfaceContentCleared;
        if ((flags & (kGfxClearDepth | kGfxClearStencil)) && c.m_ActiveDepthSurface)
            c.m_ActiveDepthSurface->contentState = kSurfaceContentCleared;
    }
    DISPATCH(Clear, flags, color, depth, stencil);
}

CLIENT_OP(SetInvertProjectionMatrix, bool invert)
{
    // An unchanged value sends nothing. ApplyStateToNewContext therefore cannot use this operation
    // to repeat the value and writes the command itself.
    if (invert == c.GetInvertProjectionMatrix())
        return;
    BaseUpdate(c, [&] { c.GfxDevice::SetInvertProjectionMatrix(invert); });
    DISPATCH(SetInvertProjectionMatrix, invert);
}

// A cached state record per description; a new one is created once on the real device.
template <int Op, class Cache, class Desc>
auto CreateState(GfxDeviceClient& c, Cache& cache, const Desc& desc)
{
    // The record type comes from the cache's map, so that one function serves blend, depth,
    // stencil and raster states. Equal descriptions give the same record pointer; the records stay
    // in the cache until the client is destroyed.
    typedef typename std::remove_pointer<decltype(cache.entries.begin()->second)>::type Record;
    auto found = cache.entries.find(desc);
    if (found != cache.entries.end())
        return static_cast<typename GfxOpInfo<Op>::Result>(found->second);
    Record* record = QORVA_NEW(Record, kMemGfxThread)();
    record->sourceState = desc;
    cache.entries.emplace(desc, record);
    // When serialized, the command carries the address of the record and the caller gets the
    // record at once. Its realState is then not set by this thread, so client code must not count
    // on it after the call.
    if (c.m_Serialize)
    {
        WriteId(c, GfxCommandOfOperation(Op));
        WriteValue<Record*>(c.GetCurrentStream(), record);
        Publish(c);
    }
    else
        record->realState = (c.m_RealDevice->*GfxOpInfo<Op>::kMember)(desc);
    return static_cast<typename GfxOpInfo<Op>::Result>(record);
}

CLIENT_OP(CreateBlendState, const GfxBlendState& d) { return CreateState<kGfxOp_CreateBlendState>(c, c.m_BlendStates, d); }
CLIENT_OP(CreateDepthState, const GfxDepthState& d) { return CreateState<kGfxOp_CreateDepthState>(c, c.m_DepthStates, d); }
CLIENT_OP(CreateStencilState, const GfxStencilState& d) { return CreateState<kGfxOp_CreateStencilState>(c, c.m_StencilStates, d); }
CLIENT_OP(CreateRasterState, const GfxRasterState& d) { return CreateState<kGfxOp_CreateRasterState>(c, c.m_RasterStates, d); }

CLIENT_OP(SetGlobalStencilRefBits, int bits)
{
    // Nothing is written to the stream here. The bits are kept in the base class and in the
    // current recording state, so a display list being recorded has its own value, which starts at
    // 0.
    c.GfxDevice::SetGlobalStencilRefBits(bits);
    c.GetCurrentRecordingState().stencilRefBits = bits;
}

CLIENT_OP(SetSRGBWrite, bool enable)
{
    // The client keeps its own copy so that GetSRGBWrite can answer without waiting for the
    // worker, and so that ApplyStateToNewContext can send the value again.
    c.m_SRGBWrite = enable;
    DISPATCH(SetSRGBWrite, enable);
}
CLIENT_OP(GetSRGBWrite) { return c.m_SRGBWrite; }

CLIENT_OP(SetUserBackfaceMode, bool enable)
{
    c.m_UserBackfaceMode = enable;
    DISPATCH(SetUserBackfaceMode, enable);
}

CLIENT_OP(SetForceCullMode, int mode)
{
    c.m_ForceCullMode = mode;
    DISPATCH(SetForceCullMode, mode);
}

CLIENT_OP(SetWireframe, bool enable)
{
    c.m_Wireframe = enable;
    DISPATCH(SetWireframe, enable);
}
CLIENT_OP(GetWireframe) { return c.m_Wireframe; }

// ---- Transforms, stereo, viewport and scissor -------------------------------------------------------

CLIENT_OP(SetStereoViewport, StereoscopicEye eye, const RectInt& rect)
{
    // Masking with 1 keeps the index inside the two-element array whatever value eye holds.
    c.m_StereoViewports[eye & 1] = rect;
    DISPATCH(SetStereoViewport, eye, rect);
}
CLIENT_OP(GetStereoViewport, StereoscopicEye eye) { return c.m_StereoViewports[eye & 1]; }

CLIENT_OP(SetStereoScissorRects, const RectInt* rects)
{
    if (!c.m_Serialize)
        return c.m_RealDevice->SetStereoScissorRects(rects);
    // The command has a fixed size of two rectangles. Null becomes two zero rectangles here,
    // whereas the direct call above hands null on to the real device as it is. Both are copied, so
    // the caller's array may go away after the call.
    RectInt pair[2] = {};
    if (rects)
        pair[0] = rects[0], pair[1] = rects[1];
    WriteId(c, kGfxCmd_SetStereoScissorRects);
    WriteValue(c.GetCurrentStream(), pair);
}

CLIENT_OP(SetViewport, const RectInt& rect)
{
    gfxstream::CopyWords(&c.m_Viewport, rect);
    DISPATCH(SetViewport, rect);
}
CLIENT_OP(GetViewport) { return c.m_Viewport; }

CLIENT_OP(SetScissorRect, const RectInt& rect)
{
    c.m_ScissorRect = rect;
    // The state has three values: -1 from the constructor while nothing was set, 0 after
    // DisableScissor and 1 after a rectangle was set. IsScissorEnabled is true for 1 alone. The
    // rectangle itself survives a disable and can still be queried.
    c.m_ScissorState = 1;
    DISPATCH(SetScissorRect, rect);
}
CLIENT_OP(DisableScissor)
{
    c.m_ScissorState = 0;
    DISPATCH(DisableScissor);
}
CLIENT_OP(IsScissorEnabled) { return c.m_ScissorState == 1; }
CLIENT_OP(GetScissorRect) { return c.m_ScissorRect; }

// ---- Textures, properties and GPU programs ----------------------------------------------------------

CLIENT_OP(SetTextures, ShaderType stage, int count, const GfxTextureParam* textures)
{
    if (!c.m_Serialize)
        return c.m_RealDevice->SetTextures(stage, count, textures);
    // A null array or a negative count is written as zero textures, so the reader finds a valid
    // count and no entries.
    const int n = textures ? (count > 0 ? count : 0) : 0;
    ThreadedStreamBuffer& stream = c.GetCurrentStream();
    const uint32_t bytes = n * sizeof(GfxTextureParam);
    // The fast way reserves the whole command at once: 12 bytes for id, stage and count, then the
    // entries padded to a multiple of 4. When no such block is given, the writes below produce the
    // same sequence item by item. Both ways must be changed together.
    if (char* unit = stream.TryGetWriteBlock(12 + gfxstream::Pad4(bytes)))
    {
        gfxstream::StoreValue<int32_t>(unit, kGfxCmd_SetTextures);
        gfxstream::StoreValue<int32_t>(unit + 4, stage);
        gfxstream::StoreValue<uint32_t>(unit + 8, n);
        gfxstream::StoreInline(unit + 12, textures, bytes);
        return;
    }
    WriteId(c, kGfxCmd_SetTextures);
    WriteValue<int32_t>(stream, stage);
    WriteValue<uint32_t>(stream, n);
    gfxstream::WriteInline(stream, textures, bytes);
}

CLIENT_OP(SetShaderPropertiesCopied, const ShaderPropertySheet& properties)
{
    if (properties.IsEmpty())
        return;
    if (!c.m_Serialize)
        return c.m_RealDevice->SetShaderPropertiesCopied(properties);
    // The sheet is turned into one run of bytes that is copied into the stream behind its 64-bit
    // size. The temporary array and the caller's sheet are not needed once this function returns.
    dynamic_array<uint8_t> flat(kMemTempAlloc);
    properties.Flatten(flat);
    WriteId(c, kGfxCmd_SetShaderPropertiesCopied);
    WriteValue<uint64_t>(c.GetCurrentStream(), flat.size());
    gfxstream::WriteInline(c.GetCurrentStream(), flat.data(), static_cast<uint32_t>(flat.size()));
}

// The sheet travels as a reference-counted copy that the worker releases: the caller's sheet may
// change or go away before the worker reads it.
CLIENT_OP(SetShaderPropertiesShared, const ShaderPropertySheet& properties)
{
    if (properties.IsEmpty())
        return;
    if (!c.m_Serialize)
        return c.m_RealDevice->SetShaderPropertiesShared(properties);
    SharedShaderPropertySheet* shared = QORVA_NEW(SharedShaderPropertySheet, kMemShader)(properties);
    WriteId(c, kGfxCmd_SetShaderPropertiesShared);
    WriteValue<SharedShaderPropertySheet*>(c.GetCurrentStream(), shared);
}

CLIENT_OP(CreateGpuProgram, int programType, const uint8_t* source, uint32_t sourceSize, CreateGpuProgramOutput& output)
{
    // The real device is called at once when there is no worker thread to ask, when this is the
    // thread that holds the device, or when ownership was taken. In the last two cases a request
    // would wait for a thread that is not going to serve it.
    if (!c.m_Threaded || IsRealGfxDeviceThread() || c.m_ThreadOwnershipCount > 0)
        return c.m_RealDevice->CreateGpuProgram(programType, source, sourceSize, output);
    GpuProgram* result = nullptr;
    // The request is queued before its command is written, so that it is already there when the
    // worker reads the command. It holds pointers to output and to the local result, which is why
    // this function may not return before the request is done.
    GfxWorkerRequest* request = c.m_Worker->QueueRequest(programType, source, sourceSize, &output, &result);
    // Always the main stream, also while a display list is recorded: the caller needs the program now.
    ThreadedStreamBuffer& stream = *c.GetMainStream();
    WriteValue<int32_t>(stream, kGfxCmd_CreateGpuProgram);
    stream.SendWriteSignal();
    request->done.WaitForSignal();
    // The request belongs to this function again once done was signalled, and result was filled in
    // before that.
    QORVA_DELETE(request, kMemTempJobAlloc);
    return result;
}

CLIENT_OP(DestroyGpuProgram, GpuProgram* program)
{
    // KeepForeignRelease returns true when it has queued the program for the client's own thread.
    // Nothing may be written in that case, because CarryOutForeignReleases calls this operation
    // again later.
    if (program == nullptr || c.KeepForeignRelease(GfxDeviceClient::kForeignGpuProgram, program))
        return;
    DISPATCH(DestroyGpuProgram, program);
}

CLIENT_OP(DestroyGpuProgramVariant, GpuProgramVariant* variant)
{
    if (variant == nullptr || c.KeepForeignRelease(GfxDeviceClient::kForeignGpuProgramVariant, variant))
        return;
    DISPATCH(DestroyGpuProgramVariant, variant);
}

namespace
{
// Walks one stage's packed values (sections of records "count << 16 | index" followed by the
// values, each section closed by 0xFFFF) and adds a patch for every value the sheet does not
// hold: at each call of the list it is looked up again in the global sheet or the built-in
// values. base is the position of the packed bytes in the recording. So are the textures the
// global sheet gave (a camera's depth-normals or motion texture changes from frame to frame);
// the others keep the ids of the recording.
void AddShaderValuePatches(GfxPatchTables& patches, const GpuProgramParameters& parameters, const ShaderPropertySheet& sheet,
                           const ShaderPropertySheet* globals, const uint8_t* bytes, uint32_t size, uint32_t base)
{
    // Indexed by kind: 0 for a single value of 4 bytes, 1 for a vector of 16, 2 for a matrix of
    // 64. Both tables must keep the same order, as must the kinds in the patch tables.
    static const uint32_t kElementBytes[3] = {4, 16, 64};
    static const ShaderPropertyKind kKinds[3] = {kShaderPropFloat, kShaderPropVector, kShaderPropMatrix};
    uint32_t at = 0;
    // Reads one word and moves on, or returns false without moving when fewer than 4 bytes are
    // left. The walk thus ends at the end of the data even without a closing word.
    auto read = [&](uint32_t& value) {
        if (at + 4 > size)
            return false;
        std::memcpy(&value, bytes + at, 4);
        at += 4;
        return true;
    };
    auto section = [&](const GpuValueParameterList& list, uint32_t scalars, uint32_t vectors) {
        uint32_t header;
        while (read(header) && header != 0xFFFFu)
        {
            // The parameter list holds scalars first, then vectors, then matrices, so the index
            // alone tells the kind. With 2 scalars and 3 vectors, index 1 is a scalar, index 4 a
            // vector and index 5 a matrix. A header of 0x00020004 then means two vectors, and the
            // position moves on by 2 * 16 = 32 bytes.
            const uint32_t index = header & 0xFFFF, count = header >> 16;
            const int kind = index < scalars ? 0 : (index < scalars + vectors ? 1 : 2);
            const uint32_t position = at;
            // The position moves past the values before any of the tests below can skip the
            // record; otherwise the next header would be read out of the middle of its values.
            at += count * kElementBytes[kind];
            if (index >= list.size() || count == 0)
                continue;
            const int nameId = list[index].nameId;
            int found = 0;
            // A value without a name, or one found in the given sheet, keeps the bytes of the
            // recording and needs no patch.
            if (nameId == -1 || sheet.FindValues(kKinds[kind], nameId, &found))
                continue;
            // Built-in values are marked in the patch name: the low 30 bits of the id are kept and
            // kGfxBuiltinPatchName is added, so that a later lookup can tell them from names of
            // the global sheet.
            const bool builtin = (nameId & kShaderPropBuiltinTagMask) != 0;
            const int32_t name = builtin ? (kGfxBuiltinPatchName | (nameId & 0x3FFFFFFF)) : nameId;
            patches.values[kind].push_back({-1, name, base + position, count});
            // The total counts single elements and not patches: a patch for 4 vectors adds 4. It
            // must grow with the table, and GfxPatchTables::Clear resets both.
            patches.valueTotals[kind] += count;
        }
    };
    section(parameters.GetValueParams(), parameters.GetScalarCount(), parameters.GetVectorCount());
    for (const GpuProgramConstantBuffer& cb : parameters.GetConstantBuffers())
    {
        if (cb.IsPerDraw())
        {
            // A per-draw buffer takes up one word here and has no records. The word still has to
            // be read, or the next section would start one word too early.
            uint32_t end;
            read(end);
        }
        else
            section(cb.values, cb.scalarCount, cb.vectorCount);
    }
    // The texture entries: a count, then slot, sampler and texture id each.
    uint32_t count = 0;
    // Without a global sheet no texture can need a refresh. A count that differs from the
    // program's texture parameters means that the entries cannot be matched to them one by one, so
    // none is patched.
    if (globals == nullptr || !read(count) || count != parameters.GetTextureParams().size())
        return;
    for (const GpuProgramTextureParameter& p : parameters.GetTextureParams())
    {
        const uint32_t position = at;
        // Each entry is three words, 12 bytes. The position moves before the tests, so that
        // skipped parameters keep the walk in step: the third entry starts 24 bytes after the
        // first.
        at += 12;
        if (at > size)
            return;
        // The given sheet decides when it holds the texture or its shader's declared default.
        const bool builtin = p.nameId != -1 && (p.nameId & kShaderPropBuiltinTagMask) != 0;
        const ShaderPropertyTexture* own = p.nameId != -1 ? sheet.FindTexture(p.nameId) : nullptr;
        // The sheet's own texture counts when it has an id and its dimension fits the parameter,
        // or the parameter accepts any dimension. A declared default counts when its name carries
        // the built-in texture tag.
        const bool ownDecides = own != nullptr && ((own->textureID != 0 && (own->dim == p.dim || p.dim == kTexDimAny)) ||
                                                   (own->defaultName != -1 && (own->defaultName & kShaderPropBuiltinTagMask) == kShaderPropBuiltinTexEnvTag));
        // What remains is a named texture that the given sheet does not decide and the global
        // sheet holds. Only for such a texture is the position of its entry noted.
        if (p.nameId == -1 || builtin || ownDecides || globals->FindTexture(p.nameId) == nullptr)
            continue;
        patches.textures.push_back({-1, p.nameId, base + position, uint16_t(p.index), uint16_t(p.samplerIndex)});
    }
}
}  // namespace

CLIENT_OP(SetShadersMainThread, GpuProgram* const* programs, const GpuProgramParameters* const* parameters,
          const ShaderPropertySheet& properties, const ShaderPropertySheet* globals)
{
    // The state belongs to the main stream or to the recording, whichever is current.
    // IsShaderActive answers from activeStages, so the stages are noted before any of the ways out
    // below. A null programs array makes all stages inactive.
    GfxRecordingState& state = c.GetCurrentRecordingState();
    state.shadersSet = true;
    for (int i = 0; i < kShaderTypeCount; ++i)
        state.activeStages[i] = programs && programs[i] != nullptr;

    GfxDevice& real = *c.m_RealDevice;
    // A real device that is not threadable cannot take prepared parameter bytes, so it gets the
    // caller's arguments unchanged and does the preparation itself.
    if (!c.m_Serialize && !real.IsThreadable())
        return real.SetShadersMainThread(programs, parameters, properties, globals);

    std::vector<uint8_t> buffer;
    GpuProgram* preparedPrograms[kShaderTypeCount] = {};
    const GpuProgramParameters* preparedParameters[kShaderTypeCount] = {};
    size_t offsets[kShaderTypeCount + 1] = {};
    // Resolves the values of all stages on this thread into one buffer, with offsets telling where
    // each stage starts. The sheets are not needed afterwards, so the caller may change them while
    // the worker still has the command ahead of it.
    PrepareGpuProgramParametersForStages(programs, parameters, &properties, globals, c.GetBuiltinParamValues(), buffer,
                                         preparedPrograms, preparedParameters, offsets);
    if (!c.m_Serialize)
    {
        const uint8_t* data[kShaderTypeCount] = {};
        for (int i = 0; i < kShaderTypeCount; ++i)
            if (preparedPrograms[i])
                data[i] = buffer.data() + offsets[i];
        return static_cast<GfxThreadableDevice&>(real).SetShadersThreadable(preparedPrograms, preparedParameters, data);
    }
    ThreadedStreamBuffer& stream = c.GetCurrentStream();
    WriteId(c, kGfxCmd_SetShadersThreadable);
    WriteValue(stream, preparedPrograms);
    WriteValue(stream, preparedParameters);
    for (int i = 0; i < kShaderTypeCount; ++i)
    {
        if (preparedPrograms[i] == nullptr)
            continue;
        // A stage ends where the next prepared stage starts, or at the end of the buffer. With
        // offsets 0 and 96 for stages 0 and 1, no further stage and 160 bytes in all, stage 0 has
        // 96 bytes and stage 1 has 64. Stages without a program are skipped in the search, since
        // their offset says nothing.
        size_t end = buffer.size();
        for (int j = i + 1; j < kShaderTypeCount; ++j)
            if (preparedPrograms[j])
            {
                end = offsets[j];
                break;
            }
        const uint32_t size = static_cast<uint32_t>(end - offsets[i]);
        WriteValue<uint32_t>(stream, size);
        // Inline bytes take up a multiple of 4 in the stream. The start of this stage's bytes in
        // the recording is found by going back from the current size by the padded length: after
        // writing 70 bytes, which occupy 72, a size of 500 gives a base of 428.
        gfxstream::WriteInline(stream, buffer.data() + offsets[i], size);
        // In a recording, the values that do not come from the given sheet (the global sheet's
        // and the built-in ones) are refreshed at every call of the list.
        if (c.IsRecording())
            AddShaderValuePatches(state.patches, *preparedParameters[i], properties, globals, buffer.data() + offsets[i], size,
                                  stream.GetCurrentSize() - ((size + 3u) & ~3u));
    }
}

CLIENT_OP(IsShaderActive, ShaderType stage)
{
    return stage >= 0 && stage < kShaderTypeCount && c.GetCurrentRecordingState().activeStages[stage];
}

// Constant-buffer data and its registration share one command layout: the id, the size and
// whether data follows inline.
void WriteConstantBufferCommand(GfxDeviceClient& c, int32_t command, int id, int size, const void* data)
{
    // The padding has names so that it is set to 0 and the 24 bytes written have defined contents:
    // 4 + 4 + 8 + 4 + 4. A negative size becomes 0, and hasData tells the reader whether bytes
    // follow.
    struct
    {
        uint32_t id;
        uint32_t padding;
        uint64_t size;
        uint32_t hasData;
        uint32_t padding2;
    } block = {static_cast<uint32_t>(id), 0, static_cast<uint64_t>(size > 0 ? size : 0), data != nullptr, 0};
    WriteId(c, command);
    WriteValue(c.GetCurrentStream(), block);
    if (data)
        gfxstream::WriteInline(c.GetCurrentStream(), data, static_cast<uint32_t>(block.size));
}

CLIENT_OP(UpdateConstantBuffer, int id, int size, const void* data)
{
    if (!c.m_Serialize)
        return c.m_RealDevice->UpdateConstantBuffer(id, size, data);
    WriteConstantBufferCommand(c, kGfxCmd_UpdateConstantBuffer, id, size, data);
}

CLIENT_OP(CreateConstantBuffer, int id, int size, const void* data)
{
    if (!c.m_Serialize)
        return c.m_RealDevice->CreateConstantBuffer(id, size, data);
    WriteConstantBufferCommand(c, kGfxCmd_CreateConstantBuffer, id, size, data);
}

// ---- Buffers and draws -------------------------------------------------------------------------------

GfxBuffer* CreateBuffer(GfxDeviceClient& c, GfxBufferKind kind)
{
    // The record is linked into the client's buffer list before the create command is written, and
    // DeleteBuffer takes it out again. The caller gets the record; realBuffer is set here only
    // when the real device is called directly.
    ClientDeviceBuffer* record = QORVA_NEW(ClientDeviceBuffer, kMemGfxThread)(kind);
    c.LinkBufferToList(record);
    if (c.m_Serialize)
    {
        WriteId(c, kind == kGfxBufferIndex ? kGfxCmd_CreateIndexBuffer : kGfxCmd_CreateVertexBuffer);
        WriteValue<ClientDeviceBuffer*>(c.GetCurrentStream(), record);
        Publish(c);
    }
    else
        record->realBuffer = kind == kGfxBufferIndex ? c.m_RealDevice->CreateIndexBuffer() : c.m_RealDevice->CreateVertexBuffer();
    return record;
}

CLIENT_OP(CreateIndexBuffer) { return CreateBuffer(c, kGfxBufferIndex); }
CLIENT_OP(CreateVertexBuffer) { return CreateBuffer(c, kGfxBufferVertex); }

struct UpdateBufferBlock
{
    ClientDeviceBuffer* buffer;
    uint32_t mode;
    uint32_t usage;
    uint64_t size;
    uint32_t flags;
    uint32_t hasData;
};

CLIENT_OP(UpdateBuffer, GfxBuffer* buffer, int usage, int mode, uint64_t size, const void* data, uint32_t flags)
{
    ClientDeviceBuffer* record = static_cast<ClientDeviceBuffer*>(buffer);
    if (record == nullptr)
        return;
    // The client's copy is brought up to date in both modes. BeginBufferWrite takes the size from
    // here when it is asked for the whole buffer, so it need not ask the worker.
    record->usage = usage;
    record->mode = mode;
    record->size = size;
    record->lost = false;
    if (!c.m_Serialize)
        return c.m_RealDevice->UpdateBuffer(record->realBuffer, usage, mode, size, data, flags);
    // The block carries the client record and not the real buffer, which may not exist yet at this
    // moment: the create command can still be waiting in front of this one in the stream.
    UpdateBufferBlock block = {record, static_cast<uint32_t>(mode), static_cast<uint32_t>(usage), size, flags,
                               data != nullptr};
    WriteId(c, kGfxCmd_UpdateBuffer);
    WriteValue(c.GetCurrentStream(), block);
    // Bit 0 of flags is handed on as byPointer. Without data the command ends with the block, and
    // hasData is 0 so that the reader does not look for more.
    if (data)
        c.WriteBufferData(data, static_cast<uint32_t>(size), (flags & 1) != 0);
    else
        Publish(c);
}

CLIENT_OP(BeginBufferWrite, GfxBuffer* buffer, uint64_t offset, uint64_t size)
{
    ClientDeviceBuffer* record = static_cast<ClientDeviceBuffer*>(buffer);
    if (record == nullptr)
        return nullptr;
    if (!c.m_Serialize)
        return c.m_RealDevice->BeginBufferWrite(record->realBuffer, offset, size);
    // Offset 0 with size 0 stands for the whole buffer. For a buffer last updated with 4096 bytes,
    // (0, 0) gives a block of 4096 bytes, and (256, 1024) gives one of 1024 that belongs at offset
    // 256.
    const uint64_t bytes = (offset == 0 && size == 0) ? record->size : size;
    // A block left over from a write that was begun and not ended is dropped. Its contents are not
    // sent.
    if (record->writeMemory)
        QORVA_FREE(kMemGfxThread, record->writeMemory);
    // The caller fills this block in its own time while the worker goes on with older commands. A
    // write of zero bytes gives null, and EndBufferWrite then has nothing to send.
    record->writeMemory = bytes ? QORVA_MALLOC_ALIGNED(kMemGfxThread, bytes, 32) : nullptr;
    record->writeOffset = offset;
    record->writeSize = bytes;
    return record->writeMemory;
}

struct EndBufferWriteBlock
{
    ClientDeviceBuffer* buffer;
    uint64_t offset;
    uint64_t size;
};

CLIENT_OP(EndBufferWrite, GfxBuffer* buffer, uint64_t bytesWritten)
{
    ClientDeviceBuffer* record = static_cast<ClientDeviceBuffer*>(buffer);
    if (record == nullptr)
        return;
    if (!c.m_Serialize)
        return c.m_RealDevice->EndBufferWrite(record->realBuffer, bytesWritten);
    if (record->writeMemory && bytesWritten > 0)
    {
        // Never more than the block that BeginBufferWrite handed out.
        const uint64_t size = bytesWritten < record->writeSize ? bytesWritten : record->writeSize;
        // The offset is the one given at the beginning of the write. With a block of 1024 bytes a
        // claim of 2000 is sent as 1024, so nothing beyond the block is read.
        EndBufferWriteBlock block = {record, record->writeOffset, size};
        WriteId(c, kGfxCmd_EndBufferWrite);
        WriteValue(c.GetCurrentStream(), block);
        // The block is freed a few steps below, so byPointer is false here: the worker must not be
        // left with an address that is about to go away.
        c.WriteBufferData(record->writeMemory, static_cast<uint32_t>(size), false);
    }
    // Reached also when nothing was written, so that an abandoned write frees its block and a
    // second EndBufferWrite finds null and sends nothing.
    if (record->writeMemory)
        QORVA_FREE(kMemGfxThread, record->writeMemory);
    record->writeMemory = nullptr;
    record->writeOffset = record->writeSize = 0;
}

CLIENT_OP(DeleteBuffer, GfxBuffer* buffer)
{
    ClientDeviceBuffer* record = static_cast<ClientDeviceBuffer*>(buffer);
    if (record == nullptr || c.KeepForeignRelease(GfxDeviceClient::kForeignBuffer, record))
        return;
    // Leaves the client's buffer list right away, in both modes, so that whoever walks the list
    // does not meet a buffer that its owner has given up.
    record->listNode.RemoveFromList();
    if (record->writeMemory)
        QORVA_FREE(kMemGfxThread, record->writeMemory);
    record->writeMemory = nullptr;
    // The record is not deleted on this side: commands already in the stream may still name it.
    // After this the client must not touch it. Without serialization nothing is pending, and the
    // real buffer and the record go at once.
    if (c.m_Serialize)
    {
        WriteId(c, kGfxCmd_DeleteBuffer);
        WriteValue<ClientDeviceBuffer*>(c.GetCurrentStream(), record);
        Publish(c);
        return;
    }
    if (record->realBuffer)
        c.m_RealDevice->DeleteBuffer(record->realBuffer);
    QORVA_DELETE(record, kMemGfxThread);
}

CLIENT_OP(GetVertexDeclaration, const VertexChannelsLayout& layout) { return DeclarationCache().GetVertexDeclaration(layout); }

struct DrawBuffersBlock
{
    GfxBuffer* indexBuffer;
    int32_t streamCount;
    int32_t rangeCount;
    VertexDeclaration* declaration;
    ChannelAssigns channels;
    uint32_t padding;
};
struct DrawBuffersStream
{
    GfxBuffer* buffer;
    uint32_t stride;
    uint32_t padding;
};
static_assert(sizeof(DrawBuffersBlock) == 64 && sizeof(DrawBuffersStream) == 16, "the worker reads these layouts");

CLIENT_OP(DrawBuffers, GfxBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount,
          const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration, const ChannelAssigns& channels)
{
    if (c.m_TrackSurfaceContents)
        c.BeforeDrawCall();
    // The real device knows neither the client's buffers nor its declarations, so each is resolved
    // first. realStreams has room for 8 entries, and the count is limited to match.
    if (!ShouldWrite(c, GetGfxCommandPolicy(kGfxOp_DrawBuffers)))
    {
        GfxDevice& real = *c.m_RealDevice;
        VertexStreamSource realStreams[8];
        const int n = streamCount < 8 ? streamCount : 8;
        for (int i = 0; i < n; ++i)
            realStreams[i] = VertexStreamSource{gfxresolve::Resolve(real, streams[i].buffer), streams[i].stride};
        return real.DrawBuffers(gfxresolve::Resolve(real, indexBuffer), realStreams, n, ranges, rangeCount,
                                gfxresolve::Resolve(real, declaration), channels);
    }
    ThreadedStreamBuffer& stream = c.GetCurrentStream();
    // The written command applies the same limit of 8 streams, and treats a null array as no
    // entries. The limited counts go into the block, so the reader knows how much follows.
    const int32_t n = streams ? (streamCount < 8 ? streamCount : 8) : 0;
    const int32_t r = ranges && rangeCount > 0 ? rangeCount : 0;
    const uint32_t rangeBytes = r * sizeof(DrawBuffersRange);
    // The id, the block at the next multiple of 8, the stream entries and the ranges: at once when
    // they fit below the writer's limit, else item by item (the same bytes).
    const uint32_t blockAt = (stream.GetWritePosition() & 4) != 0 ? 4 : 8;
    // Offsets within the reserved unit. At write position 16 the id takes 16 to 20 and the block
    // starts at 24, so blockAt is 8; at position 20 the block also starts at 24 and blockAt is 4.
    // With blockAt 4 and two streams the entries start at 68 and the ranges at 68 + 2 * 16 = 100.
    const uint32_t entriesAt = blockAt + sizeof(DrawBuffersBlock);
    const uint32_t rangesAt = entriesAt + n * sizeof(DrawBuffersStream);
    char* block;
    char* entries;
    char* rangeBlock;
    if (char* unit = stream.TryGetWriteBlock(rangesAt + gfxstream::Pad4(rangeBytes)))
    {
        gfxstream::StoreValue<int32_t>(unit, kGfxCmd_DrawBuffers);
        block = unit + blockAt;
        entries = unit + entriesAt;
        rangeBlock = unit + rangesAt;
    }
    else
    {
        WriteId(c, kGfxCmd_DrawBuffers);
        // The block is reserved with its own alignment, which leaves the same gap after the id as
        // blockAt does. Its fields are filled in before the next reservation is made.
        block = static_cast<char*>(stream.GetWritePointer(sizeof(DrawBuffersBlock), gfxstream::AlignmentOf<DrawBuffersBlock>()));
        entries = nullptr;  // each entry is an item of its own
        rangeBlock = nullptr;  // after the entries
    }
    // The fields go straight into the stream: a block put together on the stack and copied at
    // once is read back before its separate stores have landed, which stalls the client.
    const uint32_t padding = 0;
    std::memcpy(block + offsetof(DrawBuffersBlock, indexBuffer), &indexBuffer, sizeof(indexBuffer));
    std::memcpy(block + offsetof(DrawBuffersBlock, streamCount), &n, sizeof(n));
    std::memcpy(block + offsetof(DrawBuffersBlock, rangeCount), &r, sizeof(r));
    std::memcpy(block + offsetof(DrawBuffersBlock, declaration), &declaration, sizeof(declaration));
    std::memcpy(block + offsetof(DrawBuffersBlock, channels), &channels, sizeof(channels));
    std::memcpy(block + offsetof(DrawBuffersBlock, padding), &padding, sizeof(padding));
    // With the whole unit reserved, the entries lie one behind the other and are addressed by
    // index. Otherwise each entry is reserved on its own, in the same order and also aligned to 8.
    for (int i = 0; i < n; ++i)
    {
        char* entry = entries != nullptr ? entries + i * sizeof(DrawBuffersStream)
                                         : static_cast<char*>(stream.GetWritePointer(sizeof(DrawBuffersStream), 8));
        std::memcpy(entry + offsetof(DrawBuffersStream, buffer), &streams[i].buffer, sizeof(streams[i].buffer));
        std::memcpy(entry + offsetof(DrawBuffersStream, stride), &streams[i].stride, sizeof(uint32_t));
        std::memcpy(entry + offsetof(DrawBuffersStream, padding), &padding, sizeof(padding));
    }
    // The ranges come last in both layouts, since their number varies and the reader learns it
    // from the block.
    if (rangeBlock != nullptr)
        gfxstream::StoreInline(rangeBlock, ranges, rangeBytes);
    else
        gfxstream::WriteInline(stream, ranges, rangeBytes);
    // Draws are the bulk of a frame and nothing waits on one but through a later publication:
    // they publish a batch at a time.
    stream.SendWriteSignalBatched();
}

// ---- Geometry jobs, skinning -------------------------------------------------------------------------

CLIENT_OP(ScheduleGeometryJobs, GeometryJobFunc function, const GeometryJobInstruction* instructions, uint32_t count)
{
    if (!ShouldWrite(c, GetGfxCommandPolicy(kGfxOp_ScheduleGeometryJobs)))
        return ScheduleGeometryJobsForwarded(*c.m_RealDevice, function, instructions, count);
    ThreadedStreamBuffer& stream = c.GetCurrentStream();
    WriteId(c, kGfxCmd_ScheduleGeometryJobs);
    WriteValue(stream, function);
    // The count comes before the instructions, because the reader needs it to know how many
    // follow. They are written with the client's buffer records in them; resolving happens here
    // only on the forwarded way.
    WriteValue<uint32_t>(stream, count);
    for (uint32_t i = 0; i < count; ++i)
        WriteValue(stream, instructions[i]);
    Publish(c);
}

CLIENT_OP(ScheduleDynamicVBOGeometryJobs, GeometryJobFunc function, const GeometryJobInstruction* instructions,
          uint32_t count, GfxPrimitiveType topology, DynamicVBOChunkHandle* chunk)
{
    if (!ShouldWrite(c, GetGfxCommandPolicy(kGfxOp_ScheduleDynamicVBOGeometryJobs)))
        return c.m_RealDevice->ScheduleDynamicVBOGeometryJobs(function, instructions, count, topology, chunk);
    // The chunk is named here and taken under that name on the worker, so that the caller's draw
    // of the chunk, which goes through this client's buffer, finds it there.
    DynamicVBOChunkHandle handle;
    if (chunk)
        handle = *chunk;
    // A handle that is still valid is kept, so that scheduling again fills the chunk under its old
    // name. A missing or outdated one gets a new name, which is handed back to the caller before
    // the command is written.
    if (!c.GetDynamicVBO().IsHandleValid(handle))
        c.GetDynamicVBO().InitChunkHandle(handle);
    if (chunk)
        *chunk = handle;
    ThreadedStreamBuffer& stream = c.GetCurrentStream();
    WriteId(c, kGfxCmd_ScheduleDynamicVBOGeometryJobs);
    WriteValue(stream, function);
    WriteValue<uint32_t>(stream, count);
    for (uint32_t i = 0; i < count; ++i)
        WriteValue(stream, instructions[i]);
    WriteValue<int32_t>(stream, topology);
    WriteValue(stream, handle);
    Publish(c);
}

CLIENT_OP(EndGeometryJob, uint32_t fence)
{
    HandleAllocator& fences = c.GetGeometryJobFences();
    // Zero means no fence. The slot number in the low bits is checked against the table before
    // IsValid looks the slot up, and IsValid turns away a fence that was already ended.
    if (fence == 0 || (fence & HandleAllocator::kIndexMask) >= fences.GetSlotCount() || !fences.IsValid(fence))
        return;
    // The handle is given back on the client at once, and just the slot number travels to the
    // worker. A second call with the same fence is stopped by the test above and writes nothing.
    fences.Free(fence);
    const uint32_t index = fence & HandleAllocator::kIndexMask;
    DISPATCH(EndGeometryJob, index);
}

CLIENT_OP(EndGeometryJobFrame)
{
    // Ends all fences of the frame together. A fence kept from before is no longer valid
    // afterwards, and EndGeometryJob ignores it.
    c.GetGeometryJobFences().FreeAll();
    DISPATCH(EndGeometryJobFrame);
}

CLIENT_OP(CreateGPUSkinningInfo)
{
    // The record stands in for the real object, and its address is what the caller holds as a
    // GPUSkinningInfo. It must not be passed to the real device without being resolved.
    ClientGPUSkinningInfo* record = QORVA_NEW(ClientGPUSkinningInfo, kMemGfxThread)();
    record->realInfo = nullptr;
    record->boneCount = 0;
    // Tests for a worker thread and not for serialization, so an unthreaded client that records a
    // display list still creates the object on the real device at once. The other skinning
    // operations use the same test and have to stay in step with this one.
    if (ShouldWrite(c, kPolicyTestThreaded))
    {
        WriteId(c, kGfxCmd_CreateGPUSkinningInfo);
        WriteValue(c.GetCurrentStream(), record);
        Publish(c);
    }
    else
        record->realInfo = c.m_RealDevice->CreateGPUSkinningInfo();
    return reinterpret_cast<GPUSkinningInfo*>(record);
}

CLIENT_OP(DeleteGPUSkinningInfo, GPUSkinningInfo* info)
{
    ClientGPUSkinningInfo* record = AsClientSkinning(info);
    if (record == nullptr || c.KeepForeignRelease(GfxDeviceClient::kForeignSkinningInfo, info))
        return;
    // As with buffers, a written delete leaves the record alone, because earlier commands may
    // still refer to it. The direct way deletes the real object, if there is one, and then the
    // record.
    if (ShouldWrite(c, kPolicyTestThreaded))
    {
        WriteId(c, kGfxCmd_DeleteGPUSkinningInfo);
        WriteValue(c.GetCurrentStream(), record);
        Publish(c);
        return;
    }
    if (record->realInfo)
        c.m_RealDevice->DeleteGPUSkinningInfo(record->realInfo);
    QORVA_DELETE(record, kMemGfxThread);
}

CLIENT_OP(UpdateSkinBonePoses, GPUSkinningInfo* info, int boneCount, const Matrix4x4f* poses)
{
    ClientGPUSkinningInfo* record = AsClientSkinning(info);
    if (record == nullptr)
        return;
    // Null poses or a negative count become 0 bones, and the record keeps that number. The command
    // is written all the same. At 64 bytes a matrix, 40 bones send 2560 bytes.
    const int count = poses && boneCount > 0 ? boneCount : 0;
    record->boneCount = count;
    if (!ShouldWrite(c, kPolicyTestThreaded))
        return c.m_RealDevice->UpdateSkinBonePoses(record->realInfo, count, poses);
    WriteId(c, kGfxCmd_UpdateSkinBonePoses);
    WriteValue(c.GetCurrentStream(), record);
    WriteValue<int32_t>(c.GetCurrentStream(), count);
    c.WriteBufferData(poses, count * sizeof(Matrix4x4f), false);
}

struct SkinOnGPUBlock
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
};

CLIENT_OP(SkinOnGPU, const VertexStreamSource* sourceStreams, GfxBuffer* destination, GPUSkinningInfo* info,
          GfxBuffer* boneBuffer, int vertexCount, int stride, int flags, bool lastThisFrame)
{
    // Only the first source stream takes part in skinning. A null array gives an empty source, so
    // the code below needs no test of its own.
    VertexStreamSource source = sourceStreams ? sourceStreams[0] : VertexStreamSource{nullptr, 0};
    if (!ShouldWrite(c, kPolicyTestThreaded))
    {
        GfxDevice& real = *c.m_RealDevice;
        VertexStreamSource realSource{gfxresolve::Resolve(real, source.buffer), source.stride};
        return real.SkinOnGPU(&realSource, gfxresolve::Resolve(real, destination), gfxresolve::Resolve(real, info),
                              gfxresolve::Resolve(real, boneBuffer), vertexCount, stride, flags, lastThisFrame);
    }
    // The members follow the order of SkinOnGPUBlock. All buffers in it are client records, and
    // the values are copied, so nothing of the caller's has to outlive the call.
    SkinOnGPUBlock block = {source.buffer, source.stride, destination, info, boneBuffer, vertexCount, stride, flags,
                            lastThisFrame};
    WriteId(c, kGfxCmd_SkinOnGPU);
    WriteValue(c.GetCurrentStream(), block);
    Publish(c);
}

// ---- Render targets and surfaces ---------------------------------------------------------------------

CLIENT_OP(SetRenderTargets, const GfxRenderTargetSetup& setup)
{
    // Keeps the count between 0 and kMaxSupportedRenderTargets, the size of the client's array.
    // The limited value is used for the tracking, for the real device and for the written copy
    // alike.
    const int count = setup.colorCount < 0 ? 0 : (setup.colorCount > kMaxSupportedRenderTargets ? kMaxSupportedRenderTargets : setup.colorCount);
    if (c.m_TrackSurfaceContents)
    {
        // Compares the old targets with the new ones, so it has to run before the loop below
        // overwrites the old. Going from colours A and B with depth D to colour A with depth D
        // marks B as switched away and leaves A and D as they are. A surface whose contents are
        // unknown stays unknown.
        for (int i = 0; i < c.m_ActiveColorCount; ++i)
        {
            ClientDeviceRenderSurface* old = c.m_ActiveColorSurfaces[i];
            if (old && (i >= count || setup.color[i] != old) && old->contentState != kSurfaceContentUnknown)
                old->contentState = kSurfaceContentSwitchedAway;
        }
        ClientDeviceRenderSurface* oldDepth = c.m_ActiveDepthSurface;
        if (oldDepth && setup.depth != oldDepth && oldDepth->contentState != kSurfaceContentUnknown)
            oldDepth->contentState = kSurfaceContentSwitchedAway;
    }
    // Slots from count onwards are set to null, so that GetActiveRenderColorSurface does not
    // return a target of an earlier setup.
    for (int i = 0; i < kMaxSupportedRenderTargets; ++i)
        c.m_ActiveColorSurfaces[i] = i < count ? AsClientSurface(setup.color[i]) : nullptr;
    c.m_ActiveDepthSurface = AsClientSurface(setup.depth);
    c.m_ActiveColorCount = count;
    c.m_ActiveCubemapFace = setup.cubemapFace;
    c.m_ActiveDepthSlice = setup.depthSlice;

    RenderSurfaceBase* color0 = count > 0 ? setup.color[0] : nullptr;
    // A back buffer is left out of the comparison. The error is just reported: the targets are set
    // regardless.
    if (color0 && !color0->backBuffer && setup.depth &&
        (color0->width != setup.depth->width || color0->height != setup.depth->height))
        ErrorString("Dimensions of color surface does not match dimensions of depth surface");

    if (!c.m_Serialize)
    {
        GfxDevice& real = *c.m_RealDevice;
        GfxRenderTargetSetup realSetup = setup;
        for (int i = 0; i < count; ++i)
        {
            // A surface that resolves to nothing is replaced by the real device's back buffer, for
            // the colours here and for depth below. A null colour slot within count thus means the
            // back buffer.
            RenderSurfaceBase* rs = gfxresolve::Resolve(real, setup.color[i]);
            realSetup.color[i] = rs ? rs : real.GetBackBufferColorSurface().object;
        }
        RenderSurfaceBase* depth = gfxresolve::Resolve(real, setup.depth);
        realSetup.depth = depth ? depth : real.GetBackBufferDepthSurface().object;
        realSetup.colorCount = count;
        return real.SetRenderTargets(realSetup);
    }
    // The copy carries the limited count together with the client's surface records. The fallback
    // to the back buffer is not applied on this side.
    GfxRenderTargetSetup copy = setup;
    copy.colorCount = count;
    WriteId(c, kGfxCmd_SetRenderTargets);
    WriteValue(c.GetCurrentStream(), copy);
    Publish(c);
}

CLIENT_OP(DiscardContents, RenderSurfaceHandle& handle)
{
    if (!handle.IsValid())
        return;
    // From here on the contents count as undefined. Unknown is also the state that
    // SetRenderTargets leaves alone when the surface is switched away.
    AsClientSurface(handle.object)->contentState = kSurfaceContentUnknown;
    if (!c.m_Serialize)
    {
        RenderSurfaceHandle real = gfxresolve::Resolve(*c.m_RealDevice, handle);
        return c.m_RealDevice->DiscardContents(real);
    }
    WriteId(c, kGfxCmd_DiscardContents);
    WriteValue(c.GetCurrentStream(), handle.object);
    Publish(c);
}

CLIENT_OP(MarkActiveSurfacesRestoreExpected)
{
    // Pure bookkeeping on the client: no command is written and the real device is not told.
    for (int i = 0; i < c.m_ActiveColorCount; ++i)
        if (c.m_ActiveColorSurfaces[i])
            c.m_ActiveColorSurfaces[i]->contentState = kSurfaceContentUnknown;
    if (c.m_ActiveDepthSurface)
        c.m_ActiveDepthSurface->contentState = kSurfaceContentUnknown;
}

CLIENT_OP(MarkSurfaceRestoreExpected, RenderSurfaceHandle handle)
{
    if (handle.object)
        AsClientSurface(handle.object)->contentState = kSurfaceContentUnknown;
}

CLIENT_OP(GetActiveRenderColorSurface, int index)
{
    return RenderSurfaceHandle(index >= 0 && index < kMaxSupportedRenderTargets ? c.m_ActiveColorSurfaces[index] : nullptr);
}
CLIENT_OP(GetActiveRenderDepthSurface) { return RenderSurfaceHandle(c.m_ActiveDepthSurface); }
CLIENT_OP(GetActiveRenderTargetCount) { return c.m_ActiveColorCount; }

CLIENT_OP(GetActiveRenderTargetWidth)
{
    ClientDeviceRenderSurface* rs = c.m_ActiveColorSurfaces[0];
    if (rs == nullptr)
        return 0;
    // A width of 0 means that the record holds no size of its own, as for a back buffer record
    // fresh from NewClientSurface. The real surface's width is used then, or 0 when there is no
    // real surface.
    return rs->width != 0 ? rs->width : (rs->realSurface ? rs->realSurface->width : 0);
}
CLIENT_OP(GetActiveRenderTargetHeight)
{
    ClientDeviceRenderSurface* rs = c.m_ActiveColorSurfaces[0];
    if (rs == nullptr)
        return 0;
    return rs->height != 0 ? rs->height : (rs->realSurface ? rs->realSurface->height : 0);
}

CLIENT_OP(SetBackBufferSurfaces, RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    DISPATCH(SetBackBufferSurfaces, color, depth);
    if (color && c.GetBackBufferColorSurface().object)
    {
        std::memcpy(c.GetBackBufferColorSurface().object, color, sizeof(ClientDeviceRenderSurface));
        // The copy above has overwritten the flag with that of the source. It is set again because
        // DestroyRenderSurface relies on it to leave the client's back buffer records alone.
        c.GetBackBufferColorSurface().object->backBuffer = true;
    }
    if (depth && c.GetBackBufferDepthSurface().object)
    {
        std::memcpy(c.GetBackBufferDepthSurface().object, depth, sizeof(ClientDeviceRenderSurface));
        c.GetBackBufferDepthSurface().object->backBuffer = true;
    }
}

CLIENT_OP(RenderSurfaceStructMemorySize, bool) { return int(sizeof(ClientDeviceRenderSurface)); }

CLIENT_OP(DestroyRenderSurface, RenderSurfaceHandle& handle)
{
    RenderSurfaceBase* surface = handle.object;
    // Back buffer records belong to the client and are freed in its destructor, so a request to
    // destroy one is ignored.
    if (surface == nullptr || surface->backBuffer)
        return;
    if (c.KeepForeignRelease(GfxDeviceClient::kForeignRenderSurface, surface))
    {
        // The surface is now queued for the client's own thread. The caller's handle is cleared at
        // once, so that it cannot use or release the surface a second time.
        handle.Reset();
        return;
    }
    c.GfxDevice::DestroyRenderSurface(handle);
}

CLIENT_OP(AllocRenderSurface, bool color)
{
    // The record is returned before the worker has seen the command. When serialized, realSurface
    // is still null at that point, and other operations have to send the record and not the real
    // surface.
    ClientDeviceRenderSurface* rs = NewClientSurface(color);
    if (c.m_Serialize)
    {
        WriteId(c, kGfxCmd_AllocRenderSurface);
        WriteValue(c.GetCurrentStream(), rs);
        WriteValue(c.GetCurrentStream(), color);
        Publish(c);
    }
    else
        rs->realSurface = c.m_RealDevice->AllocRenderSurface(color);
    return rs;
}

CLIENT_OP(DeallocRenderSurface, RenderSurfaceBase* surface)
{
    if (surface == nullptr)
        return;
    // The record must outlive the commands that name it, so it is not freed here when serialized.
    // On the direct way the real surface goes first, since its address is stored in the record.
    if (c.m_Serialize)
    {
        WriteId(c, kGfxCmd_DeallocRenderSurface);
        WriteValue(c.GetCurrentStream(), surface);
        Publish(c);
        return;
    }
    if (AsClientSurface(surface)->realSurface)
        c.m_RealDevice->DeallocRenderSurface(AsClientSurface(surface)->realSurface);
    QORVA_FREE(kMemGfxThread, surface);
}

template <int Op, class Format>
bool CreateSurfacePlatform(GfxDeviceClient& c, RenderSurfaceBase* surface, Format format)
{
    if (surface == nullptr)
        return false;
    // Shared by the colour and depth operations, which differ in the command and the type of
    // format. In this mode true means that the command was written: whether the real device could
    // create the surface is not reported to the caller.
    if (c.m_Serialize)
    {
        WriteId(c, GfxCommandOfOperation(Op));
        WriteValue(c.GetCurrentStream(), surface);
        WriteValue<uint32_t>(c.GetCurrentStream(), format);
        Publish(c);
        return true;
    }
    RenderSurfaceBase* real = AsClientSurface(surface)->realSurface;
    // The real device reads size, samples and the like from its own surface, so these must be
    // copied over before the create call.
    CopyCommonFields(real, surface);
    return (c.m_RealDevice->*GfxOpInfo<Op>::kMember)(real, format);
}

CLIENT_OP(CreateColorRenderSurfacePlatform, RenderSurfaceBase* surface, RenderTextureFormat format)
{
    return CreateSurfacePlatform<kGfxOp_CreateColorRenderSurfacePlatform>(c, surface, format);
}
CLIENT_OP(CreateDepthRenderSurfacePlatform, RenderSurfaceBase* surface, DepthBufferFormat format)
{
    return CreateSurfacePlatform<kGfxOp_CreateDepthRenderSurfacePlatform>(c, surface, format);
}

CLIENT_OP(CreateRenderSurfaceTexture, RenderSurfaceBase* surface, int flags)
{
    if (surface == nullptr)
        return;
    if (c.m_Serialize)
    {
        WriteId(c, kGfxCmd_CreateRenderSurfaceTexture);
        WriteValue(c.GetCurrentStream(), surface);
        WriteValue<uint32_t>(c.GetCurrentStream(), flags);
        Publish(c);
        return;
    }
    RenderSurfaceBase* real = AsClientSurface(surface)->realSurface;
    CopyCommonFields(real, surface);
    c.m_RealDevice->CreateRenderSurfaceTexture(real, flags);
}

CLIENT_OP(AliasRenderSurfacePlatform, RenderSurfaceBase* destination, RenderSurfaceBase* source)
{
    if (destination == nullptr || source == nullptr)
        return;
    ClientDeviceRenderSurface* dst = AsClientSurface(destination);
    const ClientDeviceRenderSurface* src = AsClientSurface(source);
    // Copies the common part alone, followed by value and contentState. The destination keeps its
    // own realSurface, since aliasing the real surfaces is the task of the command sent below.
    std::memcpy(static_cast<RenderSurfaceBase*>(dst), static_cast<const RenderSurfaceBase*>(src), sizeof(RenderSurfaceBase));
    dst->value = src->value;
    dst->contentState = src->contentState;
    DISPATCH(AliasRenderSurfacePlatform, destination, source);
}

// ---- Textures ----------------------------------------------------------------------------------------

struct UploadTexture2DBlock
{
    // Ten 32-bit values in a row, without gaps. The reader takes them in this order, so members
    // must not be moved here alone.
    int32_t texture, dim, dataSize, width, height, format, mipCount, uploadFlags, usage, colorSpace;
};

CLIENT_OP(UploadTexture2D, TextureID texture, TextureDimension dim, const uint8_t* data, int dataSize, int width,
          int height, TextureFormat format, int mipCount, uint32_t uploadFlags, TextureUsageMode usage,
          TextureColorSpace colorSpace)
{
    if (!ShouldWrite(c, kPolicyTestEither))
        return c.m_RealDevice->UploadTexture2D(texture, dim, data, dataSize, width, height, format, mipCount, uploadFlags,
                                               usage, colorSpace);
    // An upload must not run again at each call of a display list, so the recording is marked.
    // EndDisplayListRecording then runs it once and returns no list.
    c.MarkNotReplayable();
    // Null data or a negative size is written as 0 bytes, so the size in the block agrees with the
    // data that follows it.
    const int size = data && dataSize > 0 ? dataSize : 0;
    UploadTexture2DBlock block = {int32_t(texture), dim, size, width, height, format, mipCount, int32_t(uploadFlags),
                                  usage, colorSpace};
    WriteId(c, kGfxCmd_UploadTexture2D);
    WriteValue(c.GetCurrentStream(), block);
    c.WriteBufferData(data, size, (uploadFlags & 1) != 0);
}

CLIENT_OP(UploadTextureSubData2D, TextureID texture, const uint8_t* data, int dataSize, int mipLevel, int x, int y,
          int width, int height, TextureFormat format, TextureColorSpace colorSpace)
{
    if (!ShouldWrite(c, kPolicyTestEither))
        return c.m_RealDevice->UploadTextureSubData2D(texture, data, dataSize, mipLevel, x, y, width, height, format,
                                                      colorSpace);
    c.MarkNotReplayable();
    const int size = data && dataSize > 0 ? dataSize : 0;
    // The values are told apart by their place in the array alone. The order here is the format of
    // the command.
    const int32_t block[9] = {int32_t(texture), size, mipLevel, x, y, width, height, format, colorSpace};
    WriteId(c, kGfxCmd_UploadTextureSubData2D);
    WriteValue(c.GetCurrentStream(), block);
    c.WriteBufferData(data, size, false);
}

CLIENT_OP(UploadTextureCube, TextureID texture, const uint8_t* data, int dataSize, int faceDataSize, int size,
          TextureFormat format, int mipCount, uint32_t uploadFlags, TextureColorSpace colorSpace)
{
    if (!ShouldWrite(c, kPolicyTestEither))
        return c.m_RealDevice->UploadTextureCube(texture, data, dataSize, faceDataSize, size, format, mipCount,
                                                 uploadFlags, colorSpace);
    c.MarkNotReplayable();
    const int bytes = data && dataSize > 0 ? dataSize : 0;
    const int32_t block[8] = {int32_t(texture), bytes, faceDataSize, size, format, mipCount, int32_t(uploadFlags), colorSpace};
    WriteId(c, kGfxCmd_UploadTextureCube);
    WriteValue(c.GetCurrentStream(), block);
    c.WriteBufferData(data, bytes, (uploadFlags & 1) != 0);
}

CLIENT_OP(UploadTexture3D, TextureID texture, const uint8_t* data, int dataSize, int width, int height, int depth,
          TextureFormat format, int mipCount, uint32_t uploadFlags)
{
    if (!ShouldWrite(c, kPolicyTestEither))
        return c.m_RealDevice->UploadTexture3D(texture, data, dataSize, width, height, depth, format, mipCount, uploadFlags);
    c.MarkNotReplayable();
    const int bytes = data && dataSize > 0 ? dataSize : 0;
    const int32_t block[8] = {int32_t(texture), bytes, width, height, depth, format, mipCount, int32_t(uploadFlags)};
    WriteId(c, kGfxCmd_UploadTexture3D);
    WriteValue(c.GetCurrentStream(), block);
    c.WriteBufferData(data, bytes, (uploadFlags & 1) != 0);
}

struct UploadTexture2DArrayBlock
{
    // The two 64-bit values come first and eight 32-bit ones follow, which makes 48 bytes without
    // hidden padding. A negative elementSize is written as 0, since the field is unsigned.
    uint64_t texture;
    uint64_t elementSize;
    int32_t dataSize, width, height, depth, format, mipCount, uploadFlags, colorSpace;
};

CLIENT_OP(UploadTexture2DArray, TextureID texture, const uint8_t* data, int dataSize, int elementSize, int width,
          int height, int depth, TextureFormat format, int mipCount, uint32_t uploadFlags, TextureColorSpace colorSpace)
{
    if (!ShouldWrite(c, kPolicyTestEither))
        return c.m_RealDevice->UploadTexture2DArray(texture, data, dataSize, elementSize, width, height, depth, format,
                                                    mipCount, uploadFlags, colorSpace);
    c.MarkNotReplayable();
    const int bytes = data && dataSize > 0 ? dataSize : 0;
    UploadTexture2DArrayBlock block = {texture, uint64_t(elementSize > 0 ? elementSize : 0), bytes, width, height, depth,
                                       format, mipCount, int32_t(uploadFlags), colorSpace};
    WriteId(c, kGfxCmd_UploadTexture2DArray);
    WriteValue(c.GetCurrentStream(), block);
    c.WriteBufferData(data, bytes, (uploadFlags & 1) != 0);
}

CLIENT_OP(DeleteTexture, TextureID texture)
{
    // Foreign releases are stored as pointers, so the texture id is packed into one.
    // CarryOutForeignReleases turns it back into an id and calls this operation again.
    if (c.KeepForeignRelease(GfxDeviceClient::kForeignTexture, reinterpret_cast<void*>(uintptr_t(texture))))
        return;
    // The jobs of the current device are synchronised before the delete is written or forwarded.
    // That device can be another one than this client, hence the global query.
    if (GfxDevice* current = GetGfxDevice())
        current->SyncAsyncJobs();
    DISPATCH(DeleteTexture, texture);
}

struct CreateSparseTextureBlock
{
    int32_t texture, width, height, format, mipCount, colorSpace;
    SparseTextureInfo* result;
};

CLIENT_OP(CreateSparseTexture, TextureID texture, int width, int height, TextureFormat format, int mipCount,
          TextureColorSpace colorSpace)
{
    if (!c.m_Serialize)
        return c.m_RealDevice->CreateSparseTexture(texture, width, height, format, mipCount, colorSpace);
    c.MarkNotReplayable();
    SparseTextureInfo result = {};
    CreateSparseTextureBlock block = {int32_t(texture), width, height, format, mipCount, colorSpace, &result};
    WriteId(c, kGfxCmd_CreateSparseTexture);
    WriteValue(c.GetCurrentStream(), block);
    Publish(c);
    c.WaitForReplyUnlessRecording();
    return result;
}

CLIENT_OP(UploadSparseTextureTile, TextureID texture, int tileX, int tileY, int mip, const uint8_t* data, int dataSize,
          int rowPitch)
{
    if (!c.m_Serialize)
        return c.m_RealDevice->UploadSparseTextureTile(texture, tileX, tileY, mip, data, dataSize, rowPitch);
    c.MarkNotReplayable();
    const int size = data && dataSize > 0 ? dataSize : 0;
    const int32_t block[6] = {int32_t(texture), tileX, tileY, mip, size, rowPitch};
    WriteId(c, kGfxCmd_UploadSparseTextureTile);
    WriteValue(c.GetCurrentStream(), block);
    // Without data the command ends with the block, whose size field is 0, and has to be published
    // here.
    if (size)
        c.WriteBufferData(data, size, false);
    else
        Publish(c);
}

// ---- Frame, presentation, fences and ownership -------------------------------------------------------

CLIENT_OP(IsThreaded) { return c.m_Threaded ? true : (c.m_RealDevice ? c.m_RealDevice->IsThreaded() : false); }

CLIENT_OP(BeginFrame)
{
    // Releases queued by other threads go first, so they are written ahead of the commands of the
    // new frame.
    c.CarryOutForeignReleases();
    c.SetInsideFrame(true);
    if (c.m_Serialize)
    {
        // At most one present in flight, unless the VR runtime paces the frames itself.
        if (!VRDeviceControlsPresentation())
            c.WaitForPendingPresent();
        // Not published on its own: the worker sees it together with the next command that
        // publishes.
        WriteId(c, kGfxCmd_BeginFrame);
    }
    else
        c.m_RealDevice->BeginFrame();
    // Taken from the real device once per frame and kept, so GetBackBufferIndex gives the same
    // answer throughout the frame.
    if (c.m_RealDevice)
        c.m_BackBufferIndex = c.m_RealDevice->GetBackBufferIndex();
}

CLIENT_OP(EndFrame)
{
    c.CarryOutForeignReleases();
    // Ending a frame that was not begun does nothing, apart from carrying out the queued releases
    // above.
    if (!c.IsInsideFrame())
        return;
    c.SetInsideFrame(false);
    if (c.m_Serialize)
        WriteId(c, kGfxCmd_EndFrame);
    else
        c.m_RealDevice->EndFrame();
    // The declaration cache is shared by the clients and gets its chance to drop entries once per
    // frame.
    DeclarationCache().Flush();
}

void ResetBackBufferContent(GfxDeviceClient& c)
{
    // After a present or at the start of the frame statistics, the contents of the back buffer can
    // no longer be relied on. Its records are marked so, which also stops SetRenderTargets from
    // marking them as switched away.
    if (RenderSurfaceBase* color = c.GetBackBufferColorSurface().object)
        AsClientSurface(color)->contentState = kSurfaceContentUnknown;
    if (RenderSurfaceBase* depth = c.GetBackBufferDepthSurface().object)
        AsClientSurface(depth)->contentState = kSurfaceContentUnknown;
}

struct PresentFrameBlock
{
    uint8_t signal;
    uint8_t hasArgs;
    uint8_t unused[2];
    int32_t frame;
};

CLIENT_OP(PresentFrameToDisplays, const ChannelAssigns* channels)
{
    c.CarryOutForeignReleases();
    ResetBackBufferContent(c);
    if (!c.m_Serialize)
    {
        // The real device has two entry points, and null channels select the plain one. On the
        // written way a single command serves both, with hasArgs telling them apart.
        if (channels)
            return c.m_RealDevice->PresentFrameToDisplays(channels);
        return c.m_RealDevice->PresentFrame();
    }
    // Only a present that finds none pending asks for the signal, so the next frame waits for at
    // most one present; a present recorded into a display list never asks (nobody would wait).
    const bool wasPending = c.m_PresentPending;
    const bool signal = !wasPending && !c.IsRecording();
    if (signal)
        c.m_PresentPending = true;
    // The counter grows for recorded presents too, and its value travels in the command. If two
    // presents come without a BeginFrame between them, the first has signal 1 and the second 0, so
    // there is one signal for BeginFrame to wait for.
    ++c.m_PresentCounter;
    PresentFrameBlock block = {uint8_t(signal), uint8_t(channels != nullptr), {0, 0}, c.m_PresentCounter};
    WriteId(c, kGfxCmd_PresentFrame);
    WriteValue(c.GetCurrentStream(), block);
    if (channels)
        WriteValue(c.GetCurrentStream(), *channels);
    Publish(c);
}

CLIENT_OP(PresentFrame) { c.PresentFrameToDisplays(nullptr); }

CLIENT_OP(IsValidState) { return c.m_RealDevice ? c.m_RealDevice->IsValidState() : true; }

CLIENT_OP(HandleInvalidState)
{
    // A client without a real device reports a valid state and leaves here, so the calls below can
    // count on having one.
    if (c.IsValidState())
        return true;
    c.EndGeometryJobFrame();
    c.ReleaseBufferData(true);
    const GfxDeviceRenderer renderer = c.GetRenderer();
    if (renderer == 8 || renderer == 11 || renderer == 17)
        c.ReleaseBufferData(false);
    // The frame is closed before the device is recovered, as EndFrame clears the flag that would
    // tell about it later. It is opened again only when the recovery worked; otherwise the caller
    // is left outside a frame.
    const bool wasInsideFrame = c.IsInsideFrame();
    if (wasInsideFrame)
        c.EndFrame();
    // Recovery needs an answer and direct access, so the worker gives up the real device for the
    // length of this one call.
    c.AcquireThreadOwnership();
    const bool recovered = c.m_RealDevice->HandleInvalidState();
    c.ReleaseThreadOwnership();
    if (recovered && wasInsideFrame)
        c.BeginFrame();
    return recovered;
}

CLIENT_OP(ResetDynamicResources)
{
    c.ReleaseBufferData(true);
    // The global real device can be this client itself, and calling it then would come back here
    // without end.
    if (GfxDevice* real = GetRealGfxDevice())
        if (real != &c)
            real->ResetDynamicResources();
}

CLIENT_OP(InsertCPUFence)
{
    if (!c.m_Threaded)
        return 0u;
    // Fences go into the main stream even while a display list is being recorded. In the list the
    // fence would be passed at each call of it and not at this point.
    WriteValue<int32_t>(*c.GetMainStream(), kGfxCmd_InsertCPUFence);
    c.GetMainStream()->SendWriteSignal();
    // Fence numbers run from 1 to 0xffffffff and then start at 1 again. Zero is left out because
    // it means no fence, both here for an unthreaded client and in WaitOnCPUFence.
    c.m_LastCPUFence = c.m_LastCPUFence == 0xffffffffu ? 1u : c.m_LastCPUFence + 1;
    return c.m_LastCPUFence;
}

CLIENT_OP(GetNextCPUFence)
{
    // Tells which number the next InsertCPUFence will return without inserting anything, so both
    // must step over 0 in the same way.
    if (!c.m_Threaded)
        return 0u;
    return c.m_LastCPUFence == 0xffffffffu ? 1u : c.m_LastCPUFence + 1;
}

CLIENT_OP(WaitOnCPUFence, uint32_t fence)
{
    if (!c.m_Threaded || fence == 0)
        return;
    // The signed difference keeps working across the wrap. With the last fence at 3, asking for 5
    // gives 2 and is refused, as waiting for a fence not yet inserted would have no end. With the
    // last at 1 after a wrap, 0xffffffff gives -2 and counts as older.
    if (static_cast<int32_t>(fence - c.m_LastCPUFence) > 0)
    {
        ErrorString("CPU fence is invalid or very old!");
        return;
    }
    c.m_Worker->WaitForFence(fence);
}

CLIENT_OP(AcquireThreadOwnership)
{
    if (!c.m_Threaded)
        return;
    // Ownership is counted. Only the first call takes the device from the worker, and only the
    // matching last ReleaseThreadOwnership gives it back, so functions that take it for a moment
    // can be called by an owner.
    if (c.m_ThreadOwnershipCount++ > 0)
        return;
    ThreadedStreamBuffer& stream = *c.GetMainStream();
    WriteValue<int32_t>(stream, kGfxCmd_ReleaseThreadOwnership);
    stream.SendWriteSignal();
    // The worker must have let go of the device before this thread touches it. Its reply also
    // means that the commands written before are done.
    if (!c.m_JobClient)
        c.WaitForWorkerReply();
    c.m_RealDevice->AcquireThreadOwnership();
    SetRealGfxDeviceThread();
    // Set last: from now on operations that test it go to the real device, which had to be this
    // thread's first.
    c.m_Serialize = false;
}

CLIENT_OP(ReleaseThreadOwnership)
{
    if (!c.m_Threaded || c.m_ThreadOwnershipCount == 0)
        return;
    // An inner release just lowers the count. For the sequence acquire, acquire, release, release
    // the device goes back with the fourth call.
    if (--c.m_ThreadOwnershipCount > 0)
        return;
    // This thread gives up the device before the worker is told to take it; in the other order
    // both would hold it for a moment. m_Serialize is set again so that later calls are written
    // behind the command that returns the device.
    c.m_RealDevice->ReleaseThreadOwnership();
    c.m_Serialize = true;
    ThreadedStreamBuffer& stream = *c.GetMainStream();
    WriteValue<int32_t>(stream, kGfxCmd_AcquireThreadOwnership);
    stream.SendWriteSignal();
    if (!c.m_JobClient)
        c.WaitForWorkerReply();
}

// ---- Immediate mode, display lists, read-back --------------------------------------------------------

CLIENT_OP(ImmediateBegin, GfxPrimitiveType type, const ChannelAssigns* channels)
{
    if (!c.m_Serialize)
        return c.m_RealDevice->ImmediateBegin(type, channels);
    const int32_t block[2] = {type, channels != nullptr};
    WriteId(c, kGfxCmd_ImmediateBegin);
    WriteValue(c.GetCurrentStream(), block);
    if (channels)
        WriteValue(c.GetCurrentStream(), *channels);
    Publish(c);
}

CLIENT_OP(ImmediateEnd)
{
    // An immediate draw changes the contents of the bound targets like any other draw. The
    // tracking is done here, when the primitive is complete.
    c.BeforeDrawCall();
    DISPATCH(ImmediateEnd);
}

CLIENT_OP(BeginDisplayListRecording)
{
    // One recording level only: a nested begin is refused and the outer recording goes on.
    if (c.m_RecordingLevel != 0)
    {
        ErrorString("Display list recording is already in progress");
        return false;
    }
    GfxRecordingState& previous = *c.m_CurrentState;
    c.m_RecordingLevel = 1;
    GfxRecordingState& state = c.m_States[1];
    // The recording starts with the active stages of the surrounding state, so IsShaderActive
    // keeps its answer until shaders are set in the list. shadersSet starts as false, since the
    // list itself has set none so far.
    std::memcpy(state.activeStages, previous.activeStages, sizeof(state.activeStages));
    state.shadersSet = false;
    state.stencilRefBits = 0;
    c.m_CurrentState = &state;
    c.m_IsRecordingDisplayList = true;
    // Turned on for an unthreaded client as well: operations that test it would otherwise go to
    // the real device and be absent from the list.
    c.m_Serialize = true;
    // From here the current stream is the growable one. Commands meant for the worker now, such as
    // fences and ownership, therefore ask for the main stream by name.
    c.m_CurrentStream = state.stream;
    return true;
}

CLIENT_OP(EndDisplayListRecording, GfxDisplayList** outList, const ShaderPropertySheet* properties)
{
    if (c.m_RecordingLevel == 0)
    {
        if (outList)
            *outList = nullptr;
        return false;
    }
    GfxRecordingState& state = c.m_States[1];
    // The closing command tells a reader of the list where to stop, and has to be in the buffer
    // before the list is made from it.
    WriteValue<int32_t>(*state.stream, kGfxCmd_DisplayListEnd);
    // The list is built from the stream's bytes and the recording state before both are reset
    // below, so its constructor is the last chance to take over the patches and flags.
    GfxDisplayList* list = QORVA_NEW(GfxDisplayList, kMemGfxDevice)(state.stream->GetBuffer(),
                                                                     state.stream->GetCurrentSize(), state);
    // Read before the flag is cleared for the next recording. It decides below whether the caller
    // gets a list.
    const bool replayable = !state.notReplayable;
    state.notReplayable = false;
    state.shadersSet = false;
    std::memset(state.activeStages, 0, sizeof(state.activeStages));
    state.stencilRefBits = 0;
    state.patches.Clear();
    state.stream->ResetGrowable();
    c.m_RecordingLevel = 0;
    c.m_IsRecordingDisplayList = false;
    // Back to the value from outside a recording: on for a threaded client whose worker holds the
    // device, off for an unthreaded one or while the caller owns the device.
    c.m_Serialize = c.m_Threaded && c.m_ThreadOwnershipCount == 0;
    c.m_CurrentState = &c.m_States[0];
    c.m_CurrentStream = c.m_States[0].stream;
    // Recording has carried nothing out so far; this call makes the recorded commands take effect.
    // It comes after state and stream were switched back, as it would otherwise run as part of the
    // recording itself.
    list->Call(properties);
    if (!replayable)
    {
        list->Release();
        list = nullptr;
    }
    // A caller that passes no place for the list still gets the commands run once. The list is
    // then released here, since no one else holds it.
    if (outList)
        *outList = list;
    else if (list)
        list->Release();
    return replayable;
}

struct CaptureScreenshotBlock
{
    int32_t left, bottom, width, height;
    uint8_t* pixels;
    bool* result;
};

CLIENT_OP(CaptureScreenshot, int left, int bottom, int width, int height, uint8_t* rgba32)
{
    // The pixels are needed at once, which a recorded command cannot give. Here the real device is
    // asked only by an unthreaded client; a threaded one gets false while it records or owns the
    // device.
    if (!c.m_Serialize || c.IsRecording())
        return c.m_RealDevice && !c.m_Threaded ? c.m_RealDevice->CaptureScreenshot(left, bottom, width, height, rgba32) : false;
    // The worker writes through the addresses of this local variable and of the caller's pixels,
    // so the function must not return before the reply.
    bool result = false;
    CaptureScreenshotBlock block = {left, bottom, width, height, rgba32, &result};
    WriteId(c, kGfxCmd_CaptureScreenshot);
    WriteValue(c.GetCurrentStream(), block);
    Publish(c);
    c.WaitForWorkerReply();
    return result;
}

struct ReadbackImageBlock
{
    ImageReference* image;
    int32_t left, bottom, width, height, destX, destY;
    bool* result;
};

CLIENT_OP(ReadbackImage, ImageReference& image, int left, int bottom, int width, int height, int destX, int destY)
{
    if (!c.m_Serialize || c.IsRecording())
        return c.m_RealDevice && !c.m_Threaded ? c.m_RealDevice->ReadbackImage(image, left, bottom, width, height, destX, destY)
                                               : false;
    // Works like CaptureScreenshot: the block holds the addresses of the image and of this
    // variable, and the wait below keeps both alive until the worker is done.
    bool result = false;
    ReadbackImageBlock block = {&image, left, bottom, width, height, destX, destY, &result};
    WriteId(c, kGfxCmd_ReadbackImage);
    WriteValue(c.GetCurrentStream(), block);
    Publish(c);
    c.WaitForWorkerReply();
    return result;
}

// ---- Draw hooks, contexts, statistics ----------------------------------------------------------------

CLIENT_OP(BeforeDrawCall)
{
    // Does nothing unless tracking is on, as it is called for each draw. All bound targets count
    // as rendered afterwards, whichever of them the draw really writes.
    if (!c.m_TrackSurfaceContents)
        return;
    for (int i = 0; i < c.m_ActiveColorCount; ++i)
        if (c.m_ActiveColorSurfaces[i])
            c.m_ActiveColorSurfaces[i]->contentState = kSurfaceContentRendered;
    if (c.m_ActiveDepthSurface)
        c.m_ActiveDepthSurface->contentState = kSurfaceContentRendered;
}

CLIENT_OP(SetActiveContext, void* context)
{
    if (!c.m_Serialize || c.IsRecording())
    {
        if (c.m_Serialize)
            return;  // a context change needs the answer at once and cannot be recorded
        c.m_RealDevice->SetActiveContext(context);
        // A new context can come with other back buffers. The client's two records stay the same
        // and are pointed at the new real surfaces, so handles held by callers keep working.
        AsClientSurface(c.GetBackBufferColorSurface().object)->realSurface = c.m_RealDevice->GetBackBufferColorSurface().object;
        AsClientSurface(c.GetBackBufferDepthSurface().object)->realSurface = c.m_RealDevice->GetBackBufferDepthSurface().object;
        return;
    }
    // The two back buffer records travel along with the context, and the wait makes sure that the
    // switch is over before the caller goes on.
    WriteId(c, kGfxCmd_SetActiveContext);
    WriteValue(c.GetCurrentStream(), context);
    WriteValue(c.GetCurrentStream(), c.GetBackBufferColorSurface().object);
    WriteValue(c.GetCurrentStream(), c.GetBackBufferDepthSurface().object);
    Publish(c);
    c.WaitForWorkerReply();
}

CLIENT_OP(ResetFrameStats)
{
    c.GfxDevice::ResetFrameStats();
    DISPATCH(ResetFrameStats);
}

CLIENT_OP(BeginFrameStats)
{
    ResetBackBufferContent(c);
    c.GfxDevice::BeginFrameStats();
    if (c.m_Serialize)
    {
        // Reset at the start so that the value read in EndFrameStats covers this frame alone.
        c.GetCurrentStream().ResetWriterWaitTime();
        WriteId(c, kGfxCmd_BeginFrameStats);
    }
    else
        c.m_RealDevice->BeginFrameStats();
}

CLIENT_OP(EndFrameStats)
{
    c.GfxDevice::EndFrameStats();
    if (c.m_Serialize)
    {
        // Time spent waiting for the stream is taken out of the client's own time: 12 units
        // measured with 3 of them spent waiting leave 9.
        c.GetFrameStats().accumulatedTime -= static_cast<float>(c.GetCurrentStream().GetWriterWaitTime());
        WriteId(c, kGfxCmd_EndFrameStats);
    }
    else
        c.m_RealDevice->EndFrameStats();
}

CLIENT_OP(SynchronizeStats)
{
    if (!c.m_Threaded)
    {
        if (c.m_RealDevice)
            c.GetFrameStats().CopyDrawStatsFrom(c.m_RealDevice->GetFrameStats());
        return;
    }
    // Takes the worker's numbers as they stand and then writes the command, without waiting for a
    // reply. The numbers can therefore be behind the commands still in the stream.
    c.m_Worker->GetFrameStats(c.GetFrameStats());
    WriteId(c, kGfxCmd_SynchronizeStats);
}

CLIENT_OP(WakeWorker)
{
    if (c.m_Threaded)
        c.GetMainStream()->WakeReader();
}

CLIENT_OP(GetNativeGfxDevice)
{
    if (c.m_RealDevice == nullptr)
        return static_cast<void*>(nullptr);
    // The query is made on the real device directly, so the worker has to let go of it for that
    // time. For a caller that already has ownership this merely raises and lowers the count.
    c.AcquireThreadOwnership();
    void* native = c.m_RealDevice->GetNativeGfxDevice();
    c.ReleaseThreadOwnership();
    return native;
}

CLIENT_OP(GetNativeTexturePointer, TextureID texture)
{
    if (c.m_RealDevice == nullptr)
        return intptr_t(0);
    c.AcquireThreadOwnership();
    const intptr_t native = c.m_RealDevice->GetNativeTexturePointer(texture);
    c.ReleaseThreadOwnership();
    return native;
}

CLIENT_OP(GetNativeRenderBufferPointer, RenderSurfaceBase* surface)
{
    // Returns what the record holds at the moment, without waiting. For a surface whose create
    // command the worker has not reached, that is null.
    return surface ? static_cast<void*>(AsClientSurface(surface)->realSurface) : nullptr;
}

// ---- Compute -----------------------------------------------------------------------------------------

CLIENT_OP(SetComputeBufferData, ComputeBufferID id, const void* data, uint64_t size)
{
    if (!c.m_Serialize)
        return c.m_RealDevice->SetComputeBufferData(id, data, size);
    c.MarkNotReplayable();
    const uint32_t bytes = data ? static_cast<uint32_t>(size) : 0;
    WriteId(c, kGfxCmd_SetComputeBufferData);
    WriteValue<int32_t>(c.GetCurrentStream(), id);
    WriteValue<uint64_t>(c.GetCurrentStream(), bytes);
    // Always streamed, also into a display list, whose reader takes it the same way.
    c.GetCurrentStream().WriteStreamingData(data, bytes, 4, gfxstream::kStreamingChunkSize);
}

CLIENT_OP(GetComputeBufferData, ComputeBufferID id, void* destination, uint64_t size)
{
    if (!c.m_Serialize || c.IsRecording())
        return c.m_RealDevice && !c.m_Threaded ? c.m_RealDevice->GetComputeBufferData(id, destination, size) : void();
    // The result is written straight into the caller's memory, so the address is sent and the
    // function waits for the reply.
    WriteId(c, kGfxCmd_GetComputeBufferData);
    WriteValue<int32_t>(c.GetCurrentStream(), id);
    WriteValue<uint64_t>(c.GetCurrentStream(), size);
    WriteValue(c.GetCurrentStream(), destination);
    Publish(c);
    c.WaitForWorkerReply();
}

CLIENT_OP(SetRandomWriteTargetTexture, int index, TextureID texture)
{
    // A single flag for textures and buffers together; only ClearRandomWriteTargets resets it. It
    // says that a target was set since then, not how many.
    c.m_RandomWriteTargets = 1;
    DISPATCH(SetRandomWriteTargetTexture, index, texture);
}
CLIENT_OP(SetRandomWriteTargetBuffer, int index, ComputeBufferID buffer)
{
    c.m_RandomWriteTargets = 1;
    DISPATCH(SetRandomWriteTargetBuffer, index, buffer);
}
CLIENT_OP(ClearRandomWriteTargets)
{
    c.m_RandomWriteTargets = 0;
    DISPATCH(ClearRandomWriteTargets);
}
CLIENT_OP(HasActiveRandomWriteTargets)
{
    // Without compute shader support the answer is false, even when a target was set on the
    // client.
    return GetGraphicsCapabilities().hasComputeShaders ? c.m_RandomWriteTargets != 0 : false;
}

CLIENT_OP(CreateComputeProgram, const uint8_t* code, uint64_t size)
{
    // The cell is the lasting identity of the program. The caller's handle points to it from the
    // start, and realHandle is set here only on the direct way.
    ClientComputeProgram* cell = QORVA_NEW(ClientComputeProgram, kMemGfxThread)();
    ComputeProgramHandle handle;
    handle.object = cell;
    if (!c.m_Serialize)
    {
        cell->realHandle = c.m_RealDevice->CreateComputeProgram(code, size);
        return handle;
    }
    c.MarkNotReplayable();
    const uint32_t bytes = code ? static_cast<uint32_t>(size) : 0;
    WriteId(c, kGfxCmd_CreateComputeProgram);
    WriteValue(c.GetCurrentStream(), cell);
    WriteValue<uint64_t>(c.GetCurrentStream(), bytes);
    // The code is copied into the stream in chunks after its size, so the caller may free it after
    // the call. Null code is sent as 0 bytes.
    c.GetCurrentStream().WriteStreamingData(code, bytes, 4, gfxstream::kStreamingChunkSize);
    return handle;
}

CLIENT_OP(DestroyComputeProgram, ComputeProgramHandle& handle)
{
    ClientComputeProgram* cell = static_cast<ClientComputeProgram*>(handle.object);
    if (cell == nullptr)
        return;
    // The caller's handle is cleared in both modes, so destroying it again does nothing. The cell
    // itself is deleted here only on the direct way, since commands in the stream may still name
    // it.
    handle.object = nullptr;
    if (c.m_Serialize)
    {
        WriteId(c, kGfxCmd_DestroyComputeProgram);
        WriteValue(c.GetCurrentStream(), cell);
        return;
    }
    c.m_RealDevice->DestroyComputeProgram(cell->realHandle);
    QORVA_DELETE(cell, kMemGfxThread);
}

struct ResolveComputeBlock
{
    ClientComputeProgram* cell;
    ComputeShaderKernel* kernel;
    ComputeShaderConstantBuffers* constantBuffers;
    ComputeShaderParameters* parameters;
    uint64_t preResolved;
};

CLIENT_OP(ResolveComputeProgramResources, ComputeProgramHandle handle, ComputeShaderKernel& kernel,
          ComputeShaderConstantBuffers& constantBuffers, ComputeShaderParameters& parameters, bool preResolved)
{
    ClientComputeProgram* cell = static_cast<ClientComputeProgram*>(handle.object);
    if (cell == nullptr)
        return;
    // The kernel and the other arguments are filled in for the caller, so the command cannot be
    // put into a list. Only an unthreaded client can ask the real device here.
    if (!c.m_Serialize || c.IsRecording())
    {
        if (!c.m_Threaded)
            c.m_RealDevice->ResolveComputeProgramResources(cell->realHandle, kernel, constantBuffers, parameters, preResolved);
        return;
    }
    // Holds addresses of the caller's objects instead of copies, since the worker writes its
    // results into them. They have to stay alive until the wait below is over.
    ResolveComputeBlock block = {cell, &kernel, &constantBuffers, &parameters, preResolved};
    WriteId(c, kGfxCmd_ResolveComputeProgramResources);
    WriteValue(c.GetCurrentStream(), block);
    Publish(c);
    c.WaitForWorkerReply();
}

// A kernel value outside the constant buffers (a loose uniform of a GL program): its bytes travel with
// the command, since the caller's storage is gone by the time the worker runs it.
CLIENT_OP(SetComputeProgramUniform, ComputeProgramHandle handle, const ComputeShaderParameter& parameter, uint64_t size,
          const void* data)
{
    ClientComputeProgram* cell = static_cast<ClientComputeProgram*>(handle.object);
    if (cell == nullptr)
        return;
    if (!c.m_Serialize)
        return c.m_RealDevice->SetComputeProgramUniform(cell->realHandle, parameter, size, data);
    const uint32_t bytes = data ? static_cast<uint32_t>(size) : 0;
    ThreadedStreamBuffer& stream = c.GetCurrentStream();
    WriteId(c, kGfxCmd_SetComputeProgramUniform);
    WriteValue(stream, cell);
    WriteValue<int32_t>(stream, parameter.name.index);
    WriteValue<int32_t>(stream, parameter.location);
    WriteValue<int32_t>(stream, parameter.type);
    WriteValue<int32_t>(stream, parameter.arraySize);
    WriteValue<int32_t>(stream, parameter.rowCount);
    WriteValue<int32_t>(stream, parameter.colCount);
    WriteValue<uint64_t>(stream, bytes);
    stream.WriteStreamingData(data, bytes, 4, gfxstream::kStreamingChunkSize);
}

constexpr uint32_t kMaxComputeConstantBuffers = 16;

CLIENT_OP(CreateComputeConstantBuffers, uint32_t count, const uint32_t* sizes, ConstantBufferHandle* outHandles)
{
    // The limit keeps the fixed arrays here from overflowing. The limited count is what the real
    // device or the stream gets, and handles beyond it are not touched.
    const uint32_t n = count < kMaxComputeConstantBuffers ? count : kMaxComputeConstantBuffers;
    ClientConstantBuffer* records[kMaxComputeConstantBuffers];
    for (uint32_t i = 0; i < n; ++i)
    {
        records[i] = QORVA_NEW(ClientConstantBuffer, kMemGfxThread)();
        records[i]->size = sizes[i];
        outHandles[i].object = records[i];
    }
    if (!c.m_Serialize)
    {
        ConstantBufferHandle real[kMaxComputeConstantBuffers];
        c.m_RealDevice->CreateComputeConstantBuffers(n, sizes, real);
        for (uint32_t i = 0; i < n; ++i)
            records[i]->realHandle = real[i];
        return;
    }
    WriteId(c, kGfxCmd_CreateComputeConstantBuffers);
    WriteValue<uint32_t>(c.GetCurrentStream(), n);
    for (uint32_t i = 0; i < n; ++i)
        WriteValue(c.GetCurrentStream(), records[i]);
}

CLIENT_OP(DestroyComputeConstantBuffers, uint32_t count, ConstantBufferHandle* handles)
{
    const uint32_t n = count < kMaxComputeConstantBuffers ? count : kMaxComputeConstantBuffers;
    if (!c.m_Serialize)
    {
        ConstantBufferHandle real[kMaxComputeConstantBuffers];
        for (uint32_t i = 0; i < n; ++i)
        {
            ClientConstantBuffer* record = static_cast<ClientConstantBuffer*>(handles[i].object);
            // The real handle is read before the record is deleted. An empty entry becomes an
            // empty real handle and keeps its place, so the count still fits.
            real[i] = record ? record->realHandle : ConstantBufferHandle();
            if (record)
                QORVA_DELETE(record, kMemGfxThread);
            handles[i].object = nullptr;
        }
        return c.m_RealDevice->DestroyComputeConstantBuffers(n, real);
    }
    WriteId(c, kGfxCmd_DestroyComputeConstantBuffers);
    WriteValue<uint32_t>(c.GetCurrentStream(), n);
    for (uint32_t i = 0; i < n; ++i)
    {
        // The record travels in the command and the caller's handle is cleared. The client must
        // not use the record from here on.
        WriteValue(c.GetCurrentStream(), handles[i].object);
        handles[i].object = nullptr;
    }
}

CLIENT_OP(DestroyComputeBuffer, ComputeBufferID id)
{
    if (id == 0)
        return;
    DISPATCH(DestroyComputeBuffer, id);
}

struct ComputeConstantBufferEntry
{
    ClientConstantBuffer* record;
    uint32_t size;
    uint32_t offset;
    int32_t bindPoint;
    uint32_t padding;
};

CLIENT_OP(UpdateComputeConstantBuffers, uint32_t count, const ConstantBufferHandle* handles, uint32_t dirtyMask,
          const uint8_t* data, const uint32_t* sizes, const uint32_t* offsets, const int* bindPoints)
{
    if (count == 0)
        return;
    const uint32_t n = count < kMaxComputeConstantBuffers ? count : kMaxComputeConstantBuffers;
    // The buffers share one data block, whose length is the highest end of any of them. Sizes 64
    // and 32 at offsets 0 and 256 need 288 bytes. The sum is made in 64 bits, so a large offset
    // cannot wrap round to a small one.
    uint64_t dataSize = 0;
    for (uint32_t i = 0; i < n; ++i)
        if (offsets[i] + uint64_t(sizes[i]) > dataSize)
            dataSize = offsets[i] + uint64_t(sizes[i]);
    if (!c.m_Serialize)
    {
        ConstantBufferHandle real[kMaxComputeConstantBuffers];
        // The real device gets its own handles in the same order, as dirtyMask, sizes, offsets and
        // bindPoints are matched to them by index.
        for (uint32_t i = 0; i < n; ++i)
            real[i] = handles[i].object ? static_cast<ClientConstantBuffer*>(handles[i].object)->realHandle : ConstantBufferHandle();
        return c.m_RealDevice->UpdateComputeConstantBuffers(n, real, dirtyMask, data, sizes, offsets, bindPoints);
    }
    WriteId(c, kGfxCmd_UpdateComputeConstantBuffers);
    WriteValue<uint32_t>(c.GetCurrentStream(), n);
    WriteValue<uint32_t>(c.GetCurrentStream(), dirtyMask);
    for (uint32_t i = 0; i < n; ++i)
        WriteValue(c.GetCurrentStream(), ComputeConstantBufferEntry{static_cast<ClientConstantBuffer*>(handles[i].object),
                                                                    sizes[i], offsets[i], bindPoints[i], 0});
    // The size is written ahead of the data and is 0 when there is none. The same condition has to
    // be used in both places, or the reader would expect bytes that do not come.
    WriteValue<uint64_t>(c.GetCurrentStream(), data ? dataSize : 0);
    c.GetCurrentStream().WriteStreamingData(data, data ? static_cast<uint32_t>(dataSize) : 0, 4, gfxstream::kStreamingChunkSize);
}

template <class T>
void WriteCountedList(ThreadedStreamBuffer& stream, uint32_t count, const T* a, const T* b = nullptr)
{
    // With two arrays the values alternate: for a count of 2 the stream holds 2, a0, b0, a1, b1.
    // Without b it holds 2, a0, a1. The stream does not say which form was used, so the reader
    // must know it for each list.
    WriteValue<uint32_t>(stream, count);
    for (uint32_t i = 0; i < count; ++i)
    {
        WriteValue(stream, a[i]);
        if (b)
            WriteValue(stream, b[i]);
    }
}

CLIENT_OP(UpdateComputeResources, uint32_t textureCount, const TextureID* textures, const int* textureBindPoints,
          uint32_t samplerCount, const uint32_t* samplers, uint32_t inputBufferCount, const ComputeBufferID* inputBuffers,
          const int* inputBindPoints, uint32_t outputBufferCount, const ComputeBufferID* outputBuffers,
          const uint32_t* outputBindPointsAndCounterModes)
{
    if (!c.m_Serialize)
        return c.m_RealDevice->UpdateComputeResources(textureCount, textures, textureBindPoints, samplerCount, samplers,
                                                      inputBufferCount, inputBuffers, inputBindPoints, outputBufferCount,
                                                      outputBuffers, outputBindPointsAndCounterModes);
    ThreadedStreamBuffer& stream = c.GetCurrentStream();
    WriteId(c, kGfxCmd_UpdateComputeResources);
    // The four lists follow each other in a fixed order. A null array is written as an empty list
    // with count 0, so that the reader still finds all four.
    WriteCountedList<int32_t>(stream, textures ? textureCount : 0, reinterpret_cast<const int32_t*>(textures), textureBindPoints);
    WriteCountedList<uint32_t>(stream, samplers ? samplerCount : 0, samplers);
    WriteCountedList<int32_t>(stream, inputBuffers ? inputBufferCount : 0, reinterpret_cast<const int32_t*>(inputBuffers),
                              inputBindPoints);
    WriteCountedList<uint32_t>(stream, outputBuffers ? outputBufferCount : 0, outputBuffers, outputBindPointsAndCounterModes);
}

CLIENT_OP(SetComputeProgram, ComputeProgramHandle handle)
{
    // An empty handle writes nothing, so the program set before stays in place.
    if (handle.object)
        DISPATCH(SetComputeProgram, handle);
}
CLIENT_OP(DispatchComputeProgram, ComputeProgramHandle handle, uint32_t x, uint32_t y, uint32_t z)
{
    if (handle.object)
        DISPATCH(DispatchComputeProgram, handle, x, y, z);
}
CLIENT_OP(DispatchComputeProgramIndirect, ComputeProgramHandle handle, ComputeBufferID arguments, uint32_t offset)
{
    if (handle.object)
        DISPATCH(DispatchComputeProgramIndirect, handle, arguments, offset);
}

// ---- Displays and asynchronous work ------------------------------------------------------------------

CLIENT_OP(SetSinglePassStereo, SinglePassStereo mode)
{
    // Setting the mode it already has sends no command.
    if (mode == c.m_SinglePassStereo)
        return;
    c.m_SinglePassStereo = mode;
    DISPATCH(SetSinglePassStereo, mode);
}

CLIENT_OP(GetBackBufferIndex) { return c.m_BackBufferIndex; }
CLIENT_OP(ActivateDisplay, int) { return false; }
CLIENT_OP(SetActiveDisplay, int display)
{
    if (!c.m_Serialize)
        return c.m_RealDevice->SetActiveDisplay(display);
    WriteId(c, kGfxCmd_SetActiveDisplay);
    WriteValue<int32_t>(c.GetCurrentStream(), display);
    Publish(c);
    // True says that the command was written. The real device's own answer reaches the caller only
    // on the direct way.
    return true;
}
CLIENT_OP(DefersAsyncJobSync) { return false; }

CLIENT_OP(CopyContextDataFrom, const GfxDevice& other)
{
    // Copying from itself would clear the active targets below for nothing.
    if (&other == &c)
        return;
    c.GfxDevice::CopyContextDataFrom(other);
    // The active surfaces are not taken over but forgotten, so the target queries return null and
    // 0 until SetRenderTargets is called.
    c.m_ActiveColorCount = 0;
    for (ClientDeviceRenderSurface*& rs : c.m_ActiveColorSurfaces)
        rs = nullptr;
    c.m_ActiveDepthSurface = nullptr;
    // The other device need not be a client. The sRGB flag is copied only when it is, since it is
    // the client that keeps this copy.
    if (const GfxDeviceClient* client = dynamic_cast<const GfxDeviceClient*>(&other))
        c.m_SRGBWrite = client->m_SRGBWrite;
}

CLIENT_OP(ExecuteAsync, int count, GfxAsyncCommandFunc function, GfxAsyncCommand** commands, ThreadSharedObject* userData,
          GfxJobDependency dependency)
{
    ExecuteAsyncOnClient(c, count, function, commands, userData, dependency);
}

CLIENT_OP(CreateDynamicVBO) { return QORVA_NEW(ThreadedDynamicVBO, kMemGfxDevice)(c); }

}  // namespace

// ---- The client ----------------------------------------------------------------------------------------

void GfxPatchTables::Clear()
{
    // The totals count the elements in the tables and must go back to 0 with them; otherwise the
    // next recording would start with the numbers of the last.
    for (auto& table : values)
        table.clear();
    textures.clear();
    integers.clear();
    for (uint32_t& total : valueTotals)
        total = 0;
}

GfxDeviceClient::GfxDeviceClient(bool threaded, uint32_t flags)
    : m_Flags(flags)
    , m_Worker(nullptr)
    , m_RealDevice(nullptr)
    , m_Threaded(threaded)
    , m_Serialize(threaded)
    , m_RecordingLevel(0)
    , m_CurrentStream(nullptr)
    , m_Viewport()
    , m_ScissorRect()
    , m_ScissorState(-1)
    , m_ActiveDepthSurface(nullptr)
    , m_ActiveColorCount(1)
    , m_RandomWriteTargets(0)
    , m_ThreadOwnershipCount(0)
    , m_LastCPUFence(0)
    , m_BackBufferIndex(0)
    , m_PresentCounter(0)
    , m_PresentPending(false)
    , m_Wireframe(false)
    , m_SRGBWrite(false)
    , m_JobClient((flags & kGfxCreateJobClient) != 0)
    , m_TrackSurfaceContents(false)
    , m_InBaseUpdate(false)
    , m_ThreadedDynamicVBO(nullptr)
    , m_OwnerThread(Thread::GetCurrentThreadID())
    , m_ForeignReleases(kMemGfxThread)
    , m_ForeignReleasesPending(false)
{
    m_StereoViewports[0] = m_StereoViewports[1] = RectInt();
    for (ClientDeviceRenderSurface*& rs : m_ActiveColorSurfaces)
        rs = nullptr;
    m_ActiveCubemapFace = -1;
    m_ActiveDepthSlice = 0;
    if (threaded)
    {
        // Only a threaded client has a main stream. For an unthreaded one m_CurrentStream is null
        // outside a recording, which works because m_Serialize is then false and operations that
        // test it go to the real device.
        m_States[0].stream = QORVA_NEW(ThreadedStreamBuffer, kMemGfxThread)();
        m_States[0].stream->Create(ThreadedStreamBuffer::kModeThreaded, kGfxMainStreamSize);
    }
    // Each client gets a growable stream, threaded or not, so that both kinds can record display
    // lists.
    m_States[1].stream = QORVA_NEW(ThreadedStreamBuffer, kMemGfxThread)();
    m_States[1].stream->Create(ThreadedStreamBuffer::kModeGrowable, 0);
    m_CurrentState = &m_States[0];
    m_CurrentStream = m_States[0].stream;
    m_WorldMatrix = m_ProjectionMatrix = m_WorldViewMatrix = Matrix4x4f::identity;
    // The worker gets the main stream and so has to be made after it. A job client makes none here
    // and is given one through SetWorker.
    if (!m_JobClient)
        m_Worker = QORVA_NEW(GfxDeviceWorker, kMemGfxDevice)(kGfxWorkerNestingDepth, m_States[0].stream);

    // The back buffer records exist before there is a real device. SetRealGfxDevice connects them
    // to real surfaces later, and callers can hold handles to them in the meantime.
    ClientDeviceRenderSurface* color = NewClientSurface(true);
    color->backBuffer = true;
    ClientDeviceRenderSurface* depth = NewClientSurface(false);
    depth->backBuffer = true;
    m_BackBufferColor = color;
    m_BackBufferDepth = depth;
    AcquireDeclarationCache();
}

GfxDeviceClient::~GfxDeviceClient()
{
    // What other threads gave up goes first, while the worker and the real device still run; the
    // destroying thread is the client's last user, whichever thread it is.
    m_OwnerThread = Thread::GetCurrentThreadID();
    CarryOutForeignReleases();
    // The cache may be deleted by the next line when this is the last client, so the flush has to
    // come before it.
    DeclarationCache().Flush();
    ReleaseDeclarationCache();
    ReleaseSharedResources();
    DestroyDynamicVBO();
    // Quit is sent through the client's own worker only; a job client's worker serves others too
    // or belongs to someone else and is left running. The wait makes sure that the commands
    // written before are done, so the records they name can be deleted below.
    if (m_Threaded && m_RealDevice && !m_JobClient && m_Worker)
    {
        ThreadedStreamBuffer& stream = *GetMainStream();
        WriteValue<int32_t>(stream, kGfxCmd_Quit);
        stream.SendWriteSignal();
        WaitForWorkerReply();
    }
    // The worker was given the main stream when it was made, so it goes before the streams do.
    if (!m_JobClient && m_Worker)
        QORVA_DELETE(m_Worker, kMemGfxDevice);
    for (GfxRecordingState& state : m_States)
        if (state.stream)
            QORVA_DELETE(state.stream, kMemGfxThread);
    // The cached state records were handed out by address and may be named by commands in the
    // stream. They are deleted here, after the worker has finished with them.
    for (auto& e : m_BlendStates.entries)
        QORVA_DELETE(e.second, kMemGfxThread);
    for (auto& e : m_DepthStates.entries)
        QORVA_DELETE(e.second, kMemGfxThread);
    for (auto& e : m_StencilStates.entries)
        QORVA_DELETE(e.second, kMemGfxThread);
    for (auto& e : m_RasterStates.entries)
        QORVA_DELETE(e.second, kMemGfxThread);
    // These two come from NewClientSurface as raw memory, so they are freed and not deleted. The
    // real surfaces belong to the real device and stay.
    QORVA_FREE(kMemGfxThread, m_BackBufferColor);
    QORVA_FREE(kMemGfxThread, m_BackBufferDepth);
    m_BackBufferColor = m_BackBufferDepth = nullptr;
}

void GfxDeviceClient::SetRealGfxDevice(GfxDevice* device)
{
    // Null disconnects the client and changes nothing else. Otherwise the values that callers ask
    // for often are copied once, so that the queries need neither the worker nor a wait.
    m_RealDevice = device;
    if (device == nullptr)
        return;
    m_Renderer = device->GetRenderer();
    m_MaxBufferedFrames = device->GetMaxBufferedFrames();
    m_BackBufferDepthFormat = device->GetBackBufferDepthFormat();
    m_BackBufferIndex = device->GetBackBufferIndex();
    AsClientSurface(m_BackBufferColor)->realSurface = device->GetBackBufferColorSurface().object;
    AsClientSurface(m_BackBufferDepth)->realSurface = device->GetBackBufferDepthSurface().object;
}

void GfxDeviceClient::SetWorker(GfxDeviceWorker* worker, bool jobClient)
{
    // Whoever passes jobClient as true keeps the worker: the destructor neither stops nor deletes
    // it. Such a client also takes and gives back ownership without waiting for a reply.
    m_Worker = worker;
    m_JobClient = jobClient;
}

void GfxDeviceClient::ApplyStateToNewContext()
{
    // The command is written directly because the operation itself returns early when the value
    // has not changed, and here the same value has to be sent again to a context that does not
    // have it.
    if (m_Serialize)
    {
        WriteValue<int32_t>(*m_CurrentStream, kGfxCmd_SetInvertProjectionMatrix);
        WriteValue<bool>(*m_CurrentStream, m_InvertProjectionMatrix);
    }
    else if (m_RealDevice)
        m_RealDevice->SetInvertProjectionMatrix(m_InvertProjectionMatrix);
    // These operations send their command without comparing values first, so calling them with the
    // stored values is enough.
    SetUserBackfaceMode(m_UserBackfaceMode);
    SetForceCullMode(m_ForceCullMode);
    SetGlobalDepthBias(m_GlobalDepthBias, m_GlobalSlopeDepthBias);
    SetSRGBWrite(m_SRGBWrite);
}

void GfxDeviceClient::WriteBufferData(const void* data, uint32_t size, bool byPointer)
{
    // The recording flag is passed on because a display list outlives this call.
    gfxstream::WriteBufferData(*m_CurrentStream, data, size, byPointer, IsRecording());
}

void GfxDeviceClient::WaitForWorkerReply()
{
    m_Worker->WaitForReply();
}

void GfxDeviceClient::WaitForReplyUnlessRecording()
{
    // A command recorded into a display list is answered only when the list runs; its caller
    // cannot wait for it now (and the worker does not reply inside a list).
    if (!IsRecording())
        m_Worker->WaitForReply();
}

void GfxDeviceClient::WaitForPendingPresent()
{
    // Called from BeginFrame. The flag was set by the one present that asked for a signal; it is
    // cleared after the wait, so the next present asks again. Waiting without such a present would
    // have no signal to wait for.
    if (!m_PresentPending)
        return;
    m_Worker->WaitForSignal(kGfxWorkerSignalPresentDone);
    m_PresentPending = false;
}

bool GfxDeviceClient::KeepForeignRelease(ForeignReleaseKind kind, void* object)
{
    // False tells the caller to release the object itself, now: on the client's own thread, on the
    // thread that holds the real device, and for a job client. After true the object is queued and
    // the caller must not touch it again.
    if (m_JobClient || Thread::GetCurrentThreadID() == m_OwnerThread || IsRealGfxDeviceThread())
        return false;
    std::lock_guard<std::mutex> lock(m_ForeignLock);
    m_ForeignReleases.push_back(ForeignRelease{kind, object});
    // Set while the lock is held, as it is when cleared, so the flag and the list agree. A release
    // added just after the list was emptied raises the flag again and is carried out next time.
    m_ForeignReleasesPending.store(true, std::memory_order_release);
    return true;
}

void GfxDeviceClient::CarryOutForeignReleases()
{
    // Never into a display list being recorded: its commands run at every call of the list.
    if (!m_ForeignReleasesPending.load(std::memory_order_acquire) || Thread::GetCurrentThreadID() != m_OwnerThread ||
        IsRecording() || m_InBaseUpdate)
        return;
    // The list is swapped out under the lock and worked off without it, so other threads can queue
    // more releases while the deletes below write their commands.
    dynamic_array<ForeignRelease> releases(kMemGfxThread);
    {
        std::lock_guard<std::mutex> lock(m_ForeignLock);
        releases.swap(m_ForeignReleases);
        m_ForeignReleasesPending.store(false, std::memory_order_relaxed);
    }
    for (const ForeignRelease& release : releases)
    {
        // Each case calls the public operation again. On the owner's thread KeepForeignRelease
        // returns false, so this time the release goes through and is not queued a second time.
        switch (release.kind)
        {
            case kForeignBuffer: DeleteBuffer(static_cast<GfxBuffer*>(release.object)); break;
            case kForeignGpuProgram: DestroyGpuProgram(static_cast<GpuProgram*>(release.object)); break;
            case kForeignGpuProgramVariant: DestroyGpuProgramVariant(static_cast<GpuProgramVariant*>(release.object)); break;
            case kForeignRenderSurface:
            {
                RenderSurfaceHandle handle(static_cast<RenderSurfaceBase*>(release.object));
                DestroyRenderSurface(handle);
                break;
            }
            // Undoes the packing of DeleteTexture: the pointer value is the texture id and must
            // not be followed.
            case kForeignTexture: DeleteTexture(static_cast<TextureID>(reinterpret_cast<uintptr_t>(release.object))); break;
            case kForeignSkinningInfo: DeleteGPUSkinningInfo(static_cast<GPUSkinningInfo*>(release.object)); break;
        }
    }
}

size_t GfxDeviceClient::GetPendingForeignReleaseCount()
{
    std::lock_guard<std::mutex> lock(m_ForeignLock);
    return m_ForeignReleases.size();
}

HandleAllocator& GfxDeviceClient::GetGeometryJobFences() { return GetGeometryJobTable().m_Fences; }

void GfxDeviceClient::SetDynamicVBOOwnerThread()
{
    // Does nothing when the client has no dynamic buffer at the moment, so it has to be called
    // after the buffer was made to have an effect.
    if (m_ThreadedDynamicVBO)
        m_ThreadedDynamicVBO->SetOwnerThread(Thread::GetCurrentThreadID());
}

int GetClientVertexDeclarationCacheUsers()
{
    std::lock_guard<std::mutex> lock(gDeclarationCacheMutex);
    return gDeclarationCacheUsers;
}

// The args of an operation are a list in parentheses, so putting this name in front of it makes a
// macro call. For (a, b) it gives ", a, b", and for () nothing, which keeps the call below valid
// for operations without arguments.
#define GFX_CLIENT_REST(...) __VA_OPT__(, ) __VA_ARGS__
// Defines the client's methods from the operation list. This has to stay below the CLIENT_OP
// functions: overloads are looked up at this point, and one declared later would not be found, so
// the call would fall to the generic template.
#define GFX_OP(kind, result, name, params, args) \
    result GfxDeviceClient::name params { return ClientOperation(*this, GfxOpTag<kGfxOp_##name>() GFX_CLIENT_REST args); }
#include "GfxDevice/GfxDeviceOperations.def"
