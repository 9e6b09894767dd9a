/*
 * Wraps GL buffers whose storage is made on first need, and recycles them through a pool. A buffer
 * comes from Acquire, is filled by upload, map or copy, is marked with RecordUse when the GPU uses
 * it, and goes back through Release. The pool compares that mark with the last frame the GPU has
 * finished, so a buffer still in flight waits in a pending list. AdvanceFrame, called once per
 * frame, moves the frame counters, frees waiting buffers for reuse and deletes those left idle for
 * long.
 */
#include "GfxDevice/opengles/DataBufferGLES.h"

#include "GfxDevice/opengles/ApiGLES.h"
#include "GfxDevice/opengles/GraphicsCapsGLES.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Memory/MemoryManager.h"

#include <algorithm>

namespace
{
// Created by the first Get and deleted by Destroy; a later Get makes a new pool.
DataBufferPoolGLES* gPool = nullptr;

GLenum UsageHint(int usage)
{
    // Indexed by the usage value, so the entries have to keep the order of the enum. Values
    // outside it are logged and treated as dynamic.
    static const GLenum kHints[kDataBufferUsageCount] = {GL_STATIC_DRAW, GL_DYNAMIC_DRAW, GL_STREAM_DRAW, GL_STATIC_COPY,
                                                         GL_STATIC_DRAW, GL_DYNAMIC_DRAW, GL_STREAM_DRAW, GL_STATIC_DRAW,
                                                         GL_DYNAMIC_DRAW, GL_DYNAMIC_DRAW, GL_DYNAMIC_DRAW};
    if (usage < 0 || usage >= kDataBufferUsageCount)
    {
        printf_console("ERROR: Invalid DataBufferGLES usage: %d", usage);
        return GL_DYNAMIC_DRAW;
    }
    return kHints[usage];
}

// Needs a current API object. Code that can run without one, such as the destructors and
// AdvanceFrame, tests GetCurrentApiGLES first.
ApiGLES& Api() { return *GetCurrentApiGLES(); }
bool UseDSA() { return GetGraphicsCapsGLES().hasDirectStateAccess; }
}  // namespace

// Without clearNow no GL object is made yet: the size is only noted, and the first upload, map,
// copy or EnsureStorage call allocates.
DataBufferGLES::DataBufferGLES(DataBufferPoolGLES& pool, int size, DataBufferUsageGLES usage, bool clearNow)
    : m_Pool(pool), m_Size(size), m_Usage(usage), m_UsageHint(UsageHint(usage))
{
    if (!clearNow)
        return;
    Allocate(size, nullptr);
    ApiGLES& api = Api();
    if (GetGraphicsCapsGLES().hasClearBufferObject)
    {
        const GLuint zero = 0;
        if (UseDSA())
            api.glClearNamedBufferData(m_Name, GL_R32UI, GL_RED_INTEGER, GL_UNSIGNED_INT, &zero);
        else
        {
            api.BindBuffer(EditTarget(), m_Name);
            api.glClearBufferData(api.translate.BufferTarget(EditTarget()), GL_R32UI, GL_RED_INTEGER, GL_UNSIGNED_INT, &zero);
        }
    }
    else
        ClearRange(size);
}

DataBufferGLES::~DataBufferGLES()
{
    if (m_Name != 0 && GetCurrentApiGLES() != nullptr)
        Api().DeleteBuffer(m_Name);
}

// Picks the bind point for edits. The copy-write target is not read by draws, so binding there
// leaves the vertex and index bindings alone. Where it is not used, the buffer goes to the target
// that matches its usage. Binding and editing both have to ask here, or the edit would hit another
// buffer.
GLBufferTarget DataBufferGLES::EditTarget() const
{
    const GraphicsCapsGLES& caps = GetGraphicsCapsGLES();
    const bool plain = caps.isMali || !caps.hasBufferCopy;
    if (m_Usage <= kDataBufferStreamVertex)
        return plain ? kGLArrayBuffer : kGLCopyWriteBuffer;
    if (m_Usage >= kDataBufferStaticIndex && m_Usage <= kDataBufferStreamIndex)
        return plain ? kGLElementArrayBuffer : kGLCopyWriteBuffer;
    return caps.hasBufferCopy ? kGLCopyWriteBuffer : kGLArrayBuffer;
}

// Makes the GL name on the first call and keeps it afterwards. A repeated call gives the same name
// new storage, so the old contents are lost, while GL keeps the old memory for commands already
// issued.
void DataBufferGLES::Allocate(int size, const void* data)
{
    ApiGLES& api = Api();
    if (m_Name == 0 || m_Name == GLuint(-1))
    {
        if (UseDSA())
            api.glCreateBuffers(1, &m_Name);
        else
            api.glGenBuffers(1, &m_Name);
        m_Pool.NoteCreated();
    }
    if (UseDSA())
        api.glNamedBufferData(m_Name, size, data, m_UsageHint);
    else
    {
        api.BindBuffer(EditTarget(), m_Name);
        api.glBufferData(api.translate.BufferTarget(EditTarget()), size, data, m_UsageHint);
    }
    m_Size = size;
    m_Allocated = true;
}

// Grows but never shrinks allocated storage: with 1024 bytes, a request for 512 changes nothing
// and one for 2048 reallocates. Growing discards the contents, so call it before filling the
// buffer.
void DataBufferGLES::EnsureStorage(int size)
{
    if (!m_Allocated || size > m_Size)
        Allocate(size, nullptr);
}

void DataBufferGLES::Upload(int offset, int size, const void* data)
{
    if (!m_Allocated)
    {
        // A first upload that covers the whole buffer hands its data to the allocation and saves a
        // second call. A partial one allocates the full size first, because the rest of the buffer
        // must exist too.
        if (offset == 0 && size == m_Size)
        {
            Allocate(size, data);
            return;
        }
        Allocate(m_Size, nullptr);
    }
    if (data == nullptr || size <= 0)
        return;
    ApiGLES& api = Api();
    if (UseDSA())
        api.glNamedBufferSubData(m_Name, offset, size, data);
    else
    {
        api.BindBuffer(EditTarget(), m_Name);
        api.glBufferSubData(api.translate.BufferTarget(EditTarget()), offset, size, data);
    }
}

// Returns null when GL cannot map the range, so the result has to be tested. The pointer is valid
// until Unmap.
void* DataBufferGLES::Map(int offset, int size, GLbitfield access)
{
    if (!m_Allocated)
        Allocate(m_Size, nullptr);
    ApiGLES& api = Api();
    if (UseDSA())
        return api.glMapNamedBufferRange(m_Name, offset, size, access);
    api.BindBuffer(EditTarget(), m_Name);
    return api.glMapBufferRange(api.translate.BufferTarget(EditTarget()), offset, size, access);
}

// GL counts the offset from the start of the mapped range, not of the buffer, and accepts the call
// only for a range mapped with the explicit flush bit.
void DataBufferGLES::FlushMappedRange(int offset, int size)
{
    if (!GetGraphicsCapsGLES().hasBufferRangeMapping)
        return;
    ApiGLES& api = Api();
    if (UseDSA())
        api.glFlushMappedNamedBufferRange(m_Name, offset, size);
    else
    {
        // Bound again because other edits may have used this target since the map.
        api.BindBuffer(EditTarget(), m_Name);
        api.glFlushMappedBufferRange(api.translate.BufferTarget(EditTarget()), offset, size);
    }
}

void DataBufferGLES::Unmap()
{
    ApiGLES& api = Api();
    if (UseDSA())
        api.glUnmapNamedBuffer(m_Name);
    else
    {
        api.BindBuffer(EditTarget(), m_Name);
        api.glUnmapBuffer(api.translate.BufferTarget(EditTarget()));
    }
}

// Allocates the destination when needed but not the source, which must already have storage. If
// both are the same buffer, GL requires that the two ranges do not overlap.
void DataBufferGLES::CopySubData(DataBufferGLES& source, int sourceOffset, int destinationOffset, int size)
{
    if (!m_Allocated)
        Allocate(m_Size, nullptr);
    ApiGLES& api = Api();
    api.BindBuffer(kGLCopyReadBuffer, source.GetName());
    api.BindBuffer(kGLCopyWriteBuffer, m_Name);
    api.glCopyBufferSubData(GL_COPY_READ_BUFFER, GL_COPY_WRITE_BUFFER, sourceOffset, destinationOffset, size);
}

// Writes zeros as 32-bit words, so size has to be a multiple of 4. The ways are tried from the
// most direct to mapping the buffer and filling it on the CPU.
void DataBufferGLES::ClearRange(int size)
{
    ApiGLES& api = Api();
    const GraphicsCapsGLES& caps = GetGraphicsCapsGLES();
    const GLuint zero = 0;
    if (caps.hasDirectStateAccess)
        api.glClearNamedBufferSubData(m_Name, GL_R32UI, 0, size, GL_RED_INTEGER, GL_UNSIGNED_INT, &zero);
    else if (caps.hasClearBufferObject)
    {
        api.BindBuffer(EditTarget(), m_Name);
        api.glClearBufferSubData(api.translate.BufferTarget(EditTarget()), GL_R32UI, 0, size, GL_RED_INTEGER, GL_UNSIGNED_INT, &zero);
    }
    else if (caps.hasBufferRangeMapping)
    {
        // The invalidate bit lets the driver drop the old contents instead of waiting for the GPU.
        // Both calls in this code clear the full size, so nothing that is still needed gets lost.
        uint32_t* words = static_cast<uint32_t*>(Map(0, size, GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT));
        if (words != nullptr)
            std::fill(words, words + size / 4, 0u);
        Unmap();
    }
}

// Has to be called whenever GPU commands use the buffer. Without it Release would take the buffer
// for idle and hand it out while the GPU still reads it.
void DataBufferGLES::RecordUse()
{
    m_LastUse = m_Pool.GetCurrentFrame();
}

bool DataBufferGLES::IsInFlight() const
{
    // With frame 12 current and frame 10 completed, a last use in frame 11 or 12 is in flight and
    // one in frame 10 is not.
    return m_LastUse > m_Pool.GetCompletedFrame() && m_LastUse <= m_Pool.GetCurrentFrame();
}

// The pool

bool HasDataBufferPoolGLES() { return gPool != nullptr; }

DataBufferPoolGLES& DataBufferPoolGLES::Get()
{
    if (gPool == nullptr)
        gPool = QORVA_NEW(DataBufferPoolGLES, kMemGfxDevice)();
    return *gPool;
}

void DataBufferPoolGLES::Destroy()
{
    if (gPool == nullptr)
        return;
    // The pool's destructor frees only the fences, so the pooled buffers are dropped first.
    // Buffers still held by callers are in neither list; they refer to the pool and must not use
    // it after this.
    gPool->DropAll(true);
    QORVA_DELETE(gPool, kMemGfxDevice);
    gPool = nullptr;
}

DataBufferPoolGLES::DataBufferPoolGLES() : m_UseFences(GetGraphicsCapsGLES().hasSyncObjects) {}

DataBufferPoolGLES::~DataBufferPoolGLES()
{
    if (GetCurrentApiGLES() != nullptr)
        for (auto& fence : m_Fences)
            Api().glDeleteSync(fence.first);
}

// The caller holds the buffer until Release. It may be larger than asked for, and a reused one
// keeps its old contents unless clearNow is set.
DataBufferGLES* DataBufferPoolGLES::Acquire(int size, DataBufferUsageGLES usage, bool clearNow)
{
    std::multimap<int, DataBufferGLES*>& list = m_Free[usage];
    // Finds the smallest free buffer that fits, but takes it only below one and a half times the
    // request, to limit waste. For 1000 bytes, sizes 1000 to 1499 are reused, and 1500 leads to a
    // new buffer.
    auto found = list.lower_bound(size);
    if (found == list.end() || found->first >= size * 3 / 2)
        return QORVA_NEW(DataBufferGLES, kMemGfxDevice)(*this, size, usage, clearNow);
    DataBufferGLES* buffer = found->second;
    list.erase(found);
    if (clearNow)
        buffer->ClearRange(buffer->GetSize());
    return buffer;
}

void DataBufferPoolGLES::Release(DataBufferGLES* buffer)
{
    if (buffer == nullptr)
        return;
    // A buffer in flight must not be handed out again yet, so AdvanceFrame files it later. The
    // free list is keyed by the current size, which may have changed since Acquire.
    if (buffer->IsInFlight())
        m_Pending.push_back(buffer);
    else
        m_Free[buffer->GetUsage()].emplace(buffer->GetSize(), buffer);
}

void DataBufferPoolGLES::AdvanceFrame()
{
    ApiGLES* api = GetCurrentApiGLES();
    if (m_UseFences && api != nullptr)
    {
        size_t done = 0;
        for (; done < m_Fences.size(); ++done)
        {
            // A timeout of 0 only polls. Fences are stored oldest first and signal in that order,
            // so the first one not yet signalled ends the search.
            if (api->glClientWaitSync(m_Fences[done].first, 0, 0) != GL_ALREADY_SIGNALED)
                break;
            m_CompletedFrame = m_Fences[done].second;
            api->glDeleteSync(m_Fences[done].first);
        }
        m_Fences.erase(m_Fences.begin(), m_Fences.begin() + static_cast<std::ptrdiff_t>(done));
        // Marks the end of the frame's commands and is stored with its number, so it has to come
        // before the counter moves on.
        m_Fences.emplace_back(api->glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0), m_CurrentFrame);
    }
    else
        ++m_CompletedFrame;
    // Without fences the completed frame rises in step with this one, so a buffer counts as in
    // flight for a fixed number of frames.
    ++m_CurrentFrame;
    for (size_t i = 0; i < m_Pending.size();)
    {
        DataBufferGLES* buffer = m_Pending[i];
        if (buffer->IsInFlight())
        {
            ++i;
            continue;
        }
        // The last entry fills the gap, which avoids shifting the rest. The index stays put so
        // that the moved entry is tested next.
        m_Pending[i] = m_Pending.back();
        m_Pending.pop_back();
        m_Free[buffer->GetUsage()].emplace(buffer->GetSize(), buffer);
    }
    // Idle buffers are looked for on every tenth frame only.
    if (m_CurrentFrame % 10 != 0)
        return;
    for (auto& list : m_Free)
        for (auto it = list.begin(); it != list.end();)
        {
            DataBufferGLES* buffer = it->second;
            const uint32_t age = m_CurrentFrame - buffer->GetLastUse();
            // Large buffers are given up sooner. A tiny one goes at an age of about 59 frames, one
            // of 60000 bytes gets a bonus of 10 and goes at 49, and from 300000 bytes the cap of
            // 50 leaves 9 frames.
            const double bonus = std::min(50.0, buffer->GetSize() * 50.0 / 300000);
            if (age + bonus >= 59 && !buffer->IsInFlight())
            {
                QORVA_DELETE(buffer, kMemGfxDevice);
                it = list.erase(it);
            }
            else
                ++it;
        }
}

void DataBufferPoolGLES::DropAll(bool deleteGLObjects)
{
    auto drop = [deleteGLObjects](DataBufferGLES* buffer) {
        // When the GL objects are not to be deleted, the name is given up first, so the destructor
        // makes no GL call for it. Otherwise even a buffer in flight can go, since GL frees its
        // memory only after pending commands are done with it.
        if (!deleteGLObjects)
            buffer->ForgetName();
        QORVA_DELETE(buffer, kMemGfxDevice);
    };
    for (DataBufferGLES* buffer : m_Pending)
        drop(buffer);
    m_Pending.clear();
    for (auto& list : m_Free)
    {
        for (auto& entry : list)
            drop(entry.second);
        list.clear();
    }
}
