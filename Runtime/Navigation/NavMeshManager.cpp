/*
 * Owns the tiled mesh, its queries, the crowd and the carving scheduler, and ties them to the
 * registered agents, links and obstacles. The first asset loaded creates the mesh and fixes the
 * bake settings; later assets must match them, and unloading the last surface tears the mesh down
 * again. Each frame UpdateNavigation applies finished carving, refreshes links and moves agents,
 * while UpdateObstacles feeds obstacles to the crowd or to carving and starts the next batch.
 * Baked tiles are used in place inside their assets, so an asset has to be unloaded here before it
 * is destroyed.
 */
#include "Navigation/NavMeshManager.h"
#include "Navigation/NavMeshCarving.h"

#include "Foundation/Callbacks/PlayerLoopCallbacks.h"
#include "Foundation/Jobs/JobFence.h"
#include "Foundation/Log/Log.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Strings/StringFormat.h"
#include "Input/TimeManager.h"
#include "Navigation/Crowd/CrowdManager.h"
#include "Navigation/HeightMeshQuery.h"
#include "Navigation/NavMeshAgent.h"
#include "Navigation/Mesh/NavMeshTileData.h"
#include "Navigation/NavMeshData.h"
#include "Navigation/NavMeshObstacle.h"
#include "Navigation/OffMeshLink.h"
#include "Objects/BaseClasses/GameManager.h"
#include "Objects/GameObjects/MessageHandler.h"
#include "Objects/Modules/ModuleInterfaces.h"
#include "Objects/Transform/Transform.h"

#include <algorithm>
#include <cmath>

namespace
{
// The terrains a mesh was baked over, sampled through the terrain module when the player has it.
// The data is looked up, never loaded; crowd jobs ask too, while a load may be making objects, so
// the lookup takes the object-creation lock.
bool SampleTerrainHeight(int32_t terrainData, const float* position, float x, float z, float& height)
{
    ITerrainManager* terrains = GetITerrainManager();
    Object* data = terrains != nullptr ? Object::IDToPointerThreadSafe(terrainData) : nullptr;
    if (data == nullptr)
        return false;
    return terrains->GetInterpolatedHeight(data, Vector3f(position[0], position[1], position[2]), Vector3f(x, 0.0f, z), height);
}
}  // namespace

namespace
{
NavMeshManager* gNavMeshManager = nullptr;

// Every navigation block may fail: the core checks each result.
void* AllocateAI(size_t size) { return malloc_internal(size, 16, kMemAI, kAllocateOptionsCanFail, "", 0); }
// The two free hooks name the same label as their allocating partners, kMemAI or kMemTempAlloc; a
// block has to go back under the label it was taken from.
void FreeAI(void* block) { free_alloc_internal(block, kMemAI); }
void* AllocateTemp(size_t size) { return malloc_internal(size, 16, kMemTempAlloc, kAllocateOptionsCanFail, "", 0); }
void FreeTemp(void* block) { free_alloc_internal(block, kMemTempAlloc); }
void* ReallocateAI(void* block, size_t size) { return realloc_internal(block, size, 16, kMemAI, kAllocateOptionsCanFail, "", 0); }

void UpdateNavigationHook()
{
    if (gNavMeshManager != nullptr)
        gNavMeshManager->UpdateNavigation();
}

void UpdateObstaclesHook()
{
    if (gNavMeshManager != nullptr)
        gNavMeshManager->UpdateObstacles();
}

const char* const kAgentAndObstacle =
    "NavMeshAgent and NavMeshObstacle components are active at the same time. This can lead to errorneous behavior.";

// One job's share of the agents: three pointers to the same starting position in parallel arrays,
// and a count. Slices do not overlap, so the jobs write transforms and flags without a lock.
struct TransformSlice
{
    NavMeshAgent* const* agents;
    Transform** transforms;
    int* flags;
    int count;
    float deltaTime;
};

void TransformSliceJob(void* data, unsigned index)
{
    const TransformSlice& slice = static_cast<const TransformSlice*>(data)[index];
    for (int k = 0; k < slice.count; ++k)
        slice.flags[k] = slice.agents[k]->UpdateTransform(slice.deltaTime, slice.transforms[k]);
}

// The tolerance is absolute: 0.5 and 0.500004 match, 0.5 and 0.50002 do not. A NaN on either side
// never matches.
bool BakeSettingMatches(float a, float b) { return std::fabs(a - b) <= 1e-5f; }

// Null for a blob too short to hold a header, the empty one included, so callers can skip such
// tiles before reading a field.
const NavMeshTileHeader* HeaderOf(const NavMeshTileData& tile)
{
    return tile.m_MeshData.size() >= sizeof(NavMeshTileHeader) ? reinterpret_cast<const NavMeshTileHeader*>(tile.m_MeshData.data())
                                                                 : nullptr;
}
}  // namespace

void CreateNavMeshManager()
{
    if (gNavMeshManager != nullptr)
        return;
    gNavMeshManager = QORVA_NEW(NavMeshManager, kMemAI)();
    NavMeshAllocHooks hooks;
    hooks.allocate = AllocateAI;
    hooks.free = FreeAI;
    hooks.allocateTemp = AllocateTemp;
    hooks.freeTemp = FreeTemp;
    hooks.reallocate = ReallocateAI;
    SetNavMeshAllocHooks(hooks);
    gPlayerLoopCallbacks.navMesh = UpdateNavigationHook;
    gPlayerLoopCallbacks.crowd = UpdateObstaclesHook;
}

void DestroyNavMeshManager()
{
    if (gNavMeshManager == nullptr)
        return;
    gNavMeshManager->ClearNavMesh();
    if (gPlayerLoopCallbacks.navMesh == UpdateNavigationHook)
        gPlayerLoopCallbacks.navMesh = nullptr;
    if (gPlayerLoopCallbacks.crowd == UpdateObstaclesHook)
        gPlayerLoopCallbacks.crowd = nullptr;
    NavMeshManager* manager = gNavMeshManager;
    // Cleared before the delete, so that GetNavMeshManager already gives null while the destructor
    // runs. The allocation hooks go last, after the blocks the manager owned have been freed.
    gNavMeshManager = nullptr;
    QORVA_DELETE(manager, kMemAI);
    ClearNavMeshAllocHooks();
}

NavMeshManager* GetNavMeshManager() { return gNavMeshManager; }

NavMeshManager::NavMeshManager()
{
    m_SceneList = QORVA_NEW(SceneList, kMemAI)(kMemDynamicArray);
    m_Agents = QORVA_NEW(dynamic_array<NavMeshAgent*>, kMemAI)(kMemDynamicArray);
    m_Links = QORVA_NEW(dynamic_array<OffMeshLink*>, kMemAI)(kMemDynamicArray);
    m_Obstacles = QORVA_NEW(dynamic_array<ObstacleEntry>, kMemAI)(kMemDynamicArray);
}

NavMeshManager::~NavMeshManager()
{
    // The mesh goes first, while the crowd, the carving scheduler and the component lists that
    // ClearNavMesh walks still exist.
    ClearNavMesh();
    if (m_Carving != nullptr)
        QORVA_DELETE(m_Carving, kMemAI);
    m_Carving = nullptr;
    if (m_Crowd != nullptr)
        QORVA_DELETE(m_Crowd, kMemAI);
    m_Crowd = nullptr;
    // Components can outlive the manager; with -1 they no longer carry a position in a list that
    // is gone.
    for (NavMeshAgent* agent : *m_Agents)
        agent->ManagerIndex() = -1;
    QORVA_DELETE(m_Agents, kMemAI);
    for (OffMeshLink* link : *m_Links)
        link->ManagerIndex() = -1;
    QORVA_DELETE(m_Links, kMemAI);
    for (ObstacleEntry& entry : *m_Obstacles)
        entry.obstacle->ManagerIndex() = -1;
    QORVA_DELETE(m_Obstacles, kMemAI);
    QORVA_DELETE(m_SceneList, kMemAI);
}

void NavMeshManager::RegisterAgent(NavMeshAgent& agent, int& outIndex)
{
    // Already listed: a second entry would outlive the agent (its removal takes one).
    if (outIndex >= 0 && size_t(outIndex) < m_Agents->size() && (*m_Agents)[outIndex] == &agent)
        return;
    outIndex = int(m_Agents->size());
    m_Agents->push_back(&agent);
    GameObject* go = agent.GetGameObjectPtr();
    NavMeshObstacle* obstacle =
        go != nullptr ? static_cast<NavMeshObstacle*>(go->QueryComponentImplementation(kClassIDNavMeshObstacle)) : nullptr;
    // Whichever of the two components registers second gives the warning: this check finds an
    // obstacle already listed, RegisterObstacle finds an agent already listed. A component with
    // index -1 is not registered and does not count.
    if (obstacle != nullptr && obstacle->ManagerIndex() != -1)
        DebugStringToFile(kAgentAndObstacle, 0, "", __LINE__, kLogModeWarning, go->GetInstanceID());
}

void NavMeshManager::RegisterObstacle(NavMeshObstacle& obstacle, int& outIndex)
{
    outIndex = int(m_Obstacles->size());
    m_Obstacles->push_back({&obstacle, -1, -1});
    GameObject* go = obstacle.GetGameObjectPtr();
    NavMeshAgent* agent = go != nullptr ? static_cast<NavMeshAgent*>(go->QueryComponentImplementation(kClassIDNavMeshAgent)) : nullptr;
    if (agent != nullptr && agent->ManagerIndex() != -1)
        DebugStringToFile(kAgentAndObstacle, 0, "", __LINE__, kLogModeWarning, go->GetInstanceID());
}

void NavMeshManager::UnregisterObstacle(int& index)
{
    if (index < 0 || size_t(index) >= m_Obstacles->size())
        return;
    ObstacleEntry& entry = (*m_Obstacles)[index];
    if (entry.carvingHandle != -1 && m_Carving != nullptr)
        m_Carving->RemoveObstacle(entry.carvingHandle);
    if (entry.crowdHandle != -1 && m_Crowd != nullptr)
        m_Crowd->RemoveObstacle(entry.crowdHandle);
    entry = m_Obstacles->back();
    // When the removed entry is itself the last, this writes its old index back, so the -1 has to
    // be written after it.
    entry.obstacle->ManagerIndex() = index;
    m_Obstacles->pop_back();
    index = -1;
}

void NavMeshManager::UpdateObstacles()
{
    TimeManager* time = GetTimeManagerPtr();
    UpdateObstacles(time != nullptr ? time->GetDeltaTime() : 0.0f);
}

// A carving obstacle that stands is carved and out of the crowd; any other is a crowd obstacle.
void NavMeshManager::UpdateObstacles(float dt)
{
    for (size_t i = 0; i < m_Obstacles->size(); ++i)
    {
        ObstacleEntry& entry = (*m_Obstacles)[i];
        NavMeshObstacle& obstacle = *entry.obstacle;
        obstacle.UpdateCarveState(dt);
        if (m_Carving != nullptr)
        {
            // The handle is filled in by AddObstacle, so an obstacle that keeps standing is added
            // once. RemoveObstacle sets it back to -1 when the obstacle moves or stops carving.
            if (obstacle.GetCarving() && !obstacle.IsMoving())
            {
                if (entry.carvingHandle == -1)
                    m_Carving->AddObstacle(obstacle, entry.carvingHandle);
            }
            else if (entry.carvingHandle != -1)
                m_Carving->RemoveObstacle(entry.carvingHandle);
        }
        if (m_Crowd == nullptr)
            continue;
        if (obstacle.GetCarving() && !obstacle.IsMoving())
        {
            if (entry.crowdHandle != -1)
                m_Crowd->RemoveObstacle(entry.crowdHandle);
            continue;
        }
        // A failed add skips this pass's motion and shape; as long as the handle is -1, the add is
        // tried again on the next pass.
        if (entry.crowdHandle == -1 && !m_Crowd->AddObstacle(entry.crowdHandle))
            continue;
        Vector3f centre, x, y, z;
        obstacle.GetWorldCenterAndAxes(centre, x, y, z);
        const Vector3f extents = obstacle.GetWorldExtents();
        m_Crowd->SetObstacleMotion(entry.crowdHandle, centre, obstacle.GetVelocity());
        if (obstacle.GetShape() == NavMeshObstacle::kShapeCapsule)
            m_Crowd->SetObstacleCapsule(entry.crowdHandle, extents, x, y, z);
        else
            m_Crowd->SetObstacleBox(entry.crowdHandle, extents, x, y, z);
    }
    if (m_Carving != nullptr && m_Mesh != nullptr)
    {
        m_Carving->CollectDirtyTiles();
        m_Carving->ScheduleCarveJobs();
        // During play the batch runs on until the next UpdateNavigation applies it; otherwise it
        // is waited for and swapped in right here.
        if (!IsWorldPlaying())
            m_Carving->ApplyCarveResults();
    }
}

void NavMeshManager::UnregisterAgent(int& index)
{
    if (index < 0 || size_t(index) >= m_Agents->size())
        return;
    // Removal moves the last agent into the gap, so the order of m_Agents changes and the moved
    // agent's index must follow. The -1 is written last because the agent removed may be that last
    // one.
    NavMeshAgent* last = m_Agents->back();
    (*m_Agents)[index] = last;
    last->ManagerIndex() = index;
    m_Agents->pop_back();
    index = -1;
}

void NavMeshManager::RegisterOffMeshLink(OffMeshLink& link, int& outIndex)
{
    outIndex = int(m_Links->size());
    m_Links->push_back(&link);
}

void NavMeshManager::UnregisterOffMeshLink(int& index)
{
    if (index < 0 || size_t(index) >= m_Links->size())
        return;
    OffMeshLink* last = m_Links->back();
    (*m_Links)[index] = last;
    last->ManagerIndex() = index;
    m_Links->pop_back();
    index = -1;
}

void NavMeshManager::UpdateOffMeshLinks()
{
    const bool playing = IsWorldPlaying();
    for (size_t i = 0; i < m_Links->size(); ++i)
    {
        if (playing)
            (*m_Links)[i]->AutoUpdate();
        else
            (*m_Links)[i]->UpdatePositions();
    }
}

// Splits the agents into at most 16 slices, one more for each full ten, and gives each slice an
// even share of what is left. 25 agents make 3 slices: 25/3 = 8, then 17/2 = 8, then 9. From 150
// agents on there are 16 slices, so outCounts needs room for 16.
int NavMeshManager::TransformSliceCounts(int agentCount, int* outCounts)
{
    const int slices = std::min(agentCount / 10 + 1, 16);
    int remaining = agentCount;
    for (int i = 0; i < slices; ++i)
    {
        outCounts[i] = remaining / (slices - i);
        remaining -= outCounts[i];
    }
    return slices;
}

void NavMeshManager::UpdateNavigation()
{
    // The query is created after the mesh and cleared with it, so a query here means that m_Mesh
    // can be used below.
    if (m_Query == nullptr)
        return;
    if (m_Carving != nullptr)
        m_Carving->ApplyCarveResults();
    // Agents crossing a component's link keep crossing it when the link is re-created.
    dynamic_array<std::pair<int, uint32_t> > crossing(kMemTempAlloc);
    // Refs are resolved to user ids before UpdateOffMeshLinks, which can replace a link and so end
    // the old ref. A component's link carries its instance id as user id; a baked link carries 0
    // and is not noted. The noted indices rely on m_Agents keeping its order until the loop below.
    for (size_t i = 0; i < m_Agents->size(); ++i)
        if (NavMeshPolyRef link = (*m_Agents)[i]->GetCurrentOffMeshLinkRef())
        {
            uint32_t user = 0;
            m_Mesh->OffMeshLinkUserIdOf(link, &user);
            if (user != 0)
                crossing.push_back(std::make_pair(int(i), user));
        }
    UpdateOffMeshLinks();
    for (const std::pair<int, uint32_t>& entry : crossing)
    {
        OffMeshLink* owner = PPtr<OffMeshLink>::FromInstanceID(int(entry.second)).Dereference();
        if (owner != nullptr && owner->GetLinkRef() != 0)
            (*m_Agents)[entry.first]->SetCurrentOffMeshLinkRef(owner->GetLinkRef());
    }
    TimeManager* time = GetTimeManagerPtr();
    UpdateCrowdAndTransforms(time != nullptr ? time->GetDeltaTime() : 0.0f);
}

void NavMeshManager::UpdateCrowdAndTransforms(float dt)
{
    const int n = int(m_Agents->size());
    if (dt == 0.0f || n == 0 || m_Crowd == nullptr)
        return;
    m_Crowd->Update(dt);
    Transform** transforms = static_cast<Transform**>(NavMeshAllocTemp(sizeof(Transform*) * size_t(n)));
    int* flags = static_cast<int*>(NavMeshAllocTemp(sizeof(int) * size_t(n)));
    if (transforms == nullptr || flags == nullptr)
    {
        NavMeshFreeTemp(transforms);
        NavMeshFreeTemp(flags);
        return;
    }
    int counts[16];
    const int slices = TransformSliceCounts(n, counts);
    TransformSlice records[16];
    // first grows by the old counts[i] before i is stepped: with counts 8, 8 and 9 the slices
    // start at 0, 8 and 16.
    for (int i = 0, first = 0; i < slices; first += counts[i], ++i)
        records[i] = {m_Agents->data() + first, transforms + first, flags + first, counts[i], dt};
    if (JobSystemExists())
    {
        JobFence fence = JobFence();
        ScheduleJobForEachIntoFence(fence, TransformSliceJob, records, slices, nullptr);
        // records and fence live in this stack frame, so the jobs must be finished before the
        // function goes on; their flags are read right after.
        SyncFence(fence);
    }
    else
        for (int i = 0; i < slices; ++i)
            TransformSliceJob(records, unsigned(i));
    MessageHandler& handler = GameObject::GetMessageHandler();
    const int message = kTransformChanged.messageID;
    // The agents' own callback for this message is switched off around the sends, so agents do not
    // react to moves the crowd just gave them. An exit added between the two switches would leave
    // it off.
    const bool muted = message >= 0 && handler.HasMessageCallback(message, kClassIDNavMeshAgent);
    if (muted)
        handler.SetMessageCallbackEnabled(message, kClassIDNavMeshAgent, false);
    for (int k = 0; k < n; ++k)
        if (flags[k] != 0)
            transforms[k]->SendTransformChanged(flags[k]);
    if (muted)
        handler.SetMessageCallbackEnabled(message, kClassIDNavMeshAgent, true);
    NavMeshFreeTemp(transforms);
    NavMeshFreeTemp(flags);
}

void NavMeshManager::AddNavMeshDataForScene(int sceneHandle, NavMeshData* data)
{
    if (data == nullptr)
        return;
    // An asset shared by several scenes is loaded for the first pair only; later pairs just hold
    // it, and UnloadSceneNavMeshData unloads it when the last of them goes.
    const bool known = std::any_of(m_SceneList->begin(), m_SceneList->end(), [data](const std::pair<int, NavMeshData*>& p) { return p.second == data; });
    if (!known)
        LoadNavMeshData(*data);
    m_SceneList->push_back(std::make_pair(sceneHandle, data));
}

int NavMeshManager::LoadNavMeshData(NavMeshData& data)
{
    if (m_Mesh == nullptr)
    {
        CreateNavMesh(data);
        if (m_Mesh == nullptr)
            return 0;
    }
    else
    {
        const NavMeshParams& p = data.GetNavMeshParams();
        // cellSize is not compared; the height query keeps sampling with the first asset's value.
        if (!BakeSettingMatches(p.tileSize, m_BakeSettings.tileSize) || !BakeSettingMatches(p.walkableHeight, m_BakeSettings.walkableHeight) ||
            !BakeSettingMatches(p.walkableRadius, m_BakeSettings.walkableRadius) ||
            !BakeSettingMatches(p.walkableClimb, m_BakeSettings.walkableClimb))
        {
            ErrorString("Loading additional NavMesh failed. NavMeshes must be baked using identical bake settings.");
            return 0;
        }
    }
    const int id = LoadSurface(data);
    // With no surface in it, the mesh would still hold this asset's bake settings and refuse
    // others, so it is taken down.
    if (id == 0 && m_Surfaces.empty())
        ClearNavMesh();
    if (id != 0)
        for (size_t i = 0; i < m_Agents->size(); ++i)
            (*m_Agents)[i]->OnNavMeshAdded();
    return id;
}

bool NavMeshManager::CreateNavMesh(NavMeshData& data)
{
    ClearNavMesh();
    if (data.GetNavMeshTiles().empty())
        return false;
    m_BakeSettings = data.GetNavMeshParams();
    m_QueryExtents = Vector3f(m_BakeSettings.walkableRadius, m_BakeSettings.walkableHeight, m_BakeSettings.walkableRadius);
    const char* reason = nullptr;
    m_Mesh = CreateTiledNavMesh();
    // Each step runs only if those before it succeeded, as the later parts build on the earlier
    // ones. What was made before the failing step is released by the ClearNavMesh below, which
    // accepts a half-built state.
    if (m_Mesh == nullptr)
        reason = "Out of memory";
    else if (NavMeshStatusFailed(InitTiledNavMesh(*m_Mesh, m_BakeSettings)))
        reason = "Initialization";
    else if ((m_Query = CreateNavMeshQuery(m_Mesh, 4096)) == nullptr)
        reason = "Query allocation";
    else if ((m_HeightQuery = QORVA_NEW(HeightMeshQuery, kMemAI)()) == nullptr)
        reason = "Height query allocation";
    else if (!SetUpCrowd())
        reason = "Crowd initialization";
    if (reason != nullptr)
    {
        ErrorString(Format("Creating NavMesh failed: '%s'", reason));
        ClearNavMesh();
        return false;
    }
    m_HeightQuery->SetSampling(m_BakeSettings.walkableClimb * 1.05f, m_BakeSettings.cellSize);
    m_HeightQuery->SetHeightmapSampler(SampleTerrainHeight);
    return true;
}

bool NavMeshManager::SetUpCrowd()
{
    // The crowd and the carving scheduler outlive a ClearNavMesh and are not made again; Setup
    // then binds the crowd to the new mesh and height query.
    if (m_Crowd == nullptr)
    {
        CrowdManager* crowd = QORVA_NEW(CrowdManager, kMemAI)();
        if (!crowd->Initialize(4))
        {
            QORVA_DELETE(crowd, kMemAI);
            return false;
        }
        // Qualities 1 to 4: quality 0 with more divisions, rings and depth.
        const int shapes[4][3] = {{5, 2, 1}, {5, 2, 2}, {7, 2, 3}, {7, 3, 3}};
        for (int q = 0; q < 4; ++q)
        {
            // Starting from a copy of quality 0 leaves the other parameters equal over the
            // qualities. Row q goes to quality q + 1, so {7, 2, 3} ends up as quality 3.
            AvoidanceQualityParams params = crowd->GetAvoidanceQuality(0);
            params.divisions = uint8_t(shapes[q][0]);
            params.rings = uint8_t(shapes[q][1]);
            params.depth = uint8_t(shapes[q][2]);
            crowd->SetAvoidanceQuality(q + 1, params);
        }
        crowd->SetPredictionTime(m_AvoidancePredictionTime);
        crowd->SetPathIterationsPerFrame(m_PathfindingIterationsPerFrame);
        m_Crowd = crowd;
    }
    if (m_Carving == nullptr)
        m_Carving = QORVA_NEW(NavMeshCarving, kMemAI)(*this);
    return m_Crowd->Setup(m_Mesh, m_HeightQuery, m_BakeSettings.walkableRadius * 10.0f, 4096);
}

int NavMeshManager::LoadSurface(NavMeshData& data)
{
    // Running carving jobs read the surface list.
    if (m_Carving != nullptr)
        m_Carving->WaitForJobs();
    // Id 0 stands for failure in the return value, so counting starts at 1 after ClearNavMesh. A
    // failed load uses up its id as well: if surface 2 fails while surface 1 is loaded, the next
    // try gets 3.
    const int32_t id = m_NextSurfaceId == 0 ? 1 : m_NextSurfaceId;
    m_NextSurfaceId = id + 1;
    SurfaceRecord record;
    record.data = &data;
    NavMeshData::TileList& tiles = data.GetNavMeshTiles();
    for (size_t i = 0; i < tiles.size(); ++i)
    {
        dynamic_array<uint8_t>& blob = tiles[i].m_MeshData;
        if (blob.empty())
            continue;
        NavMeshPolyRef tileRef = 0;
        // Flags 0 leaves the blob with the asset: the mesh works on these bytes in place, so the
        // blob must not be resized or freed while the surface is loaded.
        const NavMeshStatus status = m_Mesh->InsertTile(blob.data(), static_cast<int32_t>(blob.size()), 0, id, &tileRef);
        if (NavMeshStatusFailed(status))
        {
            if (NavMeshStatusDetail(status, kStatusWrongMagic) || NavMeshStatusDetail(status, kStatusWrongVersion))
                ErrorString("Loading NavMesh failed - wrong format. Please rebake the NavMesh.");
            else if (NavMeshStatusDetail(status, kStatusOutOfMemory))
                ErrorString("Loading NavMesh failed - out of memory.");
            else
                ErrorString(Format("Loading NavMesh tile #%i failed. Error code: %x", static_cast<int>(i), status));
            // The tiles this asset already inserted belong to no surface record: they leave now.
            for (const std::pair<int32_t, int32_t>& cell : record.tiles)
                if (NavMeshPolyRef ref = m_Mesh->FindTileAt(id, cell.first, cell.second))
                    m_Mesh->EraseTile(ref, nullptr, nullptr);
            return 0;
        }
        // The cell is recorded, not the ref: carving erases and inserts tiles at the same cell,
        // and a ref taken now would not follow that.
        const NavMeshTileHeader* header = HeaderOf(tiles[i]);
        record.tiles.push_back(std::make_pair(header->x, header->y));
    }
    m_HeightQuery->AddSurface(id, &data.GetHeightMeshes(), &data.GetHeightmaps());
    for (const AutoOffMeshLinkData& link : data.GetOffMeshLinks())
    {
        OffMeshLinkParams params = {};
        params.startPos[0] = link.m_Start.x, params.startPos[1] = link.m_Start.y, params.startPos[2] = link.m_Start.z;
        params.endPos[0] = link.m_End.x, params.endPos[1] = link.m_End.y, params.endPos[2] = link.m_End.z;
        params.radius = link.m_Radius;
        params.costOverride = -1.0f;
        params.direction = link.m_LinkDirection;
        // One bit per area: area 2 gives 4. An area of 32 or more has no bit in the mask and gets
        // 0, which SetOffMeshLinkActivated reads as switched off.
        params.flags = link.m_Area < 32 ? 1u << link.m_Area : 0u;
        params.area = link.m_Area;
        params.linkType = link.m_LinkType;
        params.userId = 0;
        if (NavMeshPolyRef ref = m_Mesh->AddOffMeshLink(params))
            record.links.push_back(ref);
    }
    // The record is stored only when the tiles all went in. Marking the surface then makes carving
    // test its tiles against obstacles that already stand, not just those that move.
    m_Surfaces[id] = std::move(record);
    if (m_Carving != nullptr)
        m_Carving->MarkSurfaceLoaded(id);
    return id;
}

void NavMeshManager::UnloadSceneNavMeshData(int sceneHandle)
{
    std::vector<NavMeshData*> collected;
    // There is no step forward after a removal, because the last pair has moved into position i
    // and is still to be tested.
    for (size_t i = 0; i < m_SceneList->size();)
    {
        if ((*m_SceneList)[i].first != sceneHandle)
        {
            ++i;
            continue;
        }
        collected.push_back((*m_SceneList)[i].second);
        (*m_SceneList)[i] = m_SceneList->back();
        m_SceneList->pop_back();
    }
    // Holders are looked up after the scene's pairs are all out, so the scene cannot count as its
    // own holder. For an asset collected twice, the second unload finds no surface.
    for (NavMeshData* data : collected)
    {
        const bool stillHeld =
            std::any_of(m_SceneList->begin(), m_SceneList->end(), [data](const std::pair<int, NavMeshData*>& p) { return p.second == data; });
        if (!stillHeld)
            UnloadNavMeshData(data);
    }
}

void NavMeshManager::UnloadNavMeshData(const NavMeshData* data)
{
    // Ids are gathered first, since UnloadSurface erases from m_Surfaces and would break the
    // iteration.
    std::vector<int32_t> ids;
    for (const auto& entry : m_Surfaces)
        if (entry.second.data == data)
            ids.push_back(entry.first);
    for (int32_t id : ids)
        UnloadSurface(id);
    RemoveScenePairsOf(data);
}

void NavMeshManager::RemoveScenePairsOf(const NavMeshData* data)
{
    std::vector<int> handles;
    for (const auto& pair : *m_SceneList)
        if (pair.second == data)
            handles.push_back(pair.first);
    for (size_t i = 0; i < m_SceneList->size();)
    {
        if (std::find(handles.begin(), handles.end(), (*m_SceneList)[i].first) == handles.end())
        {
            ++i;
            continue;
        }
        (*m_SceneList)[i] = m_SceneList->back();
        m_SceneList->pop_back();
    }
}

void NavMeshManager::UnloadSurface(int32_t id)
{
    auto found = m_Surfaces.find(id);
    if (found == m_Surfaces.end())
        return;
    // Jobs read this asset's blobs through m_Surfaces, so a running batch is finished here.
    // Applying it before the tiles are erased also means that no carved tile of this surface can
    // arrive later.
    if (m_Carving != nullptr)
        m_Carving->ApplyCarveResults();
    m_HeightQuery->RemoveSurface(id);
    // The tile at a cell may be the baked or a carved one; a cell whose tile carving removed
    // yields 0 and is passed over.
    for (const std::pair<int32_t, int32_t>& cell : found->second.tiles)
        if (NavMeshPolyRef ref = m_Mesh->FindTileAt(id, cell.first, cell.second))
            m_Mesh->EraseTile(ref, nullptr, nullptr);
    for (NavMeshPolyRef link : found->second.links)
        m_Mesh->RemoveOffMeshLink(link);
    m_Surfaces.erase(found);
    if (m_Surfaces.empty())
        ClearNavMesh();
}

// Also called on an empty or half-built manager, so it must not assume that a mesh, query or crowd
// exists. Agents, crowd members and links let go while the mesh is still there; the crowd and
// carving objects themselves are kept for the next mesh.
void NavMeshManager::ClearNavMesh()
{
    // Carving work on this mesh lands nowhere: it is waited for and dropped.
    if (m_Carving != nullptr)
        m_Carving->DiscardResults();
    for (size_t i = 0; i < m_Agents->size(); ++i)
        (*m_Agents)[i]->RemoveFromCrowd();
    // A member no agent knows any more would walk the freed mesh at the next update.
    if (m_Crowd != nullptr)
        m_Crowd->RemoveAllMembers();
    for (size_t i = 0; i < m_Links->size(); ++i)
        (*m_Links)[i]->RemoveLink();
    DestroyTiledNavMesh(m_Mesh);
    m_Mesh = nullptr;
    DestroyNavMeshQuery(m_Query);
    m_Query = nullptr;
    if (m_HeightQuery != nullptr)
        QORVA_DELETE(m_HeightQuery, kMemAI);
    m_HeightQuery = nullptr;
    m_NextSurfaceId = 0;
    m_Surfaces.clear();
    m_AvoidancePredictionTime = 2.0f;
    m_PathfindingIterationsPerFrame = 100;
}

NavMeshPolyRef NavMeshManager::AddOffMeshLink(const Vector3f& start, const Vector3f& end, uint32_t userId, uint8_t direction, uint8_t area)
{
    if (m_Mesh == nullptr)
        return 0;
    OffMeshLinkParams params = {};
    params.startPos[0] = start.x, params.startPos[1] = start.y, params.startPos[2] = start.z;
    params.endPos[0] = end.x, params.endPos[1] = end.y, params.endPos[2] = end.z;
    params.radius = m_BakeSettings.walkableRadius;
    params.costOverride = -1.0f;
    params.direction = direction;
    params.flags = area < 32 ? 1u << area : 0u;
    params.area = area;
    params.linkType = 0;
    // UpdateNavigation turns this id back into the owning OffMeshLink by instance id, so a
    // component's link must pass that id; 0 means no owner.
    params.userId = userId;
    return m_Mesh->AddOffMeshLink(params);
}

void NavMeshManager::RemoveOffMeshLink(NavMeshPolyRef ref)
{
    if (m_Mesh != nullptr)
        m_Mesh->RemoveOffMeshLink(ref);
}

void NavMeshManager::SetOffMeshLinkCostOverride(NavMeshPolyRef ref, float cost)
{
    if (m_Mesh != nullptr)
        m_Mesh->SetOffMeshLinkCostOverride(ref, cost);
}

void NavMeshManager::SetOffMeshLinkActivated(NavMeshPolyRef ref, bool activated)
{
    uint32_t flags = 0, area = 0;
    if (m_Mesh == nullptr || !m_Mesh->PolyFlagsAndAreaOf(ref, &flags, &area))
        return;
    // Flags of 0 are the switched-off state. The area is kept apart from them, which is how
    // activation rebuilds the flags: area 3 gives 8. A call that changes nothing writes nothing.
    if (flags != 0 && !activated)
        m_Mesh->SetOffMeshLinkFlags(ref, 0);
    else if (flags == 0 && activated)
        m_Mesh->SetOffMeshLinkFlags(ref, area < 32 ? 1u << area : 0u);
}

bool NavMeshManager::GetOffMeshLinkEndPoints(NavMeshPolyRef ref, Vector3f& start, Vector3f& end, float& radius) const
{
    const OffMeshLinkRecord* record = m_Mesh != nullptr ? m_Mesh->OffMeshLinkOf(ref) : nullptr;
    if (record == nullptr)
        return false;
    start = Vector3f(record->ends[0].pos[0], record->ends[0].pos[1], record->ends[0].pos[2]);
    end = Vector3f(record->ends[1].pos[0], record->ends[1].pos[1], record->ends[1].pos[2]);
    radius = record->radius;
    return true;
}

bool NavMeshManager::IsOffMeshLinkOccupied(NavMeshPolyRef ref) const { return m_Crowd != nullptr && m_Crowd->IsLinkInUse(ref); }

void NavMeshManager::SetAvoidancePredictionTime(float t)
{
    // Negative values become 0, and so does NaN, since it fails the comparison.
    m_AvoidancePredictionTime = t > 0.0f ? t : 0.0f;
    if (m_Crowd != nullptr)
        m_Crowd->SetPredictionTime(m_AvoidancePredictionTime);
}

void NavMeshManager::SetPathfindingIterationsPerFrame(int n)
{
    m_PathfindingIterationsPerFrame = n > 0 ? n : 0;
    if (m_Crowd != nullptr)
        m_Crowd->SetPathIterationsPerFrame(m_PathfindingIterationsPerFrame);
}

// Costs reach the members' filters through the crowd, which holds them.
void NavMeshManager::SetAreaCost(int area, float cost)
{
    if (m_Crowd != nullptr)
        m_Crowd->SetAreaCostForAll(area, cost);
}

void NavMeshManager::CollectBakedTiles(dynamic_array<BakedTileRecord>& out) const
{
    // An upper bound for the reserve: tiles without a full header are counted here and skipped
    // below. The bounds come from the baked blobs, so a tile that is carved or removed at the
    // moment is still listed.
    size_t total = 0;
    for (const auto& entry : m_Surfaces)
        total += entry.second.data->GetNavMeshTiles().size();
    out.reserve(total);
    for (const auto& entry : m_Surfaces)
        for (const NavMeshTileData& tile : entry.second.data->GetNavMeshTiles())
            if (const NavMeshTileHeader* h = HeaderOf(tile))
            {
                BakedTileRecord record;
                std::copy(h->bmin, h->bmin + 3, record.boundsMin);
                std::copy(h->bmax, h->bmax + 3, record.boundsMax);
                record.x = h->x;
                record.y = h->y;
                record.surfaceId = entry.first;
                out.push_back(record);
            }
}

// Carving jobs call this too, so m_Surfaces may change only while no batch runs. The result points
// into the asset's own list.
const NavMeshTileData* NavMeshManager::FindBakedTile(int32_t surfaceId, int32_t x, int32_t y) const
{
    auto found = m_Surfaces.find(surfaceId);
    if (found == m_Surfaces.end())
        return nullptr;
    for (const NavMeshTileData& tile : found->second.data->GetNavMeshTiles())
        if (const NavMeshTileHeader* h = HeaderOf(tile))
            if (h->x == x && h->y == y)
                return &tile;
    return nullptr;
}

void NavMeshManager::RestoreBakedTile(int32_t surfaceId, int32_t x, int32_t y)
{
    const NavMeshTileData* baked = FindBakedTile(surfaceId, x, y);
    if (baked == nullptr || m_Mesh == nullptr)
        return;
    const NavMeshPolyRef current = m_Mesh->FindTileAt(surfaceId, x, y);
    if (current != 0)
    {
        const NavMeshTile* tile = m_Mesh->TileByRef(current);
        // The same address means that the baked blob itself is in place, so the tile and the refs
        // to it are left alone.
        if (tile != nullptr && tile->data == baked->m_MeshData.data())
            return;
        m_Mesh->EraseTile(current, nullptr, nullptr);
    }
    unsigned char* blob = const_cast<unsigned char*>(baked->m_MeshData.data());
    m_Mesh->InsertTile(blob, static_cast<int32_t>(baked->m_MeshData.size()), 0, surfaceId, nullptr);
}

void NavMeshManager::RemoveTileAt(int32_t surfaceId, int32_t x, int32_t y)
{
    if (m_Mesh == nullptr)
        return;
    if (NavMeshPolyRef ref = m_Mesh->FindTileAt(surfaceId, x, y))
        m_Mesh->EraseTile(ref, nullptr, nullptr);
}

void NavMeshManager::AddCarvedTile(unsigned char* blob, int32_t size, int32_t surfaceId)
{
    // With kTileFreeData the mesh frees the blob when the tile goes. If the insert fails, or there
    // is no mesh, it is freed here, so the caller must not touch it after the call.
    if (m_Mesh == nullptr || NavMeshStatusFailed(m_Mesh->InsertTile(blob, size, kTileFreeData, surfaceId, nullptr)))
        NavMeshFree(blob);
}
