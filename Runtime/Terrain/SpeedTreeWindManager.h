#pragma once
// Keeps the winds of SpeedTree trees in step with the scene's wind zones: every loaded wind asset
// registers its wind here and all trees using it share it (it follows the directional zones); a
// tree inside spherical zones gets a private copy (a local wind) until it settles on the shared
// wind again. Each frame (player-loop slot 21) the winds used since the last frame advance.

#include "Foundation/Memory/StlAllocator.h"
#include "Math/Geometry/AABB.h"
#include "Terrain/SpeedTreeWind.h"

#include <vector>

class ShaderPropertySheet;

struct SpeedTreeLocalWind
{
    AABB bounds = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    SpeedTreeWind wind;
    bool used = false;
};

// A tree's own oscillation clocks, stepped in the frames the tree is prepared for rendering.
struct SpeedTreeWindInstance
{
    float time = 0.0f;
    float clocks[SpeedTreeWind::kOscillationCount] = {};
};

class SpeedTreeWindManager
{
public:
    struct Entry
    {
        SpeedTreeWind* wind;
        bool used;
    };

    void RegisterWind(SpeedTreeWind& wind);
    void UnregisterWind(SpeedTreeWind& wind);
    // The directional zones' sum, summed once per frame time.
    Vector3f GetGlobalWind() { return m_GlobalWindCached && m_GlobalWindTime == m_Time ? m_GlobalWind : SumGlobalWind(); }
    void Update(float time);
    SpeedTreeWind* GetWindForInstance(const AABB& bounds, SpeedTreeLocalWind*& slot, SpeedTreeWindAsset& asset);
    SpeedTreeWind* UpdateWindInstance(SpeedTreeWindInstance& instance, SpeedTreeLocalWind*& slot, const AABB& bounds,
                                      SpeedTreeWindAsset& asset);
    void ReleaseLocalWind(SpeedTreeLocalWind* local);

    float GetTime() const { return m_Time; }
    const std::vector<Entry, stl_allocator<Entry, kMemTerrain> >& GetRegisteredWinds() const { return m_Winds; }
    size_t GetLocalWindCount() const { return m_LocalWinds.size(); }
    ~SpeedTreeWindManager();

private:
    // Inline, defined in the manager's source (used there only).
    inline Entry* FindEntry(const SpeedTreeWind& wind);
    inline SpeedTreeWind* WindForInstance(const AABB& bounds, SpeedTreeLocalWind*& slot, SpeedTreeWindAsset& asset);
    inline Vector3f ZoneSum(const AABB& bounds) const;
    Vector3f SumGlobalWind();

    std::vector<Entry, stl_allocator<Entry, kMemTerrain> > m_Winds;
    std::vector<SpeedTreeLocalWind*, stl_allocator<SpeedTreeLocalWind*, kMemTerrain> > m_LocalWinds;  // sorted by address
    Vector3f m_GlobalWind = Vector3f(0, 0, 0);
    float m_GlobalWindTime = 0.0f;
    bool m_GlobalWindCached = false;
    float m_Time = 0.0f;
};

// The singleton (null before start-up made it and after shutdown).
SpeedTreeWindManager* GetSpeedTreeWindManager();
// Player-loop slot 21: the update at the current game time.
void SpeedTreeWindUpdate();

// The wind properties of a tree renderer's sheet: the full form (16 properties) or the billboard
// form (4), laid out with zero values; then filled from a wind (null: zero values).
void SetupWindPropertyLayout(ShaderPropertySheet& sheet, bool billboard);
void SetWindShaderProperties(ShaderPropertySheet& sheet, bool billboard, const SpeedTreeWind* wind, const SpeedTreeWindInstance& instance);
void CopyBillboardWindProperties(ShaderPropertySheet& destination, const ShaderPropertySheet& source);
// Adds the wind's ten per-frame increments to the clocks.
void AddFrameIncrements(const SpeedTreeWind& wind, float* clocks);
