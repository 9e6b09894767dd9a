// The demo's managers and project files: the scripts and shaders of globalgamemanagers.assets,
// the project resources, the built-in resources, the global managers, the empty game and app.info.
#include "DemoGameFiles.h"

namespace demogame
{
RenderTexture* gMonitorTarget = nullptr;
Texture2D* gCheckerTexture = nullptr;  // in sharedassets0.assets; the GUI textures draw it
TextAsset* gGreeting = nullptr;
AnimationClip* gDemoClip = nullptr;  // in resources.assets, loaded by path
Avatar* gDemoAvatar = nullptr;  // in resources.assets, loaded by path
MonoScript* gSpinnerScript = nullptr;
MonoScript* gBenderScript = nullptr;
Shader* gStandardShader = nullptr;
Shader* gTransparentShader = nullptr;
Shader* gMirrorShader = nullptr;
Shader* gCubeCopyShader = nullptr;
Shader* gCubeBlurShader = nullptr;
Shader* gCubeBlendShader = nullptr;
Shader* gScreenSpaceShadowsShader = nullptr;
Shader* gStencilWriteShader = nullptr;
Shader* gBlitCopyShader = nullptr;
Shader* gSpritesShader = nullptr;
Material* gSpritesDefaultMaterial = nullptr;
Shader* gSkyboxShader = nullptr;
Shader* gHaloShader = nullptr;
Material* gSkyboxMaterial = nullptr;
Shader* gGUITextureShader = nullptr;
// The script asset of the demo's one script class, shared by the managers and the scene.
MonoScript* gDemoScript = nullptr;
MonoScript* gSettingsScript = nullptr;
MonoScript* gTimerScript = nullptr;
MonoScript* gVisibilityScript = nullptr;
// "--audio-disabled": the project turns audio off.
bool gAudioDisabled = false;

namespace
{
// What the global managers' parts below are given.
struct GlobalManagers
{
    MonoManager& mono;
    DemoFileWriter& file;
    BuildSettings& build;
    QualitySettings& quality;
    PlayerSettings& player;
};

// The parts of the managers that test games add: their scripts and assets into the managers'
// assets file, then their managers and runtime scripts (declared from that file) into the global
// managers, in the order listed.
struct GamePart
{
    bool (*on)();  // whether the game being written has the part; null: every game
    void (*addAssets)(PreloadData& preload, DemoFileWriter& managerAssets);  // null: none
    void (*addManagers)(const GlobalManagers& managers);  // null: none
};

// A part's managers that are its runtime scripts (or managers) alone.
template<void (*AddRuntimeScripts)(MonoManager&, DemoFileWriter&)>
void RuntimeScripts(const GlobalManagers& managers)
{
    AddRuntimeScripts(managers.mono, managers.file);
}

const GamePart kGameParts[] = {
    {IsPhysicsGame, AddPhysicsProbeScript, RuntimeScripts<AddPhysicsManager>},
    {demolegacyanimation::IsLegacyAnimationGame, demolegacyanimation::AddScript, RuntimeScripts<demolegacyanimation::AddRuntimeScript>},
    {democontroller::IsControllerPlayableGame, democontroller::AddScript, RuntimeScripts<democontroller::AddRuntimeScript>},
    {demoanimator::IsAnimatorGame, demoanimator::AddScript, RuntimeScripts<demoanimator::AddRuntimeScript>},
    {demoanimatorscript::IsAnimatorScriptGame, demoanimatorscript::AddScript, RuntimeScripts<demoanimatorscript::AddRuntimeScript>},
    {demoaudio::UsesScripts, demoaudio::AddFilterScript, RuntimeScripts<demoaudio::AddFilterRuntimeScript>},
    {nullptr, demoterrain::AddWindScript, RuntimeScripts<demoterrain::AddWindRuntimeScript>},
    {demotext::IsTextGame, demotext::AddCounterScript, RuntimeScripts<demotext::AddCounterRuntimeScript>},
    {democanvas::IsCanvasGame, democanvas::AddFillerScript, RuntimeScripts<democanvas::AddFillerRuntimeScript>},
    {demogui::IsGUIGame, demogui::AddGUIScript, RuntimeScripts<demogui::AddGUIRuntimeScript>},
    {nullptr, nullptr, [](const GlobalManagers& managers) { demobuiltin::DeclareShaders(managers.file); }},
    {demoglmatrix::IsGLMatrixGame, demoglmatrix::AddScript, RuntimeScripts<demoglmatrix::AddRuntimeScript>},
    {demotessellation::IsTessellationGame, demotessellation::AddShader, nullptr},
    {democompute::IsComputeGame, democompute::AddComputeScript, RuntimeScripts<democompute::AddComputeRuntimeScript>},
    {demod3d12::IsD3D12Game, demod3d12::AddComputeProbeScript, RuntimeScripts<demod3d12::AddComputeProbeRuntimeScript>},
    {demodevicetwin::IsDeviceTwinGame, demodevicetwin::AddDeviceTwinAssets, RuntimeScripts<demodevicetwin::AddDeviceTwinRuntimeScript>},
    {demolegacyparticles::IsLegacyParticleGame, demolegacyparticles::AddScript, RuntimeScripts<demolegacyparticles::AddRuntimeScript>},
    {demoprocedural::IsProceduralGame, demoprocedural::AddProceduralScript, RuntimeScripts<demoprocedural::AddProceduralRuntimeScript>},
    {demophysics2d::IsPhysics2DGame, demophysics2d::AddProbeScript, RuntimeScripts<demophysics2d::AddPhysics2DManagers>},
    {demoweb::IsWebGame, demoweb::AddProbeScript,
     [](const GlobalManagers& managers) { demoweb::AddWebManagers(managers.mono, managers.player, managers.file); }},
    {demobundles::IsBundleGame, demobundles::AddScripts,
     [](const GlobalManagers& managers) { demobundles::AddManagers(managers.mono, managers.file, managers.build); }},
    {demohumanpose::IsHumanPoseGame, demohumanpose::AddScript, RuntimeScripts<demohumanpose::AddRuntimeScript>},
    {demohumanoid::IsHumanoidGame, demohumanoid::AddScript, RuntimeScripts<demohumanoid::AddRuntimeScript>},
    {demophysicsmotion::IsPhysicsMotionGame, demophysicsmotion::AddScript, RuntimeScripts<demophysicsmotion::AddManagers>},
    {demophysicsstacks::IsPhysicsStacksGame, demophysicsstacks::AddScript, RuntimeScripts<demophysicsstacks::AddManagers>},
    {democlothcape::IsClothCapeGame, democlothcape::AddScript, RuntimeScripts<democlothcape::AddManagers>},
    {demoassetgames::IsAssetGame, demoassetgames::AddScripts, RuntimeScripts<demoassetgames::AddManagers>},
    {demobatchcolours::IsBatchColoursGame, demobatchcolours::AddAssets, RuntimeScripts<demobatchcolours::AddManagers>},
    {demohorde::IsHordeGame, demohorde::AddScripts, RuntimeScripts<demohorde::AddManagers>},
    {demotriggerwalls::IsTriggerWallsGame, demotriggerwalls::AddScripts, RuntimeScripts<demotriggerwalls::AddManagers>},
    {democrowdcorner::IsCrowdCornerGame, democrowdcorner::AddScript, RuntimeScripts<democrowdcorner::AddManagers>},
    {demospeech::IsSpeechGame, demospeech::AddScript, RuntimeScripts<demospeech::AddRuntimeScript>},
    {demonavigation::IsNavigationGame, demonavigation::AddLoaderScript,
     [](const GlobalManagers& managers) {
         demonavigation::AddNavigationManagers(managers.mono, managers.file);
         demonavigation::AddNavigationScenes(managers.build);
     }},
    {nullptr, nullptr, [](const GlobalManagers& managers) { demonavigation::AddNavMeshAreas(managers.file); }},
    {demoqnet::IsQNetGame, demoqnet::AddProbeScript, RuntimeScripts<demoqnet::AddRuntimeScript>},
    {demoprefs::IsPrefsGame, demoprefs::AddProbeScript, RuntimeScripts<demoprefs::AddRuntimeScript>},
    {democluster::IsClusterGame, democluster::AddProbeScript,
     [](const GlobalManagers& managers) { democluster::AddManagers(managers.mono, managers.file, managers.build); }},
    {nullptr, demovr::AddProbeScript, RuntimeScripts<demovr::AddRuntimeScript>},
    {nullptr, democurves::AddScript, RuntimeScripts<democurves::AddRuntimeScript>},
    {nullptr, demosceneloadstate::AddScript,
     [](const GlobalManagers& managers) { demosceneloadstate::AddManagers(managers.mono, managers.file, managers.build, managers.quality); }},
    {nullptr, demoscriptevents::AddScript,
     [](const GlobalManagers& managers) { demoscriptevents::AddManagers(managers.mono, managers.file, managers.build); }},
    {demolightmaps::IsLightmapGame, demolightmaps::AddScript,
     [](const GlobalManagers& managers) { demolightmaps::AddManagers(managers.mono, managers.file, managers.build); }},
    {demorealtimegi::IsRealtimeGIGame, demorealtimegi::AddScript,
     [](const GlobalManagers& managers) { demorealtimegi::AddManagers(managers.mono, managers.file, managers.build); }},
    {demoimageeffects::IsImageEffectGame, demoimageeffects::AddScripts, RuntimeScripts<demoimageeffects::AddManagers>},
    {democameras::IsCameraGame, democameras::AddScripts, RuntimeScripts<democameras::AddManagers>},
    {nullptr, demoeffects::AddScripts, RuntimeScripts<demoeffects::AddManagers>},
    {nullptr, [](PreloadData&, DemoFileWriter& managerAssets) { demodeferred::AddMotionVectorShader(managerAssets, WithLegacyGLSubPrograms); },
     [](const GlobalManagers& managers) { demodeferred::AddMotionVectorManagers(managers.file); }},
    {demodeferred::HasDeferredShaders, demodeferred::AddAssets, RuntimeScripts<demodeferred::AddManagers>},
    {demolegacynetwork::IsLegacyNetworkGame, demolegacynetwork::AddProbeScript, RuntimeScripts<demolegacynetwork::AddNetworkManagers>},
};

// A built-in primitive's mesh: readable, as the engine's own built-in meshes are, so that a
// primitive's mesh collider gets its shape and scripts read its vertices.
Mesh* MakeBuiltinMesh(const demoscene::MeshData& data)
{
    Mesh* mesh = MakeMesh(data);
    mesh->SetIsReadable(true);
    return mesh;
}
}  // namespace

bool WriteGameManagerAssets(const std::string& folder)
{
    gDemoScript = demokit::NewScript("DemoMover");
    gSettingsScript = demokit::NewScript("DemoSettings");
    gTimerScript = demokit::NewScript("DemoTimer");
    gVisibilityScript = demokit::NewScript("DemoVisibility");
    gSpinnerScript = demokit::NewScript("DemoSpinner");
    gBenderScript = demokit::NewScript("DemoBender");
    // The shaders the managers' registry names; the demo's materials use them.
    gStandardShader = NewObject<Shader>();
    gStandardShader->SetName("Standard");
    std::string withVertexLights, withLightmaps;
    if (!demovertexlights::WithVertexLightVariants(demodeferred::WithDeferredPasses(kStandardShaderText), withVertexLights) ||
        !demolightmaps::WithLightmapVariant(withVertexLights, withLightmaps))
        return false;
    gStandardShader->SetScriptDirect(demoshaderswitch::WithRejectedSubShader(WithLegacyGLSubPrograms(withLightmaps)).c_str());
    gStencilWriteShader = NewObject<Shader>();
    gStencilWriteShader->SetName("Internal-StencilWrite");
    gStencilWriteShader->SetScriptDirect(WithLegacyGLSubPrograms(kStencilWriteShaderText).c_str());
    gBlitCopyShader = NewObject<Shader>();
    gBlitCopyShader->SetName("BlitCopy");
    gBlitCopyShader->SetScriptDirect(WithLegacyGLSubPrograms(kBlitCopyShaderText).c_str());
    // What new sprite renderers draw with (the graphics settings name it).
    gSpritesShader = NewObject<Shader>();
    gSpritesShader->SetName("Sprites-Default");
    gSpritesShader->SetScriptDirect(WithLegacyGLSubPrograms(kSpritesDefaultShaderText).c_str());
    gSpritesDefaultMaterial = NewObject<Material>();
    gSpritesDefaultMaterial->SetName("Sprites-Default");
    gSpritesDefaultMaterial->SetShader(gSpritesShader);
    gSkyboxShader = NewObject<Shader>();
    gSkyboxShader->SetName("Gradient");
    gSkyboxShader->SetScriptDirect(WithLegacyGLSubPrograms(kSkyboxShaderText).c_str());
    gHaloShader = NewObject<Shader>();
    gHaloShader->SetName("Internal-Halo");
    gHaloShader->SetScriptDirect(WithLegacyGLSubPrograms(kHaloShaderText).c_str());
    gScreenSpaceShadowsShader = NewObject<Shader>();
    gScreenSpaceShadowsShader->SetName("Internal-ScreenSpaceShadows");
    gScreenSpaceShadowsShader->SetScriptDirect(WithLegacyGLSubPrograms(kScreenSpaceShadowsShaderText).c_str());
    gTransparentShader = NewObject<Shader>();
    gTransparentShader->SetName("Transparent");
    gTransparentShader->SetScriptDirect(WithLegacyGLSubPrograms(kTransparentShaderText).c_str());
    gGUITextureShader = NewObject<Shader>();
    gGUITextureShader->SetName("Internal-GUITexture");
    gGUITextureShader->SetScriptDirect(WithLegacyGLSubPrograms(kGUITextureShaderText).c_str());
    // The reflection probe's mirror and the built-in shaders that filter and copy probe cube maps.
    gMirrorShader = NewObject<Shader>();
    gMirrorShader->SetName("Mirror");
    gMirrorShader->SetScriptDirect(WithLegacyGLSubPrograms(kMirrorShaderText).c_str());
    const struct
    {
        Shader** shader;
        const char* name;
        const char* fullName;
        const char* properties;
        const char* fragment;
    } cubeFilters[] = {{&gCubeCopyShader, "CubeCopy", "Hidden/CubeCopy", "_MainTex (\"\", Cube) = \"\" {}", BuiltinShaderGLSL::kCubeCopyFragment},
                       {&gCubeBlurShader, "CubeBlur", "Hidden/CubeBlur", "_MainTex (\"\", Cube) = \"\" {}", BuiltinShaderGLSL::kCubeBlurFragment},
                       {&gCubeBlendShader, "CubeBlend", "Hidden/CubeBlend", "_TexA (\"\", Cube) = \"\" {}\n_TexB (\"\", Cube) = \"\" {}",
                        BuiltinShaderGLSL::kCubeBlendFragment}};
    for (const auto& filter : cubeFilters)
    {
        *filter.shader = NewObject<Shader>();
        (*filter.shader)->SetName(filter.name);
        (*filter.shader)->SetScriptDirect(WithLegacyGLSubPrograms(CubeFilterShaderText(filter.fullName, filter.properties, filter.fragment)).c_str());
    }
    // The assets file's PreloadData lists the assets to load first: the script assets.
    PreloadData* preload = NewObject<PreloadData>();
    preload->m_Assets.push_back(PPtr<Object>::FromInstanceID(gDemoScript->GetInstanceID()));
    preload->m_Assets.push_back(PPtr<Object>::FromInstanceID(gSettingsScript->GetInstanceID()));
    preload->m_Assets.push_back(PPtr<Object>::FromInstanceID(gTimerScript->GetInstanceID()));
    preload->m_Assets.push_back(PPtr<Object>::FromInstanceID(gVisibilityScript->GetInstanceID()));
    preload->m_Assets.push_back(PPtr<Object>::FromInstanceID(gSpinnerScript->GetInstanceID()));
    preload->m_Assets.push_back(PPtr<Object>::FromInstanceID(gBenderScript->GetInstanceID()));
    preload->m_Assets.push_back(PPtr<Object>::FromInstanceID(demoparticles::Script()->GetInstanceID()));
    preload->m_Assets.push_back(PPtr<Object>::FromInstanceID(demoplayables::Script()->GetInstanceID()));

    DemoFileWriter file;
    demoterrain::WriteTerrainShaders(file);
    file.DeclareLocalObject(gDemoScript->GetInstanceID(), kDemoScriptLocalID);
    file.DeclareLocalObject(gSettingsScript->GetInstanceID(), kSettingsScriptLocalID);
    file.DeclareLocalObject(gTimerScript->GetInstanceID(), kTimerScriptLocalID);
    file.DeclareLocalObject(gVisibilityScript->GetInstanceID(), kVisibilityScriptLocalID);
    file.DeclareLocalObject(gSpinnerScript->GetInstanceID(), kSpinnerScriptLocalID);
    file.DeclareLocalObject(gBenderScript->GetInstanceID(), kBenderScriptLocalID);
    for (const GamePart& part : kGameParts)
        if (part.addAssets != nullptr && (part.on == nullptr || part.on()))
            part.addAssets(*preload, file);
    file.Add(*preload, kPreloadDataLocalID);
    file.Add(*gDemoScript, kDemoScriptLocalID);
    file.Add(*gSettingsScript, kSettingsScriptLocalID);
    file.Add(*gTimerScript, kTimerScriptLocalID);
    file.Add(*gVisibilityScript, kVisibilityScriptLocalID);
    file.Add(*gStandardShader, kStandardShaderLocalID);
    file.Add(*gStencilWriteShader, kStencilWriteShaderLocalID);
    file.Add(*gSpinnerScript, kSpinnerScriptLocalID);
    file.Add(*gBlitCopyShader, kBlitCopyShaderLocalID);
    file.Add(*gSkyboxShader, kSkyboxShaderLocalID);
    file.Add(*gHaloShader, kHaloShaderLocalID);
    file.Add(*gGUITextureShader, kGUITextureShaderLocalID);
    file.Add(*gSpritesShader, kSpritesShaderLocalID);
    file.Add(*gSpritesDefaultMaterial, kSpritesDefaultMaterialLocalID);
    file.Add(*gTransparentShader, kTransparentShaderLocalID);
    file.Add(*gScreenSpaceShadowsShader, kScreenSpaceShadowsShaderLocalID);
    file.Add(*gBenderScript, kBenderScriptLocalID);
    file.Add(*gMirrorShader, kMirrorShaderLocalID);
    file.Add(*gCubeCopyShader, kCubeCopyShaderLocalID);
    file.Add(*gCubeBlurShader, kCubeBlurShaderLocalID);
    file.Add(*gCubeBlendShader, kCubeBlendShaderLocalID);
    file.Add(*demoparticles::Script(), demoparticles::kScriptLocalID);
    file.Add(*demoplayables::Script(), demoplayables::kScriptLocalID);
    demoparticles::AddParticleMaterial(file, WithLegacyGLSubPrograms);
    demokit::ListShippedShaders(file, kManagerAssets);
    return file.WriteFile(folder + "/" + kManagerAssets);
}

// The assets scripts load by path, each listed by the ResourceManager under its lower-case path.
bool WriteResourceAssets(const std::string& folder)
{
    gGreeting = NewObject<TextAsset>();
    gGreeting->SetName("DemoGreeting");
    gGreeting->SetScriptDirect(kGreetingText);
    gDemoClip = MakeDemoClip();
    DemoFileWriter file;
    file.Add(*gGreeting, kGreetingLocalID);
    file.Add(*gDemoClip, kDemoClipLocalID);
    gDemoAvatar = MakeDemoAvatar();
    file.Add(*gDemoAvatar, kDemoAvatarLocalID);
    return file.WriteFile(folder + "/" + kResourceAssets);
}

// The player's own built-in resources file (DemoBuiltinResources.h), from the tool's shaders and meshes.
bool WriteBuiltinResources(const std::string& folder)
{
    demobuiltin::Inputs inputs;
    inputs.errorShaderText = WithLegacyGLSubPrograms(kErrorShaderText);
    inputs.clearShaderText = WithLegacyGLSubPrograms(ClearShaderText());
    inputs.cube = CubeMeshData();
    inputs.cylinder = CylinderMeshData();
    inputs.sphere = SphereMeshData();
    inputs.capsule = CapsuleMeshData();
    inputs.plane = GroundMeshData();
    inputs.makeMesh = MakeBuiltinMesh;
    inputs.quad = MakeDemoQuad();
    inputs.quad->SetName("Quad");
    // Readable, as the engine's own built-in meshes are: an instance of it can be made (the VR
    // splash tints one).
    inputs.quad->SetIsReadable(true);
    inputs.withLegacyGL = WithLegacyGLSubPrograms;
    return demobuiltin::WriteBuiltinResources(folder, inputs);
}

// The six levels a new project has, level "Fast" current: no vSync and no anti-aliasing, so the
// game's frames are not paced and its back buffer is not multisampled.
QualitySettings* NewQualitySettings()
{
    QualitySettings* quality = NewObject<QualitySettings>();
    quality->Reset();
    // "Fast" with hard shadows when the drawn scene has them: its sun casts them within the
    // scene's shadow distance.
    if (gScene.shadows.present)
    {
        std::vector<QualitySetting> levels = QualitySettings::CreateBuiltinLevels();
        QualitySetting& fast = levels[QualitySettings::kFast];
        fast.shadows = 1;
        fast.shadowDistance = gScene.shadows.distance;
        fast.shadowNearPlaneOffset = gScene.shadows.nearPlaneOffset;
        fast.shadowCascades = gScene.shadows.cascades;
        fast.shadowCascade2Split = gScene.shadows.cascadeSplits[0];
        fast.shadowProjection = 1;
        // The scene's reflection probe renders at run time.
        fast.realtimeReflectionProbes = gScene.probe.present;
        quality->SetQualitySettings(levels);
    }
    quality->SetStoredQualityLevel(QualitySettings::kFast);
    return quality;
}

// The built-in shader settings of a new project (every step on, no other custom shaders), with the
// default sprite material and the shaders the game always includes; every hardware tier uses
// cascaded shadow maps, which the demo's screen-space shadows shader collects.
GraphicsSettings* NewGraphicsSettings()
{
    GraphicsSettings* graphics = NewObject<GraphicsSettings>();
    graphics->Reset();
    graphics->SetCustomShader(kBuiltinShaderScreenSpaceShadows, gScreenSpaceShadowsShader);
    for (int tier = 0; tier < kGraphicsTierCount; ++tier)
        graphics->GetTierSettings(tier).useCascadedShadowMaps = true;
    graphics->SetSpritesDefaultMaterial(PPtr<Material>(gSpritesDefaultMaterial));
    for (Shader* shader : {gStandardShader, gStencilWriteShader, gBlitCopyShader, gSpritesShader})
        graphics->GetAlwaysIncludedShaders().push_back(PPtr<Shader>(shader));
    if (demoimageeffects::IsImageEffectGame())
        demoimageeffects::SetBuiltinShaders(*graphics);
    demodeferred::SetMotionVectorShader(*graphics);
    if (demodeferred::HasDeferredShaders())
        demodeferred::SetBuiltinShaders(*graphics);
    return graphics;
}


bool WriteGlobalGameManagers(const std::string& folder, bool runInBackground, bool legacyGL, bool splashScreen,
                             bool developmentBuild, bool serverBuild)
{
    PlayerSettings* player = NewObject<PlayerSettings>();
    player->companyName = kCompanyName;
    player->productName = kProductName;
    player->runInBackground = runInBackground;
    // The splash would hold every windowed run for four seconds: only asked for, in the dark style.
    player->m_ShowQorvaSplashScreen = splashScreen;
    player->m_SplashScreenStyle = splashScreen ? 1 : 0;
    player->singlePassStereoRendering = demovr::IsSinglePassStereoGame();
    // Skinned meshes are skinned on the GPU where the device can (the GL core device through
    // transform feedback; the legacy GL device skins on the processor).
    player->gpuSkinning = demoskinningjobs::UsesGpuSkinning();
    player->m_ActiveColorSpace = democameras::IsLinearCameraGame() ? 1 : 0;

    BuildSettings* build = NewObject<BuildSettings>();
    build->isDebugBuild = developmentBuild;
    build->scenes = {"Assets/Scenes/Demo.scene"};
    if (demoaudio::IsSpatializerGame())
        build->preloadedPlugins.push_back(demoaudio::kSpatializerPluginName);
    // The back ends to try, in order: the GL core back end where the player has one, then the
    // null device, which works with or without a display.
    // "--legacy-gl" puts the legacy desktop GL device first. A build for servers names only the
    // null device, so the player loads no graphics driver.
    if (legacyGL)
        build->m_GraphicsAPIs.push_back(kGfxRendererOpenGL);
    if (!serverBuild)
        build->m_GraphicsAPIs.push_back(kGfxRendererOpenGLCore);
    build->m_GraphicsAPIs.push_back(kGfxRendererNull);
    demovr::AddEnabledDevices(*build);

    TagManager* tags = NewObject<TagManager>();
    DelayedCallManager* delayedCalls = NewObject<DelayedCallManager>();
    // DemoMover's two methods marked to run on load: one before the first scene wakes, one after.
    RuntimeInitializeOnLoadManager* runtimeInitialize = NewObject<RuntimeInitializeOnLoadManager>();
    runtimeInitialize->m_AssemblyNames.push_back("Assembly-CSharp.dll");
    runtimeInitialize->m_NamespaceNames.push_back("");
    RuntimeInitializeOnLoadManager::ClassInfo mover;
    mover.m_ClassName = "DemoMover";
    mover.m_NumOfMethods = 2;
    runtimeInitialize->m_ClassInfos.push_back(mover);
    RuntimeInitializeOnLoadManager::ClassMethodInfo before;
    before.m_MethodName = "BeforeSceneLoad";
    RuntimeInitializeOnLoadManager::ClassMethodInfo after;
    after.m_MethodName = "AfterSceneLoad";
    after.m_OrderNumber = 1;
    runtimeInitialize->m_ClassMethodInfos = {before, after};
    runtimeInitialize->m_BeforeMethodExecutionOrders.push_back(0);
    runtimeInitialize->m_AfterMethodExecutionOrders.push_back(1);
    TimeManager* time = NewObject<TimeManager>();
    time->Reset();
    // The default axes ("Horizontal", "Jump", "Submit", ...).
    InputManager* input = NewObject<InputManager>();
    input->Reset();
    QualitySettings* quality = NewQualitySettings();
    GraphicsSettings* graphics = NewGraphicsSettings();

    MonoManager* mono = NewObject<MonoManager>();
    // The engine assembly, the (unused) editor slot, then the game's script assemblies.
    mono->GetAssemblyNames() = {"QorvaEngine.dll", "", "Assembly-CSharp.dll"};
    mono->GetMonoScriptManager().GetRuntimeScripts().insert(gDemoScript->GetInstanceID());
    mono->GetMonoScriptManager().GetRuntimeScripts().insert(gSettingsScript->GetInstanceID());
    mono->GetMonoScriptManager().GetRuntimeScripts().insert(gTimerScript->GetInstanceID());
    mono->GetMonoScriptManager().GetRuntimeScripts().insert(gVisibilityScript->GetInstanceID());
    mono->GetMonoScriptManager().GetRuntimeScripts().insert(gSpinnerScript->GetInstanceID());
    mono->GetMonoScriptManager().GetRuntimeScripts().insert(gBenderScript->GetInstanceID());
    mono->GetMonoScriptManager().GetRuntimeScripts().insert(demoparticles::Script()->GetInstanceID());
    mono->GetMonoScriptManager().GetRuntimeScripts().insert(demoplayables::Script()->GetInstanceID());

    // The shader registry: the shaders of the managers' assets file, by the names their texts
    // declare (the internal error and clear shaders are found among the built-in resources).
    ScriptMapper* scriptMapper = NewObject<ScriptMapper>();
    scriptMapper->AddBuiltinShader("Standard", gStandardShader->GetInstanceID());
    scriptMapper->AddBuiltinShader("Hidden/Internal-StencilWrite", gStencilWriteShader->GetInstanceID());
    scriptMapper->AddBuiltinShader("Hidden/BlitCopy", gBlitCopyShader->GetInstanceID());
    scriptMapper->AddBuiltinShader("Sprites/Default", gSpritesShader->GetInstanceID());
    demobuiltin::AddShaderNames(*scriptMapper);
    scriptMapper->AddBuiltinShader("Skybox/Gradient", gSkyboxShader->GetInstanceID());
    scriptMapper->AddBuiltinShader("Hidden/Internal-Halo", gHaloShader->GetInstanceID());
    scriptMapper->AddBuiltinShader("Hidden/Internal-GUITexture", gGUITextureShader->GetInstanceID());
    scriptMapper->AddBuiltinShader("Demo/Mirror", gMirrorShader->GetInstanceID());
    scriptMapper->AddBuiltinShader("Hidden/CubeCopy", gCubeCopyShader->GetInstanceID());
    scriptMapper->AddBuiltinShader("Hidden/CubeBlur", gCubeBlurShader->GetInstanceID());
    scriptMapper->AddBuiltinShader("Hidden/CubeBlend", gCubeBlendShader->GetInstanceID());
    demoterrain::AddTerrainShaders(*scriptMapper);
    if (demodeferred::HasDeferredShaders())
        demodeferred::AddShaderNames(*scriptMapper);
    demorealtimegi::AddShaderNames(*scriptMapper);
    ResourceManager* resources = NewObject<ResourceManager>();
    resources->m_Container.insert(std::make_pair(QorvaStr("demogreeting"), PPtr<Object>(gGreeting)));
    resources->m_Container.insert(std::make_pair(QorvaStr("democlip"), PPtr<Object>(gDemoClip)));
    resources->m_Container.insert(std::make_pair(QorvaStr("demoavatar"), PPtr<Object>(gDemoAvatar)));
    if (demoprocedural::IsProceduralGame())
        demoprocedural::AddProceduralResources(*resources);

    DemoFileWriter file;
    demoterrain::DeclareTerrainShaders(file, kManagerAssets);
    file.DeclareExternalObject(gDemoScript->GetInstanceID(), kManagerAssets, kDemoScriptLocalID);
    file.DeclareExternalObject(gSettingsScript->GetInstanceID(), kManagerAssets, kSettingsScriptLocalID);
    file.DeclareExternalObject(gTimerScript->GetInstanceID(), kManagerAssets, kTimerScriptLocalID);
    file.DeclareExternalObject(gVisibilityScript->GetInstanceID(), kManagerAssets, kVisibilityScriptLocalID);
    file.DeclareExternalObject(gGreeting->GetInstanceID(), kResourceAssets, kGreetingLocalID);
    file.DeclareExternalObject(gDemoClip->GetInstanceID(), kResourceAssets, kDemoClipLocalID);
    file.DeclareExternalObject(gDemoAvatar->GetInstanceID(), kResourceAssets, kDemoAvatarLocalID);
    file.DeclareExternalObject(gStandardShader->GetInstanceID(), kManagerAssets, kStandardShaderLocalID);
    file.DeclareExternalObject(gStencilWriteShader->GetInstanceID(), kManagerAssets, kStencilWriteShaderLocalID);
    file.DeclareExternalObject(gBlitCopyShader->GetInstanceID(), kManagerAssets, kBlitCopyShaderLocalID);
    file.DeclareExternalObject(gSkyboxShader->GetInstanceID(), kManagerAssets, kSkyboxShaderLocalID);
    file.DeclareExternalObject(gHaloShader->GetInstanceID(), kManagerAssets, kHaloShaderLocalID);
    file.DeclareExternalObject(gGUITextureShader->GetInstanceID(), kManagerAssets, kGUITextureShaderLocalID);
    file.DeclareExternalObject(gSpritesShader->GetInstanceID(), kManagerAssets, kSpritesShaderLocalID);
    file.DeclareExternalObject(gSpritesDefaultMaterial->GetInstanceID(), kManagerAssets, kSpritesDefaultMaterialLocalID);
    file.DeclareExternalObject(gScreenSpaceShadowsShader->GetInstanceID(), kManagerAssets, kScreenSpaceShadowsShaderLocalID);
    file.DeclareExternalObject(gMirrorShader->GetInstanceID(), kManagerAssets, kMirrorShaderLocalID);
    file.DeclareExternalObject(gCubeCopyShader->GetInstanceID(), kManagerAssets, kCubeCopyShaderLocalID);
    file.DeclareExternalObject(gCubeBlurShader->GetInstanceID(), kManagerAssets, kCubeBlurShaderLocalID);
    file.DeclareExternalObject(gCubeBlendShader->GetInstanceID(), kManagerAssets, kCubeBlendShaderLocalID);
    file.DeclareExternalObject(gSpinnerScript->GetInstanceID(), kManagerAssets, kSpinnerScriptLocalID);
    file.DeclareExternalObject(gBenderScript->GetInstanceID(), kManagerAssets, kBenderScriptLocalID);
    const GlobalManagers managers{*mono, file, *build, *quality, *player};
    for (const GamePart& part : kGameParts)
        if (part.addManagers != nullptr && (part.on == nullptr || part.on()))
            part.addManagers(managers);
    demokit::RegisterShippedShaders(*scriptMapper, file);
    file.DeclareExternalObject(demoparticles::Script()->GetInstanceID(), kManagerAssets, demoparticles::kScriptLocalID);
    file.DeclareExternalObject(demoplayables::Script()->GetInstanceID(), kManagerAssets, demoplayables::kScriptLocalID);
    file.Add(*player, 1);         // slot 0
    file.Add(*input, 2);          // slot 1
    file.Add(*tags, 3);           // slot 2
    file.Add(*NewDemoAudioManager(gAudioDisabled), 4);  // slot 3
    file.Add(*scriptMapper, 5);   // slot 4
    file.Add(*mono, 6);           // slot 5
    file.Add(*graphics, 7);       // slot 6
    file.Add(*time, 8);           // slot 7
    file.Add(*delayedCalls, 9);   // slot 8
    file.Add(*build, 11);         // slot 10
    file.Add(*quality, 12);       // slot 11
    file.Add(*resources, 13);     // slot 12
    file.Add(*runtimeInitialize, 20);  // slot 19
    if (!demoglobalmanagers::AddDefaultGlobalManagers(file))
        return false;
    return file.WriteFile(folder + "/globalgamemanagers");
}

// A game without scenes or scripts: the managers the player's first stage needs (player settings
// with the names, the input manager with its default axes, the graphics settings of a new project,
// build settings without scenes, the
// runtime-initialize manager) and a managers
// assets file holding only its PreloadData.
bool WriteEmptyGame(const std::string& folder, const char* company, const char* product)
{
    PlayerSettings* player = NewObject<PlayerSettings>();
    player->companyName = company;
    player->productName = product;
    player->m_ShowQorvaSplashScreen = false;
    BuildSettings* build = NewObject<BuildSettings>();
    build->isDebugBuild = false;
    RuntimeInitializeOnLoadManager* runtimeInitialize = NewObject<RuntimeInitializeOnLoadManager>();
    InputManager* input = NewObject<InputManager>();
    input->Reset();
    QualitySettings* quality = NewQualitySettings();
    // The built-in shader settings of a new project, without custom shaders or a sprite material.
    GraphicsSettings* graphics = NewObject<GraphicsSettings>();
    graphics->Reset();
    DemoFileWriter managers;
    managers.Add(*player, 1);              // slot 0
    managers.Add(*input, 2);               // slot 1
    managers.Add(*graphics, 7);            // slot 6
    managers.Add(*build, 11);              // slot 10
    managers.Add(*quality, 12);            // slot 11
    managers.Add(*runtimeInitialize, 20);  // slot 19
    PreloadData* preload = NewObject<PreloadData>();
    DemoFileWriter assets;
    assets.Add(*preload, kPreloadDataLocalID);
    return managers.WriteFile(folder + "/globalgamemanagers") && assets.WriteFile(folder + "/" + kManagerAssets);
}

bool WriteAppInfo(const std::string& folder)
{
    std::ofstream out(folder + "/app.info", std::ios::binary);
    out << kCompanyName << "\n" << kProductName;
    return static_cast<bool>(out);
}

// The assets the test games' scenes refer to, for their writers (DemoKit.h); after the managers'
// assets are made.
bool ShareManagerAssets()
{
    demokit::ManagerAssets& assets = demokit::Shared();
    assets.file = kManagerAssets;
    assets.spinnerScript = gSpinnerScript;
    assets.spinnerLocalID = kSpinnerScriptLocalID;
    assets.standardShader = gStandardShader;
    assets.standardLocalID = kStandardShaderLocalID;
    assets.skyboxShader = gSkyboxShader;
    assets.skyboxLocalID = kSkyboxShaderLocalID;
    assets.sceneCaptureFramerate = gScene.captureFramerate;
    return true;
}
}  // namespace demogame
