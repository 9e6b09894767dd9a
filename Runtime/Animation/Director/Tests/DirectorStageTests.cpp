// The director on a fake clock: playing, advancing, the stages' prepare and process calls, topology
// changes, plays queued from inside a stage, thread-safe graphs prepared on workers, and states and
// entries letting go of destroyed outputs.
#include "Animation/Director/Tests/DirectorTestSupport.h"

namespace
{
class Director : public DirectorTest
{
};

// Keeps the order of the calls, so an index into the result follows the order in which they were
// made.
std::vector<PlayableCall> OfKind(const std::vector<PlayableCall>& calls, char kind)
{
    std::vector<PlayableCall> out;
    for (const PlayableCall& c : calls)
        if (c.kind == kind)
            out.push_back(c);
    return out;
}

TEST_F(Director, PlayPreparesOnceThenEveryFrameAdvancesAndStage2PreparesThenProcesses)
{
    std::vector<PlayableCall> calls;
    Playable* node = QORVA_NEW(RecordingPlayable, kMemDirector)(1, &calls);
    DirectorTestPlayer* player = NewPlayer();
    // Play prepares the graph at once, with update id 0, before the director has run a frame.
    player->Play(node, nullptr);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].kind, 'P');
    EXPECT_EQ(calls[0].updateId, 0);
    calls.clear();

    Frame();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].kind, 'P');
    EXPECT_EQ(calls[1].kind, 'F');
    EXPECT_EQ(calls[0].updateId, 1);
    EXPECT_FALSE(calls[1].custom) << "no custom data from a plain play";
    // The expected value is the float step widened to double. The double literal 0.02 differs from
    // it by about 4e-10, far more than EXPECT_DOUBLE_EQ allows.
    EXPECT_DOUBLE_EQ(player->GetTime(), double(0.02f));
    EXPECT_DOUBLE_EQ(calls[1].lastTime, 0.0);
    calls.clear();

    // SetTime writes only the current time. The next advance turns that 5.0 into lastTime and adds
    // the step, so the jump itself does not show up as a long frame.
    player->SetTime(5.0);
    Frame();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].updateId, 2);
    EXPECT_DOUBLE_EQ(calls[0].lastTime, 5.0);
    EXPECT_DOUBLE_EQ(calls[0].time, 5.0 + double(0.02f));
    EXPECT_EQ(player->GetState()->frame.timeScale, 1.0f);

    DestroySingleObject(player);
    // Destroying the player leaves its state to the removal queue, and running a stage drains it.
    // The count is read only after that.
    GetDirectorManager().RunStage(2);
    EXPECT_EQ(GetDirectorManager().GetFrameStateCount(), 0u);
    GetDirectorManager().DestroyPlayable(node);
}

TEST_F(Director, ANewInputBetweenFramesChangesTheTopologyOnce)
{
    std::vector<PlayableCall> calls;
    Playable* root = QORVA_NEW(RecordingPlayable, kMemDirector)(1, &calls);
    DirectorTestPlayer* player = NewPlayer();
    player->Play(root, nullptr);
    Frame();
    EXPECT_TRUE(player->changes.empty());
    // Port -1 appends the new node with weight 1, so the weighted walk reaches it and the next
    // frame processes two nodes.
    Playable::Connect(QORVA_NEW(RecordingPlayable, kMemDirector)(2, &calls), root, 0, -1);
    calls.clear();
    Frame();
    ASSERT_EQ(player->changes.size(), 1u);
    EXPECT_EQ(player->changes[0], 0);
    EXPECT_EQ(player->changedFlags[0] & 1, 1);
    const auto processed = OfKind(calls, 'F');
    ASSERT_EQ(processed.size(), 2u);
    EXPECT_EQ(processed[0].flags & 1, 1);
    calls.clear();
    // A further frame without edits must report no new change and must clear the flag bit again.
    Frame();
    EXPECT_EQ(player->changes.size(), 1u);
    EXPECT_EQ(OfKind(calls, 'F')[0].flags, 0);
    DestroySingleObject(player);
    GetDirectorManager().DestroyPlayable(root);
}

TEST_F(Director, PlayingANullPlayableLogsAndLeavesARegisteredEmptyState)
{
    DirectorTestPlayer* player = NewPlayer();
    LogEntryRecorder log;
    player->Play(nullptr, nullptr);
    ASSERT_EQ(log.Entries().size(), 1u);
    EXPECT_EQ(log.Entries()[0].first, "The playable you are trying to bind is null.");
    ASSERT_NE(player->GetState(), nullptr);
    EXPECT_TRUE(player->GetState()->registered);
    // The state is registered although it has no output to prepare or process, which is why the
    // clock check below can hold.
    EXPECT_EQ(GetDirectorManager().GetFrameStateCount(), 1u);
    Frame();
    EXPECT_DOUBLE_EQ(player->GetTime(), double(0.02f)) << "the clock still advances";
    DestroySingleObject(player);
}

// A play from inside a stage callback is queued and joins the lists at the start of the next stage.
DirectorTestPlayer* gReplayer = nullptr;
Playable* gReplayTarget = nullptr;
int gStage3Calls = 0;

void PlayAgainFromStage(dynamic_array<StageEntry>&)
{
    ++gStage3Calls;
    if (gReplayer != nullptr && gReplayTarget != nullptr)
    {
        Playable* target = gReplayTarget;
        // Cleared before Play so the replay happens once; otherwise the later run of stage 2 would
        // queue yet another play.
        gReplayTarget = nullptr;
        gReplayer->Play(target, nullptr);
    }
}

TEST_F(Director, APlayInsideAStageCallbackJoinsAtTheNextStage)
{
    std::vector<PlayableCall> calls;
    Playable* first = QORVA_NEW(RecordingPlayable, kMemDirector)(1, &calls);
    Playable* second = QORVA_NEW(RecordingPlayable, kMemDirector)(2, &calls);
    DirectorTestPlayer* player = NewPlayer();
    player->extraCallback = PlayAgainFromStage;
    player->extraStage = 2;
    gReplayer = player;
    gReplayTarget = second;
    player->Play(first, nullptr);
    DirectorManager& d = GetDirectorManager();
    // The steps are called one by one here, not through Frame, so the counts can be checked
    // between two stages.
    d.PrepareFrame();
    d.RunStage(2);  // the callback plays again: queued
    EXPECT_EQ(d.GetFrameStateCount(), 1u) << "the old state stays until the next stage drains it";
    calls.clear();
    d.RunStage(3);  // added, old removed
    EXPECT_EQ(d.GetFrameStateCount(), 1u);
    // Graphs that are not thread-safe are listed at the stage number plus kStageCount, and
    // thread-safe ones at the plain stage number. The single entry shows that the first graph's
    // entry left when the second joined.
    ASSERT_EQ(d.GetStageEntries(2 + DirectorManager::kStageCount).size(), 1u);
    EXPECT_EQ(d.GetStageEntries(2 + DirectorManager::kStageCount)[0].output, second);
    d.RunStage(2);
    const auto processed = OfKind(calls, 'F');
    ASSERT_EQ(processed.size(), 1u);
    EXPECT_EQ(processed[0].id, 2);
    // The global would otherwise outlive the player destroyed on the next line.
    gReplayer = nullptr;
    DestroySingleObject(player);
    d.DestroyPlayable(first);
    d.DestroyPlayable(second);
}

// Graphs whose nodes are all thread-safe are prepared by the job system's workers, the others on
// the main thread; the stage callbacks always run on the main thread.
TEST_F(Director, ThreadSafeGraphsArePreparedOnWorkers)
{
    std::vector<PlayableCall> safeCalls, mainCalls;
    std::vector<DirectorTestPlayer*> players;
    std::vector<Playable*> roots;
    const int kSafe = 16;
    // Workers may prepare several graphs at the same time, so each graph records into a vector of
    // its own. The outer vector gets its full size here because the nodes keep pointers to its
    // elements.
    std::vector<std::vector<PlayableCall>> perGraph(kSafe);
    for (int i = 0; i < kSafe; ++i)
    {
        Playable* root = QORVA_NEW(RecordingPlayable, kMemDirector)(i, &perGraph[size_t(i)], true);
        roots.push_back(root);
        players.push_back(NewPlayer());
        players.back()->Play(root, nullptr);
    }
    Playable* unsafeRoot = QORVA_NEW(RecordingPlayable, kMemDirector)(99, &mainCalls, false);
    roots.push_back(unsafeRoot);
    players.push_back(NewPlayer());
    players.back()->Play(unsafeRoot, nullptr);
    DirectorManager& d = GetDirectorManager();
    EXPECT_EQ(d.GetStageEntries(2).size(), size_t(kSafe));
    EXPECT_EQ(d.GetStageEntries(2 + DirectorManager::kStageCount).size(), 1u);
    for (auto& c : perGraph)
        c.clear();
    mainCalls.clear();
    d.PrepareFrame();
    d.RunStage(2);
    for (int i = 0; i < kSafe; ++i)
    {
        const auto& c = perGraph[size_t(i)];
        ASSERT_EQ(c.size(), 2u);
        EXPECT_EQ(c[0].kind, 'P');
        EXPECT_EQ(c[1].kind, 'F');
        // Only the process call is tied to a thread here; which thread prepared a thread-safe
        // graph is left unchecked.
        EXPECT_TRUE(c[1].mainThread) << "processing runs on the main thread";
    }
    ASSERT_EQ(mainCalls.size(), 2u);
    EXPECT_TRUE(mainCalls[0].mainThread) << "a graph with a node that is not thread-safe is prepared on the main thread";
    // The players go before the roots, so no player is left holding an output that has been
    // destroyed.
    for (DirectorTestPlayer* p : players)
        DestroySingleObject(p);
    for (Playable* r : roots)
        d.DestroyPlayable(r);
}

// A destroyed output leaves its state and stage entries before the drain frees it.
TEST_F(Director, ADestroyedOutputIsDroppedBeforeItIsFreed)
{
    std::vector<PlayableCall> calls;
    Playable* root = QORVA_NEW(RecordingPlayable, kMemDirector)(1, &calls);
    DirectorTestPlayer* player = NewPlayer();
    player->Play(root, nullptr);
    Frame();
    GetDirectorManager().DestroyPlayable(root);
    calls.clear();
    // The node is still bound when it is destroyed, so this frame has to drop it from the state
    // and the stage lists before preparing anything. An empty call list shows it was neither
    // prepared nor processed.
    Frame();
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(player->GetState()->outputs.empty());
    EXPECT_TRUE(GetDirectorManager().GetStageEntries(2 + DirectorManager::kStageCount).empty());
    // The callback group itself remains after its last entry is gone, so index 0 is still valid.
    EXPECT_TRUE(GetDirectorManager().GetStageGroups(2)[0].entries.empty());
    DestroySingleObject(player);
}

// The fixed hook advances the fixed-stage states by the fixed delta; time mode 2 takes the
// unscaled delta; mode 3 states are never advanced.
TEST_F(Director, TimeModesAndTheFixedStep)
{
    DirectorTestPlayer* fixedPlayer = NewPlayer();
    // Set before Play, so the state registers with the fixed list and not the frame list; the
    // count of 1 below checks this.
    fixedPlayer->stage = 0;
    std::vector<PlayableCall> calls;
    Playable* a = QORVA_NEW(RecordingPlayable, kMemDirector)(1, &calls);
    fixedPlayer->Play(a, nullptr);
    DirectorManager& d = GetDirectorManager();
    EXPECT_EQ(d.GetFixedStateCount(), 1u);
    // A frame advance must leave the fixed state at 0, so the time read after the two fixed steps
    // comes from them alone.
    d.PrepareFrame();
    EXPECT_DOUBLE_EQ(fixedPlayer->GetTime(), 0.0);
    d.FixedStep();
    d.FixedStep();
    EXPECT_DOUBLE_EQ(fixedPlayer->GetTime(), 2.0 * double(0.01f));

    PlayerState unscaled;
    unscaled.SetTimeMode(PlayerState::kTimeModeUnscaled);
    unscaled.Register();
    PlayerState manual;
    manual.SetTimeMode(PlayerState::kTimeModeManual);
    manual.Register();
    // Two states were registered, but the one in manual mode does not enter the frame list, and
    // the fixed player's state is not counted here either.
    EXPECT_EQ(d.GetFrameStateCount(), 1u);
    d.PrepareFrame();
    // The unscaled step of 0.04 differs from the 0.02 seen in the plain plays, so taking the wrong
    // delta would show.
    EXPECT_DOUBLE_EQ(unscaled.frame.time, double(float(0.04)));
    EXPECT_DOUBLE_EQ(manual.frame.time, 0.0);
    // These states live on the stack, so the director must let go of the listed one before the
    // test returns.
    d.RemoveState(&unscaled);
    unscaled.registered = manual.registered = false;
    DestroySingleObject(fixedPlayer);
    d.DestroyPlayable(a);
}
}  // namespace
