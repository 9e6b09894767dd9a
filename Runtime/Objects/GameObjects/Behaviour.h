#pragma once
// Behaviour: a component that can be enabled. While it is enabled and its game object is active in
// the hierarchy it is added to its managers, which call its per-frame operations bucket by bucket
// in ascending execution order.

#include "Foundation/Memory/StlAllocator.h"
#include "Objects/BaseClasses/LinkedList.h"
#include "Objects/GameObjects/GameObject.h"

#include <map>
#include <vector>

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

class BehaviourManagerNode;

// One of a behaviour manager bucket's two arrays (active, pending): its behaviours in order, an
// empty entry where one left since the array was last compacted. Two empty entries always follow
// the last one, so that a pass may look one and two entries ahead without a bounds check.
struct BehaviourSlots
{
    struct Entry
    {
        Behaviour* behaviour;
        BehaviourManagerNode* node;
    };
    typedef std::vector<Entry, stl_allocator<Entry, kMemBaseObject> > EntryArray;
    static constexpr size_t kPadding = 2;
    EntryArray entries = EntryArray(kPadding, Entry{NULL, NULL});
    size_t vacant = 0;

    size_t Count() const { return entries.size() - kPadding; }
    inline void Append(BehaviourManagerNode& node);
    void Vacate(size_t index)
    {
        entries[index] = Entry{NULL, NULL};
        ++vacant;
    }
    // Closes the gaps, keeping the order (no pass may be walking the array).
    void Compact();
    // Unlinks every node left in the array and empties it.
    void Clear();
};

// A behaviour's place in one behaviour manager: the entry of a bucket's array that holds it.
// Unlinking empties the entry, so a pass walking the array skips it; a node destroyed while linked
// unlinks itself, so a manager never holds a destroyed behaviour.
class BehaviourManagerNode
{
public:
    explicit BehaviourManagerNode(Behaviour* owner) : m_Owner(owner) {}
    ~BehaviourManagerNode() { RemoveFromList(); }
    BehaviourManagerNode(const BehaviourManagerNode&) = delete;
    BehaviourManagerNode& operator=(const BehaviourManagerNode&) = delete;

    bool IsInList() const { return m_Slots != NULL; }
    // Unlinks the node from the manager holding it; false when it was in none.
    bool RemoveFromList()
    {
        if (m_Slots == NULL)
            return false;
        m_Slots->Vacate(m_Index);
        m_Slots = NULL;
        return true;
    }
    Behaviour* GetData() const { return m_Owner; }

private:
    friend struct BehaviourSlots;
    Behaviour* m_Owner;
    BehaviourSlots* m_Slots = NULL;
    size_t m_Index = 0;
};

inline void BehaviourSlots::Append(BehaviourManagerNode& node)
{
    // The entry takes the first padding entry's place, and a new one goes at the end.
    node.m_Slots = this;
    node.m_Index = Count();
    entries[node.m_Index] = Entry{node.m_Owner, &node};
    entries.push_back(Entry{NULL, NULL});
}

class BaseBehaviourManager
{
public:
    BaseBehaviourManager() {}
    virtual ~BaseBehaviourManager();
    BaseBehaviourManager(const BaseBehaviourManager&) = delete;
    BaseBehaviourManager& operator=(const BaseBehaviourManager&) = delete;

    // Appends the node to the pending array of the key's bucket (moving it when linked).
    void AddBehaviour(BehaviourManagerNode& node, int executionOrder);
    // Unlinks the node from whatever manager holds it.
    void RemoveBehaviour(BehaviourManagerNode& node) { node.RemoveFromList(); }
    virtual void Update() = 0;

    // One pass: each behaviour active at its start runs at most once, bucket by bucket. Public for
    // the pass functions (SetBehaviourPassFunctions), which run it with their own call inlined.
    template<class Call>
    void CommonUpdate(Call call);

protected:
    struct Bucket
    {
        BehaviourSlots active;
        BehaviourSlots pending;
    };
    typedef std::map<int, Bucket, std::less<int>, stl_allocator<std::pair<const int, Bucket>, kMemBaseObject> > BucketMap;

    // Moves every bucket's pending behaviours to the end of its active array (outside every pass).
    void IntegrateLists();

    // Map nodes never move, so the arrays the nodes point into stay where they are.
    BucketMap m_Lists;
    // Set when a behaviour is added; a pass with nothing added since the last one skips merging.
    bool m_HasPending = false;
    // Passes under way (one inside another's call is possible).
    int m_PassDepth = 0;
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
    // Arrays change shape (merged, closed up) only outside every pass: a pass walks its bucket's
    // array by pointer, and a pass inside a call runs what was active at its start.
    if (m_HasPending && m_PassDepth == 0)
        IntegrateLists();
    struct Depth
    {
        int& depth;
        explicit Depth(int& d) : depth(d) { ++depth; }
        ~Depth() { --depth; }
    } depth(m_PassDepth);
    // Buckets created during the pass are visited when their key comes later (map iterators stay
    // valid on insertion, and map nodes do not move); their active arrays are still empty then. A
    // behaviour added during the pass goes to a pending array; one removed leaves an empty entry,
    // which is skipped.
    for (BucketMap::iterator it = m_Lists.begin(); it != m_Lists.end(); ++it)
    {
        BehaviourSlots& active = it->second.active;
        if (active.vacant != 0 && m_PassDepth == 1)
            active.Compact();
        const BehaviourSlots::Entry* const end = active.entries.data() + active.Count();
        for (const BehaviourSlots::Entry* entry = active.entries.data(); entry != end; ++entry)
        {
            // Behaviours and their game objects lie anywhere in memory. Their lines are fetched in
            // a two-step pipeline: the behaviour two ahead (its first two lines), and the next
            // behaviour's game object and script instance, read from the lines fetched one call
            // earlier. Their misses so overlap the calls (hints only: an entry that is filled
            // still holds a live behaviour, a fetch of an empty entry's null does nothing, and
            // nothing fetched is kept). The padding entries make both looks safe at the end.
            if (const Behaviour* next = entry[1].behaviour)
            {
                __builtin_prefetch(next->GetGameObjectPtr());
                __builtin_prefetch(next->GetCachedScriptingObject());
            }
            const char* after = reinterpret_cast<const char*>(entry[2].behaviour);
            __builtin_prefetch(after);
            __builtin_prefetch(after + 64);
            if (Behaviour* behaviour = entry->behaviour)
                call(*behaviour);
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
