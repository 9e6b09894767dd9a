/*
 * Drives playable graphs from player-loop callbacks and pools the memory they use. One hook
 * advances the registered states' clocks through jobs, another does the same for fixed-step
 * states, and each stage hook applies queued additions and removals, frees dead nodes, prepares
 * that stage's outputs and then calls its grouped callbacks. Destroying a node only marks and
 * queues it; the memory goes when FreeDeadPlayables runs. Pools and queues are atomic stacks
 * linked through the objects themselves, while the evaluation lists are plain arrays, so additions
 * made during a stage have to wait.
 */
#include "Animation/Director/DirectorManager.h"

#include "Animation/Director/DirectorPlayer.h"
#include "Foundation/Callbacks/GlobalCallbacks.h"
#include "Foundation/Callbacks/PlayerLoopCallbacks.h"
#include "Foundation/Jobs/JobFence.h"
#include "Foundation/Log/Log.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Input/TimeManager.h"

#include <cstring>
#include <new>

namespace
{
DirectorManager* gDirector = nullptr;

float TimeManagerDelta() { return GetTimeManager().GetDeltaTime(); }
double TimeManagerUnscaledDelta() { return GetTimeManager().GetUnscaledDeltaTime(); }
float TimeManagerFixedDelta() { return GetTimeManager().GetFixedDeltaTime(); }
float TimeManagerTimeScale() { return GetTimeManager().GetTimeScale(); }

// Reads the back-pointer stored in data slot 0, which must be set before an object's link is
// pushed. An empty stack pops null, which passes through and ends the draining loops.
template<class T>
T* ContainerOf(AtomicNode* node)
{
    return node != nullptr ? static_cast<T*>(node->GetData(0)) : nullptr;
}

// Removes every element for which drop holds, the last element taking each removed one's place.
template<class T, class Pred>
void SwapRemoveIf(dynamic_array<T>& list, Pred drop)
{
    // The index stays put after a removal because the element moved into slot i is still untested.
    // Dropping X from {A, X, B, C} gives {A, C, B}, so order is not kept.
    for (size_t i = 0; i < list.size();)
    {
        if (drop(list[i]))
        {
            list[i] = list[list.size() - 1];
            list.pop_back();
        }
        else
            ++i;
    }
}

void PrepareVisitor(void* userData, Playable* node, Playable* parent, intptr_t, intptr_t, intptr_t)
{
    node->PrepareFrame(*static_cast<FrameData*>(userData), parent);
}
}  // namespace

DirectorTimeSource DirectorManager::GetTimeManagerSource()
{
    return DirectorTimeSource{TimeManagerDelta, TimeManagerUnscaledDelta, TimeManagerFixedDelta, TimeManagerTimeScale};
}

DirectorManager::DirectorManager()
    : m_Grew(false), m_PrewarmFactor(1.0f), m_LivePlayables(0), m_HandleBlock(nullptr), m_MethodCache(kMemDirector),
      m_Methods(kMemDirector), m_FrameStates(kMemDirector), m_FixedStates(kMemDirector), m_Evaluating(false),
      m_ScaledDelta(0.0f), m_UnscaledDelta(0.0), m_FixedDelta(0.0f), m_Time(GetTimeManagerSource())
{
    for (int c = 0; c < kSizeClassCount; ++c)
    {
        m_Created[c].store(0, std::memory_order_relaxed);
        m_InUse[c].store(0, std::memory_order_relaxed);
    }
    for (auto& list : m_StageEntries)
        list.set_memory_label(kMemDirector);
    for (auto& groups : m_StageGroups)
        groups.set_memory_label(kMemDirector);
    // The handle-node stock: one block of nodes, version 11.
    m_HandleBlock = static_cast<PlayableHandleNode*>(QORVA_MALLOC(kMemDirector, sizeof(PlayableHandleNode) * kHandleStock));
    // Pushed from the last node down, so m_HandleBlock[0] is popped first. The fromStock flag
    // marks nodes that live inside the block and must not be freed singly.
    for (int i = kHandleStock - 1; i >= 0; --i)
    {
        PlayableHandleNode* node = new (&m_HandleBlock[i]) PlayableHandleNode{AtomicNode{}, 11, true, nullptr};
        node->link.SetData(0, node);
        m_HandleNodes.Push(&node->link);
    }
}

DirectorManager::~DirectorManager()
{
    // These two come first because they hand connection blocks and handle nodes back to the stacks
    // emptied below.
    DrainRemovals();
    FreeDeadPlayables();
    for (int c = 0; c < kSizeClassCount; ++c)
        while (PlayableConnections* block = ContainerOf<PlayableConnections>(m_FreeBlocks[c].Pop()))
            QORVA_DELETE(block, kMemDirector);
    // Stock nodes go with m_HandleBlock, which must outlive this loop because popping reads the
    // links inside it.
    while (PlayableHandleNode* node = ContainerOf<PlayableHandleNode>(m_HandleNodes.Pop()))
        if (!node->fromStock)
            QORVA_FREE(kMemDirector, node);
    QORVA_FREE(kMemDirector, m_HandleBlock);
    // States still registered belong to players that outlive the manager only in tests.
    for (PlayerState* state : m_FrameStates)
        state->registered = false;
    // With the flag cleared, a later DirectorPlayer::Stop frees the state itself instead of
    // queueing it on a manager that is gone.
    for (PlayerState* state : m_FixedStates)
        state->registered = false;
}

void DirectorManager::Create()
{
    if (gDirector != nullptr)
        return;
    gDirector = QORVA_NEW(DirectorManager, kMemDirector)();
    gDirector->InstallHooks();
}

void DirectorManager::Destroy()
{
    if (gDirector == nullptr)
        return;
    gDirector->RemoveHooks();
    // gDirector stays set until the destructor has finished, so code that runs during the final
    // drains can still reach the manager.
    DirectorManager* manager = gDirector;
    QORVA_DELETE(manager, kMemDirector);
    gDirector = nullptr;
}

DirectorManager* DirectorManager::GetPtr() { return gDirector; }

DirectorManager& GetDirectorManager() { return *gDirector; }

void DirectorManager::InstallHooks()
{
    PlayerLoopCallbacks& slots = gPlayerLoopCallbacks;
    slots.directorPrepare = PrepareFrameHook;
    slots.directorFixed = FixedHook;
    slots.directorStage0 = Stage0Hook;
    slots.directorStage1 = Stage1Hook;
    slots.directorStage2 = Stage2Hook;
    slots.directorStage3 = Stage3Hook;
    slots.directorStage4 = Stage4Hook;
    slots.directorStage5 = Stage5Hook;
    slots.directorStage6 = Stage6Hook;
    GlobalCallbacks::Get().registeredNotInvoked29.Register(ExitCleanupCallback);
}

void DirectorManager::RemoveHooks()
{
    PlayerLoopCallbacks& slots = gPlayerLoopCallbacks;
    // One slot stands for all nine: if directorPrepare no longer holds this hook, none of them is
    // touched.
    if (slots.directorPrepare == PrepareFrameHook)
    {
        slots.directorPrepare = nullptr;
        slots.directorFixed = nullptr;
        slots.directorStage0 = slots.directorStage1 = slots.directorStage2 = slots.directorStage3 = nullptr;
        slots.directorStage4 = slots.directorStage5 = slots.directorStage6 = nullptr;
    }
    GlobalCallbacks::Get().registeredNotInvoked29.Unregister(ExitCleanupCallback);
}

// --- connection blocks ---

PlayableConnections* DirectorManager::TakeConnections(int sizeClass)
{
    // m_Created counts the blocks ever made and m_InUse those handed out. They guard no other
    // data, so relaxed ordering is enough.
    PlayableConnections* block = ContainerOf<PlayableConnections>(m_FreeBlocks[sizeClass].Pop());
    if (block != nullptr)
    {
        m_InUse[sizeClass].fetch_add(1, std::memory_order_relaxed);
        // Released blocks keep their old entries, so the arrays are cut to zero length here,
        // before reuse.
        block->inputs.resize_uninitialized(0);
        block->outputs.resize_uninitialized(0);
        return block;
    }
    block = QORVA_NEW(PlayableConnections, kMemDirector)(sizeClass);
    block->link.SetData(0, block);
    m_Created[sizeClass].fetch_add(1, std::memory_order_relaxed);
    m_InUse[sizeClass].fetch_add(1, std::memory_order_relaxed);
    m_Grew.store(true, std::memory_order_relaxed);
    return block;
}

// Accepts null. Both the counter and the stack are picked by the block's own sizeClass, which must
// not change while it is out.
void DirectorManager::ReleaseConnections(PlayableConnections* block)
{
    if (block == nullptr)
        return;
    m_InUse[block->sizeClass].fetch_sub(1, std::memory_order_relaxed);
    m_FreeBlocks[block->sizeClass].Push(&block->link);
}

// Restocks the classes whose stacks are empty, ahead of the frame's work. It does nothing unless
// TakeConnections had to allocate since the last call, which m_Grew records; blocks made here
// count as created but not as in use.
void DirectorManager::Prewarm()
{
    if (!m_Grew.load(std::memory_order_relaxed))
        return;
    for (int c = 0; c < kSizeClassCount; ++c)
    {
        const int created = m_Created[c].load(std::memory_order_relaxed);
        if (created <= 0 || !m_FreeBlocks[c].IsEmpty())
            continue;
        // Growth is proportional: with 8 blocks made and a factor of 1.0, 8 more are added, for 16
        // in all. The cast truncates, so 3 blocks at 0.5 add only 1.
        const int extra = int(float(created) * m_PrewarmFactor);
        for (int i = 0; i < extra; ++i)
        {
            PlayableConnections* block = QORVA_NEW(PlayableConnections, kMemDirector)(c);
            block->link.SetData(0, block);
            m_Created[c].fetch_add(1, std::memory_order_relaxed);
            m_FreeBlocks[c].Push(&block->link);
        }
    }
    m_Grew.store(false, std::memory_order_relaxed);
}

// Once the stock is empty, each new node is an allocation of its own. A reused node keeps its
// version, since resetting it could make old handles match again.
PlayableHandleNode* DirectorManager::TakeHandleNode()
{
    PlayableHandleNode* node = ContainerOf<PlayableHandleNode>(m_HandleNodes.Pop());
    if (node != nullptr)
        return node;
    void* memory = QORVA_MALLOC(kMemDirector, sizeof(PlayableHandleNode));
    node = new (memory) PlayableHandleNode{AtomicNode{}, 10, false, nullptr};
    node->link.SetData(0, node);
    return node;
}

// --- destruction ---

void DirectorManager::DestroyPlayable(Playable* p)
{
    // Nothing is freed here, because the evaluation lists may still point at these nodes. Null or
    // an already destroyed node leaves the chain empty, and nothing is pushed.
    AtomicNode* first = nullptr;
    AtomicNode* last = nullptr;
    DestroySubtree(p, first, last);
    if (first != nullptr)
        m_DeadPlayables.PushAll(first, last);  // the whole subtree in one step
}

// Adds p and all that feeds it to one chain, newest at the head. For p with leaf inputs a and b
// the chain ends up as b, a, p, with last still at p. The links are members of the nodes, so
// nothing is allocated.
void DirectorManager::DestroySubtree(Playable* p, AtomicNode*& first, AtomicNode*& last)
{
    if (p == nullptr || p->IsDestroyed())
        return;
    // Set before the recursion, so a node that is met twice is queued only once.
    p->m_Flags |= kPlayableDestroyed;
    Playable::NoteTopologyChange();
    if (p->m_HandleNode != nullptr)
        ++p->m_HandleNode->version;
    // The node it fed forgets it (the slot and its weight stay), so no walk reaches a freed node.
    Playable* target = p->GetOutput(0);
    if (target != nullptr)
    {
        dynamic_array<PlayableInput>& inputs = target->m_Connections->inputs;
        for (PlayableInput& input : inputs)
            if (input.source == p)
                input.source = nullptr;
        p->m_Connections->outputs[0].source = nullptr;
    }
    p->m_DeadLink.SetData(0, p);
    p->m_DeadLink.Link(first);
    first = &p->m_DeadLink;
    if (last == nullptr)
        last = first;
    const int count = p->GetInputCount();
    for (int i = 0; i < count; ++i)
    {
        Playable* source = p->m_Connections->inputs[size_t(i)].source;
        if (source == nullptr)
            continue;
        // As Disconnect, without queueing a delete-on-disconnect source on its own: the subtree
        // goes as one chain.
        if (source->GetOutputCount() > 0)
            source->m_Connections->outputs[0].source = nullptr;
        p->m_Connections->inputs[size_t(i)].source = nullptr;
        DestroySubtree(source, first, last);
    }
}

// Must run while the dead nodes' memory is still valid, since it reads IsDestroyed from them. A
// group that loses all its entries stays in its list, so a stage callback can be given an empty
// array.
void DirectorManager::DropDestroyedOutputs()
{
    auto destroyedEntry = [](const StageEntry& e) { return e.output != nullptr && e.output->IsDestroyed(); };
    for (auto& list : m_StageEntries)
        SwapRemoveIf(list, destroyedEntry);
    for (auto& groups : m_StageGroups)
        for (StageGroup& group : groups)
            SwapRemoveIf(group.entries, destroyedEntry);
    auto dropOutputs = [](PlayerState* state) {
        for (size_t i = 0; i < state->outputs.size();)
        {
            if (state->outputs[i] != nullptr && state->outputs[i]->IsDestroyed())
            {
                // The four arrays share one index, so each loses the same element and order is
                // kept: with outputs {A, X, B} and X destroyed, B moves to index 1 along with its
                // owner, port and hash.
                state->outputs.erase(state->outputs.begin() + i);
                state->owners.erase(state->owners.begin() + i);
                state->ports.erase(state->ports.begin() + i);
                state->hashes.erase(state->hashes.begin() + i);
            }
            else
                ++i;
        }
    };
    for (PlayerState* state : m_FrameStates)
        dropOutputs(state);
    for (PlayerState* state : m_FixedStates)
        dropOutputs(state);
}

void DirectorManager::FreeDeadPlayables()
{
    if (m_DeadPlayables.IsEmpty())
        return;
    DropDestroyedOutputs();
    // Releasing runs scripts, which may destroy more nodes: keep draining until the queue stays empty.
    // Blocks and handle nodes go back to their stacks in one step per stack.
    AtomicNode* blocks[kSizeClassCount][2] = {};
    AtomicNode* handles[2] = {};
    auto chain = [](AtomicNode* (&ends)[2], AtomicNode* node) {
        node->Link(ends[0]);
        ends[0] = node;
        if (ends[1] == nullptr)
            ends[1] = node;
    };
    while (AtomicNode* dead = m_DeadPlayables.PopAll())
    {
        for (AtomicNode* link = dead; link != nullptr;)
        {
            AtomicNode* next = link->Next();  // the link lives in the node about to be freed
            Playable* p = static_cast<Playable*>(link->GetData(0));
            p->Release();
            PlayableHandleNode* node = p->m_HandleNode;
            PlayableConnections* block = p->m_Connections;
            p->m_Connections = nullptr;
            // dynamic_cast to void* yields the start of the most derived object, which is the
            // address to free and can differ from p. It needs a live object, so it comes before
            // the destructor call.
            void* memory = dynamic_cast<void*>(p);
            p->~Playable();
            QORVA_FREE(kMemDirector, memory);
            // The same bookkeeping as ReleaseConnections, with the push put off until the dead
            // queue is empty.
            m_InUse[block->sizeClass].fetch_sub(1, std::memory_order_relaxed);
            chain(blocks[block->sizeClass], &block->link);
            if (node != nullptr)
            {
                // The node goes back to the stock with its raised version: old handles stay invalid.
                node->owner = nullptr;
                chain(handles, &node->link);
            }
            m_LivePlayables.fetch_sub(1, std::memory_order_relaxed);
            link = next;
        }
    }
    for (int c = 0; c < kSizeClassCount; ++c)
        if (blocks[c][0] != nullptr)
            m_FreeBlocks[c].PushAll(blocks[c][0], blocks[c][1]);
    if (handles[0] != nullptr)
        m_HandleNodes.PushAll(handles[0], handles[1]);
}

// --- script methods ---

int16_t DirectorManager::ResolveScriptMethods(MonoClass* klass)
{
    // The result is a 1-based index for GetMethods, or -1 for a null class or one without any of
    // the five callbacks. Misses are cached too, so such a class is not searched again.
    if (klass == nullptr)
        return -1;
    for (const auto& entry : m_MethodCache)
        if (entry.first == klass)
            return entry.second;
    // The topmost ancestor bounds the searches below; methods declared on it are not taken as
    // callbacks.
    MonoClass* root = klass;
    while (MonoClass* parent = scripting_class_get_parent(root))
        root = parent;
    MonoClass* key = klass;
    // Generic and inflated classes step up to the nearest ancestor that is neither, or to root.
    // The result is cached under that key, so such a class misses the first lookup and hits the
    // second.
    while (key != root && (scripting_class_is_generic(key) || scripting_class_is_inflated(key)))
    {
        MonoClass* parent = scripting_class_get_parent(key);
        if (parent == nullptr)
            break;
        key = parent;
    }
    for (const auto& entry : m_MethodCache)
        if (entry.first == key)
            return entry.second;
    // The order must match the enum in PlayableMethods, because m indexes both.
    static const char* const kNames[PlayableMethods::kMethodCount] = {"PrepareFrame", "ProcessFrame", "OnSetTime",
                                                                      "OnSetPlayState", "OnDestroy"};
    PlayableMethods record{};
    bool any = false;
    for (int m = 0; m < PlayableMethods::kMethodCount; ++m)
    {
        // The nearest class that declares the method wins. Base classes are walked here rather
        // than by the lookup call, which lets the walk stop short of root.
        for (MonoClass* c = key; c != nullptr && c != root; c = scripting_class_get_parent(c))
        {
            ScriptingMethodMono method =
                scripting_class_find_method_with_flags(c, kNames[m], -1, kMethodInstanceOnly | kMethodDontSearchBaseClasses);
            if (method)
            {
                record.methods[m] = method;
                any = true;
                break;
            }
        }
    }
    if (!any)
    {
        m_MethodCache.push_back(std::make_pair(key, int16_t(-1)));
        return -1;
    }
    m_Methods.push_back(record);
    // Taken after the push: the first record gets index 1, which GetMethods maps to m_Methods[0].
    const int16_t index = int16_t(m_Methods.size());
    m_MethodCache.push_back(std::make_pair(key, index));
    return index;
}

// Gives null for 0, for -1 and for anything past the end. The pointer refers into m_Methods, so a
// later ResolveScriptMethods or ClearScriptMethods can invalidate it.
const PlayableMethods* DirectorManager::GetMethods(int index) const
{
    if (index <= 0 || size_t(index) > m_Methods.size())
        return nullptr;
    return &m_Methods[size_t(index - 1)];
}

void DirectorManager::ClearScriptMethods()
{
    m_MethodCache.clear();
    m_Methods.clear();
}

// --- evaluation lists ---

void DirectorManager::AddState(PlayerState* state)
{
    // Jobs and callbacks hold these arrays while a stage runs, and growing one could move it under
    // them. The state waits in m_PendingAdditions until the next RunStage.
    if (m_Evaluating)
    {
        state->additionLink.SetData(0, state);
        m_PendingAdditions.Push(&state->additionLink);
        return;
    }
    if (state->stage == 0)
        m_FixedStates.push_back(state);
    else
        m_FrameStates.push_back(state);
    const int stage = state->stage;
    dynamic_array<StageCallbackRequest> callbacks(kMemTempAlloc);
    for (size_t i = 0; i < state->outputs.size(); ++i)
    {
        StageEntry entry{state, state->owners[i], state->ports[i], state->outputs[i], state->hashes[i]};
        // Thread-safe outputs go into lists 0 to 6 and main-thread ones into 7 to 13, so stage 2
        // means list 2 or list 9.
        m_StageEntries[state->frame.threadSafe ? stage : stage + kStageCount].push_back(entry);
        callbacks.clear();
        if (state->owners[i] != nullptr)
            state->owners[i]->GetStageCallbacks(callbacks);
        for (const StageCallbackRequest& request : callbacks)
        {
            if (request.stage < 0 || request.stage >= kStageCount)
                continue;
            dynamic_array<StageGroup>& groups = m_StageGroups[request.stage];
            StageGroup* group = nullptr;
            for (StageGroup& g : groups)
                if (g.callback == request.callback)
                    group = &g;
            // One group per callback and stage, so the function is called once with all its
            // entries. The pointer is taken after push_back, which can move the groups.
            if (group == nullptr)
            {
                groups.push_back(StageGroup{request.callback, dynamic_array<StageEntry>(kMemDynamicArray)});
                group = &groups[groups.size() - 1];
            }
            group->entries.push_back(StageEntry{state, state->owners[i], state->ports[i], state->outputs[i], 0});
        }
    }
}

// Unlists the state without freeing it. A state found in neither list is left alone, so a repeated
// call does nothing.
void DirectorManager::RemoveState(PlayerState* state)
{
    bool found = false;
    for (auto* list : {&m_FrameStates, &m_FixedStates})
    {
        for (size_t i = 0; i < list->size() && !found; ++i)
        {
            if ((*list)[i] == state)
            {
                (*list)[i] = (*list)[list->size() - 1];
                list->pop_back();
                found = true;
            }
        }
        if (found)
            break;
    }
    if (!found)
        return;
    auto ofState = [state](const StageEntry& e) { return e.state == state; };
    if (state->stage >= 0 && state->stage < kStageCount)
    {
        // Both halves are swept, so this works even if frame.threadSafe has changed since
        // AddState.
        SwapRemoveIf(m_StageEntries[state->stage + kStageCount], ofState);
        SwapRemoveIf(m_StageEntries[state->stage], ofState);
    }
    for (auto& groups : m_StageGroups)
        for (StageGroup& group : groups)
            SwapRemoveIf(group.entries, ofState);
}

// Removes frame states owned by this player alone. A state shared with another owner stays, and so
// does one with no owners.
void DirectorManager::RemovePlayerStates(DirectorPlayer* player)
{
    for (size_t i = 0; i < m_FrameStates.size();)
    {
        PlayerState* state = m_FrameStates[i];
        bool onlyThisPlayer = !state->owners.empty();
        for (DirectorPlayer* owner : state->owners)
            if (owner != player)
                onlyThisPlayer = false;
        if (onlyThisPlayer)
            RemoveState(state);  // the last state takes slot i
        else
            ++i;
    }
}

void DirectorManager::QueueRemoval(PlayerState* state)
{
    state->removalLink.SetData(0, state);
    m_PendingRemovals.Push(&state->removalLink);
}

void DirectorManager::FreeState(PlayerState* state) { QORVA_DELETE(state, kMemDirector); }

void DirectorManager::DrainRemovals()
{
    // A state that was unlisted earlier is still freed here if Release asked for it.
    while (PlayerState* state = ContainerOf<PlayerState>(m_PendingRemovals.Pop()))
    {
        RemoveState(state);
        if (state->destroyRequested)
            FreeState(state);
    }
}

// --- hooks ---

void DirectorManager::AdvanceFrameState(void* userData, unsigned index)
{
    DirectorManager& manager = *static_cast<DirectorManager*>(userData);
    PlayerState* state = manager.m_FrameStates[index];
    // Modes not tested below, such as manual, get a zero step: time stands still while updateId
    // still rises.
    float dt = 0.0f;
    if (state->timeMode == PlayerState::kTimeModeDefault || state->timeMode == PlayerState::kTimeModeScaled)
        dt = manager.m_ScaledDelta;
    else if (state->timeMode == PlayerState::kTimeModeUnscaled)
        dt = float(manager.m_UnscaledDelta);
    state->Advance(dt);
}

// The fixed step applies whatever the state's timeMode.
void DirectorManager::AdvanceFixedState(void* userData, unsigned index)
{
    DirectorManager& manager = *static_cast<DirectorManager*>(userData);
    manager.m_FixedStates[index]->Advance(manager.m_FixedDelta);
}

void DirectorManager::PrepareFrame()
{
    Prewarm();
    if (m_FrameStates.empty())
        return;
    // Read once before the jobs start, so all states advance by the same step.
    m_ScaledDelta = m_Time.deltaTime();
    m_UnscaledDelta = m_Time.unscaledDeltaTime();
    JobFence fence = JobFence();
    ScheduleJobForEachIntoFence(fence, AdvanceFrameState, this, int(m_FrameStates.size()), nullptr);
    // Waiting here means no job still uses m_FrameStates when a later stage changes it.
    SyncFence(fence);
}

void DirectorManager::FixedStep()
{
    if (m_FixedStates.empty())
        return;
    m_FixedDelta = m_Time.fixedDeltaTime();
    JobFence fence = JobFence();
    ScheduleJobForEachIntoFence(fence, AdvanceFixedState, this, int(m_FixedStates.size()), nullptr);
    SyncFence(fence);
}

namespace
{
void PrepareEntry(StageEntry& entry)
{
    PlayableWalkState walk;
    walk.followPlaying = true;
    Playable::WalkGraph(PrepareVisitor, walk, &entry.state->frame, entry.output, 0, 0, 0);
    if (walk.hash != entry.hash)
    {
        // The bit lasts until the state's next Advance clears the flags. For a thread-safe entry
        // the owner's callback runs inside the job, possibly alongside main-thread entries.
        entry.state->frame.flags |= 1;
        if (entry.owner != nullptr)
            entry.owner->OnGraphOutputChanged(entry.state->frame, entry.output, entry.port);
        entry.hash = walk.hash;
    }
}
}  // namespace

// userData is the stage list itself, which must not grow until the fence is synced.
void DirectorManager::PrepareEntryJob(void* userData, unsigned index)
{
    PrepareEntry((*static_cast<dynamic_array<StageEntry>*>(userData))[index]);
}

void DirectorManager::RunStage(int stage)
{
    // Additions go before removals: a state released while waiting to be added sits in both
    // stacks, and freeing it first would leave a dangling link in m_PendingAdditions. m_Evaluating
    // is false here, so AddState inserts directly.
    while (PlayerState* state = ContainerOf<PlayerState>(m_PendingAdditions.Pop()))
        AddState(state);
    DrainRemovals();
    FreeDeadPlayables();
    m_Evaluating = true;
    dynamic_array<StageEntry>& threadSafe = m_StageEntries[stage];
    JobFence fence = JobFence();
    if (!threadSafe.empty())
        ScheduleJobForEachIntoFence(fence, PrepareEntryJob, &threadSafe, int(threadSafe.size()), nullptr);
    dynamic_array<StageEntry>& mainThread = m_StageEntries[stage + kStageCount];
    for (size_t i = 0; i < mainThread.size(); ++i)
        PrepareEntry(mainThread[i]);
    // Main-thread entries were prepared while the jobs ran; the callbacks must wait for both.
    SyncFence(fence);
    dynamic_array<StageGroup>& groups = m_StageGroups[stage];
    for (size_t g = 0; g < groups.size(); ++g)
        groups[g].callback(groups[g].entries);
    m_Evaluating = false;
}

// Releasing dead nodes runs scripts, so the method records are cleared last.
void DirectorManager::ExitCleanup()
{
    DrainRemovals();
    FreeDeadPlayables();
    ClearScriptMethods();
}

void DirectorManager::PrepareFrameHook()
{
    if (gDirector)
        gDirector->PrepareFrame();
}
void DirectorManager::FixedHook()
{
    if (gDirector)
        gDirector->FixedStep();
}
void DirectorManager::Stage0Hook() { if (gDirector) gDirector->RunStage(0); }
void DirectorManager::Stage1Hook() { if (gDirector) gDirector->RunStage(1); }
void DirectorManager::Stage2Hook() { if (gDirector) gDirector->RunStage(2); }
void DirectorManager::Stage3Hook() { if (gDirector) gDirector->RunStage(3); }
void DirectorManager::Stage4Hook() { if (gDirector) gDirector->RunStage(4); }
void DirectorManager::Stage5Hook() { if (gDirector) gDirector->RunStage(5); }
void DirectorManager::Stage6Hook() { if (gDirector) gDirector->RunStage(6); }
void DirectorManager::ExitCleanupCallback()
{
    if (gDirector)
        gDirector->ExitCleanup();
}
