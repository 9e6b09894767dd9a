/*
 * Keeps realtime global illumination in step with the scene's data, lights, materials and ambient
 * settings. UpdateScene loads system and probe set data into m_Store, diffs it against what the
 * update manager holds and applies the difference. The per-frame Update then renders queued
 * materials, sends changed environment and lights, runs the manager and uploads the atlas
 * textures. Work is queued in sorted guid lists and changes are found by comparing hashes. The
 * worker shares memory with this code, so Flush comes before shared buffers are resized or
 * unloaded.
 */
#include "GI/Enlighten/EnlightenRuntimeManager.h"

#include "Foundation/Callbacks/GlobalCallbacks.h"
#include "Foundation/Callbacks/PlayerLoopCallbacks.h"
#include "Foundation/Jobs/ProcessorCount.h"
#include "Foundation/Log/Log.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Paths/PathNameUtility.h"
#include "Foundation/Strings/StringFormat.h"
#include "GameManagers/BuildSettings.h"
#include "GI/Enlighten/GIDebugVisualisation.h"
#include "GI/Enlighten/GIWorkerThreadGroup.h"
#include "GI/Enlighten/QorvaGPUTextureUpdater.h"
#include "Math/ColorSpaceConversion.h"
#include "Math/ColorUtility.h"
#include "Math/Quaternion.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/Scenes/QorvaScene.h"
#include "Objects/Scenes/RuntimeSceneManager.h"
#include "Objects/Transform/Transform.h"
#include "Rendering/Camera.h"
#include "Rendering/Lighting/Light.h"
#include "Rendering/Lighting/LightmapSettings.h"
#include "Rendering/Lighting/RenderSettings.h"
#include "Renderers/Renderer.h"
#include "Textures/BuiltinTextures.h"
#include "Textures/Texture2D.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
EnlightenRuntimeManager* gManager = nullptr;
Geo::AnsiAllocator* gKitAllocator = nullptr;
GISkyboxCaptureFunction gSkyboxCapture = nullptr;

EnlightenSceneMapping* GetMapping()
{
    // Null while no LightmapSettings object exists; callers must check, and treat it as a scene
    // without any systems.
    LightmapSettings* settings = GetLightmapSettingsPtr();
    return settings != nullptr ? &settings->GetEnlightenSceneMapping() : nullptr;
}

const GISettings* GetSettings()
{
    LightmapSettings* settings = GetLightmapSettingsPtr();
    return settings != nullptr ? &settings->GetGISettings() : nullptr;
}

QorvaStr Hex(const Hash128& h) { return Hash128ToString(h); }

// Commands run on the worker with a copied argument.
void SetSystemEnvironmentCall(Enlighten::CpuSystem& system, const void* argument)
{
    system.SetSystemEnvironment(*static_cast<const Geo::GeoGuid*>(argument));
}
void SetProbeSetEnvironmentCall(Enlighten::ProbeSet& probeSet, const void* argument)
{
    probeSet.SetProbeSetEnvironment(*static_cast<const Geo::GeoGuid*>(argument));
}
// The argument block is copied when the command is queued, but the two buffers it points at are
// not. They belong to the system's data in m_Store and must outlive the command, which is one
// reason for the Flush before each unload.
struct AlbedoCallArgument
{
    uint64_t zero0;
    uint64_t zero1;
    const Enlighten::AlbedoBuffer* albedo;
    const Enlighten::EmissiveBuffer* emission;
    uint64_t zero2;
    uint8_t flag;
    uint8_t padding[7];
};
static_assert(sizeof(AlbedoCallArgument) == 48, "the albedo call carries 48 bytes");
void SetInputBuffersCall(Enlighten::CpuSystem& system, const void* argument)
{
    const AlbedoCallArgument* a = static_cast<const AlbedoCallArgument*>(argument);
    system.SetInputBuffers(a->albedo, a->emission);
}
// Used by the synchronous mode of Update, which gives every system one count and then runs passes
// until the counts are used up.
void SetUpdateCounterOne(Enlighten::CpuSystem& system, const void*) { system.SetUpdateCounter(1); }

Texture2D* ResolveTexture(int32_t id)
{
    if (id == 0)
        return nullptr;
    // Textures are held by instance id and looked up on each use; the cast turns an id that names
    // another kind of object into null.
    return dynamic_cast<Texture2D*>(Object::IDToPointer(id));
}

void EnlightenPlayerLoopHook()
{
    if (gManager != nullptr)
        gManager->Update();
}

void CleanUpCallback() { CleanUpEnlightenModule(); }
}  // namespace

EnlightenRuntimeManager* GetEnlightenRuntimeManager() { return gManager; }
void SetGISkyboxCaptureFunction(GISkyboxCaptureFunction function) { gSkyboxCapture = function; }

// Does nothing when the module is already up. The allocator is installed before the manager is
// created, so that kit memory comes from it from the start, and the frame hook is connected last,
// when everything it reaches exists.
void SetUpEnlightenModule()
{
    if (gManager != nullptr)
        return;
    gKitAllocator = QORVA_NEW(Geo::AnsiAllocator, kMemGI)();
    Geo::SetMemoryAllocator(gKitAllocator);
    gManager = QORVA_NEW_ALIGNED(EnlightenRuntimeManager, kMemGI, 16)();
    SetIEnlighten(gManager);
    CreateGIDebugVisualisationData();
    Camera::SetAfterRenderDebugFunction(DrawGIDebugVisualisation);
    GlobalCallbacks::Get().beforeObjectsDestroyedCallbacks.Register(CleanUpCallback);
    gPlayerLoopCallbacks.globalIllumination = EnlightenPlayerLoopHook;
}

// Undoes the set-up, and does nothing on a second call. The hooks are disconnected first so that
// nothing calls into a manager being destroyed, and the allocator goes last because destroying the
// manager still gives kit memory back through it.
void CleanUpEnlightenModule()
{
    if (gManager == nullptr)
        return;
    // This function can run as that very callback or be called directly, so the registration is
    // tested before it is removed.
    if (GlobalCallbacks::Get().beforeObjectsDestroyedCallbacks.IsRegistered(CleanUpCallback))
        GlobalCallbacks::Get().beforeObjectsDestroyedCallbacks.Unregister(CleanUpCallback);
    if (gPlayerLoopCallbacks.globalIllumination == EnlightenPlayerLoopHook)
        gPlayerLoopCallbacks.globalIllumination = nullptr;
    SetIEnlighten(nullptr);
    Camera::SetAfterRenderDebugFunction(nullptr);
    DestroyGIDebugVisualisationData();
    QORVA_DELETE(gManager, kMemGI);
    gManager = nullptr;
    Geo::SetMemoryAllocator(nullptr);
    QORVA_DELETE(gKitAllocator, kMemGI);
    gKitAllocator = nullptr;
}

Geo::GeoGuid EnlightenRuntimeManager::ToGuid(const Hash128& h)
{
    // The two 64-bit halves are carried across unchanged; FromGuid is the reverse, so an id
    // survives the round trip.
    Geo::GeoGuid g;
    g.A = h.hashData.u64[0];
    g.B = h.hashData.u64[1];
    return g;
}

Hash128 EnlightenRuntimeManager::FromGuid(const Geo::GeoGuid& g) { return Hash128(g.A, g.B); }

// One fixed id, made from the resolution alone, names the single environment that all systems and
// probe sets are pointed at. A new environment therefore replaces the old one under the same id,
// and the systems need not be told again.
Geo::GeoGuid EnlightenRuntimeManager::GetEnvironmentGuid() const
{
    Geo::GeoGuid g;
    g.A = 0;
    g.B = kEnvironmentResolution;
    return g;
}

namespace
{
// The probes object may be destroyed while its id is still remembered, so the id is resolved on
// each use instead of keeping a pointer.
LightProbes* LiveLightProbes(int32_t id) { return id != 0 ? dynamic_cast<LightProbes*>(Object::IDToPointer(id)) : nullptr; }
}  // namespace

EnlightenRuntimeManager::EnlightenRuntimeManager() : m_ProbeOutput(kMemDynamicArray) {}

EnlightenRuntimeManager::~EnlightenRuntimeManager()
{
    // The probes object was handed a pointer into m_ProbeOutput, which dies with this manager, so
    // it is detached before anything else is torn down.
    if (LightProbes* holder = LiveLightProbes(m_ProbesWithOutputID))
        holder->SetRealtimeCoefficients(nullptr, 0);
    m_ProbesWithOutputID = 0;
    Clear();
    if (m_UpdateManager != nullptr)
    {
        // Queued work is completed and the manager stopped before it is released. The thread group
        // follows, since the manager was created with it, and the environment buffer is freed only
        // once no worker can read it.
        m_UpdateManager->Flush();
        m_UpdateManager->Finish();
        m_UpdateManager->Release();
        m_UpdateManager = nullptr;
    }
    if (m_ThreadGroup != nullptr)
        m_ThreadGroup->Release();
    m_ThreadGroup = nullptr;
    if (m_EnvironmentBuffer != nullptr)
        QORVA_FREE(kMemGI, m_EnvironmentBuffer);
    if (m_FalloffTable != nullptr)
        QORVA_DELETE(m_FalloffTable, kMemGI);
}

void EnlightenRuntimeManager::Flush()
{
    if (m_UpdateManager != nullptr)
        m_UpdateManager->Flush();
}

// Keeps the list sorted and free of duplicates, so a system queued several times before the next
// update is processed once.
void EnlightenRuntimeManager::InsertSorted(std::vector<Hash128>& list, const Hash128& value)
{
    auto it = std::lower_bound(list.begin(), list.end(), value);
    if (it == list.end() || *it != value)
        list.insert(it, value);
}

// Maps a system or probe set guid, the id the kit uses, to the hash under which m_Store keeps its
// data. The output is left untouched when the guid is unknown.
bool EnlightenRuntimeManager::GetDataHash(const Hash128& guid, Hash128& out) const
{
    auto it = m_DataHashByGuid.find(guid);
    if (it == m_DataHashByGuid.end())
        return false;
    out = it->second;
    return true;
}

// ---- IEnlighten ----

bool EnlightenRuntimeManager::SetEmissive(Renderer* renderer, const ColorRGBAf& color)
{
    EnlightenSceneMapping* mapping = GetMapping();
    if (renderer == nullptr || mapping == nullptr)
        return false;
    const EnlightenRendererInformation* info = mapping->GetRenderer(renderer->GetInstanceID());
    // The mapping comes from serialized scene data, so the index is checked at both ends before
    // use.
    if (info == nullptr || info->systemId < 0 || (size_t)info->systemId >= mapping->m_Systems.size())
        return false;
    const EnlightenSystemInformation& system = mapping->m_Systems[(size_t)info->systemId];
    RadiosityData* data = m_Store.GetSystemData(system.radiositySystemHash);
    if (!SetEmissiveFast(info->instanceHash, data, color))
        return false;
    // The colour has already been written into the system's material data, so the system goes
    // straight to the albedo list and skips the material rendering that m_PendingMaterialSystems
    // would cause.
    InsertSorted(m_AlbedoSystems, system.inputSystemHash);
    return true;
}

bool EnlightenRuntimeManager::UpdateMaterials(int32_t rendererInstanceID)
{
    EnlightenSceneMapping* mapping = GetMapping();
    const Hash128 hash = mapping != nullptr ? mapping->GetInputSystemHash(rendererInstanceID) : Hash128();
    if (!hash.IsValid())
        return false;
    // Only queued here; the rendering happens in the next Update that finds the worker free. The
    // input system hash serves as the system's guid, the key of m_SystemsByGuid.
    InsertSorted(m_PendingMaterialSystems, hash);
    return true;
}

void EnlightenRuntimeManager::UpdateAllMaterials()
{
    for (const auto& s : m_SystemsByGuid)
        InsertSorted(m_PendingMaterialSystems, s.first);
}

// The rectangle is given in fractions of the terrain, from 0 to 1, and every chunk it touches is
// queued. A terrain without a chunk grid is handled as a single renderer.
bool EnlightenRuntimeManager::UpdateMaterialsForTerrain(int32_t terrainID, float x, float y, float width, float height)
{
    EnlightenSceneMapping* mapping = GetMapping();
    int32_t first = 0, nx = 0, ny = 0;
    if (mapping == nullptr || !mapping->GetTerrainChunks(terrainID, first, &nx, &ny) || nx <= 0 || ny <= 0)
        return UpdateMaterials(terrainID);
    // Turns a fractional span into the half-open chunk range [from, to). With 4 chunks, start 0.3
    // and size 0.3 give floor(1.2) = 1 and ceil(2.4) = 3, so chunks 1 and 2. The clamp keeps spans
    // that leave the terrain inside the grid.
    auto range = [](float start, float size, int n, int& from, int& to) {
        from = std::clamp((int)std::floor(start / (1.0f / n)), 0, n);
        to = std::clamp((int)std::ceil((start + size) / (1.0f / n)), 0, n);
    };
    int x0, x1, y0, y1;
    range(x, width, nx, x0, x1);
    range(y, height, ny, y0, y1);
    for (int row = y0; row < y1; ++row)
        for (int column = x0; column < x1; ++column)
        {
            // Chunks are stored row by row from first: with first 10 and 4 columns, row 2, column
            // 1 is system 19.
            const size_t index = (size_t)(first + row * nx + column);
            if (index < mapping->m_Systems.size())
                InsertSorted(m_PendingMaterialSystems, mapping->m_Systems[index].inputSystemHash);
        }
    return true;
}

void EnlightenRuntimeManager::UpdateSceneFromHandle(int sceneHandle)
{
    QorvaScene* scene = GetRuntimeSceneManager().GetScene(sceneHandle);
    if (scene == nullptr)
        return;
    QorvaStr path;
    // A scene outside the build's list, with index -1, is located by its own path.
    if (scene->GetBuildIndex() == -1)
        path = scene->GetPath();
    else if (BuildSettings* build = GetBuildSettingsPtr())
    {
        // The scene's path in the build's scene list (not the player's level file name).
        if (scene->GetBuildIndex() >= 0 && (size_t)scene->GetBuildIndex() < build->scenes.size())
            path = build->scenes[(size_t)scene->GetBuildIndex()];
    }
    const QorvaStr folder =
        AppendPathName(AppendPathName(DeleteLastPathNameComponent(path), "GI"), DeletePathNameExtension(GetLastPathNameComponent(path)));
    UpdateScene(folder.c_str());
}

// This value differs both from a computed hash and from the default hash that stands for no
// environment, so the next EnvironmentStep acts in either case.
void EnlightenRuntimeManager::ResetEnvironmentHash() { m_LastEnvironmentHash = Hash128(~0ull, ~0ull); }

void EnlightenRuntimeManager::ResetRuntimeInputTextures()
{
    // The worker must be done before the input textures are released, and all materials are queued
    // again because the released contents have to be rendered anew.
    Flush();
    m_Store.ReleaseRuntimeInputs();
    UpdateAllMaterials();
}

// ---- scene synchronisation ----

bool EnlightenRuntimeManager::LoadSystemData(const char* folder, SortedHashSet<HashRecord>& wanted)
{
    bool all = true;
    for (const HashRecord& r : wanted.Records())
    {
        // Data that is already loaded, for instance shared with the previous scene, is kept as it
        // is.
        if (m_Store.GetSystemData(r.key) != nullptr)
            continue;
        bool ok = m_Store.LoadInputWorkspace(folder, r.key);
        // The load call stands before "&& ok" so that all four parts are attempted even after one
        // fails. One error is then logged for the system and the loop goes on with the others.
        ok = m_Store.LoadVisibilityData(folder, r.key) && ok;
        ok = m_Store.LoadSystemCore(folder, r.key) && ok;
        ok = m_Store.LoadClusterAlbedoWorkspace(folder, r.key) && ok;
        if (!ok)
        {
            ErrorString(Format("Failed loading Enlighten system data for hash: 0x%s", Hex(r.key).c_str()));
            all = false;
        }
    }
    return all;
}

bool EnlightenRuntimeManager::LoadProbeSetData(const char* folder, SortedHashSet<HashRecord>& wanted)
{
    bool all = true;
    // As with systems, sets already in the store are not loaded again, and a failure does not stop
    // the remaining ones.
    for (const HashRecord& r : wanted.Records())
        if (m_Store.GetProbeSetData(r.key) == nullptr && !m_Store.LoadProbeSet(folder, r.key))
            all = false;
    return all;
}

// Makes the update manager hold exactly the wanted systems, as far as their data allows. The
// wanted records carry a default guid because only the hash is known here; the removed records
// come from m_CurrentSystems and carry the real one. With unload false the data stays in m_Store,
// which lets RecreateUpdateManager add the same systems back.
void EnlightenRuntimeManager::SyncSystems(SortedHashSet<HashRecord>& wanted, bool unload)
{
    SortedHashSet<GISystemRecord> wantedRecords;
    for (const HashRecord& r : wanted.Records())
        wantedRecords.Add(GISystemRecord{r.key, Hash128()});
    HashSetChanges<GISystemRecord> changes;
    if (DiffSortedHashSets(m_CurrentSystems, wantedRecords, changes) > 0)
        ApplySystemChanges(changes);
    if (unload)
        for (const GISystemRecord& r : changes.removed)
        {
            // The systems have left the manager by now, but the worker may still be using their
            // data until the queued removals are carried out.
            Flush();
            m_Store.UnloadSystem(r.key);
        }
}

// The same diff for probe sets. The table supplies the offset of each set in the probe buffer and
// matters only for additions, which is why RemoveAll can pass an empty one.
void EnlightenRuntimeManager::SyncProbeSets(SortedHashSet<HashRecord>& wanted, bool unload, const std::vector<ProbeSetIndex>& table)
{
    SortedHashSet<GISystemRecord> wantedRecords;
    for (const HashRecord& r : wanted.Records())
        wantedRecords.Add(GISystemRecord{r.key, Hash128()});
    HashSetChanges<GISystemRecord> changes;
    if (DiffSortedHashSets(m_CurrentProbeSets, wantedRecords, changes) > 0)
        ApplyProbeSetChanges(changes, table);
    if (unload)
        for (const GISystemRecord& r : changes.removed)
        {
            Flush();
            m_Store.UnloadProbeSet(r.key);
        }
}

// Removals are applied before additions. A system is entered in m_CurrentSystems and the guid maps
// only when each step has succeeded, so one that failed still counts as missing and is tried again
// at the next sync.
void EnlightenRuntimeManager::ApplySystemChanges(HashSetChanges<GISystemRecord>& changes)
{
    const size_t removedCount = changes.removed.size();
    size_t addedCount = 0;
    dynamic_array<Hash128> removedKeys(kMemTempAlloc);
    for (const GISystemRecord& r : changes.removed)
    {
        auto it = m_SystemsByGuid.find(r.guid);
        if (it != m_SystemsByGuid.end() && m_UpdateManager != nullptr)
        {
            // The solution space is released separately and has to be fetched while the system
            // still exists, hence before RemoveSystem.
            Enlighten::SolutionSpace* space = it->second->GetCurrentSolutionSpace();
            if (space != nullptr)
                m_UpdateManager->ReleaseSolutionSpaces(&space, 1);
            m_UpdateManager->RemoveSystem(ToGuid(r.guid), 0);
        }
        m_DataHashByGuid.erase(r.guid);
        if (it != m_SystemsByGuid.end())
            m_SystemsByGuid.erase(it);
        removedKeys.push_back(r.key);
    }
    // Done in one go after the loop, since the records being walked belong to changes and not to
    // this set.
    m_CurrentSystems.RemoveKeys(removedKeys);
    for (const GISystemRecord& r : changes.added)
    {
        RadiosityData* data = m_Store.GetSystemData(r.key);
        if (data == nullptr || data->radiosityCore == nullptr)
        {
            WarningString(Format("Error adding Enlighten system data: %s. RadiosityData is missing.", Hex(r.key).c_str()));
            continue;
        }
        if (m_UpdateManager == nullptr)
            continue;
        Hash128 guid;
        // The system's guid is the first 16 bytes of its radiosity core. It is a different id from
        // r.key, the hash the data is stored under, and m_DataHashByGuid links the two.
        memcpy(&guid, static_cast<const void*>(data->radiosityCore), 16);
        AtlasedSystem* system =
            static_cast<AtlasedSystem*>(m_UpdateManager->AllocateSystem(data->inputWorkspace, data->visibilityData, 1));
        if (system == nullptr)
        {
            ErrorString(Format("Error adding Enlighten system %s: Failed to allocate system.", Hex(r.key).c_str()));
            continue;
        }
        // The system is owned by the manager's worker once added; the output textures come first so
        // that the solution space can be set before the worker sees the system.
        QorvaGPUTexture* outputs[2] = {nullptr, nullptr};
        for (int o = 0; o < 2; ++o)
        {
            const int w = data->radiosityCore->outputWidth, h = data->radiosityCore->outputHeight;
            // The worker writes its result directly into the atlas texture's memory at this
            // address. It is null when the system has no atlas or does not fit in it.
            void* address = GetOutputAddress(guid, system, o, w, h);
            EnlightenSceneMapping* mapping = GetMapping();
            const EnlightenSystemInformation* s = mapping != nullptr ? mapping->GetSystem(guid) : nullptr;
            const EnlightenSystemAtlasInformation* a = s != nullptr ? mapping->GetSystemAtlas(s) : nullptr;
            // The updater steps by whole atlas rows, not by the width of the system's own
            // rectangle: an atlas 512 wide in RGBA32 gives 2048 bytes.
            const int pitch = a != nullptr ? GetRowBytesFromWidthAndFormat(a->atlasSize, kTexFormatRGBA32) : 0;
            outputs[o] = QorvaGPUTexture::Create(QorvaGPUTextureUpdater::Create(pitch, address, w, h, GetActiveColorSpace(), o));
        }
        Enlighten::IGpuTexture* kitOutputs[2] = {outputs[0], outputs[1]};
        Enlighten::SolutionSpace* space = Enlighten::MultithreadCpuUpdateManager::AllocateSystemSolutionSpace(data->radiosityCore, kitOutputs, 6);
        if (space == nullptr)
        {
            ErrorString(Format("Error adding Enlighten system %s: Failed to allocate system solution space.", Hex(r.key).c_str()));
            outputs[0]->Release();
            outputs[1]->Release();
            // A system that never reaches the kit is destroyed here, giving its atlas users back.
            system->~AtlasedSystem();
            Geo::GeoFree(system, "CpuSystem");
            continue;
        }
        system->SetSolutionSpace(space);
        if (!m_UpdateManager->AddSystem(system))
        {
            // The system was not taken over by the manager, so it is destroyed here in two steps:
            // the destructor, then the kit's own free for the memory.
            m_UpdateManager->RemoveSystem(ToGuid(guid), 0);
            ErrorString(Format("Error adding Enlighten system %s: Failed to add system to manager.", Hex(r.key).c_str()));
            system->~AtlasedSystem();
            Geo::GeoFree(system, "CpuSystem");
            continue;
        }
        // Queued as a command because the system now belongs to the worker. The local guid may go
        // out of scope, since its bytes are copied.
        const Geo::GeoGuid environment = GetEnvironmentGuid();
        m_UpdateManager->EnqueueSystemCall(ToGuid(guid), SetSystemEnvironmentCall, &environment, sizeof(environment));
        m_CurrentSystems.Add(GISystemRecord{r.key, guid});
        m_SystemsByGuid[guid] = system;
        m_DataHashByGuid[guid] = r.key;
        // A new system has no rendered albedo or emission yet, so it is queued for the next
        // Update.
        InsertSorted(m_PendingMaterialSystems, guid);
        ++addedCount;
    }
    // Touched only when something changed, so a sync that finds no difference leaves the manager's
    // counter alone.
    if (removedCount + addedCount > 0 && m_UpdateManager != nullptr)
        m_UpdateManager->SetUpdateCounter(-1);
}

// Finds the set's place in the probe buffer, creates it there and registers it under both maps. It
// returns false when the table does not list the hash, no manager exists, the range does not fit
// or the kit refuses; guidOut is written only on the way to success.
bool EnlightenRuntimeManager::AddProbeSet(const Hash128& hash, ProbeSetData& entry, const std::vector<ProbeSetIndex>& table, Hash128& guidOut)
{
    int first = -1, size = 0;
    for (const ProbeSetIndex& p : table)
        if (p.m_Hash == hash)
        {
            first = p.m_Offset;
            size = p.m_Size;
        }
    if (first < 0 || m_UpdateManager == nullptr)
        return false;
    // A probe set past the end of the probe buffer would be written out of bounds: refused.
    const int probes = entry.probeSetCore != nullptr ? entry.probeSetCore->probeCount : 0;
    // With a buffer of 100 probes, a set of 12 at offset 90 would end at 102 and is refused. A
    // table size of 0 sets no limit of its own.
    if ((size_t)first + (size_t)probes > m_ProbeOutput.size() || (size > 0 && probes > size))
    {
        ErrorString(Format("Error adding Enlighten probe set: Failed to allocate probe set %s.", Hex(hash).c_str()));
        return false;
    }
    // The set receives a pointer into m_ProbeOutput itself, so the buffer must not be resized
    // while the set is in the manager. UpdateScene takes the sets out first for that reason.
    Enlighten::ProbeSet* set = m_UpdateManager->AllocateProbeSet(entry.probeSetCore, 0, entry.positions != nullptr ? entry.positions->data() : nullptr,
                                                                 9, m_ProbeOutput[first].sh);
    if (set == nullptr)
    {
        ErrorString(Format("Error adding Enlighten probe set: Failed to allocate probe set %s.", Hex(hash).c_str()));
        return false;
    }
    if (!m_UpdateManager->AddProbeSet(set))
    {
        // A set the manager did not accept still belongs to this code and has to be released here.
        Enlighten::MultithreadCpuUpdateManager::ReleaseProbeSet(set);
        ErrorString(Format("Error adding Enlighten probe set: Failed to add probe set %s to update manager.", Hex(hash).c_str()));
        return false;
    }
    // Unlike a system, whose guid is read from its data, a probe set is asked for its id after
    // allocation.
    guidOut = FromGuid(set->GetId());
    const Geo::GeoGuid environment = GetEnvironmentGuid();
    m_UpdateManager->EnqueueProbeSetCall(set->GetId(), SetProbeSetEnvironmentCall, &environment, sizeof(environment));
    m_ProbeSetsByGuid[guidOut] = set;
    m_DataHashByGuid[guidOut] = hash;
    return true;
}

// Follows the same order as for systems: removals first, then additions, with only the successful
// ones recorded.
void EnlightenRuntimeManager::ApplyProbeSetChanges(HashSetChanges<GISystemRecord>& changes, const std::vector<ProbeSetIndex>& table)
{
    size_t count = changes.removed.size();
    dynamic_array<Hash128> removedKeys(kMemTempAlloc);
    for (const GISystemRecord& r : changes.removed)
    {
        if (m_UpdateManager != nullptr)
            m_UpdateManager->RemoveProbeSet(ToGuid(r.guid), 0);
        m_DataHashByGuid.erase(r.guid);
        m_ProbeSetsByGuid.erase(r.guid);
        removedKeys.push_back(r.key);
    }
    m_CurrentProbeSets.RemoveKeys(removedKeys);
    for (const GISystemRecord& r : changes.added)
    {
        ProbeSetData* entry = m_Store.GetProbeSetData(r.key);
        if (entry == nullptr || entry->probeSetCore == nullptr)
        {
            WarningString(Format("Error adding Enlighten probeset %s: Data not available.", Hex(r.key).c_str()));
            continue;
        }
        Hash128 guid;
        if (AddProbeSet(r.key, *entry, table, guid))
        {
            m_CurrentProbeSets.Add(GISystemRecord{r.key, guid});
            ++count;
        }
    }
    // The count starts with the removals and grows with each set added, so it is zero only when
    // nothing changed.
    if (count > 0 && m_UpdateManager != nullptr)
        m_UpdateManager->SetUpdateCounter(-1);
}

// Syncing against an empty wanted set makes every current record a removal. The unload flag
// decides whether the data leaves m_Store as well.
void EnlightenRuntimeManager::RemoveAll(bool unload)
{
    SortedHashSet<HashRecord> none;
    SyncSystems(none, unload);
    SyncProbeSets(none, unload, std::vector<ProbeSetIndex>());
}

void EnlightenRuntimeManager::ResizeProbeOutput(int count)
{
    // The worker writes into this buffer, so it has to be idle before the storage can move. A
    // negative count is treated as zero.
    Flush();
    m_ProbeOutput.resize_uninitialized((size_t)std::max(count, 0));
    // The resize leaves the contents undefined, and probes would read them as lighting until the
    // first result arrives.
    if (!m_ProbeOutput.empty())
        memset(static_cast<void*>(m_ProbeOutput.data()), 0, m_ProbeOutput.size() * sizeof(SphericalHarmonicsL2));
}

// Brings everything in line with the current lightmap settings. New data is loaded before old data
// is dropped, so whatever two scenes share stays in memory; the systems and sets are then synced,
// surplus data is unloaded and the probes and atlas textures are handed to their users. A null
// folder is taken as an empty path.
void EnlightenRuntimeManager::UpdateScene(const char* dataFolder)
{
    const char* folder = dataFolder != nullptr ? dataFolder : "";
    // The worker is brought to rest before any data, buffer or mapping it may be using changes.
    Flush();
    EnlightenSceneMapping* mapping = GetMapping();
    SortedHashSet<HashRecord> wantedSystems, wantedProbeSets;
    if (mapping != nullptr)
    {
        dynamic_array<Hash128> hashes(kMemTempAlloc);
        mapping->GetRadiositySystemHashes(hashes);
        for (const Hash128& h : hashes)
            wantedSystems.Add(HashRecord{h});
        hashes.clear();
        mapping->GetProbesetHashes(hashes);
        for (const Hash128& h : hashes)
            wantedProbeSets.Add(HashRecord{h});
    }
    LightmapSettings* settings = GetLightmapSettingsPtr();
    LightProbes* probes = settings != nullptr ? settings->GetLightProbes() : nullptr;
    if (probes != nullptr)
        probes->RebuildProbeSetLookup();
    LoadSystemData(folder, wantedSystems);
    LoadProbeSetData(folder, wantedProbeSets);
    const int probeCount = probes != nullptr ? probes->GetProbeCount() : 0;
    // A changed probe count or a changed selection of sets means that the offsets into the buffer
    // can no longer be relied on.
    if ((size_t)probeCount != m_ProbeOutput.size() || m_Store.GetLoadedProbeSets().GetCombinedHash() != wantedProbeSets.GetCombinedHash())
    {
        // The probe sets write into the buffer: they go before it is resized, and come back below.
        SortedHashSet<HashRecord> none;
        SyncProbeSets(none, false, m_ProbeSetTable);
        ResizeProbeOutput(probeCount);
    }
    // Replaced only after the old sets have been removed and before the new ones look up their
    // offsets in it.
    m_ProbeSetTable = probes != nullptr ? probes->GetProbeSets() : std::vector<ProbeSetIndex>();
    if (m_UpdateManager == nullptr)
        RecreateUpdateManager();
    SyncSystems(wantedSystems, true);
    SyncProbeSets(wantedProbeSets, true, m_ProbeSetTable);
    m_Store.CommitLoaded();
    m_Store.UnloadSystemsNotIn(wantedSystems);
    m_Store.UnloadProbeSetsNotIn(wantedProbeSets);
    if (m_UpdateManager == nullptr)
        RecreateUpdateManager();
    // The store's list can differ from the wanted one when some data failed to load, so the
    // manager is finally matched to what is really there.
    SyncSystems(m_Store.GetLoadedSystems(), true);
    SyncProbeSets(m_Store.GetLoadedProbeSets(), true, m_ProbeSetTable);
    LightProbes* holder = LiveLightProbes(m_ProbesWithOutputID);
    // The previous probes object would otherwise keep a pointer to a buffer that now serves other
    // probes, or that has moved.
    if (holder != nullptr && holder != probes)
        holder->SetRealtimeCoefficients(nullptr, 0);
    m_ProbesWithOutputID = 0;
    // The id is remembered only when the object accepted the coefficients, so only such an object
    // is detached later.
    if (probes != nullptr && probes->SetRealtimeCoefficients(m_ProbeOutput.empty() ? nullptr : m_ProbeOutput.data(), (int)m_ProbeOutput.size()))
        m_ProbesWithOutputID = probes->GetInstanceID();
    const GISettings* gi = GetSettings();
    if (gi != nullptr && gi->m_EnableRealtimeLightmaps)
    {
        // Materials and environment are both marked as changed, which makes the next Update send
        // them in full to the new set of systems.
        UpdateAllMaterials();
        ResetEnvironmentHash();
    }
    // Comes last because the textures it publishes are created while the systems are being added.
    PublishAtlasTextures();
}

// ---- update manager ----

int EnlightenRuntimeManager::CalculateGIWorkerThreadCount()
{
    LightmapSettings* settings = GetLightmapSettingsPtr();
    // Without settings a CPU usage of 25 is assumed. Update recomputes this each frame, so a
    // changed setting leads to a new manager.
    return ComputeGIWorkerThreadCount(systeminfo::GetProcessorCount(), settings != nullptr ? settings->GetRuntimeCPUUsage() : 25);
}

// Builds a manager with a fresh thread group and fills it again from m_Store. The old systems and
// probe sets are taken out without unloading their data, and the old manager is finished and
// released before its thread group.
void EnlightenRuntimeManager::RecreateUpdateManager()
{
    RemoveAll(false);
    if (m_UpdateManager != nullptr)
    {
        m_UpdateManager->Flush();
        m_UpdateManager->Finish();
        m_UpdateManager->Release();
        m_UpdateManager = nullptr;
    }
    if (m_ThreadGroup != nullptr)
        m_ThreadGroup->Release();
    m_ThreadGroup = nullptr;
    // The new manager knows no lights and no environment. Forgetting what was sent makes the next
    // LightStep and EnvironmentStep send everything again.
    m_CurrentLights.Clear();
    m_LastEnvironmentHash = Hash128();
    m_WorkerThreadCount = CalculateGIWorkerThreadCount();
    m_ThreadGroup = GIWorkerThreadGroup::Create(m_WorkerThreadCount);
    Enlighten::UpdateManagerProperties p{};
    p.m_IrradianceOutputFormat = 6;
    p.m_CubemapOutputFormat = 6;
    p.m_OutputFormatByteOrder = 1;
    p.m_SolveType = 1;
    p.m_Unnamed = 4;
    p.m_ThreadGroup = m_ThreadGroup;
    p.m_WorkerThreadAffinity = -1;
    m_UpdateManager = CreateHLRTManager(p);
    // Forced, because m_WorkerProperties may already hold the current values although this manager
    // has never received them.
    UpdateWorkerProperties(true);
    SyncSystems(m_Store.GetLoadedSystems(), true);
    SyncProbeSets(m_Store.GetLoadedProbeSets(), true, m_ProbeSetTable);
}

// Copies the bounce, output scale and coherence settings to the worker, with 1.0 for each when
// there are no settings. Unless forced, identical values send nothing, so calling it each frame
// does not trigger new solving.
void EnlightenRuntimeManager::UpdateWorkerProperties(bool force)
{
    const GISettings* gi = GetSettings();
    const float bounce = gi != nullptr ? gi->m_BounceScale : 1.0f;
    const float scale = gi != nullptr ? gi->m_IndirectOutputScale : 1.0f;
    const float threshold = gi != nullptr ? gi->m_TemporalCoherenceThreshold : 1.0f;
    Enlighten::UpdateManagerWorkerProperties& w = m_WorkerProperties;
    if (!force && w.m_BounceScale == bounce && w.m_IndirectOutputScale == scale && w.m_TemporalCoherenceThreshold == threshold &&
        w.m_Changed == 0 && w.m_Version == 2)
        return;
    w.m_BounceScale = bounce;
    w.m_IndirectOutputScale = scale;
    w.m_TemporalCoherenceThreshold = threshold;
    w.m_Reserved = 0.2f;
    w.m_Version = 2;
    w.m_Changed = 0;
    if (m_UpdateManager != nullptr)
    {
        m_UpdateManager->SetWorkerProperties(w);
        m_UpdateManager->SetUpdateCounter(-1);
    }
}

// Builds the albedo and emission buffers from the system's material data and queues a command that
// hands them to the worker. It returns false when the guid is unknown, there is no manager or a
// buffer is missing, and Update reports that as an error.
bool EnlightenRuntimeManager::IssueAlbedoUpdate(const Hash128& systemGuid)
{
    Hash128 hash;
    RadiosityData* data = GetDataHash(systemGuid, hash) ? m_Store.GetSystemData(hash) : nullptr;
    if (data == nullptr || m_UpdateManager == nullptr)
        return false;
    Enlighten::AlbedoBuffer* albedo = data->GetAlbedoBuffer();
    Enlighten::EmissiveBuffer* emission = data->GetEmissiveBuffer();
    Enlighten::DynamicMaterialWorkspace* workspace = data->GetDynamicMaterialWorkspace();
    if (albedo == nullptr || emission == nullptr || workspace == nullptr || data->materialData == nullptr)
        return false;
    Enlighten::UpdateAlbedoBuffer(workspace, data->materialData, albedo);
    Enlighten::UpdateEmissiveBuffer(workspace, data->materialData, emission);
    // The braces zero the whole block, including its padding, and the command copies it, so a
    // local variable is enough.
    AlbedoCallArgument argument{};
    argument.albedo = albedo;
    argument.emission = emission;
    argument.flag = 1;
    m_UpdateManager->EnqueueSystemCall(ToGuid(systemGuid), SetInputBuffersCall, &argument, sizeof(argument));
    return true;
}

// The frame's work in order: materials become albedo, environment and lights are sent, the albedo
// buffers are queued, the manager runs, and finished output is uploaded. It does nothing while
// realtime lightmaps are off.
void EnlightenRuntimeManager::Update()
{
    const GISettings* gi = GetSettings();
    if (gi == nullptr || !gi->m_EnableRealtimeLightmaps || m_UpdateManager == nullptr)
        return;
    // Recreating the manager queues every system's materials again, so the steps below refill it
    // within the same call if it is not busy.
    if (CalculateGIWorkerThreadCount() != m_WorkerThreadCount)
        RecreateUpdateManager();
    // While the worker is busy the frame ends here and queued systems wait in their lists.
    // Synchronous mode goes on, since it waits for the worker below.
    if (m_UpdateManager->IsBusy() && !m_SynchronousMode)
        return;
    for (const Hash128& guid : m_PendingMaterialSystems)
        if (RenderSystemAlbedoAndEmission(guid, gi->m_EnableRealtimeLightmaps, false))
            InsertSorted(m_AlbedoSystems, guid);
    m_PendingMaterialSystems.clear();
    EnvironmentStep();
    LightStep();
    UpdateWorkerProperties(false);
    if (!m_AlbedoSystems.empty())
    {
        for (const Hash128& guid : m_AlbedoSystems)
            if (!IssueAlbedoUpdate(guid))
                ErrorString("Failed to issue albedo update.");
        // Counts batches rather than systems; GetDebugTextureHash uses it to tell one albedo state
        // from the next.
        ++m_AlbedoUpdateCount;
        m_AlbedoSystems.clear();
    }
    if (m_SynchronousMode)
    {
        // Each system is given one count as a queued command, so the counts are first set during
        // the pass below and not at this point.
        for (const auto& s : m_SystemsByGuid)
            m_UpdateManager->EnqueueSystemCall(ToGuid(s.first), SetUpdateCounterOne, nullptr, 0);
        // Passes until no system counts any more; each pass is waited for rather than spun on.
        for (;;)
        {
            m_UpdateManager->Update();
            m_UpdateManager->Flush();
            bool pending = false;
            for (const auto& s : m_SystemsByGuid)
                pending = pending || s.second->GetUpdateCounter() > 0;
            if (!pending)
                break;
        }
    }
    else
        m_UpdateManager->Update();
    bool applied = false;
    for (auto& entry : m_AtlasSets)
    {
        AtlasTextureSet& set = *entry.second;
        for (int i = 0; i < 3; ++i)
        {
            // Reading and clearing the mark in one atomic step means that a mark set while the
            // texture is being uploaded is kept for the next frame.
            if (set.dirty[i].exchange(0) == 0)
                continue;
            if (Texture2D* texture = ResolveTexture(set.textureIds[i]))
            {
                texture->Apply(false, false);
                applied = true;
            }
        }
    }
    bool probesChanged = false;
    for (auto& p : m_ProbeSetsByGuid)
        if (p.second->HasOutputChanged())
        {
            // The flags of all sets are cleared first and the callbacks run once at the end,
            // however many sets have changed.
            p.second->ClearOutputChanged();
            probesChanged = true;
        }
    if (applied)
        ++m_OutputUploadCount;
    for (auto it = m_AtlasSets.begin(); it != m_AtlasSets.end();)
    {
        // A set is deleted only when both counters are zero, so neither a system nor an
        // outstanding operation can still refer to it. Erasing returns the next iterator, hence no
        // increment in this branch.
        if (it->second->userCount.load() == 0 && it->second->pendingCount.load() == 0)
        {
            ReleaseAtlasTextureSet(*it->second);
            QORVA_DELETE(it->second, kMemGI);
            it = m_AtlasSets.erase(it);
        }
        else
            ++it;
    }
    if (probesChanged)
        GlobalCallbacks::Get().lightProbesChangedCallbacks.Invoke();
}

// Takes out all systems, probe sets and atlas textures but keeps the manager, which can be filled
// again by UpdateScene.
void EnlightenRuntimeManager::Clear()
{
    RemoveAll(true);
    if (m_UpdateManager != nullptr)
    {
        // The removals above are only queued. This pass and the wait carry them out, so that the
        // systems give back their atlas users before the textures are released.
        m_UpdateManager->Update();
        m_UpdateManager->Flush();
    }
    m_PendingMaterialSystems.clear();
    m_AlbedoSystems.clear();
    ReleaseAllAtlasTextureSets();
    m_CurrentLights.Clear();
    m_LastEnvironmentHash = Hash128();
}

// ---- lights ----

const GILightFalloffTable* EnlightenRuntimeManager::GetLightFalloffTable()
{
    // Built on first use and then shared by all point and spot lights until the manager is
    // destroyed.
    if (m_FalloffTable == nullptr)
    {
        static const float kDistances[13] = {0.68138516f, 0.5345225f, 0.44320264f, 0.37796447f, 0.32732683f, 0.2857143f, 0.25f,
                                             0.2182179f,  0.18898223f, 0.1611646f, 0.13363062f, 0.10482848f, 0.071428575f};
        m_FalloffTable = QORVA_NEW(GILightFalloffTable, kMemGI)();
        for (int i = 0; i < 13; ++i)
        {
            // The entries are relative distances, squared here for the falloff 1 / (1 + 25 d²).
            // For 0.25 the square is 0.0625 and the value 1 / 2.5625, about 0.39.
            const float x = kDistances[i] * kDistances[i];
            float a = 1.0f / (1.0f + 25.0f * x);
            if (x > 0.64f)
                a *= (1.0f - x) / 0.36f;
            m_FalloffTable->values[i] = x >= 1.0f ? 0.0f : a;
        }
    }
    return m_FalloffTable;
}

// Translates one light into the kit's spot or point/directional form and sends it under the hash
// in its record. Other light types and lights without bounce send nothing, though LightStep has
// already recorded them, so they are not tried again until their hash changes.
void EnlightenRuntimeManager::SendLight(const GILightRecord& record, Light& light)
{
    if (m_UpdateManager == nullptr)
        return;
    const int type = light.GetType();
    if (type != kLightSpot && type != kLightDirectional && type != kLightPoint)
        return;
    if (light.GetBounceIntensity() == 0.0f)
        return;
    const LightData& data = light.GetLightData();
    // The intensity is applied before the gamma conversion, and the order matters: 0.5 at
    // intensity 2 becomes 1.0 and stays 1.0, while converting first would give about 0.43. Alpha
    // is scaled but not converted.
    const float scale = data.m_Intensity * light.GetBounceIntensity();
    float colour[4] = {data.m_Color.r * scale, data.m_Color.g * scale, data.m_Color.b * scale, data.m_Color.a * scale};
    for (int c = 0; c < 3; ++c)
        colour[c] = GammaToLinearSpace(colour[c]);
    Transform* transform = light.GetGameObject().QueryComponentTransform();
    const Vector3f forward = transform != nullptr ? RotateVectorByQuat(transform->GetRotation(), Vector3f(0, 0, 1)) : Vector3f(0, 0, 1);
    const float position[3] = {data.m_LocalToWorld.m_Data[12], data.m_LocalToWorld.m_Data[13], data.m_LocalToWorld.m_Data[14]};
    // The id is the light's hash, so a changed light arrives under a new id and its old one is
    // removed by LightStep.
    const Geo::GeoGuid id = ToGuid(record.key);
    if (type == kLightSpot)
    {
        Enlighten::SpotLight s{};
        s.header.type = 0;
        memcpy(s.position, position, 12);
        s.position[3] = 1.0f;
        s.direction[0] = forward.x;
        s.direction[1] = forward.y;
        s.direction[2] = forward.z;
        memcpy(s.colour, colour, 16);
        s.range = data.m_Range;
        // Degrees to radians: a spot angle of 60 becomes about 1.047.
        s.outerAngle = data.m_SpotAngle / 360.0f * 2.0f * 3.14159265f;
        // The inner cone is narrowed on the tangent of the half angle, not on the angle itself.
        // For 60 degrees, tan 30° × 0.71875 is about 0.415, which gives a full inner angle of
        // about 0.787 radians, or 45 degrees.
        s.innerAngle = 2.0f * std::atan(std::tan(data.m_SpotAngle * 0.5f / 360.0f * 2.0f * 3.14159265f) * 0.71875f);
        s.falloffTable = GetLightFalloffTable();
        m_UpdateManager->UpdateLight(id, &s, 0, 1, 0, 1);
        return;
    }
    Enlighten::PointOrDirectionalLight p{};
    // A single structure serves both types: a point light stores its position, range and falloff
    // table, a directional light its direction and no range.
    p.header.type = type == kLightPoint ? 1 : 2;
    if (type == kLightPoint)
    {
        memcpy(p.positionOrDirection, position, 12);
        p.positionOrDirection[3] = 1.0f;
        p.rangeMode = 0;
        p.range = data.m_Range;
        p.falloffTable = GetLightFalloffTable();
    }
    else
    {
        p.positionOrDirection[0] = forward.x;
        p.positionOrDirection[1] = forward.y;
        p.positionOrDirection[2] = forward.z;
        p.rangeMode = -1;
        p.range = 0.0f;
    }
    memcpy(p.colour, colour, 16);
    m_UpdateManager->UpdateLight(id, &p, 0, 1, type == kLightPoint ? 0 : 1, 1);
}

// Finds added, removed and changed lights by comparing hashes with the previous frame. A changed
// light appears as a removal of its old hash and an addition of its new one, so there is no
// separate update path.
void EnlightenRuntimeManager::LightStep()
{
    const GISettings* gi = GetSettings();
    const int mask = gi != nullptr && gi->m_EnableRealtimeLightmaps ? 4 : 0;
    dynamic_array<Light*> lights(kMemTempAlloc);
    CollectGILights(lights, mask);
    SortedHashSet<GILightRecord> wanted;
    for (Light* light : lights)
        wanted.Add(GILightRecord{CalculateLightGIHash(*light), light->GetInstanceID()});
    HashSetChanges<GILightRecord> changes;
    if (DiffSortedHashSets(m_CurrentLights, wanted, changes) == 0)
        return;
    dynamic_array<Hash128> removed(kMemTempAlloc);
    for (const GILightRecord& r : changes.removed)
    {
        if (m_UpdateManager != nullptr)
            m_UpdateManager->RemoveLight(ToGuid(r.key));
        removed.push_back(r.key);
    }
    m_CurrentLights.RemoveKeys(removed);
    for (const GILightRecord& r : changes.added)
    {
        // Recorded before sending, so the light is not sent again each frame while it stays the
        // same.
        m_CurrentLights.Add(r);
        if (Light* light = dynamic_cast<Light*>(Object::IDToPointer(r.instanceID)))
            SendLight(r, *light);
    }
}

// ---- environment ----

bool EnlightenRuntimeManager::FillEnvironment(int r, float* buffer)
{
    if (buffer == nullptr || r <= 0)
        return false;
    RenderSettings& rs = GetRenderSettings();
    const int perFace = r * r;
    // The buffer holds six faces one after the other, four floats to a texel. At r = 16 a face has
    // 256 texels, so face 2 starts at float 2048.
    auto fillFace = [&](int face, const ColorRGBAf& c) {
        for (int t = 0; t < perFace; ++t)
        {
            float* texel = buffer + ((size_t)face * perFace + t) * 4;
            texel[0] = c.r;
            texel[1] = c.g;
            texel[2] = c.b;
            texel[3] = 1.0f;
        }
    };
    // Ambient mode 0 without a sky material falls through to the flat colour at the end.
    Material* sky = rs.GetAmbientMode() == 0 ? rs.GetSkyboxMaterial() : nullptr;
    // Without an installed capture function this returns false, and EnvironmentStep then removes
    // the environment.
    if (sky != nullptr)
        return gSkyboxCapture != nullptr && gSkyboxCapture(sky, r, buffer, rs.GetAmbientIntensity(), nullptr);
    if (rs.GetAmbientMode() == 1)
    {
        // Each face colour goes through an 8-bit texel, then the gamma step, as an 8-bit capture would.
        const ColorRGBAf sky8 = GetAmbientSkyColorForGI(), equator = GetAmbientEquatorColorForGI(), ground = GetAmbientGroundColorForGI();
        const ColorRGBAf faces[6] = {equator, equator, sky8, ground, equator, equator};
        for (int f = 0; f < 6; ++f)
        {
            ColorRGBA32 bytes;
            bytes.FromColorRGBAf(faces[f]);
            const ColorRGBAf c(GammaToLinearSpace(bytes.r / 255.0f), GammaToLinearSpace(bytes.g / 255.0f), GammaToLinearSpace(bytes.b / 255.0f), 1.0f);
            fillFace(f, c);
        }
        return true;
    }
    const ColorRGBAf flat = GetAmbientFlatColorForGI();
    for (int f = 0; f < 6; ++f)
        fillFace(f, ColorRGBAf(flat.r, flat.g, flat.b, 1.0f));
    return true;
}

void EnlightenRuntimeManager::EnvironmentStep()
{
    const GISettings* gi = GetSettings();
    Hash128 h;
    // An environment is wanted only with realtime lightmaps on and either lighting mode 0 or baked
    // lightmaps off. Otherwise h stays the default hash, which leads to the removal below.
    if (gi != nullptr && gi->m_EnableRealtimeLightmaps && (gi->m_EnvironmentLightingMode == 0 || !gi->m_EnableBakedLightmaps))
        h = CalculateEnvironmentHash();
    if (h == m_LastEnvironmentHash)
        return;
    bool sent = false;
    const int r = kEnvironmentResolution;
    if (h.IsValid())
    {
        // Six faces of r × r texels with four 4-byte floats make 96 bytes per r²: 24,576 bytes at
        // r = 16.
        const size_t size = (size_t)96 * r * r;
        if (m_EnvironmentBufferSize != size)
        {
            if (m_EnvironmentBuffer != nullptr)
                QORVA_FREE(kMemGI, m_EnvironmentBuffer);
            m_EnvironmentBuffer = static_cast<float*>(QORVA_MALLOC_NULL(kMemGI, size));
            // A failed allocation is recorded as size 0, so the next change tries again;
            // FillEnvironment refuses the null buffer in the meantime.
            m_EnvironmentBufferSize = m_EnvironmentBuffer != nullptr ? size : 0;
        }
        // The worker may still read the buffer of an earlier command.
        Flush();
        if (FillEnvironment(r, m_EnvironmentBuffer) && m_UpdateManager != nullptr)
        {
            m_UpdateManager->UpdateEnvironment(GetEnvironmentGuid(), r, m_EnvironmentBuffer);
            sent = true;
        }
    }
    // Covers both an unwanted environment and one that could not be filled, so the old lighting
    // does not linger.
    if (!sent && m_UpdateManager != nullptr)
        m_UpdateManager->RemoveEnvironment(GetEnvironmentGuid());
    if (m_UpdateManager != nullptr)
        m_UpdateManager->MarkAllDirty();
    // Stored even when nothing could be sent, so a failed capture is repeated only after the hash
    // changes or is reset.
    m_LastEnvironmentHash = h;
}

// ---- output textures ----

Texture2D* EnlightenRuntimeManager::CreateGITexture(int width, int height, int kind, const char* name)
{
    Texture2D* texture = NewObject<Texture2D>(kMemBaseObject);
    texture->Reset();
    texture->AwakeFromLoad(kDefaultAwakeFromLoad);
    texture->SetHideFlags(61);
    // On failure the half-made object is destroyed and null returned; GetOutputAddress then stores
    // id 0 and tries again at its next call for that slot.
    if (!texture->InitTexture(width, height, kTexFormatRGBA32, 0, 1, -1, 0))
    {
        DestroySingleObject(texture);
        return nullptr;
    }
    texture->SetName(name);
    const bool irradiance = kind == kGITextureEmission || kind == kGITextureIrradiance;
    texture->SetUsageMode(irradiance ? 2 : 0);
    texture->SetStoredColorSpace(irradiance ? (TextureColorSpace)0 : (TextureColorSpace)1);
    texture->UnshareTextureData();
    // Cleared so that an atlas shows black, not leftover memory, in the areas no system has
    // written yet.
    if (uint8_t* data = texture->GetImageData())
        memset(data, 0, (size_t)texture->GetRawImageDataSize());
    texture->UpdateImageDataDontTouchMipmap();
    if (kind == 0 || kind == 1 || kind == 2 || kind == 7)
        texture->SetFilterMode(0);
    return texture;
}

// Finds or creates the atlas texture for one output of a system and returns where its top-left
// texel lies in memory. Systems with the same atlas hash share one set: slots 0 and 1 take the two
// outputs, and slot 2 the directionality, which is copied from loaded data when output 1 is
// requested.
void* EnlightenRuntimeManager::GetOutputAddress(const Hash128& systemGuid, AtlasedSystem* system, int output, int width, int height)
{
    EnlightenSceneMapping* mapping = GetMapping();
    const EnlightenSystemInformation* s = mapping != nullptr ? mapping->GetSystem(systemGuid) : nullptr;
    const EnlightenSystemAtlasInformation* a = s != nullptr ? mapping->GetSystemAtlas(s) : nullptr;
    if (a == nullptr || a->atlasSize <= 0)
    {
        system->m_AtlasTextureSet = nullptr;
        return nullptr;
    }
    // The map creates a null entry for a new atlas, which the next test fills. Each call that gets
    // here counts one user, so a system that asks for both outputs counts two.
    AtlasTextureSet*& slot = m_AtlasSets[a->atlasHash];
    if (slot == nullptr)
    {
        slot = QORVA_NEW_ALIGNED(AtlasTextureSet, kMemGI, 16)();
        slot->userCount.store(1);
        slot->pendingCount.store(0);
    }
    else
        slot->userCount.fetch_add(1);
    AtlasTextureSet* set = slot;
    const int i = output == 1 ? 1 : 0;
    if (ResolveTexture(set->textureIds[i]) == nullptr)
    {
        Texture2D* t = CreateGITexture(a->atlasSize, a->atlasSize, kGITextureIrradiance, "Qorva GI SystemTex RGBM");
        set->textureIds[i] = t != nullptr ? t->GetInstanceID() : 0;
        // Marked so that the cleared texture is uploaded by the next Update even before a system
        // has written to it.
        set->dirty[i].store(1);
    }
    if (output == 1)
    {
        Texture2D* directionality = ResolveTexture(set->textureIds[2]);
        if (directionality == nullptr)
        {
            directionality = CreateGITexture(a->atlasSize, a->atlasSize, kGITextureDirectionality, "Qorva GI SystemTex Directionality");
            set->textureIds[2] = directionality != nullptr ? directionality->GetInstanceID() : 0;
        }
        RadiosityData* data = m_Store.GetSystemData(s->radiositySystemHash);
        Geo::GeoRGBXTexture* source = data != nullptr ? data->systemTexture : nullptr;
        if (directionality != nullptr && source != nullptr && source->GetPixels() != nullptr)
        {
            directionality->UnshareTextureData();
            uint8_t* dest = directionality->GetImageData();
            const int size = a->atlasSize;
            // Only the part of the image that lies inside the atlas is copied.
            for (int y = 0; dest != nullptr && y < source->GetHeight(); ++y)
            {
                const int ty = s->atlasOffsetY + y;
                if (ty < 0 || ty >= size || s->atlasOffsetX < 0 || s->atlasOffsetX >= size)
                    continue;
                // Cuts a row at the atlas's right edge: a 64-wide source at offset 200 in a
                // 256-wide atlas copies 56 texels.
                const int columns = std::min(source->GetWidth(), size - s->atlasOffsetX);
                memcpy(dest + ((size_t)ty * size + s->atlasOffsetX) * 4, source->GetPixels() + (size_t)y * source->GetWidth(), (size_t)columns * 4);
            }
        }
        set->dirty[2].store(1);
    }
    // Set even if the address turns out to be null below, because the user has been counted and
    // the system has to give it back.
    system->m_AtlasTextureSet = set;
    Texture2D* texture = ResolveTexture(set->textureIds[i]);
    if (texture == nullptr)
        return nullptr;
    // An output rectangle that leaves its atlas would be written out of bounds: no address.
    if (s->atlasOffsetX < 0 || s->atlasOffsetY < 0 || width <= 0 || height <= 0 || s->atlasOffsetX + width > a->atlasSize ||
        s->atlasOffsetY + height > a->atlasSize)
    {
        ErrorString(Format("GI output of system %s does not fit its atlas.", Hex(systemGuid).c_str()));
        return nullptr;
    }
    // The texture needs image data of its own before a raw pointer into it is handed out for
    // writing.
    texture->UnshareTextureData();
    uint8_t* base = texture->GetImageData();
    if (base == nullptr)
        return nullptr;
    const int bytes = GetBytesFromTextureFormat(texture->GetTextureFormat());
    // Whole atlas rows first, then texels within the row. At 4 bytes a texel, offset (64, 2) in a
    // 512-wide atlas is 2 × 2048 + 256 = 4352 bytes.
    return base + (size_t)s->atlasOffsetY * (size_t)a->atlasSize * bytes + (size_t)s->atlasOffsetX * bytes;
}

// Refuses while systems still use the set. Afterwards the ids are 0, so a repeated call finds
// nothing to destroy.
bool EnlightenRuntimeManager::ReleaseAtlasTextureSet(AtlasTextureSet& set)
{
    if (set.userCount.load() >= 1)
    {
        ErrorString("Attempting to release atlas texture that is in use. Cannot release texture.");
        return false;
    }
    for (int i = 0; i < 3; ++i)
    {
        if (Texture2D* texture = ResolveTexture(set.textureIds[i]))
            DestroySingleObject(texture);
        set.textureIds[i] = 0;
    }
    return true;
}

void EnlightenRuntimeManager::ReleaseAllAtlasTextureSets()
{
    for (auto& entry : m_AtlasSets)
    {
        ReleaseAtlasTextureSet(*entry.second);
        QORVA_DELETE(entry.second, kMemGI);
    }
    m_AtlasSets.clear();
}

// Searches the current records for the data hash, since the system map is keyed by guid. Null
// means a slot outside 0 to 2, a system not in the manager, or one without an atlas.
Texture2D* EnlightenRuntimeManager::GetSystemOutputTexture(const Hash128& radiosityHash, int slot)
{
    if (slot < 0 || slot > 2)
        return nullptr;
    for (const GISystemRecord& r : m_CurrentSystems.Records())
    {
        if (r.key != radiosityHash)
            continue;
        auto it = m_SystemsByGuid.find(r.guid);
        if (it == m_SystemsByGuid.end() || it->second->m_AtlasTextureSet == nullptr)
            return nullptr;
        return ResolveTexture(it->second->m_AtlasTextureSet->textureIds[slot]);
    }
    return nullptr;
}

// Hands the settings one triple of texture ids per atlas, in the order of the mapping's atlas
// list.
void EnlightenRuntimeManager::PublishAtlasTextures()
{
    LightmapSettings* settings = GetLightmapSettingsPtr();
    if (settings == nullptr)
        return;
    const EnlightenSceneMapping& mapping = settings->GetEnlightenSceneMapping();
    dynamic_array<LightmapSettingsData::AtlasTextures> triples(kMemTempAlloc);
    for (const EnlightenSystemAtlasInformation& atlas : mapping.m_SystemAtlases)
    {
        LightmapSettingsData::AtlasTextures triple;
        if (atlas.firstSystemId < 0 || (size_t)atlas.firstSystemId >= mapping.m_Systems.size())
        {
            // An atlas without a valid first system still takes its place in the list, or the
            // triples after it would shift to the wrong atlas.
            for (TextureID& id : triple.textures)
                id = GetBlackTextureID();
            triples.push_back(triple);
            continue;
        }
        // Any system of the atlas would do, as they share one texture set; the first one is the
        // one the mapping names.
        const EnlightenSystemInformation& s = mapping.m_Systems[(size_t)atlas.firstSystemId];
        Texture2D* t[3] = {GetSystemOutputTexture(s.radiositySystemHash, 0), GetSystemOutputTexture(s.radiositySystemHash, 1),
                           GetSystemOutputTexture(s.radiositySystemHash, 2)};
        if (t[0] == nullptr)
            WarningString(Format("GI output for inputsystem: %s (%s) is missing.", Hex(s.inputSystemHash).c_str(), Hex(s.radiositySystemHash).c_str()));
        for (int i = 0; i < 3; ++i)
            triple.textures[i] = t[i] != nullptr ? t[i]->GetTextureID() : GetBlackTextureID();
        triples.push_back(triple);
    }
    settings->SetRealtimeAtlasTextures(triples.empty() ? nullptr : triples.data(), triples.size());
}

// Adds to the key a counter that moves when the content behind that kind does: albedo batches for
// kinds 1 and 2, texture uploads for 3, 4 and 7. A cached debug texture thus gets a new hash after
// each change, while for other kinds the hash depends on key and kind alone.
Hash128 EnlightenRuntimeManager::GetDebugTextureHash(const Hash128& key, int kind) const
{
    Hash128 h = key;
    const int32_t k = kind;
    h.Append(&k, 4);
    if (kind == 1 || kind == 2)
        h.Append(&m_AlbedoUpdateCount, 4);
    else if (kind == 3 || kind == 4 || kind == 7)
        h.Append(&m_OutputUploadCount, 4);
    return h;
}
