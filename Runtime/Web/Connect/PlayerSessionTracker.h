#pragma once
// The player's play session: the first scene, pauses, resumes and the quit turn into session
// states with a 64-bit session id and the session's foreground milliseconds, kept across runs in
// the player preferences. Thirty minutes in the background start a new session. Every change is
// told to the session-state list.

#include "Foundation/Strings/QorvaString.h"

#include <cstdint>

class AwakeFromLoadQueue;
class WWW;

enum PlayerSessionState
{
    kPlayerSessionStopped = 0,
    kPlayerSessionStarted = 1,
    kPlayerSessionPaused = 2,
    kPlayerSessionResumed = 3
};

class PlayerSessionTracker
{
public:
    static constexpr int64_t kNewSessionBackgroundMs = 1800000;
    static constexpr uint32_t kHardwareStatsPauseSeconds = 1800;

    ~PlayerSessionTracker();

    void RegisterCallbacks();
    void UnregisterCallbacks();
    void ChangeState(PlayerSessionState state);
    void OnStop();
    void SetAdvertisingId(const QorvaStr& identifier, bool trackingEnabled);

    PlayerSessionState GetState() const { return m_State; }
    uint64_t GetSessionId() const { return m_SessionId; }
    int64_t GetElapsedMs() const { return m_Elapsed; }
    bool IsRegistered() const { return m_Registered; }
    uint32_t GetLastPauseTime() const { return m_LastPauseTime; }

    // The second half repeats the first with its top bit cleared.
    static uint64_t NewSessionId();
    static uint64_t NewSessionIdFromSeed(uint32_t seed);
    // The hardware statistics' session update; the tracker keeps its download object.
    void SendHardwareStatsUpdate();
    WWW* GetUpdateRequest() const { return m_UpdateRequest; }

private:
    static void OnPauseCallback(const void* self, bool paused);
    static void OnStopCallback(const void* self);
    static void OnSceneAwakeCallback(const void* self, int scene, AwakeFromLoadQueue& queue, int mode);
    bool CountsForHardwareStats() const;
    void Broadcast();

    bool m_Registered = false;
    PlayerSessionState m_State = kPlayerSessionStopped;
    uint64_t m_SessionId = 0;
    int64_t m_Elapsed = 0;
    int64_t m_ResumeTime = 0;
    int64_t m_BackgroundTime = 0;
    QorvaStr m_AdvertisingId;
    int32_t m_TrackingEnabled = 0;
    uint32_t m_LastPauseTime = 0;
    WWW* m_UpdateRequest = nullptr;
};

// String preferences holding unsigned decimal numbers.
uint64_t GetPrefUInt64(const char* key, uint64_t defaultValue);
void SetPrefUInt64(const char* key, uint64_t value);
