#pragma once
// Game-manager bases and the manager context: the table through which the engine reaches its
// singleton managers.

#include "Objects/BaseClasses/Object.h"

class GameManager : public Object
{
    DECLARE_OBJECT_CLASS(GameManager, Object)
public:
    GameManager(MemLabelIdentifier label, ObjectCreationMode mode) : Object(label, mode) {}
    // Every slot of the manager context that points to this manager becomes empty.
    void MainThreadCleanup() override;
    virtual bool ShouldWriteForBuild() const { return true; }
    virtual void NetworkOnApplicationQuit() {}
    virtual void NetworkUpdate() {}
};

// One per project, loaded from "globalgamemanagers".
class GlobalGameManager : public GameManager
{
    DECLARE_OBJECT_CLASS(GlobalGameManager, GameManager)
public:
    GlobalGameManager(MemLabelIdentifier label, ObjectCreationMode mode) : GameManager(label, mode) {}
    const char* GetName() const override { return GetClassNameA(); }
    template<class TransferFunction> void Transfer(TransferFunction& transfer) { Super::Transfer(transfer); }
};

// One per scene.
class LevelGameManager : public GameManager
{
    DECLARE_OBJECT_CLASS(LevelGameManager, GameManager)
public:
    LevelGameManager(MemLabelIdentifier label, ObjectCreationMode mode) : GameManager(label, mode) {}
    const char* GetName() const override { return GetClassNameA(); }
    template<class TransferFunction> void Transfer(TransferFunction& transfer) { Super::Transfer(transfer); }
};

enum ManagerContextSlot
{
    kPlayerSettings = 0,
    kInputManager,
    kTagManager,
    kAudioManager,
    kScriptMapper,
    kMonoManager,
    kGraphicsSettings,
    kTimeManager,
    kDelayedCallManager,
    kPhysicsManager,
    kBuildSettings,
    kQualitySettings,
    kResourceManager,
    kNetworkManager,
    kMasterServerInterface,
    kNavMeshAreas,
    kPhysics2DSettings,
    kQorvaAdsSettings,
    kClusterInputManager,
    kRuntimeInitializeOnLoadManager,
    kCloudWebServicesManager,
    kQorvaAnalyticsManager,
    kQorvaConnectSettings,
    kGlobalManagerCount,
    kSceneSettings = kGlobalManagerCount,
    kRenderSettings,
    kLightmapSettings,
    kNavMeshSettings,
    kManagerCount
};

struct ManagerContext
{
    Object* m_Managers[kManagerCount];
    int m_ManagerClassIDs[kManagerCount];
};

// The registered name each slot expects.
const char* GetManagerContextSlotClassName(int slot);
Object* GetManagerFromContext(int slot);
inline Object* GetManagerPtrFromContext(int slot) { return GetManagerFromContext(slot); }
bool IsManagerContextAvailable(int slot);
void SetManagerInContext(int slot, Object* manager);
const ManagerContext& GetManagerContext();
// Every class id -1, then each slot's id looked up by its name.
void InitializeManagerContextClassIDs();
bool IsWorldPlaying();
