/*
 * Loads objects on the preload thread and hands them to the main thread for integration in small
 * steps. While a bulk load runs, a callback sorts objects into a queue of plain ids or a queue of
 * upload records; afterwards the ids still waiting in the persistent manager are added. The main
 * thread then drains both queues within a time budget and frees their blocks at the end. The file
 * also holds the unload operation for unused assets, the replaceable upload and unload hooks, and
 * the functions that create and queue requests.
 */
#include "GameManagers/Loading/LoadObjectsOperation.h"

#include "GameManagers/GarbageCollector.h"
#include "GameManagers/Loading/PreloadManager.h"
#include "GameManagers/Loading/ResourceManager.h"
#include "Serialization/PersistentManager.h"

#include <cstring>
#include <vector>

namespace
{
AsyncUploadFunctions gUploadFunctions = {nullptr, nullptr, nullptr};
// Mode 1 includes the objects that only managed wrappers hold.
void UnloadUnusedAssetsImmediate(int mode) { UnloadUnusedAssets(mode == 1); }
void (*gUnloadUnusedAssetsImmediate)(int mode) = UnloadUnusedAssetsImmediate;

const uint32_t kObjectBlockSize = 4096;
const uint32_t kUploadBlockSize = 0x6000;

bool IsTimeSlicedIntegrationClass(int classID)
{
    return Object::IsDerivedFromClassID(classID, kClassIDAnimationClip) ||
           Object::IsDerivedFromClassID(classID, kClassIDTexture) || Object::IsDerivedFromClassID(classID, kClassIDMesh);
}

int64_t ElapsedWholeMilliseconds(uint64_t start)
{
    // Division drops the fraction, so 1.9 ms counts as 1 and a budget of 2 still allows another
    // object. With a budget of 0 no object is integrated at all.
    return static_cast<int64_t>((GetLoadingClockNanoseconds() - start) / 1000000);
}

// Takes the integration lock without waiting; false when a loading thread holds it.
bool IntegrateThreadedObject(int instanceID)
{
    // The main thread must not stall behind a running load, so a busy lock is reported to the
    // caller, which tries the same object again in a later step.
    PersistentManager& manager = GetPersistentManager();
    if (!manager.TryLockThreadedObjects())
        return false;
    manager.TakeThreadedObject(instanceID);  // leaves the lock
    return true;
}
}  // namespace

void SetAsyncUploadFunctions(const AsyncUploadFunctions* functions)
{
    // The table is copied, so the caller's structure need not outlive the call. With null entries
    // no object gets a ticket and the upload step does nothing.
    gUploadFunctions = functions != nullptr ? *functions : AsyncUploadFunctions{nullptr, nullptr, nullptr};
}

void RunAsyncUploadStep()
{
    if (gUploadFunctions.processUploads != nullptr)
        gUploadFunctions.processUploads();
}

void SetUnloadUnusedAssetsImmediateFunction(void (*function)(int mode))
{
    gUnloadUnusedAssetsImmediate = function != nullptr ? function : UnloadUnusedAssetsImmediate;
}

ThreadedIntegrationQueue::ThreadedIntegrationQueue()
    : objects(kObjectBlockSize, kMemSerialization)
    , uploads(kUploadBlockSize, kMemSerialization)
{
}

bool ThreadedIntegrationQueue::IsEmpty()
{
    // Only the consumer may ask this: Peek can skip slack and free a drained block, which is why
    // the method is not const.
    return objects.Peek(sizeof(int32_t)) == nullptr && uploads.Peek(sizeof(IntegrationUploadRecord)) == nullptr;
}

void ThreadedIntegrationQueue::FreeBlocks()
{
    objects.FreeBlocks();
    uploads.FreeBlocks();
}

void QueueObjectForIntegration(Object& object, void* userData)
{
    ThreadedIntegrationQueue& queue = *static_cast<ThreadedIntegrationQueue*>(userData);
    IntegrationUploadRecord record;
    std::memset(&record, 0, sizeof(record));
    // An object with an upload ticket goes to the upload queue alone, whatever its class. The
    // results of Push can be ignored, since both queues have no total limit and their records are
    // far smaller than a ring.
    if (gUploadFunctions.getUploadTicket != nullptr && gUploadFunctions.getUploadTicket(object, record.ticket))
    {
        record.instanceID = object.GetInstanceID();
        queue.uploads.Push(&record, sizeof(record));
        return;
    }
    if (IsTimeSlicedIntegrationClass(object.GetClassID()))
    {
        const int32_t id = object.GetInstanceID();
        queue.objects.Push(&id, sizeof(id));
    }
}

void ExtractThreadedObjectsToQueue(ThreadedIntegrationQueue& queue)
{
    std::vector<int> ids;
    GetPersistentManager().ListThreadedInstanceIDs(ids);
    for (int32_t id : ids)
        queue.objects.Push(&id, sizeof(id));
}

// Plain ids go first and uploads get what is left of the same budget. A record is consumed only
// after its object has been integrated, so an early return leaves it at the head for the next
// call. An upload that is not complete therefore also holds back the uploads queued behind it.
bool IntegrateQueuedObjectsTimeSliced(ThreadedIntegrationQueue& queue, int budgetMs)
{
    if (queue.IsEmpty())
        return true;
    const uint64_t start = GetLoadingClockNanoseconds();
    while (ElapsedWholeMilliseconds(start) < budgetMs)
    {
        const void* record = queue.objects.Peek(sizeof(int32_t));
        if (record == nullptr)
            break;
        int32_t id;
        std::memcpy(&id, record, sizeof(id));
        if (!IntegrateThreadedObject(id))
            return false;
        queue.objects.Consume(sizeof(int32_t));
    }
    while (ElapsedWholeMilliseconds(start) < budgetMs)
    {
        const void* data = queue.uploads.Peek(sizeof(IntegrationUploadRecord));
        if (data == nullptr)
            break;
        IntegrationUploadRecord record;
        std::memcpy(&record, data, sizeof(record));
        if (gUploadFunctions.isUploadComplete != nullptr && !gUploadFunctions.isUploadComplete(record.ticket))
            return false;
        if (!IntegrateThreadedObject(record.instanceID))
            return false;
        queue.uploads.Consume(sizeof(IntegrationUploadRecord));
    }
    return queue.IsEmpty();
}

LoadObjectsOperation::LoadObjectsOperation() : m_InstanceIDs(kMemThread), m_ThreadProgress(0.0f) {}

LoadObjectsOperation::~LoadObjectsOperation()
{
    m_IntegrationQueue.FreeBlocks();
    m_InstanceIDs.clear_dealloc();
}

void LoadObjectsOperation::PublishProgress(Object&, void* userData)
{
    LoadObjectsOperation* operation = static_cast<LoadObjectsOperation*>(userData);
    operation->SetProgress(operation->m_ThreadProgress);
}

void LoadObjectsOperation::Perform()
{
    BulkLoadProgress progress;
    progress.progress = &m_ThreadProgress;
    progress.weight = 0.9f;
    progress.totalItems = static_cast<float>(m_InstanceIDs.size());
    // The callbacks point into this operation, so it has to stay alive until the bulk load
    // returns.
    progress.callbacks.push_back(std::make_pair(&QueueObjectForIntegration, static_cast<void*>(&m_IntegrationQueue)));
    progress.callbacks.push_back(std::make_pair(&LoadObjectsOperation::PublishProgress, static_cast<void*>(this)));
    PersistentManager& manager = GetPersistentManager();
    manager.LoadObjectsWithProgress(m_InstanceIDs.data(), static_cast<int>(m_InstanceIDs.size()), progress);
    ExtractThreadedObjectsToQueue(m_IntegrationQueue);
    m_InstanceIDs.clear_dealloc();
    // This marks the end of the thread part only; objects may still wait in the queues. Completion
    // is told by the state, not by the progress.
    SetProgress(1.0f);
}

bool LoadObjectsOperation::IntegrateTimeSliced(int budgetMs)
{
    return IntegrateQueuedObjectsTimeSliced(m_IntegrationQueue, budgetMs);
}

// Called once IntegrateTimeSliced has returned true, because FreeBlocks drops whatever is still
// queued.
void LoadObjectsOperation::IntegrateMainThread() { m_IntegrationQueue.FreeBlocks(); }

void UnloadUnusedAssetsOperation::Perform() { GetPersistentManager().UnloadUnusedStreams(); }

void UnloadUnusedAssetsOperation::IntegrateMainThread()
{
    // The pointer needs no null check: it starts with the default function, and the setter puts
    // that back when given null.
    gUnloadUnusedAssetsImmediate(m_Mode);
    SetProgress(1.0f);
}

UnloadUnusedAssetsOperation* CreateUnloadUnusedAssetsOperation(int mode)
{
    UnloadUnusedAssetsOperation* operation = QORVA_NEW(UnloadUnusedAssetsOperation, kMemLoadingOperation)(mode);
    GetPreloadManager().AddToQueue(operation);
    return operation;
}

LoadObjectsOperation* CreateResourcesLoadAsyncRequest(const char* path)
{
    LoadObjectsOperation* operation = QORVA_NEW(LoadObjectsOperation, kMemLoadingOperation)();
    ResourceManager* resources = GetResourceManagerPtr();
    ResourceManager::range entries;
    if (resources != nullptr)
        entries = (path == nullptr || path[0] == '\0') ? resources->GetAll() : resources->GetPathRange(path);
    // The null test comes first, since the range was never filled in without a resource manager.
    if (resources == nullptr || entries.first == entries.second)
    {
        CompleteImmediately(*operation);
        return operation;
    }
    for (ResourceManager::iterator it = entries.first; it != entries.second; ++it)
        resources->CollectDependencies(it->second.GetInstanceID(), operation->GetInstanceIDs());
    // The id list must be complete before this call, as the preload thread may start Perform as
    // soon as the operation is queued.
    GetPreloadManager().AddToQueue(operation);
    return operation;
}
