// The graph core: connection rules, destruction and handles, weights, the pools, and the weighted
// walk with its topology hash (checked against an independent Python computation).
#include "Animation/Director/Tests/DirectorTestSupport.h"

#include <cstdio>
#include <string>

namespace
{
// Keeps the first member of each entry in log order, so comparing the result checks the text, the
// number and the order of the messages.
std::vector<std::string> Errors(LogEntryRecorder& log)
{
    std::vector<std::string> out;
    for (const auto& entry : log.Entries())
        out.push_back(entry.first);
    return out;
}

// Adds nothing to DirectorTest; it gives these tests their suite name, and each still gets its own
// director from SetUp.
class PlayableGraph : public DirectorTest
{
};

// The connection rules as one table: each case builds its graph, runs one operation and checks
// the result, the logged errors and what both nodes hold afterwards.
TEST_F(PlayableGraph, ConnectionRules)
{
    struct Case
    {
        const char* name;
        // A plain function pointer, so the cases must be lambdas without captures. A failed ASSERT
        // returns from the lambda only, and the loop goes on to its checks and the next case.
        void (*run)(std::vector<std::string>& errors);
    };
    static const Case kCases[] = {
        {"a fourth input moves the node to a class-1 block keeping inputs, weights and output",
         [](std::vector<std::string>&) {
             Playable* mixer = NewGeneric();
             Playable* out = NewGeneric();
             // Passing -1 for both ports takes output port 0 and appends a new input at the
             // target.
             ASSERT_TRUE(Playable::Connect(mixer, out, -1, -1));
             Playable* in[4];
             for (int i = 0; i < 4; ++i)
             {
                 in[i] = NewGeneric();
                 // Three inputs still fit the class-0 block. The weight is changed just before the
                 // fourth arrives, so the move to the larger block has a value other than the
                 // default to carry over.
                 if (i == 3)
                 {
                     EXPECT_EQ(mixer->GetConnections()->sizeClass, 0);
                     mixer->SetInputWeight(1, 0.25f);
                 }
                 ASSERT_TRUE(Playable::Connect(in[i], mixer, -1, -1));
             }
             EXPECT_EQ(mixer->GetConnections()->sizeClass, 1);
             EXPECT_EQ(mixer->GetConnections()->inputs.capacity(), 8u);
             EXPECT_EQ(mixer->GetInputCount(), 4);
             for (int i = 0; i < 4; ++i)
                 EXPECT_EQ(mixer->GetInput(i), in[i]);
             EXPECT_FLOAT_EQ(mixer->GetInputWeight(1), 0.25f);
             // An input that was connected without setting a weight has weight 1.
             EXPECT_FLOAT_EQ(mixer->GetInputWeight(3), 1.0f);
             EXPECT_EQ(mixer->GetOutput(0), out);
             // Destroying the last node downstream takes mixer and its four inputs along; the
             // loop's live count of 0 depends on it.
             GetDirectorManager().DestroyPlayable(out);
         }},
        {"output port 1 is refused, -1 means port 0",
         [](std::vector<std::string>&) {
             Playable* a = NewGeneric();
             Playable* b = NewGeneric();
             EXPECT_FALSE(a->SetOutput(b, 1));
             EXPECT_EQ(a->GetOutput(0), nullptr);
             EXPECT_TRUE(a->SetOutput(b, -1));
             EXPECT_EQ(a->GetOutput(0), b);
             // Setting a null output clears the link, and the two nodes are then destroyed one by
             // one.
             a->SetOutput(nullptr, 0);
             GetDirectorManager().DestroyPlayable(a);
             GetDirectorManager().DestroyPlayable(b);
         }},
        {"a connected output is refused and both nodes stay as they were",
         [](std::vector<std::string>&) {
             Playable* source = NewGeneric();
             Playable* first = NewGeneric();
             Playable* second = NewGeneric();
             ASSERT_TRUE(Playable::Connect(source, first, 0, -1));
             // The output is already taken by first, so the refusal must come before second gains
             // an input: its count stays 0 and first keeps its one.
             EXPECT_FALSE(Playable::Connect(source, second, 0, -1));
             EXPECT_EQ(source->GetOutput(0), first);
             EXPECT_EQ(second->GetInputCount(), 0);
             EXPECT_EQ(first->GetInputCount(), 1);
             // This also destroys source, which still feeds first; second has no inputs and needs
             // its own call.
             GetDirectorManager().DestroyPlayable(first);
             GetDirectorManager().DestroyPlayable(second);
         }},
        {"a failed input port clears the source's output again",
         [](std::vector<std::string>&) {
             Playable* source = NewGeneric();
             Playable* target = NewGeneric();
             // The target has no inputs, so port 2 does not exist. This refusal logs nothing,
             // which is why the case's error list is empty.
             EXPECT_FALSE(Playable::Connect(source, target, 0, 2));
             EXPECT_EQ(source->GetOutput(0), nullptr);
             EXPECT_EQ(target->GetInputCount(), 0);
             GetDirectorManager().DestroyPlayable(source);
             GetDirectorManager().DestroyPlayable(target);
         }},
        {"null target succeeds and changes nothing; null source adds an empty input of weight 1",
         [](std::vector<std::string>&) {
             Playable* a = NewGeneric();
             EXPECT_TRUE(Playable::Connect(a, nullptr, 0, -1));
             EXPECT_EQ(a->GetOutput(0), nullptr);
             // A null source is a way to reserve an input slot: the count rises to 1 while the
             // slot reads null.
             EXPECT_TRUE(Playable::Connect(nullptr, a, 0, -1));
             EXPECT_EQ(a->GetInputCount(), 1);
             EXPECT_EQ(a->GetInput(0), nullptr);
             EXPECT_FLOAT_EQ(a->GetInputWeight(0), 1.0f);
             GetDirectorManager().DestroyPlayable(a);
         }},
        {"disconnecting input 5 of 2 is refused; a valid disconnect keeps count and weight",
         [](std::vector<std::string>&) {
             Playable* mixer = NewGeneric();
             Playable* a = NewGeneric();
             Playable* b = NewGeneric();
             Playable::Connect(a, mixer, 0, -1);
             Playable::Connect(b, mixer, 0, -1);
             mixer->SetInputWeight(1, 0.5f);
             // Port 5 is outside the two inputs, so the call only logs its error and input 1 still
             // holds b.
             Playable::Disconnect(mixer, 5);
             EXPECT_EQ(mixer->GetInput(1), b);
             Playable::Disconnect(mixer, 1);
             EXPECT_EQ(mixer->GetInputCount(), 2);
             EXPECT_EQ(mixer->GetInput(1), nullptr);
             EXPECT_FLOAT_EQ(mixer->GetInputWeight(1), 0.5f);
             EXPECT_EQ(b->GetOutput(0), nullptr);
             GetDirectorManager().DestroyPlayable(mixer);
             // After the disconnect mixer no longer reaches b, so b is destroyed separately, while
             // a goes with mixer.
             GetDirectorManager().DestroyPlayable(b);
         }},
        {"negative weights are refused; weights past the end read -1",
         [](std::vector<std::string>&) {
             Playable* mixer = NewGeneric();
             Playable::Connect(nullptr, mixer, 0, -1);
             mixer->SetInputWeight(0, 0.75f);
             mixer->SetInputWeight(0, -0.5f);
             EXPECT_FLOAT_EQ(mixer->GetInputWeight(0), 0.75f);
             // Writes to ports -1 and 1 of a node with one input are dropped without a log entry.
             // Since negative weights are refused, a reading of -1 can only mean that the port
             // does not exist.
             mixer->SetInputWeight(-1, 0.1f);
             mixer->SetInputWeight(1, 0.1f);
             EXPECT_FLOAT_EQ(mixer->GetInputWeight(1), -1.0f);
             EXPECT_FLOAT_EQ(mixer->GetInputWeight(-1), -1.0f);
             GetDirectorManager().DestroyPlayable(mixer);
         }},
        {"a connection that would close a cycle is refused",
         [](std::vector<std::string>&) {
             Playable* top = NewGeneric();
             Playable* middle = NewGeneric();
             Playable* bottom = NewGeneric();
             Playable::Connect(middle, top, 0, -1);
             Playable::Connect(bottom, middle, 0, -1);
             // Here bottom feeds middle and middle feeds top, so top feeding bottom would close
             // the loop. A node feeding itself counts as a cycle too, and each refusal logs its
             // own message.
             EXPECT_FALSE(Playable::Connect(top, bottom, 0, -1));
             EXPECT_FALSE(Playable::Connect(top, top, 0, -1));
             EXPECT_EQ(top->GetOutput(0), nullptr);
             EXPECT_EQ(bottom->GetInputCount(), 0);
             GetDirectorManager().DestroyPlayable(top);
         }},
    };
    // Entry i belongs to kCases[i], so a case added or moved there needs the same change here. The
    // texts are compared exactly, so rewording a logged message means changing it here as well.
    static const std::vector<std::string> kErrors[] = {
        {},
        {"attempting to explicitely set an output connection to a non-existing port"},
        {"Cannot connect output 0, it is already connected, the tree topology will be invalid. Disconnect it first"},
        {},
        {},
        {"Attempt to disconnect invalid input (5)"},
        {},
        {"Cannot connect a playable to a node it already feeds, the graph would contain a cycle",
         "Cannot connect a playable to a node it already feeds, the graph would contain a cycle"},
    };
    static_assert(sizeof(kCases) / sizeof(kCases[0]) == sizeof(kErrors) / sizeof(kErrors[0]), "one error list a case");
    for (size_t i = 0; i < sizeof(kCases) / sizeof(kCases[0]); ++i)
    {
        SCOPED_TRACE(kCases[i].name);
        std::vector<std::string> none;
        // A new recorder for each case keeps the errors of one case out of the next one's list.
        LogEntryRecorder log;
        kCases[i].run(none);
        EXPECT_EQ(Errors(log), kErrors[i]);
        // Destroyed nodes stay in the live count until this drain. A count above 0 afterwards
        // means the traced case left a node undestroyed.
        GetDirectorManager().FreeDeadPlayables();
        EXPECT_EQ(GetDirectorManager().GetLivePlayableCount(), 0);
    }
}

// Disconnecting a delete-on-disconnect input destroys its subtree: every handle of it fails, the
// nodes are freed at the next drain, and their handle nodes serve new playables under new versions.
TEST_F(PlayableGraph, DeleteOnDisconnectDestroysTheSubtreeAndItsHandles)
{
    Playable* root = NewGeneric();
    Playable* branch = NewGeneric();
    Playable* leaf = NewGeneric();
    Playable::Connect(branch, root, 0, -1);
    Playable::Connect(leaf, branch, 0, -1);
    // Only branch carries the flag; leaf is destroyed because it feeds branch.
    branch->SetDeleteOnDisconnect(true);
    // The handles are taken while the nodes are alive, because the nodes themselves must not be
    // touched after the drain.
    const PlayableHandle hBranch = branch->GetHandle(), hLeaf = leaf->GetHandle(), hRoot = root->GetHandle();
    EXPECT_TRUE(Playable::IsValid(hBranch));
    Playable::Disconnect(root, 0);
    EXPECT_FALSE(Playable::IsValid(hBranch));
    EXPECT_FALSE(Playable::IsValid(hLeaf));
    EXPECT_TRUE(Playable::IsValid(hRoot));
    EXPECT_EQ(Playable::FromHandle(hLeaf), nullptr);
    // The slot itself survives the disconnect, so root still counts one input.
    EXPECT_EQ(root->GetInputCount(), 1);
    EXPECT_EQ(GetDirectorManager().GetLivePlayableCount(), 3);  // freed at the drain, not before
    GetDirectorManager().FreeDeadPlayables();
    EXPECT_EQ(GetDirectorManager().GetLivePlayableCount(), 1);
    // The stock hands the freed nodes out again under their raised versions.
    Playable* again = NewGeneric();
    const PlayableHandle hAgain = again->GetHandle();
    // Either freed handle node may be handed out first, so the test accepts both and compares with
    // the version of the one it got.
    EXPECT_TRUE(hAgain.node == hLeaf.node || hAgain.node == hBranch.node);
    EXPECT_EQ(hAgain.version, (hAgain.node == hLeaf.node ? hLeaf.version : hBranch.version) + 1);
    // When the old and new handles share a node, only the version tells them apart, so the old one
    // must fail even though its node is in use again.
    EXPECT_FALSE(Playable::IsValid(hLeaf) && hAgain.node == hLeaf.node);
    EXPECT_EQ(hRoot.version, 11);
    GetDirectorManager().DestroyPlayable(again);
    GetDirectorManager().DestroyPlayable(root);
}

// Destroying a node that feeds another clears that input (weight kept): no walk reaches it.
TEST_F(PlayableGraph, DestroyingAFeedingNodeClearsTheSlotItFed)
{
    Playable* mixer = NewGeneric();
    Playable* input = NewGeneric();
    Playable::Connect(input, mixer, 0, -1);
    mixer->SetInputWeight(0, 0.5f);
    GetDirectorManager().DestroyPlayable(input);
    // Checked before the drain: the slot is cleared by DestroyPlayable itself, so no walk in
    // between can follow it to the destroyed node.
    EXPECT_EQ(mixer->GetInput(0), nullptr);
    EXPECT_FLOAT_EQ(mixer->GetInputWeight(0), 0.5f);
    GetDirectorManager().FreeDeadPlayables();
    int visited = 0;
    PlayableWalkState walk;
    // The callback cannot capture, so it counts through the data pointer that WalkGraph hands back
    // as its first argument.
    Playable::WalkGraph([](void* n, Playable*, Playable*, intptr_t, intptr_t, intptr_t) { ++*static_cast<int*>(n); }, walk,
                        &visited, mixer, 0, 0, 0);
    // Only mixer is visited, and its single empty input leaves the hash at 0.
    EXPECT_EQ(visited, 1);
    EXPECT_EQ(walk.hash, 0u);
    GetDirectorManager().DestroyPlayable(mixer);
}

// Blocks are reused; a class that ran dry doubles its stock at the next prewarm.
TEST_F(PlayableGraph, PoolsReuseBlocksAndPrewarmAfterGrowing)
{
    DirectorManager& d = GetDirectorManager();
    d.Prewarm();
    Playable* a = NewGeneric();
    Playable* b = NewGeneric();
    EXPECT_EQ(d.GetCreatedBlocks(0), 2);
    // The two nodes took class 0 past its prewarmed stock, which raises the flag. The next Prewarm
    // doubles the 2 created blocks to 4 and lowers the flag, leaving 2 in use and 2 free.
    EXPECT_TRUE(d.GetGrew());
    d.Prewarm();
    EXPECT_FALSE(d.GetGrew());
    EXPECT_EQ(d.GetCreatedBlocks(0), 4);
    EXPECT_EQ(d.GetBlocksInUse(0), 2);
    d.DestroyPlayable(a);
    d.DestroyPlayable(b);
    d.FreeDeadPlayables();
    EXPECT_EQ(d.GetBlocksInUse(0), 0);
    // No drain runs inside the loop, so all four nodes are still counted as live at its end. Four
    // blocks are enough for them, so the created count must not move.
    for (int i = 0; i < 4; ++i)
        d.DestroyPlayable(NewGeneric());  // the four free blocks serve them
    EXPECT_FALSE(d.GetGrew());
    EXPECT_EQ(d.GetCreatedBlocks(0), 4);
    d.FreeDeadPlayables();
}

// The node and parent of each visit, kept in walk order so that a test can check the order as
// well.
struct Visit
{
    std::vector<std::pair<Playable*, Playable*>> visits;
};

// Has the signature WalkGraph calls; data must point to a Visit, and the three integer arguments
// are ignored.
void RecordVisit(void* data, Playable* node, Playable* parent, intptr_t, intptr_t, intptr_t)
{
    static_cast<Visit*>(data)->visits.push_back({node, parent});
}

// Returns what the hash script prints, without its line end. If the pipe cannot be opened the
// result is empty, which matches no printed hash, so the comparison fails. The shell splits the
// arguments at spaces: callers pass one argument for each node, made of digits and commas.
std::string RunPython(const std::string& arguments)
{
    const std::string command = std::string(QORVA_PYTHON3) + " " + QORVA_TOPOLOGY_HASH_SCRIPT + " " + arguments;
    FILE* pipe = popen(command.c_str(), "r");
    std::string out;
    char buffer[256];
    // Output longer than the buffer arrives in pieces, which are joined here.
    while (pipe != nullptr && fgets(buffer, sizeof(buffer), pipe) != nullptr)
        out += buffer;
    if (pipe != nullptr)
        pclose(pipe);
    // The hash is compared as text, so a trailing line end would make equal values differ.
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

// The walk over a recorded graph: the hash equals the Python computation over the same pointers;
// a playing input of weight 0 is hashed, walked only when following playing nodes, never visited.
TEST_F(PlayableGraph, WalkHashesEveryReachedInputAndVisitsOnlyWeightedOnes)
{
    Playable* root = NewGeneric();
    Playable* a = NewGeneric();
    Playable* silent = NewGeneric();
    Playable* below = NewGeneric();
    Playable::Connect(a, root, 0, -1);
    // Leaves slot 1 of root empty between a in slot 0 and silent in slot 2, so the hash must also
    // account for a missing input.
    Playable::Connect(nullptr, root, 0, -1);
    Playable::Connect(silent, root, 0, -1);
    Playable::Connect(below, silent, 0, -1);
    root->SetInputWeight(2, 0.0f);

    // The Python script gets per reached node its input pointers ("0" for none), in walk order.
    auto ptr = [](const Playable* p) { return std::to_string(uint64_t(reinterpret_cast<uintptr_t>(p))); };
    // With a at address 16, silent at 32 and below at 48, root gives "16,0,32" and silent gives
    // "48".
    const std::string rootInputs = ptr(a) + "," + "0" + "," + ptr(silent);
    const std::string silentInputs = ptr(below);
    for (bool follow : {false, true})
    {
        SCOPED_TRACE(follow ? "following playing nodes" : "by weight only");
        Visit visit;
        PlayableWalkState walk;
        walk.followPlaying = follow;
        Playable::WalkGraph(RecordVisit, walk, &visit, root, 0, 0, 0);
        // The hash depends on node addresses, which can change from run to run, so the expected
        // value is computed anew. Following playing nodes also enters silent and adds its inputs
        // as a second argument; a and below have no inputs and add none.
        const std::string expected = RunPython(follow ? rootInputs + " " + silentInputs : rootInputs);
        char text[32];
        std::snprintf(text, sizeof(text), "%llu", (unsigned long long)walk.hash);
        EXPECT_EQ(std::string(text), expected);
        // Both rounds visit the same two nodes: root without a parent, then a under root. Entering
        // silent changes the hash but not the visits.
        ASSERT_EQ(visit.visits.size(), 2u);
        EXPECT_EQ(visit.visits[0].first, root);
        EXPECT_EQ(visit.visits[0].second, nullptr);
        EXPECT_EQ(visit.visits[1].first, a);
        EXPECT_EQ(visit.visits[1].second, root);
        EXPECT_FALSE(walk.threadSafe) << "unresolved nodes are not thread-safe";
    }
    // A paused input of weight 0 is not walked even when following playing nodes.
    silent->SetPlayState(0);
    PlayableWalkState paused;
    paused.followPlaying = true;
    Visit none;
    Playable::WalkGraph(RecordVisit, paused, &none, root, 0, 0, 0);
    // The pointer to silent is still hashed as an input of root, but below no longer counts
    // because silent is not entered.
    EXPECT_EQ(std::to_string(paused.hash), RunPython(rootInputs));
    GetDirectorManager().DestroyPlayable(root);
}

// A graph of nodes that all say they are thread-safe walks as thread-safe; one that is not clears it.
TEST_F(PlayableGraph, TheWalkReportsWhetherEveryReachedNodeIsThreadSafe)
{
    // The nodes keep a pointer to this vector, so they need one even though this test reads no
    // calls from it.
    std::vector<PlayableCall> calls;
    Playable* root = QORVA_NEW(RecordingPlayable, kMemDirector)(1, &calls, true);
    Playable* safe = QORVA_NEW(RecordingPlayable, kMemDirector)(2, &calls, true);
    Playable* unsafeZero = QORVA_NEW(RecordingPlayable, kMemDirector)(3, &calls, false);
    Playable::Connect(safe, root, 0, -1);
    PlayableWalkState walk;
    Visit visit;
    Playable::WalkGraph(RecordVisit, walk, &visit, root, 0, 0, 0);
    EXPECT_TRUE(walk.threadSafe);
    // This input becomes slot 1, and its weight is set to 0 so that it is reached without being
    // visited.
    Playable::Connect(unsafeZero, root, 0, -1);
    root->SetInputWeight(1, 0.0f);
    // The same walk state goes in again with threadSafe still true from the first walk, so the
    // second walk itself has to clear it.
    walk.followPlaying = true;
    Playable::WalkGraph(RecordVisit, walk, &visit, root, 0, 0, 0);
    EXPECT_FALSE(walk.threadSafe) << "every reached node counts, whatever its weight";
    GetDirectorManager().DestroyPlayable(root);
}
}  // namespace
