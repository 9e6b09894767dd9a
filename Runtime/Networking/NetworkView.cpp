/*
 * Connects one component of a game object to the network: packs its state into the manager's
 * shared stream for the players in scope, and applies the states that arrive. SendState splits the
 * receivers into those needing a full state and those taking a delta, and PackState writes the
 * header and values for each batch. OnStateUpdate goes the other way, through JudgeScriptState and
 * ReadState. Both directions meet in Serialize, which picks a serialiser by the observed
 * component's class, so one routine defines the layout for writer and reader. Scripts run inside
 * Serialize and may destroy the view, so the code after it checks that the view still exists
 * before using a member.
 */
#include "Networking/NetworkView.h"

#include "Foundation/Log/Log.h"
#include "Mono/MonoBehaviour.h"
#include "Mono/MonoScriptCache.h"
#include "Networking/BitstreamPacker.h"
#include "Networking/NetworkManager.h"
#include "Networking/NetworkScriptCalls.h"
#include "Objects/BaseClasses/GameManager.h"
#include "Objects/Modules/ModuleInterfaces.h"
#include "Objects/Transform/Transform.h"
#include "Physics/Rigidbody.h"
#include "Serialization/TransferRedirects.h"

#include <vector>

IMPLEMENT_OBJECT_CLASS(NetworkView, "NetworkView", false, false)

namespace
{
// Not owned: SetAnimationStateNetworkProvider stores the bare pointer, so the provider must
// outlive its use here, and setting null brings the module's provider back.
AnimationStateNetworkProvider* gAnimationProvider = nullptr;

// The animation module's provider (registered when the legacy Animation class initialises) as a
// view reads it.
class ModuleAnimationStates : public AnimationStateNetworkProvider
{
public:
    int GetStateCount(Object& animation) override
    {
        // The module is asked for again on each call, so this adapter holds no state. Without a
        // module the count is 0, which SerializeAnimationState takes as nothing to send or read.
        IAnimationStateNetworkProvider* module = GetIAnimationStateNetworkProvider();
        return module ? module->GetStateCount(animation) : 0;
    }
    void GetStates(Object& animation, AnimationStateNetworkRecord* records, int count) override
    {
        IAnimationStateNetworkProvider* module = GetIAnimationStateNetworkProvider();
        if (!module || count <= 0)
            return;
        // The states start zeroed, so an entry the module does not fill reads as disabled with
        // weight and time 0. WriteStates is named from the module's side: it fills the array that
        // is converted to records below.
        std::vector<AnimationStateNetworkState> states(size_t(count), AnimationStateNetworkState{});
        module->WriteStates(animation, states.data(), count);
        for (int i = 0; i < count; ++i)
            records[i] = AnimationStateNetworkRecord{states[i].enabled != 0, states[i].weight, states[i].time};
    }
    void SetStates(Object& animation, const AnimationStateNetworkRecord* records, int count) override
    {
        IAnimationStateNetworkProvider* module = GetIAnimationStateNetworkProvider();
        if (!module || count <= 0)
            return;
        std::vector<AnimationStateNetworkState> states(size_t(count), AnimationStateNetworkState{});
        for (int i = 0; i < count; ++i)
        {
            states[i].enabled = records[i].enabled ? 1 : 0;
            states[i].weight = records[i].weight;
            states[i].time = records[i].time;
        }
        // ReadStates is the counterpart of WriteStates: the module takes its states from the
        // array, which therefore has to be filled first.
        module->ReadStates(animation, states.data(), count);
    }
};
ModuleAnimationStates gModuleAnimationStates;

// Handed to the packer with each float value. The position tolerance also serves scale, velocity
// and angular velocity; the animation one serves weight and time.
const float kPositionTolerance = 0.00001f;
const float kRotationTolerance = 0.0001f;
const float kAnimationTolerance = 0.01f;

// Makes the slot a valid index and fills the bits added on the way with false: growing a set of 2
// bits to reach slot 5 gives 6 bits, with 2 to 5 false. Call it only for a slot past the end,
// because resize would cut a longer set short.
void Grow(std::vector<bool, stl_allocator<bool, kMemNetwork>>& bits, int slot) { bits.resize(size_t(slot) + 1, false); }
}  // namespace

// A provider set here stands in for the animation module's; else the module's, when it has one.
AnimationStateNetworkProvider* GetAnimationStateNetworkProvider()
{
    if (gAnimationProvider)
        return gAnimationProvider;
    return GetIAnimationStateNetworkProvider() ? &gModuleAnimationStates : nullptr;
}
void SetAnimationStateNetworkProvider(AnimationStateNetworkProvider* provider) { gAnimationProvider = provider; }

// A new view starts in mode 1 (reliable deltas), in group 0, with empty bit sets. Both list nodes
// carry the view itself, which lets a walk over the manager's lists get back to it.
NetworkView::NetworkView(MemLabelIdentifier label, ObjectCreationMode mode)
    : Behaviour(label, mode)
    , m_Group(0)
    , m_StateSynchronization(1)
    , m_EnabledNode(this)
    , m_AllNode(this)
    , m_InitialStateReceived(false)
{
}

NetworkView::~NetworkView() {}

void NetworkView::InitializeClass()
{
    Object::MarkDeprecated(kClassIDNetworkView);
    // Lets the script side register RPCs through the manager without calling it directly; it is
    // set once for the class, not per view.
    SetScriptRPCRegistrationCallback(NetworkManager::RegisterRPC);
}

void NetworkView::Reset()
{
    Super::Reset();
    // An observed component that was already chosen is kept; only a view without one falls back to
    // its own object's Transform.
    if (GetObserved() == nullptr && GetGameObjectPtr() != nullptr)
        m_Observed = GetGameObjectPtr()->QueryComponentTransform();
}

void NetworkView::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    NetworkManager* manager = GetNetworkManagerPtr();
    // Without a manager the view joins no list and its id stays as it was loaded.
    if (manager == nullptr)
        return;
    manager->AddToAllViews(*this);
    if (GetGameObjectPtr() != nullptr && GetGameObjectPtr()->IsActive())
        SetupSceneViewID();
    // Runs after SetupSceneViewID, since that call may replace the id and the prefix has to land
    // on the final one. Ids of another kind are left as they are.
    if ((mode & 1) != 0 && m_ViewID.GetType() == NetworkViewID::kSceneKind)
        m_ViewID.SetLevelPrefix(static_cast<uint32_t>(manager->GetLevelPrefix()));
}

void NetworkView::SetupSceneViewID()
{
    // Scene ids are handed out while a scene is edited; nothing changes while the game runs.
    if (IsWorldPlaying())
        return;
    NetworkManager& manager = GetNetworkManager();
    if (m_ViewID == NetworkViewID::Unassigned())
    {
        if (manager.GetDebugLevel() > 0)
            LogString("Allocating scene view ID to new object");
        m_ViewID = manager.NextSceneViewID();
    }
    else
        m_ViewID = manager.ValidateSceneViewID(*this, m_ViewID);
}

void NetworkView::MainThreadCleanup()
{
    // Both lists let go of the view before the base class cleans up. RemoveFromManager unlinks
    // only the enabled node, so a disabled view stays in the list of all views until this point.
    m_EnabledNode.RemoveFromList();
    m_AllNode.RemoveFromList();
    Super::MainThreadCleanup();
}

void NetworkView::AddToManager()
{
    if (NetworkManager* manager = GetNetworkManagerPtr())
        manager->AddEnabledView(*this);
}

void NetworkView::RemoveFromManager() { m_EnabledNode.RemoveFromList(); }

void NetworkView::SetViewID(const NetworkViewID& viewID)
{
    NetworkManager& manager = GetNetworkManager();
    manager.NetworkLog(this, "Assigning a view ID: old view ID '%s', new view ID '%s'\n", m_ViewID.ToString().c_str(),
                       viewID.ToString().c_str());
    // The owner's address follows from the id: our own address if we own it, the player's address
    // if we are the server. Any other peer stores a default address.
    const int owner = manager.FindOwner(viewID);
    if (owner == manager.GetPlayerID())
        m_OwnerAddress = manager.GetOwnAddress();
    else if (manager.IsServer())
        m_OwnerAddress = manager.GetPlayerAddress(owner);
    else
        m_OwnerAddress = SystemAddress();
    // A slot the view has not heard of is in scope.
    if (m_Scope.size() < size_t(manager.GetScopeSlotCount()))
        m_Scope.resize(size_t(manager.GetScopeSlotCount()), true);
    // Assigned last because the log line above still prints the old id.
    m_ViewID = viewID;
}

void NetworkView::SetGroup(int group)
{
    // The cast lets one comparison reject both ends: -1 becomes 4294967295 and fails like 32 does,
    // while 0 to 31 pass. A refused group leaves the old one in place.
    if (static_cast<unsigned>(group) >= 32u)
    {
        ErrorString("Groups must be between 0 and 31.");
        return;
    }
    m_Group = group;
}

Qorva::Component* NetworkView::GetObserved() const { return m_Observed; }

void NetworkView::SetObserved(Qorva::Component* component)
{
    m_Observed = component;
    // The recorded shape describes the previous component's state; judging a new script's states
    // by it would refuse valid ones.
    m_ScriptStateShapeKnown = false;
}

// --- scope and initial-state bits ---

void NetworkView::SetInitialStateSent(int slot, bool sent)
{
    if (slot < 0)
        return;
    if (size_t(slot) < m_InitialStateSent.size())
    {
        m_InitialStateSent[size_t(slot)] = sent;
        GetNetworkManager().NetworkInfo(this, "Initial state being sent to index %d", slot);
    }
    else if (sent)
    {
        Grow(m_InitialStateSent, slot);
        m_InitialStateSent[size_t(slot)] = true;
    }
}

bool NetworkView::GetInitialStateSent(int slot) const
{
    // A negative slot or one past the end counts as not sent, which is why SetInitialStateSent can
    // ignore a false for an unknown slot.
    return slot >= 0 && size_t(slot) < m_InitialStateSent.size() && m_InitialStateSent[size_t(slot)];
}

void NetworkView::SetScopeSlot(int slot, bool inScope)
{
    if (slot < 0)
        return;
    const char* scope = inScope ? "in" : "out of";
    if (size_t(slot) < m_Scope.size())
    {
        m_Scope[size_t(slot)] = inScope;
        GetNetworkManager().NetworkInfo(this, "Scope index %d is now %s scope for %s", slot, scope, m_ViewID.ToString().c_str());
        return;
    }
    Grow(m_Scope, slot);
    m_Scope[size_t(slot)] = inScope;
    GetNetworkManager().NetworkInfo(this, "New scope index %d is now %s scope for %s", slot, scope, m_ViewID.ToString().c_str());
}

bool NetworkView::GetScopeSlot(int slot)
{
    if (slot < 0)
        return false;
    if (size_t(slot) < m_Scope.size())
        return m_Scope[size_t(slot)];
    // The question itself changes the view: a slot past the end is recorded as in scope, so later
    // calls find a stored bit. This is why the method is not const.
    SetScopeSlot(slot, true);
    return true;
}

bool NetworkView::SetScope(int playerIndex, bool inScope)
{
    NetworkManager& manager = GetNetworkManager();
    const PlayerTableEntry* entry = manager.FindPlayer(playerIndex);
    // A scopeSlot of -1 means the player has no slot, so there is no bit to set and the call fails
    // just as for an unknown player.
    if (entry != nullptr && entry->scopeSlot != -1)
    {
        SetScopeSlot(entry->scopeSlot, inScope);
        return true;
    }
    manager.NetworkError(this, "Player index %d not found when setting scope in network view %s", playerIndex,
                         m_ViewID.ToString().c_str());
    return false;
}

void NetworkView::ClearScopeData()
{
    // With the bits gone, GetInitialStateSent answers false for every slot, so the next SendState
    // gives each selected player a full state again. The swap-free clear alone would keep the
    // memory, hence the shrink.
    m_InitialStateSent.clear();
    m_InitialStateSent.shrink_to_fit();
    m_OwnerAddress = SystemAddress();
}

// --- sending ---

bool NetworkView::PackState(BitStream& stream, const uint8_t* reference, int referenceSize, dynamic_array<uint8_t>& newState,
                            int messageID)
{
    NetworkManager& manager = GetNetworkManager();
    // The stream is the manager's and is reused, so whatever the previous message left in it has
    // to go first.
    stream.Reset();
    if (manager.IsClient() && manager.GetUseProxy())
        stream.Write(uint8_t(kMsgRelayToServer));
    stream.Write(uint8_t(ID_TIMESTAMP));
    // The 64-bit time goes out as two 32-bit halves, high half first: 0x100000005 is written as 1,
    // then 5. The message id and the view id follow, and the state comes last.
    const uint64_t now = manager.GetPeerTime();
    stream.Write(uint32_t(now >> 32));
    stream.Write(uint32_t(now));
    stream.Write(uint8_t(messageID));
    m_ViewID.Write(stream);
    // There is no arrival to describe while sending, so the time and the sender are both -1 and
    // only the view id is real.
    const NetworkMessageInfo info = {-1.0, -1, m_ViewID};
    // Taken before Serialize, because afterwards the view may be gone and could no longer be asked
    // for its id.
    const int selfID = GetInstanceID();
    // Kept in a local until the view is known to exist; storing it in the member straight away
    // could write into a freed object.
    bool changed;
    if (m_StateSynchronization == 1)
    {
        // Mode 1 compares with the reference and collects the values in newState. The other branch
        // gets neither, so newState stays empty there.
        BitstreamPacker packer(stream, &newState, reference, referenceSize, false);
        changed = Serialize(packer, info, false);
    }
    else
    {
        BitstreamPacker packer(stream, false);
        changed = Serialize(packer, info, false);
    }
    // The observed script's OnSerializeNetworkView may have destroyed this view: asked of the
    // id map before any member is touched (a member call would read the freed object's type).
    if (!IsStillAlive(selfID, this))
        return false;
    // The return value already tells whether the view survived, so the change flag reaches
    // SendState through this member.
    m_PackChanged = changed;
    return true;
}

// Compares pointers only and never follows view, so it may be called with one that has been
// destroyed.
bool NetworkView::IsStillAlive(int instanceID, const NetworkView* view) { return Object::IDToPointer(instanceID) == view; }

// The result tells whether there is a change to send; SendState uses it to skip delta messages. A
// missing or unsupported component gives false, and nothing is written or read for it.
bool NetworkView::Serialize(BitstreamPacker& packer, const NetworkMessageInfo& info, bool reading)
{
    Qorva::Component* observed = GetObserved();
    if (observed == nullptr)
    {
        if (reading)
            LogString("Receiving state for an object whose network view exists but the observed object no longer exists");
        return false;
    }
    if (observed->IsDerivedFrom(kClassIDRigidbody))
        return SerializeRigidbodyState(*observed, packer);
    if (observed->IsDerivedFrom(kClassIDTransform))
        return SerializeTransformState(*observed, packer);
    if (observed->IsDerivedFrom(kClassIDAnimation))
        return SerializeAnimationState(*observed, packer);
    if (observed->IsDerivedFrom(kClassIDMonoBehaviour))
        return SerializeScriptState(*observed, packer, info);
    if (reading)
        ErrorString("Network View synchronization error. Received packet but the observed class is not supported as a synchronization type");
    else
        GetNetworkManager().NetworkError(this, "Network View synchronization of  %s is not supported. Pack the state manually from a script.",
                                         observed->GetClassNameA());
    return false;
}

// With broadcast the address is the one player left out; without it, the only one meant. For
// players A, B and C and the address of B, a broadcast selects A and C, a direct send selects B.
// On a client the address and group tests are bypassed, so scope and the disconnected flag alone
// decide.
void NetworkView::SendState(const SystemAddress& address, bool broadcast)
{
    NetworkManager& manager = GetNetworkManager();
    // Copies: the scripts that pack the state may change the player table (a disconnect, say).
    std::vector<PlayerTableEntry> delta, initial;
    for (const PlayerTableEntry& entry : manager.GetPlayers())
    {
        const bool target = broadcast ? entry.address != address : entry.address == address;
        // GetScopeSlot is false for a negative slot, so a player without one is never selected and
        // the slot indexes used below are valid.
        const bool selected = ((target && manager.MaySendTo(entry.address, m_Group)) || manager.IsClient()) && GetScopeSlot(entry.scopeSlot) &&
                              !entry.disconnected;  // a player being removed gets nothing more
        if (!selected)
            continue;
        if (GetInitialStateSent(entry.scopeSlot))
            delta.push_back(entry);
        else
        {
            initial.push_back(entry);
            SetInitialStateSent(entry.scopeSlot, true);
        }
    }
    BitStream& stream = manager.GetStateStream();
    // In mode 1 each delta builds on the one before, so none may be lost or overtaken. In mode 2
    // each message is complete, so a lost one is made up for by the next and a late one can be
    // dropped.
    const PacketReliability reliability = m_StateSynchronization == 1 ? RELIABLE_ORDERED : UNRELIABLE_SEQUENCED;
    const char* broadcastText = broadcast ? "on" : "off";
    if (!delta.empty())
    {
        dynamic_array<uint8_t> newState;
        newState.reserve(m_LastSentState.size());
        // The reference the delta is taken against is read while scripts run: a copy of it.
        const std::vector<uint8_t> reference(m_LastSentState.begin(), m_LastSentState.end());
        if (!PackState(stream, reference.data(), int(reference.size()), newState, kMsgStateUpdate))
            return;
        // Without a change nothing is sent and the reference stays, so the next delta is still
        // taken against what the receivers hold and not against values they never got.
        if (m_PackChanged)
        {
            for (const PlayerTableEntry& entry : delta)
                manager.SendStateMessage(entry, stream, reliability, false);
            manager.NetworkLog(this, "Sending generic state update, broadcast %s, view ID '%s'\n", broadcastText, m_ViewID.ToString().c_str());
            m_LastSentState.swap(newState);
        }
    }
    // Comes after the delta messages are handed over, because PackState resets the same stream.
    if (!initial.empty())
    {
        dynamic_array<uint8_t> newState;
        newState.reserve(m_LastSentState.size());
        // A null reference of size 0 makes this state complete in itself, matching the receiver,
        // which empties its own reference when the initial message arrives.
        if (!PackState(stream, nullptr, 0, newState, kMsgStateUpdateInitial))
            return;
        // Reliable in both modes, since the player is already marked as served and will not be
        // given the initial message again. m_PackChanged is not asked: the full state goes out
        // even if nothing moved.
        for (const PlayerTableEntry& entry : initial)
            manager.SendStateMessage(entry, stream, RELIABLE_ORDERED, true);
        manager.NetworkLog(this, "Sending generic initial state update, broadcast %s, view ID '%s'\n", broadcastText, m_ViewID.ToString().c_str());
        // The full state becomes the reference for the next delta. In mode 2 newState is empty, so
        // the swap just empties the reference.
        m_LastSentState.swap(newState);
    }
}

// --- receiving ---

void NetworkView::ReportNonFinite(const BitstreamPacker& packer)
{
    if (packer.ReadNonFinite())
        GetNetworkManager().NetworkError(this, "Refused the values of a state update for view ID %s that are not finite\n", m_ViewID.ToString().c_str());
}

void NetworkView::OnStateUpdate(BitStream& stream, const NetworkMessageInfo& info, int messageID)
{
    NetworkManager& manager = GetNetworkManager();
    if (messageID == kMsgStateUpdateInitial)
    {
        // Accepted at any time, even twice: each initial message starts the reference over, since
        // it was packed against none.
        m_InitialStateReceived = true;
        m_LastReceivedState.clear();
    }
    else if (!m_InitialStateReceived && m_StateSynchronization == 1)
    {
        // A delta without its base cannot be turned into values. Mode 2 never gets here, as its
        // updates are complete and may arrive first.
        manager.NetworkError(this, "Received state update for view ID %s but no initial state has ever been sent. Ignoring message.\n",
                             m_ViewID.ToString().c_str());
        return;
    }
    // The observed script's OnSerializeNetworkView may destroy this view: the reference state is
    // copied before and the view is looked up again after.
    dynamic_array<uint8_t> refusedState;
    // Judged before any script code runs, so a refused state never reaches the script.
    const ScriptStateVerdict verdict = JudgeScriptState(stream, refusedState);
    if (verdict != ScriptStateVerdict::kRead)
    {
        // As with the built-in states, the next delta is taken against the refused state's values
        // as far as they go, which the sender holds as sent.
        const QorvaStr id = m_ViewID.ToString();
        if (verdict == ScriptStateVerdict::kNotFinite)
            manager.NetworkError(this, "Refused a state update for view ID %s because a value in it is not finite\n", id.c_str());
        else
            manager.NetworkError(this, "Refused a state update for view ID %s because it is %s than the state its script reads\n",
                                 id.c_str(), verdict == ScriptStateVerdict::kShorter ? "shorter" : "longer");
        if (m_StateSynchronization == 1)
            m_LastReceivedState.swap(refusedState);
        return;
    }
    if (m_StateSynchronization == 1)
    {
        dynamic_array<uint8_t> newState;
        newState.reserve(m_LastReceivedState.size());
        const std::vector<uint8_t> reference(m_LastReceivedState.begin(), m_LastReceivedState.end());
        BitstreamPacker packer(stream, &newState, reference.data(), int(reference.size()), true);
        // On false this view no longer exists, so the method leaves without logging or storing
        // anything.
        if (!ReadState(packer, stream, info))
            return;
        ReportNonFinite(packer);
        manager.NetworkLog(this, "Received state update for view ID %s\n", m_ViewID.ToString().c_str());
        // Done after the read, even if a value was refused as not finite, so the reference keeps
        // step with the sender, which counts this state as sent.
        m_LastReceivedState.swap(newState);
        return;
    }
    BitstreamPacker packer(stream, true);
    if (!ReadState(packer, stream, info))
        return;
    ReportNonFinite(packer);
    manager.NetworkLog(this, "Received state update for view ID %s\n", m_ViewID.ToString().c_str());
    m_LastReceivedState.clear();
}

bool NetworkView::ReadState(BitstreamPacker& packer, BitStream& stream, const NetworkMessageInfo& info)
{
    const int selfID = GetInstanceID();
    dynamic_array<uint8_t> shape;
    // The packer notes the layout of what it reads during Serialize; the note is kept only if the
    // checks below hold.
    packer.RecordShape(&shape);
    Serialize(packer, info, true);
    if (!IsStillAlive(selfID, this))
        return false;
    packer.RecordShape(nullptr);
    // Only a script's read that took the state exactly (a message ends at a whole byte) shows its
    // layout: a read that ran short of values, or left some, learns nothing and leaves the known shape.
    Qorva::Component* observed = GetObserved();
    // The observed component is looked up again because the script may have changed it. Up to 7
    // leftover bits count as padding: a read ending at bit 33 of a 40-bit message leaves 7 and
    // fits, while one ending at bit 32 leaves 8 and does not.
    if (observed != nullptr && observed->IsDerivedFrom(kClassIDMonoBehaviour) && packer.IsOk() &&
        stream.GetNumberOfUnreadBits() < 8)
    {
        m_ScriptStateShapeKnown = true;
        m_ScriptStateShape.swap(shape);
    }
    return true;
}

NetworkView::ScriptStateVerdict NetworkView::JudgeScriptState(BitStream& stream, dynamic_array<uint8_t>& refusedState)
{
    Qorva::Component* observed = GetObserved();
    // Built-in components pass unjudged because their serialisers do their own check for finite
    // values. A script whose shape is not yet known passes too.
    if (observed == nullptr || !observed->IsDerivedFrom(kClassIDMonoBehaviour) || !m_ScriptStateShapeKnown)
        return ScriptStateVerdict::kRead;
    const uint32_t start = stream.GetReadOffset();
    const bool delta = m_StateSynchronization == 1;
    refusedState.clear();
    // In mode 1 the trial read needs the last received state, just like the real one, and collects
    // the resulting values in refusedState. In mode 2 it has neither, and refusedState stays
    // empty.
    BitstreamPacker reader(stream, delta ? &refusedState : nullptr, delta ? m_LastReceivedState.data() : nullptr,
                           delta ? int(m_LastReceivedState.size()) : 0, true);
    const bool whole = reader.ReadShape(m_ScriptStateShape.data(), m_ScriptStateShape.size()) && reader.IsOk();
    // The message ends at a whole byte: a shape that fits leaves less than a byte unread.
    const bool longer = whole && stream.GetNumberOfUnreadBits() >= 8;
    // Rewinds whatever the verdict, so that ReadState finds the same bits again from the start.
    stream.SetReadOffset(start);
    // Length is settled before finiteness: a state that is both too short and not finite is
    // reported as shorter.
    if (!whole)
        return ScriptStateVerdict::kShorter;
    if (longer)
        return ScriptStateVerdict::kLonger;
    return reader.ReadNonFinite() ? ScriptStateVerdict::kNotFinite : ScriptStateVerdict::kRead;
}

// --- serialisers ---

bool NetworkView::SerializeRigidbodyState(Object& body, BitstreamPacker& packer)
{
    IPhysics* physics = GetIPhysics();
    // Without the physics module nothing is written or read, and false tells the sender there is
    // no change.
    if (physics == nullptr)
        return false;
    Rigidbody& rigidbody = static_cast<Rigidbody&>(body);
    RigidbodyState state = {};
    // A reader starts from a zeroed state that the packer fills. The order of the four values
    // below is the message layout, so it must be the same on both peers.
    if (packer.IsWriting())
        physics->GetRigidbodyState(rigidbody, state);
    packer.Serialize(state.position, kPositionTolerance);
    packer.Serialize(state.rotation, kRotationTolerance);
    packer.Serialize(state.velocity, kPositionTolerance);
    packer.Serialize(state.angularVelocity, kPositionTolerance);
    // A state holding a value that is not finite is not applied (the update logs it).
    if (packer.IsReading() && !packer.ReadNonFinite())
        physics->SetRigidbodyState(rigidbody, state);
    return packer.HasChanged();
}

bool NetworkView::SerializeTransformState(Object& object, BitstreamPacker& packer)
{
    Transform& transform = static_cast<Transform&>(object);
    // Local values travel, so the receiver places the object relative to its own parent.
    Vector3f position = transform.GetLocalPosition();
    Quaternionf rotation = transform.GetLocalRotation();
    Vector3f scale = transform.GetLocalScale();
    packer.Serialize(position, kPositionTolerance);
    packer.Serialize(rotation, kRotationTolerance);
    packer.Serialize(scale, kPositionTolerance);
    // All three values are applied together or not at all: one that is not finite leaves the
    // transform untouched.
    if (packer.IsReading() && !packer.ReadNonFinite())
        transform.SetLocalTRS(position, rotation, scale);
    return packer.HasChanged();
}

bool NetworkView::SerializeAnimationState(Object& animation, BitstreamPacker& packer)
{
    AnimationStateNetworkProvider* provider = GetAnimationStateNetworkProvider();
    if (provider == nullptr)
        return false;
    // The count is not part of the message; each peer uses its own. Both must therefore have the
    // same states in the same order: 3 states make 9 values, and a peer with 2 would read just 6
    // of them.
    const int count = provider->GetStateCount(animation);
    if (count <= 0)
        return false;
    dynamic_array<AnimationStateNetworkRecord> records(kMemTempAlloc);
    records.resize_initialized(size_t(count));
    if (packer.IsWriting())
        provider->GetStates(animation, records.data(), count);
    for (AnimationStateNetworkRecord& record : records)
    {
        packer.Serialize(record.enabled);
        packer.Serialize(record.weight, kAnimationTolerance);
        packer.Serialize(record.time, kAnimationTolerance);
    }
    // Applied only after all records are read, so one bad value keeps the whole set from reaching
    // the animation.
    if (packer.IsReading() && !packer.ReadNonFinite())
        provider->SetStates(animation, records.data(), count);
    return packer.HasChanged();
}

bool NetworkView::SerializeScriptState(Object& script, BitstreamPacker& packer, const NetworkMessageInfo& info)
{
    // The cast relies on the caller having checked the class, as Serialize does. The script's own
    // callback decides what is written or read, so this is the call that may destroy the view.
    return InvokeSerializeNetworkView(static_cast<MonoBehaviour&>(script), packer, info);
}

// --- registration ---

namespace
{
void RegisterNetworkViewClass()
{
    // Registers the class itself and then its transfer functions, which instantiate the Transfer
    // template from the header.
    NetworkView::RegisterClassA();
    RegisterTransferRedirects<NetworkView>();
}
void InitializeNetworkViewClass() { NetworkView::InitializeClass(); }
}  // namespace

void RegisterNetworkViewClassHooks()
{
    // Ties the class id to its two steps, registration and initialisation; the two remaining
    // callbacks are not used for this class.
    RegisterInitializeClassCallback(kClassIDNetworkView, RegisterNetworkViewClass, InitializeNetworkViewClass, nullptr, nullptr);
}
