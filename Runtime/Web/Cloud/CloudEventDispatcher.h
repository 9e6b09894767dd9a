#pragma once
// The cloud event pipeline's collector: serialized events are gathered on the handler's worker
// into one of four blocks; a block is flushed (written to disk and handed to the uploader) when it
// is full, when asked, when an event of another group arrives, when an event asks for it, or when
// it has waited the flush interval, which the main thread's timer measures.

#include "Foundation/Strings/QorvaString.h"

#include <atomic>
#include <cstdint>
#include <vector>

class CloudEventDispatcher;

// One serialized event: its text (no line breaks), group key ("" for any) and flags (bit 0 flush
// the block at once, bit 1 write the block to disk at once). Reference counted.
struct CloudQueuedEvent
{
    QorvaStr text;
    QorvaStr groupKey;
    uint32_t flags = 0;
    CloudEventDispatcher* owner = nullptr;
    std::atomic<int32_t> refCount{1};

    static CloudQueuedEvent* Create(const QorvaStr& text, const QorvaStr& groupKey, uint32_t flags);
    void Retain() { refCount.fetch_add(1); }
    void Release();
};

// The worker that runs a handler's jobs in order: one job is a function with two arguments.
class CloudJobScheduler
{
public:
    typedef void (*JobFunction)(void* a, void* b);
    virtual ~CloudJobScheduler() {}
    virtual void ScheduleJob(JobFunction job, void* a, void* b) = 0;
};

class CloudEventBlock
{
public:
    // Five delete results of DeleteFolder.
    struct DeleteResults
    {
        bool eDeleted = false, sDeleted = false, eLocked = false, sLocked = false, spare = false;
    };

    QorvaStr rootPath;
    QorvaStr name;
    CloudEventDispatcher* owner = nullptr;
    QorvaStr groupKey;
    QorvaStr header;
    std::vector<CloudQueuedEvent*> events;
    uint64_t flaggedCount = 0;
    bool inUse = false;
    bool dirty = false;
    bool uploading = false;
    bool waitingForTimer = false;
    std::atomic<bool> timerFired{false};  // set by the main thread's timer
    uint64_t blockId = 0;
    uint16_t index = 0;
    uint32_t createdAt = 0;
    uint16_t sequence = 0;
    DeleteResults deleteResults;

    ~CloudEventBlock() { Reset(); }
    void Add(CloudQueuedEvent* event);
    void Reset();
    void AssignId();
    void RemoveFirst(size_t count);
    // (index, createdAt) as one value: index in the low 16 bits, createdAt in the high 32.
    uint64_t Key() const { return uint64_t(index) | (uint64_t(createdAt) << 32); }

    // The block's folder "<id>.<hash>" under rootPath, with the files "e", "s" and "g".
    bool WriteToDisk();
    bool LoadFromDisk(const QorvaStr& folderName, char* buffer, size_t bufferSize);
    bool DeleteFolder(const QorvaStr& folderName);
    bool HasDeleteMarker(const QorvaStr& folderName);
    void WriteDeleteMarker(const QorvaStr& folderName);
    // The folder name a block of this id and header gets.
    static QorvaStr MakeFolderName(uint64_t blockId, const QorvaStr& header);
};

class CloudBlockListener
{
public:
    virtual ~CloudBlockListener() {}
    virtual void OnBlockStarted(CloudEventBlock& block) = 0;
    virtual void OnBlockFlushed(CloudEventBlock& block) = 0;
};

class CloudEventDispatcher
{
public:
    enum State
    {
        kNotInitialized = 0,
        kRunning = 1,
        kPausing = 2,
        kReady = 3
    };
    static constexpr int kBlockCount = 4;

    bool Initialize(const QorvaStr& archiveFolder, CloudJobScheduler* scheduler);
    bool Start(const QorvaStr& header, int32_t maxEventsPerBlock, int32_t flushIntervalSeconds);
    bool Pause(bool flushNow);
    bool Stop();
    bool QueueEvent(CloudQueuedEvent* event);
    bool FlushCurrent();
    // Main thread, every frame.
    void TimerTick();
    void Shutdown() { m_State.store(kNotInitialized); }

    void SetListener(CloudBlockListener* listener) { m_Listener = listener; }
    int GetState() const { return m_State.load(); }
    CloudEventBlock& GetBlock(int index) { return m_Blocks[index]; }
    int GetCurrentBlock() const { return m_CurrentBlock.load(); }
    int GetPendingEvents() const { return m_PendingEvents.load(); }
    bool IsFlushTimerArmed() const { return m_FlushTimerArmed.load() != 0; }
    CloudJobScheduler* GetScheduler() const { return m_Scheduler; }

    // Worker side (also used by the uploader's jobs).
    bool AddEvent(CloudQueuedEvent* event);
    void FlushBlock(CloudEventBlock& block);

private:
    bool FindFreeBlock();
    static void AddJob(void* dispatcher, void* event);
    static void FlushCurrentJob(void* dispatcher, void*);
    static void TimerFlushJob(void* dispatcher, void* block);

    std::atomic<int> m_State{kNotInitialized};
    int32_t m_MaxEventsPerBlock = 0;
    int32_t m_FlushIntervalSeconds = 0;
    QorvaStr m_Header;
    CloudJobScheduler* m_Scheduler = nullptr;
    CloudBlockListener* m_Listener = nullptr;
    CloudEventBlock m_Blocks[kBlockCount];
    std::atomic<int> m_CurrentBlock{kBlockCount};
    std::atomic<int> m_PendingEvents{0};
    std::atomic<int> m_FlushTimerArmed{0};
    std::atomic<uint64_t> m_CurrentKey{0};
    uint64_t m_LastKey = 0;
    int32_t m_TimerStart = 0;
};
