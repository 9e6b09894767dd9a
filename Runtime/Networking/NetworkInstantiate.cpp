// Network instantiation: the caller allocates a view id for every network view of a prefab, makes
// its own copy and sends one buffered call that every other machine (and every later client) turns
// into the same copy with the same ids. Destruction removes a view's game object everywhere.
#include "Foundation/Log/Log.h"
#include "Foundation/Strings/StringFormat.h"
#include "GameManagers/CloneObject.h"
#include "Mono/MonoBehaviour.h"
#include "Mono/ScriptingObjectUtilities.h"
#include "Networking/NetworkManager.h"
#include "Networking/NetworkScriptCalls.h"
#include "Networking/NetworkView.h"
#include "Objects/Transform/Transform.h"

#include <cmath>

namespace
{
// Marks in the component index byte that the prefab's game object itself was passed, not one of
// its components.
const int kGameObjectReference = 255;

// The views of a hierarchy: the game object's in component order, then each child's, depth first.
template<class Visit>
void ForEachComponentInHierarchy(GameObject& gameObject, Visit&& visit)
{
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
        visit(gameObject.GetComponentAtIndex(i), gameObject.GetComponentClassIDAtIndex(i));
    // A game object without a transform ends the walk there, and a child transform without a game
    // object is skipped along with everything below it.
    if (Transform* transform = gameObject.QueryComponentTransform())
        for (int c = 0; c < transform->GetChildrenCount(); ++c)
            if (GameObject* child = transform->GetChild(c).GetGameObjectPtr())
                ForEachComponentInHierarchy(*child, visit);
}

// The position of a view in this list is what ties it to its id: the caller numbers the views of
// the prefab, a receiver those of its copy, and id i goes to view i on both. Changing the walk on
// one side only would give views the wrong ids.
void CollectViews(GameObject& gameObject, std::vector<NetworkView*>& views)
{
    ForEachComponentInHierarchy(gameObject, [&](Qorva::Component& component, int) {
        if (component.IsDerivedFrom(kClassIDNetworkView))
            views.push_back(static_cast<NetworkView*>(&component));
    });
}

// The decoded form of one instantiate message. The fields stand in the order in which they travel,
// the id count coming just before the ids.
struct InstantiateCall
{
    // ReadCall does not fill this in: the group is read ahead of it, so that a receiver can decide
    // on the group before decoding the rest.
    int32_t group = 0;
    QorvaGUID guid;
    uint8_t componentIndex = kGameObjectReference;
    Vector3f position;
    Quaternionf rotation;
    std::vector<NetworkViewID> viewIDs;
};

// Reads everything after the group, so the stream must already stand past it. It stops at the
// first value that is cut short and leaves the call half filled, so a caller must drop the call
// when this returns false.
bool ReadCall(BitStream& data, InstantiateCall& call)
{
    int32_t words[4];
    for (int32_t& word : words)
        if (!data.Read(word))
            return false;
    // The guid's unsigned words travel as signed ones, and the cast back restores the same bits:
    // 0xFFFFFFFF is sent as -1 and comes back as 0xFFFFFFFF.
    for (int i = 0; i < 4; ++i)
        call.guid.data[i] = static_cast<uint32_t>(words[i]);
    float values[7];
    if (!data.Read(call.componentIndex))
        return false;
    for (float& value : values)
        if (!data.Read(value))
            return false;
    call.position = Vector3f(values[0], values[1], values[2]);
    call.rotation = Quaternionf(values[3], values[4], values[5], values[6]);
    // Zero is a valid count, sent for a prefab without network views. With 200 bits left, a count
    // of 1000 is refused and one of 20 goes on to the loop, where a short read can still fail.
    int32_t count = 0;
    // Each id takes at least a few bits: a count the rest of the message cannot hold is refused
    // before anything is reserved.
    if (!data.Read(count) || count < 0 || uint64_t(count) > data.GetNumberOfUnreadBits())
        return false;
    call.viewIDs.resize(size_t(count));
    for (NetworkViewID& id : call.viewIDs)
        if (!id.Read(data))
            return false;
    return true;
}

// Shared by the sending and receiving sides, so that both refuse the same poses. Only NaN and
// infinity are caught; the length of the rotation is not looked at.
bool PoseIsFinite(const InstantiateCall& call)
{
    const Quaternionf& q = call.rotation;
    return IsFinite(call.position) && std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}
}  // namespace

// Checks the request, allocates the ids, writes the message and sends it, then builds the local
// copy by reading that same message back. The local copy thus takes the same path as a remote one.
// Null is returned when the request is refused or when no copy is left at the end.
Object* NetworkManager::Instantiate(Object& prefab, const Vector3f& position, const Quaternionf& rotation, int group)
{
    if (m_PeerType == kDisconnected)
    {
        ErrorString("Failed Network.Instantiate because we are not connected.");
        return nullptr;
    }
    GameObject* gameObject = nullptr;
    int componentIndex = kGameObjectReference;
    if (prefab.IsDerivedFrom(kClassIDGameObject))
        gameObject = static_cast<GameObject*>(&prefab);
    else if (prefab.IsDerivedFrom(kClassIDComponent) && static_cast<Qorva::Component&>(prefab).GetGameObjectPtr() != nullptr)
    {
        gameObject = static_cast<Qorva::Component&>(prefab).GetGameObjectPtr();
        // A component is sent as its position on the game object, because a pointer means nothing
        // on another machine: passing the third component gives index 2.
        for (int i = 0; i < gameObject->GetComponentCount(); ++i)
            if (&gameObject->GetComponentAtIndex(i) == &prefab)
                componentIndex = i;
    }
    else
    {
        ErrorString(Format("The prefab '%s' reference must be a component or game object.", prefab.GetName()));
        return nullptr;
    }
    // Only game objects registered as prefabs are in this map. It yields the asset guid, which is
    // sent in place of the local instance id.
    const auto asset = m_PrefabToAsset.find(gameObject->GetInstanceID());
    if (asset == m_PrefabToAsset.end())
    {
        ErrorString(Format("The object %s must be a prefab in the project view.", gameObject->GetName()));
        return nullptr;
    }
    // Every receiver would refuse it: nothing is made or sent.
    InstantiateCall pose;
    // The pose is tested before any id is allocated, so a refused call uses up none.
    pose.position = position;
    pose.rotation = rotation;
    if (!PoseIsFinite(pose))
    {
        ErrorString(Format("Network.Instantiate of %s was refused because its position or rotation is not finite.", gameObject->GetName()));
        return nullptr;
    }
    std::vector<NetworkView*> views;
    CollectViews(*gameObject, views);
    std::vector<NetworkViewID> ids(views.size());
    for (NetworkViewID& id : ids)
        id = AllocateViewID();

    // The write order below must match the group read followed by ReadCall: group, four guid
    // words, component index, position, rotation, id count, ids. A change here needs the same
    // change there.
    BitStream data;
    data.Write(int32_t(group));
    for (int i = 0; i < 4; ++i)
        data.Write(int32_t(asset->second.data[i]));
    data.Write(uint8_t(componentIndex));
    for (float value : {position.x, position.y, position.z, rotation.x, rotation.y, rotation.z, rotation.w})
        data.Write(value);
    data.Write(int32_t(ids.size()));
    for (const NetworkViewID& id : ids)
        id.Write(data);
    // The send comes before the local copy is made. Scripts that run while the copy wakes up may
    // send calls of their own, and those are then issued after the call that creates the views
    // elsewhere.
    PerformRPC(kInstantiateRPCName, kRPCTargetAll | kRPCBuffered, data, ids.empty() ? NetworkViewID::Unassigned() : ids[0], group);
    // InstantiateFromStream starts with the group, so the stream has to stand at its beginning.
    data.SetReadOffset(0);
    return InstantiateFromStream(data, GetOwnAddress(), GetPeerTime());
}

// Used for local and received calls alike. The order matters: clone, assign view ids, wake the
// clones, then notify the scripts, so that script code finds the ids in place. The result is null
// if the call is refused or if a script destroyed the copy.
Object* NetworkManager::InstantiateFromStream(BitStream& data, const SystemAddress& sender, uint64_t timestamp)
{
    InstantiateCall call;
    if (!data.Read(call.group) || !ReadCall(data, call))
    {
        NetworkError(nullptr, "Received a malformed Network.Instantiate call from %s", sender.ToString().c_str());
        return nullptr;
    }
    // A pose that is not finite would put the copy nowhere (and poison bounds and physics).
    if (!PoseIsFinite(call))
    {
        NetworkError(nullptr, "Refused a Network.Instantiate call from %s whose position or rotation is not finite", sender.ToString().c_str());
        return nullptr;
    }
    const auto entry = m_AssetToPrefab.find(call.guid);
    if (entry == m_AssetToPrefab.end())
    {
        ErrorString("Network.Instantiate on the receiving client failed because the asset couldn't be found in the project");
        return nullptr;
    }
    GameObject* prefab = entry->second;
    // A guid may be known and still map to null, which is reported apart from a guid that is not
    // in the map at all.
    if (prefab == nullptr)
    {
        ErrorString("Network.Instantiate sent component but found asset is not a prefab.");
        return nullptr;
    }
    Object* source = prefab;
    if (call.componentIndex != kGameObjectReference)
    {
        // The index comes from the message and is checked against this machine's prefab: with 4
        // components, 0 to 3 pass and 4 is refused.
        if (call.componentIndex >= prefab->GetComponentCount())
        {
            ErrorString("Network.Instantiate component index is out of bounds.");
            return nullptr;
        }
        source = &prefab->GetComponentAtIndex(call.componentIndex);
    }
    CloneRemapTable table;
    // The table filled here is handed to AwakeClones further down; the ids are assigned between
    // the two calls.
    Object& copy = CloneObjectAtPose(*source, nullptr, call.position, call.rotation, table);
    GameObject* copyObject = copy.IsDerivedFrom(kClassIDGameObject) ? static_cast<GameObject*>(&copy)
                                                                     : static_cast<Qorva::Component&>(copy).GetGameObjectPtr();
    std::vector<NetworkView*> views;
    if (copyObject != nullptr)
        CollectViews(*copyObject, views);
    // Pairs by position up to the shorter list. With 3 views and 2 ids, the first two views get
    // theirs, the third is left as cloned, and the mismatch is logged below; the copy is still
    // kept.
    for (size_t i = 0; i < views.size() && i < call.viewIDs.size(); ++i)
        views[i]->SetViewID(call.viewIDs[i]);
    if (views.size() != call.viewIDs.size())
        ErrorString("Network.Instantiate received non-matching number of view id's as contained in prefab");
    // Awake and OnNetworkInstantiate run scripts, which may destroy the copy or parts of it: the
    // copy and its scripts are held by instance id and looked up again after each script ran.
    const int copyID = copy.GetInstanceID();
    // Collected before AwakeClones, so a script component added while the copy wakes up gets no
    // OnNetworkInstantiate call.
    std::vector<int> scripts;
    if (copyObject != nullptr)
        ForEachComponentInHierarchy(*copyObject, [&](Qorva::Component& component, int classID) {
            if (classID == kClassIDMonoBehaviour)
                scripts.push_back(component.GetInstanceID());
        });
    AwakeClones(table);
    for (int scriptID : scripts)
    {
        // Once the copy is gone, the remaining scripts are not called. If a component was
        // instantiated, this id is that component's, so destroying it alone also ends the loop.
        if (Object::IDToPointer(copyID) == nullptr)
            return nullptr;
        // A script that was destroyed on its own gives null here and is passed over, while the
        // others still get their call.
        auto* script = dynamic_cast<MonoBehaviour*>(Object::IDToPointer(scriptID));
        if (script == nullptr)
            continue;
        // A script component without an instance has nothing to call. It is reported against its
        // game object and the loop goes on.
        if (script->GetInstance() == nullptr)
        {
            GameObject* owner = script->GetGameObjectPtr();
            DebugStringToFile(Format("Network instantiated object, %s, has a missing script component attached", owner != nullptr ? owner->GetName() : "")
                                  .c_str(),
                              0, "", __LINE__, kLogModeError, owner != nullptr ? owner->GetInstanceID() : 0);
            continue;
        }
        InvokeNetworkInstantiate(*script, sender, timestamp);
    }
    // Looked up once more because the last script called may have destroyed the copy.
    return Object::IDToPointer(copyID);
}

// Handles a received instantiate call: it finds the manager of the receiving peer, checks the
// group, checks the message, makes the local copy and finally relays the call.
void NetworkManager::RPCNetworkInstantiate(RPCParameters* parameters)
{
    NetworkManager* manager = ManagerOfPeer(parameters->recipient);
    if (manager == nullptr)
        return;
    // Rounds the bit count up to whole bytes: 425 bits give 54 bytes, where plain division would
    // give 53 and cut off the last bit.
    BitStream data(parameters->input, (parameters->numberOfBitsOfData + 7) / 8);
    int32_t group = 0;
    if (!data.Read(group))
    {
        manager->NetworkError(nullptr, "Received a malformed Network.Instantiate call from %s", parameters->sender.ToString().c_str());
        return;
    }
    // Tested before the rest is decoded; a call in a group closed to this sender is neither
    // carried out nor relayed.
    if (!manager->MayReceiveFrom(parameters->sender, group))
    {
        manager->NetworkInfo(nullptr, "Network.Instantiate was ignored since the group of the network view is disabled.");
        return;
    }
    // A call that cannot be read or whose pose is not finite is refused here, and not relayed to
    // the other players or buffered for later ones.
    InstantiateCall call;
    // Decoded here only for the checks; InstantiateFromStream decodes the message again from the
    // start.
    if (!ReadCall(data, call))
    {
        manager->NetworkError(nullptr, "Received a malformed Network.Instantiate call from %s", parameters->sender.ToString().c_str());
        return;
    }
    if (!PoseIsFinite(call))
    {
        manager->NetworkError(nullptr, "Refused a Network.Instantiate call from %s whose position or rotation is not finite",
                              parameters->sender.ToString().c_str());
        return;
    }
    // The pointer keeps a missing timestamp distinct from a timestamp of zero for the relay, while
    // the local copy gets 0 when there is none.
    const uint64_t* timestamp = parameters->hasTimestamp ? &parameters->timestamp : nullptr;
    data.SetReadOffset(0);
    // The result is not looked at: if this machine does not know the asset, for example, the call
    // is still relayed to others who may.
    manager->InstantiateFromStream(data, parameters->sender, timestamp != nullptr ? *timestamp : 0);
    // The local copy has read the stream to its end, so it is rewound before being passed on.
    data.SetReadOffset(0);
    manager->RelayRPC(kInstantiateRPCName, kRPCTargetAll | kRPCBuffered, NetworkViewID::Unassigned(), group, timestamp, parameters->sender, data);
}

// Destroys the local object first and then tells the others. If the view is not found here,
// nothing is sent.
void NetworkManager::Destroy(const NetworkViewID& viewID)
{
    if (m_DebugLevel > 0)
        LogString(Format("Destroying object with view ID '%s'", viewID.ToString().c_str()));
    NetworkView* view = FindNetworkView(viewID);
    if (view == nullptr)
    {
        ErrorString("Couldn't destroy object because the associate network view was not found");
        return;
    }
    // Read before the destruction, because the view goes away with its game object and the group
    // is still needed for sending.
    const int group = view->GetGroup();
    if (GameObject* gameObject = view->GetGameObjectPtr())
        DestroyObjectFromScripting(gameObject->GetInstanceID(), -1.0f);
    BitStream data;
    viewID.Write(data);
    // A client sends only to the server, whose RPCNetworkDestroy passes the call on to the others.
    if (m_PeerType == kClient)
    {
        if (const PlayerTableEntry* server = FindPlayer(0))
        {
            // Copied so that the send does not work on a pointer into the player table.
            const PlayerTableEntry entry = *server;
            SendRPCToPlayer(kDestroyRPCName, entry, data, group);
        }
    }
    else
        SendRPCToAll(kDestroyRPCName, data, UNASSIGNED_SYSTEM_ADDRESS, nullptr, group);
}

// Carries out a destroy call from another machine. On the server it also forwards the call, even
// if the server has no such view itself, since other machines may still have it.
void NetworkManager::RPCNetworkDestroy(RPCParameters* parameters)
{
    NetworkManager* manager = ManagerOfPeer(parameters->recipient);
    if (manager == nullptr)
        return;
    BitStream data(parameters->input, (parameters->numberOfBitsOfData + 7) / 8);
    NetworkViewID viewID;
    if (!viewID.Read(data))
    {
        manager->NetworkError(nullptr, "Received a malformed Network.Destroy call from %s", parameters->sender.ToString().c_str());
        return;
    }
    manager->NetworkLog(nullptr, "Network destroying view ID '%s'", viewID.ToString().c_str());
    // Stays 0 when the view is not found, and the server then forwards the call under group 0.
    int group = 0;
    if (NetworkView* view = manager->FindNetworkView(viewID))
    {
        group = view->GetGroup();
        if (GameObject* gameObject = view->GetGameObjectPtr())
            DestroyObjectFromScripting(gameObject->GetInstanceID(), -1.0f);
    }
    else
        manager->NetworkError(nullptr, "Couldn't perform remote Network.Destroy because the network view '%s' could not be located.",
                              viewID.ToString().c_str());
    if (manager->m_PeerType == kServer)
    {
        // Reading the id moved the stream forward, so it is rewound to forward the whole message.
        data.SetReadOffset(0);
        manager->SendRPCToAll(kDestroyRPCName, data, parameters->sender, nullptr, group);
    }
}

// Destroys the objects whose view ids belong to the given player. A client may name only itself;
// other peers may name any player.
void NetworkManager::DestroyPlayerObjects(int playerIndex)
{
    if (m_PeerType == kClient && playerIndex != m_PlayerID)
    {
        ErrorString(Format("A client can only destroy his own player objects, %d is a remote player", playerIndex));
        return;
    }
    NetworkInfo(nullptr, "Destroying objects belonging to player %d", playerIndex);
    // Counts calls to Destroy, not views: an object with several views of the player counts once.
    int destroyed = 0;
    for (List<NetworkView>* list : {&m_SynchronizedViews, &m_OtherViews})
    {
        // The walk takes the views' ids first: destroying an object unlinks its views (and those of
        // its children) from the list, and a view gone that way is not destroyed again.
        std::vector<NetworkViewID> owned;
        for (ListNode<NetworkView>* node = list->First(); node != list->End(); node = node->GetNext())
            if (FindOwner(node->GetData()->GetViewID()) == playerIndex)
                owned.push_back(node->GetData()->GetViewID());
        // If the player owns a parent's view and its child's view, destroying the parent takes
        // both. The child's id is then no longer found and is skipped, which avoids the error
        // Destroy logs for an unknown view.
        for (const NetworkViewID& id : owned)
            if (FindEnabledView(id) != nullptr)
            {
                Destroy(id);
                ++destroyed;
            }
    }
    if (destroyed == 0)
        LogString(Format("No objects for the given player ID were deleted %d", playerIndex));
}
