// The network manager's readers of arriving engine calls and states: the input is a run of
// records, each a kind byte, a length byte and that many bytes, handed to a server's handlers as
// they arrive from a connected player: a script call for the probe view (scene id 1), a network
// instantiation (of a known prefab with three views), a destruction, a view-id batch, and a state
// for the view (mode by the kind's high bits). The copies an input made go after it. Script
// parameters are not unpacked here (no managed runtime): the script-call path ends at the lookup of
// the object's scripts. scripts/fuzz.sh legacy_messages.
#include "GameManagers/GameManagerClasses.h"
#include "GameManagers/GameObjectUtility.h"
#include "Foundation/Log/Log.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Threads/Thread.h"
#include "Input/TimeManager.h"
#include "Mono/ScriptingObjectUtilities.h"
#include "Networking/NetworkManager.h"
#include "Networking/NetworkView.h"
#include "Objects/BaseClasses/GameManager.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/Transform/Transform.h"
#include "Serialization/Fuzz/FuzzObjectStartUp.h"
#include "Serialization/SafeBinaryRead.h"
#include "Serialization/TransferRedirects.h"

#include <arpa/inet.h>

#include <cstddef>
#include <cstdint>
#include <set>

namespace
{
NetworkManager* gServer = nullptr;
int gView = 0;  // the probe view's instance id (a destruction record may take it)
std::set<int> gKept;  // the game objects made at start
const SystemAddress kPlayer(htonl(INADDR_LOOPBACK), 4000);

void Quiet(const QorvaStr&, const QorvaStr&, int, bool) {}

NetworkView& ProbeView()
{
    if (Object* view = Object::IDToPointer(gView))
        return *static_cast<NetworkView*>(view);
    GameObject& probe = CreateGameObject("Probe", "Transform", "NetworkView", nullptr);
    NetworkView* view = static_cast<NetworkView*>(probe.QueryComponentImplementation(kClassIDNetworkView));
    view->SetViewID(NetworkViewID::MakeSceneID(1));
    gView = view->GetInstanceID();
    return *view;
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    StartObjectFuzzing({.classes = {&RegisterGameManagersClasses, &RegisterInputClasses, &RegisterNetworkingClasses},
                        .redirects = {&RegisterGameManagersTransferRedirects},
                        .managerContext = true,
                        .messages = true});
    SetDestroyObjectDelayedFunction([](Object* object, float) { DestroyObjectHighLevel(object); });
    SetLogMessageListener(Quiet);

    gServer = NewObject<NetworkManager>();
    gServer->Reset();
    gServer->GetPeer()->SetRunOnCallerThread(true);
    SetManagerInContext(kNetworkManager, gServer);
    gServer->InitializeServer(4, 0, false);
    GameObject& prefab = CreateGameObject("Prefab", "Transform", "NetworkView", nullptr);
    for (int i = 0; i < 2; ++i)
        CreateGameObject("Child", "Transform", "NetworkView", nullptr)
            .QueryComponentTransform()
            ->SetParent(prefab.QueryComponentTransform());
    QorvaGUID guid;
    for (int i = 0; i < 4; ++i)
        guid.data[i] = uint32_t(i + 1);
    gServer->GetAssetToPrefab()[guid] = PPtr<GameObject>::FromInstanceID(prefab.GetInstanceID());
    gServer->AwakeFromLoad(kDefaultAwakeFromLoad);
    ProbeView();
    dynamic_array<Object*> objects(kMemTempAlloc);
    Object::FindObjectsOfType(kClassIDGameObject, objects, false);
    for (Object* object : objects)
        gKept.insert(object->GetInstanceID());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    size_t at = 0;
    while (at + 2 <= size)
    {
        const uint8_t kind = data[at];
        const size_t length = data[at + 1] < size - at - 2 ? data[at + 1] : size - at - 2;
        const uint8_t* bytes = data + at + 2;
        at += 2 + length;
        RPCParameters call{bytes, uint32_t(length * 8), kPlayer, gServer->GetPeer(), "Probe", (kind & 0x80) != 0, 1234};
        switch (kind & 7)
        {
        case 0:
            NetworkManager::ReceiveRPC(&call);
            break;
        case 1:
            NetworkManager::RPCNetworkInstantiate(&call);
            break;
        case 2:
            NetworkManager::RPCNetworkDestroy(&call);
            break;
        case 3:
            NetworkManager::RPCReceiveViewIDBatch(&call);
            break;
        default:
        {
            BitStream stream(bytes, length);
            NetworkView& view = ProbeView();
            view.SetStateSynchronization((kind >> 3) & 3);
            const NetworkMessageInfo info = {0.0, 1, view.GetViewID()};
            view.OnStateUpdate(stream, info, (kind & 0x40) != 0 ? kMsgStateUpdateInitial : kMsgStateUpdate);
            break;
        }
        }
    }
    // Copies made by this input go (root objects only: their children go with them), so that
    // inputs do not pile objects up.
    gServer->RemoveRPCs(-1, NetworkViewID::Unassigned(), 0xFFFFFFFFu);
    dynamic_array<Object*> objects(kMemTempAlloc);
    Object::FindObjectsOfType(kClassIDGameObject, objects, false);
    for (Object* object : objects)
    {
        GameObject& gameObject = static_cast<GameObject&>(*object);
        Transform* transform = gameObject.QueryComponentTransform();
        if (gKept.count(object->GetInstanceID()) == 0 && (transform == nullptr || transform->GetParent() == nullptr))
            DestroyObjectHighLevel(object);
    }
    return 0;
}
