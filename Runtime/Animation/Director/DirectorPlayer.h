#pragma once
// DirectorPlayer (class id 320, abstract): the component that plays a playable graph. Playing binds
// one node as the graph's output in a PlayerState that the director advances every frame, prepares
// in the player's stage and hands to the player's stage callbacks.

#include "Animation/Director/DirectorManager.h"
#include "Animation/Director/Playable.h"
#include "Objects/GameObjects/Behaviour.h"

struct StageCallbackRequest
{
    StageCallback callback;
    int32_t stage;
};

// One playing player's evaluation record.
struct PlayerState
{
    enum TimeMode { kTimeModeDefault = 0, kTimeModeScaled = 1, kTimeModeUnscaled = 2, kTimeModeManual = 3 };

    PlayerState();
    ~PlayerState();

    void SetTimeMode(int32_t mode);
    void SetStage(int32_t stage);
    void Bind(Playable* output, DirectorPlayer* owner, int32_t port, MonoObject* customData);
    void Register();
    void Release();
    void Advance(float dt);
    void SetTime(double t) { frame.time = t; }

    int32_t timeMode = kTimeModeScaled;
    dynamic_array<DirectorPlayer*> owners;
    dynamic_array<Playable*> outputs;
    dynamic_array<uint64_t> hashes;
    dynamic_array<int32_t> ports;
    FrameData frame;
    int32_t stage = 2;
    bool registered = false;
    bool destroyRequested = false;
    ScriptingGCHandle gcHandle = 0;
    AtomicNode additionLink{};  // the director's pending-addition queue; data 0 is this state
    AtomicNode removalLink{};   // its pending-removal queue
};

class DirectorPlayer : public Behaviour
{
    DECLARE_OBJECT_CLASS(DirectorPlayer, Behaviour)
public:
    DirectorPlayer(MemLabelIdentifier label, ObjectCreationMode mode);
    ~DirectorPlayer() override;

    virtual void GetStageCallbacks(dynamic_array<StageCallbackRequest>& callbacks);
    virtual void OnGraphOutputChanged(FrameData& frame, Playable* output, int32_t port);
    virtual void SetTimeUpdateMode(int32_t) {}
    virtual int32_t GetTimeUpdateMode() const { return PlayerState::kTimeModeScaled; }
    virtual void SetTime(double time);
    virtual double GetTime() const;
    virtual void Play(Playable* output, MonoObject* customData);
    virtual void Stop();
    virtual void SelectStage();

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override { Super::AwakeFromLoad(mode); }
    void AddToManager() override {}
    void RemoveFromManager() override {}

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.Align();
    }

    PlayerState* GetState() const { return m_State; }

    // The stage-2 callback of a plain player: each entry's graph processed from its output.
    static void ProcessGraphs(dynamic_array<StageEntry>& entries);

protected:
    PlayerState* m_State;
};

// Registers the class with the engine's classes.
void RegisterDirectorClasses();

// Enters the director's binding tables into their core groups (done during static initialisation;
// a program that links the director without holding it whole calls this).
void InstallDirectorBindingTables();
