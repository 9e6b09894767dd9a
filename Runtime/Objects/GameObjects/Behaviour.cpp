#include "Objects/GameObjects/Behaviour.h"

IMPLEMENT_OBJECT_CLASS(Behaviour, "Behaviour", true, false)

namespace
{
BaseBehaviourManager* gBehaviourManager = NULL;
BaseBehaviourManager* gFixedBehaviourManager = NULL;
BaseBehaviourManager* gLateBehaviourManager = NULL;
BaseBehaviourManager* gUpdateManager = NULL;
}

void Behaviour::InitializeClass()
{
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
        m_IsAddedToManager = false;
        RemoveFromManager();
    }
}

// ---------------------------------------------------------------------------------------------

BaseBehaviourManager::~BaseBehaviourManager()
{
    for (BucketMap::iterator it = m_Lists.begin(); it != m_Lists.end(); ++it)
    {
        QORVA_DELETE(it->second.active, kMemBaseObject);
        QORVA_DELETE(it->second.pending, kMemBaseObject);
    }
}

void BaseBehaviourManager::AddBehaviour(BehaviourListNode& node, int executionOrder)
{
    BucketMap::iterator it = m_Lists.find(executionOrder);
    if (it == m_Lists.end())
    {
        Bucket bucket = {QORVA_NEW(List<Behaviour>, kMemBaseObject)(), QORVA_NEW(List<Behaviour>, kMemBaseObject)()};
        it = m_Lists.insert(std::make_pair(executionOrder, bucket)).first;
    }
    node.RemoveFromList();
    it->second.pending->push_back(node);
    m_HasPending = true;
}

void BaseBehaviourManager::IntegrateLists()
{
    m_HasPending = false;
    for (BucketMap::iterator it = m_Lists.begin(); it != m_Lists.end(); ++it)
        it->second.active->Append(*it->second.pending);
}

template<class Call>
void BaseBehaviourManager::CommonUpdate(Call call)
{
    if (m_HasPending)
        IntegrateLists();
    // Buckets created during the pass are visited when their key comes later (map iterators stay
    // valid on insertion); their active lists are still empty then.
    for (BucketMap::iterator it = m_Lists.begin(); it != m_Lists.end(); ++it)
    {
        List<Behaviour> running;
        running.Append(*it->second.active);
        while (!running.empty())
        {
            BehaviourListNode* node = running.First();
            it->second.active->push_back(*node);
            // Behaviours and their game objects lie anywhere in memory. Their lines are fetched in
            // a three-step pipeline, each step reading only what the step before fetched one call
            // earlier: the node three ahead, the behaviour two ahead, and the next behaviour's game
            // object and script instance. Their misses so overlap the calls (hints only: a call
            // may still unlink or destroy what was fetched, and nothing fetched is kept).
            BehaviourListNode* next = running.First();
            if (next != running.End())
            {
                const Behaviour* nextBehaviour = next->GetData();
                __builtin_prefetch(nextBehaviour->GetGameObjectPtr());
                __builtin_prefetch(nextBehaviour->GetCachedScriptingObject());
                BehaviourListNode* after = next->GetNext();
                if (after != running.End())
                {
                    __builtin_prefetch(after->GetData());
                    __builtin_prefetch(after->GetNext());
                }
            }
            call(*node->GetData());
        }
    }
}

void BehaviourManager::Update()
{
    CommonUpdate([](Behaviour& b) { b.Update(); });
}

void FixedBehaviourManager::Update()
{
    CommonUpdate([](Behaviour& b) { b.FixedUpdate(); });
}

void LateBehaviourManager::Update()
{
    CommonUpdate([](Behaviour& b) { b.LateUpdate(); });
}
