#pragma once
// The kit's multithreaded update manager as the engine makes it: its systems are AtlasedSystems,
// which mark their atlas textures for upload when they commit new output.

#include "Platform/GIKit/GIKit.h"

#include <atomic>

// The engine textures of one real-time lightmap atlas: [0] output 0, [1] output 1, [2] directionality.
struct AtlasTextureSet
{
    int32_t textureIds[3] = {0, 0, 0};
    // Set by the solver's threads, cleared by the main thread.
    std::atomic<uint8_t> dirty[3] = {{0}, {0}, {0}};
    std::atomic<int32_t> userCount{0};
    std::atomic<int32_t> pendingCount{1};
};

class AtlasedSystem : public Enlighten::CpuSystem
{
public:
    AtlasedSystem(const Enlighten::InputWorkspace* workspace, const Enlighten::PrecomputedVisibilityData* visibility)
        : Enlighten::CpuSystem(workspace, visibility, 0) {}
    ~AtlasedSystem() override;
    // Commits the first solution space's pending output and marks textures 0 and 1 dirty.
    void UpdateSolution() override;
    AtlasTextureSet* m_AtlasTextureSet = nullptr;
};

class HLRTManager : public Enlighten::MultithreadCpuUpdateManager
{
public:
    explicit HLRTManager(const Enlighten::UpdateManagerProperties& properties) : Enlighten::MultithreadCpuUpdateManager(properties, nullptr) {}
    void Release() override;
    Enlighten::CpuSystem* CreateCpuSystem(const Enlighten::InputWorkspace* workspace, const Enlighten::PrecomputedVisibilityData* visibility) override;
};

// Null when the allocation fails.
HLRTManager* CreateHLRTManager(const Enlighten::UpdateManagerProperties& properties);
