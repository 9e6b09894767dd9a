#include "Web/Connect/PlayerSessionTracker.h"

#include "Foundation/Callbacks/GlobalCallbacks.h"
#include "Foundation/CommandLine/CommandLine.h"
#include "Foundation/Random/Rand.h"
#include "Foundation/Strings/StringFormat.h"
#include "Foundation/Time/Timer.h"
#include "GameManagers/PlayerSettings.h"
#include "Objects/Scenes/RuntimeSceneManager.h"
#include "Renderers/PlayerPrefsStore.h"
#include "GameManagers/Downloads/WWW.h"
#include "Web/Cloud/CloudTime.h"
#include "Web/Connect/HardwareStats.h"

#include <cstdlib>

namespace
{
const char* const kSessionIdKey = "qorva.player_sessionid";
const char* const kElapsedKey = "qorva.player_session_elapsed_time";
const char* const kBackgroundKey = "qorva.player_session_background_time";

int64_t NowMs() { return int64_t(GetUnixTimeMs()); }
}  // namespace

uint64_t GetPrefUInt64(const char* key, uint64_t defaultValue)
{
    const QorvaStr text = PlayerPrefsStore::GetString(key, Format("%llu", (unsigned long long)defaultValue));
    return std::strtoull(text.c_str(), nullptr, 10);
}

void SetPrefUInt64(const char* key, uint64_t value) { PlayerPrefsStore::SetString(key, Format("%llu", (unsigned long long)value)); }

PlayerSessionTracker::~PlayerSessionTracker()
{
    UnregisterCallbacks();
    if (m_UpdateRequest != nullptr)
        m_UpdateRequest->Release();
}

void PlayerSessionTracker::RegisterCallbacks()
{
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    m_Registered = true;
    callbacks.pauseChangedCallbacks.Register(&OnPauseCallback, this);
    callbacks.quitCallbacks.Register(&OnStopCallback, this);
    callbacks.registeredNotInvoked29.Register(&OnStopCallback, this);
    callbacks.assembliesReloadedCallbacks.Register(&OnStopCallback, this);
    callbacks.beforeSceneAwakeCallbacks.Register(&OnSceneAwakeCallback, this);
}

void PlayerSessionTracker::UnregisterCallbacks()
{
    if (!m_Registered)
        return;
    m_Registered = false;
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    callbacks.pauseChangedCallbacks.Unregister(&OnPauseCallback);
    callbacks.quitCallbacks.Unregister(&OnStopCallback);
    callbacks.registeredNotInvoked29.Unregister(&OnStopCallback);
    callbacks.assembliesReloadedCallbacks.Unregister(&OnStopCallback);
    callbacks.beforeSceneAwakeCallbacks.Unregister(&OnSceneAwakeCallback);
}

void PlayerSessionTracker::OnPauseCallback(const void* self, bool paused)
{
    PlayerSessionTracker* tracker = const_cast<PlayerSessionTracker*>(static_cast<const PlayerSessionTracker*>(self));
    tracker->ChangeState(paused ? kPlayerSessionPaused : kPlayerSessionResumed);
}

void PlayerSessionTracker::OnStopCallback(const void* self)
{
    const_cast<PlayerSessionTracker*>(static_cast<const PlayerSessionTracker*>(self))->OnStop();
}

void PlayerSessionTracker::OnSceneAwakeCallback(const void* self, int, AwakeFromLoadQueue&, int mode)
{
    if (mode == RuntimeSceneManager::kLoadFirstScene || mode == RuntimeSceneManager::kLoadSceneAdditiveNoUnload)
        const_cast<PlayerSessionTracker*>(static_cast<const PlayerSessionTracker*>(self))->ChangeState(kPlayerSessionStarted);
}

void PlayerSessionTracker::SetAdvertisingId(const QorvaStr& identifier, bool trackingEnabled)
{
    m_AdvertisingId = identifier;
    m_TrackingEnabled = trackingEnabled ? 1 : 0;
}

void PlayerSessionTracker::SendHardwareStatsUpdate()
{
    m_UpdateRequest = hwstats::SendUpdate(m_UpdateRequest, m_AdvertisingId, m_TrackingEnabled != 0);
}

bool PlayerSessionTracker::CountsForHardwareStats() const
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings != nullptr && settings->GetSubmitAnalytics() && IsInteractiveSession();
}

void PlayerSessionTracker::ChangeState(PlayerSessionState state)
{
    if (state == m_State || (m_State == kPlayerSessionStopped && state != kPlayerSessionStarted))
        return;
    const int64_t now = NowMs();
    m_State = state;
    if (state == kPlayerSessionStarted)
    {
        m_SessionId = GetPrefUInt64(kSessionIdKey, 0);
        m_Elapsed = int64_t(GetPrefUInt64(kElapsedKey, 0));
        m_BackgroundTime = int64_t(GetPrefUInt64(kBackgroundKey, 0));
    }
    else if (state == kPlayerSessionPaused)
    {
        m_BackgroundTime = now;
        m_Elapsed += now - m_ResumeTime;
        SetPrefUInt64(kElapsedKey, uint64_t(m_Elapsed));
        SetPrefUInt64(kBackgroundKey, uint64_t(m_BackgroundTime));
        if (CountsForHardwareStats())
            m_LastPauseTime = GetUnixTimeSeconds();
        Broadcast();
        return;
    }
    else if (state == kPlayerSessionResumed && CountsForHardwareStats() &&
             uint32_t(GetUnixTimeSeconds() - m_LastPauseTime) > kHardwareStatsPauseSeconds)
    {
        m_LastPauseTime = 0;
        SendHardwareStatsUpdate();
    }
    m_ResumeTime = now;
    if (m_SessionId == 0 || m_Elapsed == 0 || now - m_BackgroundTime > kNewSessionBackgroundMs)
    {
        m_Elapsed = 0;
        m_SessionId = NewSessionId();
        SetPrefUInt64(kSessionIdKey, m_SessionId);
        SetPrefUInt64(kElapsedKey, 0);
    }
    Broadcast();
}

void PlayerSessionTracker::OnStop()
{
    if (m_State == kPlayerSessionStopped)
        return;
    const int64_t now = NowMs();
    m_BackgroundTime = now;
    m_Elapsed += now - m_ResumeTime;
    m_State = kPlayerSessionStopped;
    SetPrefUInt64(kElapsedKey, uint64_t(m_Elapsed));
    SetPrefUInt64(kBackgroundKey, uint64_t(m_BackgroundTime));
    if (CountsForHardwareStats())
        m_LastPauseTime = GetUnixTimeSeconds();
    Broadcast();
}

void PlayerSessionTracker::Broadcast()
{
    GlobalCallbacks::Get().sessionStateChangedCallbacks.Invoke(unsigned(m_State), m_SessionId, uint64_t(m_Elapsed));
}

uint64_t PlayerSessionTracker::NewSessionIdFromSeed(uint32_t seed)
{
    Rand random(seed);
    const uint32_t r = random.Get();
    return (uint64_t(r & 0x7FFFFFFFu) << 32) | r;
}

uint64_t PlayerSessionTracker::NewSessionId() { return NewSessionIdFromSeed(uint32_t(TicksToNanoseconds(GetHighPrecisionTicks()))); }
