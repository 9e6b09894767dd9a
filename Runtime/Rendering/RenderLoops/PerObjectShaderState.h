#pragma once
// The built-in shader values that belong to the object being drawn: lightmap textures, keywords
// and scale-offsets, spherical-harmonics probe lighting, probe proxy volumes, reflection probes,
// LOD cross-fade values and the mirrored-transform sign. Small trackers send a value only when it
// changes; every change first flushes the batcher's pending nodes (nodes that need different
// values never share a batch) and is written both into the device's built-in block and, as a
// per-draw entry, into the batcher's pending property sheet.

#include "Math/Matrix4x4.h"
#include "Math/SphericalHarmonicsL2.h"
#include "Math/Vector3.h"
#include "Math/Vector4.h"
#include "Rendering/RenderLoops/RenderLights.h"

#include <cstdint>

class GfxDevice;
class RenderNodeBatcher;
struct RenderNode;
struct ShaderPassContext;
struct BuiltinTexEnvValue;

enum BuiltinLightingKeyword
{
    kKeywordSpot = 0,
    kKeywordDirectional = 1,
    kKeywordDirectionalCookie = 2,
    kKeywordPoint = 3,
    kKeywordPointCookie = 4,
    kKeywordLightmapOff = 11,
    kKeywordLightmapOn = 12,
    kKeywordDirLightmapCombined = 13,
    kKeywordDirLightmapSeparate = 14,
    kKeywordDynamicLightmapOff = 15,
    kKeywordDynamicLightmapOn = 16,
    kKeywordVertexLightOn = 21,
    kKeywordLODFadePercentage = 24,
    kKeywordLODFadeCrossfade = 25
};

// Lightmaps of the scene as the loops read them (the lightmap settings' shared data).
struct LightmapTextureSet
{
    TextureID color = 0;
    TextureID directional = 0;
};
struct DynamicLightmapTextureSet
{
    TextureID lightmap = 0;
    TextureID directionality = 0;
    TextureID normal = 0;
};
struct SharedLightmapData
{
    int32_t legacyMode = 0;
    int32_t directionalMode = 0;   // 0 non-directional, 1 combined, 2 separate
    const LightmapTextureSet* staticLightmaps = nullptr;
    int32_t staticCount = 0;
    const DynamicLightmapTextureSet* dynamicLightmaps = nullptr;
    int32_t dynamicCount = 0;
};

// The two lightmap indices of a node: static (low 16 bits, unsigned) and dynamic (high 16 bits).
// 0xFFFE and 0xFFFF mean none for both.
inline uint16_t StaticLightmapIndex(uint32_t indices) { return (uint16_t)(indices & 0xFFFF); }
inline uint16_t DynamicLightmapIndex(uint32_t indices) { return (uint16_t)(indices >> 16); }
inline bool IsNoLightmap(uint16_t index) { return index >= 0xFFFE; }
uint32_t GetNodeLightmapIndices(const RenderNode& node);

void SetLightmapKeywordsAndTextures(GfxDevice& device, const SharedLightmapData& data, uint32_t lightmapIndices, ShaderPassContext& context);
// The lightmap keywords and textures of a draw loop, set again only when a draw's lightmap indices
// differ from the last ones set (draws sorted by material and lightmap mostly repeat them). Nothing
// else in a draw loop writes those keywords or texture slots; a loop invalidates the state after
// running code that may (callback nodes).
class LightmapKeywordState
{
public:
    void Update(GfxDevice& device, const SharedLightmapData& data, uint32_t lightmapIndices, ShaderPassContext& context)
    {
        if (m_Valid && lightmapIndices == m_Indices)
            return;
        SetLightmapKeywordsAndTextures(device, data, lightmapIndices, context);
        m_Indices = lightmapIndices;
        m_Valid = true;
    }
    void Invalidate() { m_Valid = false; }

private:
    uint32_t m_Indices = 0;
    bool m_Valid = false;
};
void SetLightmapDecodeValues(const Vector4f& baked, const Vector4f& realtime, ShaderPassContext& context);
void SetLightmapMatrix(GfxDevice& device, const RenderNode& node);
void SetLODFadeKeyword(ShaderPassContext& context, int mode);
void SetLODFade(GfxDevice& device, ShaderPassContext& context, float fade);
void SetWorldTransformMirror(GfxDevice& device, bool mirrored);
// Stores the texture in the slot; logs the dimension error when the slot expects another kind.
void SetTexturePropertyAndCheckDimension(BuiltinTexEnvValue& slot, TextureID texture, TextureDimension dimension, const char* propertyName);

// The "qorva_SH*" vectors of 27 coefficients (red, green, blue, nine each).
struct PackedSH
{
    Vector4f values[7];   // Ar, Ag, Ab, Br, Bg, Bb, C
};
PackedSH PackSHCoefficients(const float* c);

// Writes built-in values to the device block and as per-draw entries to the batcher.
class BuiltinValueWriter
{
public:
    BuiltinValueWriter(GfxDevice& device, RenderNodeBatcher& batcher) : m_Device(device), m_Batcher(batcher) {}
    void Vector(int vectorIndex, const Vector4f& value);
    void Matrix(int matrixIndex, const Matrix4x4f& value);
    void Texture(int texEnvIndex, TextureID texture, TextureDimension dimension);
    GfxDevice& GetDevice() { return m_Device; }
    RenderNodeBatcher& GetBatcher() { return m_Batcher; }

private:
    GfxDevice& m_Device;
    RenderNodeBatcher& m_Batcher;
};

// True when the node's lightmap scale-offsets are the identity (no lightmap, or an extra stream).
bool NodeUsesIdentityLightmapScaleOffset(const RenderNode& node);
// The same from the node's lightmap indices (GetNodeLightmapIndices) and extra stream id.
inline bool UsesIdentityLightmapScaleOffset(uint32_t lightmapIndices, uint32_t extraStreamID)
{
    return (StaticLightmapIndex(lightmapIndices) > 0xFFFD && DynamicLightmapIndex(lightmapIndices) > 0xFFFD) || extraStreamID != 0;
}

class LightmapScaleOffsetState
{
public:
    explicit LightmapScaleOffsetState(BuiltinValueWriter& writer);
    void Update(const RenderNode& node);
    bool IsIdentity() const { return m_Identity; }

private:
    BuiltinValueWriter& m_Writer;
    bool m_Identity;
    int m_STIndex, m_DynamicSTIndex;
};

class LODFadeState
{
public:
    explicit LODFadeState(BuiltinValueWriter& writer);
    void Update(float fade)
    {
        if (fade == 0.0f && m_Last == 0.0f)
            return;   // not fading, as before (most nodes)
        UpdateChanged(fade);
    }

private:
    void UpdateChanged(float fade);
    BuiltinValueWriter& m_Writer;
    float m_Last;
};

class SHState
{
public:
    explicit SHState(BuiltinValueWriter& writer);
    void Set(const float* coefficients);
    // Sends only when the 27 coefficients differ from the last ones sent.
    void SetIfChanged(const float* coefficients);

private:
    BuiltinValueWriter& m_Writer;
    float m_Last[27];
};

struct ProxyVolumeRecord
{
    TextureID texture = 0;
    float texelValue = 1.0f;
    Vector3f center{0, 0, 0};
    Vector3f extent{0, 0, 0};
    int32_t modeFlag = 1;
    Matrix4x4f worldToObject;
};
ProxyVolumeRecord DefaultProxyVolumeRecord();

class ProxyVolumeState
{
public:
    explicit ProxyVolumeState(BuiltinValueWriter& writer);
    void Update(const ProxyVolumeRecord& record, bool enabled);
    int GetCurrentIndex() const { return m_CurrentIndex; }
    void SetCurrentIndex(int index) { m_CurrentIndex = index; }

private:
    BuiltinValueWriter& m_Writer;
    int m_CurrentIndex;
};

// The blended reflection probes of a node.
struct ReflectionProbeData
{
    TextureID cubemap;
    Vector4f decodeValues;
    Vector3f center;
    Vector3f extent;
    Vector4f probePosition;
};
struct ReflectionProbeSampleData
{
    ReflectionProbeData probes[2];
    float blendFactor;
};
static_assert(sizeof(ReflectionProbeSampleData) == 124, "the loops compare the sample byte for byte");

class ReflectionProbeState
{
public:
    explicit ReflectionProbeState(BuiltinValueWriter& writer);
    void Set(const ReflectionProbeSampleData& sample);
    void SetIfChanged(const ReflectionProbeSampleData& sample);

private:
    BuiltinValueWriter& m_Writer;
    ReflectionProbeSampleData m_Last;
};

// A node's light-probe sample: weights, hull parameter and cell (or probe) index.
struct LightProbeSample
{
    float weights[4] = {0, 0, 0, 0};
    float hullParameter = 0.0f;
    int32_t index = -1;
};

enum LightProbeContextFlags
{
    kLightProbesExist = 1 << 0,
    kLightProbesHaveCells = 1 << 1
};

struct LightProbeContext
{
    SphericalHarmonicsL2 ambientProbe;
    float realtimeWeight = 0.0f;
    LightProbeSetData probes;
    uint32_t flags = 0;

    // From the lighting subsystem: the render settings' ambient probe and the scene's probes.
    void Init();
    void Init(const SphericalHarmonicsL2& ambient, const LightProbeSetData* probeData, float realtimeProbeWeight);

    bool InterpolateProbe(const Vector3f& position, int hint, LightProbeSample& sample) const;
    static void SetExplicitProbeSample(int probeIndex, LightProbeSample& sample);
    void EvaluateSH(const LightProbeSample& sample, SphericalHarmonicsL2& out) const;
    void GetExplicitProbeSH(int probeIndex, SphericalHarmonicsL2& out) const;
    // bakedOcclusionIndex: the light's baked index; -1 without a light.
    float GetProbeOcclusion(const LightProbeSample& sample, int bakedOcclusionIndex) const;
    float GetExplicitProbeOcclusion(int probeIndex, int bakedOcclusionIndex) const;

private:
    void AddProbe(int probe, float weight, SphericalHarmonicsL2& out) const;
    float ProbeOcclusion(int probe, int bakedOcclusionIndex) const;
};

// Built-in value indices by name (resolved once).
int BuiltinVectorIndex(const char* name);
int BuiltinMatrixIndex(const char* name);
int BuiltinTexEnvIndex(const char* name);
