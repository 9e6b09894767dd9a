#pragma once
// What the files of the demo's own writers share (the demo's scene, its scene data, its shaders'
// texts, its managers and the tool's entry): the local ids and names of the demo's files, the
// objects one writer makes and another refers to, the scripts' serialized fields and the writers.
#include "BuiltinShaderGLSL.h"
#include "DemoBrokenObjects.h"
#include "Animation/AnimationClasses.h"
#include "Animation/AnimationClip.h"
#include "DemoAnimationClip.h"
#include "DemoAvatar.h"
#include "DemoFileWriter.h"
#include "DemoGlobalManagers.h"
#include "DemoSceneDescription.h"
#include "DemoBuiltinResources.h"
#include "DemoSplashImages.h"
#include "DemoVertexLights.h"
#include "PhysicsDemo.h"
#include "QNetDemo.h"
#include "DemoPrefs.h"
#include "DemoCluster.h"
#include "LegacyNetworkDemo.h"
#include "DemoHumanPose.h"
#include "DemoHumanoid.h"
#include "DemoPhysicsMotion.h"
#include "DemoPhysicsStacks.h"
#include "DemoClothCape.h"
#include "DemoAssetGames.h"
#include "DemoBatchColours.h"
#include "DemoHorde.h"
#include "DemoTriggerWalls.h"
#include "DemoCrowdCorner.h"
#include "DemoSpeech.h"
#include "LegacyAnimationDemo.h"
#include "DemoLegacyParticles.h"
#include "DemoAnimator.h"
#include "DemoAnimatorScript.h"
#include "DemoController.h"
#include "Physics2DDemo.h"
#include "WebDemo.h"
#include "DemoBundles.h"
#include "DemoNavigation.h"
#include "DemoCanvas.h"
#include "DemoGUI.h"
#include "DemoText.h"
#include "DemoShaderSwitch.h"
#include "DemoLightmaps.h"
#include "DemoGIRealtime.h"
#include "DemoCameras.h"
#include "DemoEffects.h"
#include "DemoSkinningJobs.h"
#include "DemoDeviceTwin.h"
#include "DemoImageEffects.h"
#include "DemoDeferred.h"
#include "DemoDeferredSettings.h"
#include "DemoGameList.h"
#include "DemoKit.h"

#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Threads/Thread.h"
#include "GameManagers/BuildSettings.h"
#include "GameManagers/GameManagerClasses.h"
#include "GameManagers/Loading/PreloadData.h"
#include "GameManagers/Loading/ResourceManager.h"
#include "GameManagers/Loading/RuntimeInitializeOnLoadManager.h"
#include "GameManagers/PlayerSettings.h"
#include "GfxDevice/GfxDeviceTypes.h"
#include "Input/InputManager.h"
#include "Renderers/MeshFilter.h"
#include "Renderers/MeshRenderer.h"
#include "Renderers/SkinnedMeshRenderer.h"
#include "Renderers/QualitySettings.h"
#include "Input/TimeManager.h"
#include "Networking/NetworkManager.h"
#include "DemoAudio.h"
#include "DemoAudioScript.h"
#include "DemoAudioVorbis.h"
#include "DemoMovie.h"
#include "DemoMixer.h"
#include "Meshes/Mesh.h"
#include "Mono/MonoBehaviour.h"
#include "Mono/MonoManager.h"
#include "Mono/MonoScript.h"
#include "Objects/Misc/DelayedCallManager.h"
#include "Objects/Misc/TagManager.h"
#include "Objects/BaseClasses/GameManager.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/Transform/Transform.h"
#include "Rendering/Camera.h"
#include "Rendering/GraphicsSettings.h"
#include "Rendering/GUILayer.h"
#include "Rendering/Lighting/Light.h"
#include "Rendering/Lighting/LightmapSettings.h"
#include "Rendering/Lighting/ReflectionProbes.h"
#include "Rendering/Lighting/RenderSettings.h"
#include "Math/Rotations.h"
#include "Rendering/RenderManager.h"
#include "Serialization/SerializeSharedTypes.h"
#include "Shaders/Materials/Material.h"
#include "Shaders/Tinctor/ScriptMapper.h"
#include "Shaders/Tinctor/ShaderTags.h"
#include "Shaders/Tinctor/Shader.h"
#include "Textures/RenderTexture.h"
#include "Textures/Texture2D.h"
#include "Textures/TextureClasses.h"
#include "DemoParticleSettings.h"
#include "DemoParticles.h"
#include "DemoTerrain.h"
#include "DemoPlayables.h"
#include "DemoD3D11.h"
#include "DemoD3D12.h"
#include "DemoVR.h"
#include "DemoCompute.h"
#include "DemoGLMatrix.h"
#include "DemoTessellation.h"
#include "DemoCurves.h"
#include "DemoSceneLoadState.h"
#include "DemoScriptEvents.h"
#include "DemoProcedural.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace demogame
{
constexpr const char* kCompanyName = "Qorva Samples";
constexpr const char* kProductName = "Qorva Demo";

constexpr const char* kManagerAssets = "globalgamemanagers.assets";
constexpr const char* kSharedAssets = "sharedassets0.assets";
// The resource file that holds the checker texture's pixels.
constexpr const char* kCheckerResourceFile = "sharedassets0.assets.resS";
const int64_t kPreloadDataLocalID = 1;  // in every assets file
const int64_t kDemoQuadLocalID = 2;     // in sharedassets0.assets
const int64_t kDemoScriptLocalID = 2;   // in globalgamemanagers.assets
const int64_t kSettingsScriptLocalID = 3;  // in globalgamemanagers.assets
const int64_t kTimerScriptLocalID = 4;     // in globalgamemanagers.assets
const int64_t kVisibilityScriptLocalID = 5;  // in globalgamemanagers.assets
const int64_t kDemoCubeLocalID = 5;        // in sharedassets0.assets
const int64_t kCheckerTextureLocalID = 3;  // in sharedassets0.assets
const int64_t kMonitorTargetLocalID = 4;   // in sharedassets0.assets
constexpr const char* kMonitorTargetName = "DemoMonitorTarget";
extern RenderTexture* gMonitorTarget;
extern Texture2D* gCheckerTexture;  // in sharedassets0.assets; the GUI textures draw it
const int64_t kDemoMaterialLocalID = 6;    // in sharedassets0.assets
const int64_t kStandardShaderLocalID = 6;      // in globalgamemanagers.assets
const int64_t kStencilWriteShaderLocalID = 7;  // in globalgamemanagers.assets
const int64_t kSpinnerScriptLocalID = 8;       // in globalgamemanagers.assets
const int64_t kBlitCopyShaderLocalID = 9;      // in globalgamemanagers.assets
const int64_t kGUITextureShaderLocalID = 14;   // in globalgamemanagers.assets
const int64_t kSpritesShaderLocalID = 20;           // in globalgamemanagers.assets
const int64_t kSpritesDefaultMaterialLocalID = 21;  // in globalgamemanagers.assets
const int64_t kTransparentShaderLocalID = 22;       // in globalgamemanagers.assets
const int64_t kScreenSpaceShadowsShaderLocalID = 23;  // in globalgamemanagers.assets
const int64_t kSkyboxShaderLocalID = 30;       // in globalgamemanagers.assets
const int64_t kHaloShaderLocalID = 31;         // in globalgamemanagers.assets
const int64_t kBenderScriptLocalID = 60;       // in globalgamemanagers.assets
const int64_t kSkyboxMaterialLocalID = 40;     // in sharedassets0.assets
// The reflection probe's mirror shader and the cube-map filters' shaders (globalgamemanagers.assets),
// and the mirror material (sharedassets0.assets).
const int64_t kMirrorShaderLocalID = 120;
const int64_t kCubeCopyShaderLocalID = 121;
const int64_t kCubeBlurShaderLocalID = 122;
const int64_t kCubeBlendShaderLocalID = 123;
const int64_t kMirrorMaterialLocalID = 120;
// The drawn scene's other meshes and its materials, in sharedassets0.assets.
const int64_t kDemoGroundLocalID = 7;
const int64_t kDemoSphereLocalID = 8;
const int64_t kFirstSceneMaterialLocalID = 9;  // the ground's and the sphere's (the cube has DemoMaterial)
// The see-through panes' quad mesh and their materials, in sharedassets0.assets.
const int64_t kDemoPaneLocalID = 20;
const int64_t kFirstPaneMaterialLocalID = 21;
// The bent strip's skinned mesh and its material, in sharedassets0.assets.
const int64_t kBentStripMeshLocalID = 60;
const int64_t kBentStripMaterialLocalID = 61;
constexpr const char* kCheckerTextureName = "DemoChecker";

// The project resource: a text asset that scripts load as "DemoGreeting" (any case).
constexpr const char* kResourceAssets = "resources.assets";
const int64_t kGreetingLocalID = 1;  // in resources.assets
const int64_t kDemoClipLocalID = 2;  // in resources.assets
const int64_t kDemoAvatarLocalID = 3;  // in resources.assets
constexpr const char* kGreetingText = "Hello from a project resource";

using demokit::GLCorePass;
using demokit::GLCoreSubProgram;
using demokit::ShaderText;

// The texts of the demo's shaders (DemoShaderTexts.cpp).
extern const std::string kErrorShaderText;
extern const std::string kStandardVertexStage;
extern const std::string kStandardShaderText;
extern const std::string kStencilWriteShaderText;
extern const std::string kBlitCopyShaderText;
extern const std::string kGUITextureShaderText;
extern const std::string kSkyboxShaderText;
extern const std::string kHaloShaderText;
extern const std::string kSpritesDefaultShaderText;
extern const std::string kScreenSpaceShadowsShaderText;
extern const std::string kTransparentShaderText;
extern const std::string kMirrorShaderText;
std::string ClearShaderText();
std::string CubeFilterShaderText(const char* name, const char* properties, const char* fragment);
std::string NthGLSLText(const std::string& text, int n);
std::string WithLegacyGLSubPrograms(const std::string& text);

// The objects the managers' writers make (DemoManagers.cpp).
extern TextAsset* gGreeting;
extern AnimationClip* gDemoClip;  // in resources.assets, loaded by path
extern Avatar* gDemoAvatar;  // in resources.assets, loaded by path
extern MonoScript* gSpinnerScript;
extern MonoScript* gBenderScript;
extern Shader* gStandardShader;
extern Shader* gTransparentShader;
extern Shader* gMirrorShader;
extern Shader* gCubeCopyShader;
extern Shader* gCubeBlurShader;
extern Shader* gCubeBlendShader;
extern Shader* gScreenSpaceShadowsShader;
extern Shader* gStencilWriteShader;
extern Shader* gBlitCopyShader;
extern Shader* gSpritesShader;
extern Material* gSpritesDefaultMaterial;
extern Shader* gSkyboxShader;
extern Shader* gHaloShader;
extern Material* gSkyboxMaterial;
extern Shader* gGUITextureShader;
// The script asset of the demo's one script class, shared by the managers and the scene.
extern MonoScript* gDemoScript;
extern MonoScript* gSettingsScript;
extern MonoScript* gTimerScript;
extern MonoScript* gVisibilityScript;

// The DemoSettings script's serialized fields as the scene gives them, in the script's order and
// layout: one Transfer both streams them and describes them in the component's type tree.
struct DemoCreditsFields
{
    static const char* GetTypeString() { return "DemoCredits"; }
    QorvaStr author = "Qorva Samples";
    int32_t year = 2026;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(author);
        TRANSFER(year);
    }
};

struct DemoSettingsFields
{
    static const char* GetTypeString() { return "DemoSettings"; }
    QorvaStr greeting = "Welcome to the Qorva demo";
    int32_t lives = 3;
    float speed = 2.5f;
    bool showHud = true;
    Vector3f spawnPoint = Vector3f(1.0f, 2.0f, -4.0f);
    int32_t mode = 2;  // DemoMode.Frantic
    std::vector<int32_t> levels = {4, 8, 15, 16};
    std::vector<QorvaStr> tags = {"calm", "blue"};
    DemoCreditsFields credits;
    double precision = 0.125;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(greeting);
        TRANSFER(lives);
        TRANSFER(speed);
        TRANSFER(showHud);
        transfer.Align();
        TRANSFER(spawnPoint);
        TRANSFER(mode);
        TRANSFER(levels);
        TRANSFER(tags);
        TRANSFER(credits);
        TRANSFER(precision);
    }
};

// The DemoSpinner script's serialized fields (DemoKit.h): how fast it turns its object, and the
// frame rate it gives the game's clock when a run asks for a number of frames.
using DemoSpinnerFields = demokit::SpinnerFields;

// The DemoBender script's serialized field: how fast it bends the strip's joint bone.
struct DemoBenderFields
{
    static const char* GetTypeString() { return "DemoBender"; }
    float degreesPerSecond = 0;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(degreesPerSecond);
    }
};

// "--audio-disabled": the project turns audio off.
extern bool gAudioDisabled;

// The managers' and project files' writers (DemoManagers.cpp).
bool WriteGameManagerAssets(const std::string& folder);
bool WriteResourceAssets(const std::string& folder);
bool WriteBuiltinResources(const std::string& folder);
bool WriteEmptyGame(const std::string& folder, const char* company, const char* product);
bool WriteAppInfo(const std::string& folder);
bool ShareManagerAssets();
bool WriteGlobalGameManagers(const std::string& folder, bool runInBackground, bool legacyGL, bool splashScreen,
                             bool developmentBuild, bool serverBuild);

// The drawn scene's data (DemoSceneData.cpp).
Mesh* MakeDemoQuad();
demoscene::MeshData CubeMeshData();
demoscene::MeshData GroundMeshData();
demoscene::MeshData SphereMeshData();
demoscene::MeshData CylinderMeshData();
demoscene::MeshData CapsuleMeshData();
Mesh* MakeMesh(const demoscene::MeshData& data);
demoscene::SceneData DescribeDrawnScene();

// The scene's objects and writers (DemoScene.cpp).
extern demoscene::SceneData gScene;
extern std::vector<Mesh*> gSceneMeshes;          // by the description's mesh index
extern std::vector<Material*> gSceneMaterials;   // by the description's object index
extern std::vector<Material*> gPaneMaterials;    // by the description's transparent object index
extern std::vector<Material*> gSkinnedMaterials; // by the description's skinned object index
extern Material* gMirrorMaterial;      // the reflection probe's mirrors
extern Mesh* g_DemoCube;
bool WriteSharedAssets(const std::string& folder);
bool WriteLevel0(const std::string& folder, bool brokenHierarchy, bool brokenObjects);
}  // namespace demogame
