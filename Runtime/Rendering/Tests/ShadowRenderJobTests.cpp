// Shadow maps drawn as render jobs: the worker count follows the graphics-jobs flag, the casters
// are shared out (a point light's faces, another light's records), the light's command buffers run
// at their four events in order (per light type and shadow kind, with and without the screen-space
// collection), the neutral light textures, the forward loop's attenuation lookup and the spot
// lights' cookie fallback are the built-in ones, and particle, trail and line casters draw without
// normal bias.

#include "RecordingGfxDevice.h"
#include "RenderNodeTestSupport.h"
#include "RenderingTestSupport.h"

#include "Foundation/Jobs/JobQueue.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "GfxDevice/GraphicsCaps.h"
#include "Objects/BaseClasses/GameManager.h"
#include "Rendering/GraphicsSettings.h"
#include "Rendering/Lighting/LightData.h"
#include "Rendering/RenderLoops/PerObjectShaderState.h"
#include "Shaders/Tinctor/Shader.h"
#include "Rendering/Lighting/RenderSettings.h"
#include "Rendering/RenderLoops/RenderLights.h"
#include "Rendering/RenderingCommandBuffer.h"
#include "Rendering/Shadows/ShadowMapJob.h"
#include "Rendering/Shadows/ShadowMapRendering.h"
#include "Textures/BuiltinTextures.h"
#include "Textures/RenderTexture.h"
#include "Textures/Texture2D.h"
#include "Textures/TempBufferPool.h"

#include <gtest/gtest.h>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// The recording device, able to make 2D and cube render textures of every format while alive.
class ShadowMapRecordingDevice : public RecordingGfxDevice
{
public:
    bool IsRenderTextureSizeSupported(int width, int height) override { return width <= 4096 && height <= 4096; }
    void IssuePluginEventWithCallback(GfxPluginEventCallback callback, int eventId) override
    {
        RecordingGfxDevice::IssuePluginEventWithCallback(callback, eventId);
        callback(eventId);
    }
};

// The recording device that also keeps the projection its programs would get (the base device's
// conversion for the capabilities' depth range).
class ShadowMapProjectingDevice : public ShadowMapRecordingDevice
{
public:
    void SetProjectionMatrix(const Matrix4x4f& matrix) override
    {
        ShadowMapRecordingDevice::SetProjectionMatrix(matrix);
        GfxDevice::SetProjectionMatrix(matrix);
    }
    void CalculateDeviceProjectionMatrix(Matrix4x4f& matrix, bool usesOpenGLConventions, bool invertY) override
    {
        GfxDevice::CalculateDeviceProjectionMatrix(matrix, usesOpenGLConventions, invertY);
    }
    const Matrix4x4f& GetDeviceProjectionMatrix() override { return GfxDevice::GetDeviceProjectionMatrix(); }
};

template <class Device>
struct ShadowJobDeviceScopeOf
{
    Device device;
    GraphicsCapabilities saved = GetGraphicsCapabilities();
    ShadowJobDeviceScopeOf()
    {
        SetGfxDeviceForCurrentThread(&device);
        GraphicsCapabilities& caps = GetGraphicsCapabilities();
        caps.hasRenderToTexture = true;
        caps.hasRenderToCubemap = true;
        for (bool& supported : caps.supportsRenderTextureFormat)
            supported = true;
        caps.maxRenderTextureSize = std::max(caps.maxRenderTextureSize, 4096);
    }
    ~ShadowJobDeviceScopeOf()
    {
        GetGraphicsCapabilities() = saved;
        SetGfxDeviceForCurrentThread(nullptr);
    }
};
using ShadowJobDeviceScope = ShadowJobDeviceScopeOf<ShadowMapRecordingDevice>;

// The global pass context (made when missing) with its graphics-jobs flag set while alive.
struct GlobalPassContextScope
{
    bool made = false;
    uint8_t saved = 0;
    explicit GlobalPassContextScope(bool graphicsJobs)
    {
        made = GetGlobalPassContextPtr() == nullptr;
        if (made)
            CreateGlobalPassContext();
        saved = GetGlobalPassContextPtr()->jobifiedRendering;
        GetGlobalPassContextPtr()->jobifiedRendering = graphicsJobs ? 1 : 0;
    }
    ~GlobalPassContextScope()
    {
        GetGlobalPassContextPtr()->jobifiedRendering = saved;
        if (made)
            DestroyGlobalPassContext();
    }
};

ShadowMapJob* NewJob(LightData& light, int type, int casters)
{
    ShadowCullData camera;
    std::memset(static_cast<void*>(&camera), 0, sizeof(camera));
    const MinMaxAABB receivers(Vector3f(-1, -1, -1), Vector3f(1, 1, 1));
    ShadowMapJob* job = QORVA_NEW(ShadowMapJob, kMemTempJobAlloc)(light, receivers, camera, ShadowQualityValues());
    job->lightType = type;
    job->casters.resize_initialized((size_t)casters, ShadowCasterRecord{});
    for (int i = 0; i < casters; ++i)
        job->casters[(size_t)i].nodeIndex = (uint32_t)i;
    job->width = job->height = 16;
    job->cube = type == kLightPoint;
    job->format = 0;
    job->range = 5.0f;
    job->cascadeCount = 1;
    job->columns = job->rows = 1;
    job->tileWidth = job->tileHeight = 16;
    return job;
}

std::vector<int> gEvents;
void NoteEvent(int id) { gEvents.push_back(id); }
}  // namespace

TEST(ShadowRenderJobs, TheWorkerCountFollowsTheGraphicsJobsFlag)
{
    const bool ownJobs = !JobSystemExists();
    if (ownJobs)
        CreateJobSystem("Shadow Jobs", "Shadow Worker", 6);
    const int workers = (int)GetJobQueueThreadCount();
    LightData* light = new LightData();
    ShadowMapJob* job = NewJob(*light, kLightPoint, 800);
    {
        GlobalPassContextScope off(false);
        EXPECT_EQ(1, ShadowRenderWorkerCount());
        EXPECT_EQ(1, CalculateShadowRenderJobCount(*job, ShadowRenderWorkerCount()));
    }
    {
        GlobalPassContextScope on(true);
        EXPECT_EQ(workers, ShadowRenderWorkerCount());
        if (workers == 6)
        {
            EXPECT_EQ(6, CalculateShadowRenderJobCount(*job, ShadowRenderWorkerCount())) << "a point light, 800 casters, 6 workers";
        }
    }
    job->Release();
    light->Release();
    if (ownJobs)
        DestroyJobSystem();
}

TEST(ShadowRenderJobs, PointLightsShareFacesOtherLightsShareCasters)
{
    struct Case
    {
        int type, casters, jobs;
        std::vector<std::pair<int, int>> faces;  // point lights: [first, end) per job
        std::vector<size_t> shares;              // others: records per job
    };
    const Case cases[] = {
        {kLightPoint, 800, 6, {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}}, {}},
        {kLightPoint, 400, 3, {{0, 2}, {2, 4}, {4, 6}}, {}},
        {kLightPoint, 300, 2, {{0, 3}, {3, 6}}, {}},
        {kLightPoint, 10, 1, {{0, 6}}, {}},
        {kLightSpot, 300, 3, {}, {100, 100, 100}},
        {kLightDirectional, 1001, 4, {}, {250, 250, 250, 251}},
        {kLightSpot, 5, 1, {}, {5}},
    };
    LightData* light = new LightData();
    ShaderPassContext context(kMemTempJobAlloc);
    for (const Case& c : cases)
    {
        ShadowMapJob* job = NewJob(*light, c.type, c.casters);
        std::vector<ShadowRenderJob*> jobs((size_t)c.jobs, nullptr);
        CreateShadowRenderJobs(jobs.data(), c.jobs, *job, context, nullptr, false);
        uint32_t next = 0;
        for (int i = 0; i < c.jobs; ++i)
        {
            const ShadowRenderJob& work = *jobs[(size_t)i];
            EXPECT_EQ(job, work.job);
            if (c.type == kLightPoint)
            {
                EXPECT_EQ(c.faces[(size_t)i], std::make_pair(work.firstFace, work.endFace)) << c.casters << " job " << i;
                EXPECT_EQ((size_t)c.casters, work.casters.size()) << "every point-light job has every caster";
            }
            else
            {
                ASSERT_EQ(c.shares[(size_t)i], work.casters.size()) << c.type << " job " << i;
                for (const ShadowCasterRecord& record : work.casters)
                    EXPECT_EQ(next++, record.nodeIndex) << "contiguous shares in order";
            }
        }
        if (c.type != kLightPoint)
        {
            EXPECT_EQ((uint32_t)c.casters, next);
        }
        for (ShadowRenderJob* work : jobs)
            QORVA_DELETE(work, kMemGfxDevice);
        job->Release();
    }
    light->Release();
}

// A spot light's casters: a material whose shader casts from its active sub-shader, one whose active
// sub-shader has no caster pass but whose shader has one in another sub-shader (the fallback caster
// pass), one without any caster pass and one whose sub-shader says it casts no shadows: the first two
// are collected, each with the pass the drawing finds again.
TEST(ShadowRenderJobs, CastersIncludeMaterialsWithOnlyAFallbackCasterPass)
{
#define CASTER_TEST_PASS(mode)                                                                                          \
    "Pass { Tags { \"LightMode\" = \"" mode "\" } Program \"vp\" { SubProgram \"glcore \" { \"vertex\" } } Program \"fp\" { " \
    "SubProgram \"glcore \" { \"fragment\" } } } "
    FakeMaterialSystem materials;
    Shader* shaders[4] = {NewObject<Shader>(), NewObject<Shader>(), NewObject<Shader>(), NewObject<Shader>()};
    shaders[0]->SetScript(QorvaStr("Shader \"Test/OwnCaster\" { SubShader { " CASTER_TEST_PASS("ForwardBase") CASTER_TEST_PASS("ShadowCaster") "} }"));
    shaders[1]->SetScript(QorvaStr("Shader \"Test/FallbackCaster\" { SubShader { " CASTER_TEST_PASS("ForwardBase") "} SubShader { " CASTER_TEST_PASS(
        "ShadowCaster") "} }"));
    shaders[2]->SetScript(QorvaStr("Shader \"Test/NoCaster\" { SubShader { " CASTER_TEST_PASS("ForwardBase") "} }"));
    shaders[3]->SetScript(QorvaStr("Shader \"Test/NoShadows\" { SubShader { Tags { \"ForceNoShadowCasting\" = \"True\" } " CASTER_TEST_PASS(
        "ShadowCaster") "} }"));
#undef CASTER_TEST_PASS
    for (Shader* shader : shaders)
        ASSERT_NE(shader->GetRuntimeShader(), nullptr);
    ASSERT_EQ(shaders[1]->GetRuntimeShader()->activeSubShader, 0);
    LightData* light = new LightData();
    ShadowMapJob* job = NewJob(*light, kLightSpot, 0);
    RenderNodeMaterial nodeMaterials[4] = {};
    job->nodes.Resize(4);
    std::memset(static_cast<void*>(job->nodes.GetNodes()), 0, sizeof(RenderNode) * 4);
    for (int i = 0; i < 4; ++i)
    {
        RenderNode& node = job->nodes.GetNode((uint32_t)i);
        node.rendererData.m_TransformInfo.worldAABB = AABB(Vector3f((float)i, 0, 0), Vector3f(0.5f, 0.5f, 0.5f));
        node.materialCount = 1;
        node.materials = &nodeMaterials[i];
        nodeMaterials[i].sharedMaterialData = AsShared(materials.Add(200 + i, -1, shaders[i]));
        nodeMaterials[i].customRenderQueue = -1;
    }
    job->nodes.SetNodeCounts(4, 0);
    job->CollectCasters();
    ASSERT_EQ(job->casters.size(), 2u);
    EXPECT_EQ(job->casters[0].nodeIndex, 0u);
    EXPECT_EQ(job->casters[1].nodeIndex, 1u) << "the fallback caster pass makes a caster";
    ASSERT_EQ(job->draws.size(), 2u);
    EXPECT_EQ(job->draws[1].subShaderIndex, 0) << "the active sub-shader, drawn with the shader's fallback pass";
    int pass = -1;
    EXPECT_EQ(shaders[1]->GetShadowCasterPass(job->draws[1].subShaderIndex, &pass), shaders[1]->GetRuntimeShader()->subShaders[1]->passes[0]);
    EXPECT_EQ(pass, 0);
    job->nodes.Resize(0);
    job->nodes.SetNodeCounts(0, 0);
    job->Release();
    light->Release();
    for (Shader* shader : shaders)
        DestroySingleObject(shader);
}

// Events 0 and 1 around every light's map (0 after the map's clear, before the casters; 1 on each
// render job's context after its casters, then its global state once more on the caller's); the
// screen-space collection of the same map adds 2 and 3.
TEST(ShadowRenderJobs, TheLightsCommandBuffersRunAtTheirEvents)
{
    ShadowJobDeviceScope scope;
    struct Case
    {
        const char* name;
        int type;
    };
    const Case cases[] = {{"spot", kLightSpot}, {"point", kLightPoint}, {"directional", kLightDirectional}};
    for (const Case& c : cases)
        for (int shadowType : {1, 2})  // hard and soft shadows
        {
            const std::string name = std::string(c.name) + (shadowType == 1 ? ", hard" : ", soft");
            LightData* light = new LightData();
            RenderingCommandBuffer* buffers[kRenderLightEventCount];
            for (int e = 0; e < kRenderLightEventCount; ++e)
            {
                buffers[e] = new RenderingCommandBuffer();
                buffers[e]->AddIssuePluginEvent(NoteEvent, e);
                light->GetCommandBuffers().Add(e, buffers[e]);
            }
            ShadowMapJob* job = NewJob(*light, c.type, 0);
            job->shadowType = shadowType;
            gEvents.clear();
            scope.device.ClearCalls();
            RenderTexture* map = RenderShadowMap(*job, GetDefaultPassContext());
            ASSERT_NE(nullptr, map) << name;
            EXPECT_EQ((std::vector<int>{0, 1}), gEvents) << name;
            // The light's map is cleared before its event 0 runs (a point light clears its faces in the jobs).
            const std::vector<RecordedGfxCall> calls = scope.device.Calls();
            int clears = 0;
            for (const RecordedGfxCall& call : calls)
                clears += call.op == kGfxOp_Clear ? 1 : 0;
            EXPECT_EQ(c.type == kLightPoint ? 6 : 1, clears) << name;
            GetTempBufferPool().ReleaseTempBuffer(map);
            job->Release();
            for (RenderingCommandBuffer* buffer : buffers)
                buffer->Release();
            light->GetCommandBuffers().CleanupAll();
            light->Release();
        }
    ForgetPendingShadowMapLight();
}

TEST(LightTextures, NeutralGlobalsAndTheForwardAttenuationLookup)
{
    ShadowJobDeviceScope scope;
    GlobalPassContextScope global(false);
    CreateBuiltinTextures();
    ASSERT_NE(nullptr, GetBuiltinAttenuationTexture());
    ASSERT_NE(nullptr, GetBuiltinWhiteTexture());
    RenderSettings* settings = NewObject<RenderSettings>();
    settings->Reset();
    settings->UpdateGlobalState();
    const ShaderPropertySheet& sheet = GetGlobalPassContextPtr()->properties;
    struct Case
    {
        const char* name;
        const Texture2D* texture;
    };
    const Case cases[] = {{"_LightTextureB0", GetBuiltinAttenuationTexture()},
                          {"_LightTexture0", GetBuiltinWhiteTexture()},
                          {"_ShadowMapTexture", GetBuiltinWhiteTexture()}};
    for (const Case& c : cases)
    {
        const TexturePropertySlot* slot = sheet.FindTexture(Tinctor::FastPropertyName(c.name).index);
        ASSERT_NE(nullptr, slot) << c.name;
        EXPECT_EQ(c.texture->GetTextureID(), slot->textureID) << c.name;
    }
    const LightTextureBinding attenuation = GetRenderLightingFunctions().getAttenuationTexture();
    EXPECT_EQ(GetBuiltinAttenuationTexture()->GetTextureID(), attenuation.textureID);
    EXPECT_EQ(kTexDim2D, attenuation.dimension);
    // Without a default spot cookie in the scene's settings a spot light reads the white texture
    // (not whatever an earlier light's pass left bound).
    const LightTextureBinding spotCookie = GetRenderLightingFunctions().getDefaultSpotCookie();
    EXPECT_EQ(GetBuiltinWhiteTexture()->GetTextureID(), spotCookie.textureID);
    EXPECT_EQ(kTexDim2D, spotCookie.dimension);
    DestroySingleObject(settings);
}

// A directional light's map collected into the screen-space texture: its events 2 and 3 run around
// the collection, after 0 and 1; a map the collection did not see made gets no light events.
TEST(ShadowRenderJobs, TheScreenSpaceCollectionRunsEventsTwoAndThree)
{
    ShadowJobDeviceScope scope;
    GraphicsSettings* graphics = NewObject<GraphicsSettings>();
    graphics->Reset();
    Shader* collect = NewObject<Shader>();
    collect->SetScript(QorvaStr("Shader \"Test/CollectShadows\" { SubShader { Pass { Program \"vp\" { SubProgram \"glcore \" { \"vertex\" } } "
                                "Program \"fp\" { SubProgram \"glcore \" { \"fragment\" } } } } }"));
    graphics->SetCustomShader(kBuiltinShaderScreenSpaceShadows, collect);
    Object* previous = GetManagerFromContext(kGraphicsSettings);
    SetManagerInContext(kGraphicsSettings, graphics);
    ASSERT_NE(nullptr, GetScreenSpaceShadowsMaterial());
    Camera& camera = NewCamera();

    LightData* light = new LightData();
    RenderingCommandBuffer* buffers[kRenderLightEventCount];
    for (int e = 0; e < kRenderLightEventCount; ++e)
    {
        buffers[e] = new RenderingCommandBuffer();
        buffers[e]->AddIssuePluginEvent(NoteEvent, e);
        light->GetCommandBuffers().Add(e, buffers[e]);
    }
    ShadowMapJob* job = NewJob(*light, kLightDirectional, 0);
    ShaderPassContext context(kMemTempAlloc);
    gEvents.clear();
    RenderTexture* map = RenderShadowMap(*job, context);
    ASSERT_NE(nullptr, map);
    RenderTexture* screen = RenderScreenSpaceShadowMap(camera, 1, map, 1, context, false);
    ASSERT_NE(nullptr, screen);
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3}), gEvents);
    GetTempBufferPool().ReleaseTempBuffer(screen);

    // A map of the pool that no light's render made: the collection runs no light's buffers.
    gEvents.clear();
    RenderTexture* other = GetTempBufferPool().GetTempBuffer(16, 16, kDepthFormat16, (RenderTextureFormat)0, 0, 1, 0, 1);
    ASSERT_NE(nullptr, other);
    screen = RenderScreenSpaceShadowMap(camera, 1, other, 1, context, false);
    EXPECT_TRUE(gEvents.empty());
    if (screen != nullptr)
        GetTempBufferPool().ReleaseTempBuffer(screen);
    ForgetPendingShadowMapLight();

    job->Release();
    for (RenderingCommandBuffer* buffer : buffers)
        buffer->Release();
    light->GetCommandBuffers().CleanupAll();
    light->Release();
    DestroyCamera(camera);
    SetManagerInContext(kGraphicsSettings, previous);
    DestroySingleObject(graphics);
    DestroySingleObject(collect);
}

namespace
{
uint32_t HashByTestTable(const SharedMaterialData& data)
{
    // Materials 10 and 11 cast alike; 12 differently (only the low 23 bits count).
    const int id = AsBlock(&data).instanceID;
    return id == 12 ? 0x00ABCDEFu : 0xFF123456u;
}
}  // namespace

// The casters' sort keys lead with the material's shadow caster hash (not its instance id): two
// materials that cast alike share the top bits and sort by mesh and depth below them; without the
// material system's hash the identity stands in.
TEST(ShadowRenderJobs, SortKeysLeadWithTheShadowCasterHash)
{
    FakeMaterialSystem materials;
    LightData* light = new LightData();
    ShadowMapJob* job = NewJob(*light, kLightSpot, 3);
    std::memset(static_cast<void*>(&job->camera.shadowCullWorldToClip), 0, sizeof(Matrix4x4f));
    job->camera.shadowCullWorldToClip = Matrix4x4f(Matrix4x4f::kIdentity);
    job->nodes.Resize(3);
    const AABB bounds[3] = {AABB(Vector3f(0, 0, 0.5f), Vector3f(1, 1, 1)), AABB(Vector3f(0, 0, 0.25f), Vector3f(1, 1, 1)),
                            AABB(Vector3f(0, 0, 0.75f), Vector3f(1, 1, 1))};
    const uint32_t meshes[3] = {7, 7, 9};
    FakeMaterialBlock* blocks[3] = {&materials.Add(10), &materials.Add(11), &materials.Add(12)};
    for (uint32_t i = 0; i < 3; ++i)
    {
        RenderNode& node = job->nodes.GetNode(i);
        std::memset(static_cast<void*>(&node), 0, sizeof(RenderNode));
        node.meshID = meshes[i];
        job->casters[i].bounds = &bounds[i];
        job->casters[i].visibilityMask = 1;
        job->casters[i].firstDraw = i;
        job->casters[i].endDraw = i + 1;
        job->draws.push_back(ShadowCasterDraw{0, 0, nullptr, AsShared(*blocks[i])});
    }
    RenderMaterialFunctions withHash = GetRenderMaterialFunctions();
    withHash.getShadowCasterHash = HashByTestTable;
    SetRenderMaterialFunctions(withHash);
    dynamic_array<ShadowCasterSortEntry> entries(kMemTempAlloc);
    BuildShadowCasterSortKeys(*job, job->casters, 0, entries);
    ASSERT_EQ(3u, entries.size());
    // Hash 0x123456 (materials 10 and 11, mesh 7, nearer first), then 0x2BCDEF (material 12).
    EXPECT_EQ((std::vector<uint32_t>{1, 0, 2}), (std::vector<uint32_t>{entries[0].caster, entries[1].caster, entries[2].caster}));
    EXPECT_EQ(0x123456u, entries[0].key >> 41);
    EXPECT_EQ(0x123456u, entries[1].key >> 41);
    EXPECT_EQ(0x2BCDEFu, entries[2].key >> 41);
    EXPECT_EQ(7u, (entries[0].key >> 23) & 0xFFFFu);
    EXPECT_EQ(uint64_t(0.25f * 16383.0f), entries[0].key & 0x7FFFu);

    withHash.getShadowCasterHash = nullptr;
    SetRenderMaterialFunctions(withHash);
    BuildShadowCasterSortKeys(*job, job->casters, 0, entries);
    ASSERT_EQ(3u, entries.size());
    for (const ShadowCasterSortEntry& entry : entries)
    {
        const uint32_t id = (uint32_t)AsBlock(job->draws[entry.draw].material).instanceID;
        EXPECT_EQ((uint64_t)((id * 2654435761u) & 0x7FFFFFu), entry.key >> 41);
    }
    job->nodes.Resize(0);
    job->Release();
    light->Release();
}

namespace
{
// A shader whose one pass is a shadow caster.
Shader* NewCasterShader()
{
    Shader* shader = NewObject<Shader>();
    shader->SetScript(QorvaStr("Shader \"Test/Caster\" { SubShader { Pass { Tags { \"LightMode\" = \"ShadowCaster\" } "
                               "Program \"vp\" { SubProgram \"glcore \" { \"vertex\" } } Program \"fp\" { SubProgram \"glcore \" { \"fragment\" } } } } }"));
    return shader;
}

// Each caster draw's constant bias: "qorva_LightShadowBias".x on the device as the node draws.
std::vector<float> gCasterBias;
void RecordCasterBias(const RenderNodeQueue&, uint32_t, const ChannelAssigns*, int)
{
    gCasterBias.push_back(GetGfxDevice()->GetBuiltinParamValues().GetVectorParam(BuiltinVectorIndex("qorva_LightShadowBias"))[0]);
}
}  // namespace

// A directional cascade's constant bias is -bias times element (2,2) of the projection the device's
// programs get: on a device whose clip depth runs -1..1 that of the cascade's projection (glm's
// orthographic one), on one whose clip depth runs 0..1 half of it (glm's zero-to-one orthographic
// one). Either way the caster's depth in the depth buffer moves by the same amount: half the clip
// offset over -1..1, all of it over 0..1.
TEST(ShadowRenderJobs, TheDirectionalBiasFollowsTheDevicesDepthRange)
{
    const float nearPlane = 0.5f, farPlane = 13.1f, bias = 0.05f;
    const glm::mat4 minusOneToOne = glm::orthoRH_NO(-2.0f, 2.0f, -2.0f, 2.0f, nearPlane, farPlane);
    const glm::mat4 zeroToOne = glm::orthoRH_ZO(-2.0f, 2.0f, -2.0f, 2.0f, nearPlane, farPlane);
    struct Case
    {
        bool openGLConventions;
        float expected;       // clip-space offset per unit w
        float depthMovement;  // what that moves the depth-buffer value by
    };
    const Case cases[] = {{true, -bias * minusOneToOne[2][2], -bias * minusOneToOne[2][2] * 0.5f},
                          {false, -bias * zeroToOne[2][2], -bias * zeroToOne[2][2]}};
    for (const Case& c : cases)
    {
        ShadowJobDeviceScopeOf<ShadowMapProjectingDevice> scope;
        GetGraphicsCapabilities().usesOpenGLTextureCoords = c.openGLConventions;
        FakeMaterialSystem materials;
        ChannelAssigns channels;
        materials.passChannels = &channels;
        Shader* shader = NewCasterShader();
        ASSERT_NE(nullptr, shader->GetRuntimeShader());
        LightData* light = new LightData();
        ShadowMapJob* job = NewJob(*light, kLightDirectional, 1);
        job->shadowType = 1;
        job->bias = bias;
        ShadowCascadeInfo& cascade = job->cascades[0];
        std::memset(static_cast<void*>(&cascade), 0, sizeof(cascade));
        cascade.valid = true;
        cascade.worldToLightView = Matrix4x4f(Matrix4x4f::kIdentity);
        std::memcpy(cascade.projection.GetPtr(), &minusOneToOne[0][0], sizeof(float) * 16);
        cascade.texelSizeX = cascade.texelSizeY = 0.1f;
        std::memset(static_cast<void*>(&job->camera.shadowCullWorldToClip), 0, sizeof(Matrix4x4f));
        job->nodes.Resize(1);
        const AABB bounds(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
        FakeMaterialBlock& block = materials.Add(20, -1, shader);
        RenderNode& node = job->nodes.GetNode(0);
        std::memset(static_cast<void*>(&node), 0, sizeof(RenderNode));
        node.rendererData.m_Flags = (uint32_t)kRendererMesh;
        node.meshID = 1;
        node.drawSingle = RecordCasterBias;
        job->casters[0].bounds = &bounds;
        job->casters[0].visibilityMask = 1;
        job->casters[0].firstDraw = 0;
        job->casters[0].endDraw = 1;
        job->draws.push_back(ShadowCasterDraw{0, 0, shader, AsShared(block)});
        gCasterBias.clear();
        RenderTexture* map = RenderShadowMap(*job, GetDefaultPassContext());
        ASSERT_NE(nullptr, map);
        ASSERT_EQ(1u, gCasterBias.size());
        EXPECT_FLOAT_EQ(c.expected, gCasterBias[0]) << "OpenGL conventions " << c.openGLConventions;
        EXPECT_FLOAT_EQ(c.depthMovement, gCasterBias[0] * (c.openGLConventions ? 0.5f : 1.0f));
        EXPECT_FLOAT_EQ(cases[0].depthMovement, c.depthMovement);
        GetTempBufferPool().ReleaseTempBuffer(map);
        ForgetPendingShadowMapLight();
        job->nodes.Resize(0);
        job->Release();
        light->Release();
        DestroySingleObject(shader);
    }
}

namespace
{
// Each caster draw's normal bias: "qorva_LightShadowBias".z on the device as the node draws.
std::vector<std::pair<uint32_t, float>> gCasterNormalBias;
void RecordCasterNormalBias(const RenderNodeQueue&, uint32_t nodeIndex, const ChannelAssigns*, int)
{
    const float* bias = GetGfxDevice()->GetBuiltinParamValues().GetVectorParam(BuiltinVectorIndex("qorva_LightShadowBias"));
    gCasterNormalBias.push_back({nodeIndex, bias[2]});
}
}  // namespace

// A directional light's casters in one cascade, their types interleaved: particles, trails, lines
// and particle systems (renderer types 4 to 7) draw without normal bias, every other type with the
// light's normal bias times the cascade's larger texel size; the cascade's bias stands again after
// the casters.
TEST(ShadowRenderJobs, ParticleTrailAndLineCastersDrawWithoutNormalBias)
{
    ShadowJobDeviceScope scope;
    FakeMaterialSystem materials;
    ChannelAssigns channels;
    materials.passChannels = &channels;
    Shader* shader = NewCasterShader();
    ASSERT_NE(nullptr, shader->GetRuntimeShader());
    ASSERT_LE(0, shader->GetRuntimeShader()->subShaders[0]->shadowCasterPass);

    struct Case
    {
        RendererType type;
        bool normalBias;
    };
    const Case cases[] = {{kRendererMesh, true},         {kRendererLegacyParticle, false}, {kRendererSkinnedMesh, true},
                          {kRendererTrail, false},       {kRendererSprite, true},          {kRendererLine, false},
                          {kRendererParticleSystem, false}, {kRendererBillboard, true},    {kRendererIntermediate, true},
                          {kRendererUnknown, true}};
    const uint32_t count = (uint32_t)(sizeof(cases) / sizeof(cases[0]));
    LightData* light = new LightData();
    ShadowMapJob* job = NewJob(*light, kLightDirectional, (int)count);
    job->shadowType = 1;
    job->bias = 0.05f;
    job->normalBias = 0.5f;
    ShadowCascadeInfo& cascade = job->cascades[0];
    std::memset(static_cast<void*>(&cascade), 0, sizeof(cascade));
    cascade.valid = true;
    cascade.worldToLightView = cascade.projection = Matrix4x4f(Matrix4x4f::kIdentity);
    cascade.texelSizeX = 0.1f;
    cascade.texelSizeY = 0.2f;
    const float expected = 0.5f * 0.2f;
    std::memset(static_cast<void*>(&job->camera.shadowCullWorldToClip), 0, sizeof(Matrix4x4f));
    job->nodes.Resize(count);
    const AABB bounds(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    FakeMaterialBlock& block = materials.Add(20, -1, shader);
    for (uint32_t i = 0; i < count; ++i)
    {
        RenderNode& node = job->nodes.GetNode(i);
        std::memset(static_cast<void*>(&node), 0, sizeof(RenderNode));
        node.rendererData.m_Flags = (uint32_t)cases[i].type;
        node.meshID = i + 1;  // one material: the casters sort by mesh, in the table's order
        node.drawSingle = RecordCasterNormalBias;
        job->casters[i].bounds = &bounds;
        job->casters[i].visibilityMask = 1;
        job->casters[i].firstDraw = i;
        job->casters[i].endDraw = i + 1;
        job->draws.push_back(ShadowCasterDraw{0, 0, shader, AsShared(block)});
    }
    gCasterNormalBias.clear();
    RenderTexture* map = RenderShadowMap(*job, GetDefaultPassContext());
    ASSERT_NE(nullptr, map);
    ASSERT_EQ((size_t)count, gCasterNormalBias.size());
    for (uint32_t i = 0; i < count; ++i)
    {
        EXPECT_EQ(i, gCasterNormalBias[i].first);
        EXPECT_FLOAT_EQ(cases[i].normalBias ? expected : 0.0f, gCasterNormalBias[i].second) << "renderer type " << cases[i].type;
    }
    const float* after = scope.device.GetBuiltinParamValues().GetVectorParam(BuiltinVectorIndex("qorva_LightShadowBias"));
    EXPECT_FLOAT_EQ(expected, after[2]);
    EXPECT_FLOAT_EQ(-0.05f, after[0]);
    GetTempBufferPool().ReleaseTempBuffer(map);
    ForgetPendingShadowMapLight();
    job->nodes.Resize(0);
    job->Release();
    light->Release();
    DestroySingleObject(shader);
}
