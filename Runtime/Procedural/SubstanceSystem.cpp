/*
 * Generates procedural textures on a worker thread and hands the results back to the main thread.
 * Callers append commands to the main queue; Update passes that queue to the worker when it is not
 * busy, runs the commands the worker posted to the result queue, and uploads finished outputs.
 * Requests are copies of a material's data that name it by instance ID, so it may be destroyed
 * while they travel. A material needs a link before it can generate, and each counted generation
 * has to be counted off again, or waits would hang. Without regular calls of Update nothing moves
 * on.
 */
#include "Procedural/SubstanceSystem.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Strings/StringFormat.h"
#include "GfxDevice/Formats/Image.h"
#include "GfxDevice/GfxDevice.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "GameManagers/AssetCache.h"
#include "GameManagers/Loading/PreloadManager.h"
#include "Input/TimeManager.h"
#include "Objects/BaseClasses/GameManager.h"
#include "Procedural/ProceduralMaterial.h"
#include "Procedural/ProceduralTexture.h"
#include "Procedural/SubstancePacking.h"
#include "Textures/Texture.h"

#include <algorithm>
#include <cstring>
#include <thread>

namespace
{
SubstanceSystem* gSubstanceSystem = nullptr;

// Ownership passes on with the command the request is put in: whoever runs that command has to
// dispose of it, and DestroyQueue does so for commands that are never run.
ProceduralGenerationData* NewRequest(ProceduralMaterial& material)
{
    ProceduralGenerationData* request = QORVA_NEW(ProceduralGenerationData, kMemSubstance)();
    request->CopyFromMaterial(material);
    return request;
}

uint64_t Pointer(const void* p) { return uint64_t(reinterpret_cast<uintptr_t>(p)); }

template<class T>
T* FromWord(uint64_t word)
{
    return reinterpret_cast<T*>(uintptr_t(word));
}

// Materials are looked up anew by ID each time because one may be destroyed while its command
// waits; the result is null then, or when the ID belongs to another type of object.
ProceduralMaterial* FindMaterial(int instanceID) { return dynamic_cast<ProceduralMaterial*>(Object::IDToPointer(instanceID)); }

int ProcessorCount()
{
    const unsigned count = std::thread::hardware_concurrency();
    return count == 0 ? 1 : int(count);
}
}  // namespace

SubstanceSystem* GetSubstanceSystem() { return gSubstanceSystem; }

namespace
{
void WaitForAllProcedural()
{
    if (gSubstanceSystem != nullptr)
        gSubstanceSystem->WaitForAll();
}

Material* CloneProcedural(Material& source) { return static_cast<ProceduralMaterial&>(source).Clone(); }

const ProceduralWorkHooks kProceduralWork = {IsSubstanceSystemProcessing, UpdateSubstanceSystem, WaitForAllProcedural};
}  // namespace

// The system and its seams in the floors below: loading waits for it, texture reloads regenerate
// procedural outputs, and renderers' own materials are procedural clones.
void CreateSubstanceSystem()
{
    if (gSubstanceSystem == nullptr)
        gSubstanceSystem = QORVA_NEW(SubstanceSystem, kMemSubstance)();
    SetProceduralWorkHooks(&kProceduralWork);
    Texture::SetReloadHooks(ProceduralMaterial::ReloadProceduralMaterials);
    Material::SetProceduralCloneFunction(CloneProcedural);
}

void DestroySubstanceSystem()
{
    if (gSubstanceSystem == nullptr)
        return;
    // The hooks go first so that no call from outside reaches a system that is being torn down.
    // The global is cleared only after the delete, because a holder released during the destructor
    // looks the system up through it.
    SetProceduralWorkHooks(nullptr);
    Texture::SetReloadHooks(nullptr);
    Material::SetProceduralCloneFunction(nullptr);
    SubstanceSystem* system = gSubstanceSystem;
    QORVA_DELETE(system, kMemSubstance);
    gSubstanceSystem = nullptr;
}

void UpdateSubstanceSystem(bool duringLoad)
{
    if (gSubstanceSystem != nullptr)
        gSubstanceSystem->Update(duringLoad);
}

bool IsSubstanceSystemProcessing() { return gSubstanceSystem != nullptr && gSubstanceSystem->IsProcessing(); }

// The kit callbacks are set before the thread starts, so that no command can run without them.
// They are static and reach the system through the global pointer.
SubstanceSystem::SubstanceSystem()
    : m_MainQueue(kMemDynamicArray), m_WorkerBatch(kMemDynamicArray), m_ResultQueue(kMemDynamicArray)
{
    substanceContextInit(&m_KitContext, this, 0x10004, 0);
    substanceContextSetCallback(m_KitContext, kSubstanceCallbackMalloc, reinterpret_cast<void*>(&SubstanceSystem::OnMalloc));
    substanceContextSetCallback(m_KitContext, kSubstanceCallbackFree, reinterpret_cast<void*>(&SubstanceSystem::OnFree));
    substanceContextSetCallback(m_KitContext, kSubstanceCallbackInputImage, reinterpret_cast<void*>(&SubstanceSystem::OnInputImageLock));
    substanceContextSetCallback(m_KitContext, kSubstanceCallbackIdle, reinterpret_cast<void*>(&SubstanceSystem::OnIdle));
    substanceContextSetCallback(m_KitContext, kSubstanceCallbackMemoryBudget, reinterpret_cast<void*>(&SubstanceSystem::OnMemoryBudgetEvent));
    substanceContextSetCallback(m_KitContext, kSubstanceCallbackOutputComputed, reinterpret_cast<void*>(&SubstanceSystem::OnOutputComputed));
    m_Thread.SetName("QorvaSubstanceThread");
    m_Thread.Run(&SubstanceSystem::ThreadMain, this, 0, -1);
    m_ProcessorUsage = kProceduralProcessorUsageOne;
    m_Thread.SetPriority(kLowestPriority);
}

SubstanceSystem::~SubstanceSystem()
{
    // The worker may wait for a texture-input reply or the result-queue lock: it is woken for
    // both before it is joined.
    m_Quitting.store(true);
    m_Thread.SignalQuit();
    m_WakeSemaphore.Signal();
    m_ReplySemaphore.Signal(2);
    m_Thread.WaitForExit(false);
    {
        Mutex::AutoLock lock(m_HandleUsersLock);
        m_HandleUsers.clear();
    }
    // Commands still queued are not run; what they carry is freed.
    DestroyQueue(m_MainQueue);
    DestroyQueue(m_WorkerBatch);
    DestroyQueue(m_ResultQueue);
    for (ProceduralGenerationData* request : m_LinkList)
        DestroyRequest(request);
    m_LinkList.clear();
    for (auto& entry : m_FinishedOutputs)
        for (FinishedOutput& output : entry.second)
            OnFree(output.data.buffer);
    m_FinishedOutputs.clear();
    for (auto& entry : m_CollectedOutputs)
        OnFree(entry.second.buffer);
    m_CollectedOutputs.clear();
    // The context goes last, as queued release commands above still give back handles made with
    // it.
    if (m_KitContext != nullptr)
        substanceContextRelease(m_KitContext);
    m_KitContext = nullptr;
}

void SubstanceSystem::DestroyRequest(ProceduralGenerationData* request)
{
    if (request != nullptr)
        QORVA_DELETE(request, kMemSubstance);
}

// Each kind keeps its owned pointer in a certain word: a request or handle in word 0, an output
// buffer or message text in word 1, where word 0 holds IDs. A new command kind that carries memory
// needs a case here, or it leaks at shutdown.
void SubstanceSystem::DestroyQueue(dynamic_array<SubstanceCommand>& queue)
{
    for (const SubstanceCommand& command : queue)
        switch (command.kind)
        {
            case kSubstanceCommandCacheFlush:
            case kSubstanceCommandGenerate:
            case kSubstanceCommandQueueLink:
            case kSubstanceCommandLinked:
            case kSubstanceCommandAttach: DestroyRequest(FromWord<ProceduralGenerationData>(command.payload[0])); break;
            case kSubstanceCommandOutput: OnFree(FromWord<void>(command.payload[1])); break;
            case kSubstanceCommandError: QORVA_FREE(kMemSubstance, FromWord<char>(command.payload[1])); break;
            case kSubstanceCommandReleaseHandle: substanceHandleRelease(FromWord<SubstanceHandle>(command.payload[0])); break;
            default: break;
        }
    queue.clear_dealloc();
}

// ---- kit callbacks ----

void* SubstanceSystem::OnMalloc(size_t size, size_t alignment)
{
    void* memory = malloc_internal(size, std::max<size_t>(alignment, 16), kMemSubstance, kAllocateOptionsCanFail, __FILE__, __LINE__);
    if (memory == nullptr)
        ErrorString(Format("Could not allocate %d bytes in OnMalloc (SubstanceSystem)", int32_t(size)));
    return memory;
}

void SubstanceSystem::OnFree(void* pointer)
{
    if (pointer != nullptr)
        QORVA_FREE(kMemSubstance, pointer);
}

void SubstanceSystem::OnInputImageLock(SubstanceHandle*, uint32_t index, SubstanceImageRequest* request)
{
    if (gSubstanceSystem != nullptr && gSubstanceSystem->m_CurrentRequest != nullptr)
        gSubstanceSystem->m_CurrentRequest->ApplyTextureInput(index, request);
}

void SubstanceSystem::OnIdle() {}

// When the kit reports its budget event for the current request, the holder's level goes up one
// step: from 128 to 256 to 512 MiB, then to no limit. Level 3 is the last, so the event does
// nothing there.
void SubstanceSystem::OnMemoryBudgetEvent(SubstanceHandle*, uint64_t)
{
    SubstanceSystem* system = gSubstanceSystem;
    if (system == nullptr || system->m_CurrentRequest == nullptr)
        return;
    SubstanceHandleHolder* holder = system->m_CurrentRequest->handleHolder;
    if (holder != nullptr && holder->memoryLevel != 3)
        system->UpdateMemoryBudget(holder, true, true);
}

// Takes the pixels of one computed output out of the kit and files them under the texture's
// instance ID in m_CollectedOutputs, for GenerateMaterial to post. Outputs not in m_OutputTable
// are ignored, as are calls with no current request.
void SubstanceSystem::OnOutputComputed(SubstanceHandle* handle, uint32_t outputIndex)
{
    SubstanceSystem* system = gSubstanceSystem;
    if (system == nullptr)
        return;
    SubstanceOutputDesc desc;
    if (substanceHandleGetOutputDesc(handle, outputIndex, &desc) != 0)
        return;
    auto found = system->m_OutputTable.find(desc.identifier);
    if (found == system->m_OutputTable.end())
        return;
    ProceduralGenerationData* request = system->m_CurrentRequest;
    if (request == nullptr)
        return;
    const ProceduralTextureOutputRecord& record = found->second;
    if (record.CurrentUID() != desc.identifier)
    {
        WarningString(Format("Received Substance output %08x with no associated texture", desc.identifier));
        return;
    }
    SubstanceOutputData data;
    std::memset(&data, 0, sizeof(data));
    SubstanceHandle* current = request->handleHolder != nullptr ? request->handleHolder->handle : handle;
    if (substanceHandleGetOutputs(current, 2, desc.identifier, 1, &data) != 0)
    {
        DebugStringToFile("Failed to retrieve substance texture data", 0, "", 0, kLogModeError, request->ownerInstanceID);
        return;
    }
    SubstanceOutputData& slot = system->m_CollectedOutputs[record.textureInstanceID];
    // An output computed twice in one generation replaces the first buffer, which is freed here;
    // for a new slot the buffer is null and OnFree does nothing.
    OnFree(slot.buffer);
    slot = data;
}

// ---- queues ----

void SubstanceSystem::Append(dynamic_array<SubstanceCommand>& queue, int kind, uint64_t a, uint64_t b, uint64_t c)
{
    // Counted before it is queued and uncounted only after it has run, so IsProcessing cannot
    // report an empty system in between. Append takes no lock itself: for the result queue the
    // caller has to hold m_ResultLock.
    m_PendingCommands.fetch_add(1);
    SubstanceCommand command;
    command.kind = kind;
    command.payload[0] = a;
    command.payload[1] = b;
    command.payload[2] = c;
    queue.push_back(command);
}

// A blocked worker sleeps until Update has taken the queue, sees m_LockWaiter and signals the
// semaphore. During shutdown that signal no longer comes from Update, so the loop yields and
// retries instead of sleeping.
void SubstanceSystem::LockResultQueue()
{
    int32_t expected = 0;
    while (!m_ResultLock.compare_exchange_strong(expected, 1))
    {
        expected = 0;
        if (m_Quitting.load())
        {
            std::this_thread::yield();
            continue;
        }
        m_LockWaiter.store(1);
        m_ReplySemaphore.WaitForSignal();
    }
}

void SubstanceSystem::UnlockResultQueue() { m_ResultLock.exchange(0); }

void SubstanceSystem::PostResult(int kind, uint64_t a, uint64_t b, uint64_t c)
{
    LockResultQueue();
    Append(m_ResultQueue, kind, a, b, c);
    UnlockResultQueue();
}

void SubstanceSystem::PostHandleUser(SubstanceHandle* handle, int instanceID)
{
    PostResult(kSubstanceCommandHandleUser, Pointer(handle), uint64_t(uint32_t(instanceID)));
}

void SubstanceSystem::PostError(const char* message, int instanceID, uint32_t code)
{
    const size_t length = std::strlen(message);
    // A copy, since the message is logged later on the main thread; RunCommand frees it, or
    // DestroyQueue if it is never run.
    char* copy = static_cast<char*>(QORVA_MALLOC(kMemSubstance, length + 1));
    std::memcpy(copy, message, length + 1);
    // The ID goes in the low 32 bits and the code in the high ones: ID 5 with code 2 gives
    // 0x0000000200000005. The cast through uint32_t keeps a negative ID from filling the high half
    // with sign bits.
    PostResult(kSubstanceCommandError, uint64_t(uint32_t(instanceID)) | (uint64_t(code) << 32), Pointer(copy));
}

void* SubstanceSystem::ThreadMain(void* user)
{
    SubstanceSystem& system = *static_cast<SubstanceSystem*>(user);
    while (!system.m_Thread.IsQuitSignaled())
    {
        system.m_WakeSemaphore.WaitForSignal();
        if (system.m_Thread.IsQuitSignaled())
            break;
        system.ProcessCommands(system.m_WorkerBatch);
        // Cleared only after the batch is empty, because Update swaps a new one into m_WorkerBatch
        // as soon as it sees 0.
        system.m_WorkerBusy.store(0);
    }
    return nullptr;
}

void SubstanceSystem::ProcessCommands(dynamic_array<SubstanceCommand>& commands)
{
    for (size_t i = 0; i < commands.size(); ++i)
    {
        const SubstanceCommand command = commands[i];
        RunCommand(command);
        m_PendingCommands.fetch_sub(1);
    }
    if (commands.size() > 32)
        commands.clear_dealloc();
    else
        commands.resize_uninitialized(0);
}

// Serves both threads, and the queue decides which one: commands of the main queue run on the
// worker, those of the result queue in Update. Kinds that look up a material are posted to the
// result queue, so that the lookup happens on the main thread.
void SubstanceSystem::RunCommand(const SubstanceCommand& command)
{
    switch (command.kind)
    {
        case kSubstanceCommandHandleUser:
        {
            Mutex::AutoLock lock(m_HandleUsersLock);
            m_HandleUsers[FromWord<SubstanceHandle>(command.payload[0])].insert(int32_t(uint32_t(command.payload[1])));
            break;
        }
        case kSubstanceCommandCacheFlush:
        {
            ProceduralGenerationData* request = FromWord<ProceduralGenerationData>(command.payload[0]);
            UpdateMemoryBudget(request->handleHolder, false, false);
            DestroyRequest(request);
            break;
        }
        case kSubstanceCommandError:
        {
            const int id = int32_t(uint32_t(command.payload[0]));
            const uint32_t code = uint32_t(command.payload[0] >> 32);
            char* message = FromWord<char>(command.payload[1]);
            ProceduralMaterial* material = FindMaterial(id);
            DebugStringToFile(Format("%s Material(%s) Error Code (%u)", message, material ? material->GetName() : "INVALID", code).c_str(),
                              0, "", 0, kLogModeError, material ? id : 0);
            QORVA_FREE(kMemSubstance, message);
            break;
        }
        case kSubstanceCommandLink: LinkPendingMaterials(); break;
        case kSubstanceCommandAcceptGenerations: m_AcceptGenerations.store(1); break;
        case kSubstanceCommandGenerate: GenerateMaterial(FromWord<ProceduralGenerationData>(command.payload[0])); break;
        case kSubstanceCommandQueueFlush:
            if (ProceduralMaterial* material = FindMaterial(int32_t(command.payload[0])))
                QueueSubstance(*material, true);
            break;
        case kSubstanceCommandQueueLink: m_LinkList.push_back(FromWord<ProceduralGenerationData>(command.payload[0])); break;
        case kSubstanceCommandLinked:
            if (ProceduralMaterial* material = AttachLinkResult(FromWord<ProceduralGenerationData>(command.payload[0])))
                QueueSubstance(*material, false);
            break;
        case kSubstanceCommandReleaseHandle: substanceHandleRelease(FromWord<SubstanceHandle>(command.payload[0])); break;
        case kSubstanceCommandAttach: AttachLinkResult(FromWord<ProceduralGenerationData>(command.payload[0])); break;
        case kSubstanceCommandOutput:
        {
            const int materialID = int32_t(uint32_t(command.payload[0]));
            FinishedOutput output;
            output.textureID = int32_t(uint32_t(command.payload[0] >> 32));
            std::memcpy(&output.data, &command.payload[1], sizeof(output.data));
            m_FinishedOutputs[materialID].push_back(output);
            break;
        }
        case kSubstanceCommandFence:
            if (GfxDevice* device = GetThreadOrMainGfxDevice())
                device->WaitOnCPUFence(uint32_t(command.payload[0]));
            m_PendingFences.fetch_sub(1);
            break;
        case kSubstanceCommandGenerationDone:
            if (ProceduralMaterial* material = FindMaterial(int32_t(command.payload[0])))
                material->m_PendingGenerationCount -= 1;
            break;
        default: break;
    }
}

// ---- main thread ----

bool SubstanceSystem::IsProcessing() const
{
    return m_PendingCommands.load() > 0 || m_PendingOutputs.load() > 0 || m_PendingFences.load() > 0;
}

// Stricter than not processing: it also covers link requests not yet turned into a command, a
// worker still in its loop, and a texture request waiting for an answer. WaitUntil gives up only
// on this, as any of them could still lead to new work.
bool SubstanceSystem::IsIdle() const
{
    return !IsProcessing() && m_LinkRequests.load() == 0 && m_WorkerBusy.load() == 0 && m_TextureRequestFlag.load() == 0;
}

bool SubstanceSystem::Update(bool duringLoad)
{
    // The link command goes in behind the requests queued so far, so one link takes them all as a
    // batch instead of one link for each material.
    if (m_LinkRequests.exchange(0) > 0)
        Append(m_MainQueue, kSubstanceCommandLink);
    // Tried once and not waited for: if the worker holds the lock, the results are picked up by a
    // later Update.
    int32_t unlocked = 0;
    if (m_ResultLock.compare_exchange_strong(unlocked, 1))
    {
        // Commands run from the result queue may post to it again (none do today) or append to
        // the main queue; the queue is taken out first so that the lock is held only briefly.
        dynamic_array<SubstanceCommand> results(kMemDynamicArray);
        results.swap(m_ResultQueue);
        UnlockResultQueue();
        int32_t waiting = 1;
        if (m_LockWaiter.compare_exchange_strong(waiting, 0))
            m_ReplySemaphore.Signal();
        ProcessCommands(results);
    }
    int32_t idle = 0;
    // The exchange claims the worker for this batch. While it is busy, commands pile up in the
    // main queue, where later calls can still merge with them.
    if (!m_MainQueue.empty() && m_WorkerBusy.compare_exchange_strong(idle, 1))
    {
        m_WorkerBatch.swap(m_MainQueue);
        m_WakeSemaphore.Signal();
    }
    ServeTextureInputRequest();
    // Animation steps can queue further generations, so they pause during a wait, which might
    // otherwise never end.
    if (!m_InWait && !duringLoad && IsWorldPlaying() && !m_AnimatedMaterials.empty())
    {
        const float time = float(GetTimeManager().GetCurTime());
        // A copy, as entries can be removed from the list inside the loop.
        std::vector<int32_t> animated = m_AnimatedMaterials;
        for (int32_t id : animated)
        {
            if (ProceduralMaterial* material = FindMaterial(id))
                material->UpdateAnimation(time);
            else
                RemoveAnimatedMaterial(id);
        }
    }
    int integrated = 0;
    IntegrateFinishedOutputs(integrated);
    if (integrated > 0 && m_PendingOutputs.load() == 0)
    {
        m_PendingFences.fetch_add(1);
        GfxDevice* device = GetThreadOrMainGfxDevice();
        Append(m_MainQueue, kSubstanceCommandFence, device != nullptr ? device->InsertCPUFence() : 0);
    }
    return integrated > 0;
}

void SubstanceSystem::IntegrateFinishedOutputs(int& integrated)
{
    // A cap on materials per call spreads the uploads over several updates. Each turn erases the
    // first entry, so begin() gives the next one.
    const size_t count = std::min<size_t>(m_FinishedOutputs.size(), kMaxIntegratedMaterialsPerFrame);
    for (size_t n = 0; n < count; ++n)
    {
        auto entry = m_FinishedOutputs.begin();
        std::vector<FinishedOutput>& records = entry->second;
        ProceduralMaterial* material = FindMaterial(entry->first);
        if (material == nullptr)
        {
            m_PendingOutputs.fetch_sub(int32_t(records.size()));
            for (FinishedOutput& record : records)
                OnFree(record.data.buffer);
            m_FinishedOutputs.erase(entry);
            continue;
        }
        std::vector<void*> uploaded;
        for (FinishedOutput& record : records)
        {
            ProceduralTexture* texture = dynamic_cast<ProceduralTexture*>(Object::IDToPointer(record.textureID));
            if (texture != nullptr)
            {
                texture->UploadSubstanceTexture(record.data);
                uploaded.push_back(record.data.buffer);
            }
            else
                OnFree(record.data.buffer);
            m_PendingOutputs.fetch_sub(1);
        }
        for (void* buffer : uploaded)
            OnFree(buffer);
        ProceduralGenerationData& data = material->GetGenerationData();
        if ((data.m_Flags & kProceduralFreshlyLinked) != 0)
        {
            data.m_Flags &= ~uint32_t(kProceduralFreshlyLinked);
            if (data.handleHolder != nullptr)
                data.handleHolder->ReleaseFreshLink();
        }
        // GenerateMaterial posts no done command when there are outputs, so the count comes down
        // here, once for the whole entry and not for each output.
        material->m_PendingGenerationCount -= 1;
        m_FinishedOutputs.erase(entry);
        ++integrated;
    }
}

// Routes a material to the right command: a link when it has no handle, otherwise a cache flush or
// a generation. For a generation the caller has already raised m_PendingGenerationCount, so a call
// that is refused or merged into a waiting request takes 1 off again.
void SubstanceSystem::QueueSubstance(ProceduralMaterial& material, bool flush)
{
    ProceduralGenerationData& data = material.GetGenerationData();
    // A broken material (its package failed to link) never generates: the generation its caller
    // counted ends here, or a wait for it would never end.
    if ((data.m_Flags & kProceduralBroken) != 0)
    {
        if (!flush)
            material.m_PendingGenerationCount -= 1;
        return;
    }
    // A frozen material is never queued. The scripting entries raise the managed error before they
    // get here; native callers (animation steps, texture reloads) are refused quietly, and the
    // generation they counted ends at once so that no wait hangs on it.
    if ((data.m_Flags & kProceduralFrozen) != 0)
    {
        if (!flush)
            material.m_PendingGenerationCount -= 1;
        return;
    }
    const int behavior = data.m_LoadingBehavior;
    // The caching manager is made on the main thread, before the worker reads or writes its files.
    if (behavior == kProceduralLoadGenerateCached || behavior == kProceduralLoadNothingCached)
        GetCachingManager();
    if (data.handleHolder == nullptr || data.handleHolder->handle == nullptr)
    {
        // The flag is set before QueueLink copies the material into a request:
        // LinkPendingMaterials looks for it there, and without it these two behaviors would be
        // linked but not generated.
        if (IsWorldPlaying() && (behavior == kProceduralLoadNothing || behavior == kProceduralLoadNothingCached))
            data.m_Flags |= kProceduralGenerationRequested;
        if (QueueLink(material) && (!IsWorldPlaying() || behavior != kProceduralBakeAndDiscard))
            material.m_PendingGenerationCount -= 1;
        return;
    }
    if (flush)
    {
        ReleaseHandleUserImages(data.handleHolder->handle);
        for (const SubstanceCommand& command : m_MainQueue)
            if (command.kind == kSubstanceCommandCacheFlush &&
                FromWord<ProceduralGenerationData>(command.payload[0])->handleHolder == data.handleHolder)
                return;
        Append(m_MainQueue, kSubstanceCommandCacheFlush, Pointer(NewRequest(material)));
        return;
    }
    for (const SubstanceCommand& command : m_MainQueue)
        if (command.kind == kSubstanceCommandGenerate)
        {
            ProceduralGenerationData* queued = FromWord<ProceduralGenerationData>(command.payload[0]);
            if (queued->ownerInstanceID == material.GetInstanceID())
            {
                // The waiting request takes over the latest values and serves both calls, so the
                // count of this one is taken off. Ten changes before the worker takes the queue
                // thus cost one generation.
                queued->CopyFromMaterial(material);
                material.m_PendingGenerationCount -= 1;
                return;
            }
        }
    Append(m_MainQueue, kSubstanceCommandGenerate, Pointer(NewRequest(material)));
}

// Returns true only if a link for this material is already in the main queue, so the caller can
// drop its extra count. False covers a newly queued link as well as a material that is broken or
// has its handle already.
bool SubstanceSystem::QueueLink(ProceduralMaterial& material)
{
    ProceduralGenerationData& data = material.GetGenerationData();
    if ((data.m_Flags & kProceduralBroken) != 0 || (data.handleHolder != nullptr && data.handleHolder->handle != nullptr))
        return false;
    for (const SubstanceCommand& command : m_MainQueue)
        if (command.kind == kSubstanceCommandQueueLink &&
            FromWord<ProceduralGenerationData>(command.payload[0])->ownerInstanceID == material.GetInstanceID())
            return true;
    Append(m_MainQueue, kSubstanceCommandQueueLink, Pointer(NewRequest(material)));
    m_LinkRequests.fetch_add(1);
    return false;
}

// The flag takes effect at once for generations not yet begun, and the command that lifts it sits
// behind everything queued so far. Generations ahead of it are dropped by GenerateMaterial; those
// queued later run as usual.
void SubstanceSystem::StopQueuedGenerations()
{
    m_AcceptGenerations.store(0);
    Append(m_MainQueue, kSubstanceCommandAcceptGenerations);
}

// Drives Update itself on the main thread, since the queues would stand still while it blocks.
// Other threads only sleep between tests and depend on the main thread to go on updating. m_InWait
// keeps animations out, and only the outermost wait clears it, so a nested wait does not switch
// them on early.
void SubstanceSystem::WaitUntil(bool (*done)(SubstanceSystem&, void*), void* user)
{
    const bool main = Thread::CurrentThreadIsMainThread();
    const bool outer = !m_InWait;
    if (main)
        m_InWait = true;
    while (!done(*this, user))
    {
        if (main)
        {
            Update(false);
            // On the main thread nothing else can queue work: with every queue, link request,
            // output and fence drained, what the wait is for can no longer come.
            if (!done(*this, user) && IsIdle())
            {
                ErrorString("Procedural material wait ended: its generation can no longer finish (nothing left to process)");
                break;
            }
        }
        Thread::Sleep(0.001);
    }
    if (main && outer)
        m_InWait = false;
}

void SubstanceSystem::WaitForAll()
{
    WaitUntil([](SubstanceSystem& system, void*) { return !system.IsProcessing(); }, nullptr);
}

void SubstanceSystem::WaitForMaterial(ProceduralMaterial& material)
{
    WaitUntil([](SubstanceSystem&, void* user) { return static_cast<ProceduralMaterial*>(user)->m_PendingGenerationCount <= 0; },
              &material);
}

void SubstanceSystem::SetProcessorUsage(int usage)
{
    m_ProcessorUsage = usage;
    m_Thread.SetPriority(usage == kProceduralProcessorUsageHalf || usage == kProceduralProcessorUsageAll ? kNormalPriority
                                                                                                        : kLowestPriority);
}

void SubstanceSystem::AddAnimatedMaterial(ProceduralMaterial& material)
{
    if ((material.GetFlags() & kProceduralAnimated) == 0)
        return;
    if (std::find(m_AnimatedMaterials.begin(), m_AnimatedMaterials.end(), material.GetInstanceID()) == m_AnimatedMaterials.end())
        m_AnimatedMaterials.push_back(material.GetInstanceID());
}

void SubstanceSystem::RemoveAnimatedMaterial(int instanceID)
{
    auto found = std::find(m_AnimatedMaterials.begin(), m_AnimatedMaterials.end(), instanceID);
    if (found != m_AnimatedMaterials.end())
        m_AnimatedMaterials.erase(found);
}

// If the worker is busy it may be using the handle, so the release is queued to run after its
// batch. From the worker itself, or with the worker at rest, it happens right away.
void SubstanceSystem::ReleaseHandle(SubstanceHandle* handle)
{
    if (Thread::CurrentThreadIsMainThread() && m_WorkerBusy.load() != 0)
        Append(m_MainQueue, kSubstanceCommandReleaseHandle, Pointer(handle));
    else
        substanceHandleRelease(handle);
}

ProceduralMaterial* SubstanceSystem::ApplyInputValue(ProceduralMaterial& material, SubstanceInput& input, const InputValueArgument& value)
{
    if ((material.GetFlags() & kProceduralBroken) != 0)
        return &material;
    material.SetInputValue(input, value);
    return nullptr;
}

void SubstanceSystem::ForgetHolder(SubstanceHandleHolder* holder)
{
    {
        Mutex::AutoLock lock(m_HandleUsersLock);
        m_HandleUsers.erase(holder->handle);
    }
    SubstanceHandleHolder* expected = holder;
    m_ActiveHolder.compare_exchange_strong(expected, nullptr);
}

void SubstanceSystem::RemoveHandleUser(SubstanceHandle* handle, int instanceID)
{
    Mutex::AutoLock lock(m_HandleUsersLock);
    m_HandleUsers[handle].erase(instanceID);
}

std::set<int32_t> SubstanceSystem::GetHandleUsers(SubstanceHandle* handle)
{
    Mutex::AutoLock lock(m_HandleUsersLock);
    auto found = m_HandleUsers.find(handle);
    return found != m_HandleUsers.end() ? found->second : std::set<int32_t>();
}

void SubstanceSystem::ReleaseHandleUserImages(SubstanceHandle* handle)
{
    for (int32_t id : GetHandleUsers(handle))
        if (ProceduralMaterial* material = FindMaterial(id))
            material->GetGenerationData().ReleaseTextureInputImages();
}

// ---- worker ----

void SubstanceSystem::GenerateMaterial(ProceduralGenerationData* request)
{
    // Read first, since the request belongs to the main thread once it is posted.
    const int materialID = request->ownerInstanceID;
    if (m_AcceptGenerations.load() == 0)
    {
        PostResult(kSubstanceCommandGenerationDone, uint64_t(uint32_t(materialID)));
        DestroyRequest(request);
        return;
    }
    // The kit callbacks are given no request, so they find the one being generated here; it has to
    // be set before GenerateOutputs runs.
    m_CurrentRequest = request;
    m_CollectedOutputs.clear();
    request->GenerateOutputs(m_CollectedOutputs);
    // Held across the whole group so that Update takes the attach and the outputs together, with
    // the attach first.
    LockResultQueue();
    Append(m_ResultQueue, kSubstanceCommandAttach, Pointer(request));
    // A generation that collected nothing still ends, so that the material's count comes down.
    if (m_CollectedOutputs.empty())
        Append(m_ResultQueue, kSubstanceCommandGenerationDone, uint64_t(uint32_t(materialID)));
    for (auto& output : m_CollectedOutputs)
    {
        m_PendingOutputs.fetch_add(1);
        // The output data travels as raw bytes in payload words 1 and 2, so it must not outgrow
        // two words; DestroyQueue frees word 1 as the buffer.
        uint64_t words[2];
        std::memcpy(words, &output.second, sizeof(words));
        Append(m_ResultQueue, kSubstanceCommandOutput, uint64_t(uint32_t(materialID)) | (uint64_t(uint32_t(output.first)) << 32), words[0],
               words[1]);
    }
    UnlockResultQueue();
    m_CollectedOutputs.clear();
    m_CurrentRequest = nullptr;
}

// Links everything collected in m_LinkList at once and decides for each material whether a
// generation follows. In play, a load-nothing material without kProceduralGenerationRequested only
// gets its link attached. Broken ones take the same path, and both end the pending generation; the
// rest are posted as linked, and Update then goes on to queue their generation.
void SubstanceSystem::LinkPendingMaterials()
{
    if (m_LinkList.empty())
        return;
    PackSubstances(m_LinkList);
    int lastGenerated = 0;
    for (ProceduralGenerationData* request : m_LinkList)
    {
        const int behavior = request->m_LoadingBehavior;
        const bool nothing = behavior == kProceduralLoadNothing || behavior == kProceduralLoadNothingCached;
        const int id = request->ownerInstanceID;
        if ((request->m_Flags & kProceduralBroken) != 0 ||
            ((request->m_Flags & kProceduralGenerationRequested) == 0 && IsWorldPlaying() && nothing))
        {
            PostResult(kSubstanceCommandAttach, Pointer(request));
            // The link's pending generation ends here too.
            PostResult(kSubstanceCommandGenerationDone, uint64_t(uint32_t(id)));
        }
        else
        {
            PostResult(kSubstanceCommandLinked, Pointer(request));
            if (!nothing)
                lastGenerated = id;
        }
    }
    if (lastGenerated != 0)
        PostResult(kSubstanceCommandQueueFlush, uint64_t(uint32_t(m_LinkList.back()->ownerInstanceID)));
    m_LinkList.clear();
}

// Passes the result to the material if it still exists, and deletes the request in either case, so
// the caller must not use it again. Serves link and generation results alike.
ProceduralMaterial* SubstanceSystem::AttachLinkResult(ProceduralGenerationData* request)
{
    ProceduralMaterial* material = FindMaterial(request->ownerInstanceID);
    if (material != nullptr)
        material->AcceptGenerationResult(*request);
    DestroyRequest(request);
    return material;
}

// Sleeps until the main thread has filled image, which must stay valid that long, so it must not
// be called from the main thread. The fields are written before the flag, because a set flag tells
// ServeTextureInputRequest that they are ready. At shutdown it does not wait, and the image may
// stay unfilled.
void SubstanceSystem::RequestTextureInput(int materialID, int textureID, Image* image)
{
    m_TextureRequestMaterial = materialID;
    m_TextureRequestTexture = textureID;
    m_TextureRequestImage = image;
    m_TextureRequestFlag.store(1);
    if (!m_Quitting.load())
        m_ReplySemaphore.WaitForSignal();
}

void SubstanceSystem::ServeTextureInputRequest()
{
    int32_t requested = 1;
    if (!m_TextureRequestFlag.compare_exchange_strong(requested, 0))
        return;
    Image& image = *m_TextureRequestImage;
    Texture* texture = dynamic_cast<Texture*>(Object::IDToPointer(m_TextureRequestTexture));
    bool filled = false;
    if (texture != nullptr)
    {
        if (texture->ExtractImageQuality(&image, ImageReference::kBlitBilinear))
        {
            if (texture->GetUsageMode() == 3)
                image.UnpackNormalMap();
            image.FlipImageY();
            filled = true;
        }
        else
        {
            ProceduralMaterial* material = FindMaterial(m_TextureRequestMaterial);
            const char* name = material != nullptr ? material->GetName() : "";
            const Texture2D* texture2D = dynamic_cast<const Texture2D*>(texture);
            const bool inMemory = texture2D != nullptr && texture2D->GetRawImageDataSize() > 0;
            DebugStringToFile(
                Format(inMemory ? "ProceduralMaterial(%s): Texture input is compressed in undecompressable format, you should switch it "
                                  "to RAW, then reimport the material"
                                : "ProceduralMaterial(%s): Unexpected error (Texture input is not in RAM), try a reimport",
                       name)
                    .c_str(),
                0, "", 0, kLogModeError, texture->GetInstanceID());
        }
    }
    // A missing or unreadable texture gives solid red, so the worker gets defined pixels.
    if (!filled)
        image.ClearImage(ColorRGBA32(255, 0, 0, 255), 3);
    // Sent on failure too, or the worker would sleep on.
    m_ReplySemaphore.Signal();
}

// Switches the working budget from one linked handle to another. The previous one drops to its
// cache size budget, unless it is the same holder or handle, and the new one gets its memory
// level. The active pointer is null in between and names the new holder only once that is done.
SubstanceHandleHolder* SubstanceSystem::SetActiveHolder(SubstanceHandleHolder* holder)
{
    SubstanceHandleHolder* previous = m_ActiveHolder.exchange(nullptr);
    if (previous != nullptr && previous != holder && previous->handle != holder->handle)
        UpdateMemoryBudget(previous, false, false);
    UpdateMemoryBudget(holder, true, false);
    m_ActiveHolder.store(holder);
    return previous;
}

// With 8 processors, half usage puts 9 in bytes 0 to 3 and 1 in the other 28; one usage puts 9 in
// byte 0 alone; any other usage puts 9 everywhere. Byte 0 is 9 in each case, even when the count
// is 1 or less.
void SubstanceSystem::FillProcessorUsage(int usage, int processors, uint8_t bytes[32])
{
    const int p = std::max(processors, 1);
    const int half = std::max(p / 2, 1);
    for (int i = 0; i < 32; ++i)
        bytes[i] = (usage == kProceduralProcessorUsageHalf && i >= half) || (usage == kProceduralProcessorUsageOne && i > 0) ? 1 : 9;
}

// Takes the budget from the memory level for a handle at work and from the cache size for one at
// rest, then hands it to the kit with the processor bytes. For example, level 1 gives 256 MiB and
// cache size 4 gives 1 byte. Does nothing without a holder or handle.
void SubstanceSystem::UpdateMemoryBudget(SubstanceHandleHolder* holder, bool useLevel, bool raiseLevel)
{
    if (holder == nullptr || holder->handle == nullptr)
        return;
    SubstanceResources resources;
    std::memset(&resources, 0, sizeof(resources));
    FillProcessorUsage(m_ProcessorUsage, ProcessorCount(), resources.bytes + 4);
    if (raiseLevel)
        holder->memoryLevel += 1;
    uint64_t budget;
    if (useLevel)
    {
        budget = GetSubstanceMemoryBudget(holder->memoryLevel);
        if (budget == 1)
            budget = 0x8000000;
    }
    else
        budget = GetSubstanceMemoryBudget(holder->cacheSize);
    std::memcpy(resources.bytes + 72, &budget, 8);
    if (substanceHandleSetResources(holder->handle, 0, &resources, nullptr, 0) != 0)
        ErrorString("Failed to set substance memory budget");
    // Left out while raising: that call comes from OnMemoryBudgetEvent, inside a kit callback for
    // the current request, where no further computation should be started.
    if (!raiseLevel && substanceHandleCompute(holder->handle, 0) != 0)
        ErrorString("Failed to update substance memory budget");
}
