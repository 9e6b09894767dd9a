/*
 * Builds the data of a demo game in which settings changed in one scene are looked at in the next,
 * or, for a fresh start, in which the same settings are stored up front and only the second scene
 * exists. The two flags choose the form and have to be set before anything is added. AddScript
 * then creates the script that AddManagers lists and WriteLevels puts on each scene's object, so
 * it runs before both. With the game flag off, the two Add functions do nothing.
 */
#include "DemoSceneLoadState.h"
#include "DemoFileWriter.h"
#include "DemoKit.h"

#include "GameManagers/BuildSettings.h"
#include "GameManagers/Loading/PreloadData.h"
#include "Math/Vector3.h"
#include "Mono/MonoBehaviour.h"
#include "Mono/MonoManager.h"
#include "Mono/MonoScript.h"
#include "Objects/BaseClasses/GameManager.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/Transform/Transform.h"
#include "Physics/PhysicMaterial.h"
#include "Physics/PhysicsManager.h"
#include "Renderers/QualitySettings.h"
#include "Serialization/TransferPPtr.h"

#include <vector>

namespace demosceneloadstate
{
namespace
{
const char* const kManagerAssetsFile = "globalgamemanagers.assets";
// Used when the script is added, listed and referenced from a scene; all three have to agree on
// this ID and on the file name above.
const int64_t kScriptLocalID = 19420;
const char* const kChangerScene = "Assets/Scenes/SceneLoadChanger.scene";
const char* const kLoggerScene = "Assets/Scenes/SceneLoadLogger.scene";

bool gGame = false;
bool gFresh = false;
// Stays null unless AddScript runs with the game flag on, which is how WriteLevels knows there is
// something to write.
MonoScript* gScript = nullptr;

// The physics manager as stored, with the settings the changer's script sets. Its setters store
// nothing without the physics kit, which the tool does not start; the stream is the manager's own.
struct StoredPhysicsManager
{
    static const char* GetTypeString() { return "PhysicsManager"; }
    Vector3f m_Gravity = Vector3f(1.5f, -4.0f, 0.25f);
    PPtr<PhysicMaterial> m_DefaultMaterial;
    float m_BounceThreshold = 3.5f;
    float m_SleepThreshold = 0.02f;
    float m_DefaultContactOffset = 0.03f;
    int32_t m_SolverIterationCount = 9;
    int32_t m_SolverVelocityIterations = 3;
    bool m_QueriesHitTriggers = false;
    bool m_EnableAdaptiveForce = false;
    std::vector<uint32_t> m_LayerCollisionMatrix = std::vector<uint32_t>(32, 0xFFFFFFFFu);
    StoredPhysicsManager()
    {
        // Layers 3 and 5 ignore each other.
        m_LayerCollisionMatrix[3] &= ~(1u << 5);
        // The matrix holds one row of bits per layer, so a pair is cleared from both sides: row 3
        // becomes 0xFFFFFFDF and row 5 becomes 0xFFFFFFF7.
        m_LayerCollisionMatrix[5] &= ~(1u << 3);
    }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(m_Gravity, "m_Gravity", 0x800);
        transfer.Transfer(m_DefaultMaterial, "m_DefaultMaterial", 0x800);
        transfer.Transfer(m_BounceThreshold, "m_BounceThreshold", 0x800);
        TRANSFER(m_SleepThreshold);
        TRANSFER(m_DefaultContactOffset);
        TRANSFER(m_SolverIterationCount);
        TRANSFER(m_SolverVelocityIterations);
        TRANSFER(m_QueriesHitTriggers);
        TRANSFER(m_EnableAdaptiveForce);
        // The two bools before this take a byte each, so the stream is padded before the matrix.
        transfer.Align();
        transfer.Transfer(m_LayerCollisionMatrix, "m_LayerCollisionMatrix", 0x1);
    }
};

// Level 2 ("Simple") as the changer's script leaves it.
void ChangeQuality(QualitySettings& quality)
{
    // The setter takes the whole list, so every level is copied and the others go back unchanged.
    std::vector<QualitySetting> levels;
    for (int i = 0; i < quality.GetQualitySettingsCount(); ++i)
        levels.push_back(quality.GetQualityForIndex(i));
    QualitySetting& simple = levels[QualitySettings::kSimple];
    simple.pixelLightCount = 3;
    simple.shadowDistance = 33.5f;
    simple.shadowCascades = 4;
    simple.shadowResolution = 2;
    simple.vSyncCount = 2;
    simple.antiAliasing = 4;
    simple.lodBias = 0.55f;
    simple.maximumLODLevel = 1;
    simple.textureQuality = 1;
    simple.anisotropicTextures = 2;
    simple.particleRaycastBudget = 128;
    quality.SetQualitySettings(levels);
    quality.SetStoredQualityLevel(QualitySettings::kSimple);
}

// Dereferences gScript, so callers check it first.
bool WriteLevel(const std::string& path, const char* objectName)
{
    Transform* transform = nullptr;
    GameObject* holder = demokit::MakeObject(objectName, transform);
    return demokit::WriteOneScriptScene(path, *holder, *transform, *gScript, kManagerAssetsFile, kScriptLocalID, "DemoSceneLoadState");
}
}  // namespace

void SetSceneLoadStateGame(bool on) { gGame = on; }
void SetFreshStart(bool on) { gFresh = on; }
bool IsSceneLoadStateGame() { return gGame; }

void AddScript(PreloadData& preload, DemoFileWriter& managerAssets)
{
    if (gGame)
        gScript = demokit::AddManagerScript("DemoSceneLoadState", kScriptLocalID, preload, managerAssets);
}

void AddManagers(MonoManager& mono, DemoFileWriter& managers, BuildSettings& build, QualitySettings& quality)
{
    if (!gGame)
        return;
    demokit::ListRuntimeScript(mono, managers, *gScript, kManagerAssetsFile, kScriptLocalID);
    if (!gFresh)
    {
        // The order matches the level files: the changer is level0 and the logger level1.
        build.scenes = {kChangerScene, kLoggerScene};
        return;
    }
    build.scenes = {kLoggerScene};
    ChangeQuality(quality);
    PhysicsManager* physics = NewObject<PhysicsManager>();
    StoredPhysicsManager stored;
    managers.AddAs(*physics, kPhysicsManager + 1, stored);
}

bool WriteLevels(const std::string& folder)
{
    if (gScript == nullptr)
        return false;
    if (gFresh)
        return WriteLevel(folder + "/level0", "Scene Load Logger");
    // A failure on level0 skips level1.
    return WriteLevel(folder + "/level0", "Scene Load Changer") && WriteLevel(folder + "/level1", "Scene Load Logger");
}
}  // namespace demosceneloadstate
