#pragma once
// The per-thread cache slots of an allocator kind: every thread keeps a few slots, one for each
// allocator it caches blocks for. A slot is linked into its allocator's list under one registry
// lock; it is handed back when the thread ends (a key destructor, which runs after the C++
// thread-local destructors), when the allocator asks, or when the thread needs the slot for
// another allocator. Finding the calling thread's slot takes no lock; nothing else here is on an
// allocation's fast path.
//
// `Traits` names the kind:
//   using Owner, Slot;                     Slot has uint32_t ownerId, Owner* owner, Slot* prev, next
//   static Slot*& Head(Owner&);            the owner's list of slots
//   static uint32_t Id(const Owner&);      never 0
//   static void GiveBack(Slot&);           under the lock: the slot's contents back to slot.owner
//   static void Clear(Slot&);              the slot's contents forgotten
#include "Foundation/Threads/Mutex.h"

#include <pthread.h>

#include <cstdint>
#include <new>

template<class Traits, int kSlots>
class ThreadCacheSlots
{
public:
    using Owner = typename Traits::Owner;
    using Slot = typename Traits::Slot;

    // Guards every link between slots and owners, and the owners' reads of other threads' slots.
    static Mutex& Lock() { return Registry().mutex; }

    // The calling thread's slot for `owner`, attached on first use.
    static Slot* Current(Owner& owner)
    {
        if (Slot* slot = Find(owner))
            return slot;
        return Attach(owner);
    }

    // The calling thread's slot for `owner`, null when it has none (nothing attached).
    static Slot* Find(const Owner& owner)
    {
        Set& set = tSet;
        const uint32_t id = Traits::Id(owner);
        for (Slot& slot : set.slots)
            if (slot.ownerId == id)
                return &slot;
        return nullptr;
    }

    // Hands the calling thread's slot for `owner` back.
    static void Flush(Owner& owner)
    {
        Set& set = tSet;
        for (Slot& slot : set.slots)
        {
            if (slot.ownerId != Traits::Id(owner))
                continue;
            Mutex::AutoLock lock(Lock());
            Detach(slot);
        }
    }

    // An owner going away: every thread's slot of it hands its contents back (`giveBack`) or
    // forgets them, and is unlinked.
    static void ReleaseAll(Owner& owner, bool giveBack)
    {
        Mutex::AutoLock lock(Lock());
        Slot*& head = Traits::Head(owner);
        while (head != nullptr)
        {
            Slot& slot = *head;
            if (giveBack)
                Detach(slot);
            else
            {
                head = slot.next;
                slot.owner = nullptr;
                slot.prev = slot.next = nullptr;
            }
        }
    }

private:
    struct Set
    {
        Slot slots[kSlots];
        uint32_t nextVictim = 0;
        bool exitHookSet = false;
    };

    struct RegistryData
    {
        Mutex mutex;
        pthread_key_t exitKey;
        RegistryData() { pthread_key_create(&exitKey, &ThreadExit); }
    };

    static RegistryData& Registry()
    {
        // Never destroyed: threads may end after static destruction began.
        alignas(RegistryData) static unsigned char storage[sizeof(RegistryData)];
        static RegistryData* registry = new (storage) RegistryData();
        return *registry;
    }

    static void ThreadExit(void* value)
    {
        Set* set = static_cast<Set*>(value);
        Mutex::AutoLock lock(Lock());
        set->exitHookSet = false;
        for (Slot& slot : set->slots)
            Detach(slot);
    }

    // Under the lock: the slot's contents go back to its owner and it leaves the owner's list.
    static void Detach(Slot& slot)
    {
        if (Owner* owner = slot.owner)
        {
            Traits::GiveBack(slot);
            if (slot.prev != nullptr)
                slot.prev->next = slot.next;
            else
                Traits::Head(*owner) = slot.next;
            if (slot.next != nullptr)
                slot.next->prev = slot.prev;
        }
        Reset(slot);
    }

    static void Reset(Slot& slot)
    {
        slot.owner = nullptr;
        slot.prev = slot.next = nullptr;
        slot.ownerId = 0;
        Traits::Clear(slot);
    }

    static Slot* Attach(Owner& owner)
    {
        Set& set = tSet;
        RegistryData& registry = Registry();
        Mutex::AutoLock lock(registry.mutex);
        if (!set.exitHookSet)
        {
            pthread_setspecific(registry.exitKey, &set);
            set.exitHookSet = true;
        }
        Slot* slot = nullptr;
        for (Slot& candidate : set.slots)
            if (candidate.owner == nullptr)
            {
                slot = &candidate;
                break;
            }
        if (slot == nullptr)
        {
            slot = &set.slots[set.nextVictim++ % kSlots];
            Detach(*slot);
        }
        Reset(*slot);
        Slot*& head = Traits::Head(owner);
        slot->ownerId = Traits::Id(owner);
        slot->owner = &owner;
        slot->next = head;
        if (head != nullptr)
            head->prev = slot;
        head = slot;
        return slot;
    }

    // Constant-initialised and trivially destructible: usable at any point of a thread's life.
    // Initial-exec: the engine library is linked into the program, never opened later, so its
    // thread-locals sit at a fixed offset and need no lookup call.
    __attribute__((tls_model("initial-exec"))) static constinit inline thread_local Set tSet{};
};
