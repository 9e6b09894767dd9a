#pragma once
// SubstanceSystem: the owner of the procedural texture kit. It runs every kit computation (links
// and generations) on its worker "QorvaSubstanceThread", moves work between the main thread and
// the worker through three command queues, integrates finished outputs into their textures once
// per frame (at most 40 materials), sets each kit handle's memory budget and processor usage, steps
// animated materials and offers the blocking waits of immediate rebuilds, freezing and loading.

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Threads/Mutex.h"
#include "Foundation/Threads/Semaphore.h"
#include "Foundation/Threads/Thread.h"
#include "Procedural/ProceduralGenerationData.h"

#include <atomic>
#include <map>
#include <set>
#include <vector>

class Image;
class ProceduralMaterial;
struct SubstanceHandleHolder;
struct SubstanceInput;
struct InputValueArgument;

struct SubstanceCommand
{
    int32_t kind;
    uint64_t payload[3];
};

enum SubstanceCommandKind
{
    kSubstanceCommandHandleUser = 0,
    kSubstanceCommandCacheFlush = 1,
    kSubstanceCommandError = 2,
    kSubstanceCommandLink = 3,
    kSubstanceCommandAcceptGenerations = 5,
    kSubstanceCommandGenerate = 6,
    kSubstanceCommandQueueFlush = 7,
    kSubstanceCommandQueueLink = 8,
    kSubstanceCommandLinked = 9,
    kSubstanceCommandReleaseHandle = 10,
    kSubstanceCommandAttach = 11,
    kSubstanceCommandOutput = 12,
    kSubstanceCommandFence = 13,
    kSubstanceCommandGenerationDone = 14
};

enum ProceduralProcessorUsage
{
    kProceduralProcessorUsageUnsupported = 0,
    kProceduralProcessorUsageOne = 1,
    kProceduralProcessorUsageHalf = 2,
    kProceduralProcessorUsageAll = 3
};

const int kMaxIntegratedMaterialsPerFrame = 40;

class SubstanceSystem
{
public:
    SubstanceSystem();
    ~SubstanceSystem();

    // ---- main thread ----
    bool Update(bool duringLoad);
    bool IsProcessing() const;
    void QueueSubstance(ProceduralMaterial& material, bool flush);
    void QueueCacheFlush(ProceduralMaterial& material) { QueueSubstance(material, true); }
    bool QueueLink(ProceduralMaterial& material);
    void StopQueuedGenerations();
    // The waits run the system's updates on the main thread until what they wait for is done, or
    // until nothing is left that could do it (then they log it and end).
    void WaitForAll();
    void WaitForMaterial(ProceduralMaterial& material);
    void SetProcessorUsage(int usage);
    int GetProcessorUsage() const { return m_ProcessorUsage; }
    void AddAnimatedMaterial(ProceduralMaterial& material);
    void RemoveAnimatedMaterial(int instanceID);
    const std::vector<int32_t>& GetAnimatedMaterials() const { return m_AnimatedMaterials; }
    void ReleaseHandle(SubstanceHandle* handle);
    ProceduralMaterial* ApplyInputValue(ProceduralMaterial& material, SubstanceInput& input, const InputValueArgument& value);
    // Any thread.
    void ForgetHolder(SubstanceHandleHolder* holder);
    void RemoveHandleUser(SubstanceHandle* handle, int instanceID);
    std::set<int32_t> GetHandleUsers(SubstanceHandle* handle);

    // ---- worker ----
    void PostHandleUser(SubstanceHandle* handle, int instanceID);
    void PostError(const char* message, int instanceID, uint32_t code);
    // Blocks until the main thread filled the image from the texture (red when it cannot).
    void RequestTextureInput(int materialID, int textureID, Image* image);
    SubstanceHandleHolder* SetActiveHolder(SubstanceHandleHolder* holder);
    void UpdateMemoryBudget(SubstanceHandleHolder* holder, bool useLevel, bool raiseLevel);
    SubstanceContext* GetKitContext() const { return m_KitContext; }
    std::map<uint32_t, ProceduralTextureOutputRecord>& GetOutputTable() { return m_OutputTable; }
    void SetCollectedOutputs(const SubstanceCollectedOutputs& outputs) { m_CollectedOutputs = outputs; }
    ProceduralGenerationData* GetCurrentRequest() const { return m_CurrentRequest; }

    // ---- kit callbacks ----
    static void* OnMalloc(size_t size, size_t alignment);
    static void OnFree(void* pointer);
    static void OnInputImageLock(SubstanceHandle* handle, uint32_t index, SubstanceImageRequest* request);
    static void OnIdle();
    static void OnMemoryBudgetEvent(SubstanceHandle* handle, uint64_t bytes);
    static void OnOutputComputed(SubstanceHandle* handle, uint32_t outputIndex);

    // Counters, for tests and the waits.
    int GetPendingCommandCount() const { return m_PendingCommands.load(); }
    int GetPendingOutputCount() const { return m_PendingOutputs.load(); }
    int GetPendingFenceCount() const { return m_PendingFences.load(); }
    size_t GetFinishedMaterialCount() const { return m_FinishedOutputs.size(); }
    bool IsWorkerBusy() const { return m_WorkerBusy.load() != 0; }
    // Nothing queued, running, linking, integrating or fenced: no count can change without new work.
    bool IsIdle() const;
    const dynamic_array<SubstanceCommand>& GetMainQueue() const { return m_MainQueue; }
    // The usage bytes of the last resources record (tests).
    static void FillProcessorUsage(int usage, int processors, uint8_t bytes[32]);

private:
    struct FinishedOutput
    {
        int32_t textureID;
        SubstanceOutputData data;
    };

    static void* ThreadMain(void* user);
    void ProcessCommands(dynamic_array<SubstanceCommand>& commands);
    void RunCommand(const SubstanceCommand& command);
    void Append(dynamic_array<SubstanceCommand>& queue, int kind, uint64_t a = 0, uint64_t b = 0, uint64_t c = 0);
    void PostResult(int kind, uint64_t a = 0, uint64_t b = 0, uint64_t c = 0);
    void LockResultQueue();
    void UnlockResultQueue();
    void GenerateMaterial(ProceduralGenerationData* request);
    void LinkPendingMaterials();
    ProceduralMaterial* AttachLinkResult(ProceduralGenerationData* request);
    void ServeTextureInputRequest();
    void IntegrateFinishedOutputs(int& integrated);
    void ReleaseHandleUserImages(SubstanceHandle* handle);
    void WaitUntil(bool (*done)(SubstanceSystem&, void*), void* user);
    static void DestroyRequest(ProceduralGenerationData* request);
    void DestroyQueue(dynamic_array<SubstanceCommand>& queue);

    SubstanceContext* m_KitContext = nullptr;
    std::map<uint32_t, ProceduralTextureOutputRecord> m_OutputTable;
    Semaphore m_WakeSemaphore;
    Semaphore m_ReplySemaphore;
    std::atomic<int32_t> m_PendingCommands{0};
    std::atomic<int32_t> m_WorkerBusy{0};
    dynamic_array<SubstanceCommand> m_MainQueue;
    dynamic_array<SubstanceCommand> m_WorkerBatch;
    dynamic_array<SubstanceCommand> m_ResultQueue;
    std::atomic<int32_t> m_ResultLock{0};
    std::atomic<int32_t> m_LockWaiter{0};
    std::atomic<int32_t> m_LinkRequests{0};
    std::vector<ProceduralGenerationData*> m_LinkList;
    ProceduralGenerationData* m_CurrentRequest = nullptr;
    SubstanceCollectedOutputs m_CollectedOutputs;
    std::map<int32_t, std::vector<FinishedOutput> > m_FinishedOutputs;
    std::atomic<int32_t> m_PendingOutputs{0};
    std::atomic<int32_t> m_PendingFences{0};
    std::atomic<int32_t> m_AcceptGenerations{1};
    int32_t m_TextureRequestMaterial = 0;
    int32_t m_TextureRequestTexture = 0;
    Image* m_TextureRequestImage = nullptr;
    std::atomic<int32_t> m_TextureRequestFlag{0};
    std::vector<int32_t> m_AnimatedMaterials;
    std::atomic<SubstanceHandleHolder*> m_ActiveHolder{nullptr};
    Thread m_Thread;
    std::atomic<int32_t> m_ProcessorUsage{kProceduralProcessorUsageOne};
    bool m_InWait = false;
    std::atomic<bool> m_Quitting{false};
    Mutex m_HandleUsersLock;
    std::map<SubstanceHandle*, std::set<int32_t> > m_HandleUsers;
};

SubstanceSystem* GetSubstanceSystem();
void CreateSubstanceSystem();
void DestroySubstanceSystem();
// The system's Update when it exists (the player loop's procedural step and the preload step).
void UpdateSubstanceSystem(bool duringLoad);
bool IsSubstanceSystemProcessing();
