#pragma once
// The real-time GI scene mapping: which renderers make up which real-time GI system, where each
// system lies in a real-time lightmap atlas, the probe sets, and how terrains are cut into chunks
// (one system per chunk). One lives inside every LightmapSettings; scene loads append to it,
// unloads cut a scene's block out of it. Main thread only.

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Hashes/Hash128.h"
#include "Math/Vector4.h"
#include "Objects/BaseClasses/Object.h"
#include "Serialization/SerializeSharedTypes.h"
#include "Serialization/TransferPPtr.h"

#include <cstdint>
#include <utility>
#include <vector>

// The block of an array one loaded scene contributed.
struct SceneRange
{
    int32_t sceneHandle = 0;
    int32_t first = 0;
    int32_t count = 0;
};

struct EnlightenRendererInformation
{
    PPtr<Object> renderer;
    Vector4f dynamicLightmapSTInSystem = Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
    int32_t systemId = 0;
    Hash128 instanceHash;

    DECLARE_SERIALIZE(EnlightenRendererInformation)
};

template<class TransferFunction>
void EnlightenRendererInformation::Transfer(TransferFunction& transfer)
{
    TRANSFER(renderer);
    TRANSFER(dynamicLightmapSTInSystem);
    TRANSFER(systemId);
    TRANSFER(instanceHash);
}

struct EnlightenSystemInformation
{
    uint32_t rendererIndex = 0;
    uint32_t rendererSize = 0;
    int32_t atlasIndex = 0;
    int32_t atlasOffsetX = 0;
    int32_t atlasOffsetY = 0;
    Hash128 inputSystemHash;
    Hash128 radiositySystemHash;

    DECLARE_SERIALIZE(EnlightenSystemInformation)
};

template<class TransferFunction>
void EnlightenSystemInformation::Transfer(TransferFunction& transfer)
{
    TRANSFER(rendererIndex);
    TRANSFER(rendererSize);
    TRANSFER(atlasIndex);
    TRANSFER(atlasOffsetX);
    TRANSFER(atlasOffsetY);
    TRANSFER(inputSystemHash);
    TRANSFER(radiositySystemHash);
}

struct EnlightenSystemAtlasInformation
{
    int32_t atlasSize = 0;
    Hash128 atlasHash;
    int32_t firstSystemId = 0;

    DECLARE_SERIALIZE(EnlightenSystemAtlasInformation)
};

template<class TransferFunction>
void EnlightenSystemAtlasInformation::Transfer(TransferFunction& transfer)
{
    TRANSFER(atlasSize);
    TRANSFER(atlasHash);
    TRANSFER(firstSystemId);
}

struct EnlightenTerrainChunksInformation
{
    int32_t firstSystemId = 0;
    int32_t numChunksInX = 0;
    int32_t numChunksInY = 0;

    DECLARE_SERIALIZE(EnlightenTerrainChunksInformation)
};

template<class TransferFunction>
void EnlightenTerrainChunksInformation::Transfer(TransferFunction& transfer)
{
    TRANSFER(firstSystemId);
    TRANSFER(numChunksInX);
    TRANSFER(numChunksInY);
}

class EnlightenSceneMapping
{
public:
    EnlightenSceneMapping();

    // Lookups: absence is null, -1, false or the zero hash.
    const EnlightenRendererInformation* GetRenderer(int32_t instanceID) const;
    const EnlightenRendererInformation* GetRendererOfSystem(int32_t systemIndex) const;
    uint32_t GetRendererCountOfSystem(int32_t systemIndex) const;
    bool GetTerrainChunks(int32_t terrainID, int32_t& firstSystemId, int32_t* numChunksInX = nullptr,
                          int32_t* numChunksInY = nullptr) const;
    bool GetTerrainChunkUVST(Vector4f& st, int32_t terrainID, const Hash128& inputSystemHash) const;
    bool GetTerrainChunkCounts(int32_t& numChunksInX, int32_t& numChunksInY, const Hash128& inputSystemHash) const;
    int32_t GetSystemIndex(const Hash128& inputSystemHash) const;
    const EnlightenSystemInformation* GetSystem(const Hash128& inputSystemHash) const;
    const EnlightenSystemAtlasInformation* GetSystemAtlas(const EnlightenSystemInformation* system) const;
    const EnlightenSystemAtlasInformation* GetSystemAtlasOfInputSystem(const Hash128& inputSystemHash) const;
    Hash128 GetInputSystemHash(int32_t instanceID) const;
    Hash128 GetInstanceHash(int32_t instanceID) const;
    void GetRadiositySystemHashes(dynamic_array<Hash128>& out) const;
    void GetProbesetHashes(dynamic_array<Hash128>& out) const;

    // Changes.
    void BuildRendererLookup();
    void Append(int32_t sceneHandle, const EnlightenSceneMapping& other);
    int32_t FindSceneRange(int32_t sceneHandle) const;
    // The shift the renderers' dynamic lightmap indices need: (first, delta), (-1, 0) for none.
    std::pair<int32_t, int32_t> RemoveScene(int32_t rangeIndex);
    void SetSingleSceneRange(int32_t sceneHandle);
    // Stored indices that point outside their arrays (a damaged file) would make the lookups read
    // out of bounds: such a mapping is emptied with one error. True when it was kept.
    bool Validate();
    void Clear();

    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    dynamic_array<EnlightenRendererInformation> m_Renderers;
    dynamic_array<EnlightenSystemInformation> m_Systems;
    dynamic_array<Hash128> m_Probesets;
    dynamic_array<SceneRange> m_SceneRanges;
    dynamic_array<EnlightenSystemAtlasInformation> m_SystemAtlases;
    dynamic_array<EnlightenTerrainChunksInformation> m_TerrainChunks;
    std::vector<std::pair<int32_t, int32_t> > m_RendererLookup;

    static const char* GetTypeString() { return "EnlightenSceneMapping"; }

private:
    const EnlightenTerrainChunksInformation* FindTerrainChunks(int32_t terrainID) const;
};

template<class TransferFunction>
void EnlightenSceneMapping::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_Renderers);
    TRANSFER(m_Systems);
    TRANSFER(m_Probesets);
    TRANSFER(m_SystemAtlases);
    TRANSFER(m_TerrainChunks);
    if (transfer.IsReading())
    {
        BuildRendererLookup();
        Validate();
    }
}
