#pragma once
// NetworkView (class id 148): the component that makes a game object take part in a legacy
// multiplayer game. It carries the object's view id (its identity on every peer), the owner's
// address, a group of 32, and one observed component whose state its owner sends at the manager's
// send rate: a first full state to each player, then deltas (mode 1, reliable) or the full state
// every time (mode 2, unreliable). Per player scope slot it keeps whether the player receives the
// view's state at all and whether it already had the full state.

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Memory/StlAllocator.h"
#include "Networking/NetworkViewID.h"
#include "Objects/BaseClasses/LinkedList.h"
#include "Objects/GameObjects/Behaviour.h"
#include "Platform/PeerKit/BitStream.h"
#include "Platform/PeerKit/PeerTypes.h"
#include "Serialization/SerializeTraits.h"
#include "Serialization/TransferPPtr.h"

#include <vector>

class BitstreamPacker;
struct MonoArray;
class NetworkManager;
class NetworkView;

// What a script's network callbacks receive: when (seconds), from whom (player index) and for which view.
struct NetworkMessageInfo
{
    double timestamp;
    int32_t sender;
    NetworkViewID viewID;
};

template<>
struct SerializeTraits<NetworkViewID>
{
    static const char* GetTypeString(const void* = NULL) { return "NetworkViewID"; }
    static bool AllowTransferOptimization() { return false; }
    static bool IsBasicType() { return false; }
    template<class TransferFunction>
    static void Transfer(NetworkViewID& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.m_ID, "m_ID");
        transfer.Transfer(data.m_Type, "m_Type");
    }
};

// An animation state as a view sends it.
struct AnimationStateNetworkRecord
{
    bool enabled;
    float weight;
    float time;
};

// What the animation module offers a view observing an `Animation`: its states in order.
class AnimationStateNetworkProvider
{
public:
    virtual ~AnimationStateNetworkProvider() {}
    virtual int GetStateCount(Object& animation) = 0;
    virtual void GetStates(Object& animation, AnimationStateNetworkRecord* records, int count) = 0;
    virtual void SetStates(Object& animation, const AnimationStateNetworkRecord* records, int count) = 0;
};
AnimationStateNetworkProvider* GetAnimationStateNetworkProvider();
void SetAnimationStateNetworkProvider(AnimationStateNetworkProvider* provider);

class NetworkView : public Behaviour
{
    DECLARE_OBJECT_CLASS(NetworkView, Behaviour)
public:
    NetworkView(MemLabelIdentifier label, ObjectCreationMode mode);
    ~NetworkView() override;

    static void InitializeClass();
    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    void Reset() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void MainThreadCleanup() override;
    void AddToManager() override;
    void RemoveFromManager() override;

    const NetworkViewID& GetViewID() const { return m_ViewID; }
    void SetViewID(const NetworkViewID& viewID);
    // The id alone, as a scene stores it (tools that write scenes; no manager is asked).
    void SetStoredViewID(const NetworkViewID& viewID) { m_ViewID = viewID; }
    const SystemAddress& GetOwnerAddress() const { return m_OwnerAddress; }
    int GetGroup() const { return m_Group; }
    void SetGroup(int group);
    int GetStateSynchronization() const { return m_StateSynchronization; }
    void SetStateSynchronization(int mode) { m_StateSynchronization = mode; }
    Qorva::Component* GetObserved() const;
    void SetObserved(Qorva::Component* component);

    // Scope and initial-state bits, indexed by the player's scope slot.
    void SetInitialStateSent(int slot, bool sent);
    bool GetInitialStateSent(int slot) const;
    void SetScopeSlot(int slot, bool inScope);
    bool GetScopeSlot(int slot);
    bool SetScope(int playerIndex, bool inScope);
    // Frees the initial-state bits and forgets the owner's address (the manager's disconnect).
    void ClearScopeData();

    void SendState(const SystemAddress& address, bool broadcast);
    void SendStateToAllButOwner() { SendState(m_OwnerAddress, true); }
    void OnStateUpdate(BitStream& stream, const NetworkMessageInfo& info, int messageID);
    // Logs a received state whose values were not all finite (those were refused).
    void ReportNonFinite(const BitstreamPacker& packer);
    bool HasReceivedInitialState() const { return m_InitialStateReceived; }

    // The RPC sends of a script (modes and targets are the manager's).
    void RPC(const char* function, MonoArray* arguments, int mode);
    void RPCToPlayer(const char* function, MonoArray* arguments, int targetPlayer);

    static bool SerializeRigidbodyState(Object& body, BitstreamPacker& packer);
    static bool SerializeTransformState(Object& transform, BitstreamPacker& packer);
    static bool SerializeAnimationState(Object& animation, BitstreamPacker& packer);
    static bool SerializeScriptState(Object& script, BitstreamPacker& packer, const NetworkMessageInfo& info);

    ListNode<NetworkView>& GetEnabledNode() { return m_EnabledNode; }
    ListNode<NetworkView>& GetAllNode() { return m_AllNode; }

private:
    // False when the scripts that packed it destroyed this view (nothing of it may be used then).
    bool PackState(BitStream& stream, const uint8_t* reference, int referenceSize, dynamic_array<uint8_t>& newState, int messageID);
    static bool IsStillAlive(int instanceID, const NetworkView* view);
    bool Serialize(BitstreamPacker& packer, const NetworkMessageInfo& info, bool reading);
    enum class ScriptStateVerdict
    {
        kRead,
        kNotFinite,
        kShorter,
        kLonger
    };
    // An observed script's arriving state is read whole by the shape of the script's own last
    // fitting read before the script sees it: a state with a value that is not finite, or one that
    // ends before the shape does or goes on after it, is refused whole. A refused delta state's
    // values (as far as the shape reads them, the rest as the reference held them) go to
    // `refusedState`, the next delta's reference. Before the script has read a state that fits, it
    // reads what comes (nothing else knows the layout: the receiver never runs a script's writer).
    ScriptStateVerdict JudgeScriptState(BitStream& stream, dynamic_array<uint8_t>& refusedState);
    // Reads an arriving state into the observed component, learning a script's shape from a read
    // that takes the state exactly; false when the scripts destroyed this view.
    bool ReadState(BitstreamPacker& packer, BitStream& stream, const NetworkMessageInfo& info);
    void SetupSceneViewID();
    bool MaySendRPC(NetworkManager* manager, const char* function);

    typedef std::vector<bool, stl_allocator<bool, kMemNetwork>> BitSet;

    NetworkViewID m_ViewID;
    PPtr<Qorva::Component> m_Observed;
    SystemAddress m_OwnerAddress;
    int m_Group;
    int m_StateSynchronization;
    dynamic_array<uint8_t> m_LastSentState;
    dynamic_array<uint8_t> m_LastReceivedState;
    // The shape of the observed script's state as it last read one that fitted (see JudgeScriptState).
    dynamic_array<uint8_t> m_ScriptStateShape;
    bool m_ScriptStateShapeKnown = false;
    BitSet m_InitialStateSent;
    BitSet m_Scope;
    ListNode<NetworkView> m_EnabledNode;
    ListNode<NetworkView> m_AllNode;
    bool m_InitialStateReceived;
    bool m_PackChanged = false;
};

// The class and its initialisation hook join the class registration.
void RegisterNetworkViewClassHooks();

template<class TransferFunction>
void NetworkView::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_StateSynchronization, "m_StateSynchronization");
    transfer.Transfer(m_Observed, "m_Observed");
    transfer.Transfer(m_ViewID, "m_ViewID", 16);
}
