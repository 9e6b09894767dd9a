#pragma once
// Behaviour: a component that can be enabled. While it is enabled and its game object is active in
// the hierarchy it is added to its managers, which call its per-frame operations bucket by bucket
// in ascending execution order.

#include "Foundation/Memory/StlAllocator.h"
#include "Objects/BaseClasses/LinkedList.h"
#include "Objects/GameObjects/GameObject.h"

#include <map>

class Behaviour : public Qorva::Component
{
    DECLARE_OBJECT_CLASS(Behaviour, Qorva::Component)
public:
    Behaviour(MemLabelIdentifier label, ObjectCreationMode mode)
        : Qorva::Component(label, mode), m_Enabled(true), m_IsAddedToManager(false)
    {
    }

    static void InitializeClass();
    static void CleanupClass();

    bool GetEnabled() const { return m_Enabled; }
    bool IsAddedToManager() const { return m_IsAddedToManager; }
    virtual void SetEnabled(bool enabled);
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Deactivate(DeactivateOperation operation) override;

    virtual void Update() {}
    virtual void FixedUpdate() {}
    virtual void LateUpdate() {}
    // The derived class links itself into (or out of) its managers.
    virtual void AddToManager() = 0;
    virtual void RemoveFromManager() = 0;

    // "m_Enabled" (UInt8, meta flag 0x101), then alignment.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.Transfer(m_Enabled, "m_Enabled", 0x101);
        transfer.Align();
    }

private:
    void UpdateEnabledState(bool active);
    void ApplyManagerState(bool wanted);

    bool m_Enabled;
    bool m_IsAddedToManager;
};

typedef ListNode<Behaviour> BehaviourListNode;

class BaseBehaviourManager
{
public:
    BaseBehaviourManager() {}
    virtual ~BaseBehaviourManager();
    BaseBehaviourManager(const BaseBehaviourManager&) = delete;
    BaseBehaviourManager& operator=(const BaseBehaviourManager&) = delete;

    // Appends the node to the pending list of the key's bucket (moving it when linked).
    void AddBehaviour(BehaviourListNode& node, int executionOrder);
    // Unlinks the node from whatever list holds it.
    void RemoveBehaviour(BehaviourListNode& node) { node.RemoveFromList(); }
    virtual void Update() = 0;

    // One pass: each behaviour active at its start runs at most once, bucket by bucket. Public for
    // the pass functions (SetBehaviourPassFunctions), which run it with their own call inlined.
    template<class Call>
    void CommonUpdate(Call call);

protected:
    struct Bucket
    {
        List<Behaviour>* active;
        List<Behaviour>* pending;
    };
    typedef std::map<int, Bucket, std::less<int>, stl_allocator<std::pair<const int, Bucket>, kMemBaseObject> > BucketMap;

    // Moves every bucket's pending behaviours to the end of its active list.
    void IntegrateLists();

    BucketMap m_Lists;
    // Set when a behaviour is added; a pass with nothing added since the last one skips merging.
    bool m_HasPending = false;
};

class BehaviourManager : public BaseBehaviourManager
{
public:
    void Update() override;
};

class FixedBehaviourManager : public BaseBehaviourManager
{
public:
    void Update() override;
};

class LateBehaviourManager : public BaseBehaviourManager
{
public:
    void Update() override;
};

template<class Call>
inline void BaseBehaviourManager::CommonUpdate(Call call)
{
    if (m_HasPending)
        IntegrateLists();
    // Buckets created during the pass are visited when their key comes later (map iterators stay
    // valid on insertion); their active lists are still empty then.
    for (BucketMap::iterator it = m_Lists.begin(); it != m_Lists.end(); ++it)
    {
        List<Behaviour>& active = *it->second.active;
        List<Behaviour> running;
        running.Append(active);
        while (!running.empty())
        {
            BehaviourListNode* node = running.MoveFirstToBack(active);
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


// A manager kind's pass, in place of CommonUpdate with the behaviour's own virtual call: a
// subsystem whose behaviours make up most of a pass (the scripts) installs one that runs
// CommonUpdate with their call inlined, and every other behaviour's virtual call. Null restores
// the plain pass.
typedef void (*BehaviourPassFunction)(BaseBehaviourManager& manager);
void SetBehaviourPassFunctions(BehaviourPassFunction update, BehaviourPassFunction fixedUpdate, BehaviourPassFunction lateUpdate);

// The managers exist between Behaviour's class initialisation and cleanup.
bool BehaviourManagersExist();
BaseBehaviourManager& GetBehaviourManager();
BaseBehaviourManager& GetFixedBehaviourManager();
BaseBehaviourManager& GetLateBehaviourManager();
BaseBehaviourManager& GetUpdateManager();
