#pragma once

// The start-up table: process-wide objects register a start and a stop function during static
// initialisation; the core services start them in order of their key once the memory manager is up
// and stop them in reverse order at shutdown.

#include "Foundation/Memory/MemoryManager.h"
#include <cstdint>
#include <new>

typedef void (*StartupTableFunc)(void* userData);

struct StartupTableEntry
{
    int32_t order;
    void* userData;
    StartupTableFunc start;
    StartupTableFunc stop;
    bool started;
};

// A fixed table of entries. The process has one (used by the free functions below). The type is
// trivially constructible so that the process table is zero before any static initialiser runs;
// other tables are value-initialised: StartupTable table{};
class StartupTable
{
public:
    enum { kMaxEntries = 400 };

    // Appends an entry; the 401st registration ends the process with exit status -1.
    void Register(StartupTableFunc start, StartupTableFunc stop, int32_t order, void* userData);
    // Sorts by order (entries of equal order stay in the order they registered) and calls every
    // start function that has not run yet, including entries that start functions register meanwhile.
    void RunInitEntries();
    // Calls every stop function from the last entry to the first.
    void RunCleanupEntries();

    uint32_t GetCount() const { return m_Count; }
    const StartupTableEntry& GetEntry(uint32_t i) const { return m_Entries[i]; }

private:
    StartupTableEntry m_Entries[kMaxEntries];
    uint32_t m_Count;
};

StartupTable& GetStartupTable();

void RegisterInitCleanupCallback(StartupTableFunc start, StartupTableFunc stop, int32_t order, void* userData);
void RunStaticInitEntries();
void RunStaticCleanupEntries();

// Constructing a static object of this type registers an entry.
class StartupTableRegistration
{
public:
    StartupTableRegistration(StartupTableFunc start, StartupTableFunc stop, int32_t order = 0, void* userData = nullptr)
    {
        RegisterInitCleanupCallback(start, stop, order, userData);
    }
};

// The record through which a start-up entry creates and destroys one process-wide object. The two
// names are descriptive only (for example "LogMessages" for the log-once set); the second pair of
// names some callers give, area and object name, is stored in the same two fields in that order.
struct StaticObjectHolder
{
    void* object;
    MemLabelIdentifier label;
    int32_t alignment;
    char rootName[32];
    char areaName[32];

    void Init(MemLabelIdentifier memLabel, int32_t align, const char* root, const char* area);

    template<class T> T* Get() const { return static_cast<T*>(object); }

    // Start function: creates the object once.
    template<class T> static void Create(void* holder)
    {
        StaticObjectHolder& h = *static_cast<StaticObjectHolder*>(holder);
        if (h.object == nullptr)
            h.object = new (h.label, h.alignment, __FILE__, __LINE__) T();
    }

    // Stop function: destroys the object when there is one and forgets it.
    template<class T> static void Destroy(void* holder)
    {
        StaticObjectHolder& h = *static_cast<StaticObjectHolder*>(holder);
        if (h.object != nullptr)
        {
            static_cast<T*>(h.object)->~T();
            free_alloc_internal(h.object, h.label);
        }
        h.object = nullptr;
    }

    // Accessor of a holder without start function: creates the object on first use.
    template<class T> T& GetOrCreate()
    {
        Create<T>(this);
        return *static_cast<T*>(object);
    }
};

// A static holder that registers itself: with start and stop functions, or (withStart false) only
// the stop function for objects that are created on first use.
template<class T>
class StaticObjectHolderRegistration : public StaticObjectHolder
{
public:
    StaticObjectHolderRegistration(MemLabelIdentifier memLabel, int32_t align = 16, int32_t order = 0,
                                   bool withStart = true, const char* root = "", const char* area = "")
    {
        Init(memLabel, align, root, area);
        RegisterInitCleanupCallback(withStart ? &StaticObjectHolder::Create<T> : nullptr,
                                    &StaticObjectHolder::Destroy<T>, order, static_cast<StaticObjectHolder*>(this));
    }
};
