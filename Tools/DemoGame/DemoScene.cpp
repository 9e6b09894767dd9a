// The demo's scene: the shared-assets file level0 loads with it (sharedassets0.assets: its
// meshes, the checker texture and the materials) and level0 itself.
#include "DemoGameFiles.h"
#include "DemoKit.h"

namespace demogame
{
demoscene::SceneData gScene;
std::vector<Mesh*> gSceneMeshes;          // by the description's mesh index
std::vector<Material*> gSceneMaterials;   // by the description's object index
std::vector<Material*> gPaneMaterials;    // by the description's transparent object index
std::vector<Material*> gSkinnedMaterials; // by the description's skinned object index
Material* gMirrorMaterial = nullptr;      // the reflection probe's mirrors
Mesh* g_DemoCube = nullptr;

// A material of the shader sampling the checker texture as "_MainTex" (tiled and offset by
// `textureST`), with the colour as "_Color".
Material* MakeCheckerMaterial(const std::string& name, Shader* shader, Texture2D* checker, const float color[4], const float textureST[4])
{
    Material* material = NewObject<Material>();
    material->SetName(name.c_str());
    material->SetShader(shader);
    QorvaPropertySheet& values = material->GetSavedProperties();
    QorvaTexEnv albedo;
    albedo.m_Texture = PPtr<Texture>(checker);
    albedo.m_Scale = Vector2f(textureST[0], textureST[1]);
    albedo.m_Offset = Vector2f(textureST[2], textureST[3]);
    values.m_TexEnvs[Tinctor::FastPropertyName("_MainTex")] = albedo;
    values.m_Colors[Tinctor::FastPropertyName("_Color")] = ColorRGBAf(color[0], color[1], color[2], color[3]);
    return material;
}

// The scene's shared-assets file: its PreloadData, which lists the assets the scene loads with it:
// the quad mesh, and a 16x16 RGBA32 checker-board texture with its mips that the player uploads when
// the scene loads (not readable, as a shipped game's textures are: the player keeps no CPU copy
// after the upload).
bool WriteSharedAssets(const std::string& folder)
{
    Mesh* quad = MakeDemoQuad();
    for (const demoscene::MeshData& data : gScene.meshes)
        gSceneMeshes.push_back(MakeMesh(data));
    g_DemoCube = gSceneMeshes[0];
    Texture2D* checker = NewObject<Texture2D>();
    checker->Reset();
    checker->SetName(kCheckerTextureName);
    if (!checker->InitTexture(16, 16, kTexFormatRGBA32, Texture2D::kMipmapMask, 1, -1, 0))
        return false;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
        {
            const bool light = ((x / 4) + (y / 4)) % 2 == 0;
            checker->SetPixel(0, x, y, light ? ColorRGBAf(0.9f, 0.9f, 0.9f, 1.0f) : ColorRGBAf(0.2f, 0.3f, 0.8f, 1.0f));
        }
    checker->RebuildMipMap();
    checker->SetIsReadable(false);
    checker->GetSettings().m_FilterMode = 2;
    gCheckerTexture = checker;
    // The drawn scene's materials sample it, mips and all.
    gScene.texture.name = kCheckerTextureName;
    gScene.texture.width = static_cast<uint32_t>(checker->GetDataWidth());
    gScene.texture.height = static_cast<uint32_t>(checker->GetDataHeight());
    gScene.texture.mipCount = static_cast<uint32_t>(checker->GetMipmapCount());
    gScene.texture.rgba.assign(checker->GetImageData(), checker->GetImageData() + checker->GetRawImageDataSize());
    // Its pixels live in the resource file beside the shared assets, as a shipped game's do: the
    // player reads them on its asynchronous read thread and uploads them from there. They start
    // after a first, unrelated block, so that the stored offset matters.
    {
        const uint32_t kLeadingBytes = 48;
        std::ofstream resource(folder + "/" + kCheckerResourceFile, std::ios::binary | std::ios::trunc);
        const std::vector<char> leading(kLeadingBytes, 0x5A);
        resource.write(leading.data(), static_cast<std::streamsize>(leading.size()));
        resource.write(reinterpret_cast<const char*>(checker->GetImageData()), checker->GetRawImageDataSize());
        if (!resource)
            return false;
        StreamingInfo stream;
        stream.offset = kLeadingBytes;
        stream.size = static_cast<uint32_t>(checker->GetRawImageDataSize());
        stream.path = kCheckerResourceFile;
        checker->SetStreamData(stream);
    }

    // The render texture the scene's monitor camera draws into (made on the device at its first
    // binding).
    gMonitorTarget = NewObject<RenderTexture>();
    gMonitorTarget->Reset();
    gMonitorTarget->SetName(kMonitorTargetName);
    gMonitorTarget->SetWidth(128);
    gMonitorTarget->SetHeight(64);
    gMonitorTarget->SetDepthFormat(kDepthFormat24);

    // The material the scene's cube draws with: the Standard shader with the checker texture tiled
    // twice, a warm tint (the drawn scene's values for the cube) and a keyword. The tool does not build shaders, so the saved values are
    // given as the material stores them; the player builds the live values from them and the
    // shader's defaults when it loads the material.
    Material* material = NewObject<Material>();
    material->SetName("DemoMaterial");
    material->SetShader(gStandardShader);
    QorvaPropertySheet& saved = material->GetSavedProperties();
    QorvaTexEnv mainTex;
    mainTex.m_Texture = PPtr<Texture>(checker);
    const demoscene::ObjectData& cube = gScene.objects[0];
    mainTex.m_Scale = Vector2f(cube.textureST[0], cube.textureST[1]);
    mainTex.m_Offset = Vector2f(cube.textureST[2], cube.textureST[3]);
    saved.m_TexEnvs[Tinctor::FastPropertyName("_MainTex")] = mainTex;
    saved.m_Colors[Tinctor::FastPropertyName("_Color")] = ColorRGBAf(cube.color[0], cube.color[1], cube.color[2], cube.color[3]);
    saved.m_Colors[Tinctor::FastPropertyName("_EmissionColor")] = ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f);
    saved.m_Floats[Tinctor::FastPropertyName("_Cutoff")] = 0.5f;
    saved.m_Floats[Tinctor::FastPropertyName("_Glossiness")] = 0.25f;
    material->EnableKeyword("_EMISSION");
    material->SetOverrideTag("RenderType", "Opaque");

    // The other drawn objects' materials: the Standard shader with the checker texture, each with
    // its own colour, tiling and offset.
    gSceneMaterials.push_back(material);
    for (size_t i = 1; i < gScene.objects.size(); ++i)
    {
        const demoscene::ObjectData& object = gScene.objects[i];
        gSceneMaterials.push_back(MakeCheckerMaterial(object.materialName, gStandardShader, checker, object.color, object.textureST));
    }

    // The skinned objects' meshes carry their two bones' weights (the heavier bone first) and bind
    // poses (the first bone's space is the mesh's, the second bone stands at the joint); their
    // materials are lit like the other objects'.
    for (const demoscene::SkinnedObjectData& object : gScene.skinnedObjects)
    {
        Mesh* mesh = gSceneMeshes[object.mesh];
        std::vector<BoneInfluence> influences;
        for (float second : object.secondBoneWeights)
        {
            BoneInfluence influence = {};
            const bool secondHeavier = second > 0.5f;
            influence.weight[0] = secondHeavier ? second : 1.0f - second;
            influence.weight[1] = secondHeavier ? 1.0f - second : second;
            influence.boneIndex[0] = secondHeavier ? 1 : 0;
            influence.boneIndex[1] = secondHeavier ? 0 : 1;
            influences.push_back(influence);
        }
        mesh->SetIsReadable(true);
        if (!mesh->SetBoneWeights(influences.data(), influences.size()))
            return false;
        Matrix4x4f bindposes[2];
        bindposes[0].SetIdentity();
        bindposes[1].SetTranslate(Vector3f(-object.jointPosition[0], -object.jointPosition[1], -object.jointPosition[2]));
        mesh->SetBindposes(bindposes, 2);
        mesh->SetIsReadable(false);
        gSkinnedMaterials.push_back(MakeCheckerMaterial(object.materialName, gStandardShader, checker, object.color, object.textureST));
    }

    // The see-through panes' materials: the transparent shader with the checker texture and each
    // pane's colour.
    for (const demoscene::ObjectData& object : gScene.transparentObjects)
        gPaneMaterials.push_back(MakeCheckerMaterial(object.materialName, gTransparentShader, checker, object.color, object.textureST));

    // The mirrors' material: the mirror shader, whose values all come from the reflection probe.
    gMirrorMaterial = NewObject<Material>();
    gMirrorMaterial->SetName(gScene.probe.mirrors.empty() ? "DemoMirror" : gScene.probe.mirrors[0].materialName.c_str());
    gMirrorMaterial->SetShader(gMirrorShader);

    // The skybox material of the scene's render settings: the gradient skybox shader with the
    // scene's three colours.
    const demoscene::EnvironmentData& environment = gScene.environment;
    gSkyboxMaterial = NewObject<Material>();
    gSkyboxMaterial->SetName("DemoSkybox");
    gSkyboxMaterial->SetShader(gSkyboxShader);
    QorvaPropertySheet& sky = gSkyboxMaterial->GetSavedProperties();
    auto color4 = [](const float* c) { return ColorRGBAf(c[0], c[1], c[2], c[3]); };
    sky.m_Colors[Tinctor::FastPropertyName("_SkyColor")] = color4(environment.skyColor);
    sky.m_Colors[Tinctor::FastPropertyName("_HorizonColor")] = color4(environment.horizonColor);
    sky.m_Colors[Tinctor::FastPropertyName("_GroundColor")] = color4(environment.groundColor);

    PreloadData* preload = NewObject<PreloadData>();
    preload->m_Assets.push_back(PPtr<Object>::FromInstanceID(quad->GetInstanceID()));
    preload->m_Assets.push_back(PPtr<Object>::FromInstanceID(checker->GetInstanceID()));
    preload->m_Assets.push_back(PPtr<Object>::FromInstanceID(gMonitorTarget->GetInstanceID()));
    preload->m_Assets.push_back(PPtr<Object>::FromInstanceID(g_DemoCube->GetInstanceID()));
    preload->m_Assets.push_back(PPtr<Object>::FromInstanceID(material->GetInstanceID()));
    for (size_t i = 1; i < gSceneMeshes.size(); ++i)
        preload->m_Assets.push_back(PPtr<Object>::FromInstanceID(gSceneMeshes[i]->GetInstanceID()));
    for (size_t i = 1; i < gSceneMaterials.size(); ++i)
        preload->m_Assets.push_back(PPtr<Object>::FromInstanceID(gSceneMaterials[i]->GetInstanceID()));
    for (Material* pane : gPaneMaterials)
        preload->m_Assets.push_back(PPtr<Object>::FromInstanceID(pane->GetInstanceID()));
    preload->m_Assets.push_back(PPtr<Object>::FromInstanceID(gSkyboxMaterial->GetInstanceID()));
    for (Material* strip : gSkinnedMaterials)
        preload->m_Assets.push_back(PPtr<Object>::FromInstanceID(strip->GetInstanceID()));
    preload->m_Assets.push_back(PPtr<Object>::FromInstanceID(gMirrorMaterial->GetInstanceID()));
    DemoFileWriter file;
    if (demoaudio::IsAudioGame() && !demoaudio::AddClip(*preload, file, folder, kCheckerResourceFile))
        return false;
    file.DeclareLocalObject(quad->GetInstanceID(), kDemoQuadLocalID);
    file.DeclareLocalObject(checker->GetInstanceID(), kCheckerTextureLocalID);
    file.DeclareLocalObject(gMonitorTarget->GetInstanceID(), kMonitorTargetLocalID);
    file.DeclareLocalObject(g_DemoCube->GetInstanceID(), kDemoCubeLocalID);
    file.DeclareLocalObject(material->GetInstanceID(), kDemoMaterialLocalID);
    file.DeclareLocalObject(gSceneMeshes[1]->GetInstanceID(), kDemoGroundLocalID);
    file.DeclareLocalObject(gSceneMeshes[2]->GetInstanceID(), kDemoSphereLocalID);
    for (size_t i = 1; i < gSceneMaterials.size(); ++i)
        file.DeclareLocalObject(gSceneMaterials[i]->GetInstanceID(), kFirstSceneMaterialLocalID + static_cast<int64_t>(i - 1));
    file.DeclareLocalObject(gSkyboxMaterial->GetInstanceID(), kSkyboxMaterialLocalID);
    file.DeclareLocalObject(gSceneMeshes[3]->GetInstanceID(), kDemoPaneLocalID);
    for (size_t i = 0; i < gPaneMaterials.size(); ++i)
        file.DeclareLocalObject(gPaneMaterials[i]->GetInstanceID(), kFirstPaneMaterialLocalID + static_cast<int64_t>(i));
    file.DeclareLocalObject(gSceneMeshes[4]->GetInstanceID(), kBentStripMeshLocalID);
    file.DeclareLocalObject(gSkinnedMaterials[0]->GetInstanceID(), kBentStripMaterialLocalID);
    file.DeclareExternalObject(gStandardShader->GetInstanceID(), kManagerAssets, kStandardShaderLocalID);
    file.DeclareExternalObject(gSkyboxShader->GetInstanceID(), kManagerAssets, kSkyboxShaderLocalID);
    file.DeclareExternalObject(gTransparentShader->GetInstanceID(), kManagerAssets, kTransparentShaderLocalID);
    file.DeclareLocalObject(gMirrorMaterial->GetInstanceID(), kMirrorMaterialLocalID);
    file.DeclareExternalObject(gMirrorShader->GetInstanceID(), kManagerAssets, kMirrorShaderLocalID);
    file.Add(*preload, kPreloadDataLocalID);
    file.Add(*quad, kDemoQuadLocalID);
    file.Add(*checker, kCheckerTextureLocalID);
    file.Add(*gMonitorTarget, kMonitorTargetLocalID);
    file.Add(*g_DemoCube, kDemoCubeLocalID);
    file.Add(*material, kDemoMaterialLocalID);
    file.Add(*gSceneMeshes[1], kDemoGroundLocalID);
    file.Add(*gSceneMeshes[2], kDemoSphereLocalID);
    for (size_t i = 1; i < gSceneMaterials.size(); ++i)
        file.Add(*gSceneMaterials[i], kFirstSceneMaterialLocalID + static_cast<int64_t>(i - 1));
    file.Add(*gSkyboxMaterial, kSkyboxMaterialLocalID);
    file.Add(*gSceneMeshes[3], kDemoPaneLocalID);
    for (size_t i = 0; i < gPaneMaterials.size(); ++i)
        file.Add(*gPaneMaterials[i], kFirstPaneMaterialLocalID + static_cast<int64_t>(i));
    file.Add(*gSceneMeshes[4], kBentStripMeshLocalID);
    file.Add(*gSkinnedMaterials[0], kBentStripMaterialLocalID);
    file.Add(*gMirrorMaterial, kMirrorMaterialLocalID);
    return file.WriteFile(folder + "/" + kSharedAssets);
}

// A game object with its transform, placed under `parent` (may be null).
struct SceneNode
{
    GameObject* gameObject;
    Transform* transform;
};

SceneNode MakeNode(const char* name, Transform* parent, const Vector3f& localPosition)
{
    SceneNode node;
    node.gameObject = NewObject<GameObject>();
    node.gameObject->SetName(name);
    node.gameObject->SetActiveBitInternal(true);  // stored active: the scene activates it on load
    node.transform = NewObject<Transform>();
    GameObject::AddComponentInternal(*node.gameObject, node.transform);
    node.transform->SetLocalPosition(localPosition);
    if (parent != nullptr)
        node.transform->SetParent(parent, Transform::kLocalPositionStays);
    return node;
}

// A game object and transform linked by hand (no packed tree), for the broken hierarchy.
SceneNode MakeLooseNode(const char* name)
{
    SceneNode node;
    node.gameObject = NewObject<GameObject>();
    node.gameObject->SetName(name);
    node.gameObject->SetActiveBitInternal(true);
    node.transform = NewObject<Transform>();
    GameObject::AddComponentInternal(*node.gameObject, node.transform);
    return node;
}

bool WriteLevel0(const std::string& folder, bool brokenHierarchy, bool brokenObjects)
{
    SceneNode world = MakeNode("World", nullptr, Vector3f(0, 0, 0));
    SceneNode mover = MakeNode("Mover", world.transform, Vector3f(0, 1, 0));
    SceneNode marker = MakeNode("Marker", mover.transform, Vector3f(0, 0.5f, 0));
    // The camera that looks down at the drawn scene from behind and above it.
    const demoscene::CameraData& cameraData = gScene.camera;
    SceneNode view = MakeNode("Main Camera", nullptr,
                              Vector3f(cameraData.position[0], cameraData.position[1], cameraData.position[2]));
    view.transform->SetLocalRotation(
        Quaternionf(cameraData.rotation[0], cameraData.rotation[1], cameraData.rotation[2], cameraData.rotation[3]));
    std::vector<SceneNode> nodes = {world, mover, marker};
    Camera* camera = NewObject<Camera>();
    camera->Reset();
    // The main camera clears with the scene's skybox when it has one.
    camera->SetClearFlags(gScene.environment.skybox && !demod3d11::IsSolidClearGame() ? Camera::kSkybox : Camera::kSolidColor);
    camera->SetFov(cameraData.fieldOfView);
    camera->SetNear(cameraData.nearClip);
    camera->SetFar(cameraData.farClip);
    demovr::SetUpMainCamera(*camera);
    demodeferred::SetUpDemoCamera(*camera);
    camera->SetBackgroundColor(ColorRGBAf(cameraData.background[0], cameraData.background[1], cameraData.background[2],
                                          cameraData.background[3]));
    GameObject::AddComponentInternal(*view.gameObject, camera);
    // The main camera draws the scene's GUI textures over its image.
    GUILayer* guiLayer = NewObject<GUILayer>();
    guiLayer->Reset();
    GameObject::AddComponentInternal(*view.gameObject, guiLayer);
    if (demoaudio::IsAudioGame())
        demoaudio::AttachListener(*view.gameObject);
    std::vector<std::pair<SceneNode, GUITexture*>> guiTextures;
    for (const demoscene::GUITextureData& data : gScene.guiTextures)
    {
        SceneNode node = MakeNode(data.name.c_str(), nullptr, Vector3f(data.position[0], data.position[1], data.position[2]));
        node.transform->SetLocalScale(Vector3f(data.scale[0], data.scale[1], 1.0f));
        GUITexture* gui = NewObject<GUITexture>();
        gui->Reset();
        GameObject::AddComponentInternal(*node.gameObject, gui);
        gui->SetTexture(gCheckerTexture);
        gui->SetColor(ColorRGBAf(data.color[0], data.color[1], data.color[2], data.color[3]));
        gui->SetPixelInset(Rectf(data.pixelInset[0], data.pixelInset[1], data.pixelInset[2], data.pixelInset[3]));
        gui->SetBorders(data.borders[0], data.borders[1], data.borders[2], data.borders[3]);
        guiTextures.emplace_back(node, gui);
    }
    // A second camera that draws into the shared-assets render texture before the main camera.
    SceneNode monitor = MakeNode("Monitor Camera", nullptr, Vector3f(0, 5, -5));
    Camera* monitorCamera = NewObject<Camera>();
    monitorCamera->Reset();
    monitorCamera->SetClearFlags(Camera::kSolidColor);
    monitorCamera->SetBackgroundColor(ColorRGBAf(0.75f, 0.25f, 0.125f, 1.0f));
    monitorCamera->SetDepth(-2.0f);
    demodeferred::SetUpDemoCamera(*monitorCamera);
    GameObject::AddComponentInternal(*monitor.gameObject, monitorCamera);
    if (gMonitorTarget != nullptr)
        monitorCamera->SetTargetTexture(gMonitorTarget);
    // The drawn objects, each with its mesh filter and mesh renderer with its material: the cube in
    // front of the camera (first) has a script that reports its visibility and one that spins it.
    struct DrawnObject
    {
        SceneNode node;
        MeshFilter* filter;
        MeshRenderer* renderer;
    };
    // A root object placed as stored, with a mesh filter of its mesh and a mesh renderer of one material.
    auto makeDrawn = [](const demoscene::ObjectData& data, Material* material) {
        DrawnObject object;
        object.node = MakeNode(data.name.c_str(), nullptr, Vector3f(data.position[0], data.position[1], data.position[2]));
        object.node.transform->SetLocalRotation(Quaternionf(data.rotation[0], data.rotation[1], data.rotation[2], data.rotation[3]));
        object.node.transform->SetLocalScale(Vector3f(data.scale[0], data.scale[1], data.scale[2]));
        object.filter = NewObject<MeshFilter>();
        GameObject::AddComponentInternal(*object.node.gameObject, object.filter);
        object.filter->SetSharedMesh(PPtr<Mesh>(gSceneMeshes[data.mesh]));
        object.renderer = NewObject<MeshRenderer>();
        GameObject::AddComponentInternal(*object.node.gameObject, object.renderer);
        object.renderer->SetMaterialCount(1);
        object.renderer->SetMaterial(PPtr<Material>(material), 0);
        return object;
    };
    std::vector<DrawnObject> drawn;
    for (size_t i = 0; i < gScene.objects.size(); ++i)
    {
        const demoscene::ObjectData& data = gScene.objects[i];
        DrawnObject object = makeDrawn(data, gSceneMaterials[i]);
        drawn.push_back(object);
    }
    // The see-through panes: mesh filter and mesh renderer with the pane's material; they neither
    // cast nor receive shadows.
    std::vector<DrawnObject> panes;
    for (size_t i = 0; i < gScene.transparentObjects.size(); ++i)
    {
        const demoscene::ObjectData& data = gScene.transparentObjects[i];
        DrawnObject object = makeDrawn(data, gPaneMaterials[i]);
        object.renderer->SetShadowCastingMode(kShadowCastingOff);
        object.renderer->SetReceiveShadows(false);
        panes.push_back(object);
    }
    // The bent strip: its root bone carries the skinned mesh renderer (and is its root bone), the
    // joint bone under it the script that bends it.
    const demoscene::SkinnedObjectData& stripData = gScene.skinnedObjects[0];
    SceneNode stripRoot = MakeNode(stripData.name.c_str(), nullptr,
                                   Vector3f(stripData.rootPosition[0], stripData.rootPosition[1], stripData.rootPosition[2]));
    stripRoot.transform->SetLocalRotation(
        Quaternionf(stripData.rootRotation[0], stripData.rootRotation[1], stripData.rootRotation[2], stripData.rootRotation[3]));
    SceneNode stripJoint = MakeNode("Strip Joint", stripRoot.transform,
                                    Vector3f(stripData.jointPosition[0], stripData.jointPosition[1], stripData.jointPosition[2]));
    SkinnedMeshRenderer* stripRenderer = NewObject<SkinnedMeshRenderer>();
    GameObject::AddComponentInternal(*stripRoot.gameObject, stripRenderer);
    dynamic_array<PPtr<Transform> > stripBones;
    stripBones.push_back(PPtr<Transform>(stripRoot.transform));
    stripBones.push_back(PPtr<Transform>(stripJoint.transform));
    stripRenderer->Setup(gSceneMeshes[stripData.mesh], stripBones);
    stripRenderer->SetRootBone(PPtr<Transform>(stripRoot.transform));
    stripRenderer->SetMaterialCount(1);
    stripRenderer->SetMaterial(PPtr<Material>(gSkinnedMaterials[0]), 0);
    MonoBehaviour* bender = demokit::AddBehaviour(*stripJoint.gameObject, *gBenderScript);
    // The reflection probe (real-time, rendered every frame in three time-sliced steps, capturing
    // only the sky) and the mirrors that reflect it; mirrors neither cast nor receive shadows.
    const demoscene::ReflectionProbeData& probeData = gScene.probe;
    SceneNode probeNode = {nullptr, nullptr};  // made with the probe, when the scene has one
    ReflectionProbe* probe = nullptr;
    std::vector<DrawnObject> mirrors;
    if (probeData.present)
    {
        probeNode = MakeNode("Reflection Probe", nullptr, Vector3f(probeData.position[0], probeData.position[1], probeData.position[2]));
        probe = NewObject<ReflectionProbe>();
        probe->Reset();
        GameObject::AddComponentInternal(*probeNode.gameObject, probe);
        probe->SetMode(kReflectionProbeRealtime);
        probe->SetRefreshMode(kReflectionProbeRefreshEveryFrame);
        probe->SetTimeSlicingMode(kReflectionProbeAllFacesAtOnce);
        probe->SetResolution(probeData.resolution);
        probe->SetBoxSize(Vector3f(probeData.boxSize[0], probeData.boxSize[1], probeData.boxSize[2]));
        probe->SetNearClip(probeData.nearClip);
        probe->SetFarClip(probeData.farClip);
        probe->SetIntensity(probeData.intensity);
        probe->SetCullingMask(0);
        probe->SetClearFlags(1);  // the skybox
        for (const demoscene::ObjectData& data : probeData.mirrors)
        {
            DrawnObject object = makeDrawn(data, gMirrorMaterial);
            object.renderer->SetShadowCastingMode(kShadowCastingOff);
            object.renderer->SetReceiveShadows(false);
            mirrors.push_back(object);
        }
    }
    SceneNode cube = drawn[0].node;
    MeshFilter* cubeFilter = drawn[0].filter;
    MeshRenderer* cubeRenderer = drawn[0].renderer;
    MonoBehaviour* spinner = demokit::AddBehaviour(*cube.gameObject, *gSpinnerScript);
    MonoBehaviour* visibility = demokit::AddBehaviour(*cube.gameObject, *gVisibilityScript);
    // The sun: a directional light shining down and forward onto the cube, and the scene's render
    // settings (gradient ambient, no fog).
    const demoscene::LightData& sunData = gScene.light;
    SceneNode sun = MakeNode("Directional Light", nullptr, Vector3f(0, 3, 0));
    sun.transform->SetLocalRotation(Quaternionf(sunData.rotation[0], sunData.rotation[1], sunData.rotation[2], sunData.rotation[3]));
    Light* sunLight = NewObject<Light>();
    sunLight->Reset();
    GameObject::AddComponentInternal(*sun.gameObject, sunLight);
    sunLight->SetType(kLightDirectional);
    sunLight->SetColor(ColorRGBAf(sunData.color[0], sunData.color[1], sunData.color[2], sunData.color[3]));
    sunLight->SetIntensity(sunData.intensity);
    if (gScene.shadows.present)
    {
        sunLight->SetShadowType(kShadowsHard);
        sunLight->SetShadowCustomResolution(gScene.shadows.mapSize);
        sunLight->SetShadowBias(gScene.shadows.bias);
        sunLight->SetShadowStrength(gScene.shadows.strength);
    }
    // The point light of the additive pass, always drawn per pixel.
    const demoscene::PointLightData& lampData = gScene.pointLight;
    SceneNode lamp = MakeNode("Point Light", nullptr, Vector3f(lampData.position[0], lampData.position[1], lampData.position[2]));
    Light* lampLight = NewObject<Light>();
    lampLight->Reset();
    GameObject::AddComponentInternal(*lamp.gameObject, lampLight);
    lampLight->SetType(kLightPoint);
    lampLight->SetRange(lampData.range);
    lampLight->SetColor(ColorRGBAf(lampData.color[0], lampData.color[1], lampData.color[2], lampData.color[3]));
    lampLight->SetIntensity(lampData.intensity);
    lampLight->SetRenderMode(kLightRenderModeForcePixel);
    lampLight->SetDrawHalo(lampData.drawHalo);
    // The environment: gradient ambient, exponential squared fog, the skybox material and the
    // halo strength.
    const demoscene::EnvironmentData& environment = gScene.environment;
    auto color4 = [](const float* c) { return ColorRGBAf(c[0], c[1], c[2], c[3]); };
    RenderSettings* renderSettings = NewObject<RenderSettings>();
    renderSettings->Reset();
    renderSettings->SetAmbientMode(RenderSettings::kAmbientTrilight);
    renderSettings->SetAmbientSkyColor(color4(environment.ambientSky));
    renderSettings->SetAmbientEquatorColor(color4(environment.ambientEquator));
    renderSettings->SetAmbientGroundColor(color4(environment.ambientGround));
    renderSettings->SetUseFog(environment.fog);
    renderSettings->SetFogMode(RenderSettings::kFogExp2);
    renderSettings->SetFogColor(color4(environment.fogColor));
    renderSettings->SetFogDensity(environment.fogDensity);
    renderSettings->SetHaloStrength(environment.haloStrength);
    if (environment.skybox)
        renderSettings->SetSkyboxMaterial(gSkyboxMaterial);
    // The scene's lightmap settings: no lightmaps, mode 1.
    LightmapSettings* lightmapSettings = NewObject<LightmapSettings>();
    lightmapSettings->Reset();
    Transform* missing = nullptr;
    if (brokenHierarchy)
    {
        // Stored links as a damaged or hand-edited scene may hold them: "LoopA" and "LoopB" name
        // each other as father (a cycle), and "World" lists "Stray", whose own father is an object
        // the file does not hold.
        world.transform->ClearTransformHierarchyAndApplyToSerializedData();
        SceneNode loopA = MakeLooseNode("LoopA");
        SceneNode loopB = MakeLooseNode("LoopB");
        loopA.transform->GetParentPtrInternal() = loopB.transform;
        loopB.transform->GetChildrenInternal().push_back(loopA.transform);
        loopB.transform->GetParentPtrInternal() = loopA.transform;
        loopA.transform->GetChildrenInternal().push_back(loopB.transform);
        SceneNode stray = MakeLooseNode("Stray");
        missing = NewObject<Transform>();
        stray.transform->GetParentPtrInternal() = missing;
        world.transform->GetChildrenInternal().push_back(stray.transform);
        nodes.push_back(loopA);
        nodes.push_back(loopB);
        nodes.push_back(stray);
    }

    MonoBehaviour* script = demokit::AddBehaviour(*mover.gameObject, *gDemoScript);
    // The settings component on the root, its fields given by the scene.
    MonoBehaviour* settings = demokit::AddBehaviour(*world.gameObject, *gSettingsScript);
    // The timer script on the marker: coroutines, Invoke and fixed steps on the engine's clock.
    MonoBehaviour* timer = demokit::AddBehaviour(*marker.gameObject, *gTimerScript);

    // Local ids: each node's game object and transform, in order; declared up front so that
    // references to later objects resolve.
    DemoFileWriter file;
    if (demoaudio::IsAudioGame())
        demoaudio::DeclareSceneObjects(file, kSharedAssets);
    int64_t next = 1;
    for (SceneNode& node : nodes)
    {
        file.DeclareLocalObject(node.gameObject->GetInstanceID(), next++);
        file.DeclareLocalObject(node.transform->GetInstanceID(), next++);
    }
    const int64_t scriptLocalID = next;
    const int64_t settingsLocalID = next + 1;
    const int64_t timerLocalID = next + 2;
    // The camera's objects come after the scripts, so the earlier objects keep their ids.
    const int64_t viewLocalID = next + 3;
    const int64_t cameraLocalID = next + 5;
    const int64_t monitorLocalID = next + 6;  // game object, transform, camera
    // The cube's objects come after the monitor camera's.
    const int64_t cubeLocalID = next + 9;
    // Then the sun (game object, transform, light) and the render settings.
    const int64_t sunLocalID = next + 14;
    const int64_t renderSettingsLocalID = next + 17;
    // The cube's spinner and the other drawn objects come after the light's and the render settings'.
    const int64_t drawnLocalID = next + 18;
    // The point light (game object, transform, light) after the drawn objects' ids.
    const int64_t lampLocalID = next + 60;
    // The lightmap settings after the point light's.
    const int64_t lightmapSettingsLocalID = next + 63;
    // The main camera's GUI layer, then each GUI texture's game object, transform and GUI texture.
    const int64_t guiLocalID = next + 70;
    // The see-through panes' four each after the GUI objects'.
    const int64_t panesLocalID = next + 80;
    // The bent strip's root (game object, transform, skinned mesh renderer), then its joint (game
    // object, transform, bending script).
    const int64_t stripLocalID = next + 100;
    // The reflection probe's game object, transform and probe, then its mirrors' four each.
    const int64_t probeLocalID = next + 120;
    if (missing != nullptr)
        file.DeclareLocalObject(missing->GetInstanceID(), 1000);  // never written
    file.DeclareLocalObject(script->GetInstanceID(), scriptLocalID);
    file.DeclareLocalObject(settings->GetInstanceID(), settingsLocalID);
    file.DeclareLocalObject(timer->GetInstanceID(), timerLocalID);
    file.DeclareLocalObject(view.gameObject->GetInstanceID(), viewLocalID);
    file.DeclareLocalObject(view.transform->GetInstanceID(), viewLocalID + 1);
    file.DeclareLocalObject(camera->GetInstanceID(), cameraLocalID);
    file.DeclareLocalObject(cube.gameObject->GetInstanceID(), cubeLocalID);
    file.DeclareLocalObject(cube.transform->GetInstanceID(), cubeLocalID + 1);
    file.DeclareLocalObject(cubeFilter->GetInstanceID(), cubeLocalID + 2);
    file.DeclareLocalObject(cubeRenderer->GetInstanceID(), cubeLocalID + 3);
    file.DeclareLocalObject(visibility->GetInstanceID(), cubeLocalID + 4);
    // The cube's spinner, then the other drawn objects' four each.
    file.DeclareLocalObject(spinner->GetInstanceID(), drawnLocalID);
    for (size_t i = 1; i < drawn.size(); ++i)
    {
        const int64_t first = drawnLocalID + 1 + 4 * static_cast<int64_t>(i - 1);
        file.DeclareLocalObject(drawn[i].node.gameObject->GetInstanceID(), first);
        file.DeclareLocalObject(drawn[i].node.transform->GetInstanceID(), first + 1);
        file.DeclareLocalObject(drawn[i].filter->GetInstanceID(), first + 2);
        file.DeclareLocalObject(drawn[i].renderer->GetInstanceID(), first + 3);
    }
    file.DeclareLocalObject(monitor.gameObject->GetInstanceID(), monitorLocalID);
    file.DeclareLocalObject(monitor.transform->GetInstanceID(), monitorLocalID + 1);
    file.DeclareLocalObject(monitorCamera->GetInstanceID(), monitorLocalID + 2);
    file.DeclareLocalObject(sun.gameObject->GetInstanceID(), sunLocalID);
    file.DeclareLocalObject(sun.transform->GetInstanceID(), sunLocalID + 1);
    file.DeclareLocalObject(sunLight->GetInstanceID(), sunLocalID + 2);
    file.DeclareLocalObject(lamp.gameObject->GetInstanceID(), lampLocalID);
    file.DeclareLocalObject(lamp.transform->GetInstanceID(), lampLocalID + 1);
    file.DeclareLocalObject(lampLight->GetInstanceID(), lampLocalID + 2);
    file.DeclareLocalObject(renderSettings->GetInstanceID(), renderSettingsLocalID);
    file.DeclareLocalObject(lightmapSettings->GetInstanceID(), lightmapSettingsLocalID);
    file.DeclareLocalObject(guiLayer->GetInstanceID(), guiLocalID);
    for (size_t i = 0; i < guiTextures.size(); ++i)
    {
        const int64_t first = guiLocalID + 1 + 3 * static_cast<int64_t>(i);
        file.DeclareLocalObject(guiTextures[i].first.gameObject->GetInstanceID(), first);
        file.DeclareLocalObject(guiTextures[i].first.transform->GetInstanceID(), first + 1);
        file.DeclareLocalObject(guiTextures[i].second->GetInstanceID(), first + 2);
    }
    for (size_t i = 0; i < panes.size(); ++i)
    {
        const int64_t first = panesLocalID + 4 * static_cast<int64_t>(i);
        file.DeclareLocalObject(panes[i].node.gameObject->GetInstanceID(), first);
        file.DeclareLocalObject(panes[i].node.transform->GetInstanceID(), first + 1);
        file.DeclareLocalObject(panes[i].filter->GetInstanceID(), first + 2);
        file.DeclareLocalObject(panes[i].renderer->GetInstanceID(), first + 3);
        file.DeclareExternalObject(gPaneMaterials[i]->GetInstanceID(), kSharedAssets, kFirstPaneMaterialLocalID + static_cast<int64_t>(i));
    }
    if (!panes.empty())
        file.DeclareExternalObject(gSceneMeshes[3]->GetInstanceID(), kSharedAssets, kDemoPaneLocalID);
    file.DeclareLocalObject(stripRoot.gameObject->GetInstanceID(), stripLocalID);
    file.DeclareLocalObject(stripRoot.transform->GetInstanceID(), stripLocalID + 1);
    file.DeclareLocalObject(stripRenderer->GetInstanceID(), stripLocalID + 2);
    file.DeclareLocalObject(stripJoint.gameObject->GetInstanceID(), stripLocalID + 3);
    file.DeclareLocalObject(stripJoint.transform->GetInstanceID(), stripLocalID + 4);
    file.DeclareLocalObject(bender->GetInstanceID(), stripLocalID + 5);
    file.DeclareExternalObject(gSceneMeshes[stripData.mesh]->GetInstanceID(), kSharedAssets, kBentStripMeshLocalID);
    file.DeclareExternalObject(gSkinnedMaterials[0]->GetInstanceID(), kSharedAssets, kBentStripMaterialLocalID);
    file.DeclareExternalObject(gBenderScript->GetInstanceID(), kManagerAssets, kBenderScriptLocalID);
    if (probe != nullptr)
    {
        file.DeclareLocalObject(probeNode.gameObject->GetInstanceID(), probeLocalID);
        file.DeclareLocalObject(probeNode.transform->GetInstanceID(), probeLocalID + 1);
        file.DeclareLocalObject(probe->GetInstanceID(), probeLocalID + 2);
        for (size_t i = 0; i < mirrors.size(); ++i)
        {
            const int64_t first = probeLocalID + 3 + 4 * static_cast<int64_t>(i);
            file.DeclareLocalObject(mirrors[i].node.gameObject->GetInstanceID(), first);
            file.DeclareLocalObject(mirrors[i].node.transform->GetInstanceID(), first + 1);
            file.DeclareLocalObject(mirrors[i].filter->GetInstanceID(), first + 2);
            file.DeclareLocalObject(mirrors[i].renderer->GetInstanceID(), first + 3);
        }
        file.DeclareExternalObject(gMirrorMaterial->GetInstanceID(), kSharedAssets, kMirrorMaterialLocalID);
    }
    file.DeclareExternalObject(gDemoScript->GetInstanceID(), kManagerAssets, kDemoScriptLocalID);
    file.DeclareExternalObject(gSettingsScript->GetInstanceID(), kManagerAssets, kSettingsScriptLocalID);
    file.DeclareExternalObject(gTimerScript->GetInstanceID(), kManagerAssets, kTimerScriptLocalID);
    file.DeclareExternalObject(gVisibilityScript->GetInstanceID(), kManagerAssets, kVisibilityScriptLocalID);
    if (gMonitorTarget != nullptr)
        file.DeclareExternalObject(gMonitorTarget->GetInstanceID(), kSharedAssets, kMonitorTargetLocalID);
    file.DeclareExternalObject(gSkyboxMaterial->GetInstanceID(), kSharedAssets, kSkyboxMaterialLocalID);
    if (gCheckerTexture != nullptr)
        file.DeclareExternalObject(gCheckerTexture->GetInstanceID(), kSharedAssets, kCheckerTextureLocalID);
    file.DeclareExternalObject(g_DemoCube->GetInstanceID(), kSharedAssets, kDemoCubeLocalID);
    file.DeclareExternalObject(gSpinnerScript->GetInstanceID(), kManagerAssets, kSpinnerScriptLocalID);
    file.DeclareExternalObject(gSceneMeshes[1]->GetInstanceID(), kSharedAssets, kDemoGroundLocalID);
    file.DeclareExternalObject(gSceneMeshes[2]->GetInstanceID(), kSharedAssets, kDemoSphereLocalID);
    file.DeclareExternalObject(gSceneMaterials[0]->GetInstanceID(), kSharedAssets, kDemoMaterialLocalID);
    for (size_t i = 1; i < gSceneMaterials.size(); ++i)
        file.DeclareExternalObject(gSceneMaterials[i]->GetInstanceID(), kSharedAssets,
                                   kFirstSceneMaterialLocalID + static_cast<int64_t>(i - 1));
    next = 1;
    for (SceneNode& node : nodes)
    {
        file.Add(*node.gameObject, next++);
        file.Add(*node.transform, next++);
    }
    file.Add(*view.gameObject, viewLocalID);
    file.Add(*view.transform, viewLocalID + 1);
    file.Add(*camera, cameraLocalID);
    file.Add(*monitor.gameObject, monitorLocalID);
    file.Add(*monitor.transform, monitorLocalID + 1);
    file.Add(*monitorCamera, monitorLocalID + 2);
    file.Add(*cube.gameObject, cubeLocalID);
    file.Add(*cube.transform, cubeLocalID + 1);
    file.Add(*cubeFilter, cubeLocalID + 2);
    file.Add(*cubeRenderer, cubeLocalID + 3);
    file.Add(*sun.gameObject, sunLocalID);
    file.Add(*sun.transform, sunLocalID + 1);
    file.Add(*sunLight, sunLocalID + 2);
    file.Add(*lamp.gameObject, lampLocalID);
    file.Add(*lamp.transform, lampLocalID + 1);
    file.Add(*lampLight, lampLocalID + 2);
    file.Add(*renderSettings, renderSettingsLocalID);
    file.Add(*lightmapSettings, lightmapSettingsLocalID);
    file.Add(*guiLayer, guiLocalID);
    for (size_t i = 0; i < guiTextures.size(); ++i)
    {
        const int64_t first = guiLocalID + 1 + 3 * static_cast<int64_t>(i);
        file.Add(*guiTextures[i].first.gameObject, first);
        file.Add(*guiTextures[i].first.transform, first + 1);
        file.Add(*guiTextures[i].second, first + 2);
    }
    for (size_t i = 1; i < drawn.size(); ++i)
    {
        const int64_t first = drawnLocalID + 1 + 4 * static_cast<int64_t>(i - 1);
        file.Add(*drawn[i].node.gameObject, first);
        file.Add(*drawn[i].node.transform, first + 1);
        file.Add(*drawn[i].filter, first + 2);
        file.Add(*drawn[i].renderer, first + 3);
    }
    for (size_t i = 0; i < panes.size(); ++i)
    {
        const int64_t first = panesLocalID + 4 * static_cast<int64_t>(i);
        file.Add(*panes[i].node.gameObject, first);
        file.Add(*panes[i].node.transform, first + 1);
        file.Add(*panes[i].filter, first + 2);
        file.Add(*panes[i].renderer, first + 3);
    }
    file.Add(*stripRoot.gameObject, stripLocalID);
    file.Add(*stripRoot.transform, stripLocalID + 1);
    file.Add(*stripRenderer, stripLocalID + 2);
    file.Add(*stripJoint.gameObject, stripLocalID + 3);
    file.Add(*stripJoint.transform, stripLocalID + 4);
    if (probe != nullptr)
    {
        file.Add(*probeNode.gameObject, probeLocalID);
        file.Add(*probeNode.transform, probeLocalID + 1);
        file.Add(*probe, probeLocalID + 2);
        for (size_t i = 0; i < mirrors.size(); ++i)
        {
            const int64_t first = probeLocalID + 3 + 4 * static_cast<int64_t>(i);
            file.Add(*mirrors[i].node.gameObject, first);
            file.Add(*mirrors[i].node.transform, first + 1);
            file.Add(*mirrors[i].filter, first + 2);
            file.Add(*mirrors[i].renderer, first + 3);
        }
    }
    // Each script type has its own type entry: 0 DemoMover (no serialized fields), 1 DemoSettings,
    // 2 DemoTimer (no serialized fields), 3 DemoVisibility, 4 DemoSpinner, 5 DemoBender.
    const std::pair<Object*, const char*> scriptTypes[] = {{gDemoScript, "DemoMover"},           {gSettingsScript, "DemoSettings"},
                                                           {gTimerScript, "DemoTimer"},           {gVisibilityScript, "DemoVisibility"},
                                                           {gSpinnerScript, "DemoSpinner"},       {gBenderScript, "DemoBender"}};
    for (const auto& type : scriptTypes)
        if (!file.AddScriptType(type.first->GetInstanceID(), type.second))
        {
            std::fprintf(stderr, "the script %s is not declared in the scene file\n", type.second);
            return false;
        }
    file.AddScriptComponent(*script, scriptLocalID, 0);
    DemoSettingsFields fields;
    file.AddScriptComponent(*settings, settingsLocalID, 1, &fields);
    file.AddScriptComponent(*timer, timerLocalID, 2);
    file.AddScriptComponent(*visibility, cubeLocalID + 4, 3);
    DemoSpinnerFields spin;
    spin.degreesPerSecond = gScene.objects[0].spinDegreesPerSecond;
    spin.captureFramerate = gScene.captureFramerate;
    file.AddScriptComponent(*spinner, drawnLocalID, 4, &spin);
    DemoBenderFields bend;
    bend.degreesPerSecond = stripData.bendDegreesPerSecond;
    file.AddScriptComponent(*bender, stripLocalID + 5, 5, &bend);
    if (brokenObjects)
        AddBrokenObjects(file, 2000, g_DemoCube, gSceneMaterials[0]);
    if (IsPhysicsGame() && !AddPhysicsObjects(file, *g_DemoCube, *gSceneMaterials[0]))
        return false;
    if (demolegacynetwork::IsLegacyNetworkGame() && !demolegacynetwork::AddSceneObjects(file))
        return false;
    if (demoqnet::IsQNetGame() && !demoqnet::AddSceneObjects(file))
        return false;
    if (demoprefs::IsPrefsGame() && !demoprefs::AddSceneObjects(file))
        return false;
    if (democluster::IsClusterGame() && !democluster::AddSceneObjects(file))
        return false;
    if (demod3d12::IsD3D12Game() && !demod3d12::AddComputeProbeObject(file))
        return false;
    if (!demovr::AddSceneObjects(file))
        return false;
    if (demolegacyanimation::IsLegacyAnimationGame() && !demolegacyanimation::AddSceneObjects(file, *g_DemoCube, *gSceneMaterials[0]))
        return false;
    if (democontroller::IsControllerPlayableGame() && !democontroller::AddSceneObjects(file))
        return false;
    if (demoanimator::IsAnimatorGame() && !demoanimator::AddSceneObjects(file, *g_DemoCube, *gSceneMaterials[0], *gSceneMeshes[gScene.skinnedObjects[0].mesh], *gSkinnedMaterials[0]))
        return false;
    if (demoanimatorscript::IsAnimatorScriptGame() &&
        !demoanimatorscript::AddSceneObjects(file, *gSceneMeshes[gScene.skinnedObjects[0].mesh], *gSkinnedMaterials[0]))
        return false;
    if (demoaudio::IsAudioGame())
        demoaudio::AddSceneObjects(file, cameraData.position);
    // The particle system and its script (the next script type entry), after every other object's id.
    if (!demoparticles::AddSceneObjects(file, kManagerAssets, demoparticles::kScriptLocalID, next + 500))
        return false;
    if (!demoplayables::AddSceneObjects(file, kManagerAssets, demoplayables::kScriptLocalID, next + 600))
        return false;
    demonavigation::AddDemoNavMesh(file, next + 700);
    return file.WriteFile(folder + "/level0");
}
}  // namespace demogame
