// Network views on two managers talking over the loopback: the view lists and the lookup by id, the
// first full state and the deltas after it, the unreliable full mode, states that arrive too early,
// scope, groups, and the serialisers of bodies and animations through stand-ins of their modules.

#include "Networking/Tests/NetworkingTestSupport.h"

#include "GameManagers/GameObjectUtility.h"
#include "Networking/BitstreamPacker.h"
#include "Networking/NetworkView.h"
#include "Objects/Modules/ModuleInterfaces.h"
#include "Objects/Transform/Transform.h"
#include "Physics/Rigidbody.h"

#include <cmath>
#include <cstring>
#include <limits>

// A stand-in body under the Rigidbody class id: the physics module is not part of this program.
class NetworkingStandInBody : public Qorva::Component
{
    // Shares the class id of the real Rigidbody, so only one of the two can be registered in a
    // program. The cases that need a body look the id up before they register this class.
    DECLARE_OBJECT_CLASS_ID(NetworkingStandInBody, kClassIDRigidbody, Qorva::Component)
public:
    NetworkingStandInBody(MemLabelIdentifier label, ObjectCreationMode mode) : Qorva::Component(label, mode) {}
    template<class TransferFunction> void Transfer(TransferFunction& transfer) { Super::Transfer(transfer); }
};
IMPLEMENT_OBJECT_CLASS(NetworkingStandInBody, "Rigidbody", false, true)

namespace
{

// Keeps one body state: what a body's getter answers and its setter received.
class StateKeepingPhysics : public IPhysics
{
public:
    RigidbodyState state = {};
    // Counts the setter's calls, so that a refused state (0 calls) can be told from one that was
    // applied with equal values.
    int sets = 0;
    void SetRigidbodyState(Rigidbody&, const RigidbodyState& s) override
    {
        state = s;
        ++sets;
    }
    void GetRigidbodyState(Rigidbody&, RigidbodyState& s) override { s = state; }
    Vector3f GetRigidbodyVelocity(Rigidbody&) override { return state.velocity; }
    Vector3f GetGravity() override { return Vector3f(0, -9.81f, 0); }
    // From here on the overrides only complete the interface: they do nothing, or answer null or
    // 0.
    void SetCapsuleHeight(Object&, float) override {}
    MonoObject* CreateScriptCollision(CollisionReport&) override { return nullptr; }
    int GetFirstReference(Object&) override { return 0; }
    int GetMeshColliderMesh(MeshCollider&) override { return 0; }
    void* CreateKitMesh(Mesh&, bool, const Matrix4x4f&, int) override { return nullptr; }
    void CookMesh(Mesh&, bool, bool, dynamic_array<uint8_t>&) override {}
    void SetClothSkinnedData(Cloth&, const Vector3f*, const Vector3f*, const void*, size_t, bool) override {}
    void ReleaseKitObject(void*) override {}
    void* CreateHeightField(const void*) override { return nullptr; }
    void ReleaseTriangleMesh(void*) override {}
    void ReleaseConvexMesh(void*) override {}
    void* CreateKitMeshFromCookedData(bool, const void*, size_t) override { return nullptr; }
    void FreeMemory(void*) override {}
};

// Two animation states per animation, kept here.
class StandInAnimations : public AnimationStateNetworkProvider
{
public:
    // Each record is enabled, weight and time. The two differ in every field, so values landing in
    // the wrong record would show. The loops below do not check count, so it must not exceed the 2
    // that GetStateCount answers.
    AnimationStateNetworkRecord states[2] = {{true, 0.5f, 1.25f}, {false, 0.0f, 3.0f}};
    int GetStateCount(Object&) override { return 2; }
    void GetStates(Object&, AnimationStateNetworkRecord* records, int count) override
    {
        for (int i = 0; i < count; ++i)
            records[i] = states[i];
    }
    void SetStates(Object&, const AnimationStateNetworkRecord* records, int count) override
    {
        for (int i = 0; i < count; ++i)
            states[i] = records[i];
    }
};

class NetworkViewTest : public NetworkPeersTest
{
protected:
    // Runs after the test body, whose Side objects are locals and already gone, so the views
    // destroyed here outlive their managers. A test that destroys an object itself must also take
    // it out of m_Objects, or it would be destroyed a second time here.
    void TearDown() override
    {
        for (GameObject* object : m_Objects)
            DestroyObjectHighLevel(object, true);
        m_Objects.clear();
        NetworkPeersTest::TearDown();
    }

    // A game object with a view observing its transform, joined to the side's manager.
    NetworkView& MakeView(Side& side, const char* name, Vector3f position = Vector3f(0, 0, 0))
    {
        // The side must be in use before the object is created: CreateGameObject is given no
        // manager, so the new view joins the one selected here.
        side.Use();
        GameObject& object = CreateGameObject(name, "Transform", "NetworkView", nullptr);
        m_Objects.push_back(&object);
        object.QueryComponentTransform()->SetLocalPosition(position);
        NetworkView* view = static_cast<NetworkView*>(object.QueryComponentImplementation(kClassIDNetworkView));
        EXPECT_NE(view, nullptr);
        return *view;
    }

    // One send pass of a side, then frames until the other side has nothing more to take.
    void SendPass(Side& from, std::vector<Side*> all)
    {
        from.Use();
        from->SendViewStates();
        // The condition never holds, so it cannot end the wait early. That matters where a case
        // expects no message: an unwanted one gets time to arrive and be counted.
        Frames(all, [] { return false; }, 30);
    }

    // A server and its client, each with a view observing a transform; both views carry the same
    // id of the server's.
    struct Pair
    {
        NetworkView* source;
        NetworkView* copy;
        NetworkViewID id;
    };
    // Mode 1 sends one full state and then deltas, mode 2 sends the full state each time, and 0
    // turns synchronisation off. The client has to be joined before the views are made. The id
    // comes from the server's allocator and the client's view only takes it over, so both machines
    // see the server as the owner.
    Pair StartPair(Side& server, Side& client, Vector3f position, int mode = 1)
    {
        EXPECT_EQ(server->InitializeServer(4, 0, false), kNetworkNoError);
        Join(server, client);
        Pair pair{&MakeView(server, "source", position), &MakeView(client, "copy"), NetworkViewID()};
        pair.source->SetStateSynchronization(mode);
        pair.copy->SetStateSynchronization(mode);
        server.Use();
        pair.id = server->AllocateViewID();
        pair.source->SetViewID(pair.id);
        client.Use();
        pair.copy->SetViewID(pair.id);
        return pair;
    }

    // The objects made by MakeView, for TearDown to destroy.
    std::vector<GameObject*> m_Objects;
};

Vector3f PositionOf(NetworkView& view) { return view.GetGameObject().QueryComponentTransform()->GetLocalPosition(); }
}  // namespace

// The counts add up over the whole test, because the log is not cleared between passes. A pass
// that sends nothing therefore shows as a count that stays where it was.
TEST_F(NetworkViewTest, ANewPlayerGetsOneFullStateThenOnlyChangesBeyondTheTolerance)
{
    Side server(0), client(1);
    const Pair pair = StartPair(server, client, Vector3f(1, 2, 3));
    NetworkView &source = *pair.source, &copy = *pair.copy;
    const NetworkViewID id = pair.id;
    EXPECT_EQ(copy.GetOwnerAddress(), SystemAddress()) << "a client does not know other machines' addresses";
    server.Use();
    EXPECT_EQ(source.GetOwnerAddress(), server->GetOwnAddress());
    EXPECT_EQ(server->FindNetworkView(id), &source);

    SendPass(server, {&server, &client});
    EXPECT_EQ(Count("Sending generic initial state update, broadcast on, view ID '" + std::string(id.ToString().c_str()) + "'"), 1);
    EXPECT_EQ(Count("Received state update for view ID " + std::string(id.ToString().c_str())), 1);
    EXPECT_TRUE(copy.HasReceivedInitialState());
    EXPECT_EQ(PositionOf(copy), Vector3f(1, 2, 3));

    // Nothing changed, or less than the tolerance: no message.
    SendPass(server, {&server, &client});
    // Moves x by about 0.000001, which is under the tolerance and must not cause a delta.
    source.GetGameObject().QueryComponentTransform()->SetLocalPosition(Vector3f(1.000001f, 2, 3));
    SendPass(server, {&server, &client});
    // This text does not match the first message, whose line reads "generic initial state update",
    // so 0 here means no later update was sent.
    EXPECT_EQ(Count("Sending generic state update"), 0);
    EXPECT_EQ(Count("Received state update for view ID"), 1);

    // A change beyond it: one delta, applied.
    source.GetGameObject().QueryComponentTransform()->SetLocalPosition(Vector3f(4, 5, 6));
    SendPass(server, {&server, &client});
    EXPECT_EQ(Count("Sending generic state update, broadcast on"), 1);
    EXPECT_EQ(Count("Received state update for view ID"), 2);
    EXPECT_EQ(PositionOf(copy), Vector3f(4, 5, 6));
    EXPECT_EQ(Count("Sending generic initial state update"), 1) << "the full state went once";
}

TEST_F(NetworkViewTest, UnreliableViewsSendTheFullStateEveryTime)
{
    Side server(0), client(1);
    const Pair pair = StartPair(server, client, Vector3f(7, 8, 9), 2);
    NetworkView& copy = *pair.copy;
    // Three passes with no change in between: the first is logged as the initial state and the
    // other two as plain updates, which makes three received.
    for (int pass = 0; pass < 3; ++pass)
        SendPass(server, {&server, &client});
    EXPECT_EQ(Count("Sending generic initial state update"), 1);
    EXPECT_EQ(Count("Sending generic state update, broadcast on"), 2) << "unchanged, and still sent";
    EXPECT_EQ(Count("Received state update for view ID"), 3);
    EXPECT_EQ(PositionOf(copy), Vector3f(7, 8, 9));
}

TEST_F(NetworkViewTest, AStateBeforeTheFirstFullOneIsIgnoredOnlyWhenDeltaCompressed)
{
    for (int mode : {1, 2})
    {
        SCOPED_TRACE(mode);
        // Each round counts from an empty log. Without this, the line ignored in the mode 1 round
        // would be counted again in the mode 2 round.
        gLog.clear();
        Side server(0), client(1);
        ASSERT_EQ(server->InitializeServer(4, 0, false), kNetworkNoError);
        Join(server, client);
        NetworkView& copy = MakeView(client, "copy");
        copy.SetStateSynchronization(mode);
        server.Use();
        const NetworkViewID id = server->AllocateViewID();
        client.Use();
        copy.SetViewID(id);
        // A full transform (no reference) as a mode-2 update carries it.
        BitStream message;
        // The message is built by hand in the order the receiver reads it: the timestamp id, the
        // time as two 32-bit words, the message type, the view id, then the values.
        message.Write(uint8_t(ID_TIMESTAMP));
        message.Write(uint32_t(0));
        message.Write(uint32_t(gNow));
        message.Write(uint8_t(kMsgStateUpdate));
        id.Write(message);
        // Ten floats: position (3, 2, 1), rotation (0, 0, 0, 1) and scale (1, 1, 1).
        for (float value : {3.0f, 2.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f})
            message.Write(value);
        const SystemAddress clientAddress = server->GetPlayerTable()[0].address;
        // Goes out through the raw peer instead of SendViewStates. The server has no view with
        // this id, so no initial state was sent before it, which is the situation under test.
        ASSERT_TRUE(server->GetPeer()->Send(&message, HIGH_PRIORITY, RELIABLE_ORDERED, 0, clientAddress, false));
        Frames({&server, &client}, [] { return false; }, 30);
        const int ignored = Count("Received state update for view ID " + std::string(id.ToString().c_str()) +
                                  " but no initial state has ever been sent. Ignoring message.");
        // Mode 1 drops the update, since a delta needs a full state to build on, and the copy
        // stays at the origin. Mode 2 carries whole states, so this one is applied although it is
        // the first.
        EXPECT_EQ(ignored, mode == 1 ? 1 : 0);
        EXPECT_EQ(PositionOf(copy), mode == 1 ? Vector3f(0, 0, 0) : Vector3f(3, 2, 1));
        // The view goes while its own side still exists, and before the next round makes another.
        // The list is emptied with it so that TearDown does not destroy the object again.
        DestroyObjectHighLevel(&copy.GetGameObject(), true);
        m_Objects.clear();
    }
}

TEST_F(NetworkViewTest, ScopeKeepsAPlayerOutAndUnknownPlayersAreRefused)
{
    Side server(0), client(1);
    const Pair pair = StartPair(server, client, Vector3f(1, 1, 1));
    NetworkView &source = *pair.source, &copy = *pair.copy;
    const NetworkViewID id = pair.id;
    server.Use();
    // Scope slots and player indices are different numbers: the only client is player 1 but has
    // slot 0. GetScopeSlot takes the slot, SetScope the player index.
    EXPECT_TRUE(source.GetScopeSlot(0)) << "the player's slot is in scope";
    EXPECT_TRUE(source.GetScopeSlot(5)) << "a slot never seen before is in scope";
    EXPECT_TRUE(source.SetScope(1, false));
    // No player 7 is connected, so the call answers false and logs the index, even though it asks
    // for the default, in scope.
    EXPECT_FALSE(source.SetScope(7, true));
    EXPECT_EQ(Count("Player index 7 not found when setting scope in network view " + std::string(id.ToString().c_str())), 1);
    SendPass(server, {&server, &client});
    EXPECT_EQ(Count("Received state update"), 0);
    EXPECT_FALSE(copy.HasReceivedInitialState());
    // Back in scope: the first state is the full one.
    server.Use();
    // The pass made out of scope must not have marked the player as served. Otherwise this one
    // would send a delta, or nothing, to a copy that never had a full state.
    EXPECT_TRUE(source.SetScope(1, true));
    SendPass(server, {&server, &client});
    EXPECT_EQ(Count("Sending generic initial state update"), 1);
    EXPECT_EQ(PositionOf(copy), Vector3f(1, 1, 1));
    // A disabled sending group sends nothing.
    server.Use();
    // The move to (2, 2, 2) happens while group 5 is disabled. It must not be recorded as sent,
    // because the pass after enabling the group again has to deliver it without a further change.
    source.SetGroup(5);
    server->SetSendingEnabled(5, false);
    source.GetGameObject().QueryComponentTransform()->SetLocalPosition(Vector3f(2, 2, 2));
    SendPass(server, {&server, &client});
    EXPECT_EQ(PositionOf(copy), Vector3f(1, 1, 1));
    server->SetSendingEnabled(5, true);
    SendPass(server, {&server, &client});
    EXPECT_EQ(PositionOf(copy), Vector3f(2, 2, 2));
}

TEST_F(NetworkViewTest, AClientSendsTheViewsItOwnsToTheServerOnly)
{
    Side server(0), client(1);
    ASSERT_EQ(server->InitializeServer(4, 0, false), kNetworkNoError);
    Join(server, client);
    NetworkView& mine = MakeView(client, "mine", Vector3f(5, 0, 0));
    NetworkView& theirs = MakeView(server, "theirs");
    NetworkView& notMine = MakeView(client, "not mine", Vector3f(9, 9, 9));
    client.Use();
    // Allocated on the client, so the id lies in one of the client's batches. That alone makes the
    // client its owner, on both machines.
    const NetworkViewID id = client->AllocateViewID();
    mine.SetViewID(id);
    notMine.SetViewID(NetworkViewID::MakeAllocatedID(2));  // the server's
    EXPECT_EQ(mine.GetOwnerAddress(), client->GetOwnAddress());
    server.Use();
    theirs.SetViewID(id);
    EXPECT_EQ(theirs.GetOwnerAddress(), server->GetPlayerAddress(1)) << "the server knows the owner's address";
    SendPass(client, {&server, &client});
    // The view at (9, 9, 9) has the initial state still to send as well, so a count of 1 shows
    // that ownership held it back. The client's message is logged with broadcast off, the server's
    // with broadcast on.
    EXPECT_EQ(Count("Sending generic initial state update, broadcast off"), 1) << "only the owned view";
    EXPECT_EQ(PositionOf(theirs), Vector3f(5, 0, 0));
    // The server does not send a view back to its owner.
    SendPass(server, {&server, &client});
    EXPECT_EQ(Count("Sending generic initial state update"), 1);
}

TEST_F(NetworkViewTest, TheLookupSearchesEnabledViewsSynchronisedFirst)
{
    Side server(0);
    ASSERT_EQ(server->InitializeServer(4, 0, false), kNetworkNoError);
    NetworkView& other = MakeView(server, "other");
    NetworkView& synchronised = MakeView(server, "synchronised");
    const NetworkViewID id = NetworkViewID::MakeAllocatedID(7);
    server.Use();
    // A view is put on the synchronised or the other list when it is enabled. Changing the mode
    // between disabling and enabling is what moves this one to the other list.
    other.SetEnabled(false);
    other.SetStateSynchronization(0);
    other.SetEnabled(true);
    other.SetViewID(id);
    synchronised.SetViewID(id);
    // Both views carry id 7 and the other one was made first, so the list decides here and not the
    // order of creation.
    EXPECT_EQ(server->FindNetworkView(id), &synchronised);
    synchronised.SetEnabled(false);
    EXPECT_EQ(server->FindNetworkView(id), &other);
    other.SetEnabled(false);
    // With both views disabled the lookup answers null and logs the id. The two lookups before it
    // found a view and logged nothing, hence the count of 1.
    EXPECT_EQ(server->FindNetworkView(id), nullptr);
    EXPECT_EQ(Count("View ID " + std::string(id.ToString().c_str()) + " not found during lookup. Strange behaviour may occur"), 1);

    // Scene ids: a duplicate or a run-time id is renumbered after the highest scene id.
    other.SetEnabled(true);
    other.SetViewID(NetworkViewID::MakeSceneID(2));
    synchronised.SetEnabled(true);
    synchronised.SetViewID(NetworkViewID::MakeSceneID(1));
    NetworkView& third = MakeView(server, "third");
    // Id 2 is already taken by the view "other" and is the highest scene id in use, so the third
    // view gets 3. Id 9 below is free and is kept, although that leaves a gap.
    EXPECT_EQ(server->ValidateSceneViewID(third, NetworkViewID::MakeSceneID(2)), NetworkViewID::MakeSceneID(3));
    EXPECT_EQ(Count("Fixing invalid scene view ID " + std::string(NetworkViewID::MakeSceneID(2).ToString().c_str())), 1);
    EXPECT_EQ(server->ValidateSceneViewID(third, NetworkViewID::MakeSceneID(9)), NetworkViewID::MakeSceneID(9));

    // Groups 0 to 31 only.
    for (int bad : {32, -1})
    {
        // A refused group leaves the old value, here 0, and logs one line per call.
        third.SetGroup(bad);
        EXPECT_EQ(third.GetGroup(), 0);
    }
    EXPECT_EQ(Count("Groups must be between 0 and 31."), 2);
    third.SetGroup(31);
    EXPECT_EQ(third.GetGroup(), 31);
}

TEST_F(NetworkViewTest, ASynchronisationChangeTakesEffectWhenTheViewIsEnabledAgain)
{
    Side server(0), client(1);
    const Pair pair = StartPair(server, client, Vector3f(1, 0, 0));
    NetworkView& source = *pair.source;
    server.Use();
    // The view is enabled at this point, so the new mode is stored but the view stays on the list
    // it joined, and the next pass still sends its first state.
    source.SetStateSynchronization(0);
    SendPass(server, {&server, &client});
    EXPECT_EQ(Count("Sending generic initial state update"), 1) << "still on the synchronised list";
    server.Use();
    source.SetEnabled(false);
    source.SetEnabled(true);
    // Moves the object so that a view still synchronised would have a delta to send. The shorter
    // text counted below matches initial and later updates alike, so a total of 1 rules out both.
    source.GetGameObject().QueryComponentTransform()->SetLocalPosition(Vector3f(2, 0, 0));
    SendPass(server, {&server, &client});
    EXPECT_EQ(Count("Sending generic"), 1) << "off once enabled again";
    server.Use();
    EXPECT_EQ(server->FindNetworkView(pair.id), &source) << "found on the other list";
}

TEST_F(NetworkViewTest, AReusedScopeSlotGetsTheFullStateAgain)
{
    Side server(0), first(1), second(1);
    ASSERT_EQ(server->InitializeServer(8, 0, false), kNetworkNoError);
    NetworkView& source = MakeView(server, "source", Vector3f(1, 0, 0));
    server.Use();
    source.SetViewID(server->AllocateViewID());
    Join(server, first);
    SendPass(server, {&server, &first});
    EXPECT_EQ(Count("Sending generic initial state update"), 1);
    first->Disconnect(200, true);
    // The server has to notice the departure first. If the second client joined earlier, slot 0
    // would still be taken and the reuse would not happen.
    ASSERT_TRUE(Frames({&server}, [&] { return server->GetConnectionCount() == 0; }));
    Join(server, second);
    EXPECT_EQ(server->GetPlayerTable()[0].scopeSlot, 0);
    // The first player's bit was new (grown quietly); the reused slot's bit is cleared with the text.
    EXPECT_EQ(Count("Initial state being sent to index 0"), 1);
    // The source has not changed since the first player got its state. Only the cleared bit of
    // slot 0 makes the view send the full state again, now to the second player.
    SendPass(server, {&server, &second});
    EXPECT_EQ(Count("Sending generic initial state update"), 2);

    // Slots beyond every view's bits: each view hears of the new slot, in scope.
    server.Use();
    // The second client holds slot 0, so three calls hand out 1, 2 and 3 in order. There is one
    // view, so the new slot is announced once.
    for (int slot = 1; slot < 4; ++slot)
        EXPECT_EQ(server->AllocateScopeSlot(), slot);
    EXPECT_EQ(Count("New scope index 3 is now in scope for"), 1);
    EXPECT_TRUE(source.GetScopeSlot(3));
}

TEST(NetworkViewSerialisers, BodiesAndAnimationsTravelThroughTheirModules)
{
    // The registration lasts for the whole process and two cases need it. Whichever runs first
    // registers the class, so neither depends on the order or on the other being run.
    if (!Object::ClassIDToRTTI(kClassIDRigidbody))
        NetworkingStandInBody::RegisterClassA();
    StateKeepingPhysics physics;
    // The module pointer is global and points at a local, so it is set back to null before the
    // function ends.
    SetIPhysics(&physics);
    physics.state = {Vector3f(1, 2, 3), Quaternionf(0, 0, 0, 1), Vector3f(4, 5, 6), Vector3f(7, 8, 9)};
    NetworkingStandInBody* body = NewObject<NetworkingStandInBody>();
    BitStream stream;
    dynamic_array<uint8_t> state;
    {
        // The writer gets a buffer for the state it sends and no earlier state to compare with, so
        // the values go out in full. The last argument is false for writing and true for reading.
        BitstreamPacker writer(stream, &state, nullptr, 0, false);
        EXPECT_TRUE(NetworkView::SerializeRigidbodyState(*body, writer));
    }
    // Clears the body's values, so those checked below can only have come from the stream.
    physics.state = {};
    {
        dynamic_array<uint8_t> received;
        BitstreamPacker reader(stream, &received, nullptr, 0, true);
        NetworkView::SerializeRigidbodyState(*body, reader);
        EXPECT_TRUE(reader.IsOk());
    }
    EXPECT_EQ(physics.sets, 1);
    EXPECT_EQ(physics.state.position, Vector3f(1, 2, 3));
    EXPECT_EQ(physics.state.angularVelocity, Vector3f(7, 8, 9));
    // The same state against itself: nothing changed.
    {
        BitStream again;
        dynamic_array<uint8_t> next;
        // The state kept by the first writer is now the reference. Equal values give false, which
        // tells the caller that there is nothing to send.
        BitstreamPacker writer(again, &next, state.data(), int(state.size()), false);
        physics.state = {Vector3f(1, 2, 3), Quaternionf(0, 0, 0, 1), Vector3f(4, 5, 6), Vector3f(7, 8, 9)};
        EXPECT_FALSE(NetworkView::SerializeRigidbodyState(*body, writer));
    }
    SetIPhysics(nullptr);
    {
        BitStream none;
        BitstreamPacker writer(none, false);
        EXPECT_FALSE(NetworkView::SerializeRigidbodyState(*body, writer)) << "no physics module: nothing";
        EXPECT_EQ(none.GetNumberOfBitsUsed(), 0u);
    }

    // Animations: nothing without the provider; with it, every state's enabled, weight and time.
    {
        BitStream none;
        BitstreamPacker writer(none, false);
        EXPECT_FALSE(NetworkView::SerializeAnimationState(*body, writer));
        EXPECT_EQ(none.GetNumberOfBitsUsed(), 0u);
    }
    StandInAnimations animations;
    SetAnimationStateNetworkProvider(&animations);
    BitStream animated;
    {
        BitstreamPacker writer(animated, false);
        EXPECT_TRUE(NetworkView::SerializeAnimationState(*body, writer));
    }
    // Each state takes one bit for enabled and 32 each for weight and time: 2 * 65 = 130 bits. No
    // count travels with them, so both machines must have the same number of states.
    EXPECT_EQ(animated.GetNumberOfBitsUsed(), 2u * (1 + 32 + 32));
    animations.states[0] = {false, 0, 0};
    {
        BitstreamPacker reader(animated, true);
        NetworkView::SerializeAnimationState(*body, reader);
    }
    EXPECT_TRUE(animations.states[0].enabled);
    EXPECT_EQ(animations.states[0].weight, 0.5f);
    EXPECT_EQ(animations.states[0].time, 1.25f);
    SetAnimationStateNetworkProvider(nullptr);
    DestroySingleObject(body);
}

// A received state holding a value that is not finite is not applied, whole: a transform, a body and
// animation states keep what they held, with the full state and with a delta against the last one.
TEST(NetworkViewSerialisers, StatesHoldingValuesThatAreNotFiniteAreNotApplied)
{
    if (!Object::ClassIDToRTTI(kClassIDRigidbody))
        NetworkingStandInBody::RegisterClassA();
    // NaN compares unequal even to itself, so an equality check cannot find it. The checks here
    // use std::isfinite, which rejects both infinities too.
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    GameObject& object = CreateGameObject("Receiver", "Transform", nullptr);
    Transform& transform = *object.QueryComponentTransform();
    transform.SetLocalPosition(Vector3f(1, 2, 3));
    for (const bool delta : {false, true})
    {
        for (const float bad : {nan, inf, -inf})
        {
            SCOPED_TRACE(testing::Message() << (delta ? "delta " : "full ") << bad);
            // The sender's values: a position with one bad component, a plain rotation and scale.
            BitStream stream;
            dynamic_array<uint8_t> sent;
            {
                // With delta on, the packers keep the state they handle but start without a
                // reference, so each of the six rounds carries all ten values.
                BitstreamPacker writer(stream, delta ? &sent : nullptr, nullptr, 0, false);
                // Only y is bad. The position must still be refused as a whole: taking x and z
                // alone would move the object to (4, 2, 6).
                Vector3f position(4, bad, 6), scale(1, 1, 1);
                Quaternionf rotation(0, 0, 0, 1);
                writer.Serialize(position);
                writer.Serialize(rotation);
                writer.Serialize(scale);
            }
            dynamic_array<uint8_t> received;
            BitstreamPacker reader(stream, delta ? &received : nullptr, nullptr, 0, true);
            NetworkView::SerializeTransformState(transform, reader);
            // The stream is well formed and can be read to its end, so IsOk stays true. The bad
            // value is reported separately by ReadNonFinite.
            EXPECT_TRUE(reader.IsOk());
            EXPECT_TRUE(reader.ReadNonFinite());
            EXPECT_EQ(transform.GetLocalPosition(), Vector3f(1, 2, 3));
            // The state kept for the next delta holds only finite values.
            for (size_t at = 0; at + 4 <= received.size(); at += 4)
            {
                float value;
                std::memcpy(&value, received.data() + at, 4);
                EXPECT_TRUE(std::isfinite(value)) << at;
            }
        }
    }
    DestroyObjectHighLevel(&object, true);

    StateKeepingPhysics physics;
    SetIPhysics(&physics);
    NetworkingStandInBody* body = NewObject<NetworkingStandInBody>();
    // One bad component in the rotation is enough to keep position and velocities out too, so the
    // setter must not be called at all.
    physics.state = {Vector3f(1, 2, 3), Quaternionf(0, 0, nan, 1), Vector3f(4, 5, 6), Vector3f(7, 8, 9)};
    BitStream bodyStream;
    {
        BitstreamPacker writer(bodyStream, false);
        NetworkView::SerializeRigidbodyState(*body, writer);
    }
    {
        BitstreamPacker reader(bodyStream, true);
        NetworkView::SerializeRigidbodyState(*body, reader);
        EXPECT_TRUE(reader.ReadNonFinite());
    }
    EXPECT_EQ(physics.sets, 0);
    SetIPhysics(nullptr);

    StandInAnimations animations;
    SetAnimationStateNetworkProvider(&animations);
    animations.states[1].time = inf;
    BitStream animated;
    {
        BitstreamPacker writer(animated, false);
        NetworkView::SerializeAnimationState(*body, writer);
    }
    // The receiver gets values unlike those in the message, so a state that was applied by mistake
    // would show.
    animations.states[0] = {false, 0.25f, 2.0f};
    animations.states[1] = {true, 1.0f, 4.0f};
    {
        BitstreamPacker reader(animated, true);
        NetworkView::SerializeAnimationState(*body, reader);
        EXPECT_TRUE(reader.ReadNonFinite());
    }
    // State 0 is finite in the message (true, 0.5, 1.25) and is still not applied, because the
    // infinite time of state 1 refuses the whole set.
    EXPECT_FALSE(animations.states[0].enabled);
    EXPECT_EQ(animations.states[0].weight, 0.25f);
    EXPECT_EQ(animations.states[1].time, 4.0f);
    SetAnimationStateNetworkProvider(nullptr);
    DestroySingleObject(body);
}

// Through the client's view: the refused update is logged with the view's id, the copy stays put,
// and the next finite update is applied.
TEST_F(NetworkViewTest, AStateUpdateWithAValueThatIsNotFiniteIsRefusedAndLogged)
{
    Side server(0), client(1);
    const Pair pair = StartPair(server, client, Vector3f(1, 2, 3), 2);
    SendPass(server, {&server, &client});
    ASSERT_EQ(PositionOf(*pair.copy), Vector3f(1, 2, 3));
    client.Use();
    gLog.clear();
    // The bad value comes first, so the second round shows that a refusal does not stop later
    // updates.
    for (const float x : {std::numeric_limits<float>::quiet_NaN(), 7.0f})
    {
        BitStream stream;
        {
            BitstreamPacker writer(stream, false);
            Vector3f position(x, 8, 9), scale(1, 1, 1);
            Quaternionf rotation(0, 0, 0, 1);
            writer.Serialize(position);
            writer.Serialize(rotation);
            writer.Serialize(scale);
        }
        const NetworkMessageInfo info = {0.0, 0, pair.id};
        // Calls the view directly, past the network. The stream therefore starts with the values,
        // without the timestamp, type and id that a message carries in front of them.
        pair.copy->OnStateUpdate(stream, info, kMsgStateUpdate);
        EXPECT_EQ(PositionOf(*pair.copy), std::isfinite(x) ? Vector3f(7, 8, 9) : Vector3f(1, 2, 3));
    }
    // Two updates went in and one line came out, so the finite one was not logged as refused.
    EXPECT_EQ(Count("Refused the values of a state update for view ID " + std::string(pair.id.ToString().c_str()) + " that are not finite"), 1);
    EXPECT_EQ(PositionOf(*pair.copy), Vector3f(7, 8, 9));
}
