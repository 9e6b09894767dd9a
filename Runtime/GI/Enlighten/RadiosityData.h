#pragma once
// The loaded precomputed data of real-time GI systems and probe sets, by radiosity hash, and each
// system's runtime inputs (albedo and emission images, the kit's material workspace and buffers).
// Main thread only; the solver reads the kit objects only between flushes of the update manager.

#include "GI/Enlighten/GIDataFiles.h"
#include "GI/Enlighten/GIHashes.h"
#include "Math/Color.h"

#include <map>

struct RadiosityData
{
    Enlighten::InputWorkspace* inputWorkspace = nullptr;
    Enlighten::PrecomputedVisibilityData* visibilityData = nullptr;
    Enlighten::RadSystemCore* radiosityCore = nullptr;
    Enlighten::ClusterAlbedoWorkspaceMaterialData* materialData = nullptr;
    Geo::GeoRGBXTexture* systemTexture = nullptr;
    DilationIdMap* dilationIdMap = nullptr;
    uint8_t* albedoTextureData = nullptr;
    uint8_t* emissiveTextureData = nullptr;
    Enlighten::DynamicMaterialWorkspace* dynamicMaterialWorkspace = nullptr;
    Enlighten::AlbedoBuffer* albedoBuffer = nullptr;
    Enlighten::EmissiveBuffer* emissiveBuffer = nullptr;

    void Release();
    void ReleaseRuntimeInputs();
    // The five runtime inputs together; nothing is allocated (false) without core, material data,
    // input workspace or a valid input texture size.
    bool CreateRuntimeInputs();
    uint8_t* GetAlbedoTextureData();
    uint8_t* GetEmissiveTextureData();
    Enlighten::AlbedoBuffer* GetAlbedoBuffer();
    Enlighten::EmissiveBuffer* GetEmissiveBuffer();
    Enlighten::DynamicMaterialWorkspace* GetDynamicMaterialWorkspace();
    // The core's output size halved; false without a core (untouched) or for a rejected one (-1, -1).
    bool GetInputTextureSize(int32_t& width, int32_t& height) const;
};

struct ProbeSetData
{
    Enlighten::RadProbeSetCore* probeSetCore = nullptr;
    ProbeSetPositions* positions = nullptr;
};

class RadiosityDataStore
{
public:
    RadiosityDataStore() {}
    ~RadiosityDataStore();
    RadiosityDataStore(const RadiosityDataStore&) = delete;
    RadiosityDataStore& operator=(const RadiosityDataStore&) = delete;

    bool LoadInputWorkspace(const char* folder, const Hash128& hash);
    bool LoadVisibilityData(const char* folder, const Hash128& hash);
    bool LoadClusterAlbedoWorkspace(const char* folder, const Hash128& hash);
    // Core, system texture and dilation id map; a failed texture or map unloads the whole system.
    bool LoadSystemCore(const char* folder, const Hash128& hash);
    bool LoadProbeSet(const char* folder, const Hash128& hash);
    void UnloadSystem(const Hash128& hash);
    void UnloadProbeSet(const Hash128& hash);
    void CommitLoaded();
    void UnloadSystemsNotIn(SortedHashSet<HashRecord>& wanted);
    void UnloadProbeSetsNotIn(SortedHashSet<HashRecord>& wanted);
    RadiosityData* GetSystemData(const Hash128& hash);
    ProbeSetData* GetProbeSetData(const Hash128& hash);
    void ReleaseRuntimeInputs();

    SortedHashSet<HashRecord>& GetCommittedSystems() { return m_CommittedSystems; }
    SortedHashSet<HashRecord>& GetLoadedSystems() { return m_LoadedSystems; }
    SortedHashSet<HashRecord>& GetCommittedProbeSets() { return m_CommittedProbeSets; }
    SortedHashSet<HashRecord>& GetLoadedProbeSets() { return m_LoadedProbeSets; }
    size_t GetSystemEntryCount() const { return m_Systems.size(); }

private:
    RadiosityData& Entry(const Hash128& hash) { return m_Systems[hash]; }
    // Reads one block of the system into `field` of its entry (made on a good read), releasing the
    // block it replaces; a failed read leaves the store as it was.
    template<class Block>
    bool LoadBlock(bool (*read)(Block*&, const char*, const Hash128&), void (*release)(Block*), Block* RadiosityData::*field,
                   const char* folder, const Hash128& hash);
    SortedHashSet<HashRecord> m_CommittedSystems;
    SortedHashSet<HashRecord> m_LoadedSystems;
    std::map<Hash128, RadiosityData> m_Systems;
    SortedHashSet<HashRecord> m_CommittedProbeSets;
    SortedHashSet<HashRecord> m_LoadedProbeSets;
    std::map<Hash128, ProbeSetData> m_ProbeSets;
};

// Renders the system's albedo (and emission) with the meta pass and feeds the kit's buffers.
bool RenderSystemAlbedoAndEmission(const Hash128& systemGuid, bool renderEmission, bool includeBakedEmission);
// One instance's emission colour straight into the kit's workspace (no render).
bool SetEmissiveFast(const Hash128& instanceGuid, RadiosityData* data, const ColorRGBAf& colour);
