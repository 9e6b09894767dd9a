#pragma once
// The director: the process-wide owner of the playable graph's pools (connection blocks, handle
// nodes, the dead-playable queue, the script-method cache) and of the evaluation lists through
// which the players' graphs are advanced, prepared and processed in nine hooks of the player loop.

#include "Animation/Director/Playable.h"
#include "Foundation/Containers/AtomicContainers.h"
#include "Foundation/Containers/DynamicArray.h"
#include "Mono/ScriptingAPI.h"

#include <atomic>
#include <cstdint>
#include <utility>

class DirectorPlayer;
struct PlayerState;

// The five script callbacks of one managed class, each possibly absent.
struct PlayableMethods
{
    enum { kPrepareFrame, kProcessFrame, kOnSetTime, kOnSetPlayState, kOnDestroy, kMethodCount };
    ScriptingMethodMono methods[kMethodCount];
};

// One bound output of a registered state in a stage list.
struct StageEntry
{
    PlayerState* state;
    DirectorPlayer* owner;
    int32_t port;
    Playable* output;
    uint64_t hash;
};

typedef void (*StageCallback)(dynamic_array<StageEntry>& entries);

struct StageGroup
{
    StageCallback callback;
    dynamic_array<StageEntry> entries;
};

// Where the director reads the frame's time steps (the TimeManager unless a test installs its own).
struct DirectorTimeSource
{
    float (*deltaTime)();
    double (*unscaledDeltaTime)();
    float (*fixedDeltaTime)();
    float (*timeScale)();
};

class DirectorManager
{
public:
    enum { kSizeClassCount = 5, kStageCount = 7, kHandleStock = 128 };

    DirectorManager();
    ~DirectorManager();
    DirectorManager(const DirectorManager&) = delete;
    DirectorManager& operator=(const DirectorManager&) = delete;

    // The start-up table's entry (order key 0) creates and destroys the one manager.
    static void Create();
    static void Destroy();
    static DirectorManager* GetPtr();

    // --- pools ---
    PlayableConnections* TakeConnections(int sizeClass);
    void ReleaseConnections(PlayableConnections* block);
    void Prewarm();
    PlayableHandleNode* TakeHandleNode();
    int GetCreatedBlocks(int sizeClass) const { return m_Created[sizeClass].load(std::memory_order_relaxed); }
    int GetBlocksInUse(int sizeClass) const { return m_InUse[sizeClass].load(std::memory_order_relaxed); }
    bool GetGrew() const { return m_Grew.load(std::memory_order_relaxed); }
    void SetPrewarmFactor(float factor) { m_PrewarmFactor = factor; }
    int GetLivePlayableCount() const { return m_LivePlayables.load(std::memory_order_relaxed); }

    // --- playables ---
    void DestroyPlayable(Playable* playable);
    // Every queued dead node: released, destroyed and freed (after the lists let go of it).
    void FreeDeadPlayables();
    int16_t ResolveScriptMethods(MonoClass* klass);
    const PlayableMethods* GetMethods(int index) const;
    size_t GetMethodRecordCount() const { return m_Methods.size(); }
    void ClearScriptMethods();

    // --- evaluation ---
    void AddState(PlayerState* state);
    void RemoveState(PlayerState* state);
    void RemovePlayerStates(DirectorPlayer* player);
    void QueueRemoval(PlayerState* state);
    void DrainRemovals();
    void RunStage(int stage);
    void PrepareFrame();
    void FixedStep();
    void ExitCleanup();
    bool IsEvaluating() const { return m_Evaluating; }
    const dynamic_array<StageEntry>& GetStageEntries(int list) const { return m_StageEntries[list]; }
    const dynamic_array<StageGroup>& GetStageGroups(int stage) const { return m_StageGroups[stage]; }
    size_t GetFrameStateCount() const { return m_FrameStates.size(); }
    size_t GetFixedStateCount() const { return m_FixedStates.size(); }

    void SetTimeSource(const DirectorTimeSource& source) { m_Time = source; }
    static DirectorTimeSource GetTimeManagerSource();
    float GetTimeScale() const { return m_Time.timeScale(); }
    float GetFrameDeltaTime() const { return m_Time.deltaTime(); }

    // The player-loop hooks.
    static void PrepareFrameHook();
    static void FixedHook();
    static void Stage0Hook();
    static void Stage1Hook();
    static void Stage2Hook();
    static void Stage3Hook();
    static void Stage4Hook();
    static void Stage5Hook();
    static void Stage6Hook();
    static void ExitCleanupCallback();

private:
    void FreeState(PlayerState* state);
    void DestroySubtree(Playable* playable, AtomicNode*& first, AtomicNode*& last);
    void DropDestroyedOutputs();
    static void AdvanceFrameState(void* userData, unsigned index);
    static void AdvanceFixedState(void* userData, unsigned index);
    static void PrepareEntryJob(void* userData, unsigned index);
    void InstallHooks();
    void RemoveHooks();

    AtomicStack m_FreeBlocks[kSizeClassCount];
    std::atomic<int> m_Created[kSizeClassCount];
    std::atomic<int> m_InUse[kSizeClassCount];
    std::atomic<bool> m_Grew;
    float m_PrewarmFactor;
    std::atomic<int> m_LivePlayables;

    AtomicStack m_HandleNodes;
    PlayableHandleNode* m_HandleBlock;
    AtomicStack m_DeadPlayables;
    AtomicStack m_PendingAdditions;
    AtomicStack m_PendingRemovals;

    dynamic_array<std::pair<MonoClass*, int16_t> > m_MethodCache;
    dynamic_array<PlayableMethods> m_Methods;

    dynamic_array<StageEntry> m_StageEntries[kStageCount * 2];
    dynamic_array<StageGroup> m_StageGroups[kStageCount];
    dynamic_array<PlayerState*> m_FrameStates;
    dynamic_array<PlayerState*> m_FixedStates;
    bool m_Evaluating;
    float m_ScaledDelta;
    double m_UnscaledDelta;
    float m_FixedDelta;
    DirectorTimeSource m_Time;

    friend class Playable;
};

// The manager; it must exist (the start-up table makes it before anything plays).
DirectorManager& GetDirectorManager();
