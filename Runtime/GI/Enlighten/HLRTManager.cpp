/*
 * Builds the update manager and its systems in memory from the kit's allocator, so they go back
 * there instead of through delete. The manager makes AtlasedSystems on request, and these raise
 * the dirty flags of their atlas when new output is committed.
 */
#include "GI/Enlighten/HLRTManager.h"

#include <new>

namespace
{
const char* kHLRTSource = "Runtime/GI/Enlighten/HLRTManager";
}

AtlasedSystem::~AtlasedSystem()
{
    if (m_AtlasTextureSet != nullptr)
    {
        m_AtlasTextureSet->userCount.fetch_sub(1);
        m_AtlasTextureSet->userCount.fetch_sub(1);
    }
}

void AtlasedSystem::UpdateSolution()
{
    Enlighten::SolutionSpace* space = GetCurrentSolutionSpace();
    if (space == nullptr || !space->HasPendingOutput())
        return;
    space->CommitOutput();
    if (m_AtlasTextureSet != nullptr)
    {
        // The flags go up only after CommitOutput, so a thread that sees one set finds the output
        // already committed.
        m_AtlasTextureSet->dirty[0].store(1);
        m_AtlasTextureSet->dirty[1].store(1);
    }
}

void HLRTManager::Release()
{
    // Placement new made the object, so its destructor is run by hand before the memory is freed.
    this->~HLRTManager();
    Geo::GetMemoryAllocator().Free(this, "HLRTManager this", kHLRTSource);
}

Enlighten::CpuSystem* HLRTManager::CreateCpuSystem(const Enlighten::InputWorkspace* workspace,
                                                   const Enlighten::PrecomputedVisibilityData* visibility)
{
    void* memory = Geo::GetMemoryAllocator().Allocate(sizeof(AtlasedSystem), 16, "AtlasedSystem", kHLRTSource);
    return memory != nullptr ? new (memory) AtlasedSystem(workspace, visibility) : nullptr;
}

HLRTManager* CreateHLRTManager(const Enlighten::UpdateManagerProperties& properties)
{
    void* memory = Geo::GetMemoryAllocator().Allocate(sizeof(HLRTManager), 16, "HLRTManager (properties)", kHLRTSource);
    return memory != nullptr ? new (memory) HLRTManager(properties) : nullptr;
}
