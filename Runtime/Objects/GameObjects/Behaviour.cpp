/*
 * Decides when a behaviour joins or leaves its managers, and maintains the arrays that the
 * managers' passes walk. SetEnabled, AwakeFromLoad and Deactivate bring the added flag in line
 * with the enabled flag and the state of the game object. A newly added node waits in the pending
 * array of its execution order until IntegrateLists moves it to the active array. The managers are
 * shared globals that live from InitializeClass to CleanupClass.
 */
#include "Objects/GameObjects/Behaviour.h"

IMPLEMENT_OBJECT_CLASS(Behaviour, "Behaviour", true, false)

namespace
{
BaseBehaviourManager* gBehaviourManager = NULL;
BaseBehaviourManager* gFixedBehaviourManager = NULL;
BaseBehaviourManager* gLateBehaviourManager = NULL;
// Of the same class as gBehaviourManager, so both run gUpdatePass when one is installed.
BaseBehaviourManager* gUpdateManager = NULL;
BehaviourPassFunction gUpdatePass = NULL;
BehaviourPassFunction gFixedUpdatePass = NULL;
BehaviourPassFunction gLateUpdatePass = NULL;
}

void Behaviour::InitializeClass()
{
    // The four managers are created and cleared together, so testing one pointer covers them all.
    if (gBehaviourManager)
        return;
    gBehaviourManager = QORVA_NEW(BehaviourManager, kMemBaseObject)();
    gFixedBehaviourManager = QORVA_NEW(FixedBehaviourManager, kMemBaseObject)();
    gLateBehaviourManager = QORVA_NEW(LateBehaviourManager, kMemBaseObject)();
    gUpdateManager = QORVA_NEW(BehaviourManager, kMemBaseObject)();
}

void Behaviour::CleanupClass()
{
    QORVA_DELETE(gBehaviourManager, kMemBaseObject);
    QORVA_DELETE(gFixedBehaviourManager, kMemBaseObject);
    QORVA_DELETE(gLateBehaviourManager, kMemBaseObject);
    QORVA_DELETE(gUpdateManager, kMemBaseObject);
    // Clearing the pointers makes BehaviourManagersExist return false and lets InitializeClass
    // build new managers.
    gBehaviourManager = gFixedBehaviourManager = gLateBehaviourManager = gUpdateManager = NULL;
}

bool BehaviourManagersExist()
{
    return gBehaviourManager != NULL;
}

BaseBehaviourManager& GetBehaviourManager()
{
    return *gBehaviourManager;
}
BaseBehaviourManager& GetFixedBehaviourManager()
{
    return *gFixedBehaviourManager;
}
BaseBehaviourManager& GetLateBehaviourManager()
{
    return *gLateBehaviourManager;
}
BaseBehaviourManager& GetUpdateManager()
{
    return *gUpdateManager;
}

// The flag changes before the call, so the derived class sees the new state.
void Behaviour::ApplyManagerState(bool wanted)
{
    // AddToManager and RemoveFromManager run only on a real change, so repeated requests for the
    // same state do not link a behaviour twice.
    if (wanted == m_IsAddedToManager)
        return;
    m_IsAddedToManager = wanted;
    if (wanted)
        AddToManager();
    else
        RemoveFromManager();
}

void Behaviour::UpdateEnabledState(bool active)
{
    ApplyManagerState(active && m_Enabled);
}

void Behaviour::SetEnabled(bool enabled)
{
    if (m_Enabled == enabled)
        return;
    m_Enabled = enabled;
    GameObject* go = GetGameObjectPtr();
    // On an inactive game object only the enabled flag changes; the behaviour joins its managers
    // when the object is activated.
    ApplyManagerState(go != NULL && go->IsActive() && m_Enabled);
}

void Behaviour::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    GameObject* go = GetGameObjectPtr();
    ApplyManagerState(go != NULL && go->IsActive() && m_Enabled);
}

void Behaviour::Deactivate(DeactivateOperation)
{
    if (m_IsAddedToManager)
    {
        // m_Enabled is left alone, so the next awake on an active game object adds the behaviour
        // again.
        m_IsAddedToManager = false;
        RemoveFromManager();
    }
}

// ---------------------------------------------------------------------------------------------

void BehaviourSlots::Compact()
{
    // For A, empty, C and two padding entries the count is 3: C moves to index 1, the array
    // shrinks to 4 entries, and indexes 2 and 3 become the new padding.
    const size_t count = Count();
    size_t kept = 0;
    for (size_t i = 0; i < count; ++i)
    {
        if (entries[i].node == NULL)
            continue;
        entries[kept] = entries[i];
        // The node must follow its entry, or a later RemoveFromList would empty another
        // behaviour's entry.
        entries[kept].node->m_Index = kept;
        ++kept;
    }
    entries.resize(kept + kPadding);
    // Old copies may remain in the new padding, and a pass dereferences the behaviour one entry
    // ahead, so they are overwritten.
    for (size_t i = kept; i < entries.size(); ++i)
        entries[i] = Entry{NULL, NULL};
    vacant = 0;
}

void BehaviourSlots::Clear()
{
    // Nodes can outlive the array; without this their destructors would write into it through
    // m_Slots.
    for (const Entry& entry : entries)
        if (entry.node != NULL)
            entry.node->m_Slots = NULL;
    entries.assign(kPadding, Entry{NULL, NULL});
    vacant = 0;
}

BaseBehaviourManager::~BaseBehaviourManager()
{
    for (BucketMap::iterator it = m_Lists.begin(); it != m_Lists.end(); ++it)
    {
        it->second.active.Clear();
        it->second.pending.Clear();
    }
}

void BaseBehaviourManager::AddBehaviour(BehaviourManagerNode& node, int executionOrder)
{
    // Unlinking first keeps a node in one array at a time, so adding it again moves it to the end
    // of its new bucket's queue.
    node.RemoveFromList();
    BehaviourSlots& pending = m_Lists[executionOrder].pending;
    // No pass walks a pending array, so it may be closed up at any time: behaviours enabled and
    // disabled over and over between two passes do not grow it without bound.
    if (pending.vacant > 64 && pending.vacant > pending.Count() / 2)
        pending.Compact();
    pending.Append(node);
    m_HasPending = true;
}

void BaseBehaviourManager::IntegrateLists()
{
    m_HasPending = false;
    for (BucketMap::iterator it = m_Lists.begin(); it != m_Lists.end(); ++it)
    {
        BehaviourSlots& active = it->second.active;
        BehaviourSlots& pending = it->second.pending;
        if (pending.Count() == 0)
            continue;
        // Closing the gaps before appending keeps the order and stops the active array from
        // growing by entries that are already empty.
        if (active.vacant != 0)
            active.Compact();
        for (const BehaviourSlots::Entry& entry : pending.entries)
            if (entry.node != NULL)
                active.Append(*entry.node);
        // Append has already pointed the nodes at the active array, so the pending entries are
        // dropped without touching the nodes.
        pending.entries.assign(BehaviourSlots::kPadding, BehaviourSlots::Entry{NULL, NULL});
        pending.vacant = 0;
    }
}

void BehaviourManager::Update()
{
    if (gUpdatePass != NULL)
        gUpdatePass(*this);
    else
        CommonUpdate([](Behaviour& b) { b.Update(); });
}

void FixedBehaviourManager::Update()
{
    if (gFixedUpdatePass != NULL)
        gFixedUpdatePass(*this);
    else
        CommonUpdate([](Behaviour& b) { b.FixedUpdate(); });
}

void LateBehaviourManager::Update()
{
    if (gLateUpdatePass != NULL)
        gLateUpdatePass(*this);
    else
        CommonUpdate([](Behaviour& b) { b.LateUpdate(); });
}

void SetBehaviourPassFunctions(BehaviourPassFunction update, BehaviourPassFunction fixedUpdate, BehaviourPassFunction lateUpdate)
{
    // A null argument makes that kind of manager fall back to CommonUpdate with the virtual call.
    gUpdatePass = update;
    gFixedUpdatePass = fixedUpdate;
    gLateUpdatePass = lateUpdate;
}
