#pragma once
// What the director tests share: a fresh director per test on a fake clock, a test player that
// records what the director hands it, and playables that record their calls.
#include "Animation/Director/DirectorManager.h"
#include "Animation/Director/DirectorPlayer.h"
#include "Foundation/Tests/LogEntryRecorder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

enum { kClassIDDirectorTestPlayer = 1320 };

struct FakeClock
{
    static float delta, fixedDelta, timeScale;
    static double unscaledDelta;
    static DirectorTimeSource Source()
    {
        return DirectorTimeSource{[] { return delta; }, [] { return unscaledDelta; }, [] { return fixedDelta; },
                                  [] { return timeScale; }};
    }
};

// A player that records its stage calls; it answers the stage its test asks for.
class DirectorTestPlayer : public DirectorPlayer
{
    DECLARE_OBJECT_CLASS_ID(DirectorTestPlayer, kClassIDDirectorTestPlayer, DirectorPlayer)
public:
    DirectorTestPlayer(MemLabelIdentifier label, ObjectCreationMode mode) : DirectorPlayer(label, mode) {}
    void SelectStage() override
    {
        if (m_State != nullptr)
            m_State->SetStage(stage);
    }
    void GetStageCallbacks(dynamic_array<StageCallbackRequest>& callbacks) override
    {
        DirectorPlayer::GetStageCallbacks(callbacks);
        if (extraCallback != nullptr)
            callbacks.push_back(StageCallbackRequest{extraCallback, extraStage});
    }
    void OnGraphOutputChanged(FrameData& frame, Playable*, int32_t port) override
    {
        changes.push_back(port);
        changedFlags.push_back(frame.flags);
    }
    int32_t stage = 2;
    StageCallback extraCallback = nullptr;
    int32_t extraStage = 2;
    std::vector<int> changes;
    std::vector<int> changedFlags;
};

// A playable that records PrepareFrame and ProcessFrame (updateId, time, lastTime, flags).
struct PlayableCall
{
    char kind;  // 'P' prepare, 'F' process
    int id;
    int updateId;
    double time;
    double lastTime;
    int flags;
    bool custom;
    bool mainThread;
};

class RecordingPlayable : public Playable
{
public:
    RecordingPlayable(int id, std::vector<PlayableCall>* calls, bool threadSafe = false)
        : Playable(kPlayableKindGeneric), m_Id(id), m_Calls(calls), m_ThreadSafe(threadSafe)
    {
    }
    bool IsThreadSafe() const override { return m_ThreadSafe; }
    void PrepareFrame(const FrameData& frame, Playable*) override;
    void ProcessFrame(int32_t, const FrameData& frame, DirectorPlayer*, void*) override;

private:
    int m_Id;
    std::vector<PlayableCall>* m_Calls;
    bool m_ThreadSafe;
};

// Each test gets a new director on the fake clock and checks nothing is left behind.
class DirectorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        DirectorManager::Create();
        GetDirectorManager().SetTimeSource(FakeClock::Source());
        FakeClock::delta = 0.02f;
        FakeClock::unscaledDelta = 0.04;
        FakeClock::fixedDelta = 0.01f;
        FakeClock::timeScale = 1.0f;
    }
    void TearDown() override
    {
        GetDirectorManager().ExitCleanup();
        EXPECT_EQ(GetDirectorManager().GetLivePlayableCount(), 0) << "playables left alive";
        DirectorManager::Destroy();
    }
    static Playable* NewGeneric() { return QORVA_NEW(Playable, kMemDirector)(int32_t(kPlayableKindGeneric)); }
    DirectorTestPlayer* NewPlayer()
    {
        return static_cast<DirectorTestPlayer*>(Object::Produce(kClassIDDirectorTestPlayer, 0, kMemBaseObject, kCreateObjectDefault));
    }
    // One frame as the player loop runs the director's hooks (no fixed step).
    static void Frame()
    {
        DirectorManager& d = GetDirectorManager();
        d.PrepareFrame();
        for (int s = 2; s < DirectorManager::kStageCount; ++s)
            d.RunStage(s);
    }
};

void RegisterDirectorTestClasses();
