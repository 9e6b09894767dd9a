#include "Objects/Startup/DeferredStaticRequests.h"

#include "Foundation/Log/Log.h"

namespace
{
// Plain zero-initialised storage: static initialisers of any unit may record before this unit's
// own initialisers run.
struct PendingPropertyName
{
    int* index;
    const char* name;
};
PendingPropertyName gPendingNames[kMaxPendingPropertyNames];
uint32_t gPendingNameCount;

VertexFormatRequest* gVertexFormatRequests[kMaxVertexFormatRequests];
uint32_t gVertexFormatRequestCount;
VertexFormatResolveFunction gVertexFormatResolver;

const char* const kEngineNames[kEngineStaticPropertyNameRequestCount] = {
    // In order of first appearance.
    "_CameraDepthTexture", "_CameraDepthNormalsTexture", "_LastCameraDepthTexture", "_LastCameraDepthNormalsTexture",
    "_Reflection", "_MainTex", "_Texel", "_Level", "_Scale", "_Radius", "_TexA", "_TexB", "_value", "_FlareTexture",
    "_CameraDepthTexture_ST", "_CameraDepthNormalsTexture_ST", "_LastCameraDepthTexture_ST",
    "_LastCameraDepthNormalsTexture_ST", "qorva_Lightmap_HDR", "qorva_DynamicLightmap_HDR", "_LightTextureB0",
    "_LightTexture0", "_ShadowMapTexture", "_HaloFalloff", "_LightPos", "_LightDir", "_LightColor", "_LightAsQuad",
    "_LightBuffer", "_StencilNonBackground", "_CameraNormalsTexture", "_LastCameraNormalsTexture",
    "_CameraReflectionsTexture", "_CameraGBufferTexture0", "_CameraGBufferTexture1", "_CameraGBufferTexture2",
    "_CameraGBufferTexture3", "_SrcBlend", "_DstBlend", "_HasLastPositionData", "_PreviousM", "_PreviousVP",
    "_NonJitteredVP", "_MotionVectorDepthBias", "_CameraMotionVectorsTexture", "_GrabTexture", "_ST_WindVector",
    "_ST_WindGlobal", "_ST_WindBranch", "_ST_WindBranchTwitch", "_ST_WindBranchWhip", "_ST_WindBranchAnchor",
    "_ST_WindBranchAdherences", "_ST_WindTurbulences", "_ST_WindLeaf1Ripple", "_ST_WindLeaf1Tumble",
    "_ST_WindLeaf1Twitch", "_ST_WindLeaf2Ripple", "_ST_WindLeaf2Tumble", "_ST_WindLeaf2Twitch",
    "_ST_WindFrondRipple", "_ST_WindAnimation", "_WindEnabled", "_AlphaTex", "_AlphaSplitEnabled",
    "_MainTex_TexelSize", "qorva_BillboardTangent", "qorva_BillboardNormal", "qorva_BillboardCameraParams",
    "qorva_BillboardInfo", "qorva_BillboardSize", "qorva_BillboardImageTexCoords", "_EmissionColor",
    "QorvaDrawCallInfo", "qorva_BaseInstanceID", "qorva_ObjectToWorldArray", "qorva_WorldToObjectArray",
    "QorvaStereoGlobals", "QorvaStereoGlobals_LeftRight", "QorvaStereoEyeIndex", "QorvaEyeIndex_Left",
    "QorvaEyeIndex_Right", "qorva_OneOverOutputBoost", "qorva_MaxOutputValue", "qorva_UseLinearSpace", "_Cutoff",
    "_maxDistanceSqr", "_CameraPosition", "_WaveAndDistance", "_WavingTint", "_CameraRight", "_CameraUp", "_Control",
    "_SpecColor", "_Shininess", "_Smoothness", "_SpecularTex", "_MetallicTex", "_Splat0", "_Splat1", "_Splat2",
    "_Splat3", "_Normal0", "_Normal1", "_Normal2", "_Normal3", "_Specular0", "_Specular1", "_Specular2", "_Specular3",
    "_Metallic0", "_Metallic1", "_Metallic2", "_Metallic3", "_Smoothness0", "_Smoothness1", "_Smoothness2",
    "_Smoothness3", "_Wind", "_WindQuality", "_TerrainTreeLightDirections", "_TerrainTreeLightColors",
    "_TreeBillboardCameraRight", "_TreeBillboardCameraUp", "_TreeBillboardCameraFront", "_TreeBillboardCameraPos",
    "_TreeBillboardDistances", "_TextureSampleAdd", "_UseClipRect", "_ClipRect",
    // The repeated requests of names that several units use.
    "_MainTex", "_MainTex", "_MainTex", "_MainTex", "_MainTex", "_MainTex", "_MainTex", "_MainTex", "_MainTex",
    "_LightTexture0", "_LightTexture0", "_LightTexture0", "_LightTexture0",
    "_ShadowMapTexture", "_ShadowMapTexture", "_ShadowMapTexture", "_ShadowMapTexture",
    "_LightPos", "_LightPos", "_LightDir", "_LightDir", "_LightColor", "_LightColor", "_LightAsQuad", "_LightAsQuad",
    "_CameraDepthTexture", "_LastCameraDepthTexture", "qorva_Lightmap_HDR", "qorva_DynamicLightmap_HDR",
    "_LightBuffer", "_WindEnabled", "_AlphaTex", "_MainTex_TexelSize", "QorvaDrawCallInfo", "_WindQuality"};

const uint32_t kEngineVertexFormatMasks[kEngineStaticVertexFormatCount] = {13, 13, 13, 13, 159, 2, 13,
                                                                            15, 141, 143, 13, 143, 15, 13};

// The engine's variables: -1 until interned; recorded by the initialiser below.
int gEngineNames[kEngineStaticPropertyNameRequestCount];
VertexFormatRequest gEngineVertexFormats[kEngineStaticVertexFormatCount];

struct RecordEngineRequests
{
    RecordEngineRequests()
    {
        for (int i = 0; i < kEngineStaticPropertyNameRequestCount; ++i)
        {
            gEngineNames[i] = -1;
            RecordPendingPropertyName(&gEngineNames[i], kEngineNames[i]);
        }
        for (int i = 0; i < kEngineStaticVertexFormatCount; ++i)
            RegisterVertexFormatRequest(gEngineVertexFormats[i], kEngineVertexFormatMasks[i]);
    }
} gRecordEngineRequests;
}  // namespace

bool RecordPendingPropertyName(int* index, const char* name)
{
    if (gPendingNameCount >= (uint32_t)kMaxPendingPropertyNames)
    {
        ErrorString("Too many shader property names requested before the name table exists.");
        return false;
    }
    gPendingNames[gPendingNameCount++] = PendingPropertyName{index, name};
    return true;
}

uint32_t GetPendingPropertyNameCount() { return gPendingNameCount; }

void CompletePendingPropertyNames(PropertyNameInternFunction intern)
{
    // Entries are taken from the front; an intern function that records again appends behind.
    for (uint32_t i = 0; i < gPendingNameCount; ++i)
        intern(gPendingNames[i].index, gPendingNames[i].name);
    gPendingNameCount = 0;
}

const char* GetEngineStaticPropertyNameText(int request) { return kEngineNames[request]; }
const int& GetEngineStaticPropertyName(int request) { return gEngineNames[request]; }

bool RegisterVertexFormatRequest(VertexFormatRequest& request, uint32_t channelMask)
{
    request.channelMask = channelMask;
    request.format = nullptr;
    if (gVertexFormatRequestCount >= (uint32_t)kMaxVertexFormatRequests)
    {
        ErrorString("Too many static vertex format requests.");
        return false;
    }
    gVertexFormatRequests[gVertexFormatRequestCount++] = &request;
    return true;
}

uint32_t GetVertexFormatRequestCount() { return gVertexFormatRequestCount; }

void SetVertexFormatResolver(VertexFormatResolveFunction resolve) { gVertexFormatResolver = resolve; }

void ResolveStaticVertexFormats()
{
    if (gVertexFormatResolver == nullptr)
        return;
    for (uint32_t i = 0; i < gVertexFormatRequestCount; ++i)
        gVertexFormatRequests[i]->format = gVertexFormatResolver(gVertexFormatRequests[i]->channelMask);
}

const VertexFormatRequest& GetEngineStaticVertexFormat(int request) { return gEngineVertexFormats[request]; }
