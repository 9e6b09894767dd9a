/*
 * Binds a player's output to a state that the director advances, prepares and processes. Play
 * builds a fresh state, binds the graph and registers it; from then on the director holds a
 * pointer to it, so Stop hands it to the removal queue instead of deleting it. A state that was
 * never registered is deleted on the spot.
 */
#include "Animation/Director/DirectorPlayer.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Serialization/TransferRedirects.h"

IMPLEMENT_OBJECT_CLASS(DirectorPlayer, "DirectorPlayer", true, false)

// --- PlayerState ---

PlayerState::PlayerState()
    : owners(kMemDirector), outputs(kMemDirector), hashes(kMemDirector), ports(kMemDirector)
{
}

PlayerState::~PlayerState()
{
    if (gcHandle != 0)
        scripting_gchandle_free(gcHandle);
}

// Going manual takes the state out of the lists, but registered stays true, so Release still
// queues it and the director frees it.
void PlayerState::SetTimeMode(int32_t mode)
{
    if (mode == kTimeModeManual && registered)
    {
        if (DirectorManager* manager = DirectorManager::GetPtr())
            manager->RemoveState(this);
    }
    timeMode = mode;
}

// Fixed once registered, because RemoveState uses stage to find the lists that hold the state's
// entries.
void PlayerState::SetStage(int32_t s)
{
    if (!registered)
        stage = s;
}

namespace
{
void BindPrepareVisitor(void* userData, Playable* node, Playable* parent, intptr_t, intptr_t, intptr_t)
{
    node->PrepareFrame(*static_cast<FrameData*>(userData), parent);
}
}  // namespace

void PlayerState::Bind(Playable* output, DirectorPlayer* owner, int32_t port, MonoObject* customData)
{
    if (output == nullptr)
    {
        ErrorString("The playable you are trying to bind is null.");
        return;
    }
    if (owner == nullptr)
    {
        ErrorString("The player you are trying to bind is null.");
        return;
    }
    owners.push_back(owner);
    // A negative port means the last output: a playable with 2 outputs gets port 1.
    if (port < 0)
        port = output->GetOutputCount() - 1;
    ports.push_back(port);
    outputs.push_back(output);
    frame.updateId = 0;
    if (gcHandle != 0)
        scripting_gchandle_free(gcHandle);
    gcHandle = customData != nullptr ? scripting_gchandle_new(customData) : 0;
    // This first walk prepares the nodes and yields two results: whether the graph may run in
    // jobs, and the hash against which later stages detect a change.
    PlayableWalkState walk;
    walk.followPlaying = true;
    Playable::WalkGraph(BindPrepareVisitor, walk, &frame, output, 0, 0, 0);
    frame.threadSafe = walk.threadSafe;
    hashes.push_back(walk.hash);
}

// Must follow Bind, since AddState copies the bound outputs into the stage lists. A manual state
// counts as registered without being listed.
void PlayerState::Register()
{
    if (registered)
        return;
    frame.playerData = gcHandle != 0 ? scripting_gchandle_get_target(gcHandle) : nullptr;
    if (timeMode != kTimeModeManual)
        GetDirectorManager().AddState(this);
    registered = true;
}

// destroyRequested is set before queueing because the drain frees only states that carry it.
// Clearing registered keeps a second call from queueing the state twice.
void PlayerState::Release()
{
    destroyRequested = true;
    if (gcHandle != 0)
        scripting_gchandle_free(gcHandle);
    gcHandle = 0;
    frame.playerData = nullptr;
    if (registered)
    {
        GetDirectorManager().QueueRemoval(this);
        registered = false;
    }
}

void PlayerState::Advance(float dt)
{
    frame.flags = 0;
    frame.timeScale = GetDirectorManager().GetTimeScale();
    frame.updateId += 1;
    frame.lastTime = frame.time;
    frame.time = frame.time + double(dt);
}

// --- DirectorPlayer ---

DirectorPlayer::DirectorPlayer(MemLabelIdentifier label, ObjectCreationMode mode) : Behaviour(label, mode), m_State(nullptr) {}

DirectorPlayer::~DirectorPlayer()
{
    // A player destroyed without its clean-up (tests) still lets go of its state.
    if (m_State != nullptr)
        Stop();
}

void DirectorPlayer::GetStageCallbacks(dynamic_array<StageCallbackRequest>& callbacks)
{
    callbacks.push_back(StageCallbackRequest{&DirectorPlayer::ProcessGraphs, 2});
}

void DirectorPlayer::OnGraphOutputChanged(FrameData&, Playable*, int32_t) {}

void DirectorPlayer::SetTime(double time)
{
    if (m_State != nullptr)
        m_State->SetTime(time);
}

double DirectorPlayer::GetTime() const { return m_State != nullptr ? m_State->frame.time : 0.0; }

void DirectorPlayer::Play(Playable* output, MonoObject* customData)
{
    // The old state goes first. Time mode and stage are then set before Register, which reads the
    // mode and locks the stage. If output is null, Bind logs an error and a state without outputs
    // is registered.
    Stop();
    m_State = QORVA_NEW(PlayerState, kMemDirector)();
    m_State->SetTimeMode(GetTimeUpdateMode());
    SelectStage();
    m_State->Bind(output, this, -1, customData);
    m_State->Register();
}

void DirectorPlayer::Stop()
{
    PlayerState* state = m_State;
    m_State = nullptr;
    if (state == nullptr)
        return;
    // Read before Release, which clears the flag.
    const bool queued = state->registered;
    state->Release();
    if (!queued)
    {
        // Never handed to the director: out of every list already, so freed here.
        if (DirectorManager* manager = DirectorManager::GetPtr())
            manager->RemoveState(state);
        QORVA_DELETE(state, kMemDirector);
    }
}

void DirectorPlayer::SelectStage()
{
    if (m_State != nullptr)
        m_State->SetStage(2);
}

void DirectorPlayer::MainThreadCleanup()
{
    // Unlisting happens at once, so no later stage calls into this player through its own state;
    // Stop then leaves only the freeing to the queue.
    if (DirectorManager* manager = DirectorManager::GetPtr())
        manager->RemovePlayerStates(this);
    Stop();
    Super::MainThreadCleanup();
}

namespace
{
struct ProcessContext
{
    FrameData* frame;
    DirectorPlayer* owner;
    int32_t port;
};

void ProcessVisitor(void* userData, Playable* node, Playable*, intptr_t, intptr_t, intptr_t)
{
    ProcessContext& context = *static_cast<ProcessContext*>(userData);
    node->ProcessFrame(context.port, *context.frame, context.owner, nullptr);
}
}  // namespace

void DirectorPlayer::ProcessGraphs(dynamic_array<StageEntry>& entries)
{
    for (size_t i = 0; i < entries.size(); ++i)
    {
        StageEntry& entry = entries[i];
        ProcessContext context{&entry.state->frame, entry.owner, entry.port};
        PlayableWalkState walk;
        // Unlike the preparing walks, this one does not set followPlaying.
        walk.followPlaying = false;
        Playable::WalkGraph(ProcessVisitor, walk, &context, entry.output, 0, 0, 0);
    }
}

void RegisterDirectorClasses() { DirectorPlayer::RegisterClassA(); }
