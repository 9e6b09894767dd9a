// Network instantiation between managers over the loopback: the copy on every machine with the same
// view ids (root first), a prefab named by one of its components, a prefab without views, the
// buffered call for a later client, a receiver that lacks the prefab, the call buffer's removal
// rules, and destruction of one view's object or of all of a player's.

#include "Networking/Tests/NetworkingTestSupport.h"

#include "GameManagers/GameObjectUtility.h"
#include "Networking/NetworkView.h"
#include "Objects/Transform/Transform.h"

#include <limits>

namespace
{
const QorvaGUID kPrefabGUID = [] {
    QorvaGUID guid;
    guid.data[0] = 0x01020304u;
    guid.data[1] = 0x05060708u;
    guid.data[2] = 0x090a0b0cu;
    guid.data[3] = 0x0d0e0f10u;
    return guid;
}();
const QorvaGUID kPlainGUID = [] {
    QorvaGUID guid = kPrefabGUID;
    guid.data[3] = 0xffffffffu;
    return guid;
}();

class NetworkInstantiateTest : public NetworkPeersTest
{
protected:
    void SetUp() override
    {
        NetworkPeersTest::SetUp();
        // The prefab: a root with a view and two children with a view each; a plain one without.
        m_Prefab = &CreateGameObject("Prefab", "Transform", "NetworkView", nullptr);
        for (const char* name : {"First child", "Second child"})
        {
            GameObject& child = CreateGameObject(name, "Transform", "NetworkView", nullptr);
            child.QueryComponentTransform()->SetParent(m_Prefab->QueryComponentTransform());
        }
        m_Plain = &CreateGameObject("Plain", "Transform", nullptr);
    }
    void TearDown() override
    {
        DestroyObjectHighLevel(m_Prefab, true);
        DestroyObjectHighLevel(m_Plain, true);
        NetworkPeersTest::TearDown();
    }

    void KnowPrefabs(Side& side)
    {
        side->GetAssetToPrefab()[kPrefabGUID] = PPtr<GameObject>::FromInstanceID(m_Prefab->GetInstanceID());
        side->GetAssetToPrefab()[kPlainGUID] = PPtr<GameObject>::FromInstanceID(m_Plain->GetInstanceID());
        side->AwakeFromLoad(kDefaultAwakeFromLoad);
    }

    // The ids of a copy's views in the instantiation's order.
    static std::vector<NetworkViewID> ViewIDs(GameObject& root)
    {
        std::vector<NetworkViewID> ids;
        std::vector<GameObject*> order = {&root};
        for (size_t i = 0; i < order.size(); ++i)
        {
            GameObject& object = *order[i];
            ids.push_back(static_cast<NetworkView*>(object.QueryComponentImplementation(kClassIDNetworkView))->GetViewID());
            Transform& transform = *object.QueryComponentTransform();
            for (int c = 0; c < transform.GetChildrenCount(); ++c)
                order.insert(order.begin() + i + 1 + c, transform.GetChild(c).GetGameObjectPtr());
        }
        return ids;
    }

    GameObject* CopyWith(Side& side, const NetworkViewID& id)
    {
        side.Use();
        NetworkView* view = side->FindNetworkView(id);
        return view != nullptr ? &view->GetGameObject() : nullptr;
    }

    GameObject* m_Prefab = nullptr;
    GameObject* m_Plain = nullptr;
};

std::vector<NetworkViewID> Allocated(std::initializer_list<uint32_t> ids)
{
    std::vector<NetworkViewID> out;
    for (uint32_t id : ids)
        out.push_back(NetworkViewID::MakeAllocatedID(id));
    return out;
}
}  // namespace

TEST_F(NetworkInstantiateTest, EveryMachineMakesTheSameCopyWithTheSameIds)
{
    Side server(0), client(1), late(1), stranger(1);
    KnowPrefabs(server);
    KnowPrefabs(client);
    KnowPrefabs(late);
    ASSERT_EQ(server->InitializeServer(4, 0, false), kNetworkNoError);
    Join(server, client);
    server.Use();
    EXPECT_EQ(server->Instantiate(*m_Plain, Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1), 0)->GetClassID(), kClassIDGameObject);
    ASSERT_EQ(server->GetRPCBuffer().size(), 1u);
    EXPECT_EQ(server->GetRPCBuffer()[0].viewID, NetworkViewID::Unassigned()) << "no views: the call's id is unassigned";

    // Root first, then the children in order; the copy stands where it was asked to.
    Object* made = server->Instantiate(*m_Prefab, Vector3f(1, 2, 3), Quaternionf(0, 0, 0, 1), 0);
    ASSERT_NE(made, nullptr);
    ASSERT_EQ(made->GetClassID(), kClassIDGameObject);
    GameObject& serverCopy = static_cast<GameObject&>(*made);
    EXPECT_EQ(std::string(serverCopy.GetName()), "Prefab(Clone)");
    EXPECT_EQ(ViewIDs(serverCopy), Allocated({1, 2, 3}));
    EXPECT_EQ(server->GetRPCBuffer()[1].viewID, NetworkViewID::MakeAllocatedID(1));
    EXPECT_EQ(server->GetRPCBuffer()[1].sender, 0);
    ASSERT_TRUE(Frames({&server, &client}, [&] { return CopyWith(client, NetworkViewID::MakeAllocatedID(1)) != nullptr; }));
    GameObject& clientCopy = *CopyWith(client, NetworkViewID::MakeAllocatedID(1));
    EXPECT_NE(&clientCopy, &serverCopy);
    EXPECT_EQ(ViewIDs(clientCopy), Allocated({1, 2, 3}));
    EXPECT_EQ(clientCopy.QueryComponentTransform()->GetPosition(), Vector3f(1, 2, 3));

    // Named by its second component (the root's view): every machine answers that component's copy.
    server.Use();
    Qorva::Component& rootView = m_Prefab->GetComponentAtIndex(1);
    Object* component = server->Instantiate(rootView, Vector3f(4, 0, 0), Quaternionf(0, 0, 0, 1), 0);
    ASSERT_NE(component, nullptr);
    EXPECT_EQ(component->GetClassID(), kClassIDNetworkView);
    EXPECT_EQ(static_cast<NetworkView*>(component)->GetViewID(), NetworkViewID::MakeAllocatedID(4));
    ASSERT_TRUE(Frames({&server, &client}, [&] { return CopyWith(client, NetworkViewID::MakeAllocatedID(4)) != nullptr; }));

    // A later client gets the three buffered calls after its initialisation; one that lacks the
    // prefabs makes nothing and says why.
    Join(server, late);
    ASSERT_TRUE(Frames({&server, &late}, [&] { return CopyWith(late, NetworkViewID::MakeAllocatedID(4)) != nullptr; }));
    EXPECT_EQ(ViewIDs(*CopyWith(late, NetworkViewID::MakeAllocatedID(1))), Allocated({1, 2, 3}));
    gLog.clear();
    Join(server, stranger);
    const std::string missing = "Network.Instantiate on the receiving client failed because the asset couldn't be found in the project";
    ASSERT_TRUE(Frames({&server, &stranger}, [&] { return Count(missing) == 3; }));
    EXPECT_EQ(stranger->FindNetworkView(NetworkViewID::MakeAllocatedID(1)), nullptr);

    // The buffer's removal: a mask without the group removes nothing, every group and any view all.
    server.Use();
    gLog.clear();
    server->RemoveRPCs(-1, NetworkViewID::Unassigned(), 0);
    EXPECT_EQ(Count("0 RPC function were removed with RemoveRPC"), 1);
    server->RemoveRPCs(-1, NetworkViewID::MakeAllocatedID(4), 0xFFFFFFFFu);
    EXPECT_EQ(Count("RPC __RPCNetworkInstantiate with AllocatedID: 4, player ID 0 and group 0, removed from RPC buffer."), 1);
    EXPECT_EQ(server->GetRPCBuffer().size(), 2u);
    server->RemoveRPCs(7, NetworkViewID::Unassigned(), 0xFFFFFFFFu);
    EXPECT_EQ(server->GetRPCBuffer().size(), 2u) << "player 7 made none";
    server->RemoveRPCs(-1, NetworkViewID::Unassigned(), 0xFFFFFFFFu);
    EXPECT_EQ(Count("2 RPC function were removed with RemoveRPC"), 1);
    EXPECT_TRUE(server->GetRPCBuffer().empty());
}

TEST_F(NetworkInstantiateTest, AClientsCopyReachesEveryoneAndGoesWithItsPlayer)
{
    Side server(0), client(1), other(1);
    KnowPrefabs(server);
    KnowPrefabs(client);
    KnowPrefabs(other);
    ASSERT_EQ(server->InitializeServer(4, 0, false), kNetworkNoError);
    Join(server, client);
    Join(server, other);
    client.Use();
    Object* made = client->Instantiate(*m_Prefab, Vector3f(0, 5, 0), Quaternionf(0, 0, 0, 1), 0);
    ASSERT_NE(made, nullptr) << "the caller's own copy exists at once";
    const std::vector<NetworkViewID> ids = ViewIDs(static_cast<GameObject&>(*made));
    EXPECT_EQ(ids, Allocated({50, 51, 52})) << "the client's own batch";
    ASSERT_TRUE(Frames({&server, &client, &other}, [&] { return CopyWith(other, ids[0]) != nullptr; }));
    ASSERT_NE(CopyWith(server, ids[0]), nullptr);
    server.Use();
    ASSERT_EQ(server->GetRPCBuffer().size(), 1u);
    EXPECT_EQ(server->GetRPCBuffer()[0].sender, 1) << "buffered under the client's player index";
    EXPECT_EQ(server->GetRPCBuffer()[0].viewID, NetworkViewID::Unassigned());

    // A client's removal goes to the server, which applies it with the values sent.
    client.Use();
    gLog.clear();
    client->RemoveRPCs(1, NetworkViewID::Unassigned(), 0xFFFFFFFFu);
    EXPECT_EQ(Count("Sent remove RPCs player command to server"), 1);
    ASSERT_TRUE(Frames({&server, &client}, [&] { return server->GetRPCBuffer().empty(); }));
    EXPECT_EQ(Count("1 RPC function were removed with RemoveRPC"), 1);

    // Only one's own objects, and then everywhere.
    client.Use();
    gLog.clear();
    client->DestroyPlayerObjects(0);
    EXPECT_EQ(Count("A client can only destroy his own player objects, 0 is a remote player"), 1);
    client->DestroyPlayerObjects(1);
    EXPECT_EQ(client->FindNetworkView(ids[0]), nullptr);
    ASSERT_TRUE(Frames({&server, &client, &other}, [&] {
        server.Use();
        const bool onServer = server->FindNetworkView(ids[0]) != nullptr;
        other.Use();
        return !onServer && other->FindNetworkView(ids[0]) == nullptr;
    }));
    client.Use();
    gLog.clear();
    client->DestroyPlayerObjects(1);
    EXPECT_EQ(Count("No objects for the given player ID were deleted 1"), 1);

    // A destroy of an id no view has: the lookup's error and the destroy's own.
    server.Use();
    gLog.clear();
    server->Destroy(NetworkViewID::MakeAllocatedID(999));
    EXPECT_EQ(Count("View ID AllocatedID: 999 not found during lookup. Strange behaviour may occur"), 1);
    EXPECT_EQ(Count("Couldn't destroy object because the associate network view was not found"), 1);
}

TEST_F(NetworkInstantiateTest, RefusalsMakeNothing)
{
    Side server(0);
    KnowPrefabs(server);
    server.Use();
    EXPECT_EQ(server->Instantiate(*m_Prefab, Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1), 0), nullptr);
    EXPECT_EQ(Count("Failed Network.Instantiate because we are not connected."), 1);
    ASSERT_EQ(server->InitializeServer(4, 0, false), kNetworkNoError);
    GameObject& unknown = CreateGameObject("Unknown", "Transform", nullptr);
    EXPECT_EQ(server->Instantiate(unknown, Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1), 0), nullptr);
    EXPECT_EQ(Count("The object Unknown must be a prefab in the project view."), 1);
    EXPECT_TRUE(server->GetRPCBuffer().empty()) << "nothing is sent";
    DestroyObjectHighLevel(&unknown, true);

    // Call data that lies: an index beyond the prefab's components, a view count beyond the message.
    struct Case
    {
        const char* name;
        uint8_t componentIndex;
        int32_t count;
        const char* error;
    };
    const Case cases[] = {{"index out of bounds", 9, 3, "Network.Instantiate component index is out of bounds."},
                          {"count beyond the message", 255, 1000000, "Received a malformed Network.Instantiate call"},
                          {"negative count", 255, -1, "Received a malformed Network.Instantiate call"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        gLog.clear();
        BitStream data;
        data.Write(int32_t(0));
        for (uint32_t word : kPrefabGUID.data)
            data.Write(int32_t(word));
        data.Write(c.componentIndex);
        for (float value : {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f})
            data.Write(value);
        data.Write(c.count);
        for (int i = 0; i < 3; ++i)
            NetworkViewID::MakeAllocatedID(uint32_t(60 + i)).Write(data);
        EXPECT_EQ(server->InstantiateFromStream(data, SystemAddress(), 0), nullptr);
        EXPECT_EQ(Count(c.error), 1);
    }
}

// A client's Network.Instantiate whose pose is not finite: the server refuses it with an error and
// neither makes the copy nor relays or buffers the call, so the other client and a later one never
// see it. The same call with a finite pose goes everywhere.
TEST_F(NetworkInstantiateTest, APoseThatIsNotFiniteIsRefusedAndNotRelayed)
{
    Side server(0), client(1), other(1), late(1);
    KnowPrefabs(server);
    KnowPrefabs(client);
    KnowPrefabs(other);
    KnowPrefabs(late);
    ASSERT_EQ(server->InitializeServer(4, 0, false), kNetworkNoError);
    Join(server, client);
    Join(server, other);
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const struct
    {
        Vector3f position;
        Quaternionf rotation;
    } poses[] = {{Vector3f(nan, 0, 0), Quaternionf(0, 0, 0, 1)}, {Vector3f(0, 0, -inf), Quaternionf(0, 0, 0, 1)},
                 {Vector3f(0, 0, 0), Quaternionf(0, nan, 0, 1)}};
    // The script API refuses such a pose before anything is made or sent.
    client.Use();
    EXPECT_EQ(client->Instantiate(*m_Prefab, poses[0].position, poses[0].rotation, 0), nullptr);
    EXPECT_EQ(Count("Network.Instantiate of Prefab was refused because its position or rotation is not finite."), 1);
    EXPECT_TRUE(client->GetRPCBuffer().empty());
    // A faulty peer sends the calls anyway, each with three fresh view ids.
    std::vector<NetworkViewID> refused;
    uint32_t nextID = 70;
    for (const auto& pose : poses)
    {
        BitStream data;
        data.Write(int32_t(0));
        for (uint32_t word : kPrefabGUID.data)
            data.Write(int32_t(word));
        data.Write(uint8_t(255));
        for (float value : {pose.position.x, pose.position.y, pose.position.z, pose.rotation.x, pose.rotation.y, pose.rotation.z, pose.rotation.w})
            data.Write(value);
        data.Write(int32_t(3));
        refused.push_back(NetworkViewID::MakeAllocatedID(nextID));
        for (int i = 0; i < 3; ++i)
            NetworkViewID::MakeAllocatedID(nextID++).Write(data);
        client->PerformRPC(kInstantiateRPCName, kRPCTargetAll | kRPCBuffered, data, refused.back(), 0);
    }
    const std::string error = " whose position or rotation is not finite";
    ASSERT_TRUE(Frames({&server, &client, &other}, [&] { return Count(error) == 3; }));
    // A finite call behind them arrives everywhere: the refused ones, sent before it, are not coming.
    client.Use();
    Object* fine = client->Instantiate(*m_Prefab, Vector3f(1, 2, 3), Quaternionf(0, 0, 0, 1), 0);
    ASSERT_NE(fine, nullptr);
    const NetworkViewID fineID = ViewIDs(static_cast<GameObject&>(*fine))[0];
    ASSERT_TRUE(Frames({&server, &client, &other}, [&] { return CopyWith(other, fineID) != nullptr; }));
    server.Use();
    ASSERT_EQ(server->GetRPCBuffer().size(), 1u) << "only the finite call is buffered";
    Join(server, late);
    ASSERT_TRUE(Frames({&server, &late}, [&] { return CopyWith(late, fineID) != nullptr; }));
    EXPECT_EQ(CopyWith(late, fineID)->QueryComponentTransform()->GetPosition(), Vector3f(1, 2, 3));
    for (const NetworkViewID& id : refused)
    {
        EXPECT_EQ(CopyWith(server, id), nullptr);
        EXPECT_EQ(CopyWith(other, id), nullptr);
        EXPECT_EQ(CopyWith(late, id), nullptr);
    }
    EXPECT_EQ(Count(error), 3) << "the other clients got nothing to refuse";
}
