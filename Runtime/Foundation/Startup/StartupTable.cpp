#include "Foundation/Startup/StartupTable.h"

#include <cstdlib>
#include <cstring>

namespace
{
    // Zero-initialised before any dynamic initialisation, so static initialisers of every
    // translation unit may register.
    StartupTable gStartupTable;
}

StartupTable& GetStartupTable()
{
    return gStartupTable;
}

void StartupTable::Register(StartupTableFunc start, StartupTableFunc stop, int32_t order, void* userData)
{
    // Nothing is up yet to report the overflow with: end the process at once.
    if (m_Count >= kMaxEntries)
        std::_Exit(-1);
    m_Entries[m_Count] = StartupTableEntry{ order, userData, start, stop, false };
    ++m_Count;
}

void StartupTable::RunInitEntries()
{
    // By key, entries of equal key in the order they registered (static initialisation follows the
    // link order, so the order is the build's, the same every run). An insertion sort: stable, in
    // place (nothing may be allocated this early) and cheap for a table of a few hundred entries
    // that is mostly sorted after the first pass.
    for (uint32_t i = 1; i < m_Count; ++i)
    {
        const StartupTableEntry entry = m_Entries[i];
        uint32_t j = i;
        for (; j > 0 && entry.order < m_Entries[j - 1].order; --j)
            m_Entries[j] = m_Entries[j - 1];
        m_Entries[j] = entry;
    }
    // m_Count is read again after each start: entries a start function registers run in this pass.
    for (uint32_t i = 0; i < m_Count; ++i)
    {
        StartupTableEntry& e = m_Entries[i];
        if (e.start != nullptr && !e.started)
        {
            e.started = true;
            e.start(e.userData);
        }
    }
}

void StartupTable::RunCleanupEntries()
{
    for (uint32_t i = m_Count; i-- > 0;)
    {
        if (m_Entries[i].stop != nullptr)
            m_Entries[i].stop(m_Entries[i].userData);
    }
}

void RegisterInitCleanupCallback(StartupTableFunc start, StartupTableFunc stop, int32_t order, void* userData)
{
    gStartupTable.Register(start, stop, order, userData);
}

void RunStaticInitEntries()
{
    gStartupTable.RunInitEntries();
}

void RunStaticCleanupEntries()
{
    gStartupTable.RunCleanupEntries();
}

void StaticObjectHolder::Init(MemLabelIdentifier memLabel, int32_t align, const char* root, const char* area)
{
    // The object pointer is left alone: a static holder is zero before its initialiser runs, and an
    // accessor may already have created the object from an earlier static initialiser.
    label = memLabel;
    alignment = align;
    std::strncpy(rootName, root ? root : "", sizeof(rootName) - 1);
    rootName[sizeof(rootName) - 1] = '\0';
    std::strncpy(areaName, area ? area : "", sizeof(areaName) - 1);
    areaName[sizeof(areaName) - 1] = '\0';
}
