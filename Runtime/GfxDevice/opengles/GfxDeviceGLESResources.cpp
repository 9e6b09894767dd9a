// Buffers, vertex input, programs, textures, render targets and draws of the GL core/ES device.
#include "GfxDevice/opengles/GfxDeviceGLES.h"

#include "GfxDevice/opengl/GLDisplayWindows.h"

#include "GfxDevice/opengles/DataBufferGLES.h"
#include "GfxDevice/opengles/GpuProgramGLES.h"
#include "GfxDevice/opengles/GraphicsCapsGLES.h"

#include "GfxDevice/GraphicsCaps.h"
#include "GfxDevice/TextureIdMap.h"
#include "Objects/Modules/ModuleInterfaces.h"
#include "Foundation/Log/Log.h"
#include "Foundation/Strings/StringFormat.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Platform/Windows/WinGL.h"
#include "GfxDevice/TextureUploadFormats.h"
#include "GfxDevice/Formats/DXTDecompression.h"
#include "GfxDevice/Formats/Image.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace
{

// Turns a buffer's kind and mode into the usage class the pool is asked for. Mode 0 is static and
// 2 is stream for both kinds; mode 3 means stream-out for a vertex buffer but falls under dynamic
// for an index buffer.
DataBufferUsageGLES UsageOf(const BufferGLES& b)
{
    if (b.kind == kGfxBufferIndex)
        return b.mode == 0 ? kDataBufferStaticIndex : b.mode == 2 ? kDataBufferStreamIndex : kDataBufferDynamicIndex;
    switch (b.mode)
    {
        case 0: return kDataBufferStaticVertex;
        case 2: return kDataBufferStreamVertex;
        case 3: return kDataBufferStreamOut;
        default: return kDataBufferDynamicVertex;
    }
}

// The reference points into the stored parameters themselves, so a write through it would change
// the device's built-in values.
Matrix4x4f& BuiltinMatrixOf(BuiltinShaderParamValues& values, int index)
{
    return *reinterpret_cast<Matrix4x4f*>(values.GetMatrixParam(index));
}

// Copies first and transposes the copy, so the input stays unchanged when the two are different
// matrices.
void Transposed(const Matrix4x4f& m, Matrix4x4f& out)
{
    out = m;
    out.Transpose();
}

// The attribute location of a vertex input target (the fixed table of the program build): vertex,
// colour and normal on 0 to 2, texcoords 0 to 7 on 3 to 10, the sixteen generic targets 12 to 27 on
// 0 to 15; the unspecified texcoord (target 3) has none.
int LocationOfTarget(int target)
{
    // Texcoord 0 (target 4) goes to location 3 and target 11 to 10, while generic targets 12 and
    // 27 go to 0 and 15. Generic and fixed targets share locations, so if both are set the one
    // handled later replaces the other's pointer.
    if (target <= 2)
        return target;
    if (target == 3)
        return -1;
    return target <= 11 ? target - 1 : target - 12;
}

// Colour and the generic targets take integer data normalised.
bool TargetIsNormalised(int target) { return target == 1 || target >= 12; }
}  // namespace

void BufferGLES::ReleaseData()
{
    // If the pool no longer exists, the pointer is only forgotten, because there is nothing to
    // return it to.
    if (data != nullptr && HasDataBufferPoolGLES())
        DataBufferPoolGLES::Get().Release(data);
    data = nullptr;
}

// Buffers

GfxBuffer* GfxDeviceGLES::CreateIndexBuffer()
{
    // Only the record is made and linked here. GPU storage is acquired at the first update or
    // write, so draw code has to expect a buffer whose data is null.
    BufferGLES* buffer = QORVA_NEW(BufferGLES, kMemGfxDevice)(kGfxBufferIndex);
    LinkBufferToList(buffer);
    return buffer;
}

GfxBuffer* GfxDeviceGLES::CreateVertexBuffer()
{
    BufferGLES* buffer = QORVA_NEW(BufferGLES, kMemGfxDevice)(kGfxBufferVertex);
    LinkBufferToList(buffer);
    return buffer;
}

void GfxDeviceGLES::DeleteBuffer(GfxBuffer* gfxBuffer)
{
    if (gfxBuffer == nullptr)
        return;
    BufferGLES* buffer = static_cast<BufferGLES*>(gfxBuffer);
    // The buffer leaves the device's list while it still exists, then its storage goes back to the
    // pool for reuse, and the record is deleted last.
    buffer->listNode.RemoveFromList();
    buffer->ReleaseData();
    QORVA_DELETE(buffer, kMemGfxDevice);
}

// A buffer of at least size bytes that the GPU is not reading. A replacement takes over the old
// contents first when the caller writes only part of it.
void GfxDeviceGLES::EnsureBufferSize(BufferGLES& buffer, uint64_t size, bool keepContents)
{
    DataBufferPoolGLES& pool = DataBufferPoolGLES::Get();
    DataBufferGLES* old = buffer.data;
    // When the contents are kept, the request is raised to the used size so that a small partial
    // write cannot shrink the buffer and lose its tail.
    if (keepContents)
        size = std::max(size, buffer.usedSize);
    // The current storage is good enough only if it is large enough and the GPU has finished with
    // it; otherwise another one is taken from the pool and the old is returned.
    if (old != nullptr && uint64_t(old->GetSize()) >= size && !old->IsInFlight())
        return;
    DataBufferGLES* fresh = pool.Acquire(static_cast<int>(size), UsageOf(buffer), false);
    // Stream-out storage is created right away, since the GPU may fill it without an upload coming
    // first.
    if (buffer.mode == 3)
        fresh->EnsureStorage(static_cast<int>(size));
    if (old != nullptr && keepContents)
    {
        // Copies no more than the old storage holds and the buffer uses: with 1024 bytes of
        // storage, 600 used and 2000 requested, 600 are copied.
        const int keep = static_cast<int>(std::min<uint64_t>(uint64_t(old->GetSize()), std::min(size, buffer.usedSize)));
        if (keep > 0)
        {
            // A GL buffer copy needs storage on the receiving side, and a pooled buffer may not
            // have it until this call.
            fresh->EnsureStorage(fresh->GetSize());
            fresh->CopySubData(*old, 0, 0, keep);
        }
    }
    // Released only after the copy has read from it.
    if (old != nullptr)
        pool.Release(old);
    buffer.data = fresh;
}

// Replaces the whole contents. The new size becomes both the used and the full size, and the old
// bytes are not carried over.
void GfxDeviceGLES::UpdateBuffer(GfxBuffer* gfxBuffer, int, int mode, uint64_t size, const void* data, uint32_t)
{
    BufferGLES& buffer = *static_cast<BufferGLES*>(gfxBuffer);
    // The mode selects the pool usage, so storage acquired for the previous mode is given back
    // before any new one is requested.
    if (mode != buffer.mode)
    {
        buffer.mode = mode;
        buffer.ReleaseData();
    }
    buffer.usedSize = size;
    buffer.size = size;
    // An update of 0 bytes records the buffer as empty and keeps whatever storage it has.
    if (size == 0)
        return;
    EnsureBufferSize(buffer, size, false);
    buffer.data->Upload(0, static_cast<int>(size), data);
}

// Returns memory for the caller to fill: a mapping of the GPU buffer, or the CPU copy when mapping
// is unsupported, fails or does not apply. EndBufferWrite must follow, since it flushes or uploads
// what was written.
void* GfxDeviceGLES::BeginBufferWrite(GfxBuffer* gfxBuffer, uint64_t offset, uint64_t size)
{
    BufferGLES& buffer = *static_cast<BufferGLES*>(gfxBuffer);
    // Size 0 means up to the end of the used part: with 1000 bytes used and offset 200 that is
    // 800, and an offset past the end gives 0.
    if (size == 0)
        size = buffer.usedSize > offset ? buffer.usedSize - offset : 0;
    // Kept for EndBufferWrite, which is told only the number of bytes and not where they start.
    buffer.writeOffset = offset;
    const bool whole = offset == 0 && size >= buffer.usedSize;
    // Static buffers (mode 0) skip mapping and collect their data in the CPU copy.
    if (GetGraphicsCapsGLES().hasBufferRangeMapping && buffer.mode != 0 && size > 0)
    {
        if (buffer.mode == 2)
        {
            // A stream buffer is filled front to back: a write from its start takes a buffer the GPU
            // is not reading (nothing written before it is drawn again), a later one goes unsynchronised
            // beside the ranges already drawn. Renaming at every write copied the whole buffer and made
            // the driver finish the draws that read it.
            const uint64_t end = std::max(offset + size, buffer.usedSize);
            if (offset == 0)
                EnsureBufferSize(buffer, end, false);
            else if (buffer.data == nullptr || uint64_t(buffer.data->GetSize()) < offset + size)
                EnsureBufferSize(buffer, end, true);
        }
        else
        {
            // A write of the whole buffer may drop the old contents; a partial one keeps the rest.
            EnsureBufferSize(buffer, offset + size, !whole);
        }
        // The driver is told not to wait for the GPU. This relies on EnsureBufferSize having
        // supplied idle storage, or on a stream writer staying clear of ranges already drawn.
        // Explicit flushing lets EndBufferWrite publish just the bytes written.
        GLbitfield access = GL_MAP_WRITE_BIT | GL_MAP_FLUSH_EXPLICIT_BIT | GL_MAP_UNSYNCHRONIZED_BIT;
        // The whole storage is dropped only for a full write in mode 1. Other writes invalidate
        // just the mapped range, so bytes outside it survive.
        access |= whole && buffer.mode == 1 ? GL_MAP_INVALIDATE_BUFFER_BIT : GL_MAP_INVALIDATE_RANGE_BIT;
        void* pointer = buffer.data->Map(static_cast<int>(offset), static_cast<int>(size), access);
        // A failed mapping leaves this false, so the write falls through to the CPU copy and
        // EndBufferWrite takes the upload route.
        buffer.mapped = pointer != nullptr;
        buffer.mappedSize = size;
        if (pointer != nullptr)
            return pointer;
    }
    // The copy grows but is not shrunk here, so earlier bytes stay in place while later offsets
    // are added.
    if (buffer.cpuCopy.size() < offset + size)
        buffer.cpuCopy.resize(offset + size);
    return buffer.cpuCopy.data() + offset;
}

void GfxDeviceGLES::EndBufferWrite(GfxBuffer* gfxBuffer, uint64_t bytesWritten)
{
    BufferGLES& buffer = *static_cast<BufferGLES*>(gfxBuffer);
    if (buffer.mapped)
    {
        // The flush offset counts from the start of the mapping, hence 0 and not writeOffset.
        buffer.data->FlushMappedRange(0, static_cast<int>(bytesWritten));
        buffer.data->Unmap();
        buffer.mapped = false;
        return;
    }
    // Writing 50 bytes at offset 80 into a buffer with 100 used gives an end of 130. The used size
    // becomes 130, and since the write does not start at 0, the old contents are kept.
    const uint64_t end = buffer.writeOffset + bytesWritten;
    const bool whole = buffer.writeOffset == 0 && end >= buffer.usedSize;
    if (end > buffer.usedSize)
        buffer.usedSize = buffer.size = end;
    EnsureBufferSize(buffer, end, !whole);
    buffer.data->Upload(static_cast<int>(buffer.writeOffset), static_cast<int>(bytesWritten),
                        buffer.cpuCopy.data() + buffer.writeOffset);
    // A static buffer is not expected to be rewritten often, so its copy is freed. Swapping with
    // an empty vector releases the memory, which clear would keep.
    if (buffer.mode == 0)
        std::vector<uint8_t>().swap(buffer.cpuCopy);
}

VertexDeclaration* GfxDeviceGLES::DeclarationCache::CreateVertexDeclaration(const VertexChannelsLayout& layout)
{
    // The declaration holds its own copy of the layout, so the caller's layout need not outlive
    // this call.
    VertexDeclarationGLES* declaration = QORVA_NEW(VertexDeclarationGLES, kMemGfxDevice)();
    declaration->layout = layout;
    return reinterpret_cast<VertexDeclaration*>(declaration);
}

void GfxDeviceGLES::DeclarationCache::ReleaseVertexDeclaration(VertexDeclaration* declaration)
{
    // The handle is a reinterpreted VertexDeclarationGLES, so it has to be cast back to that type
    // before deletion.
    VertexDeclarationGLES* gles = reinterpret_cast<VertexDeclarationGLES*>(declaration);
    QORVA_DELETE(gles, kMemGfxDevice);
}

VertexDeclaration* GfxDeviceGLES::GetVertexDeclaration(const VertexChannelsLayout& layout)
{
    return m_Declarations.GetVertexDeclaration(layout);
}

// Points the vertex attributes at the streams. Each target selects a channel, the channel a stream
// and offset, and the target a location; locations left unfed are disabled at the end. A nonzero
// baseVertex is folded into the offsets for contexts whose draws cannot add it.
void GfxDeviceGLES::SetupVertexInput(const VertexStreamSource* streams, int streamCount,
                                     const VertexDeclarationGLES& declaration, const ChannelAssigns& channels,
                                     uint32_t baseVertex)
{
    // The lower of the device's limit and the engine's own constant, so neither is exceeded.
    const int limit = std::min(GetGraphicsCapsGLES().maxVertexAttributes, int(kGLMaxVertexAttributes));
    uint32_t used = 0;
    for (int target = 0; target < ChannelAssigns::kSlotCount; ++target)
    {
        if (!(channels.targetMask & (1u << target)))
            continue;
        const int channel = channels.slots[target];
        if (channel < 0 || channel >= kShaderChannelCount)
            continue;
        const ChannelInfo& info = declaration.layout.channels[channel];
        // A channel absent from the mesh, or whose stream was not supplied, is skipped; its
        // location then stays out of the used mask and is switched off below.
        if (info.dimension == 0 || info.stream >= streamCount || streams[info.stream].buffer == nullptr)
            continue;
        const VertexStreamSource& stream = streams[info.stream];
        BufferGLES* buffer = static_cast<BufferGLES*>(stream.buffer);
        // The buffer has no storage yet, so there is no GL name to point the attribute at.
        if (buffer->data == nullptr)
            continue;
        const int location = LocationOfTarget(target);
        if (location < 0)
        {
            printf_console("Warning: unspecified texcoord bound\n");
            continue;
        }
        if (location >= limit)
        {
            printf_console("Warning: Exceeds maximum vertex attributes.\n");
            continue;
        }
        // A format outside 0 to 4 is read as format 0.
        const int format = info.format < 5 ? info.format : 0;
        // 32-bit integers stay integers; colour bytes always give four components.
        const uint8_t kind = format == 4 ? 2 : TargetIsNormalised(target) ? 1 : 0;
        const int components = format == 2 ? 4 : info.dimension;
        m_Api.EnableVertexAttribArray(location);
        // With offset 12, stride 32 and base vertex 100, the attribute starts at byte 3212.
        // Widening to pointer size before the multiplication keeps large bases from wrapping at 32
        // bits in a 64-bit build.
        m_Api.VertexAttribPointer(location, buffer->data->GetName(), components, m_Api.translate.VertexChannelFormat(format),
                                  kind, static_cast<GLsizei>(stream.stride), info.offset + uintptr_t(baseVertex) * stream.stride);
        used |= 1u << location;
    }
    // Attribute 0 goes too when nothing feeds it: an enabled array whose buffer was deleted since
    // would make the core profile refuse the draw.
    const uint32_t stale = m_Api.GetEnabledVertexAttribs() & ~used;
    for (int location = 0; location < limit; ++location)
        if (stale & (1u << location))
            m_Api.DisableVertexAttribArray(location);
}

// Sends matrices that changed since the last draw, first the camera's and then those that depend
// on the object. Draw methods call it just before drawing, so several transform changes between
// draws cost one update.
void GfxDeviceGLES::SetBuiltinTransformParams()
{
    // Without a program the dirty flags stay set, so the matrices go out once one is bound.
    if (m_Program == nullptr)
        return;
    // The view or the projection changed since the pass was applied: its camera matrices follow.
    if (m_State.cameraMatricesDirty != 0)
    {
        m_Program->ApplyCameraMatrices(*this, m_BuiltinParamValues, m_State.cameraMatricesDirty);
        m_State.cameraMatricesDirty = 0;
    }
    if (m_State.transformDirty == 0)
        return;
    const uint32_t dirty = m_State.transformDirty;
    const Matrix4x4f& view = BuiltinMatrixOf(m_BuiltinParamValues, kShaderMatView);
    const Matrix4x4f& proj = BuiltinMatrixOf(m_BuiltinParamValues, kShaderMatProj);
    // Only a world or view change needs a new product. After a projection change alone, the stored
    // world-view matrix is still right and is reused below.
    if (dirty & 3)
        MultiplyMatrices4x4(view, m_WorldMatrix, m_WorldViewMatrix);
    Matrix4x4f values[kShaderInstanceMatrixCount];
    // The dirty bits each matrix depends on: 1 is the world, 2 the view and 4 the projection. With
    // dirty equal to 4, only entry 0 (7 & 4) is sent, since 3 & 4 and 1 & 4 are zero.
    const uint32_t need[kShaderInstanceMatrixCount] = {7, 3, 1, 1, 3, 3};
    for (int i = 0; i < kShaderInstanceMatrixCount; ++i)
    {
        // A negative index means the program has no such uniform, so the multiplication or
        // inversion is skipped as well.
        const GpuProgramInstanceMatrixBinding& binding = m_Program->GetInstanceMatrix(i);
        if (binding.index < 0 || !(dirty & need[i]))
            continue;
        Matrix4x4f& m = values[i];
        switch (i)
        {
            // Uses the world-view product refreshed above, so this stays a single multiplication.
            case 0: MultiplyMatrices4x4(proj, m_WorldViewMatrix, m); break;
            case 1: m = m_WorldViewMatrix; break;
            case 2: m = m_WorldMatrix; break;
            case 3: Matrix4x4f::Invert_General3D(m_WorldMatrix, m); break;
            case 4: Transposed(m_WorldViewMatrix, m); break;
            case 5:
            {
                // The inverse transpose of world-view, the form that keeps normals perpendicular
                // under non-uniform scale.
                Matrix4x4f inverse;
                Matrix4x4f::Invert_General3D(m_WorldViewMatrix, inverse);
                Transposed(inverse, m);
                break;
            }
        }
        // The flag marks a matrix declared as four vectors instead of a mat4. The same 16 floats
        // are sent either way, but GL needs the call that fits the declared type.
        if (binding.flag)
            m_Api.glUniform4fv(binding.index, 4, m.GetPtr());
        else
            m_Api.glUniformMatrix4fv(binding.index, 1, GL_FALSE, m.GetPtr());
    }
    // Clearing all bits is fine even when some matrices were skipped as unused, because
    // SetShadersThreadable sets them again when the program changes.
    m_State.transformDirty = 0;
}

// Draws a list of ranges from one set of buffers. Targets for shader writes are bound and barriers
// flushed first, then vertex input and matrices are set, then each range is drawn and counted.
void GfxDeviceGLES::DrawBuffers(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount,
                                const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration,
                                const ChannelAssigns& channels)
{
    if (declaration == nullptr)
        return;
    const VertexDeclarationGLES& decl = *reinterpret_cast<const VertexDeclarationGLES*>(declaration);
    const bool baseVertexDraws = GetGraphicsCapsGLES().hasDrawBaseVertex;
    BindRandomWriteTargets();
    FlushPendingBarriers();
    // If draws can add a base vertex, the attributes are set once with base 0. Otherwise the loop
    // sets them again whenever the base changes.
    if (baseVertexDraws)
        SetupVertexInput(streams, streamCount, decl, channels, 0);
    SetBuiltinTransformParams();
    BufferGLES* indices = static_cast<BufferGLES*>(indexBuffer);
    // Starts at the largest 32-bit value, so a first range with base 0 still sets up the vertex
    // input.
    uint32_t previousBase = ~0u;
    for (int r = 0; r < rangeCount; ++r)
    {
        const DrawBuffersRange& range = ranges[r];
        GLint baseVertex = static_cast<GLint>(range.baseVertex);
        if (!baseVertexDraws)
        {
            // Ranges with bases 0, 0 and 100 set the attributes twice, not three times.
            if (range.baseVertex != previousBase)
                SetupVertexInput(streams, streamCount, decl, channels, range.baseVertex);
            previousBase = range.baseVertex;
            // The base is already part of the attribute offsets, so the draw must not add it
            // again.
            baseVertex = 0;
        }
        // This only warns; the draw is still issued.
        if (m_Program != nullptr && m_Program->HasGeometry() && m_Program->m_GeometryInput != range.topology)
            WarningString("The given primitive topology does not match with the topology expected by the geometry shader");
        // An instance count of 0 is drawn as one instance.
        const GLsizei instances = static_cast<GLsizei>(range.instanceCount > 0 ? range.instanceCount : 1);
        // Program-written point size is switched on around point draws only, and off again right
        // after, so other topologies do not inherit it.
        const bool points = range.topology == kPrimitivePoints && GetGraphicsCapsGLES().hasProgramPointSize;
        if (points)
            m_Api.Enable(kGLProgramPointSize);
        // An index buffer that was never filled has no storage, and the range is then drawn
        // unindexed with its vertex count.
        if (indices != nullptr && indices->data != nullptr)
        {
            m_Api.BindElementArrayBuffer(indices->data->GetName());
            m_Api.DrawElements(range.topology, range.firstIndexByte, static_cast<GLsizei>(range.indexCount), baseVertex,
                               instances);
        }
        else
            m_Api.DrawArrays(range.topology, static_cast<GLint>(range.firstVertex), static_cast<GLsizei>(range.vertexCount),
                             instances);
        if (points)
            m_Api.Disable(kGLProgramPointSize);
        const uint32_t count = indices != nullptr ? range.indexCount : range.vertexCount;
        uint32_t primitives = count;
        // Turns the count into primitives: 36 give 12 triangles, a strip of 10 gives 8, and 8 quad
        // vertices give 4 triangles at two per quad. The comparisons in the strip cases stop the
        // unsigned subtraction from wrapping on very short input.
        switch (range.topology)
        {
            case kPrimitiveTriangles: primitives = count / 3; break;
            case kPrimitiveTriangleStrip: primitives = count > 2 ? count - 2 : 0; break;
            case kPrimitiveQuads: primitives = count / 4 * 2; break;
            case kPrimitiveLines: primitives = count / 2; break;
            case kPrimitiveLineStrip: primitives = count > 1 ? count - 1 : 0; break;
            default: break;
        }
        GfxDrawCallStats& stats = m_Stats.drawCalls;
        ++stats.calls;
        stats.triangles += static_cast<int32_t>(primitives * uint32_t(instances));
        stats.vertices += static_cast<int32_t>(range.vertexCount * uint32_t(instances));
        // One call counts as a single batch however many ranges it draws, while calls go up for
        // each range.
        if (r == 0)
            ++stats.batches;
    }
    // Use is recorded after the draws have been issued. EnsureBufferSize asks the storage whether
    // it is in flight before it is written again.
    if (indices != nullptr && indices->data != nullptr)
        indices->data->RecordUse();
    for (int s = 0; s < streamCount; ++s)
        if (streams[s].buffer != nullptr && static_cast<BufferGLES*>(streams[s].buffer)->data != nullptr)
            static_cast<BufferGLES*>(streams[s].buffer)->data->RecordUse();
}

void GfxDeviceGLES::DrawProcedural(GfxPrimitiveType topology, int vertexCount, int instanceCount)
{
    // No vertex streams are set up here; the shader is expected to make its vertices from the
    // vertex index. Write targets, barriers and matrices are handled as for buffered draws.
    BindRandomWriteTargets();
    FlushPendingBarriers();
    SetBuiltinTransformParams();
    m_Api.DrawArrays(topology, 0, vertexCount, instanceCount);
}

void GfxDeviceGLES::DrawProceduralIndirect(GfxPrimitiveType topology, ComputeBufferID arguments, uint32_t argumentsOffset)
{
    ComputeBufferGLES* buffer = FindComputeBuffer(arguments);
    // Four 32-bit arguments are read at the offset: a range past the buffer's end draws nothing.
    if (buffer == nullptr || buffer->data == nullptr || uint64_t(argumentsOffset) + 16 > uint64_t(buffer->data->GetSize()))
        return;
    BindRandomWriteTargets();
    // Arguments written by a shader need the command barrier before the draw reads them.
    DeferredBarrier(buffer->writeStamp, kBarrierCommand);
    // The command barrier is added to the usual draw mask, and this has to happen before the flush
    // or the argument buffer would not be covered by it.
    m_Barriers.mask = kDrawBarrierMask | m_Api.translate.MemoryBarrier(kBarrierCommand);
    FlushPendingBarriers();
    SetBuiltinTransformParams();
    m_Api.BindDrawIndirectBuffer(buffer->data->GetName());
    // With an indirect buffer bound, GL takes the pointer argument as a byte offset into it.
    m_Api.DrawArraysIndirect(topology, uintptr_t(argumentsOffset));
}

// Programs

void GfxDeviceGLES::CreateConstantBuffer(int id, int size, const void* data)
{
    // A size of zero or less creates nothing. With null data the buffer is still created, but
    // nothing is written to it.
    if (size <= 0)
        return;
    UniformBufferGLES& buffer = m_UniformBuffers.Get(id, size);
    if (data != nullptr)
        buffer.Write(0, data, static_cast<uint32_t>(size));
}

GpuProgram* GfxDeviceGLES::CreateGpuProgram(int programType, const uint8_t* source, uint32_t sourceSize,
                                            CreateGpuProgramOutput& output)
{
    // Text programs (type 0) are GLSL here too.
    if (programType != 0 && (programType < 2 || programType > 8))
        return GfxDevice::CreateGpuProgram(programType, source, sourceSize, output);
    // The string is built from the given length, so the source needs no terminating zero.
    return CreateGpuProgramGLES(std::string(reinterpret_cast<const char*>(source), sourceSize), output, output.shaderName);
}

void GfxDeviceGLES::DestroyGpuProgram(GpuProgram* program)
{
    if (program == nullptr)
        return;
    // The current program is cleared before deletion, or the next draw would use a deleted object.
    if (program == m_Program)
        m_Program = nullptr;
    QORVA_DELETE(program, kMemGfxDevice);
}

void GfxDeviceGLES::DestroyGpuProgramVariant(GpuProgramVariant* variant)
{
    DestroyGpuProgramVariantShared(*this, variant);
}

void GfxDeviceGLES::SetShadersMainThread(GpuProgram* const* programs, const GpuProgramParameters* const* parameters,
                                         const ShaderPropertySheet& properties, const ShaderPropertySheet* globals)
{
    // Packs the property values here, with m_ParameterScratch as working memory, and then binds
    // through the same path as callers that bring packed values.
    PreparedStagePrograms prepared;
    PrepareStagePrograms(programs, parameters, properties, globals, m_BuiltinParamValues, m_ParameterScratch, prepared);
    SetShadersThreadable(prepared.programs, prepared.parameters, prepared.values);
}

// Binds the program found in the vertex slot, which stands for all stages since GL links them into
// one object. Packed values are applied when supplied, first the uniforms and then the textures.
void GfxDeviceGLES::SetShadersThreadable(GpuProgram* const* programs, const GpuProgramParameters* const*,
                                         const uint8_t* const* parameterData)
{
    GpuProgram* vertex = programs != nullptr ? programs[kShaderVertex] : nullptr;
    GpuProgramGLES* program = vertex != nullptr && vertex->m_Value == kGpuProgramTypeGLSL ? static_cast<GpuProgramGLES*>(vertex)
                                                                                         : nullptr;
    if (program != m_Program)
    {
        // Uniforms belong to a program, so a newly bound one has not received the current world,
        // view and projection; 7 marks all three as changed.
        m_State.transformDirty = 7;
        // A program bound without values keeps the camera matrices of its last application.
        m_State.cameraMatricesDirty = kAllCameraMatrices;
    }
    m_Program = program;
    // Neither 0 nor -1 is a usable program name. The current program is then cleared, so draws
    // skip its uniforms.
    if (program == nullptr || program->GetProgram() == 0 || program->GetProgram() == GLuint(-1))
    {
        m_Program = nullptr;
        m_Api.UseProgram(0, false);
        return;
    }
    const uint8_t* cursor = parameterData != nullptr ? parameterData[kShaderVertex] : nullptr;
    // Without values the program is bound with the uniforms it already has, and the dirty flags
    // set above bring the matrices up to date at the next draw.
    if (cursor == nullptr)
    {
        program->Use(m_Api);
        return;
    }
    // ApplyValues returns the position just past the uniform values, where the texture parameters
    // begin, so the two calls must keep this order.
    cursor = program->ApplyValues(*this, cursor);
    // The values were packed from the camera matrices of this point of the frame.
    m_State.cameraMatricesDirty = 0;
    ApplyTextureParamsFromBuffer(cursor, *this, kShaderVertex);
}

void GfxDeviceGLES::SetShaderPropertiesCopied(const ShaderPropertySheet& properties)
{
    if (m_Program == nullptr)
        return;
    // Only the values that the given properties override are packed, into scratch memory that is
    // reused between calls. They go to the program already bound.
    m_ParameterScratch.clear();
    m_Program->GetParameters().PrepareOverridingValues(properties, m_ParameterScratch);
    const uint8_t* cursor = m_Program->ApplyValues(*this, m_ParameterScratch.data());
    ApplyTextureParamsFromBuffer(cursor, *this, kShaderVertex);
}

bool GfxDeviceGLES::IsShaderActive(ShaderType stage)
{
    if (m_Program == nullptr)
        return false;
    // Any bound program counts as having vertex and fragment stages; the geometry, hull and domain
    // answers depend on what it was built with.
    return stage == kShaderVertex || stage == kShaderFragment || (stage == kShaderGeometry && m_Program->HasGeometry()) ||
           ((stage == kShaderHull || stage == kShaderDomain) && m_Program->IsTessellated());
}

// Textures

TextureGLES* GfxDeviceGLES::FindTexture(TextureID texture)
{
    // The id map stores the record's address as an integer, and callers treat a null result as a
    // texture without a record.
    return reinterpret_cast<TextureGLES*>(TextureIdMap::QueryTexture(texture));
}

// The record and the GL name are created separately, so a record whose name is 0 is completed
// here.
TextureGLES& GfxDeviceGLES::GetOrCreateTexture(TextureID texture, TextureDimension dim)
{
    TextureGLES* record = FindTexture(texture);
    if (record == nullptr)
    {
        record = QORVA_NEW(TextureGLES, kMemGfxDevice)();
        TextureIdMap::UpdateTexture(texture, reinterpret_cast<intptr_t>(record));
    }
    if (record->name == 0)
    {
        // Dimension and target are set only when the name is generated. A later call with another
        // dimension gets the existing texture with its first target.
        record->dim = dim;
        record->target = m_Api.translate.TextureTarget(dim);
        record->name = m_Api.GenTexture(record->target);
    }
    return *record;
}

void GfxDeviceGLES::SetTextures(ShaderType, int count, const GfxTextureParam* textures)
{
    for (int i = 0; i < count; ++i)
    {
        const GfxTextureParam& binding = textures[i];
        // Units outside the supported range are skipped, and the remaining bindings are still
        // made.
        if (binding.textureIndex < 0 || binding.textureIndex >= kGLMaxTextureUnits)
            continue;
        const TextureGLES* record = FindTexture(binding.textureID);
        if (record != nullptr)
        {
            // The barrier is only noted here; draw methods flush it, so several textures written
            // by shaders can share one.
            DeferredBarrier(record->writeStamp, kBarrierTextureFetch);
            m_Api.BindTexture(binding.textureIndex, record->name, record->target);
        }
        else
            m_Api.BindTexture(binding.textureIndex, 0, GL_TEXTURE_2D);
    }
}

void GfxDeviceGLES::SetTextureParams(TextureID texture, TextureDimension dim, int filter, int wrapU, int wrapV,
                                     int anisoLevel, bool hasMipMap, float mipBias, TextureColorSpace,
                                     int shadowSamplingMode)
{
    // Other dimensions are ignored before a record could be created for them.
    if (dim != kTexDim2D && dim != kTexDim3D && dim != kTexDimCUBE && dim != kTexDim2DArray)
        return;
    TextureGLES& record = GetOrCreateTexture(texture, dim);
    m_Api.BindTexture(0, record.name, record.target);
    const TranslateGLES& t = m_Api.translate;
    // Filter 2 blends between mip levels. A texture without them falls back to 1, since GL treats
    // one that filters over absent levels as incomplete.
    if (filter == 2 && !hasMipMap)
        filter = 1;
    filter = std::clamp(filter, 0, 2);
    m_Api.glTexParameteri(record.target, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(t.MinFilter(filter, hasMipMap)));
    m_Api.glTexParameteri(record.target, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(t.MagFilter(filter)));
    m_Api.glTexParameteri(record.target, GL_TEXTURE_WRAP_S, static_cast<GLint>(t.Wrap(wrapU)));
    m_Api.glTexParameteri(record.target, GL_TEXTURE_WRAP_T, static_cast<GLint>(t.Wrap(wrapV)));
    // Only volumes and cubes have a third coordinate, and it follows the U setting because no
    // separate value is passed in.
    if (record.target == GL_TEXTURE_3D || record.target == GL_TEXTURE_CUBE_MAP)
        m_Api.glTexParameteri(record.target, GL_TEXTURE_WRAP_R, static_cast<GLint>(t.Wrap(wrapU)));
    const GraphicsCapsGLES& caps = GetGraphicsCapsGLES();
    // The level is kept between 1 and the device's maximum, since GL rejects an anisotropy below
    // 1.
    if (caps.hasAnisoFilter)
        m_Api.glTexParameterf(record.target, GL_TEXTURE_MAX_ANISOTROPY_EXT,
                              static_cast<float>(std::clamp(anisoLevel, 1, caps.maxAnisoLevel)));
    if (caps.hasMipLevelBias)
        m_Api.glTexParameterf(record.target, GL_TEXTURE_LOD_BIAS, mipBias);
    // Shadow sampling: 0 compares against the reference, 1 reads the raw depth, others leave it.
    if (caps.hasShadows && (shadowSamplingMode == 0 || shadowSamplingMode == 1))
    {
        m_Api.glTexParameteri(record.target, GL_TEXTURE_COMPARE_MODE,
                              shadowSamplingMode == 0 ? GL_COMPARE_REF_TO_TEXTURE : GL_NONE);
        // The comparison passes where the reference is less than or equal to the stored depth.
        if (shadowSamplingMode == 0)
            m_Api.glTexParameteri(record.target, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    }
}

// The upload driver behind every texture upload: picks the format the data goes up in (decompressing
// or converting on the CPU when the device cannot take the texture's own), allocates storage, then
// sends every level of every face or slice. Returns the bytes uploaded.
int GfxDeviceGLES::UploadTexture(TextureGLES& record, TextureFormat format, const uint8_t* data, size_t dataSize,
                                 int sliceBytes, int width, int height, int depth, int mipCount, TextureColorSpace colorSpace,
                                 int usageMode)
{
    const GraphicsCapsGLES& caps = GetGraphicsCapsGLES();
    const TranslateGLES& t = m_Api.translate;
    DeferredBarrier(record.writeStamp, kBarrierTextureUpdate);
    m_Api.BindTexture(0, record.name, record.target);

    const TextureFormat uploadFormat = GetUploadTextureFormat(caps, format);
    // Mode 0 sends the data as it is, 1 decompresses it and 2 converts it to another format.
    // Decompression is tested first, because it also changes the upload format.
    const int mode = MustDecompressTextureFormat(caps, format) ? 1 : uploadFormat != format ? 2 : 0;
    if (mode == 1)
        PrintUnsupportedFormatWarning(format);
    // Looked up for the upload format, not the source format, with the sRGB variant when the
    // colour space is 1.
    const int entry = t.GetTextureFormatEntry(uploadFormat, colorSpace == 1);
    const FormatDescGLES& desc = t.GetFormatDesc(entry);
    if (desc.internalFormat == 0)
    {
        ErrorString(("Texture format " + std::to_string(format) + " is not supported by the OpenGL device").c_str());
        return 0;
    }
    // The swizzle of the format the data actually goes up in: BGR24 converted to RGB24 must not be
    // swapped back by the BGR entry's swizzle.
    if (caps.textureSwizzleKind == 2 && (format == 1 || format == 8 || format == 9 || format == 14))
        m_Api.SetTextureSwizzle(record.name, record.dim, static_cast<int>(desc.swizzle));

    const bool cube = record.dim == kTexDimCUBE, array = record.dim == kTexDim2DArray, volume = record.dim == kTexDim3D;
    record.formatEntry = entry;
    record.width = width;
    record.height = height;
    // A cube is recorded with its six faces as depth, whatever the caller passed.
    record.depth = cube ? 6 : depth;

    int levels = std::max(mipCount, 1);
    const bool immutable = (desc.flags & kFormatFlagImmutable) != 0;
    // Immutable storage is allocated in full up front, and the level count it returns limits the
    // upload loop below.
    if (immutable)
        levels = m_Api.AllocateTextureStorage(record.name, record.dim, entry, levels, 1, width, height, volume || array ? depth : 1);
    record.mipCount = levels;

    // One scratch buffer for the top level in the upload format (block formats decompress whole
    // blocks, so their size multiple counts too), times the depth of a volume.
    uint8_t* scratch = nullptr;
    if (mode != 0)
    {
        // Sizes are rounded up to whole blocks: width 10 with a multiple of 4 becomes 12. Since
        // the top level is the largest, the same buffer serves all smaller levels.
        const int multiple = std::max(GetTextureFormatSizeMultiple(format), GetTextureFormatSizeMultiple(uploadFormat));
        const int w = std::max((width + multiple - 1) / multiple * multiple, mode == 1 ? 4 : 1);
        const int h = std::max((height + multiple - 1) / multiple * multiple, mode == 1 ? 4 : 1);
        const size_t bytes = CalculateImageSize(w, h, uploadFormat) * size_t(volume ? depth : 1);
        scratch = static_cast<uint8_t*>(QORVA_MALLOC_ALIGNED(kMemTempAlloc, bytes, 16));
        // Without memory to convert into (the allocator has reported it), the storage is made
        // without contents instead of the conversion writing through null.
        if (scratch == nullptr)
            data = nullptr;
    }

    // A volume counts as one slice, because each of its levels is uploaded with all its depth in a
    // single call.
    const int slices = cube ? 6 : array ? depth : 1;
    int uploaded = 0;
    for (int slice = 0; slice < slices; ++slice)
    {
        // Each slice starts at its own multiple of sliceBytes, so slice 2 of 1000-byte slices
        // begins at byte 2000 even if an earlier slice ran short.
        const uint8_t* source = data != nullptr ? data + size_t(slice) * size_t(sliceBytes) : nullptr;
        const uint8_t* end = data != nullptr ? data + dataSize : nullptr;
        for (int level = 0; level < levels; ++level)
        {
            // Sides stop at 1: level 5 of a 64 x 16 texture is 2 x 1, because 16 >> 5 is 0.
            const int w = std::max(width >> level, 1), h = std::max(height >> level, 1);
            const int d = volume ? std::max(depth >> level, 1) : 1;
            const size_t sourceBytes = CalculateImageSize(w, h, format);
            const size_t uploadBytes = CalculateImageSize(w, h, uploadFormat);
            // Data shorter than the levels it should hold is not read past its end: the rest of the
            // levels stay without contents.
            if (source != nullptr && (source > end || size_t(end - source) < sourceBytes * size_t(d)))
                source = nullptr;
            const uint8_t* pixels = source;
            if (source != nullptr && mode == 1)
            {
                for (int z = 0; z < d; ++z)
                {
                    uint8_t* out = scratch + uploadBytes * size_t(z);
                    int pitch = 0;
                    DecompressTextureImageForUpload(w, h, format, source + sourceBytes * size_t(z), out, &pitch, usageMode);
                    // Whole blocks were written; the level's own rows are packed to its width.
                    const int row = w * 4;
                    // Closes the gaps between rows, first to last so that no unread row is
                    // overwritten. A 6-pixel row takes 24 bytes while its blocks give a pitch of
                    // 32; row 1 moves from byte 32 to 24, which overlaps, hence memmove.
                    for (int y = 1; y < h; ++y)
                        std::memmove(out + size_t(y) * row, out + size_t(y) * pitch, size_t(row));
                }
                pixels = scratch;
            }
            else if (source != nullptr && mode == 2)
            {
                // The slices of a volume level are stacked and converted as one image of height h
                // * d.
                ConvertImageForUpload(format, uploadFormat, w, h * d, source, scratch);
                pixels = scratch;
            }
            const size_t levelBytes = uploadBytes * size_t(d);
            if (pixels == nullptr && (immutable || array))
                continue;  // storage exists; there is nothing to put in it
            m_Api.UploadTextureLevel(record.name, record.dim, slice, entry, level, w, h, d, static_cast<int>(levelBytes),
                                     pixels);
            // Counts bytes in the upload format, which differ from the source bytes when the data
            // was converted or decompressed.
            uploaded += static_cast<int>(levelBytes);
            if (source != nullptr)
                source += sourceBytes * size_t(d);
        }
    }
    if (!immutable && caps.hasMipMaxLevel)
    {
        // Image-call uploads: the chain ends at the last level given, or the texture is incomplete.
        m_Api.BindTexture(0, record.name, record.target);
        m_Api.glTexParameteri(record.target, GL_TEXTURE_MAX_LEVEL, levels - 1);
    }
    if (scratch != nullptr)
        QORVA_FREE(kMemTempAlloc, scratch);
    return uploaded;
}

void GfxDeviceGLES::UploadTexture2D(TextureID texture, TextureDimension dim, const uint8_t* data, int dataSize, int width,
                                    int height, TextureFormat format, int mipCount, uint32_t, TextureUsageMode usage,
                                    TextureColorSpace colorSpace)
{
    // There is a single slice, so the slice stride passed here is just the data size. A negative
    // size is treated as no data.
    TextureGLES& record = GetOrCreateTexture(texture, dim);
    UploadTexture(record, format, data, size_t(std::max(dataSize, 0)), dataSize, width, height, 1, mipCount, colorSpace, usage);
}

void GfxDeviceGLES::UploadTextureCube(TextureID texture, const uint8_t* data, int dataSize, int faceDataSize, int size,
                                      TextureFormat format, int mipCount, uint32_t, TextureColorSpace colorSpace)
{
    // The face size is the stride between the six faces, while the total size marks where the data
    // ends.
    TextureGLES& record = GetOrCreateTexture(texture, kTexDimCUBE);
    UploadTexture(record, format, data, size_t(std::max(dataSize, 0)), faceDataSize, size, size, 1, mipCount, colorSpace, 0);
}

void GfxDeviceGLES::UploadTexture3D(TextureID texture, const uint8_t* data, int dataSize, int width, int height, int depth,
                                    TextureFormat format, int mipCount, uint32_t)
{
    // Volumes go up with colour space 0, so the sRGB variant of the format is not chosen.
    TextureGLES& record = GetOrCreateTexture(texture, kTexDim3D);
    UploadTexture(record, format, data, size_t(std::max(dataSize, 0)), dataSize, width, height, depth, mipCount, 0, 0);
}

void GfxDeviceGLES::UploadTexture2DArray(TextureID texture, const uint8_t* data, int dataSize, int elementSize, int width, int height,
                                         int depth, TextureFormat format, int mipCount, uint32_t,
                                         TextureColorSpace colorSpace)
{
    TextureGLES& record = GetOrCreateTexture(texture, kTexDim2DArray);
    // The element size is the stride from one array layer to the next.
    UploadTexture(record, format, data, size_t(std::max(dataSize, 0)), elementSize, width, height, depth, mipCount, colorSpace, 0);
}

void GfxDeviceGLES::UploadTextureSubData2D(TextureID texture, const uint8_t* data, int dataSize, int mipLevel, int x, int y,
                                           int width, int height, TextureFormat format, TextureColorSpace colorSpace)
{
    // A region whose data is missing or short is not read past the data's end.
    if (data == nullptr || width <= 0 || height <= 0 || dataSize < 0 ||
        size_t(dataSize) < CalculateImageSize(width, height, format))
        return;
    const GraphicsCapsGLES& caps = GetGraphicsCapsGLES();
    TextureGLES& record = GetOrCreateTexture(texture, kTexDim2D);
    m_Api.BindTexture(0, record.name, record.target);
    const TextureFormat uploadFormat = GetUploadTextureFormat(caps, format);
    const int entry = m_Api.translate.GetTextureFormatEntry(uploadFormat, colorSpace == 1);
    // The device takes the format as it is, so the caller's data is uploaded directly with no
    // scratch copy.
    if (uploadFormat == format)
    {
        m_Api.UploadTextureRegion(record.name, kTexDim2D, mipLevel, x, y, 0, width, height, 1, entry,
                                  static_cast<int>(CalculateImageSize(width, height, format)), data);
        return;
    }
    // Decompression writes whole blocks, which can exceed the region, so its scratch has a size
    // rule of its own.
    const size_t bytes = MustDecompressTextureFormat(caps, format) ? GetDecompressedImageSize(width, height)
                                                                    : CalculateImageSize(width, height, uploadFormat);
    uint8_t* scratch = static_cast<uint8_t*>(QORVA_MALLOC_ALIGNED(kMemTempAlloc, bytes, 16));
    if (scratch == nullptr)
        return;  // the allocator has reported it; the region keeps its contents
    if (MustDecompressTextureFormat(caps, format))
    {
        int pitch = 0;
        DecompressTextureImageForUpload(width, height, format, data, scratch, &pitch, 0);
        // Decompressed rows are a whole number of blocks wide; they are packed to the region's
        // width because the upload below expects tight rows.
        for (int row = 1; row < height; ++row)
            std::memmove(scratch + size_t(row) * width * 4, scratch + size_t(row) * pitch, size_t(width) * 4);
    }
    else
        ConvertImageForUpload(format, uploadFormat, width, height, data, scratch);
    m_Api.UploadTextureRegion(record.name, kTexDim2D, mipLevel, x, y, 0, width, height, 1, entry,
                              static_cast<int>(CalculateImageSize(width, height, uploadFormat)), scratch);
    QORVA_FREE(kMemTempAlloc, scratch);
}

void GfxDeviceGLES::DeleteTexture(TextureID texture)
{
    // The sparse entry is removed even if the id has no texture record.
    m_SparseTextures.erase(texture);
    TextureGLES* record = FindTexture(texture);
    if (record == nullptr)
        return;
    TextureIdMap::RemoveTexture(texture);
    // Names registered through RegisterNativeTexture belong to someone else and are left alive;
    // only the record goes.
    if (record->ownsName)
        m_Api.DeleteTexture(record->name);
    QORVA_DELETE(record, kMemGfxDevice);
}

void GfxDeviceGLES::RegisterNativeTexture(TextureID texture, intptr_t nativeTexture, TextureDimension dim)
{
    TextureGLES* record = FindTexture(texture);
    if (record == nullptr)
    {
        record = QORVA_NEW(TextureGLES, kMemGfxDevice)();
        TextureIdMap::UpdateTexture(texture, reinterpret_cast<intptr_t>(record));
    }
    record->name = static_cast<GLuint>(nativeTexture);
    record->dim = dim;
    record->target = m_Api.translate.TextureTarget(dim);
    // Marks the name as foreign, which is what stops DeleteTexture from deleting it in GL.
    record->ownsName = false;
}

void GfxDeviceGLES::UnregisterNativeTexture(TextureID texture)
{
    TextureGLES* record = FindTexture(texture);
    if (record == nullptr)
        return;
    // Forgets the id and its record without touching the GL texture, which remains with its owner.
    TextureIdMap::RemoveTexture(texture);
    QORVA_DELETE(record, kMemGfxDevice);
}

intptr_t GfxDeviceGLES::GetNativeTexturePointer(TextureID texture)
{
    const TextureGLES* record = FindTexture(texture);
    // The pointer is the GL texture name in integer form, with 0 for an unknown id.
    return record != nullptr ? static_cast<intptr_t>(record->name) : 0;
}

// Render targets

namespace
{
// A surface with nothing to attach: null, or neither texture nor render buffer. The window has no
// names either, but it is real, so it is tested separately.
bool IsPlaceholder(const RenderSurfaceBase* surface)
{
    const RenderSurfaceGLES* s = static_cast<const RenderSurfaceGLES*>(surface);
    return s == nullptr || (!s->backBuffer && s->texture == 0 && s->renderbuffer == 0);
}

int FullMipCount(int width, int height, int depth)
{
    // Counts levels down to 1 along the longest side: 256 x 64 gives 9, and a side of 5 gives 3
    // (5, 2, 1).
    int size = std::max(std::max(width, height), depth), levels = 1;
    while (size > 1)
    {
        size >>= 1;
        ++levels;
    }
    return levels;
}
}  // namespace

// The GL storage of a colour or depth surface: a texture of the surface's dimension when it has a
// texture id, else a render buffer (multisampled when it asks for samples).
bool GfxDeviceGLES::CreateSurfaceStorage(RenderSurfaceGLES& surface, bool color)
{
    const GraphicsCapsGLES& caps = GetGraphicsCapsGLES();
    const FormatDescGLES& desc = m_Api.translate.GetFormatDesc(surface.formatEntry);
    // The clamped count is written back to the surface, so later checks such as NeedsResolve see
    // the samples actually requested from GL.
    surface.samples = std::clamp(surface.samples, 1, std::max(caps.maxAntiAliasing, 1));
    if (surface.textureID != 0)
    {
        // A dimension outside the range from 2D to 2D array is handled as plain 2D.
        const TextureDimension dim = surface.dim < kTexDim2D || surface.dim > kTexDim2DArray ? kTexDim2D : surface.dim;
        TextureGLES& record = GetOrCreateTexture(surface.textureID, dim);
        const int depth = dim == kTexDim3D || dim == kTexDim2DArray ? std::max(surface.volumeDepth, 1) : 1;
        // Only colour surfaces flagged for mips get a full chain. Depth counts towards its length
        // for volumes, but the layers of an array do not.
        const int levels = (surface.flags & kSurfaceGLESHasMips) && color
                               ? FullMipCount(surface.width, surface.height, dim == kTexDim3D ? depth : 1)
                               : 1;
        record.formatEntry = surface.formatEntry;
        // An eye texture's storage may come from the VR device's runtime instead.
        IVRDevice* vr = (surface.flags & kSurfaceGLESVRStorage) != 0 ? GetIVRDevice() : nullptr;
        const bool provided =
            vr != nullptr && vr->CreateEyeTextureResource(reinterpret_cast<void*>(static_cast<uintptr_t>(record.name)), &surface, nullptr, nullptr);
        // Storage from the VR runtime is recorded with the computed level count; otherwise the
        // allocation reports how many levels it made.
        record.mipCount = provided ? levels
                                   : m_Api.AllocateTextureStorage(record.name, dim, surface.formatEntry, levels, surface.samples,
                                                                  surface.width, surface.height, depth);
        record.width = surface.width;
        record.height = surface.height;
        record.depth = dim == kTexDimCUBE ? 6 : depth;
        // Frame buffer attachment reads the name from the surface, so it is copied there from the
        // texture record.
        surface.texture = record.name;
        m_Api.BindTexture(0, record.name, record.target);
        // GL's default minification filter expects mip levels, so a texture with just one would be
        // incomplete until this is set.
        if (dim == kTexDim2D)
        {
            m_Api.glTexParameteri(record.target, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            m_Api.glTexParameteri(record.target, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            m_Api.glTexParameteri(record.target, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            m_Api.glTexParameteri(record.target, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        }
        if (!color && (surface.flags & kSurfaceGLESDepthCompare) && (surface.samples < 2 || caps.hasMultisampledTextures))
        {
            // Sampling then returns the result of comparing a reference with the stored depth, as
            // shadow lookups need, instead of the depth itself.
            m_Api.glTexParameteri(record.target, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
            m_Api.glTexParameteri(record.target, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
        }
    }
    else if (surface.renderbuffer == 0)
    {
        surface.renderbuffer = m_Api.CreateRenderbuffer();
        m_Api.glBindRenderbuffer(GL_RENDERBUFFER, surface.renderbuffer);
        // Multisampled storage needs both a request for two or more samples and device support;
        // failing either, a single-sampled buffer is made.
        if (surface.samples >= 2 && caps.hasMultisampleRenderbuffers)
            m_Api.glRenderbufferStorageMultisample(GL_RENDERBUFFER, surface.samples, desc.internalFormat, surface.width,
                                                   surface.height);
        else
            m_Api.glRenderbufferStorage(GL_RENDERBUFFER, desc.internalFormat, surface.width, surface.height);
    }
    // Stencil apart from depth where the two cannot share one buffer.
    if (!color && surface.stencilRenderbuffer == 0 && caps.hasStencilInDepthTexture && !caps.hasPackedDepthStencil &&
        (desc.flags & kFormatFlagStencil))
    {
        // Format entry 32 supplies the internal format of the separate stencil buffer, which
        // GetFramebufferFor attaches beside the depth.
        const FormatDescGLES& stencil = m_Api.translate.GetFormatDesc(32);
        surface.stencilRenderbuffer = m_Api.CreateRenderbuffer();
        m_Api.glBindRenderbuffer(GL_RENDERBUFFER, surface.stencilRenderbuffer);
        m_Api.glRenderbufferStorage(GL_RENDERBUFFER, stencil.internalFormat, surface.width, surface.height);
    }
    return true;
}

bool GfxDeviceGLES::CreateColorRenderSurfacePlatform(RenderSurfaceBase* base, RenderTextureFormat format)
{
    RenderSurfaceGLES* surface = static_cast<RenderSurfaceGLES*>(base);
    // Names are cleared before anything can return, so a surface made without storage is
    // recognised by IsPlaceholder.
    surface->renderbuffer = surface->texture = surface->stencilRenderbuffer = 0;
    surface->invalidateOnSwitch = 0;
    if (surface->flags & kSurfaceGLESNoStorage)
        return true;
    const int entry = m_Api.translate.GetRenderTextureFormatEntry(format, (surface->flags & kSurfaceGLESSRGB) != 0);
    // An unsupported format fails here, before any GL object is created.
    if (entry <= 0 || m_Api.translate.GetFormatDesc(entry).internalFormat == 0)
        return false;
    surface->formatEntry = entry;
    return CreateSurfaceStorage(*surface, true);
}

bool GfxDeviceGLES::CreateDepthRenderSurfacePlatform(RenderSurfaceBase* base, DepthBufferFormat format)
{
    RenderSurfaceGLES* surface = static_cast<RenderSurfaceGLES*>(base);
    surface->renderbuffer = surface->texture = surface->stencilRenderbuffer = 0;
    surface->invalidateOnSwitch = 0;
    const int entry = m_Api.translate.GetDepthFormatEntry(format);
    // The entry is stored even when it is 0, because GetFramebufferFor uses it to leave such a
    // depth surface out.
    surface->formatEntry = entry;
    if (entry == 0 || (surface->flags & kSurfaceGLESNoStorage))
        return true;  // a placeholder: no storage
    return CreateSurfaceStorage(*surface, false);
}

// Removes a surface from everything that refers to it before its GL objects go: queued mip
// generation, cached frame buffers and the active target. Render buffers, VR storage and the
// texture follow in that order.
void GfxDeviceGLES::DestroyRenderSurfacePlatform(RenderSurfaceBase* base)
{
    RenderSurfaceGLES* surface = static_cast<RenderSurfaceGLES*>(base);
    // Left in the queue, the surface would be dereferenced by GeneratePendingMips after it was
    // freed.
    RemovePendingMipSurface(base);
    for (auto it = m_Framebuffers.begin(); it != m_Framebuffers.end();)
    {
        const std::vector<uintptr_t>& key = it->first;
        // The first element of a key is the context, so the search starts after it. Entries must
        // go because a later surface at the same address would otherwise find a frame buffer with
        // deleted attachments.
        if (std::find(key.begin() + 1, key.end(), reinterpret_cast<uintptr_t>(surface)) != key.end())
        {
            GLuint framebuffer = it->second;
            m_Api.DeleteFramebuffer(framebuffer, GetDefaultFramebuffer());
            it = m_Framebuffers.erase(it);
        }
        else
            ++it;
    }
    bool wasActive = m_ActiveDepth == base;
    // Iterates by reference so that the matching slots of the device's own array are cleared.
    for (RenderSurfaceBase*& active : m_ActiveColor)
        if (active == base)
        {
            active = nullptr;
            wasActive = true;
        }
    if (m_ActiveDepth == base)
        m_ActiveDepth = nullptr;
    // Destroying a surface in use is reported, and drawing falls back to the window so that the
    // device does not keep a pointer to it.
    if (wasActive)
    {
        ErrorString("RenderTexture warning: Destroying active render texture. Switching to main context.");
        m_ActiveColor[0] = m_BackBufferColor;
        m_ActiveDepth = m_BackBufferDepth;
        m_ActiveColorCount = 1;
        m_Api.BindFramebuffer(kGLDrawFramebuffer, GetDefaultFramebuffer());
    }
    for (GLuint* renderbuffer : {&surface->renderbuffer, &surface->stencilRenderbuffer})
        {
            m_Api.DeleteRenderbuffer(*renderbuffer);
            *renderbuffer = 0;  // "none" for the surface's own checks
        }
    // The VR device releases storage it provided before the texture goes.
    if (surface->flags & kSurfaceGLESVRStorage)
        if (IVRDevice* vr = GetIVRDevice())
            vr->ReleaseEyeTextureResource(nullptr, base);
    // Deletes both the GL texture and its record; the id itself is not freed here, which is why
    // DestroyTemporarySurface does so.
    if (surface->textureID != 0)
        DeleteTexture(surface->textureID);
    surface->texture = 0;
}

// The frame buffer of a setup, one per context and combination of attachments, mip level, cube
// face and slice.
GLuint GfxDeviceGLES::GetFramebufferFor(const GfxRenderTargetSetup& setup)
{
    // The window in slot 0 decides for the whole setup, because window buffers cannot be attached
    // to a frame buffer object.
    const bool backBuffer = setup.colorCount > 0 && setup.color[0] != nullptr && setup.color[0]->backBuffer;
    if (backBuffer)
        return GetDefaultFramebuffer();
    int colorCount = setup.colorCount;
    // A single empty colour slot is treated as no colour at all, which makes a depth-only target.
    if (colorCount == 1 && IsPlaceholder(setup.color[0]))
        colorCount = 0;
    const RenderSurfaceGLES* depth = static_cast<const RenderSurfaceGLES*>(setup.depth);
    const bool hasDepth = depth != nullptr && !depth->backBuffer && depth->formatEntry != 0 && !IsPlaceholder(depth);
    // With nothing left to attach, the default frame buffer is used instead of an empty object.
    if (colorCount == 0 && !hasDepth)
        return GetDefaultFramebuffer();
    std::vector<uintptr_t> key;
    // Frame buffer objects are not shared between GL contexts, so the same attachments need a
    // separate object in each.
    key.push_back(reinterpret_cast<uintptr_t>(wglGetCurrentContext()));
    for (int i = 0; i < colorCount; ++i)
        key.push_back(reinterpret_cast<uintptr_t>(setup.color[i]));
    // An unusable depth surface is keyed as null, so setups that differ only in that respect share
    // one frame buffer.
    key.push_back(reinterpret_cast<uintptr_t>(hasDepth ? setup.depth : nullptr));
    // The cast to 32 bits gives -1 one fixed form, 0xFFFFFFFF, in keys of either pointer size.
    key.push_back(uintptr_t(uint32_t(setup.mipLevel)));
    key.push_back(uintptr_t(uint32_t(setup.cubemapFace)));
    key.push_back(uintptr_t(uint32_t(setup.depthSlice)));
    auto found = m_Framebuffers.find(key);
    if (found != m_Framebuffers.end())
        return found->second;

    // Building needs the new object bound, so the current target is remembered and bound again
    // before returning.
    const GLuint previous = m_Api.GetBoundFramebuffer(kGLDrawFramebuffer);
    const GLuint framebuffer = m_Api.GenFramebuffer();
    m_Api.BindFramebuffer(kGLDrawFramebuffer, framebuffer);
    GLenum drawBuffers[kMaxSupportedRenderTargets];
    for (int i = 0; i < colorCount; ++i)
    {
        const RenderSurfaceGLES* color = static_cast<const RenderSurfaceGLES*>(setup.color[i]);
        const GLenum attachment = GL_COLOR_ATTACHMENT0 + static_cast<GLenum>(i);
        // An empty slot keeps its position with GL_NONE, so shader output i still goes to
        // attachment i.
        drawBuffers[i] = IsPlaceholder(color) ? GL_NONE : attachment;
        if (IsPlaceholder(color))
            continue;
        // For a cube, the face is limited to 0 to 5, so the -1 passed by GetFramebufferForSurface
        // selects the positive X face.
        if (color->texture != 0)
        {
            if (color->dim == kTexDim3D || color->dim == kTexDim2DArray)
            {
                // Slice -1 attaches every layer at once, leaving the choice to the shader; any
                // other value attaches that single layer.
                if (setup.depthSlice == -1)
                    m_Api.glFramebufferTexture(GL_DRAW_FRAMEBUFFER, attachment, color->texture, setup.mipLevel);
                else
                    m_Api.glFramebufferTextureLayer(GL_DRAW_FRAMEBUFFER, attachment, color->texture, setup.mipLevel,
                                                    setup.depthSlice);
            }
            else if (color->dim == kTexDimCUBE)
                m_Api.glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, attachment,
                                             GL_TEXTURE_CUBE_MAP_POSITIVE_X + GLenum(std::clamp(int(setup.cubemapFace), 0, 5)),
                                             color->texture, setup.mipLevel);
            else
                m_Api.glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, attachment, GL_TEXTURE_2D, color->texture, setup.mipLevel);
        }
        else
            m_Api.glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, attachment, GL_RENDERBUFFER, color->renderbuffer);
    }
    if (colorCount > 0)
        m_Api.glDrawBuffers(colorCount, drawBuffers);
    else
    {
        // Without this, the draw buffer would still name a colour attachment that does not exist,
        // and some contexts call such a frame buffer incomplete.
        const GLenum none = GL_NONE;
        m_Api.glDrawBuffers(1, &none);
    }
    if (hasDepth)
    {
        const FormatDescGLES& desc = m_Api.translate.GetFormatDesc(depth->formatEntry);
        const bool stencil = (desc.flags & kFormatFlagStencil) != 0;
        if (depth->texture != 0)
            m_Api.glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, depth->texture, 0);
        else
            m_Api.glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth->renderbuffer);
        // Stencil comes from its own render buffer when one was made, otherwise from the texture
        // or render buffer that also holds the depth.
        if (stencil && depth->stencilRenderbuffer != 0)
            m_Api.glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                            depth->stencilRenderbuffer);
        else if (stencil && depth->texture != 0)
            m_Api.glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_TEXTURE_2D, depth->texture, 0);
        else if (stencil)
            m_Api.glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth->renderbuffer);
    }
    // An incomplete frame buffer is reported but still cached, so the message appears when it is
    // built and not at every bind.
    CheckFramebufferStatus(framebuffer, true);
    m_Framebuffers.emplace(key, framebuffer);
    m_Api.BindFramebuffer(kGLDrawFramebuffer, previous);
    return framebuffer;
}

namespace
{
// Names a status for the log; a value not listed reads as an unknown error.
const char* FramebufferStatusName(GLenum status)
{
    switch (status)
    {
        case GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT: return "INCOMPLETE_ATTACHMENT";
        case GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT: return "INCOMPLETE_MISSING_ATTACHMENT";
        case GL_FRAMEBUFFER_INCOMPLETE_DIMENSIONS: return "INCOMPLETE_DIMENSIONS";
        case GL_FRAMEBUFFER_INCOMPLETE_FORMATS: return "INCOMPLETE_FORMATS";
        case GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER: return "INCOMPLETE_DRAW_BUFFER";
        case GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER: return "INCOMPLETE_READ_BUFFER";
        case GL_FRAMEBUFFER_UNSUPPORTED: return "UNSUPPORTED";
        case GL_FRAMEBUFFER_INCOMPLETE_MULTISAMPLE: return "GL_FRAMEBUFFER_INCOMPLETE_MULTISAMPLE";
        default: return "unknown error";
    }
}

const char* AttachmentTypeName(GLint type)
{
    return type == GL_TEXTURE ? "GL_TEXTURE" : type == GL_RENDERBUFFER ? "GL_RENDERBUFFER" : "GL_NONE";
}
}  // namespace

bool GfxDeviceGLES::CheckFramebufferStatus(GLuint framebuffer, bool report)
{
    // Direct state access can examine the frame buffer without binding it; otherwise it is bound
    // for the check and the previous one restored.
    const bool dsa = GetGraphicsCapsGLES().hasDirectStateAccess && m_Api.glCheckNamedFramebufferStatus != nullptr;
    const GLuint previous = m_Api.GetBoundFramebuffer(kGLDrawFramebuffer);
    if (!dsa)
        m_Api.BindFramebuffer(kGLDrawFramebuffer, framebuffer);
    const GLenum status = dsa ? m_Api.glCheckNamedFramebufferStatus(framebuffer, GL_DRAW_FRAMEBUFFER)
                              : m_Api.glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER);
    const bool complete = status == GL_FRAMEBUFFER_COMPLETE;
    if (!complete && report)
    {
        // Every attachment with an object: its kind and name.
        auto query = [&](GLenum attachment, GLenum name) {
            // Starts at 0, so a query that GL rejects looks like an attachment without an object
            // and is left out of the report.
            GLint value = 0;
            if (dsa)
                m_Api.glGetNamedFramebufferAttachmentParameteriv(framebuffer, attachment, name, &value);
            else
                m_Api.glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, attachment, name, &value);
            return value;
        };
        std::string text = Format("Framebuffer fail: %s\nDetailed description:\n", FramebufferStatusName(status)).c_str();
        auto describe = [&](GLenum attachment, const std::string& label) {
            const GLint object = query(attachment, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME);
            if (object != 0)
                text += Format("%s Type:%s Value:%d\n", label.c_str(),
                               AttachmentTypeName(query(attachment, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE)), object)
                            .c_str();
        };
        // Goes through every colour attachment the device allows, since the frame buffer alone
        // does not tell which ones its setup used.
        for (int i = 0; i < GetGraphicsCapsGLES().maxMRTs; ++i)
            describe(GL_COLOR_ATTACHMENT0 + GLenum(i), Format("GL_COLOR_ATTACHMENT%d", i).c_str());
        describe(GL_DEPTH_ATTACHMENT, "GL_DEPTH_ATTACHMENT");
        describe(GL_STENCIL_ATTACHMENT, "GL_STENCIL_ATTACHMENT");
        ErrorString(text.c_str());
    }
    if (!dsa)
        m_Api.BindFramebuffer(kGLDrawFramebuffer, previous);
    return complete;
}

// The frame buffer of one colour surface (and an optional depth surface) alone.
GLuint GfxDeviceGLES::GetFramebufferForSurface(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    // Zero initialisation selects mip level 0 and slice 0. The entry is cached with the others and
    // removed when the surface is destroyed.
    GfxRenderTargetSetup setup = {};
    setup.colorCount = 1;
    setup.color[0] = color;
    setup.depth = depth;
    setup.cubemapFace = -1;
    return GetFramebufferFor(setup);
}

// Attachments of the current target whose contents were discarded are invalidated as the target
// is switched away.
void GfxDeviceGLES::InvalidateSwitchedAttachments()
{
    // Without support nothing happens, and the flags stay set.
    if (!GetGraphicsCapsGLES().hasInvalidateFramebuffer)
        return;
    const bool window = m_Api.GetBoundFramebuffer(kGLDrawFramebuffer) == 0;
    // Room for each colour attachment plus depth and stencil, the most that can be listed at once.
    GLenum attachments[kMaxSupportedRenderTargets + 2];
    int count = 0;
    for (int i = 0; i < m_ActiveColorCount; ++i)
    {
        RenderSurfaceGLES* color = static_cast<RenderSurfaceGLES*>(m_ActiveColor[i]);
        if (color == nullptr || !color->invalidateOnSwitch)
            continue;
        // The flag is cleared as it is used, so one discard leads to one invalidation.
        color->invalidateOnSwitch = 0;
        attachments[count++] = window ? GL_COLOR : GL_COLOR_ATTACHMENT0 + GLenum(i);
    }
    if (RenderSurfaceGLES* depth = static_cast<RenderSurfaceGLES*>(m_ActiveDepth); depth != nullptr && depth->invalidateOnSwitch)
    {
        depth->invalidateOnSwitch = 0;
        if (!window)
        {
            attachments[count++] = GL_DEPTH_ATTACHMENT;
            attachments[count++] = GL_STENCIL_ATTACHMENT;
        }
        else if (depth->backBuffer || (m_Api.translate.GetFormatDesc(depth->formatEntry).flags & kFormatFlagDepth))
        {
            attachments[count++] = GL_DEPTH;
            attachments[count++] = GL_STENCIL;
        }
    }
    if (count > 0)
        m_Api.glInvalidateFramebuffer(GL_DRAW_FRAMEBUFFER, count, attachments);
}

// Switches the drawing target and records it. The old target's discarded attachments are dropped
// first, then the new frame buffer is bound, then mip levels of earlier targets are generated and
// those of the new one queued.
void GfxDeviceGLES::SetRenderTargets(const GfxRenderTargetSetup& setup)
{
    bool same = setup.colorCount == m_ActiveColorCount && setup.depth == m_ActiveDepth && setup.mipLevel == m_ActiveMipLevel &&
                setup.cubemapFace == m_ActiveFace && setup.depthSlice == m_ActiveSlice;
    for (int i = 0; same && i < setup.colorCount; ++i)
        same = setup.color[i] == m_ActiveColor[i];
    // An unchanged setup is still bound, because resolves and grabs may have moved the binding. It
    // counts as no change and triggers neither invalidation nor mip generation.
    if (same)
    {
        m_Api.BindFramebuffer(kGLDrawFramebuffer, GetFramebufferFor(setup));
        return;
    }
    // Must come before the bind and the update of the active members, since it works on the bound
    // frame buffer and the old attachments.
    InvalidateSwitchedAttachments();
    const GLuint framebuffer = GetFramebufferFor(setup);
    m_Api.BindFramebuffer(kGLDrawFramebuffer, framebuffer);
    ++m_Stats.stateChanges.renderTargetChanges;
    m_ActiveColorCount = setup.colorCount;
    // Slots beyond the new count are cleared so that no surface of the previous target stays
    // listed as active.
    for (int i = 0; i < kMaxSupportedRenderTargets; ++i)
        m_ActiveColor[i] = i < setup.colorCount ? setup.color[i] : nullptr;
    m_ActiveDepth = setup.depth;
    m_ActiveMipLevel = setup.mipLevel;
    m_ActiveFace = setup.cubemapFace;
    m_ActiveSlice = setup.depthSlice;

    // The levels of textures drawn by earlier targets are made now; this target's are queued.
    GeneratePendingMips();
    for (int i = 0; i < setup.colorCount; ++i)
    {
        RenderSurfaceBase* color = setup.color[i];
        if (color != nullptr && !color->backBuffer && (color->flags & kSurfaceGLESHasMips) &&
            (color->flags & kSurfaceGLESAutoMips))
            QueueMipGeneration(color);
        // Load action 2, which DiscardContents sets on tiled GPUs, lasts for one bind and then
        // returns to 0.
        if (color != nullptr && color->loadAction == 2)
            color->loadAction = 0;
    }
    if (setup.depth != nullptr && setup.depth->loadAction == 2)
        setup.depth->loadAction = 0;
}

void GfxDeviceGLES::QueueMipGeneration(RenderSurfaceBase* surface)
{
    m_PendingMips.push_back(surface);
}

void GfxDeviceGLES::GeneratePendingMips()
{
    for (RenderSurfaceBase* base : m_PendingMips)
    {
        const RenderSurfaceGLES* surface = static_cast<const RenderSurfaceGLES*>(base);
        // A surface without a texture has no levels to generate and is passed over. The dimension
        // falls back to 2D as it does when storage is created.
        if (surface->texture != 0)
            m_Api.GenerateMipmaps(surface->texture, surface->dim < kTexDim2D || surface->dim > kTexDim2DArray
                                                        ? kTexDim2D
                                                        : surface->dim);
    }
    m_PendingMips.clear();
}

void GfxDeviceGLES::RemovePendingMipSurface(RenderSurfaceBase* surface)
{
    // Removes every occurrence, since nothing prevents a surface from being queued more than once.
    m_PendingMips.erase(std::remove(m_PendingMips.begin(), m_PendingMips.end(), surface), m_PendingMips.end());
}

// Only marks the surface. The invalidation is done by InvalidateSwitchedAttachments when the
// target changes, or by ResolveColor.
void GfxDeviceGLES::DiscardContents(RenderSurfaceHandle& handle)
{
    RenderSurfaceGLES* surface = static_cast<RenderSurfaceGLES*>(handle.object);
    if (surface == nullptr)
        return;
    const GraphicsCapsGLES& caps = GetGraphicsCapsGLES();
    // A null active depth stands for the window's depth buffer, so that surface counts as active
    // as well.
    bool active = surface == m_ActiveDepth || (surface == m_BackBufferDepth && m_ActiveDepth == nullptr);
    for (int i = 0; i < m_ActiveColorCount; ++i)
        active = active || m_ActiveColor[i] == surface;
    if (caps.hasInvalidateFramebuffer && active)
        surface->invalidateOnSwitch = 1;
    // Tiled GPUs get load action 2, which SetRenderTargets resets once the surface has been bound;
    // others get 0.
    surface->loadAction = caps.isTiledGPU ? 2 : 0;
}

RenderSurfaceHandle GfxDeviceGLES::GetActiveRenderColorSurface(int index)
{
    if (index < 0 || index >= kMaxSupportedRenderTargets)
        return RenderSurfaceHandle();
    // An empty slot 0 means the window and returns its colour surface, while an empty later slot
    // returns a null handle.
    return RenderSurfaceHandle(m_ActiveColor[index] != nullptr ? m_ActiveColor[index] : (index == 0 ? m_BackBufferColor : nullptr));
}

RenderSurfaceHandle GfxDeviceGLES::GetActiveRenderDepthSurface()
{
    return RenderSurfaceHandle(m_ActiveDepth != nullptr ? m_ActiveDepth : m_BackBufferDepth);
}

// Displays: OpenGL core opens no extra display (it logs so for a display that could have one); a
// display whose record has a context is drawn by making that context active.
bool GfxDeviceGLES::ActivateDisplay(int displayIndex)
{
    return RefuseGLCoreMultiDisplay(m_Displays, displayIndex);
}

// The stereo target of driver stereo (the device slot that binds a display's back buffer): the
// window's left (0) or right (1) back buffer takes the following draws. Only a context with
// quad-buffered stereo has them; any other keeps drawing to its one back buffer.
void GfxDeviceGLES::SetDisplayRenderTarget(int eye)
{
    if (!GetGraphicsCapsGLES().hasStereo || m_Api.glDrawBuffer == nullptr)
        return;
    // GL_BACK_LEFT and GL_BACK_RIGHT name window buffers, and selecting one with a frame buffer
    // object bound would be a GL error.
    if (m_Api.GetBoundFramebuffer(kGLDrawFramebuffer) != 0)
        return;
    m_Api.glDrawBuffer(eye != 0 ? GL_BACK_RIGHT : GL_BACK_LEFT);
}

bool GfxDeviceGLES::SetActiveDisplay(int displayIndex)
{
    // An index out of range or a display without a context is refused before anything changes.
    if (displayIndex < 0 || displayIndex >= static_cast<int>(m_Displays.size()) || m_Displays[displayIndex].context == nullptr)
        return false;
    const DisplayRecordGLES& display = m_Displays[displayIndex];
    // The context is switched first so that the viewport is set in the new one, at the full size
    // of that display.
    SetActiveContext(display.context);
    SetViewport(RectInt(0, 0, display.width, display.height));
    return true;
}
