/*
 * Keeps the precomputed blocks of GI systems and probe sets in two maps keyed by hash, and builds
 * a system's runtime inputs from them on demand. The load calls fill an entry block by block, and
 * the core and probe-set loads also put the hash in a loaded set. CommitLoaded copies the loaded
 * sets to the committed ones, which the NotIn calls compare with what is wanted. Runtime inputs
 * can be dropped and rebuilt while the loaded blocks stay.
 */
#include "GI/Enlighten/RadiosityData.h"

#include <cstring>

namespace
{
const char* kRadiositySource = "Runtime/GI/Enlighten/RadiosityData";
void* KitAlloc(size_t size, const char* text) { return Geo::GetMemoryAllocator().Allocate(size, 16, text, kRadiositySource); }
// Null is skipped, so a set of inputs that was only partly created can be freed with the same
// calls.
void KitFree(void* p, const char* text)
{
    if (p != nullptr)
        Geo::GetMemoryAllocator().Free(p, text, kRadiositySource);
}
}  // namespace

void RadiosityData::Release()
{
    Enlighten::ReleaseInputWorkspace(inputWorkspace);
    Enlighten::ReleasePrecomputedVisibilityData(visibilityData);
    Enlighten::ReleaseRadSystemCore(radiosityCore);
    Enlighten::ReleaseClusterAlbedoWorkspaceMaterialData(materialData);
    if (systemTexture != nullptr)
        systemTexture->Release();
    ReleaseDilationIdMap(dilationIdMap);
    // The pointers are cleared so that the entry can be filled again. With no core left, the
    // getters give null instead of building new inputs.
    inputWorkspace = nullptr;
    visibilityData = nullptr;
    radiosityCore = nullptr;
    materialData = nullptr;
    systemTexture = nullptr;
    dilationIdMap = nullptr;
    ReleaseRuntimeInputs();
}

// Frees the pointers that the kit's create functions returned, not the blocks they were given, so
// it relies on the two being the same address.
void RadiosityData::ReleaseRuntimeInputs()
{
    KitFree(dynamicMaterialWorkspace, "dynamicMaterialWorkspace");
    KitFree(albedoBuffer, "albedoBuffer");
    KitFree(emissiveBuffer, "emissiveBuffer");
    KitFree(albedoTextureData, "albedoTextureData");
    KitFree(emissiveTextureData, "emissiveTextureData");
    dynamicMaterialWorkspace = nullptr;
    albedoBuffer = nullptr;
    emissiveBuffer = nullptr;
    albedoTextureData = nullptr;
    emissiveTextureData = nullptr;
}

bool RadiosityData::GetInputTextureSize(int32_t& width, int32_t& height) const
{
    if (radiosityCore == nullptr)
        return false;
    return Enlighten::GetTextureSize(radiosityCore, 1, width, height);
}

// On a partial failure this returns false but keeps the inputs that were made. The next getter
// whose field is null drops those and tries all five again.
bool RadiosityData::CreateRuntimeInputs()
{
    int32_t w = 0, h = 0;
    // The size is asked first: a core the kit rejects allocates nothing.
    if (radiosityCore == nullptr || materialData == nullptr || inputWorkspace == nullptr || !GetInputTextureSize(w, h))
        return false;
    // The old inputs go first, as the assignments below would otherwise lose the only pointers to
    // them.
    ReleaseRuntimeInputs();
    void* workspaceMemory = KitAlloc(Enlighten::CalcDynamicMaterialWorkspaceSize(materialData), "dynamicMaterialWorkspaceSize 16");
    dynamicMaterialWorkspace = Enlighten::CreateDynamicMaterialWorkspace(materialData, workspaceMemory);
    // A refused block leaves the field null, so only the local pointer can still free it.
    if (dynamicMaterialWorkspace == nullptr)
        KitFree(workspaceMemory, "dynamicMaterialWorkspace");
    void* albedoMemory = KitAlloc(Enlighten::CalcAlbedoBufferSize(inputWorkspace), "albedoBuffersSize 16");
    albedoBuffer = Enlighten::CreateAlbedoBuffer(inputWorkspace, albedoMemory);
    if (albedoBuffer == nullptr)
        KitFree(albedoMemory, "albedoBuffer");
    void* emissiveMemory = KitAlloc(Enlighten::CalcEmissiveBufferSize(inputWorkspace), "emissiveBuffersSize 16");
    emissiveBuffer = Enlighten::CreateEmissiveBuffer(inputWorkspace, emissiveMemory);
    if (emissiveBuffer == nullptr)
        KitFree(emissiveMemory, "emissiveBuffer");
    // Four bytes a texel: a 64 by 32 input takes 8192 bytes per image. The casts come first so
    // that the product isn't computed in int32_t. An empty size still asks for 16 bytes, so a null
    // pointer below doesn't come from a zero-byte request.
    const size_t bytes = (size_t)w * (size_t)h * 4;
    albedoTextureData = static_cast<uint8_t*>(KitAlloc(bytes == 0 ? 16 : bytes, "width*height*4 16"));
    emissiveTextureData = static_cast<uint8_t*>(KitAlloc(bytes == 0 ? 16 : bytes, "width*height*4 16"));
    if (albedoTextureData != nullptr)
        memset(albedoTextureData, 0, bytes);
    if (emissiveTextureData != nullptr)
        memset(emissiveTextureData, 0, bytes);
    return dynamicMaterialWorkspace != nullptr && albedoBuffer != nullptr && emissiveBuffer != nullptr && albedoTextureData != nullptr &&
           emissiveTextureData != nullptr;
}

// These getters may allocate, and they return null when creation fails. Each tests its own field
// only, yet a miss rebuilds all five inputs, so pointers taken earlier from the other getters must
// be fetched again.
#define QORVA_RADIOSITY_GETTER(Type, Name, field) \
    Type RadiosityData::Name()                      \
    {                                               \
        if (field == nullptr)                       \
            CreateRuntimeInputs();                  \
        return field;                               \
    }
QORVA_RADIOSITY_GETTER(uint8_t*, GetAlbedoTextureData, albedoTextureData)
QORVA_RADIOSITY_GETTER(uint8_t*, GetEmissiveTextureData, emissiveTextureData)
QORVA_RADIOSITY_GETTER(Enlighten::AlbedoBuffer*, GetAlbedoBuffer, albedoBuffer)
QORVA_RADIOSITY_GETTER(Enlighten::EmissiveBuffer*, GetEmissiveBuffer, emissiveBuffer)
QORVA_RADIOSITY_GETTER(Enlighten::DynamicMaterialWorkspace*, GetDynamicMaterialWorkspace, dynamicMaterialWorkspace)
#undef QORVA_RADIOSITY_GETTER

RadiosityDataStore::~RadiosityDataStore()
{
    // Walks the entries and not the hash sets, so a system that has blocks but no core is freed
    // too.
    for (auto& s : m_Systems)
        s.second.Release();
    for (auto& p : m_ProbeSets)
    {
        Enlighten::ReleaseRadProbeSetCore(p.second.probeSetCore);
        ReleaseProbeSetPositions(p.second.positions);
    }
}

// The hash isn't added to the loaded set here, so CommitLoaded passes over an entry whose core was
// never loaded.
template<class Block>
bool RadiosityDataStore::LoadBlock(bool (*read)(Block*&, const char*, const Hash128&), void (*release)(Block*), Block* RadiosityData::*field,
                                   const char* folder, const Hash128& hash)
{
    Block* block = nullptr;
    if (!read(block, folder, hash))
        return false;
    RadiosityData& e = Entry(hash);
    release(e.*field);
    e.*field = block;
    return true;
}

bool RadiosityDataStore::LoadInputWorkspace(const char* folder, const Hash128& hash)
{
    return LoadBlock(ReadInputWorkspaceFile, Enlighten::ReleaseInputWorkspace, &RadiosityData::inputWorkspace, folder, hash);
}

bool RadiosityDataStore::LoadVisibilityData(const char* folder, const Hash128& hash)
{
    return LoadBlock(ReadVisibilityDataFile, Enlighten::ReleasePrecomputedVisibilityData, &RadiosityData::visibilityData, folder, hash);
}

bool RadiosityDataStore::LoadClusterAlbedoWorkspace(const char* folder, const Hash128& hash)
{
    return LoadBlock(ReadClusterAlbedoWorkspaceFile, Enlighten::ReleaseClusterAlbedoWorkspaceMaterialData, &RadiosityData::materialData,
                     folder, hash);
}

bool RadiosityDataStore::LoadSystemCore(const char* folder, const Hash128& hash)
{
    Enlighten::RadSystemCore* core = nullptr;
    if (!ReadRadSystemCoreFile(core, folder, hash))
        return false;
    RadiosityData& e = Entry(hash);
    Enlighten::ReleaseRadSystemCore(e.radiosityCore);
    // The entry owns the new core at once, so UnloadSystem frees it if one of the later reads
    // fails.
    e.radiosityCore = core;
    Geo::GeoRGBXTexture* texture = nullptr;
    if (!ReadSystemTextureFile(texture, folder, hash))
    {
        // This erases the entry that e refers to, so e can't be used after it. The workspace,
        // visibility and material blocks loaded under the hash go with it.
        UnloadSystem(hash);
        return false;
    }
    if (e.systemTexture != nullptr)
        e.systemTexture->Release();
    e.systemTexture = texture;
    DilationIdMap* map = nullptr;
    if (!ReadDilationIdMapFile(map, folder, hash))
    {
        UnloadSystem(hash);
        return false;
    }
    ReleaseDilationIdMap(e.dilationIdMap);
    e.dilationIdMap = map;
    // The hash counts as loaded only once all three parts are in place.
    m_LoadedSystems.Add(HashRecord{hash});
    return true;
}

bool RadiosityDataStore::LoadProbeSet(const char* folder, const Hash128& hash)
{
    Enlighten::RadProbeSetCore* core = nullptr;
    if (!ReadRadProbeSetCoreFile(core, folder, hash))
        return false;
    ProbeSetData& e = m_ProbeSets[hash];
    Enlighten::ReleaseRadProbeSetCore(e.probeSetCore);
    e.probeSetCore = core;
    ProbeSetPositions* positions = nullptr;
    if (!ReadProbeSetPositionsFile(positions, folder, hash))
    {
        // Drops the whole probe set, including positions from an earlier load and the hash in the
        // committed set.
        UnloadProbeSet(hash);
        return false;
    }
    ReleaseProbeSetPositions(e.positions);
    e.positions = positions;
    m_LoadedProbeSets.Add(HashRecord{hash});
    return true;
}

void RadiosityDataStore::UnloadSystem(const Hash128& hash)
{
    auto it = m_Systems.find(hash);
    if (it != m_Systems.end())
    {
        // RadiosityData has no destructor that frees its blocks, so Release must come before the
        // erase.
        it->second.Release();
        m_Systems.erase(it);
    }
    m_CommittedSystems.Remove(hash);
    m_LoadedSystems.Remove(hash);
}

void RadiosityDataStore::UnloadProbeSet(const Hash128& hash)
{
    auto it = m_ProbeSets.find(hash);
    if (it != m_ProbeSets.end())
    {
        Enlighten::ReleaseRadProbeSetCore(it->second.probeSetCore);
        ReleaseProbeSetPositions(it->second.positions);
        m_ProbeSets.erase(it);
    }
    m_CommittedProbeSets.Remove(hash);
    m_LoadedProbeSets.Remove(hash);
}

// Copies hashes only; the data stays where it is. With A committed and A and B loaded, both are
// committed afterwards.
void RadiosityDataStore::CommitLoaded()
{
    m_CommittedSystems.Clear();
    for (const HashRecord& r : m_LoadedSystems.Records())
        m_CommittedSystems.Add(r);
    m_CommittedProbeSets.Clear();
    for (const HashRecord& r : m_LoadedProbeSets.Records())
        m_CommittedProbeSets.Add(r);
}

// Looks at committed systems only, so one loaded since the last CommitLoaded stays even if wanted
// lacks it. The difference is worked out in full first, because UnloadSystem edits the committed
// set.
void RadiosityDataStore::UnloadSystemsNotIn(SortedHashSet<HashRecord>& wanted)
{
    HashSetChanges<HashRecord> changes;
    DiffSortedHashSets(m_CommittedSystems, wanted, changes);
    for (const HashRecord& r : changes.removed)
        UnloadSystem(r.key);
}

void RadiosityDataStore::UnloadProbeSetsNotIn(SortedHashSet<HashRecord>& wanted)
{
    HashSetChanges<HashRecord> changes;
    DiffSortedHashSets(m_CommittedProbeSets, wanted, changes);
    for (const HashRecord& r : changes.removed)
        UnloadProbeSet(r.key);
}

// Null for an unknown hash. Map entries don't move, so the pointer holds while other systems come
// and go, until this one is unloaded.
RadiosityData* RadiosityDataStore::GetSystemData(const Hash128& hash)
{
    auto it = m_Systems.find(hash);
    return it != m_Systems.end() ? &it->second : nullptr;
}

ProbeSetData* RadiosityDataStore::GetProbeSetData(const Hash128& hash)
{
    auto it = m_ProbeSets.find(hash);
    return it != m_ProbeSets.end() ? &it->second : nullptr;
}

void RadiosityDataStore::ReleaseRuntimeInputs()
{
    for (auto& s : m_Systems)
        s.second.ReleaseRuntimeInputs();
}
