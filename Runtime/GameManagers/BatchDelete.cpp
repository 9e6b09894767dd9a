#include "GameManagers/BatchDelete.h"

#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Threads/Semaphore.h"
#include "Foundation/Threads/Thread.h"
#include "Objects/BaseClasses/Object.h"

#include <atomic>
#include <cstring>

namespace
{
// Single-writer, single-reader ring. Positions are running byte counts; a piece that does not fit
// before the end of the ring starts whole at offset 0 (both sides apply the same rule).
class DeleteRing
{
public:
    DeleteRing() : m_Buffer(static_cast<uint8_t*>(QORVA_MALLOC_ALIGNED(kMemManager, kBatchDeleteRingSize, 16))) {}
    ~DeleteRing() { QORVA_FREE(kMemManager, m_Buffer); }

    // Writer side.
    void* Reserve(uint64_t size)
    {
        m_Write = PlacePiece(m_Write, size);
        while (m_Write + size - m_ReadPublished.load(std::memory_order_acquire) > kBatchDeleteRingSize)
            m_WriterWake.WaitForSignal();
        void* piece = m_Buffer + (m_Write % kBatchDeleteRingSize);
        m_Write += size;
        return piece;
    }
    void AlignWrite() { m_Write = (m_Write + 7) & ~uint64_t(7); }
    // Blocks until the reader has processed every published record (only the writer waits on
    // the writer's wake, so a reader's signal always reaches this loop).
    void WaitUntilRead()
    {
        while (m_ReadPublished.load(std::memory_order_acquire) < m_WritePublished.load(std::memory_order_relaxed))
            m_WriterWake.WaitForSignal();
    }
    void PublishWrite()
    {
        m_WritePublished.store(m_Write, std::memory_order_release);
        m_ReaderWake.Signal();
    }

    // Reader side.
    const void* Read(uint64_t size)
    {
        m_Read = PlacePiece(m_Read, size);
        while (m_WritePublished.load(std::memory_order_acquire) < m_Read + size)
            m_ReaderWake.WaitForSignal();
        const void* piece = m_Buffer + (m_Read % kBatchDeleteRingSize);
        m_Read += size;
        return piece;
    }
    void AlignRead() { m_Read = (m_Read + 7) & ~uint64_t(7); }
    void PublishRead()
    {
        m_ReadPublished.store(m_Read, std::memory_order_release);
        m_WriterWake.Signal();
    }

private:
    static uint64_t PlacePiece(uint64_t position, uint64_t size)
    {
        const uint64_t offset = position % kBatchDeleteRingSize;
        return offset + size > kBatchDeleteRingSize ? position + (kBatchDeleteRingSize - offset) : position;
    }

    uint8_t* m_Buffer;
    uint64_t m_Write = 0;
    uint64_t m_Read = 0;
    std::atomic<uint64_t> m_WritePublished{0};
    std::atomic<uint64_t> m_ReadPublished{0};
    Semaphore m_ReaderWake;
    Semaphore m_WriterWake;
};

Thread* gBatchDeleteThread = NULL;
DeleteRing* gRing = NULL;
std::atomic<uint64_t> gRecordsProcessed{0};
std::atomic<uint64_t> gObjectsDeleted{0};

void* BatchDeleteThreadMain(void*)
{
    for (;;)
    {
        int32_t count;
        std::memcpy(&count, gRing->Read(sizeof(int32_t)), sizeof(count));
        if (count <= 0)
            return NULL;
        gRing->AlignRead();
        Object* const* slots = static_cast<Object* const*>(gRing->Read(sizeof(Object*) * (uint64_t)count));
        for (int32_t i = 0; i < count; ++i)
        {
            if (slots[i] != NULL)
            {
                DeleteObjectMemory(slots[i]);
                gObjectsDeleted.fetch_add(1, std::memory_order_relaxed);
            }
        }
        gRecordsProcessed.fetch_add(1, std::memory_order_relaxed);
        gRing->PublishRead();
    }
}
}

void StartBatchDeleteThread()
{
    if (gBatchDeleteThread != NULL)
        return;
    gRing = QORVA_NEW(DeleteRing, kMemManager)();
    gBatchDeleteThread = QORVA_NEW(Thread, kMemManager)();
    gBatchDeleteThread->SetName("BatchDeleteObjects");
    gBatchDeleteThread->SetPriority(kBelowNormalPriority);
    gRecordsProcessed = 0;
    gObjectsDeleted = 0;
    gBatchDeleteThread->Run(&BatchDeleteThreadMain, NULL);
}

void StopBatchDeleteThread()
{
    if (gBatchDeleteThread == NULL)
        return;
    const int32_t stop = 0;
    std::memcpy(gRing->Reserve(sizeof(stop)), &stop, sizeof(stop));
    gRing->PublishWrite();
    gBatchDeleteThread->WaitForExit(false);
    QORVA_DELETE(gBatchDeleteThread, kMemManager);
    QORVA_DELETE(gRing, kMemManager);
    gBatchDeleteThread = NULL;
    gRing = NULL;
}

void WaitForBatchDeletes()
{
    if (gBatchDeleteThread != NULL)
        gRing->WaitUntilRead();
}

bool IsBatchDeleteThreadRunning()
{
    return gBatchDeleteThread != NULL;
}

void BeginBatchDelete(BatchDelete& batch, int requested)
{
    const int32_t count = requested < 1 ? 1 : (requested > kBatchDeleteMaxObjects ? kBatchDeleteMaxObjects : requested);
    std::memcpy(gRing->Reserve(sizeof(count)), &count, sizeof(count));
    gRing->AlignWrite();
    batch.capacity = (uint64_t)count;
    batch.used = 0;
    batch.slots = static_cast<Object**>(gRing->Reserve(sizeof(Object*) * (uint64_t)count));
}

void CommitBatchDelete(BatchDelete& batch)
{
    LockObjectCreation();
    for (uint64_t i = 0; i < batch.used; ++i)
        if (batch.slots[i] != NULL)
            UnregisterObjectForDelete(batch.slots[i]);
    for (uint64_t i = batch.used; i < batch.capacity; ++i)
        batch.slots[i] = NULL;
    UnlockObjectCreation();
    gRing->PublishWrite();
}

void BatchDeleteObjectsByInstanceID(const int* instanceIDs, int count)
{
    while (count > 0)
    {
        BatchDelete batch;
        BeginBatchDelete(batch, count);
        for (uint64_t i = 0; i < batch.capacity; ++i)
            batch.slots[i] = Object::IDToPointer(instanceIDs[i]);
        batch.used = batch.capacity;
        CommitBatchDelete(batch);
        count -= (int)batch.capacity;
        instanceIDs += batch.capacity;
    }
}

uint64_t GetBatchDeleteRecordsProcessed() { return gRecordsProcessed.load(); }
uint64_t GetBatchDeleteObjectsDeleted() { return gObjectsDeleted.load(); }
