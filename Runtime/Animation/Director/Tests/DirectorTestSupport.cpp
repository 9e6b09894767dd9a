/*
 * Registers the director test classes, holds the fake clock's values, and turns playable calls
 * into records.
 */
#include "Animation/Director/Tests/DirectorTestSupport.h"

#include "Foundation/Threads/Thread.h"
#include "Objects/BaseClasses/ObjectDefines.h"

IMPLEMENT_OBJECT_CLASS(DirectorTestPlayer, "DirectorTestPlayer", false, false)

float FakeClock::delta = 0.02f;
// These match what DirectorTest::SetUp restores; the four distinct values show which clock a
// reading came from.
float FakeClock::fixedDelta = 0.01f;
float FakeClock::timeScale = 1.0f;
double FakeClock::unscaledDelta = 0.04;

void RecordingPlayable::PrepareFrame(const FrameData& frame, Playable*)
{
    // Values are copied out of the frame, so the record stays readable after the call returns.
    m_Calls->push_back(PlayableCall{'P', m_Id, frame.updateId, frame.time, frame.lastTime, frame.flags, frame.playerData != nullptr,
                                    Thread::CurrentThreadIsMainThread()});
}

void RecordingPlayable::ProcessFrame(int32_t, const FrameData& frame, DirectorPlayer*, void*)
{
    m_Calls->push_back(PlayableCall{'F', m_Id, frame.updateId, frame.time, frame.lastTime, frame.flags, frame.playerData != nullptr,
                                    Thread::CurrentThreadIsMainThread()});
}

void RegisterDirectorTestClasses()
{
    RegisterDirectorClasses();
    DirectorTestPlayer::RegisterClassA();
}
