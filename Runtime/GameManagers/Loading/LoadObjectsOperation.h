#pragma once
// LoadObjectsOperation: loads a list of objects by instance id on the preload thread; the loaded
// textures, meshes and animation clips go through a threaded integration queue to the main thread,
// which integrates them a few at a time within the frame's budget. UnloadUnusedAssetsOperation
// closes unused serialized files on the thread and unloads unused assets on the main thread.

#include "Foundation/Containers/DynamicArray.h"
#include "GameManagers/Loading/AsyncOperation.h"
#include "GameManagers/Loading/BlockQueue.h"

#include <cstdint>

class Object;

// An upload-queue record: the asynchronous upload manager's ticket and the object's id.
struct IntegrationUploadRecord
{
    uint8_t ticket[16];
    int32_t instanceID;
    int32_t padding;
};
static_assert(sizeof(IntegrationUploadRecord) == 24, "upload records are 24 bytes");

// Objects carried from the loading thread to the main thread: one producer, one consumer.
struct ThreadedIntegrationQueue
{
    ThreadedIntegrationQueue();
    // Nothing left to integrate (consumer side).
    bool IsEmpty();
    void FreeBlocks();

    BlockQueue objects;  // 4-byte instance ids
    BlockQueue uploads;  // IntegrationUploadRecord
};

// What the loading code needs of the asynchronous texture upload manager; absent, no object has
// an upload ticket.
struct AsyncUploadFunctions
{
    // True when the object uploads asynchronously; fills its ticket.
    bool (*getUploadTicket)(Object& object, uint8_t ticket[16]);
    bool (*isUploadComplete)(const uint8_t ticket[16]);
    // The upload manager's main-thread step, run once per integration step; may be null.
    void (*processUploads)();
};
void SetAsyncUploadFunctions(const AsyncUploadFunctions* functions);
// The integration step's upload step: the installed one, or nothing.
void RunAsyncUploadStep();

// Per-object callback of a bulk load (userData is the ThreadedIntegrationQueue): queues the objects
// that the main thread integrates time-sliced.
void QueueObjectForIntegration(Object& object, void* userData);
// Main thread: integrates queued objects while the whole milliseconds elapsed stay below the
// budget. True when both queues are drained.
bool IntegrateQueuedObjectsTimeSliced(ThreadedIntegrationQueue& queue, int budgetMs);
// Loading thread: queues every object read on a loading thread and not yet integrated, in the
// class order of the awake queue.
void ExtractThreadedObjectsToQueue(ThreadedIntegrationQueue& queue);

class LoadObjectsOperation : public PreloadManagerOperation
{
public:
    LoadObjectsOperation();
    ~LoadObjectsOperation() override;

    // Filled by the owner before the operation is queued.
    dynamic_array<int32_t>& GetInstanceIDs() { return m_InstanceIDs; }

    void Perform() override;
    bool IntegrateTimeSliced(int budgetMs) override;
    void IntegrateMainThread() override;

protected:
    // Bulk-load callback of the operation's own progress (the loader's counter lives on its thread).
    static void PublishProgress(Object& object, void* userData);

    dynamic_array<int32_t> m_InstanceIDs;
    ThreadedIntegrationQueue m_IntegrationQueue;
    float m_ThreadProgress;  // written by the loading thread only
};

class UnloadUnusedAssetsOperation : public PreloadManagerOperation
{
public:
    explicit UnloadUnusedAssetsOperation(int mode) : m_Mode(mode) {}
    void Perform() override;
    void IntegrateMainThread() override;
    bool AllowParallelExecution() override { return false; }
    int GetMode() const { return m_Mode; }

private:
    int m_Mode;
};

// Queues an unused-asset unload; returned with the caller's reference.
UnloadUnusedAssetsOperation* CreateUnloadUnusedAssetsOperation(int mode);
// The main-thread unload of unused assets (mode given); null restores the engine's collection.
void SetUnloadUnusedAssetsImmediateFunction(void (*function)(int mode));

// The request behind the script's asynchronous resource load: every entry of the path (all entries
// for an empty path) with its dependencies; complete at once when nothing matches.
LoadObjectsOperation* CreateResourcesLoadAsyncRequest(const char* path);
