// Behaviours and the four behaviour managers.

#include "Objects/BaseClasses/LinkedList.h"
#include "Objects/Tests/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
struct Frame
{
    static void Run()
    {
        GetFixedBehaviourManager().Update();
        GetBehaviourManager().Update();
        GetLateBehaviourManager().Update();
        GetUpdateManager().Update();
    }
};

RecordingBehaviour* AddBehaviour(GameObject& go, const char* label, int order)
{
    RecordingBehaviour* b = NewObject<RecordingBehaviour>();
    b->m_Label = label;
    b->m_ExecutionOrder = order;
    go.AddComponentInternal(b);
    return b;
}

TEST(BehaviourManagers, RecordedFrameTrace)
{
    GameObject* go = MakeGameObject("behaviours", true);
    RecordingBehaviour* a = AddBehaviour(*go, "a", 0);
    RecordingBehaviour* early = AddBehaviour(*go, "early", -1);
    RecordingBehaviour* b = AddBehaviour(*go, "b", 0);
    RecordingBehaviour* late = AddBehaviour(*go, "late", 100);
    RecordingBehaviour* spawned = nullptr;

    // During its Update, "a" disables "b" (later in its bucket: skipped this pass) and enables
    // "spawned" (added during the pass: runs from the next pass).
    spawned = AddBehaviour(*go, "spawned", 0);
    spawned->SetEnabled(false);
    bool done = false;
    a->m_OnUpdate = [&](RecordingBehaviour&) {
        if (!done && Trace().back() == "a:Update")
        {
            b->SetEnabled(false);
            spawned->SetEnabled(true);
            done = true;
        }
    };

    ClearTrace();
    Frame::Run();
    EXPECT_EQ(Trace(), (std::vector<std::string>{
                           "early:FixedUpdate", "a:FixedUpdate", "b:FixedUpdate", "late:FixedUpdate",
                           "early:Update", "a:Update", "late:Update",
                           "early:LateUpdate", "a:LateUpdate", "spawned:LateUpdate", "late:LateUpdate"}))
        << "LateUpdate integrated the behaviour enabled during Update";

    ClearTrace();
    b->SetEnabled(true);  // re-added: goes to the end of its bucket
    Frame::Run();
    EXPECT_EQ(Trace(), (std::vector<std::string>{
                           "early:FixedUpdate", "a:FixedUpdate", "spawned:FixedUpdate", "b:FixedUpdate", "late:FixedUpdate",
                           "early:Update", "a:Update", "spawned:Update", "b:Update", "late:Update",
                           "early:LateUpdate", "a:LateUpdate", "spawned:LateUpdate", "b:LateUpdate", "late:LateUpdate"}));

    ClearTrace();
    go->Deactivate(kNormalDeactivate);
    Frame::Run();
    EXPECT_TRUE(Trace().empty());
    EXPECT_FALSE(early->IsAddedToManager());
    (void)late;
    DestroyGameObject(go);
}

TEST(BehaviourManagers, DisablingAnEarlierBehaviourHasNoEffectInThisPass)
{
    GameObject* go = MakeGameObject("earlier", true);
    RecordingBehaviour* first = AddBehaviour(*go, "first", 0);
    RecordingBehaviour* second = AddBehaviour(*go, "second", 0);
    second->m_OnUpdate = [&](RecordingBehaviour&) { first->SetEnabled(false); };
    ClearTrace();
    GetBehaviourManager().Update();
    EXPECT_EQ(Trace(), (std::vector<std::string>{"first:Update", "second:Update"}));
    ClearTrace();
    GetBehaviourManager().Update();
    EXPECT_EQ(Trace(), (std::vector<std::string>{"second:Update"}));
    second->m_OnUpdate = nullptr;
    DestroyGameObject(go);
}

TEST(BehaviourManagers, ABehaviourThatReaddsItselfRunsNextPassAtTheEndOfItsBucket)
{
    GameObject* go = MakeGameObject("readd", true);
    RecordingBehaviour* x = AddBehaviour(*go, "x", 0);
    AddBehaviour(*go, "y", 0);
    bool done = false;
    x->m_OnUpdate = [&](RecordingBehaviour& self) {
        if (done)
            return;
        self.SetEnabled(false);
        self.SetEnabled(true);
        done = true;
    };
    ClearTrace();
    GetBehaviourManager().Update();
    GetBehaviourManager().Update();
    EXPECT_EQ(Trace(), (std::vector<std::string>{"x:Update", "y:Update", "y:Update", "x:Update"}));
    DestroyGameObject(go);
}

TEST(BehaviourManagers, DestroyingABehaviourBeforeItsTurnSkipsIt)
{
    GameObject* go = MakeGameObject("destroy", true);
    RecordingBehaviour* killer = AddBehaviour(*go, "killer", 0);
    RecordingBehaviour* victim = AddBehaviour(*go, "victim", 0);
    killer->m_OnUpdate = [&](RecordingBehaviour&) {
        if (victim == nullptr)
            return;
        GameObject::RemoveComponentFromGameObjectInternal(*victim);
        DestroySingleObject(victim);
        victim = nullptr;
    };
    ClearTrace();
    GetBehaviourManager().Update();
    EXPECT_EQ(Trace(), (std::vector<std::string>{"killer:Update"}));
    DestroyGameObject(go);
}

// The managers keep each bucket in an array; a removal empties its entry, and the array is closed
// up before a later pass. Entries moved by that must still unlink their own behaviour.
TEST(BehaviourManagers, RemovalsAfterTheArrayWasClosedUpUnlinkTheRightBehaviour)
{
    GameObject* go = MakeGameObject("compact", true);
    std::vector<RecordingBehaviour*> bs;
    for (const char* label : {"a", "b", "c", "d", "e", "f"})
        bs.push_back(AddBehaviour(*go, label, 0));
    struct Step
    {
        std::vector<int> disable, enable;
        std::vector<std::string> trace;
    };
    const Step steps[] = {
        {{1, 3}, {}, {"a:Update", "c:Update", "e:Update", "f:Update"}},
        {{4}, {}, {"a:Update", "c:Update", "f:Update"}},
        {{0}, {1}, {"c:Update", "f:Update", "b:Update"}},
        {{5}, {3, 0}, {"c:Update", "b:Update", "d:Update", "a:Update"}},
        {{2, 1, 3, 0}, {4}, {"e:Update"}},
    };
    for (const Step& step : steps)
    {
        for (int i : step.disable)
            bs[i]->SetEnabled(false);
        for (int i : step.enable)
            bs[i]->SetEnabled(true);
        ClearTrace();
        GetBehaviourManager().Update();
        EXPECT_EQ(Trace(), step.trace);
    }
    DestroyGameObject(go);
}

// A pass run from inside a call walks what was active when it began, once each, and leaves the
// behaviours added meanwhile for the next pass from outside; the outer pass then goes on.
TEST(BehaviourManagers, APassInsideACallRunsTheActiveBehavioursOnce)
{
    GameObject* go = MakeGameObject("nested", true);
    RecordingBehaviour* x = AddBehaviour(*go, "x", 0);
    AddBehaviour(*go, "y", 0);
    RecordingBehaviour* w = AddBehaviour(*go, "w", 0);
    w->SetEnabled(false);
    bool nested = false;
    x->m_OnUpdate = [&](RecordingBehaviour&) {
        if (nested)
            return;
        nested = true;
        w->SetEnabled(true);
        GetBehaviourManager().Update();
    };
    ClearTrace();
    GetBehaviourManager().Update();
    EXPECT_EQ(Trace(), (std::vector<std::string>{"x:Update", "x:Update", "y:Update", "y:Update"}));
    ClearTrace();
    GetBehaviourManager().Update();
    EXPECT_EQ(Trace(), (std::vector<std::string>{"x:Update", "y:Update", "w:Update"}));
    x->m_OnUpdate = nullptr;
    DestroyGameObject(go);
}

// Toggled many times between two passes, a behaviour still runs once, in the order of its last
// enabling, and the pending array is closed up as it goes.
TEST(BehaviourManagers, ManyTogglesBetweenPassesRunEachBehaviourOnceInTheOrderOfTheLastEnabling)
{
    GameObject* go = MakeGameObject("toggles", true);
    RecordingBehaviour* p = AddBehaviour(*go, "p", 0);
    RecordingBehaviour* q = AddBehaviour(*go, "q", 0);
    for (int i = 0; i < 1000; ++i)
    {
        q->SetEnabled(false);
        q->SetEnabled(true);
        p->SetEnabled(false);
        p->SetEnabled(true);
    }
    q->SetEnabled(false);
    q->SetEnabled(true);
    ClearTrace();
    GetBehaviourManager().Update();
    EXPECT_EQ(Trace(), (std::vector<std::string>{"p:Update", "q:Update"}));
    DestroyGameObject(go);
}

TEST(BehaviourManagers, ABehaviourDestroyedWhilePendingIsNeverCalled)
{
    GameObject* go = MakeGameObject("pending", true);
    AddBehaviour(*go, "kept", 0);
    RecordingBehaviour* gone = AddBehaviour(*go, "gone", 0);
    GameObject::RemoveComponentFromGameObjectInternal(*gone);
    DestroySingleObject(gone);
    ClearTrace();
    GetBehaviourManager().Update();
    EXPECT_EQ(Trace(), (std::vector<std::string>{"kept:Update"}));
    DestroyGameObject(go);
}

// A manager destroyed first unlinks the nodes it holds, active and pending: their own destruction
// later touches nothing of it.
TEST(BehaviourManagers, AManagerDestroyedFirstLeavesItsNodesUnlinked)
{
    GameObject* go = MakeGameObject("owner", true);
    RecordingBehaviour* b = AddBehaviour(*go, "b", 0);
    BehaviourManagerNode active(b), pending(b);
    {
        BehaviourManager local;
        local.AddBehaviour(active, 3);
        ClearTrace();
        local.Update();
        EXPECT_EQ(Trace(), (std::vector<std::string>{"b:Update"}));
        local.AddBehaviour(pending, 7);
        EXPECT_TRUE(active.IsInList());
        EXPECT_TRUE(pending.IsInList());
    }
    EXPECT_FALSE(active.IsInList());
    EXPECT_FALSE(pending.IsInList());
    EXPECT_FALSE(active.RemoveFromList());
    DestroyGameObject(go);
}

TEST(Behaviours, EnabledStateFollowsTheGameObject)
{
    GameObject* go = MakeGameObject("state", false);
    RecordingBehaviour* b = AddBehaviour(*go, "b", 0);
    EXPECT_TRUE(b->GetEnabled());
    EXPECT_FALSE(b->IsAddedToManager()) << "inactive game object";
    b->SetEnabled(false);
    b->SetEnabled(true);
    EXPECT_FALSE(b->IsAddedToManager());
    go->Activate();
    EXPECT_TRUE(b->IsAddedToManager());
    b->SetEnabled(true);  // no change: nothing happens
    EXPECT_TRUE(b->IsAddedToManager());
    ClearTrace();
    GetBehaviourManager().Update();
    EXPECT_EQ(Trace(), (std::vector<std::string>{"b:Update"}));
    DestroyGameObject(go);
}

TEST(Behaviours, SwappingEnabledBehavioursReaddsThemInTheNewOrder)
{
    GameObject* go = MakeGameObject("swap", true);
    AddBehaviour(*go, "p", 0);
    AddBehaviour(*go, "q", 0);
    go->SwapComponents(1, 2);
    ClearTrace();
    GetBehaviourManager().Update();
    EXPECT_EQ(Trace(), (std::vector<std::string>{"q:Update", "p:Update"}));
    DestroyGameObject(go);
}

// A pass function (the script runtime installs one) runs in place of the plain pass through the
// same CommonUpdate, so the pass rules hold for it: a behaviour disabled by an earlier one in its
// pass is skipped. Null restores the plain pass.
void RecordingPass(BaseBehaviourManager& manager)
{
    manager.CommonUpdate([](Behaviour& b) {
        Trace().push_back("pass");
        b.Update();
    });
}

TEST(Behaviours, APassFunctionReplacesThePlainPassUntilCleared)
{
    GameObject* go = MakeGameObject("pass", true);
    RecordingBehaviour* x = AddBehaviour(*go, "x", 0);
    RecordingBehaviour* y = AddBehaviour(*go, "y", 0);
    AddBehaviour(*go, "z", 5);
    x->m_OnUpdate = [&](RecordingBehaviour&) { y->SetEnabled(false); };
    SetBehaviourPassFunctions(&RecordingPass, nullptr, nullptr);
    ClearTrace();
    GetBehaviourManager().Update();
    GetFixedBehaviourManager().Update();
    EXPECT_EQ(Trace(), (std::vector<std::string>{"pass", "x:Update", "pass", "z:Update",
                                                 "x:FixedUpdate", "z:FixedUpdate"}));
    SetBehaviourPassFunctions(nullptr, nullptr, nullptr);
    y->SetEnabled(true);
    x->m_OnUpdate = nullptr;
    ClearTrace();
    GetBehaviourManager().Update();
    EXPECT_EQ(Trace(), (std::vector<std::string>{"x:Update", "y:Update", "z:Update"}));
    DestroyGameObject(go);
}

TEST(Behaviours, AManagerWithoutBucketsDoesNothing)
{
    BehaviourManager empty;
    empty.Update();
    ClearTrace();
    GetUpdateManager().Update();
    EXPECT_TRUE(Trace().empty());
}
}

TEST(IntrusiveList, AppendMovesTheWholeChainInOrderAndEmptiesTheOther)
{
    struct Case { int mine, theirs; };
    for (Case c : { Case{ 0, 0 }, Case{ 0, 3 }, Case{ 2, 0 }, Case{ 2, 3 }, Case{ 1, 1 } })
    {
        int values[6];
        std::vector<std::unique_ptr<ListNode<int> > > nodes;
        List<int> mine, theirs;
        for (int i = 0; i < c.mine + c.theirs; ++i)
        {
            values[i] = i;
            nodes.emplace_back(new ListNode<int>(&values[i]));
            (i < c.mine ? mine : theirs).push_back(*nodes.back());
        }
        mine.Append(theirs);
        mine.Append(mine);   // appending a list to itself changes nothing
        EXPECT_TRUE(theirs.empty());
        std::vector<int> forward, backward;
        for (ListNode<int>* n = mine.First(); n != mine.End(); n = n->GetNext())
            forward.push_back(*n->GetData());
        for (ListNode<int>* n = mine.End()->GetPrev(); n != mine.End(); n = n->GetPrev())
            backward.insert(backward.begin(), *n->GetData());
        std::vector<int> expected(c.mine + c.theirs);
        for (int i = 0; i < c.mine + c.theirs; ++i)
            expected[i] = i;
        EXPECT_EQ(expected, forward) << c.mine << " + " << c.theirs;
        EXPECT_EQ(expected, backward) << c.mine << " + " << c.theirs;
        // The moved nodes stay ordinary members: one unlinks cleanly and the other list is reusable.
        if (c.theirs > 0)
        {
            EXPECT_TRUE(nodes.back()->RemoveFromList());
            EXPECT_EQ(size_t(c.mine + c.theirs - 1), mine.size());
            theirs.push_back(*nodes.back());
            EXPECT_EQ(1u, theirs.size());
        }
    }
}
