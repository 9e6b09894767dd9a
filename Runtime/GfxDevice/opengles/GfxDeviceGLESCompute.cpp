// GPU work of the GL core/ES device that is not plain drawing: texture copies, sparse textures,
// compute programs with their constant and storage buffers, random-write targets of draws, and the
// stamps that decide when a glMemoryBarrier is needed.
#include "GfxDevice/opengles/GfxDeviceGLES.h"

#include "GfxDevice/opengles/DataBufferGLES.h"
#include "GfxDevice/opengles/GpuProgramGLES.h"
#include "GfxDevice/opengles/GraphicsCapsGLES.h"
#include "GfxDevice/opengles/GLSLReflectionGLES.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Strings/StringFormat.h"
#include "GfxDevice/TextureIdMap.h"
#include "GfxDevice/ShaderPropertyNames.h"
#include "GfxDevice/ComputeProgramLayout.h"
#include "GfxDevice/Formats/Image.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace
{
// Passed as a binding, this makes BindComputeBuffer skip the storage-block bind but still handle
// the barriers and the counter.
const uint32_t kNoBindingCompute = 0xFFFFFFFFu;
// Top bit of an output bind point: set for an image unit, clear for a storage-block binding. Unit
// 2 is stored as 0x80000002 by ResolveComputeProgramResources, and UpdateComputeResources strips
// the bit again before it binds the image.
const uint32_t kOutputIsTextureCompute = 0x80000000u;
// Bits tested in ComputeBufferGLES::flags. Either of the first two gives a buffer its own 4-byte
// counter in CreateComputeBuffer; the third adds the command barrier when the buffer is bound.
const uint32_t kComputeAppendCompute = 2, kComputeCounterCompute = 4, kComputeIndirectArgumentsCompute = 256;

// The handle's pointer field carries a numeric id, not an address, so it must not be dereferenced.
// The id is the key into m_ComputeConstantBuffers, and a null object reads as id 0.
uint32_t ConstantBufferIdCompute(const ConstantBufferHandle& handle)
{
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(handle.object));
}

// An empty handle gives null, which the methods below test before they touch the program.
ComputeProgramGLES* ProgramOfCompute(ComputeProgramHandle handle)
{
    return static_cast<ComputeProgramGLES*>(handle.object);
}

Tinctor::FastPropertyName NameOfCompute(const std::string& name)
{
    return Tinctor::FastPropertyName(name.c_str());
}

// The meaning of bindPoint depends on the list the resource goes into: a block index for constant
// buffers, a tagged unit for textures and images, a plain binding for storage blocks. A counter
// binding or offset of -1 means that there is no counter.
ComputeShaderResource MakeResourceCompute(const std::string& name, int bindPoint, int counterBinding = -1, int counterOffset = -1)
{
    ComputeShaderResource resource;
    resource.name = NameOfCompute(name);
    resource.generatedName.index = -1;
    resource.bindPoint = bindPoint;
    resource.counter.bindpoint = counterBinding;
    resource.counter.offset = counterOffset;
    return resource;
}
}  // namespace

// ---- barriers ------------------------------------------------------------------------------------

void GfxDeviceGLES::ImmediateBarrier(uint64_t stamp, int kind)
{
    if (m_Barriers.last[kind] >= stamp)
        return;
    const GLbitfield bit = m_Api.translate.MemoryBarrier(kind);
    m_Api.glMemoryBarrier(bit);
    // The post-increment keeps the recorded barrier below the current stamp, so a write stamped
    // from now on counts as later than this barrier.
    m_Barriers.last[kind] = m_Barriers.stamp++;
    // The barrier just issued also serves any deferred request for the same bit, so the next flush
    // need not repeat it.
    m_Barriers.pending &= ~bit;
}

// Only collects the bit; the GL call comes from FlushPendingBarriers. This lets many bound
// resources share one glMemoryBarrier, but it must run before the flush of the draw or dispatch
// that reads the resource.
void GfxDeviceGLES::DeferredBarrier(uint64_t stamp, int kind)
{
    if (stamp > m_Barriers.last[kind])
        m_Barriers.pending |= m_Api.translate.MemoryBarrier(kind);
}

// Issues the collected bits that matter to the coming work. Bits outside the mask stay pending for
// a later flush, and the last stamp of their kinds is left alone, so those writes still count as
// uncovered.
void GfxDeviceGLES::FlushPendingBarriers()
{
    if (m_Barriers.pending == 0)
        return;
    const GLbitfield selected = m_Barriers.pending & m_Barriers.mask;
    if (selected != 0)
    {
        m_Api.glMemoryBarrier(selected);
        // Kinds are matched by bit, so kinds that translate to the same GL bit are all marked as
        // covered by the one call.
        for (int kind = 0; kind < kBarrierKindCount; ++kind)
            if (selected & m_Api.translate.MemoryBarrier(kind))
                m_Barriers.last[kind] = m_Barriers.stamp;
        m_Barriers.pending &= ~selected;
    }
    // Moves the stamp past the barriers just recorded. Shader writes of the coming work were
    // stamped one ahead when they were bound, which places them after this flush.
    ++m_Barriers.stamp;
    // Draws are the default; the dispatch methods set their own mask just before they flush.
    m_Barriers.mask = kDrawBarrierMask;
}

// ---- texture copies ------------------------------------------------------------------------------

bool GfxDeviceGLES::CheckTextureCopy(const TextureGLES* source, const TextureGLES* destination, int line)
{
    const char* text = nullptr;
    // Declared outside the branches because text may point into it until the message has been
    // logged.
    std::string formatted;
    if (source == nullptr || source->name == 0)
        text = "Graphics.CopyTexture could not find source GL texture object. Maybe it is a RenderTexture that is not created yet?";
    else if (destination == nullptr || destination->name == 0)
        text = "Graphics.CopyTexture could not find destination GL texture object. Maybe it is a RenderTexture that is not "
               "created yet?";
    else
    {
        const FormatDescGLES& from = m_Api.translate.GetFormatDesc(source->formatEntry);
        const FormatDescGLES& to = m_Api.translate.GetFormatDesc(destination->formatEntry);
        if (from.blockSize == to.blockSize)
            return true;
        formatted = Format("Graphics.CopyTexture can only copy between same texture format groups (OpenGL internal formats: "
                           "src=%i, blockSize=%i ; dst=%i, blockSize=%i)",
                           int(from.internalFormat), int(from.blockSize), int(to.internalFormat), int(to.blockSize));
        text = formatted.c_str();
    }
    DebugStringToFile(LogMessageText(text), 0, __FILE__, line, kLogModeError);
    return false;
}

void GfxDeviceGLES::CopyTexture(TextureID sourceId, TextureID destinationId)
{
    const TextureGLES* source = FindTexture(sourceId);
    const TextureGLES* destination = FindTexture(destinationId);
    // The check comes first, so a bad pair is reported even where the device has no image copy. A
    // good pair on such a device is skipped without a message.
    if (!CheckTextureCopy(source, destination, __LINE__) || !GetGraphicsCapsGLES().hasCopyImage)
        return;
    // Every element and level of the source; into a volume the depth goes as depth (shrinking with
    // the level), into anything else as the element count.
    const int elements = std::max(source->depth, 1);
    // The loop follows the source's level count, so the destination needs at least as many levels
    // of matching size.
    for (int level = 0; level < source->mipCount; ++level)
    {
        // Sizes halve per level and stop at 1: for a 64x16 source, level 5 gives 2 and max(0, 1),
        // so 2x1.
        const int w = std::max(source->width >> level, 1), h = std::max(source->height >> level, 1);
        const int d = destination->dim == kTexDim3D ? std::max(elements >> level, 1) : elements;
        m_Api.glCopyImageSubData(source->name, source->target, level, 0, 0, 0, destination->name, destination->target,
                                 level, 0, 0, 0, w, h, d);
    }
}

// Copies one whole level of one element. The element index goes in as the z offset, which is how
// GL addresses array layers, cube faces and volume slices alike. The unnamed parameters are
// ignored.
void GfxDeviceGLES::CopyTextureElement(TextureID sourceId, int sourceElement, int sourceMip, int, TextureID destinationId,
                                       int destinationElement, int destinationMip, int)
{
    const TextureGLES* source = FindTexture(sourceId);
    const TextureGLES* destination = FindTexture(destinationId);
    if (!CheckTextureCopy(source, destination, __LINE__) || !GetGraphicsCapsGLES().hasCopyImage)
        return;
    // The extent comes from the source level alone, so the destination level has to be large
    // enough to hold it.
    const int w = std::max(source->width >> sourceMip, 1), h = std::max(source->height >> sourceMip, 1);
    m_Api.glCopyImageSubData(source->name, source->target, sourceMip, 0, 0, sourceElement, destination->name,
                             destination->target, destinationMip, 0, 0, destinationElement, w, h, 1);
}

// As CopyTextureElement, but with the caller's rectangle. It is handed to GL unclamped, so it must
// lie inside both levels; for block-compressed formats GL also wants offsets on block boundaries.
void GfxDeviceGLES::CopyTextureRegion(TextureID sourceId, int sourceElement, int sourceMip, int, int sourceX, int sourceY,
                                      int width, int height, TextureID destinationId, int destinationElement,
                                      int destinationMip, int, int destinationX, int destinationY)
{
    const TextureGLES* source = FindTexture(sourceId);
    const TextureGLES* destination = FindTexture(destinationId);
    if (!CheckTextureCopy(source, destination, __LINE__) || !GetGraphicsCapsGLES().hasCopyImage)
        return;
    m_Api.glCopyImageSubData(source->name, source->target, sourceMip, sourceX, sourceY, sourceElement, destination->name,
                             destination->target, destinationMip, destinationX, destinationY, destinationElement, width,
                             height, 1);
}

// ---- sparse textures -----------------------------------------------------------------------------

SparseTextureInfo GfxDeviceGLES::CreateSparseTexture(TextureID texture, int width, int height, TextureFormat format,
                                                     int mipCount, TextureColorSpace colorSpace)
{
    // Dropped before any check, so after a failed call the texture has no sparse entry and
    // UploadSparseTextureTile ignores it.
    m_SparseTextures.erase(texture);
    const GraphicsCapsGLES& caps = GetGraphicsCapsGLES();
    const int entry = m_Api.translate.GetTextureFormatEntry(format, colorSpace == 1);
    if (!caps.hasSparseTextures || entry <= 0 || m_Api.translate.GetFormatDesc(entry).internalFormat == 0 || width <= 0 ||
        height <= 0)
        return SparseTextureInfo{1, 1};
    TextureGLES& record = GetOrCreateTexture(texture, kTexDim2D);
    record.formatEntry = entry;
    record.width = width;
    record.height = height;
    record.depth = 1;
    record.mipCount = std::max(mipCount, 1);
    m_Api.BindTexture(0, record.name, record.target);
    SparseTextureGLES sparse;
    sparse.width = width;
    sparse.height = height;
    sparse.formatEntry = entry;
    sparse.format = format;
    if (!m_Api.SetSparseStorage(record.name, kTexDim2D, entry, record.mipCount, width, height, sparse.tileWidth,
                                sparse.tileHeight, sparse.sparseLevels))
        return SparseTextureInfo{1, 1};
    // Entered only after the storage call succeeded, with the tile size and sparse level count
    // that the call filled in.
    m_SparseTextures[texture] = sparse;
    return SparseTextureInfo{sparse.tileWidth, sparse.tileHeight};
}

// One tile of one level: a page of the sparse levels is committed with data and decommitted
// without; the mip tail stays committed. Data goes up for the part of the tile inside the level.
void GfxDeviceGLES::UploadSparseTextureTile(TextureID texture, int tileX, int tileY, int mip, const uint8_t* data,
                                            int dataSize, int rowPitch)
{
    auto found = m_SparseTextures.find(texture);
    const TextureGLES* record = FindTexture(texture);
    if (found == m_SparseTextures.end() || record == nullptr || mip < 0 || mip >= record->mipCount || tileX < 0 || tileY < 0)
        return;
    const SparseTextureGLES& sparse = found->second;
    const int levelWidth = std::max(sparse.width >> mip, 1), levelHeight = std::max(sparse.height >> mip, 1);
    // From here on the tile is placed in texels. With 128-texel tiles on a level 300 wide, tile 2
    // starts at 256 and is accepted, while tile 3 would start at 384 and is dropped.
    const int x = tileX * sparse.tileWidth, y = tileY * sparse.tileHeight;
    if (x >= levelWidth || y >= levelHeight)
        return;
    // Committing has to come before the upload, because writes to an uncommitted page are lost.
    // Levels from sparseLevels on belong to the mip tail and are skipped here, so a call without
    // data does nothing to them.
    if (mip < sparse.sparseLevels)
        m_Api.CommitSparsePage(record->name, kTexDim2D, mip, x, y, 0, sparse.tileWidth, sparse.tileHeight, 1, data != nullptr);
    if (data == nullptr)
        return;
    // The last tile of a row or column is cut at the level's edge: at x = 256 on a level 300 wide,
    // 44 texels of a 128 tile go up.
    const int width = std::min(sparse.tileWidth, levelWidth - x), height = std::min(sparse.tileHeight, levelHeight - y);
    // Rows of uncompressed tiles may be longer than the part uploaded (a level narrower than a tile);
    // data shorter than what is read goes up nowhere.
    const bool compressed = (m_Api.translate.GetFormatDesc(sparse.formatEntry).flags & kFormatFlagCompressed) != 0;
    const int pixelBytes = compressed ? 0 : GetBytesFromTextureFormat(sparse.format);
    // The pitch is used only for uncompressed data; 0 stands for tightly packed rows.
    const int pitch = !compressed && rowPitch > 0 ? rowPitch : 0;
    // The last row counts only with the texels that are read. A 44x128 part at 4 bytes per texel
    // and a pitch of 512 needs 127 * 512 + 44 * 4 = 65200 bytes, not 128 full rows.
    const size_t needed = pitch > 0 ? size_t(height - 1) * size_t(pitch) + size_t(width) * size_t(pixelBytes)
                                    : CalculateImageSize(width, height, sparse.format);
    // The sign is tested before the cast, since a negative size would turn into a huge size_t and
    // pass. A pitch shorter than the row being read is refused as well.
    if (dataSize < 0 || size_t(dataSize) < needed || (pitch > 0 && pitch < width * pixelBytes))
        return;
    DeferredBarrier(record->writeStamp, kBarrierTextureUpdate);
    // GL takes the row length in pixels, not bytes: a pitch of 512 at 4 bytes per pixel becomes
    // 128.
    if (pitch > 0)
        m_Api.glPixelStorei(GL_UNPACK_ROW_LENGTH, pitch / std::max(pixelBytes, 1));
    m_Api.UploadTextureRegion(record->name, kTexDim2D, mip, x, y, 0, width, height, 1, sparse.formatEntry, int(needed), data);
    // The row length is context state, so left in place it would skew the uploads of other
    // textures.
    if (pitch > 0)
        m_Api.glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
}

// ---- compute buffers -----------------------------------------------------------------------------

ComputeBufferGLES* GfxDeviceGLES::FindComputeBuffer(ComputeBufferID id)
{
    auto found = m_ComputeBuffers.find(id);
    return found != m_ComputeBuffers.end() ? found->second : nullptr;
}

// An id already in use keeps its buffer, and id 0 is refused because it marks an empty entry in
// the atomic slots and random-write tables. After a refusal the id is simply absent from the map.
void GfxDeviceGLES::CreateComputeBuffer(ComputeBufferID id, uint64_t count, uint64_t stride, uint32_t flags)
{
    if (!GetGraphicsCapsGLES().hasComputeShaders || id == 0 || FindComputeBuffer(id) != nullptr)
        return;
    const uint64_t bytes = count * stride;
    // The pool takes the size as an int, so larger values must stop here, before the cast.
    if (bytes == 0 || bytes > uint64_t(INT32_MAX))
        return;
    ComputeBufferGLES* buffer = QORVA_NEW(ComputeBufferGLES, kMemGfxDevice)();
    buffer->count = count;
    buffer->stride = stride;
    buffer->flags = flags;
    buffer->data = DataBufferPoolGLES::Get().Acquire(static_cast<int>(bytes), kDataBufferCompute, true);
    // The counter's resting place. While the counter is bound, its live value sits in a slot of
    // m_AtomicStore instead; BindComputeBuffer moves it between the two.
    if (flags & (kComputeAppendCompute | kComputeCounterCompute))
        buffer->counter = DataBufferPoolGLES::Get().Acquire(4, kDataBufferCompute, true);
    m_ComputeBuffers[id] = buffer;
}

void GfxDeviceGLES::DestroyComputeBuffer(ComputeBufferID id)
{
    auto found = m_ComputeBuffers.find(id);
    if (found == m_ComputeBuffers.end())
        return;
    ComputeBufferGLES* buffer = found->second;
    for (DataBufferGLES* data : {buffer->data, buffer->counter})
        if (data != nullptr)
            DataBufferPoolGLES::Get().Release(data);
    // The slot has to lose its owner. If the id were used again, BindComputeBuffer would take the
    // old slot value for the new buffer's counter and skip loading the right one.
    if (buffer->atomicSlot >= 0 && m_AtomicSlots[buffer->atomicSlot] == id)
        m_AtomicSlots[buffer->atomicSlot] = 0;
    // Entries above m_RandomWriteMax are zero, so the loop can stop there; with no targets set it
    // is -1 and the loop does not run.
    for (int i = 0; i <= m_RandomWriteMax; ++i)
        if (m_RandomWriteBuffers[i] == id)
            m_RandomWriteBuffers[i] = 0;
    QORVA_DELETE(buffer, kMemGfxDevice);
    m_ComputeBuffers.erase(found);
}

void GfxDeviceGLES::SetComputeBufferData(ComputeBufferID id, const void* data, uint64_t size)
{
    ComputeBufferGLES* buffer = FindComputeBuffer(id);
    if (buffer == nullptr || data == nullptr || size == 0 || size > uint64_t(INT32_MAX))
        return;
    // Storage that the GPU may still be reading is handed back to the pool and replaced rather
    // than overwritten. Storage that is kept needs its shader writes finished first, or they could
    // land on top of the new data.
    if (buffer->data->IsInFlight() || uint64_t(buffer->data->GetSize()) < size)
    {
        DataBufferPoolGLES::Get().Release(buffer->data);
        buffer->data = DataBufferPoolGLES::Get().Acquire(static_cast<int>(size), kDataBufferCompute, false);
    }
    else
        ImmediateBarrier(buffer->writeStamp, kBarrierBufferUpdate);
    buffer->data->Upload(0, static_cast<int>(size), data);
    // The current stamp is above the barriers recorded so far, so the call below queues a
    // buffer-update barrier for this upload.
    buffer->writeStamp = m_Barriers.stamp;
    DeferredBarrier(buffer->writeStamp, kBarrierBufferUpdate);
}

// Copies at most the buffer's size, and nothing when the buffer cannot be mapped.
void GfxDeviceGLES::GetComputeBufferData(ComputeBufferID id, void* destination, uint64_t size)
{
    ComputeBufferGLES* buffer = FindComputeBuffer(id);
    if (buffer == nullptr || destination == nullptr)
        return;
    // The barrier has to come before the map, otherwise the values read could predate the last
    // dispatch that wrote the buffer.
    ImmediateBarrier(buffer->writeStamp, kBarrierBufferUpdate);
    // Clamped in 64 bits before the cast, so a request larger than the buffer cannot overflow the
    // int. When nothing can be copied, the destination keeps its old contents.
    const int bytes = static_cast<int>(std::min<uint64_t>(size, uint64_t(std::max(buffer->data->GetSize(), 0))));
    if (bytes <= 0)
        return;
    const void* mapped = buffer->data->Map(0, bytes, GL_MAP_READ_BIT);
    if (mapped == nullptr)
        return;
    std::memcpy(destination, mapped, size_t(bytes));
    buffer->data->Unmap();
}

// Writes the resting counter and, while the buffer owns a slot, the live copy in the shared store
// too. Without the second write a bound counter would go on from its old value. Slot 3 lies at
// byte 12 of the store.
void GfxDeviceGLES::SetComputeBufferCounterValue(ComputeBufferID id, uint32_t value)
{
    ComputeBufferGLES* buffer = FindComputeBuffer(id);
    if (buffer == nullptr || buffer->counter == nullptr)
        return;
    buffer->counter->Upload(0, 4, &value);
    if (buffer->atomicSlot >= 0 && m_AtomicSlots[buffer->atomicSlot] == id && m_AtomicStore != nullptr)
        m_AtomicStore->Upload(buffer->atomicSlot * 4, 4, &value);
}

// Copies the 4-byte count into another buffer on the GPU. The source must have had its counter
// bound through BindComputeBuffer at least once, since counterBinding is set there; before that
// the call does nothing.
void GfxDeviceGLES::CopyComputeBufferCount(ComputeBufferID sourceId, ComputeBufferID destinationId, uint32_t offset)
{
    ComputeBufferGLES* source = FindComputeBuffer(sourceId);
    ComputeBufferGLES* destination = FindComputeBuffer(destinationId);
    // The offset is widened to 64 bits before 4 is added, so one near the 32-bit limit cannot wrap
    // around and pass the size test.
    if (source == nullptr || destination == nullptr || source->counterBinding < 0 || m_AtomicStore == nullptr ||
        source->counter == nullptr || uint64_t(offset) + 4 > uint64_t(std::max(destination->data->GetSize(), 0)))
        return;
    // The copy runs at once, so the barriers cannot be left to the next flush.
    ImmediateBarrier(source->writeStamp, kBarrierBufferUpdate);
    ImmediateBarrier(source->writeStamp, kBarrierAtomicCounter);
    ImmediateBarrier(destination->writeStamp, kBarrierBufferUpdate);
    // The count is read from wherever its live value is: the shared store while this buffer owns
    // its slot, its own counter after another buffer has taken the slot over.
    const bool inStore = source->atomicSlot >= 0 && m_AtomicSlots[source->atomicSlot] == sourceId;
    if (inStore)
        destination->data->CopySubData(*m_AtomicStore, source->counterOffset, static_cast<int>(offset), 4);
    else
        destination->data->CopySubData(*source->counter, 0, static_cast<int>(offset), 4);
}

// Binds a buffer for a kernel or a draw and, given a counter binding, moves its counter into the
// shared atomic store at counterOffset. Inputs pass -1 for both counter arguments. Barriers for
// earlier writes are mostly queued, so FlushPendingBarriers must follow before the GPU work; those
// that guard counter copies are issued immediately.
void GfxDeviceGLES::BindComputeBuffer(ComputeBufferID id, uint32_t binding, int counterBinding, int counterOffset,
                                      bool recordUse, bool written)
{
    ComputeBufferGLES* buffer = FindComputeBuffer(id);
    if (buffer == nullptr)
        return;
    if (binding != kNoBindingCompute)
        m_Api.BindShaderStorageBufferBase(static_cast<int>(binding), buffer->data->GetName());
    if (recordUse)
        buffer->data->RecordUse();
    // Queued against the previous write, so this has to precede the new writeStamp below; in the
    // other order even a first use would ask for a barrier.
    DeferredBarrier(buffer->writeStamp, kBarrierShaderStorage);
    if (buffer->flags & kComputeIndirectArgumentsCompute)
        DeferredBarrier(buffer->writeStamp, kBarrierCommand);
    // The write happens after the coming flush, so it is stamped one ahead. At stamp 10 the write
    // gets 11, the flush records 10, and the next use sees 11 > 10 and queues a barrier. Stamped
    // 10, the write would look covered by a barrier that ran before it.
    if (written)
        buffer->writeStamp = m_Barriers.stamp + 1;
    // Everything below concerns the counter. An offset whose 4 bytes would reach past the end of
    // the store leaves the counter unbound, although the buffer itself is already bound.
    if (counterBinding < 0 || counterOffset < 0 || buffer->counter == nullptr || counterOffset + 4 > kAtomicStoreSize)
        return;

    // Kept for CopyComputeBufferCount, which uses the binding as a sign that the counter was bound
    // and the offset to find the value in the store.
    buffer->counterBinding = counterBinding;
    buffer->counterOffset = counterOffset;
    // One store is shared by the counters of all compute buffers; it is made on the first counter
    // bind and lives until ReleaseComputeResources.
    if (m_AtomicStore == nullptr)
        m_AtomicStore = DataBufferPoolGLES::Get().Acquire(kAtomicStoreSize, kDataBufferAtomicCounter, true);
    // Offsets are in bytes and a counter takes 4, so offset 12 is slot 3.
    const int slot = counterOffset / 4;
    // Another buffer's counter in the slot goes back into that buffer's own counter first.
    if (m_AtomicSlots[slot] != 0 && m_AtomicSlots[slot] != id)
    {
        if (ComputeBufferGLES* other = FindComputeBuffer(m_AtomicSlots[slot]))
        {
            // The copy back must see the increments made by earlier shaders, and it runs now, so a
            // deferred barrier would come too late.
            ImmediateBarrier(other->counterStamp, kBarrierAtomicCounter);
            other->counter->CopySubData(*m_AtomicStore, slot * 4, 0, 4);
            // From here on the other buffer's live value is its own counter again, and its next
            // bind reloads it from there.
            other->atomicSlot = -1;
        }
        // Done even when the owner no longer exists, so the slot counts as free in either case.
        m_AtomicSlots[slot] = 0;
    }
    // True when this buffer's live value is already somewhere in the store, possibly in a
    // different slot from the one now wanted.
    const bool ownsPrevious = buffer->atomicSlot >= 0 && m_AtomicSlots[buffer->atomicSlot] == id;
    // Loads the slot from where the live value is. A counter in slot 1 that is now wanted at
    // offset 12 is copied within the store from byte 4 to byte 12; one at rest is copied from byte
    // 0 of its own buffer. The two slots differ here, so the ranges within the store do not
    // overlap, as GL requires.
    if (m_AtomicSlots[slot] != id)
    {
        ImmediateBarrier(buffer->counterStamp, kBarrierAtomicCounter);
        if (ownsPrevious)
            m_AtomicStore->CopySubData(*m_AtomicStore, buffer->atomicSlot * 4, slot * 4, 4);
        else
            m_AtomicStore->CopySubData(*buffer->counter, 0, slot * 4, 4);
    }
    else
        DeferredBarrier(buffer->counterStamp, kBarrierAtomicCounter);
    buffer->counterStamp = m_Barriers.stamp;
    // The old slot is given up only after its value has been copied, and only if it is another
    // slot; a buffer owns at most one.
    if (ownsPrevious && buffer->atomicSlot != slot)
        m_AtomicSlots[buffer->atomicSlot] = 0;
    m_AtomicSlots[slot] = id;
    buffer->atomicSlot = slot;
    // The whole store is bound; the shader's own counter offset selects the slot inside it.
    m_Api.BindAtomicCounterBufferBase(counterBinding, m_AtomicStore->GetName());
}

// Binds level 0 of a texture for image access. As in BindComputeBuffer, the barrier is queued
// against the previous write before the texture is stamped one ahead for the coming one.
void GfxDeviceGLES::BindImageTexture(TextureID texture, int unit)
{
    TextureGLES* record = FindTexture(texture);
    if (record == nullptr || record->name == 0)
        return;
    DeferredBarrier(record->writeStamp, kBarrierShaderImageAccess);
    record->writeStamp = m_Barriers.stamp + 1;
    // Volumes, arrays and cubes are bound with all their layers, so a shader can address any slice
    // or face; other textures bind layer 0.
    const bool layered = record->dim == kTexDim3D || record->dim == kTexDim2DArray || record->dim == kTexDimCUBE;
    // Read and write: kernels read their random-write textures as well as write them.
    m_Api.glBindImageTexture(static_cast<GLuint>(unit), record->name, 0, layered ? GL_TRUE : GL_FALSE, 0, GL_READ_WRITE,
                             m_Api.translate.GetFormatDesc(record->formatEntry).internalFormat);
}

// ---- random-write targets of draws ---------------------------------------------------------------

void GfxDeviceGLES::SetRandomWriteTargetTexture(int index, TextureID texture)
{
    if (index < 0 || index >= kMaxRandomWriteTargets)
    {
        WarningString("Random write target index out of bounds");
        return;
    }
    // The highest index set so far bounds the loops that bind, clear and search the targets. It
    // goes down only in ClearRandomWriteTargets.
    m_RandomWriteMax = std::max(m_RandomWriteMax, index);
    m_RandomWriteTextures[index] = texture;
    m_RandomWriteBuffers[index] = 0;
}

void GfxDeviceGLES::SetRandomWriteTargetBuffer(int index, ComputeBufferID buffer)
{
    if (index < 0 || index >= kMaxRandomWriteTargets)
    {
        WarningString("Random write target index out of bounds");
        return;
    }
    m_RandomWriteMax = std::max(m_RandomWriteMax, index);
    m_RandomWriteBuffers[index] = buffer;
    m_RandomWriteTextures[index] = 0;
}

void GfxDeviceGLES::ClearRandomWriteTargets()
{
    for (int i = 0; i <= m_RandomWriteMax; ++i)
        m_RandomWriteTextures[i] = m_RandomWriteBuffers[i] = 0;
    m_RandomWriteMax = -1;
}

// At draw time: textures as images at the unit of their index; a buffer only where the current
// program's storage-buffer table has an entry at its index, bound there with that entry's counter.
void GfxDeviceGLES::BindRandomWriteTargets()
{
    // The slot table of the current program is indexed by storage-block binding. With no program
    // bound the buffers are skipped, but the textures are still bound.
    const std::vector<GLSLBufferSlotGLES>* slots = m_Program != nullptr ? &m_Program->m_BufferSlots : nullptr;
    for (int i = 0; i <= m_RandomWriteMax; ++i)
    {
        if (m_RandomWriteTextures[i] != 0)
            BindImageTexture(m_RandomWriteTextures[i], i);
        else if (m_RandomWriteBuffers[i] != 0 && slots != nullptr && size_t(i) < slots->size() && (*slots)[size_t(i)].used)
        {
            const GLSLBufferSlotGLES& slot = (*slots)[size_t(i)];
            BindComputeBuffer(m_RandomWriteBuffers[i], static_cast<uint32_t>(i), slot.counterBinding, slot.counterOffset,
                              false, true);
        }
    }
}

// ---- compute programs ----------------------------------------------------------------------------

ComputeProgramHandle GfxDeviceGLES::CreateComputeProgram(const uint8_t* code, uint64_t size)
{
    ComputeProgramHandle handle;
    if (!GetGraphicsCapsGLES().hasComputeShaders || code == nullptr || size == 0)
        return handle;
    // The text ends at the first zero byte or at size, so the code works with or without a
    // terminator.
    const std::string source(reinterpret_cast<const char*>(code), strnlen(reinterpret_cast<const char*>(code), size));
    GLuint shader = CompileCheckedShaderGLES(GL_COMPUTE_SHADER, kGLStageCompute, source);
    if (shader == 0)
        return handle;
    GLuint program = m_Api.glCreateProgram();
    m_Api.glAttachShader(program, shader);
    m_Api.glLinkProgram(program);
    // The linked program no longer depends on the shader object, so it is given up here, before
    // the link status is looked at; both outcomes then leave nothing to clean up but the program.
    m_Api.DeleteShader(shader);
    GLint linked = 0;
    m_Api.glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!linked)
    {
        ErrorString("ERROR: Unable to link compute shader!");
        m_Api.DeleteProgram(program);
        return handle;
    }
    ComputeProgramGLES* record = QORVA_NEW(ComputeProgramGLES, kMemGfxDevice)();
    record->program = program;
    handle.object = record;
    return handle;
}

// Takes the handle by reference and empties it, so a second call with the same handle does
// nothing. Other copies of the handle are left pointing at the deleted record.
void GfxDeviceGLES::DestroyComputeProgram(ComputeProgramHandle& handle)
{
    ComputeProgramGLES* record = ProgramOfCompute(handle);
    if (record == nullptr)
        return;
    m_Api.DeleteProgram(record->program);
    QORVA_DELETE(record, kMemGfxDevice);
    handle.object = nullptr;
}

// Reflects the linked program into the kernel's slots: constant buffers (uniform blocks, bind point =
// block index), textures (samplers, unit = order), random-write slots (images with the texture bit,
// storage blocks with the counter named after them plus "_counter"), loose values, thread-group size.
void GfxDeviceGLES::ResolveComputeProgramResources(ComputeProgramHandle handle, ComputeShaderKernel& kernel,
                                                   ComputeShaderConstantBuffers& constantBuffers,
                                                   ComputeShaderParameters& parameters, bool refresh)
{
    ComputeProgramGLES* record = ProgramOfCompute(handle);
    if (record == nullptr)
        return;
    const GLuint program = record->program;
    // A refresh keeps the kernel's lists with their order and only renews bind points and
    // counters, so the lists are emptied just for a first resolve.
    if (!refresh)
    {
        kernel.cbs.clear();
        kernel.textures.clear();
        kernel.builtinSamplers.clear();
        kernel.inBuffers.clear();
        kernel.outBuffers.clear();
    }
    // Remembered together with its tessellation flag, because the kernel's program becomes current
    // for the reflection and the former one is put back at the end.
    const GLuint previous = m_Api.GetCurrentProgram();
    const bool previousTessellated = m_Api.IsCurrentProgramTessellated();
    m_Api.UseProgram(program, false);
    // This query writes three integers, one for each axis.
    GLint groupSize[3] = {};
    m_Api.glGetProgramiv(program, GL_COMPUTE_WORK_GROUP_SIZE, groupSize);
    for (int i = 0; i < 3; ++i)
        kernel.threadGroupSize[i] = static_cast<uint32_t>(std::max(groupSize[i], 0));

    GLSLProgramReflectionGLES reflection;
    ReflectGLSLProgram(m_Api, program, reflection);
    // Kept with the program: when a dispatch binds its written buffers, BindPendingComputeOutputs
    // looks up their counters here by binding.
    record->bufferSlots = reflection.bufferSlots;
    // Kernel values are float, int or unsigned: booleans are set as ints.
    auto KernelKind = [](int kind) { return kind == kGLSLValueUInt ? 2 : kind == kGLSLValueFloat ? 0 : 1; };
    struct Block
    {
        std::string name;
        int size;
        std::vector<ComputeShaderParam> members;
    };
    std::vector<Block> blocks;
    // Filled in the order of the reflection, before the values are read, because a value's block
    // field indexes this list directly.
    for (const GLSLBlockGLES& block : reflection.blocks)
        blocks.push_back({block.name, block.size, {}});
    for (const GLSLValueGLES& v : reflection.values)
    {
        // For a member of a block, the location field holds its offset inside the block; for a
        // loose value it is the uniform location.
        if (v.block >= 0)
        {
            ComputeShaderParam member;
            member.name = NameOfCompute(v.name);
            member.type = KernelKind(v.kind);
            member.offset = v.location;
            member.arraySize = v.arraySize;
            member.rowCount = v.rows;
            member.colCount = v.columns;
            blocks[size_t(v.block)].members.push_back(member);
        }
        else if (v.location >= 0)
        {
            ComputeShaderParameter value;
            value.name = NameOfCompute(v.name);
            value.location = v.location;
            value.type = KernelKind(v.kind);
            value.arraySize = std::max(v.arraySize, 1);
            value.rowCount = v.rows;
            value.colCount = v.columns;
            parameters.entries.push_back(value);
        }
    }
    std::vector<ComputeShaderResource> textures, images, buffers;
    for (const GLSLSamplerGLES& sampler : reflection.samplers)
        textures.push_back(MakeResourceCompute(sampler.name, sampler.unit | int(0xFFFF0000u)));
    for (const GLSLImageGLES& image : reflection.images)
        images.push_back(MakeResourceCompute(image.name, int(uint32_t(image.unit) | kOutputIsTextureCompute)));
    for (const GLSLBufferGLES& buffer : reflection.buffers)
        buffers.push_back(MakeResourceCompute(buffer.name, buffer.binding, buffer.counterBinding, buffer.counterOffset));

    // Constant buffers: shared by the kernels of the shader by name; members come from the first.
    for (size_t b = 0; b < blocks.size(); ++b)
    {
        const Tinctor::FastPropertyName name = NameOfCompute(blocks[b].name);
        auto found = std::find_if(constantBuffers.buffers.begin(), constantBuffers.buffers.end(),
                                  [&](const ComputeShaderCB& cb) { return cb.name == name; });
        if (found == constantBuffers.buffers.end())
        {
            ComputeShaderCB cb;
            cb.name = name;
            cb.byteSize = blocks[b].size;
            constantBuffers.buffers.push_back(cb);
            // push_back may move the vector's storage, so the iterator is taken afresh.
            found = constantBuffers.buffers.end() - 1;
        }
        // An entry that was there already without members gets them from this program; one that
        // has members keeps them.
        if (found->params.empty())
            found->params = blocks[b].members;
        // The bind point is the position in the block list, the same index the block has in the
        // reflection.
        if (!refresh)
            kernel.cbs.push_back(MakeResourceCompute(blocks[b].name, int(b)));
    }

    if (!refresh)
    {
        kernel.textures = textures;
        kernel.outBuffers = images;
        kernel.outBuffers.insert(kernel.outBuffers.end(), buffers.begin(), buffers.end());
    }
    else
    {
        // Units of the textures the program still has; the others leave the kernel.
        for (size_t i = kernel.textures.size(); i-- > 0;)
        {
            auto found = std::find_if(textures.begin(), textures.end(),
                                      [&](const ComputeShaderResource& r) { return r.name == kernel.textures[i].name; });
            if (found == textures.end())
                kernel.textures.erase(kernel.textures.begin() + ptrdiff_t(i));
            else
                kernel.textures[i].bindPoint = int((uint32_t(kernel.textures[i].bindPoint) & 0xFFFF0000u) |
                                                   (uint32_t(found->bindPoint) & 0xFFFFu));
        }
        std::vector<ComputeShaderResource> resolved = images;
        resolved.insert(resolved.end(), buffers.begin(), buffers.end());
        // Unlike textures, an output that the program no longer has is not removed; it keeps its
        // former bind point and counter.
        for (ComputeShaderResource& out : kernel.outBuffers)
            for (const ComputeShaderResource& r : resolved)
                if (r.name == out.name)
                {
                    out.bindPoint = r.bindPoint;
                    out.counter = r.counter;
                }
    }
    m_Api.UseProgram(previous, previousTessellated);
}

// Sizes that are zero or too large for the pool's int, and devices without compute, give an entry
// with a null handle. The other constant-buffer methods skip such entries, so the arrays keep
// their positions.
void GfxDeviceGLES::CreateComputeConstantBuffers(uint32_t count, const uint32_t* sizes, ConstantBufferHandle* outHandles)
{
    const bool compute = GetGraphicsCapsGLES().hasComputeShaders;
    for (uint32_t i = 0; i < count; ++i)
    {
        outHandles[i].object = nullptr;
        if (!compute || sizes[i] == 0 || sizes[i] > uint32_t(INT32_MAX))
            continue;
        const uint32_t id = CreateComputeBufferID();
        m_ComputeConstantBuffers[id] =
            DataBufferPoolGLES::Get().Acquire(static_cast<int>(sizes[i]), kDataBufferConstant, false);
        // The id itself is stored in the pointer field; ConstantBufferIdCompute reads it back.
        outHandles[i].object = reinterpret_cast<void*>(uintptr_t(id));
    }
}

// Handles that were released are set to null, so destroying the same array twice does not release
// a buffer twice.
void GfxDeviceGLES::DestroyComputeConstantBuffers(uint32_t count, ConstantBufferHandle* handles)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        auto found = m_ComputeConstantBuffers.find(ConstantBufferIdCompute(handles[i]));
        if (handles[i].object == nullptr || found == m_ComputeConstantBuffers.end())
            continue;
        DataBufferPoolGLES::Get().Release(found->second);
        m_ComputeConstantBuffers.erase(found);
        handles[i].object = nullptr;
    }
}

// Sets one loose value of a kernel. The glProgramUniform calls name the program themselves, so it
// need not be current and the bound program is left alone.
void GfxDeviceGLES::SetComputeProgramUniform(ComputeProgramHandle handle, const ComputeShaderParameter& parameter,
                                             uint64_t size, const void* data)
{
    const ComputeProgramGLES* record = ProgramOfCompute(handle);
    if (record == nullptr || data == nullptr)
        return;
    const int columns = std::clamp(parameter.colCount, 1, 4), rows = std::clamp(parameter.rowCount, 1, 4);
    const int arraySize = std::max(parameter.arraySize, 1);
    // Counted in 4-byte elements: an array of two 4x4 matrices expects 32 elements, so 128 bytes.
    // More data is cut off with a warning; less is refused, as GL would read past the end of it.
    const int64_t expected = int64_t(columns) * rows * arraySize;
    const int64_t given = int64_t(size / 4);
    if (given > expected)
        WarningString(Format("ComputeShader: Trying to set uniform with %i elements whereas only %i were expected. The "
                             "excess data is being discarded.",
                             int(given), int(expected)));
    else if (given < expected)
    {
        ErrorString(Format("ComputeShader: Trying to set uniform with %i elements whereas %i were expected. Could not set "
                           "uniform.",
                           int(given), int(expected)));
        return;
    }
    const GLuint program = record->program;
    const GLint location = parameter.location;
    const float* floats = static_cast<const float*>(data);
    const GLint* ints = static_cast<const GLint*>(data);
    const GLuint* uints = static_cast<const GLuint*>(data);
    if (parameter.type == 0 && rows == 1)
    {
        const decltype(m_Api.glProgramUniform1fv) functions[4] = {m_Api.glProgramUniform1fv, m_Api.glProgramUniform2fv,
                                                                  m_Api.glProgramUniform3fv, m_Api.glProgramUniform4fv};
        // The column count picks the vector size, so a value with 3 columns goes through
        // glProgramUniform3fv, arraySize times.
        functions[columns - 1](program, location, arraySize, floats);
    }
    else if (parameter.type == 0)
    {
        // A matrix with a single column has no GL matrix call and would index the table at -1, so
        // it is left unset.
        if (rows < 2 || columns < 2)
            return;
        using MatrixFunction = void (*)(GLuint, GLint, GLsizei, GLboolean, const GLfloat*);
        const MatrixFunction functions[3][3] = {
            {m_Api.glProgramUniformMatrix2fv, m_Api.glProgramUniformMatrix2x3fv, m_Api.glProgramUniformMatrix2x4fv},
            {m_Api.glProgramUniformMatrix3x2fv, m_Api.glProgramUniformMatrix3fv, m_Api.glProgramUniformMatrix3x4fv},
            {m_Api.glProgramUniformMatrix4x2fv, m_Api.glProgramUniformMatrix4x3fv, m_Api.glProgramUniformMatrix4fv}};
        // GL names these calls columns first, so the kernel's row count selects the GL column
        // count. With 3 rows and 4 columns the call is glProgramUniformMatrix3x4fv: three GL
        // columns of four floats, taken in the order of the data without transposing.
        functions[rows - 2][columns - 2](program, location, arraySize, GL_FALSE, floats);
    }
    else if (parameter.type == 1)
    {
        const decltype(m_Api.glProgramUniform1iv) functions[4] = {m_Api.glProgramUniform1iv, m_Api.glProgramUniform2iv,
                                                                  m_Api.glProgramUniform3iv, m_Api.glProgramUniform4iv};
        functions[columns - 1](program, location, arraySize, ints);
    }
    else if (parameter.type == 2)
    {
        const decltype(m_Api.glProgramUniform1uiv) functions[4] = {m_Api.glProgramUniform1uiv, m_Api.glProgramUniform2uiv,
                                                                   m_Api.glProgramUniform3uiv, m_Api.glProgramUniform4uiv};
        functions[columns - 1](program, location, arraySize, uints);
    }
}

// Uploads the changed constant buffers and binds those with a bind point of 0 or more. The data
// block holds the contents of all of them, with offsets[i] and sizes[i] marking the part of buffer
// i.
void GfxDeviceGLES::UpdateComputeConstantBuffers(uint32_t count, const ConstantBufferHandle* handles, uint32_t dirtyMask,
                                                 const uint8_t* data, const uint32_t* sizes, const uint32_t* offsets,
                                                 const int* bindPoints)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        if (bindPoints[i] < 0)
            continue;
        auto found = m_ComputeConstantBuffers.find(ConstantBufferIdCompute(handles[i]));
        if (handles[i].object == nullptr || found == m_ComputeConstantBuffers.end())
            continue;
        // A reference into the map, so that a replacement made below is stored there as well.
        DataBufferGLES*& buffer = found->second;
        // The index is tested first because shifting a 32-bit value by 32 or more is undefined.
        if (i < 32 && (dirtyMask & (1u << i)) && data != nullptr)
        {
            // Contents that an earlier dispatch may still be reading are not overwritten; another
            // buffer takes their place. Nothing has to be carried over, since the upload fills the
            // full size.
            if (buffer->IsInFlight())
            {
                DataBufferPoolGLES::Get().Release(buffer);
                buffer = DataBufferPoolGLES::Get().Acquire(static_cast<int>(sizes[i]), kDataBufferConstant, false);
            }
            buffer->Upload(0, static_cast<int>(sizes[i]), data + offsets[i]);
        }
        // Recorded for unchanged buffers too, as the coming dispatch reads them and the next
        // upload has to know that.
        buffer->RecordUse();
        m_Api.BindUniformBufferBase(bindPoints[i], buffer->GetName());
    }
}

// Binds what a kernel reads and prepares what it writes, ahead of a dispatch. Textures, input
// buffers and output images are bound right away. Output buffers are only noted down, because
// their counter bindings come from the program, which is not known until the dispatch.
void GfxDeviceGLES::UpdateComputeResources(uint32_t textureCount, const TextureID* textures, const int* textureBindPoints,
                                           uint32_t, const uint32_t*, uint32_t inputBufferCount,
                                           const ComputeBufferID* inputBuffers, const int* inputBindPoints,
                                           uint32_t outputBufferCount, const ComputeBufferID* outputBuffers,
                                           const uint32_t* outputBindPoints)
{
    for (uint32_t i = 0; i < textureCount; ++i)
    {
        // Drops the high half of the bind point. A bind point of -1 becomes 65535 and is then
        // skipped by the range test.
        const int unit = textureBindPoints[i] & 0xFFFF;
        if (unit >= kGLMaxTextureUnits)
            continue;
        TextureGLES* record = FindTexture(textures[i]);
        if (record == nullptr)
        {
            // The unit is cleared so that the kernel does not sample a texture left there by
            // earlier work.
            m_Api.BindTexture(unit, 0, GL_TEXTURE_2D);
            continue;
        }
        DeferredBarrier(record->writeStamp, kBarrierTextureFetch);
        m_Api.BindTexture(unit, record->name, record->target);
    }
    for (uint32_t i = 0; i < inputBufferCount; ++i)
        if (inputBindPoints[i] >= 0)
            BindComputeBuffer(inputBuffers[i], uint32_t(inputBindPoints[i]), -1, -1, true, false);
    // Outputs noted by an earlier call that was not followed by a dispatch are dropped, so they do
    // not mix with this set.
    m_PendingComputeOutputs.clear();
    for (uint32_t i = 0; i < outputBufferCount; ++i)
    {
        if (outputBindPoints[i] & kOutputIsTextureCompute)
            BindImageTexture(outputBuffers[i], int(outputBindPoints[i] & ~kOutputIsTextureCompute));
        else
            m_PendingComputeOutputs.emplace_back(outputBuffers[i], outputBindPoints[i]);
    }
}

// Written buffers of a dispatch, each with the counter of the program's table entry at its binding.
void GfxDeviceGLES::BindPendingComputeOutputs(const ComputeProgramGLES& record)
{
    for (const auto& [id, binding] : m_PendingComputeOutputs)
    {
        // A binding beyond the program's table still gets its buffer, just without a counter.
        const bool known = binding < record.bufferSlots.size();
        BindComputeBuffer(id, binding, known ? record.bufferSlots[binding].counterBinding : -1,
                          known ? record.bufferSlots[binding].counterOffset : -1, false, true);
    }
    m_PendingComputeOutputs.clear();
}

// The order matters: binding the outputs queues barriers for their earlier writes, the mask
// selects those a dispatch needs, and the flush issues them just before the kernel runs. The
// former program is made current again afterwards, so draws are not disturbed.
void GfxDeviceGLES::DispatchComputeProgram(ComputeProgramHandle handle, uint32_t x, uint32_t y, uint32_t z)
{
    const ComputeProgramGLES* record = ProgramOfCompute(handle);
    if (record == nullptr)
        return;
    const GLuint previous = m_Api.GetCurrentProgram();
    const bool previousTessellated = m_Api.IsCurrentProgramTessellated();
    m_Api.UseProgram(record->program, false);
    BindPendingComputeOutputs(*record);
    m_Barriers.mask = kDispatchBarrierMask;
    FlushPendingBarriers();
    m_Api.glDispatchCompute(x, y, z);
    m_Api.UseProgram(previous, previousTessellated);
}

void GfxDeviceGLES::DispatchComputeProgramIndirect(ComputeProgramHandle handle, ComputeBufferID arguments,
                                                   uint32_t argumentsOffset)
{
    const ComputeProgramGLES* record = ProgramOfCompute(handle);
    ComputeBufferGLES* buffer = FindComputeBuffer(arguments);
    // The arguments are three 32-bit group counts, so 12 bytes must lie inside the buffer from the
    // offset on. The sum is taken in 64 bits so that it cannot wrap.
    if (record == nullptr || buffer == nullptr || uint64_t(argumentsOffset) + 12 > uint64_t(buffer->data->GetSize()))
        return;
    const GLuint previous = m_Api.GetCurrentProgram();
    const bool previousTessellated = m_Api.IsCurrentProgramTessellated();
    m_Api.UseProgram(record->program, false);
    BindPendingComputeOutputs(*record);
    // The group counts may have been written by a shader; without the command barrier the dispatch
    // could read old ones. It has to be queued before the flush below.
    DeferredBarrier(buffer->writeStamp, kBarrierCommand);
    m_Barriers.mask = kDispatchBarrierMask;
    FlushPendingBarriers();
    m_Api.BindDispatchIndirectBuffer(buffer->data->GetName());
    m_Api.glDispatchComputeIndirect(GLintptr(argumentsOffset));
    m_Api.UseProgram(previous, previousTessellated);
}

// Hands the storage of the compute buffers, constant buffers and atomic store back to the pool.
// Programs are not touched; they go through DestroyComputeProgram.
void GfxDeviceGLES::ReleaseComputeResources()
{
    for (auto& [id, buffer] : m_ComputeBuffers)
    {
        for (DataBufferGLES* data : {buffer->data, buffer->counter})
            if (data != nullptr)
                DataBufferPoolGLES::Get().Release(data);
        QORVA_DELETE(buffer, kMemGfxDevice);
    }
    m_ComputeBuffers.clear();
    for (auto& [id, buffer] : m_ComputeConstantBuffers)
        DataBufferPoolGLES::Get().Release(buffer);
    m_ComputeConstantBuffers.clear();
    if (m_AtomicStore != nullptr)
        DataBufferPoolGLES::Get().Release(m_AtomicStore);
    m_AtomicStore = nullptr;
    // With the store gone no slot holds a live counter. A stale owner would make a later bind skip
    // loading the counter into the new store.
    std::fill(std::begin(m_AtomicSlots), std::end(m_AtomicSlots), 0u);
}
