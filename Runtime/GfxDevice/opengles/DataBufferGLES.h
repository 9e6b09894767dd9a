#pragma once
// GL buffer objects of the GL core/ES device and the pool they come from. A buffer the GPU may still
// read is never overwritten: a caller whose buffer is too small or in flight hands it back and takes
// another, and the pool recycles a buffer only once the frame that last used it is finished.

#include "GfxDevice/opengles/GLESTypes.h"
#include "GfxDevice/opengles/TranslateGLES.h"

#include <cstdint>
#include <map>
#include <vector>

class DataBufferPoolGLES;

enum DataBufferUsageGLES
{
    kDataBufferStaticVertex = 0,
    kDataBufferDynamicVertex,
    kDataBufferStreamVertex,
    kDataBufferStreamOut,
    kDataBufferStaticIndex,
    kDataBufferDynamicIndex,
    kDataBufferStreamIndex,
    kDataBufferStatic,
    kDataBufferConstant,
    kDataBufferCompute,
    kDataBufferAtomicCounter,
    kDataBufferUsageCount
};

class DataBufferGLES
{
public:
    DataBufferGLES(DataBufferPoolGLES& pool, int size, DataBufferUsageGLES usage, bool clearNow);
    ~DataBufferGLES();

    void EnsureStorage(int size);
    void Upload(int offset, int size, const void* data);
    void* Map(int offset, int size, GLbitfield access);
    void FlushMappedRange(int offset, int size);
    void Unmap();
    void CopySubData(DataBufferGLES& source, int sourceOffset, int destinationOffset, int size);
    void RecordUse();
    bool IsInFlight() const;
    // Clears the first size bytes to zero with whatever the context offers.
    void ClearRange(int size);

    GLuint GetName() const { return m_Name; }
    int GetSize() const { return m_Size; }
    DataBufferUsageGLES GetUsage() const { return m_Usage; }
    uint32_t GetLastUse() const { return m_LastUse; }
    // Forgets the GL name without deleting it (the pool's DropAll without deletion).
    void ForgetName() { m_Name = 0; }

private:
    void Allocate(int size, const void* data);
    GLBufferTarget EditTarget() const;

    DataBufferPoolGLES& m_Pool;
    GLuint m_Name = 0;
    int m_Size;
    DataBufferUsageGLES m_Usage;
    GLenum m_UsageHint;
    bool m_Allocated = false;
    uint32_t m_LastUse = 0;
};

class DataBufferPoolGLES
{
public:
    static DataBufferPoolGLES& Get();
    static void Destroy();

    DataBufferGLES* Acquire(int size, DataBufferUsageGLES usage, bool clearNow);
    void Release(DataBufferGLES* buffer);
    // Once per presented frame: finds the finished frames, recycles and trims.
    void AdvanceFrame();
    void DropAll(bool deleteGLObjects);

    uint32_t GetCurrentFrame() const { return m_CurrentFrame; }
    uint32_t GetCompletedFrame() const { return m_CompletedFrame; }
    size_t GetPendingCount() const { return m_Pending.size(); }
    size_t GetFreeCount(DataBufferUsageGLES usage) const { return m_Free[usage].size(); }
    // The number of GL buffers ever created; tests watch it.
    uint32_t GetCreatedCount() const { return m_CreatedCount; }
    void NoteCreated() { ++m_CreatedCount; }
    // Fence syncs tell finished frames; without them a frame counts finished four frames later.
    void SetUseFences(bool use) { m_UseFences = use; }

    DataBufferPoolGLES();
    ~DataBufferPoolGLES();

private:

    uint32_t m_CurrentFrame = 4;
    uint32_t m_CompletedFrame = 0;
    std::vector<DataBufferGLES*> m_Pending;
    std::multimap<int, DataBufferGLES*> m_Free[kDataBufferUsageCount];
    std::vector<std::pair<GLsync, uint32_t>> m_Fences;
    bool m_UseFences;
    uint32_t m_CreatedCount = 0;
};

bool HasDataBufferPoolGLES();
