/*
 * Gathers queued events into four reusable blocks and flushes them to disk and to the listener.
 * QueueEvent schedules AddJob, so the block work of AddEvent happens in the scheduler's jobs and
 * relies on their running in order, not on a lock. TimerTick measures the wait on the main thread
 * and hands the flush itself back to a job. Atomics for the state, the current block, the pending
 * count and the armed timer link the two sides. Initialize must come first, then Start; until then
 * events are refused.
 */
#include "Web/Cloud/CloudEventDispatcher.h"

#include "Foundation/Memory/MemoryManager.h"
#include "Web/Cloud/CloudTime.h"

namespace
{
// Block ids: one process-wide counter, wrapping from 65535 to 0.
std::atomic<uint16_t> gBlockSequence{0};
}

CloudQueuedEvent* CloudQueuedEvent::Create(const QorvaStr& text, const QorvaStr& groupKey, uint32_t flags)
{
    CloudQueuedEvent* event = QORVA_NEW(CloudQueuedEvent, kMemCloudService)();
    event->text = text;
    event->groupKey = groupKey;
    event->flags = flags;
    return event;
}

void CloudQueuedEvent::Release()
{
    // fetch_sub returns the count before the subtraction, so 1 means that this was the last
    // reference.
    if (refCount.fetch_sub(1) == 1)
    {
        CloudQueuedEvent* self = this;
        QORVA_DELETE(self, kMemCloudService);
    }
}

void CloudEventBlock::AssignId()
{
    createdAt = GetUnixTimeSeconds();
    sequence = gBlockSequence.fetch_add(1);
    // The sequence is at most 65535, below the factor 100000, so it cannot carry into the seconds:
    // second 1700000000 with sequence 42 gives 170000000000042.
    blockId = uint64_t(createdAt) * 100000u + sequence;
}

void CloudEventBlock::Add(CloudQueuedEvent* event)
{
    event->Retain();
    events.push_back(event);
    if (event->flags & 1u)
        ++flaggedCount;
    if (blockId == 0)
        AssignId();
    dirty = true;
}

void CloudEventBlock::RemoveFirst(size_t count)
{
    if (events.empty())
        return;
    const size_t n = count < events.size() ? count : events.size();
    for (size_t i = 0; i < n; ++i)
    {
        if (events[i]->flags & 1u)
            --flaggedCount;
        events[i]->Release();
    }
    events.erase(events.begin(), events.begin() + ptrdiff_t(n));
    dirty = true;
}

void CloudEventBlock::Reset()
{
    name.clear();
    header.clear();
    groupKey.clear();
    for (CloudQueuedEvent* event : events)
        event->Release();
    events.clear();
    flaggedCount = 0;
    blockId = 0;
    createdAt = 0;
    sequence = 0;
    // index, owner and rootPath stay, since they belong to the slot and not to its contents.
    // Clearing inUse lets FindFreeBlock hand the block out again.
    inUse = dirty = uploading = waitingForTimer = timerFired = false;
}

bool CloudEventDispatcher::Initialize(const QorvaStr& archiveFolder, CloudJobScheduler* scheduler)
{
    if (m_State.load() != kNotInitialized)
        return false;
    m_Scheduler = scheduler;
    for (int i = 0; i < kBlockCount; ++i)
    {
        m_Blocks[i].Reset();
        m_Blocks[i].index = uint16_t(i);
        m_Blocks[i].owner = this;
        m_Blocks[i].rootPath = archiveFolder;
    }
    m_CurrentBlock.store(kBlockCount);
    m_State.store(kReady);
    return true;
}

bool CloudEventDispatcher::Start(const QorvaStr& header, int32_t maxEventsPerBlock, int32_t flushIntervalSeconds)
{
    const int state = m_State.load();
    if (state == kNotInitialized)
        return false;
    if (state == kRunning)
        return true;
    m_Header = header;
    m_MaxEventsPerBlock = maxEventsPerBlock;
    m_FlushIntervalSeconds = flushIntervalSeconds;
    m_FlushTimerArmed.store(0);
    m_CurrentKey.store(0);
    m_LastKey = 0;
    m_State.store(kRunning);
    return true;
}

bool CloudEventDispatcher::Pause(bool flushNow)
{
    if (m_State.load() != kRunning)
        return false;
    m_State.store(kPausing);
    if (flushNow)
        m_Scheduler->ScheduleJob(&FlushCurrentJob, this, nullptr);
    return true;
}

bool CloudEventDispatcher::Stop()
{
    const int state = m_State.load();
    if (state != kRunning && state != kPausing)
        return false;
    // The state changes before the flush, so FlushBlock skips the listener and the block goes to
    // disk only. With events still pending, the flush is left to the last AddJob.
    m_State.store(kReady);
    m_FlushTimerArmed.store(0);
    const int current = m_CurrentBlock.load();
    if (m_PendingEvents.load() == 0 && current != kBlockCount)
        FlushBlock(m_Blocks[current]);
    return true;
}

bool CloudEventDispatcher::QueueEvent(CloudQueuedEvent* event)
{
    const int state = m_State.load();
    if (state != kRunning && state != kPausing)
        return false;
    // Counted and retained before scheduling, because the job may finish before ScheduleJob
    // returns. The reference is the job's own and is given back in AddJob.
    m_PendingEvents.fetch_add(1);
    event->owner = this;
    event->Retain();
    m_Scheduler->ScheduleJob(&AddJob, this, event);
    return true;
}

void CloudEventDispatcher::AddJob(void* dispatcher, void* event)
{
    CloudEventDispatcher* self = static_cast<CloudEventDispatcher*>(dispatcher);
    CloudQueuedEvent* queued = static_cast<CloudQueuedEvent*>(event);
    self->AddEvent(queued);
    queued->Release();
    self->m_PendingEvents.fetch_sub(1);
}

bool CloudEventDispatcher::FlushCurrent()
{
    if (m_State.load() == kNotInitialized)
        return false;
    m_Scheduler->ScheduleJob(&FlushCurrentJob, this, nullptr);
    return true;
}

void CloudEventDispatcher::FlushCurrentJob(void* dispatcher, void*)
{
    CloudEventDispatcher* self = static_cast<CloudEventDispatcher*>(dispatcher);
    const int current = self->m_CurrentBlock.load();
    if (current != kBlockCount)
    {
        self->m_FlushTimerArmed.store(0);
        self->FlushBlock(self->m_Blocks[current]);
    }
}

bool CloudEventDispatcher::FindFreeBlock()
{
    for (int i = 0; i < kBlockCount; ++i)
    {
        if (!m_Blocks[i].inUse)
        {
            m_Blocks[i].inUse = true;
            m_Blocks[i].header = m_Header;
            m_CurrentBlock.store(i);
            return true;
        }
    }
    m_CurrentBlock.store(kBlockCount);
    return false;
}

void CloudEventDispatcher::FlushBlock(CloudEventBlock& block)
{
    int expected = block.index;
    // Clears the current block only if it is this one, so flushing another block does not disturb
    // collecting.
    m_CurrentBlock.compare_exchange_strong(expected, kBlockCount);
    block.waitingForTimer = false;
    block.timerFired = false;
    if (block.dirty)
        block.WriteToDisk();
    const int state = m_State.load();
    if (m_Listener != nullptr && (state == kRunning || state == kPausing))
        m_Listener->OnBlockFlushed(block);
    // A block marked uploading keeps its events and its slot, and FindFreeBlock passes it over.
    if (!block.uploading)
        block.Reset();
}

bool CloudEventDispatcher::AddEvent(CloudQueuedEvent* event)
{
    if (m_CurrentBlock.load() == kBlockCount && !FindFreeBlock())
        return false;
    CloudEventBlock* block = &m_Blocks[m_CurrentBlock.load()];
    // An event without a key fits any block, and a block without one takes the first key it meets.
    // With the keys none, A, none, B, the first three events share a block; B flushes it and opens
    // the next.
    if (!event->groupKey.empty())
    {
        if (block->groupKey.empty())
            block->groupKey = event->groupKey;
        else if (block->groupKey != event->groupKey)
        {
            m_FlushTimerArmed.store(0);
            FlushBlock(*block);
            if (!FindFreeBlock())
                return false;
            block = &m_Blocks[m_CurrentBlock.load()];
            block->groupKey = event->groupKey;
        }
    }
    block->Add(event);
    // Compared as signed numbers, so a maximum of 0 or below makes a single event fill its block.
    bool full = int64_t(block->events.size()) >= int64_t(m_MaxEventsPerBlock);
    const int state = m_State.load();
    if (state != kRunning && state != kPausing)
    {
        // Jobs can still run after a stop. AddJob lowers the count after this call, so 1 is this
        // event itself: the last one flushes what the earlier ones gathered.
        if (m_PendingEvents.load() == 1 || full)
        {
            m_FlushTimerArmed.store(0);
            FlushBlock(*block);
        }
        return true;
    }
    if (event->flags & 1u)
        full = true;
    else if (event->flags & 2u)
    {
        block->WriteToDisk();
        if (m_Listener != nullptr && block->events.size() == 1)
            m_Listener->OnBlockStarted(*block);
    }
    if (block->waitingForTimer)
    {
        if (full)
        {
            m_FlushTimerArmed.store(0);
            FlushBlock(*block);
        }
        return true;
    }
    if (full)
    {
        m_FlushTimerArmed.store(0);
        FlushBlock(*block);
    }
    else
    {
        // The key is stored before the timer is armed, because TimerTick tests the armed flag
        // first and then reads the key.
        m_CurrentKey.store(block->Key());
        block->waitingForTimer = true;
        block->timerFired = false;
        m_FlushTimerArmed.store(1);
    }
    return true;
}

void CloudEventDispatcher::TimerTick()
{
    if (m_State.load() != kRunning || m_FlushTimerArmed.load() == 0)
        return;
    const int32_t now = int32_t(GetUnixTimeSeconds());
    const uint64_t key = m_CurrentKey.load();
    // A new key restarts the measurement at this tick: with an interval of 30 and a first tick at
    // 1000, the flush is due at 1030.
    if (key != m_LastKey)
    {
        m_TimerStart = now;
        m_LastKey = key;
    }
    if (now - m_TimerStart >= m_FlushIntervalSeconds)
    {
        m_FlushTimerArmed.store(0);
        const int index = int(m_LastKey & 0xFFFF);
        if (index < kBlockCount)
        {
            m_Blocks[index].timerFired = true;
            m_Scheduler->ScheduleJob(&TimerFlushJob, this, &m_Blocks[index]);
        }
    }
}

void CloudEventDispatcher::TimerFlushJob(void* dispatcher, void* block)
{
    CloudEventDispatcher* self = static_cast<CloudEventDispatcher*>(dispatcher);
    CloudEventBlock* target = static_cast<CloudEventBlock*>(block);
    const int state = self->m_State.load();
    // The block may have been flushed since the tick. FlushBlock clears both marks, so a late job
    // leaves a reused block alone.
    if (target->waitingForTimer && target->timerFired && (state == kRunning || state == kPausing))
        self->FlushBlock(*target);
}
