/*
 * Keeps one static table of manager pointers and class ids, indexed by ManagerContextSlot.
 * SetManagerInContext fills a slot, and a manager's MainThreadCleanup empties it again, so no
 * stale pointer is left behind. The accessors check no range: a slot must lie between 0 and
 * kManagerCount - 1.
 */
#include "Objects/BaseClasses/GameManager.h"

IMPLEMENT_OBJECT_CLASS(GameManager, "GameManager", true, false)
IMPLEMENT_OBJECT_CLASS(GlobalGameManager, "GlobalGameManager", true, false)
IMPLEMENT_OBJECT_CLASS(LevelGameManager, "LevelGameManager", true, false)

namespace
{
// The 27 ids are spelled out because a missing initializer would become 0, not -1; a new slot
// needs one more.
ManagerContext gManagerContext = {{}, {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                       -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1}};
const bool kWorldPlaying = true;  // the player never leaves play mode

// The order must match ManagerContextSlot, since the slot number is the index.
const char* const kSlotClassNames[kManagerCount] = {
    "PlayerSettings", "InputManager", "TagManager", "AudioManager", "ScriptMapper", "MonoManager",
    "GraphicsSettings", "TimeManager", "DelayedCallManager", "PhysicsManager", "BuildSettings",
    "QualitySettings", "ResourceManager", "NetworkManager", "MasterServerInterface", "NavMeshAreas",
    "Physics2DSettings", "QorvaAdsSettings", "ClusterInputManager", "RuntimeInitializeOnLoadManager",
    "CloudWebServicesManager", "QorvaAnalyticsManager", "QorvaConnectSettings", "SceneSettings",
    "RenderSettings", "LightmapSettings", "NavMeshSettings"};
}

void GameManager::MainThreadCleanup()
{
    // Does not stop at the first match, as one manager may fill several slots.
    for (int i = 0; i < kManagerCount; ++i)
        if (gManagerContext.m_Managers[i] == this)
            gManagerContext.m_Managers[i] = NULL;
}

const char* GetManagerContextSlotClassName(int slot)
{
    return kSlotClassNames[slot];
}

Object* GetManagerFromContext(int slot)
{
    return gManagerContext.m_Managers[slot];
}

bool IsManagerContextAvailable(int slot)
{
    return gManagerContext.m_Managers[slot] != NULL;
}

void SetManagerInContext(int slot, Object* manager)
{
    gManagerContext.m_Managers[slot] = manager;
}

const ManagerContext& GetManagerContext()
{
    return gManagerContext;
}

void InitializeManagerContextClassIDs()
{
    for (int i = 0; i < kManagerCount; ++i)
        gManagerContext.m_ManagerClassIDs[i] = -1;
    // Needs the classes registered first; a name not found leaves its slot at -1.
    for (int i = 0; i < kManagerCount; ++i)
        gManagerContext.m_ManagerClassIDs[i] = Object::StringToClassID(kSlotClassNames[i]);
}

bool IsWorldPlaying()
{
    return kWorldPlaying;
}
