/*
 * Answers questions about real-time GI systems from arrays that refer to each other by index:
 * renderers name their system, systems name their first renderer and their atlas, and atlases and
 * terrain chunks name their first system. Append joins another mapping's arrays onto the ends and
 * shifts the copied indices, while RemoveScene cuts one scene's block out and shifts what followed
 * it. Both finish by rebuilding a sorted lookup from instance ID to renderer, which GetRenderer
 * searches. Most lookups index without a range check, so they depend on Validate having accepted
 * the stored indices and on Append and RemoveScene keeping them consistent.
 */
#include "Rendering/Lighting/EnlightenSceneMapping.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Memory/MemoryManager.h"

#include <algorithm>

EnlightenSceneMapping::EnlightenSceneMapping()
    : m_Renderers(kMemDynamicArray), m_Systems(kMemDynamicArray), m_Probesets(kMemDynamicArray), m_SceneRanges(kMemDynamicArray),
      m_SystemAtlases(kMemDynamicArray), m_TerrainChunks(kMemDynamicArray)
{
}

// The lookup has to go together with the arrays, because its pairs hold positions in m_Renderers
// that GetRenderer would otherwise still follow.
void EnlightenSceneMapping::Clear()
{
    m_Renderers.clear();
    m_Systems.clear();
    m_Probesets.clear();
    m_SceneRanges.clear();
    m_SystemAtlases.clear();
    m_TerrainChunks.clear();
    m_RendererLookup.clear();
}

// Has to run after every change to m_Renderers, since the pairs store positions rather than
// pointers. Each pair is (instance ID, index).
void EnlightenSceneMapping::BuildRendererLookup()
{
    m_RendererLookup.clear();
    m_RendererLookup.reserve(m_Renderers.size());
    for (size_t i = 0; i < m_Renderers.size(); ++i)
        m_RendererLookup.emplace_back(m_Renderers[i].renderer.GetInstanceID(), static_cast<int32_t>(i));
    // The stable sort keeps pairs of equal ID in index order, so the erase below leaves the lowest
    // index. With ID 42 at indices 3 and 7, only (42, 3) survives.
    std::stable_sort(m_RendererLookup.begin(), m_RendererLookup.end(),
                     [](const std::pair<int32_t, int32_t>& a, const std::pair<int32_t, int32_t>& b) { return a.first < b.first; });
    m_RendererLookup.erase(std::unique(m_RendererLookup.begin(), m_RendererLookup.end(),
                                       [](const std::pair<int32_t, int32_t>& a, const std::pair<int32_t, int32_t>& b) { return a.first == b.first; }),
                           m_RendererLookup.end());
}

// Binary search, so it finds only what the last BuildRendererLookup saw. When several entries
// share an ID, the first of them in m_Renderers is returned.
const EnlightenRendererInformation* EnlightenSceneMapping::GetRenderer(int32_t instanceID) const
{
    auto it = std::lower_bound(m_RendererLookup.begin(), m_RendererLookup.end(), instanceID,
                               [](const std::pair<int32_t, int32_t>& pair, int32_t id) { return pair.first < id; });
    // lower_bound stops at the first ID that is not smaller, which may be a different one, so the
    // match must be confirmed.
    if (it == m_RendererLookup.end() || it->first != instanceID)
        return nullptr;
    return &m_Renderers[static_cast<size_t>(it->second)];
}

const EnlightenRendererInformation* EnlightenSceneMapping::GetRendererOfSystem(int32_t systemIndex) const
{
    if (systemIndex < 0 || static_cast<size_t>(systemIndex) >= m_Systems.size())
        return nullptr;
    // This is the first renderer of the system's run. Validate demands rendererIndex below the
    // renderer count even for a run of size 0, which is what makes this access valid.
    return &m_Renderers[m_Systems[static_cast<size_t>(systemIndex)].rendererIndex];
}

uint32_t EnlightenSceneMapping::GetRendererCountOfSystem(int32_t systemIndex) const
{
    if (systemIndex < 0 || static_cast<size_t>(systemIndex) >= m_Systems.size())
        return 0;
    return m_Systems[static_cast<size_t>(systemIndex)].rendererSize;
}

// A chunk entry stores no terrain ID. The terrain is recognised by the first renderer of the
// entry's first system, whose instance ID is the terrain's.
const EnlightenTerrainChunksInformation* EnlightenSceneMapping::FindTerrainChunks(int32_t terrainID) const
{
    for (const EnlightenTerrainChunksInformation& chunk : m_TerrainChunks)
    {
        const EnlightenRendererInformation* first = GetRendererOfSystem(chunk.firstSystemId);
        if (first != nullptr && first->renderer.GetInstanceID() == terrainID)
            return &chunk;
    }
    return nullptr;
}

// The outputs are written only on success, and either count pointer may be null.
bool EnlightenSceneMapping::GetTerrainChunks(int32_t terrainID, int32_t& firstSystemId, int32_t* numChunksInX, int32_t* numChunksInY) const
{
    const EnlightenTerrainChunksInformation* chunk = FindTerrainChunks(terrainID);
    if (chunk == nullptr)
        return false;
    firstSystemId = chunk->firstSystemId;
    if (numChunksInX != nullptr)
        *numChunksInX = chunk->numChunksInX;
    if (numChunksInY != nullptr)
        *numChunksInY = chunk->numChunksInY;
    return true;
}

// Finds which chunk of the terrain the system is and gives that chunk's scale (x, y) and offset
// (z, w) within the whole terrain.
bool EnlightenSceneMapping::GetTerrainChunkUVST(Vector4f& st, int32_t terrainID, const Hash128& inputSystemHash) const
{
    for (const EnlightenTerrainChunksInformation& chunk : m_TerrainChunks)
    {
        const EnlightenRendererInformation* first = GetRendererOfSystem(chunk.firstSystemId);
        if (first == nullptr || first->renderer.GetInstanceID() != terrainID)
            continue;
        const int32_t total = chunk.numChunksInX * chunk.numChunksInY;
        // The systems of one terrain lie one after another from firstSystemId, row by row along X.
        // Validate checks that the full run fits in m_Systems.
        for (int32_t j = 0; j < total; ++j)
        {
            if (m_Systems[static_cast<size_t>(chunk.firstSystemId + j)].inputSystemHash != inputSystemHash)
                continue;
            // With 4 by 2 chunks and j = 5, the scale is (0.25, 0.5), the column 5 % 4 = 1 and the
            // row 5 / 4 = 1, so st is (0.25, 0.5, 0.25, 0.5). The division is reached only when
            // total is above 0, so neither count is zero here.
            const float sx = 1.0f / static_cast<float>(chunk.numChunksInX);
            const float sy = 1.0f / static_cast<float>(chunk.numChunksInY);
            st = Vector4f(sx, sy, static_cast<float>(j % chunk.numChunksInX) * sx, static_cast<float>(j / chunk.numChunksInX) * sy);
            return true;
        }
    }
    return false;
}

// Matches only the hash of a terrain's first chunk; the hash of a later chunk gives false.
bool EnlightenSceneMapping::GetTerrainChunkCounts(int32_t& numChunksInX, int32_t& numChunksInY, const Hash128& inputSystemHash) const
{
    for (const EnlightenTerrainChunksInformation& chunk : m_TerrainChunks)
    {
        if (m_Systems[static_cast<size_t>(chunk.firstSystemId)].inputSystemHash != inputSystemHash)
            continue;
        numChunksInX = chunk.numChunksInX;
        numChunksInY = chunk.numChunksInY;
        return true;
    }
    return false;
}

// A linear search, where the first system wins if several carry the same hash.
int32_t EnlightenSceneMapping::GetSystemIndex(const Hash128& inputSystemHash) const
{
    for (size_t i = 0; i < m_Systems.size(); ++i)
        if (m_Systems[i].inputSystemHash == inputSystemHash)
            return static_cast<int32_t>(i);
    return -1;
}

const EnlightenSystemInformation* EnlightenSceneMapping::GetSystem(const Hash128& inputSystemHash) const
{
    const int32_t index = GetSystemIndex(inputSystemHash);
    return index < 0 ? nullptr : &m_Systems[static_cast<size_t>(index)];
}

// Null passes through, so GetSystemAtlasOfInputSystem can chain the calls without testing whether
// the system was found.
const EnlightenSystemAtlasInformation* EnlightenSceneMapping::GetSystemAtlas(const EnlightenSystemInformation* system) const
{
    return system == nullptr ? nullptr : &m_SystemAtlases[static_cast<size_t>(system->atlasIndex)];
}

const EnlightenSystemAtlasInformation* EnlightenSceneMapping::GetSystemAtlasOfInputSystem(const Hash128& inputSystemHash) const
{
    return GetSystemAtlas(GetSystem(inputSystemHash));
}

Hash128 EnlightenSceneMapping::GetInputSystemHash(int32_t instanceID) const
{
    const EnlightenRendererInformation* info = GetRenderer(instanceID);
    return info == nullptr ? Hash128() : m_Systems[static_cast<size_t>(info->systemId)].inputSystemHash;
}

// Terrains are tried first and answer with the hash of the first renderer of their first chunk.
// The inner pointer cannot be null, because FindTerrainChunks matched through that same renderer.
Hash128 EnlightenSceneMapping::GetInstanceHash(int32_t instanceID) const
{
    if (const EnlightenTerrainChunksInformation* chunk = FindTerrainChunks(instanceID))
        return GetRendererOfSystem(chunk->firstSystemId)->instanceHash;
    const EnlightenRendererInformation* info = GetRenderer(instanceID);
    return info == nullptr ? Hash128() : info->instanceHash;
}

void EnlightenSceneMapping::GetRadiositySystemHashes(dynamic_array<Hash128>& out) const
{
    // Uninitialized growth is enough here because the loop writes every slot. The result is
    // parallel to m_Systems, with duplicates kept.
    out.resize_uninitialized(m_Systems.size());
    for (size_t i = 0; i < m_Systems.size(); ++i)
        out[i] = m_Systems[i].radiositySystemHash;
}

void EnlightenSceneMapping::GetProbesetHashes(dynamic_array<Hash128>& out) const { out.assign(m_Probesets.begin(), m_Probesets.end()); }

void EnlightenSceneMapping::Append(int32_t sceneHandle, const EnlightenSceneMapping& other)
{
    // The old sizes are both the start of the copied elements and the shift for their indices, so
    // they must be read before the inserts.
    const size_t r0 = m_Renderers.size();
    const size_t s0 = m_Systems.size();
    const size_t a0 = m_SystemAtlases.size();
    const size_t c0 = m_TerrainChunks.size();
    SceneRange range;
    range.sceneHandle = sceneHandle;
    range.first = static_cast<int32_t>(s0);
    // An empty mapping still gets a range, with count 0, so its scene can be found and removed
    // later.
    range.count = static_cast<int32_t>(other.m_Systems.size());
    m_SceneRanges.push_back(range);

    m_Renderers.insert(m_Renderers.end(), other.m_Renderers.begin(), other.m_Renderers.end());
    m_Systems.insert(m_Systems.end(), other.m_Systems.begin(), other.m_Systems.end());
    m_SystemAtlases.insert(m_SystemAtlases.end(), other.m_SystemAtlases.begin(), other.m_SystemAtlases.end());
    m_TerrainChunks.insert(m_TerrainChunks.end(), other.m_TerrainChunks.begin(), other.m_TerrainChunks.end());

    // Only the copied tail is shifted. With 5 renderers and 3 systems already present, a copied
    // renderer of system 0 moves to system 3, and a copied system with rendererIndex 2 gets 7.
    for (size_t i = r0; i < m_Renderers.size(); ++i)
        m_Renderers[i].systemId += static_cast<int32_t>(s0);
    for (size_t i = s0; i < m_Systems.size(); ++i)
    {
        m_Systems[i].rendererIndex += static_cast<uint32_t>(r0);
        m_Systems[i].atlasIndex += static_cast<int32_t>(a0);
    }
    for (size_t i = a0; i < m_SystemAtlases.size(); ++i)
        m_SystemAtlases[i].firstSystemId += static_cast<int32_t>(s0);
    for (size_t i = c0; i < m_TerrainChunks.size(); ++i)
        m_TerrainChunks[i].firstSystemId += static_cast<int32_t>(s0);
    BuildRendererLookup();
}

int32_t EnlightenSceneMapping::FindSceneRange(int32_t sceneHandle) const
{
    for (size_t i = 0; i < m_SceneRanges.size(); ++i)
        if (m_SceneRanges[i].sceneHandle == sceneHandle)
            return static_cast<int32_t>(i);
    return -1;
}

// Expects each scene's renderers, systems and atlases to lie as one block per array, in the order
// of the scene ranges, as Append lays them out.
std::pair<int32_t, int32_t> EnlightenSceneMapping::RemoveScene(int32_t rangeIndex)
{
    if (rangeIndex < 0 || static_cast<size_t>(rangeIndex) >= m_SceneRanges.size())
        return std::make_pair(-1, 0);
    // A copy, because the terrain loop at the end still needs these values after the list entry is
    // erased.
    const SceneRange range = m_SceneRanges[static_cast<size_t>(rangeIndex)];
    const bool wasLast = static_cast<size_t>(rangeIndex) + 1 == m_SceneRanges.size();
    // A scene without real-time GI systems (an additive load of an empty mapping) has a range of
    // none: it only leaves the list. So does a range that does not lie inside the systems.
    if (range.count <= 0 || range.first < 0 || static_cast<size_t>(range.first) + static_cast<size_t>(range.count) > m_Systems.size())
    {
        m_SceneRanges.erase(m_SceneRanges.begin() + rangeIndex);
        return std::make_pair(-1, 0);
    }
    const size_t sFirst = static_cast<size_t>(range.first);
    const size_t sCount = static_cast<size_t>(range.count);

    // The renderer block runs from the first system's start to the last system's end. For two
    // systems with (index, size) of (5, 2) and (7, 3), rFirst is 5 and rCount is 7 + 3 - 5 = 5.
    // All extents must be taken before the erases below.
    const uint32_t rFirst = m_Systems[sFirst].rendererIndex;
    const EnlightenSystemInformation& lastSystem = m_Systems[sFirst + sCount - 1];
    const uint32_t rCount = lastSystem.rendererIndex + lastSystem.rendererSize - rFirst;
    // Systems need not be sorted by atlas, so the block is found as the smallest to the largest
    // index in use.
    int32_t aMin = m_Systems[sFirst].atlasIndex;
    int32_t aMax = aMin;
    for (size_t i = sFirst; i < sFirst + sCount; ++i)
    {
        aMin = std::min(aMin, m_Systems[i].atlasIndex);
        aMax = std::max(aMax, m_Systems[i].atlasIndex);
    }
    const int32_t aCount = aMax - aMin + 1;

    m_Renderers.erase(m_Renderers.begin() + rFirst, m_Renderers.begin() + rFirst + rCount);
    m_Systems.erase(m_Systems.begin() + sFirst, m_Systems.begin() + sFirst + sCount);
    m_SceneRanges.erase(m_SceneRanges.begin() + rangeIndex);
    m_SystemAtlases.erase(m_SystemAtlases.begin() + aMin, m_SystemAtlases.begin() + aMin + aCount);

    // After the erase, rFirst is the first renderer of the scenes that followed, and only these
    // refer to systems that moved.
    for (size_t i = rFirst; i < m_Renderers.size(); ++i)
        m_Renderers[i].systemId -= static_cast<int32_t>(sCount);
    for (size_t i = sFirst; i < m_Systems.size(); ++i)
    {
        m_Systems[i].rendererIndex -= rCount;
        m_Systems[i].atlasIndex -= aCount;
    }
    for (size_t i = static_cast<size_t>(rangeIndex); i < m_SceneRanges.size(); ++i)
        m_SceneRanges[i].first -= static_cast<int32_t>(sCount);
    for (size_t i = static_cast<size_t>(aMin); i < m_SystemAtlases.size(); ++i)
        m_SystemAtlases[i].firstSystemId -= static_cast<int32_t>(sCount);

    // Terrain entries have no range of their own, so they are sorted out by their first system:
    // inside the removed block they go, behind it they shift, before it they stay.
    for (size_t i = 0; i < m_TerrainChunks.size();)
    {
        const int32_t first = m_TerrainChunks[i].firstSystemId;
        if (first >= range.first && first < range.first + range.count)
        {
            // The next entry slides into position i, so i must not advance.
            m_TerrainChunks.erase(m_TerrainChunks.begin() + i);
            continue;
        }
        if (first >= range.first + range.count)
            m_TerrainChunks[i].firstSystemId -= range.count;
        ++i;
    }
    BuildRendererLookup();
    // Nothing followed the last scene, so no remaining atlas index changed.
    if (wasLast)
        return std::make_pair(-1, 0);
    // If atlases 2 and 3 were removed, the result is (4, -2): indices from 4 on drop by 2.
    return std::make_pair(aMin + aCount, -aCount);
}

// Treats everything held as the contribution of one scene, replacing all earlier ranges. Without
// systems no range is made.
void EnlightenSceneMapping::SetSingleSceneRange(int32_t sceneHandle)
{
    m_SceneRanges.clear();
    if (m_Systems.empty())
        return;
    SceneRange range;
    range.sceneHandle = sceneHandle;
    range.first = 0;
    range.count = static_cast<int32_t>(m_Systems.size());
    m_SceneRanges.push_back(range);
}

bool EnlightenSceneMapping::Validate()
{
    // Sums and products of stored 32-bit values are formed in 64 bits, so that huge values fail
    // the comparison instead of wrapping into range.
    const int64_t renderers = static_cast<int64_t>(m_Renderers.size());
    const int64_t systems = static_cast<int64_t>(m_Systems.size());
    const int64_t atlases = static_cast<int64_t>(m_SystemAtlases.size());
    bool valid = true;
    for (const EnlightenRendererInformation& info : m_Renderers)
        valid = valid && info.systemId >= 0 && info.systemId < systems;
    for (const EnlightenSystemInformation& system : m_Systems)
        valid = valid && static_cast<int64_t>(system.rendererIndex) + static_cast<int64_t>(system.rendererSize) <= renderers &&
                static_cast<int64_t>(system.rendererIndex) < renderers && system.atlasIndex >= 0 && system.atlasIndex < atlases;
    for (const EnlightenSystemAtlasInformation& atlas : m_SystemAtlases)
        valid = valid && atlas.firstSystemId >= 0 && atlas.firstSystemId < systems;
    for (const EnlightenTerrainChunksInformation& chunk : m_TerrainChunks)
    {
        const int64_t total = static_cast<int64_t>(chunk.numChunksInX) * static_cast<int64_t>(chunk.numChunksInY);
        valid = valid && chunk.firstSystemId >= 0 && chunk.firstSystemId < systems && chunk.numChunksInX >= 0 && chunk.numChunksInY >= 0 &&
                chunk.firstSystemId + total <= systems;
    }
    for (const SceneRange& range : m_SceneRanges)
        valid = valid && range.first >= 0 && range.count >= 1 && static_cast<int64_t>(range.first) + range.count <= systems;
    if (valid)
        return true;
    ErrorString("The real-time GI scene mapping holds indices outside its arrays; it is emptied.");
    Clear();
    return false;
}
