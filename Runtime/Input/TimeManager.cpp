#include "Input/TimeManager.h"
#include "Input/InputManager.h"

#include "Foundation/CommandLine/CommandLine.h"
#include "Foundation/Log/Log.h"
#include "Foundation/Threads/Thread.h"
#include "Serialization/StreamedBinaryRead.h"
#include "Serialization/StreamedBinaryWrite.h"
#include "Serialization/TransferRedirects.h"
#include "Input/PlatformTime.h"

#include <algorithm>
#include <cmath>

IMPLEMENT_OBJECT_CLASS(TimeManager, "TimeManager", false, false)

namespace
{
const float kDefaultFixedTimestep = 0.02f;
const float kDefaultMaximumTimestep = 1.0f / 3.0f;
const float kMinimumFixedTimestep = 0.0001f;
const float kMaximumFixedTimestep = 10.0f;
const float kMaximumTimeScale = 100.0f;
// A frame never advances game time by less than this (times the scale).
const float kMinimumDeltaTime = 0.00001f;
// The step of the first frame after a pause or a level load.
const float kStepAfterPause = 0.02f;
// The limiter ends its wait this much early, so that a frame is never late for its slot.
const double kLimiterEarlyEnd = 0.0001;
const int kPollsPerClockCheck = 1000;

void PlatformSleep(double seconds) { Thread::Sleep(seconds); }

const TimeManagerPlatform kPlatform = {GetPlatformTimeSeconds, PlatformSleep, IsInteractiveSession};
TimeManagerPlatform gPlatform = kPlatform;

double Now() { return gPlatform.getTime(); }
}  // namespace

void SetTimeManagerPlatform(const TimeManagerPlatform* platform) { gPlatform = platform ? *platform : kPlatform; }
const TimeManagerPlatform& GetTimeManagerPlatform() { return gPlatform; }

float CalcInvDeltaTime(float deltaTime) { return deltaTime > 0.00001f ? 1.0f / deltaTime : 1.0f; }

TimeManager::TimeManager(MemLabelIdentifier label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode),
      m_FirstFrameAfterReset(false),
      m_FirstFrameAfterPause(false),
      m_FirstFixedFrameAfterReset(false),
      m_FrameCount(0),
      m_RenderFrameCount(0),
      m_Reserved(0),
      m_CaptureFramerate(0),
      m_ZeroTime(0.0),
      m_RealtimeStartOfGame(0.0),
      m_LevelLoadOffset(0.0),
      m_UnscaledTime(0.0),
      m_UnscaledDeltaTime(0.0),
      m_Frozen(false),
      m_IsInFixedStep(false),
      // Reset's values, so that a manager made without Reset or a load never reads garbage.
      m_TimeScale(1.0f),
      m_MaximumTimestep(kDefaultMaximumTimestep),
      m_LastFrameStart(0.0)
{
    m_FixedTime.m_DeltaTime = kDefaultFixedTimestep;
    ResetTime(IsWorldPlaying());
}

TimeManager::~TimeManager() {}

void TimeManager::Reset()
{
    Super::Reset();
    m_FixedTime.m_DeltaTime = kDefaultFixedTimestep;
    m_MaximumTimestep = kDefaultMaximumTimestep;
    m_TimeScale = 1.0f;
}

void TimeManager::CheckConsistency()
{
    Super::CheckConsistency();
    // Values that are not numbers would make the fixed steps run without end (a NaN step never
    // catches up with game time): they go back to the defaults, a NaN scale to 1.
    if (std::isnan(m_FixedTime.m_DeltaTime))
        m_FixedTime.m_DeltaTime = kDefaultFixedTimestep;
    if (std::isnan(m_MaximumTimestep))
        m_MaximumTimestep = kDefaultMaximumTimestep;
    if (std::isnan(m_TimeScale))
        m_TimeScale = 1.0f;
    m_TimeScale = std::clamp(m_TimeScale, 0.0f, kMaximumTimeScale);
    m_FixedTime.m_DeltaTime = std::clamp(m_FixedTime.m_DeltaTime, kMinimumFixedTimestep, kMaximumFixedTimestep);
    if (m_FixedTime.m_DeltaTime > m_MaximumTimestep)
        m_MaximumTimestep = m_FixedTime.m_DeltaTime;
}

void TimeManager::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // The player's load path runs no consistency check of its own: the loaded values are repaired
    // here before they are used.
    CheckConsistency();
    m_FixedTime.m_SmoothDeltaTime = m_FixedTime.m_DeltaTime;
    m_FixedTime.m_InvDeltaTime = 1.0f / m_FixedTime.m_DeltaTime;
}

void TimeManager::Update()
{
    ++m_FrameCount;
    ++m_RenderFrameCount;
    if (m_Frozen)
        return;

    const double now = Now();
    const double unscaledTime = now - m_RealtimeStartOfGame;
    m_UnscaledDeltaTime = unscaledTime - m_UnscaledTime;
    m_UnscaledTime = unscaledTime;

    const double current = m_DynamicTime.m_CurFrameTime;
    const float scale = m_TimeScale;
    const bool afterPause = m_FirstFrameAfterPause;
    double time;
    if (m_CaptureFramerate > 0)
        time = current + (1.0f / static_cast<float>(m_CaptureFramerate)) * scale;
    else if (m_FirstFrameAfterReset)
    {
        // The frame right after a reset or a level load keeps time 0 (or the load's time).
        m_FirstFrameAfterReset = false;
        return;
    }
    else if (afterPause)
        time = current + scale * kStepAfterPause;
    else
    {
        const double elapsed = (now - m_ZeroTime) - current;
        if (elapsed > m_MaximumTimestep)
            time = current + m_MaximumTimestep * scale;
        else if (elapsed < kMinimumDeltaTime)
            time = current + scale * kMinimumDeltaTime;
        else if (std::fabs(scale - 1.0f) <= 0.000001f)
            time = now - m_ZeroTime;
        else
            time = current + static_cast<float>(elapsed) * scale;
    }

    TimeHolder& dynamic = m_DynamicTime;
    dynamic.m_LastFrameTime = current;
    dynamic.m_CurFrameTime = time;
    dynamic.m_DeltaTime = static_cast<float>(time - current);
    dynamic.m_InvDeltaTime = CalcInvDeltaTime(dynamic.m_DeltaTime);
    dynamic.m_SmoothingWeight = dynamic.m_SmoothingWeight * 0.8f + 0.2f;
    const float weight = 0.2f / dynamic.m_SmoothingWeight;
    dynamic.m_SmoothDeltaTime = (1.0f - weight) * dynamic.m_SmoothDeltaTime + weight * dynamic.m_DeltaTime;

    // The next frame measures real time from this one, whatever was clamped or scaled here.
    m_ZeroTime = now - time;
    m_ActiveTime = m_DynamicTime;
    if (afterPause)
    {
        m_FirstFrameAfterPause = false;
        dynamic.m_SmoothingWeight = 0.0f;
    }
}

bool TimeManager::StepFixedTime()
{
    const double next = m_FixedTime.m_CurFrameTime + m_FixedTime.m_DeltaTime;
    if (next > m_DynamicTime.m_CurFrameTime && !m_FirstFixedFrameAfterReset)
    {
        m_IsInFixedStep = false;
        m_ActiveTime = m_DynamicTime;
        return false;
    }
    m_FixedTime.m_LastFrameTime = m_FixedTime.m_CurFrameTime;
    // The first step after a reset runs at fixed time 0.
    if (!m_FirstFixedFrameAfterReset)
        m_FixedTime.m_CurFrameTime = next;
    m_IsInFixedStep = true;
    m_FirstFixedFrameAfterReset = false;
    m_ActiveTime = m_FixedTime;
    return true;
}

void TimeManager::ResetTime(bool isPlaying)
{
    m_DynamicTime.m_CurFrameTime = 0.0;
    m_DynamicTime.m_LastFrameTime = 0.0;
    m_DynamicTime.m_DeltaTime = isPlaying ? kStepAfterPause : 0.0f;
    m_DynamicTime.m_InvDeltaTime = isPlaying ? 1.0f / kStepAfterPause : 0.0f;
    m_DynamicTime.m_SmoothDeltaTime = 0.0f;
    m_DynamicTime.m_SmoothingWeight = 0.0f;

    m_FixedTime.m_CurFrameTime = 0.0;
    m_FixedTime.m_LastFrameTime = 0.0;
    m_FixedTime.m_InvDeltaTime = 1.0f / m_FixedTime.m_DeltaTime;

    m_ActiveTime = m_DynamicTime;
    m_FirstFrameAfterReset = true;
    m_FirstFrameAfterPause = true;
    m_FirstFixedFrameAfterReset = true;
    m_FrameCount = 0;
    m_RenderFrameCount = 0;
    m_LevelLoadOffset = 0.0;
    m_CaptureFramerate = 0;
    m_UnscaledTime = 0.0;
    m_UnscaledDeltaTime = 0.0;

    const double now = Now();
    m_ZeroTime = now;
    m_RealtimeStartOfGame = now;
}

void TimeManager::LevelLoaded()
{
    // The fixed clock runs on: steps it still owes run in the new level at their own times, so the
    // step count over a level keeps its beat with the frames (see GetTimeSinceLevelLoad).
    m_LevelLoadOffset = -m_DynamicTime.m_CurFrameTime;
    m_FirstFrameAfterReset = true;
    m_FirstFrameAfterPause = true;
}

double TimeManager::GetTimeSinceLevelLoad() const
{
    // A fixed step the old level's clock still owed runs before the load's time: the time since
    // the load reads 0 until the clock passes the load.
    return std::max(0.0, m_ActiveTime.m_CurFrameTime + m_LevelLoadOffset);
}

double TimeManager::GetRealtimeSinceStartup() const { return Now() - m_RealtimeStartOfGame; }

void TimeManager::WaitForTargetFrameRate(float framesPerSecond)
{
    const double now = Now();
    if (framesPerSecond <= 0.0f ||
        (static_cast<float>(now) - static_cast<float>(m_LastFrameStart) <= 0.000001f && gPlatform.isInteractiveSession()))
    {
        m_LastFrameStart = Now();
        return;
    }
    const double frameTime = 1.0 / framesPerSecond - kLimiterEarlyEnd;
    const double elapsed = now - m_LastFrameStart;
    if (elapsed >= frameTime)
    {
        m_LastFrameStart = Now();
        return;
    }

    // Sleep most of the wait, then poll the clock for the rest. A clock that stops moving would
    // keep the loop forever: it is checked after every 1000 polls.
    gPlatform.sleep(frameTime - elapsed);
    double reference = Now();
    for (int polls = 1;; ++polls)
    {
        const double clock = Now();
        if (clock - m_LastFrameStart >= frameTime)
            break;
        if (polls % kPollsPerClockCheck == 0)
        {
            if (clock == reference)
            {
                m_LastFrameStart = Now();
                return;
            }
            reference = clock;
        }
    }
    // The frame starts keep an even cadence, however late the poll noticed the slot.
    m_LastFrameStart += frameTime;
}

void TimeManager::SetTimeScale(float scale)
{
    if (scale >= 0.0f && scale <= kMaximumTimeScale)
        m_TimeScale = scale;
    else
        ErrorString("Time.timeScale is out of range. Needs to be between 0 and 100.");
}

void TimeManager::SetFixedDeltaTime(float fixedStep)
{
    if (std::isnan(fixedStep))
        return;
    fixedStep = std::clamp(fixedStep, kMinimumFixedTimestep, kMaximumFixedTimestep);
    m_FixedTime.m_DeltaTime = fixedStep;
    m_FixedTime.m_SmoothDeltaTime = fixedStep;
    m_FixedTime.m_InvDeltaTime = 1.0f / fixedStep;
    if (fixedStep > m_MaximumTimestep)
        m_MaximumTimestep = fixedStep;
}

void TimeManager::SetMaximumDeltaTime(float maximumStep)
{
    if (std::isnan(maximumStep))
        return;
    m_MaximumTimestep = maximumStep < m_FixedTime.m_DeltaTime ? m_FixedTime.m_DeltaTime : maximumStep;
}

template<class TransferFunction>
void TimeManager::TransferState(TransferFunction& transfer)
{
    transfer.Transfer(m_FirstFrameAfterReset, "m_FirstFrameAfterReset");
    transfer.Transfer(m_FirstFrameAfterPause, "m_FirstFrameAfterPause");
    transfer.Transfer(m_FirstFixedFrameAfterReset, "m_FirstFixedFrameAfterReset");
    transfer.Transfer(m_FrameCount, "m_FrameCount");
    transfer.Transfer(m_RenderFrameCount, "m_RenderFrameCount");
    transfer.Transfer(m_Reserved, "m_Reserved");
    transfer.Transfer(m_CaptureFramerate, "m_CaptureFramerate");
    transfer.Transfer(m_ZeroTime, "m_ZeroTime");
    transfer.Transfer(m_RealtimeStartOfGame, "m_RealtimeStartOfGame");
    transfer.Transfer(m_LevelLoadOffset, "m_LevelLoadOffset");
    transfer.Transfer(m_UnscaledTime, "m_UnscaledTime");
    transfer.Transfer(m_UnscaledDeltaTime, "m_UnscaledDeltaTime");
    transfer.Transfer(m_Frozen, "m_Frozen");
    transfer.Transfer(m_IsInFixedStep, "m_IsInFixedStep");
    transfer.Transfer(m_TimeScale, "m_TimeScale");
    transfer.Transfer(m_MaximumTimestep, "m_MaximumTimestep");
    transfer.Transfer(m_LastFrameStart, "m_LastFrameStart");
    for (TimeHolder* holder : {&m_DynamicTime, &m_FixedTime, &m_ActiveTime})
    {
        transfer.Transfer(holder->m_CurFrameTime, "m_CurFrameTime");
        transfer.Transfer(holder->m_LastFrameTime, "m_LastFrameTime");
        transfer.Transfer(holder->m_DeltaTime, "m_DeltaTime");
        transfer.Transfer(holder->m_SmoothDeltaTime, "m_SmoothDeltaTime");
        transfer.Transfer(holder->m_SmoothingWeight, "m_SmoothingWeight");
        transfer.Transfer(holder->m_InvDeltaTime, "m_InvDeltaTime");
    }
}

void TimeManager::VirtualTransferState(StreamedBinaryRead<false>& transfer) { TransferState(transfer); }
void TimeManager::VirtualTransferState(StreamedBinaryWrite<false>& transfer) { TransferState(transfer); }

TimeManager& GetTimeManager() { return *GetTimeManagerPtr(); }

TimeManager* GetTimeManagerPtr() { return static_cast<TimeManager*>(GetManagerFromContext(kTimeManager)); }

namespace
{
void RegisterTimeManagerClass()
{
    TimeManager::RegisterClassA();
    RegisterTransferRedirects<TimeManager>();
}
}  // namespace

void RegisterInputClasses()
{
    RegisterInitializeClassCallback(kClassIDTimeManager, RegisterTimeManagerClass, nullptr, nullptr, nullptr);
    RegisterInputManagerClassCallback();
}
