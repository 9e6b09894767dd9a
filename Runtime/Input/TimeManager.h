#pragma once
// TimeManager: the engine's time (manager slot 7, class id 5). Game time advances once per frame
// (scaled, clamped and smoothed), fixed-step time advances in whole fixed timesteps until it has
// caught up with game time, and the frame limiter paces frames to a target rate. Everything else
// only reads these values. Main thread only.

#include "Objects/BaseClasses/GameManager.h"

// One time base: the current and previous time and the step between them.
struct TimeHolder
{
    double m_CurFrameTime = 0.0;
    double m_LastFrameTime = 0.0;
    float m_DeltaTime = 0.0f;
    float m_SmoothDeltaTime = 0.0f;
    float m_SmoothingWeight = 0.0f;  // 0 after a reset, approaches 1
    float m_InvDeltaTime = 0.0f;
};

// What the manager asks of the platform: a monotonic clock in seconds, a sleep and whether a user
// sits in front of the game. Tests install scripted ones.
struct TimeManagerPlatform
{
    double (*getTime)();
    void (*sleep)(double seconds);
    bool (*isInteractiveSession)();
};
// Null puts the platform's own back (GetPlatformTimeSeconds, Thread::Sleep, IsInteractiveSession).
void SetTimeManagerPlatform(const TimeManagerPlatform* platform);
const TimeManagerPlatform& GetTimeManagerPlatform();

// 1/dt when dt > 0.00001, else 1.
float CalcInvDeltaTime(float deltaTime);

class TimeManager : public GlobalGameManager
{
    DECLARE_OBJECT_CLASS(TimeManager, GlobalGameManager)
public:
    // The size of the state record that cluster nodes exchange.
    enum { kStateRecordSize = 173 };

    TimeManager(MemLabelIdentifier label, ObjectCreationMode mode);
    ~TimeManager() override;

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;

    template<class TransferFunction> void Transfer(TransferFunction& transfer);
    // The state record, native byte order, fields back to back.
    void VirtualTransferState(StreamedBinaryRead<false>& transfer);
    void VirtualTransferState(StreamedBinaryWrite<false>& transfer);

    // The per-frame update of game time.
    virtual void Update();
    // True when one more fixed step must run now; the fixed holder is then the active one.
    bool StepFixedTime();
    void ResetTime(bool isPlaying);
    // After a level load: the next frame keeps the time, the one after advances by 0.02 x scale;
    // the fixed steps start over at the load's time.
    void LevelLoaded();
    void MarkFirstFrameAfterPause() { m_FirstFrameAfterPause = true; }
    // Waits until 1/rate - 0.0001 s have passed since the last frame start; no wait for rate <= 0.
    void WaitForTargetFrameRate(float framesPerSecond);

    // Readers.
    double GetCurTime() const { return m_ActiveTime.m_CurFrameTime; }
    float GetDeltaTime() const { return m_ActiveTime.m_DeltaTime; }
    float GetSmoothDeltaTime() const { return m_ActiveTime.m_SmoothDeltaTime; }
    float GetInvDeltaTime() const { return m_ActiveTime.m_InvDeltaTime; }
    double GetFixedTime() const { return m_FixedTime.m_CurFrameTime; }
    float GetFixedDeltaTime() const { return m_FixedTime.m_DeltaTime; }
    double GetDynamicTime() const { return m_DynamicTime.m_CurFrameTime; }
    double GetUnscaledTime() const { return m_UnscaledTime; }
    double GetUnscaledDeltaTime() const { return m_UnscaledDeltaTime; }
    float GetMaximumDeltaTime() const { return m_MaximumTimestep; }
    float GetTimeScale() const { return m_TimeScale; }
    int GetFrameCount() const { return m_FrameCount; }
    int GetRenderFrameCount() const { return m_RenderFrameCount; }
    int GetCaptureFramerate() const { return m_CaptureFramerate; }
    bool IsUsingFixedTimeStep() const { return m_IsInFixedStep; }
    // Game time since the last level load; 0 while a step before the load runs.
    double GetTimeSinceLevelLoad() const;
    double GetRealtimeSinceStartup() const;
    double GetLastFrameStart() const { return m_LastFrameStart; }
    const TimeHolder& GetDynamicTimeHolder() const { return m_DynamicTime; }
    const TimeHolder& GetFixedTimeHolder() const { return m_FixedTime; }
    const TimeHolder& GetActiveTimeHolder() const { return m_ActiveTime; }

    // Setters. The time scale is kept unless 0 <= scale <= 100 (an error is logged); the fixed
    // timestep is clamped to 0.0001..10 and raises the maximum when above it; the maximum never
    // falls below the fixed timestep. Values that are not numbers are refused.
    void SetTimeScale(float scale);
    void SetFixedDeltaTime(float fixedStep);
    void SetMaximumDeltaTime(float maximumStep);
    void SetCaptureFramerate(int rate) { m_CaptureFramerate = rate; }

private:
    template<class TransferFunction> void TransferState(TransferFunction& transfer);

    TimeHolder m_FixedTime;
    TimeHolder m_DynamicTime;
    TimeHolder m_ActiveTime;
    bool m_FirstFrameAfterReset;
    bool m_FirstFrameAfterPause;
    bool m_FirstFixedFrameAfterReset;
    int m_FrameCount;
    int m_RenderFrameCount;
    int m_Reserved;
    int m_CaptureFramerate;
    double m_ZeroTime;
    double m_RealtimeStartOfGame;
    double m_LevelLoadOffset;
    double m_UnscaledTime;
    double m_UnscaledDeltaTime;
    bool m_Frozen;
    bool m_IsInFixedStep;
    float m_TimeScale;
    float m_MaximumTimestep;
    double m_LastFrameStart;
};

TimeManager& GetTimeManager();
// Null when the global managers held none.
TimeManager* GetTimeManagerPtr();

// Enters the class into the class registry with its transfer entry points.
void RegisterInputClasses();

template<class TransferFunction>
void TimeManager::Transfer(TransferFunction& transfer)
{
    // Shown in the editor's plain property view.
    const int kSimpleEditor = 0x800;
    Super::Transfer(transfer);
    transfer.Transfer(m_FixedTime.m_DeltaTime, "Fixed Timestep", kSimpleEditor);
    transfer.Transfer(m_MaximumTimestep, "Maximum Allowed Timestep", kSimpleEditor);
    transfer.Transfer(m_TimeScale, "m_TimeScale", kSimpleEditor);
}
