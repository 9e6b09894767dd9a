/*
 * Writes the shader values that change from object to object: lightmaps, LOD fade, mirror sign,
 * spherical harmonics, proxy volumes and reflection probes, and evaluates light probes. Parameter
 * indices are looked up by name once and shared by all the writers. The state classes put a known
 * starting value on the device when constructed, then flush the batcher before each later change
 * so held draws keep the old values. Most of them remember what they last wrote, so an unchanged
 * object can stay in the current batch. The free functions that write to the device do not flush,
 * so their callers have to do it first.
 */
#include "Rendering/RenderLoops/PerObjectShaderState.h"

#include "Foundation/Log/Log.h"
#include "GfxDevice/BuiltinShaderParams.h"
#include "GfxDevice/GfxDevice.h"
#include "Rendering/RenderLoops/RenderNodeBatcher.h"
#include "Rendering/RenderNodes/RenderNodeQueue.h"
#include "GfxDevice/ShaderPropertyNames.h"
#include "GfxDevice/ShaderPropertySheet.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

int BuiltinVectorIndex(const char* name)
{
    // Starts at -1, the value every writer in this file takes to mean that the parameter does not
    // exist and the write is skipped.
    int index = -1;
    FindBuiltinVectorParam(name, &index);
    return index;
}
int BuiltinMatrixIndex(const char* name)
{
    int index = -1;
    FindBuiltinMatrixParam(name, &index);
    return index;
}
int BuiltinTexEnvIndex(const char* name)
{
    int index = -1;
    FindBuiltinTexEnvParam(name, &index);
    return index;
}

namespace
{
// The built-in indices this file writes, looked up once.
struct StateIndices
{
    int lightmapST, dynamicLightmapST, lightmapMatrix;
    int lightmap, lightmapInd, dynamicLightmap, dynamicDirectionality, dynamicNormal;
    int sh[7];
    int probeVolumeMin, probeVolumeSizeInv, probeVolumeParams, probeVolumeWorldToObject, probeVolumeSH;
    int specCubeHDR[2], specCubeBoxMax[2], specCubeBoxMin[2], specCubeProbePosition[2], specCube[2];
    int lodFade, worldTransformParams;

    StateIndices()
    {
        lightmapST = BuiltinVectorIndex("qorva_LightmapST");
        dynamicLightmapST = BuiltinVectorIndex("qorva_DynamicLightmapST");
        lightmapMatrix = BuiltinMatrixIndex("qorva_LightmapMatrix");
        lightmap = BuiltinTexEnvIndex("qorva_Lightmap");
        lightmapInd = BuiltinTexEnvIndex("qorva_LightmapInd");
        dynamicLightmap = BuiltinTexEnvIndex("qorva_DynamicLightmap");
        dynamicDirectionality = BuiltinTexEnvIndex("qorva_DynamicDirectionality");
        dynamicNormal = BuiltinTexEnvIndex("qorva_DynamicNormal");
        const char* const shNames[7] = {"qorva_SHAr", "qorva_SHAg", "qorva_SHAb", "qorva_SHBr", "qorva_SHBg", "qorva_SHBb", "qorva_SHC"};
        for (int i = 0; i < 7; ++i)
            sh[i] = BuiltinVectorIndex(shNames[i]);
        probeVolumeMin = BuiltinVectorIndex("qorva_ProbeVolumeMin");
        probeVolumeSizeInv = BuiltinVectorIndex("qorva_ProbeVolumeSizeInv");
        probeVolumeParams = BuiltinVectorIndex("qorva_ProbeVolumeParams");
        probeVolumeWorldToObject = BuiltinMatrixIndex("qorva_ProbeVolumeWorldToObject");
        probeVolumeSH = BuiltinTexEnvIndex("qorva_ProbeVolumeSH");
        specCubeHDR[0] = BuiltinVectorIndex("qorva_SpecCube0_HDR");
        specCubeBoxMax[0] = BuiltinVectorIndex("qorva_SpecCube0_BoxMax");
        specCubeBoxMin[0] = BuiltinVectorIndex("qorva_SpecCube0_BoxMin");
        specCubeProbePosition[0] = BuiltinVectorIndex("qorva_SpecCube0_ProbePosition");
        specCubeHDR[1] = BuiltinVectorIndex("qorva_SpecCube1_HDR");
        specCubeBoxMax[1] = BuiltinVectorIndex("qorva_SpecCube1_BoxMax");
        specCubeBoxMin[1] = BuiltinVectorIndex("qorva_SpecCube1_BoxMin");
        specCubeProbePosition[1] = BuiltinVectorIndex("qorva_SpecCube1_ProbePosition");
        specCube[0] = BuiltinTexEnvIndex("qorva_SpecCube0");
        specCube[1] = BuiltinTexEnvIndex("qorva_SpecCube1");
        lodFade = BuiltinVectorIndex("qorva_LODFade");
        worldTransformParams = BuiltinVectorIndex("qorva_WorldTransformParams");
    }
};

const StateIndices& StateIdx()
{
    // Built on the first call; the language guarantees that this happens once even when several
    // threads arrive together.
    static const StateIndices indices;
    return indices;
}

void StateSetDeviceVector(GfxDevice& device, int index, const Vector4f& v)
{
    if (index < 0)
        return;
    // Changes only the device's block. Values that also have to travel with a batched draw go
    // through WriteBuiltinVector.
    float* value = device.GetBuiltinParamValues().GetVectorParam(index);
    value[0] = v.x;
    value[1] = v.y;
    value[2] = v.z;
    value[3] = v.w;
}

void StateBindDeviceTexture(GfxDevice& device, int index, TextureID texture, TextureDimension dimension)
{
    if (index < 0)
        return;
    SetTexturePropertyAndCheckDimension(device.GetBuiltinParamValues().GetTexEnvParam(index), texture, dimension,
                                        GetBuiltinTexEnvParamName(index));
}

int StateSign(float x) { return x > 0.0f ? 1 : (x < 0.0f ? -1 : 0); }

Vector4f StateLODFadeValue(float x)
{
    const float a = std::fabs(x);
    // The second component is the fade rounded down to sixteenths and capped at 15/16. A fade of
    // 0.3 gives floor(4.8) = 4 and so 0.25; a fade of 1.0 gives 16, is capped to 15 and becomes
    // 0.9375. The sign is dropped here and is expressed through the keywords instead.
    const float step = std::floor(16.0f * a);
    return Vector4f(a, (step < 15.0f ? step : 15.0f) / 16.0f, 0.0f, 0.0f);
}

const char* StateDimensionName(TextureDimension dimension)
{
    static const char* const kNames[] = {"NONE", "1D", "2D", "3D", "cubemap", "any"};
    // Values outside the table are handled before indexing, so an unexpected dimension cannot read
    // past the array.
    if (dimension < 0)
        return "NONE";
    return dimension >= 5 ? "any" : kNames[dimension];
}
}  // namespace

namespace
{
inline uint32_t NodeLightmapIndices(const RenderNode& node)
{
    const LightmapIndices& indices = node.rendererData.m_LightmapIndex;
    // The static index takes the low 16 bits and the dynamic index the high 16: static 3 with
    // dynamic 1 gives 0x00010003.
    return (uint32_t)indices.indices[kStaticLightmap] | ((uint32_t)indices.indices[kDynamicLightmap] << 16);
}
}  // namespace

uint32_t GetNodeLightmapIndices(const RenderNode& node) { return NodeLightmapIndices(node); }

// ---------------------------------------------------------------------------------------------
// Writer

namespace
{
// A built-in vector into the device's block and the batcher's per-draw values.
inline __attribute__((always_inline)) void WriteBuiltinVector(GfxDevice& device, RenderNodeBatcher& batcher, int index, const Vector4f& value)
{
    // The check must come before the tag is combined below, because OR-ing -1 sets every bit and
    // would produce a meaningless property name.
    if (index < 0)
        return;
    StateSetDeviceVector(device, index, value);
    Tinctor::FastPropertyName name;
    // The tag marks the name as a built-in vector and the low bits carry its index, so no name
    // lookup is needed per draw.
    name.index = kShaderPropBuiltinVectorTag | index;
    batcher.SetVectorPerDraw(name, value);
}
}  // namespace

void BuiltinValueWriter::Vector(int index, const Vector4f& value) { WriteBuiltinVector(m_Device, m_Batcher, index, value); }

void BuiltinValueWriter::Matrix(int index, const Matrix4x4f& value)
{
    if (index < 0)
        return;
    std::memcpy(m_Device.GetBuiltinParamValues().GetMatrixParam(index), value.GetPtr(), sizeof(float) * 16);
    Tinctor::FastPropertyName name;
    name.index = kShaderPropBuiltinMatrixTag | index;
    m_Batcher.SetMatrixPerDraw(name, value);
}

// A texture goes only to the device's block, not into the per-draw values. The batcher therefore
// has to be flushed before the call, as the proxy volume and reflection probe states do.
void BuiltinValueWriter::Texture(int index, TextureID texture, TextureDimension dimension) { StateBindDeviceTexture(m_Device, index, texture, dimension); }

// ---------------------------------------------------------------------------------------------
// Lightmaps

namespace
{
// A lightmap texture into its built-in slot; the slot's name is looked up only for the error.
inline void StateBindLightmapTexture(GfxDevice& device, int index, TextureID texture)
{
    if (index < 0)
        return;
    BuiltinTexEnvValue& slot = device.GetBuiltinParamValues().GetTexEnvParam(index);
    // When the slot accepts 2D textures, the two writes below are all that is needed. Any other
    // slot takes the checked route, which makes the same assignment and reports the mismatch.
    if (slot.value2 == kTexDimAny || slot.value2 == kTexDim2D)
    {
        slot.textureID = texture;
        slot.dim = kTexDim2D;
        return;
    }
    SetTexturePropertyAndCheckDimension(slot, texture, kTexDim2D, GetBuiltinTexEnvParamName(index));
}

// The shift is done in 64 bits, so keywords from 32 up work too; the number must be below 64.
uint64_t KeywordBit(int keyword) { return uint64_t(1) << keyword; }
}  // namespace

void SetLightmapKeywordsAndTextures(GfxDevice& device, const SharedLightmapData& data, uint32_t lightmapIndices, ShaderPassContext& context)
{
    static_assert(kKeywordLightmapOff < 64 && kKeywordDynamicLightmapOn < 64, "the lightmap keywords share the first keyword word");
    uint64_t& keywords = context.keywords.bits[0];
    const uint16_t s = StaticLightmapIndex(lightmapIndices);
    const uint16_t d = DynamicLightmapIndex(lightmapIndices);
    const uint64_t staticMask = KeywordBit(kKeywordDirLightmapCombined) | KeywordBit(kKeywordDirLightmapSeparate) | KeywordBit(kKeywordLightmapOff) |
                                KeywordBit(kKeywordLightmapOn);
    // Both indices are unsigned: 0xFFFE and 0xFFFF mean none for the dynamic one as well.
    if (IsNoLightmap(s) && IsNoLightmap(d))
    {
        keywords = (keywords & ~staticMask) | KeywordBit(kKeywordLightmapOff);
        return;
    }
    const uint64_t dynamicMask = KeywordBit(kKeywordDynamicLightmapOff) | KeywordBit(kKeywordDynamicLightmapOn);
    uint64_t on = 0;
    // Legacy mode 2 leaves both directional keywords off, whatever the directional mode says.
    if (data.legacyMode != 2)
    {
        if (data.directionalMode == 1)
            on |= KeywordBit(kKeywordDirLightmapCombined);
        else if (data.directionalMode == 2)
            on |= KeywordBit(kKeywordDirLightmapSeparate);
    }
    // One keyword of each on/off pair is chosen. Directional mode 1 outside legacy mode 2, with
    // static index 0 and no dynamic lightmap, turns on combined directional, lightmap on and
    // dynamic lightmap off.
    on |= KeywordBit(IsNoLightmap(s) ? kKeywordLightmapOff : kKeywordLightmapOn);
    on |= KeywordBit(IsNoLightmap(d) ? kKeywordDynamicLightmapOff : kKeywordDynamicLightmapOn);
    // Both groups are cleared and set in a single assignment, so nothing from the previous object
    // remains and other keywords in the word keep their state.
    keywords = (keywords & ~(staticMask | dynamicMask)) | on;
    const StateIndices& ids = StateIdx();
    if (!IsNoLightmap(s))
    {
        // An index beyond the table, or a missing table, selects a default-constructed set.
        // Binding that replaces the previous object's textures instead of leaving them in place.
        const LightmapTextureSet entry = s < data.staticCount && data.staticLightmaps != nullptr ? data.staticLightmaps[s] : LightmapTextureSet();
        StateBindLightmapTexture(device, ids.lightmap, entry.color);
        StateBindLightmapTexture(device, ids.lightmapInd, entry.directional);
    }
    if (!IsNoLightmap(d))
    {
        const DynamicLightmapTextureSet entry =
            d < data.dynamicCount && data.dynamicLightmaps != nullptr ? data.dynamicLightmaps[d] : DynamicLightmapTextureSet();
        StateBindLightmapTexture(device, ids.dynamicLightmap, entry.lightmap);
        // The directionality texture is bound for any directional mode except 0, and the normal
        // texture below only for mode 2; otherwise their slots are left alone.
        if (data.directionalMode != 0)
            StateBindLightmapTexture(device, ids.dynamicDirectionality, entry.directionality);
        if (data.directionalMode == 2)
            StateBindLightmapTexture(device, ids.dynamicNormal, entry.normal);
    }
}

void SetLightmapDecodeValues(const Vector4f& baked, const Vector4f& realtime, ShaderPassContext& context)
{
    static const Tinctor::FastPropertyName kBaked("qorva_Lightmap_HDR");
    static const Tinctor::FastPropertyName kRealtime("qorva_DynamicLightmap_HDR");
    context.properties.SetVector(kBaked, baked);
    context.properties.SetVector(kRealtime, realtime);
}

bool NodeUsesIdentityLightmapScaleOffset(const RenderNode& node)
{
    return UsesIdentityLightmapScaleOffset(NodeLightmapIndices(node), node.extraStreamID);
}

void SetLightmapMatrix(GfxDevice& device, const RenderNode& node)
{
    Vector4f st(1, 1, 0, 0);
    if (!NodeUsesIdentityLightmapScaleOffset(node))
        st = node.rendererData.m_LightmapST[kStaticLightmap];
    Matrix4x4f m;
    m.SetIdentity();
    // Scale goes on the diagonal and offset into elements 12 and 13, the translation of a
    // column-major matrix. With (0.5, 0.25, 0.1, 0.2) the coordinate (1, 1) becomes (0.6, 0.45).
    float* p = m.GetPtr();
    p[0] = st.x;
    p[5] = st.y;
    p[12] = st.z;
    p[13] = st.w;
    const int index = StateIdx().lightmapMatrix;
    if (index >= 0)
        std::memcpy(device.GetBuiltinParamValues().GetMatrixParam(index), p, sizeof(float) * 16);
}

LightmapScaleOffsetState::LightmapScaleOffsetState(BuiltinValueWriter& writer)
    : m_Writer(writer), m_Identity(true), m_STIndex(StateIdx().lightmapST), m_DynamicSTIndex(StateIdx().dynamicLightmapST)
{
    // The device is set to the identity values so that it agrees with m_Identity starting as true.
    // Otherwise the first identity object would skip a write it needs.
    StateSetDeviceVector(writer.GetDevice(), m_STIndex, Vector4f(1, 1, 0, 0));
    StateSetDeviceVector(writer.GetDevice(), m_DynamicSTIndex, Vector4f(1, 1, 0, 0));
}

void LightmapScaleOffsetState::Update(const RenderNode& node)
{
    GfxDevice& device = m_Writer.GetDevice();
    RenderNodeBatcher& batcher = m_Writer.GetBatcher();
    if (UsesIdentityLightmapScaleOffset(NodeLightmapIndices(node), node.extraStreamID))
    {
        // A run of identity objects neither flushes nor writes, so it can stay in one batch.
        if (m_Identity)
            return;
        batcher.Flush();
        WriteBuiltinVector(device, batcher, m_STIndex, Vector4f(1, 1, 0, 0));
        WriteBuiltinVector(device, batcher, m_DynamicSTIndex, Vector4f(1, 1, 0, 0));
        m_Identity = true;
        return;
    }
    // Objects with their own scale and offset flush and write every time, even if the values match
    // the previous object's, because only the identity state is remembered.
    batcher.Flush();
    WriteBuiltinVector(device, batcher, m_STIndex, node.rendererData.m_LightmapST[kStaticLightmap]);
    WriteBuiltinVector(device, batcher, m_DynamicSTIndex, node.rendererData.m_LightmapST[kDynamicLightmap]);
    m_Identity = false;
}

// ---------------------------------------------------------------------------------------------
// LOD fade and mirror sign

LODFadeState::LODFadeState(BuiltinValueWriter& writer) : m_Writer(writer), m_Last(0.0f)
{
    StateSetDeviceVector(writer.GetDevice(), StateIdx().lodFade, Vector4f(0, 0, 0, 0));
}

// Writes the fade only when it differs enough from the last written one. It does not touch the LOD
// fade keywords, which are switched by SetLODFadeKeyword. A change of sign always causes a write.
void LODFadeState::UpdateChanged(float x)
{
    const float p = m_Last;
    if (StateSign(p) == StateSign(x))
    {
        if (x < 0.0f && std::fabs(p - x) <= 1e-6f)
            return;
        // Positive fades are compared by sixteenths. 0.30 and 0.31 both fall in step 4 and share a
        // batch, while 0.32 gives floor(5.12) = 5 and is written.
        if (x > 0.0f && std::floor(16.0f * p) == std::floor(16.0f * x))
            return;
        if (x == 0.0f)
            return;
    }
    m_Writer.GetBatcher().Flush();
    m_Writer.Vector(StateIdx().lodFade, StateLODFadeValue(x));
    // Updated only after a real write. Small changes that were skipped are thus measured against
    // the value on the device and cannot add up unnoticed.
    m_Last = x;
}

void SetLODFadeKeyword(ShaderPassContext& context, int mode)
{
    // Both keywords are cleared first, so at most one is on afterwards; mode 0 leaves both off.
    context.keywords.Disable(kKeywordLODFadePercentage);
    context.keywords.Disable(kKeywordLODFadeCrossfade);
    if (mode < 0)
        context.keywords.Enable(kKeywordLODFadePercentage);
    else if (mode > 0)
        context.keywords.Enable(kKeywordLODFadeCrossfade);
}

void SetLODFade(GfxDevice& device, ShaderPassContext& context, float fade)
{
    StateSetDeviceVector(device, StateIdx().lodFade, StateLODFadeValue(fade));
    SetLODFadeKeyword(context, StateSign(fade));
}

void SetWorldTransformMirror(GfxDevice& device, bool mirrored)
{
    const int index = StateIdx().worldTransformParams;
    // Only the fourth component is written; the other three keep whatever the device already
    // holds.
    if (index >= 0)
        device.GetBuiltinParamValues().GetVectorParam(index)[3] = mirrored ? -1.0f : 1.0f;
}

void SetTexturePropertyAndCheckDimension(BuiltinTexEnvValue& slot, TextureID texture, TextureDimension dimension, const char* propertyName)
{
    // The slot is filled before the check, so a mismatch is logged but the texture stays assigned.
    slot.textureID = texture;
    slot.dim = dimension;
    // Clearing a slot, with no texture and no dimension, is accepted whatever dimension the slot
    // expects.
    if (texture == 0 && dimension == 0)
        return;
    const TextureDimension expected = slot.value2;
    if (expected == kTexDimAny || expected == dimension)
        return;
    char message[256];
    std::snprintf(message, sizeof(message), "Error assigning %s texture to %s texture property '%s': Dimensions must match", StateDimensionName(dimension),
                  StateDimensionName(expected), propertyName != nullptr ? propertyName : "");
    DebugStringToFile(message, 0, __FILE__, __LINE__, kLogModeError);
}

// ---------------------------------------------------------------------------------------------
// Spherical harmonics

PackedSH PackSHCoefficients(const float* c)
{
    PackedSH p;
    for (int ch = 0; ch < 3; ++ch)
    {
        const float* k = c + ch * 9;
        // The band-two term k6 * (3z² - 1) is split: its constant part -k6 joins k0 here, and 3 *
        // k6 goes with z² in the next vector. For k0 = 0.5 and k6 = 0.1 the parts are 0.4 and 0.3,
        // so a normal along z gets 0.7 from these two terms, the same as 0.5 + 0.1 * 2.
        p.values[ch] = Vector4f(k[3], k[1], k[2], k[0] - k[6]);
        p.values[3 + ch] = Vector4f(k[4], k[5], 3.0f * k[6], k[7]);
    }
    // The ninth coefficient of each channel shares this last vector.
    p.values[6] = Vector4f(c[8], c[17], c[26], 1.0f);
    return p;
}

SHState::SHState(BuiltinValueWriter& writer) : m_Writer(writer)
{
    std::memset(m_Last, 0, sizeof(m_Last));
    // Zero coefficients are packed like any others, because the fourth component of the last
    // vector is 1 and not 0.
    const PackedSH packed = PackSHCoefficients(m_Last);
    for (int i = 0; i < 7; ++i)
        StateSetDeviceVector(writer.GetDevice(), StateIdx().sh[i], packed.values[i]);
}

void SHState::Set(const float* c)
{
    m_Writer.GetBatcher().Flush();
    // Room for all seven vectors is reserved after the flush and before the first is written.
    m_Writer.GetBatcher().ReservePerDrawProperties(7);
    const PackedSH packed = PackSHCoefficients(c);
    for (int i = 0; i < 7; ++i)
        m_Writer.Vector(StateIdx().sh[i], packed.values[i]);
    std::memcpy(m_Last, c, sizeof(m_Last));
}

void SHState::SetIfChanged(const float* c)
{
    // The comparison is by bytes, so 0.0 and -0.0 count as different. That costs an extra flush
    // but never misses a real change.
    if (std::memcmp(m_Last, c, sizeof(m_Last)) != 0)
        Set(c);
}

// ---------------------------------------------------------------------------------------------
// Proxy volumes and reflection probes

ProxyVolumeRecord DefaultProxyVolumeRecord()
{
    ProxyVolumeRecord record;
    record.texture = 0;  // the built-in default 3D texture is bound by the texture layer
    record.texelValue = 1.0f;
    record.center = Vector3f(0, 0, 0);
    const float inf = std::numeric_limits<float>::infinity();
    // An infinite extent makes the volume unbounded: the minimum corner computed from it is minus
    // infinity on each axis.
    record.extent = Vector3f(inf, inf, inf);
    record.modeFlag = 1;
    record.worldToObject.SetIdentity();
    return record;
}

ProxyVolumeState::ProxyVolumeState(BuiltinValueWriter& writer) : m_Writer(writer), m_CurrentIndex(-1)
{
    const StateIndices& ids = StateIdx();
    const ProxyVolumeRecord record = DefaultProxyVolumeRecord();
    GfxDevice& device = writer.GetDevice();
    const Vector3f min = record.center - record.extent;
    StateSetDeviceVector(device, ids.probeVolumeMin, Vector4f(min.x, min.y, min.z, 0));
    // Written as ones directly, matching what Update writes for a disabled volume, instead of
    // being derived from the infinite extent.
    StateSetDeviceVector(device, ids.probeVolumeSizeInv, Vector4f(1, 1, 1, 0));
    StateSetDeviceVector(device, ids.probeVolumeParams, Vector4f(0, (float)record.modeFlag, record.texelValue, 0));
    if (ids.probeVolumeWorldToObject >= 0)
        std::memcpy(device.GetBuiltinParamValues().GetMatrixParam(ids.probeVolumeWorldToObject), record.worldToObject.GetPtr(), sizeof(float) * 16);
    StateBindDeviceTexture(device, ids.probeVolumeSH, record.texture, kTexDim3D);
}

// Flushes and writes on every call without comparing against the previous volume, so calling it
// for an unchanged volume breaks the batch for nothing.
void ProxyVolumeState::Update(const ProxyVolumeRecord& r, bool enabled)
{
    const StateIndices& ids = StateIdx();
    m_Writer.GetBatcher().Flush();
    const Vector3f min = r.center - r.extent;
    m_Writer.Vector(ids.probeVolumeMin, Vector4f(min.x, min.y, min.z, 0));
    const float extentSq = r.extent.x * r.extent.x + r.extent.y * r.extent.y + r.extent.z * r.extent.z;
    // The extent is half the box size, so 0.5 / extent is one over the full size. An extent of 2
    // gives 0.25, which maps the 4 units from the minimum corner to the far side onto 0 to 1. A
    // disabled volume, or one with practically no extent, gets ones and avoids the division.
    if (enabled && extentSq > 1e-10f)
        m_Writer.Vector(ids.probeVolumeSizeInv, Vector4f(0.5f / r.extent.x, 0.5f / r.extent.y, 0.5f / r.extent.z, 0));
    else
        m_Writer.Vector(ids.probeVolumeSizeInv, Vector4f(1, 1, 1, 0));
    m_Writer.Matrix(ids.probeVolumeWorldToObject, r.worldToObject);
    m_Writer.Vector(ids.probeVolumeParams, Vector4f(enabled ? 1.0f : 0.0f, (float)r.modeFlag, r.texelValue, 0));
    m_Writer.Texture(ids.probeVolumeSH, r.texture, kTexDim3D);
}

ReflectionProbeState::ReflectionProbeState(BuiltinValueWriter& writer) : m_Writer(writer)
{
    std::memset(static_cast<void*>(&m_Last), 0, sizeof(m_Last));
    const StateIndices& ids = StateIdx();
    for (int i = 0; i < 2; ++i)
        StateBindDeviceTexture(writer.GetDevice(), ids.specCube[i], 0, kTexDimCUBE);
}

void ReflectionProbeState::Set(const ReflectionProbeSampleData& sample)
{
    const StateIndices& ids = StateIdx();
    m_Writer.GetBatcher().Flush();
    for (int i = 0; i < 2; ++i)
    {
        const ReflectionProbeData& p = sample.probes[i];
        const Vector3f min = p.center - p.extent;
        const Vector3f max = p.center + p.extent;
        m_Writer.Vector(ids.specCubeHDR[i], p.decodeValues);
        // The blend factor between the two probes travels in the fourth component of the first
        // probe's minimum corner; the second probe always has 1 there.
        m_Writer.Vector(ids.specCubeBoxMin[i], Vector4f(min.x, min.y, min.z, i == 0 ? sample.blendFactor : 1.0f));
        m_Writer.Vector(ids.specCubeBoxMax[i], Vector4f(max.x, max.y, max.z, 1.0f));
        m_Writer.Vector(ids.specCubeProbePosition[i], p.probePosition);
        m_Writer.Texture(ids.specCube[i], p.cubemap, kTexDimCUBE);
    }
    // The whole sample is copied as bytes because SetIfChanged compares bytes. Padding that
    // differs can only cause a needless write, not hide a change.
    std::memcpy(static_cast<void*>(&m_Last), &sample, sizeof(m_Last));
}

void ReflectionProbeState::SetIfChanged(const ReflectionProbeSampleData& sample)
{
    if (std::memcmp(&m_Last, &sample, sizeof(m_Last)) != 0)
        Set(sample);
}

// ---------------------------------------------------------------------------------------------
// Light probes

void LightProbeContext::Init()
{
    const RenderLightingFunctions& lighting = GetRenderLightingFunctions();
    SphericalHarmonicsL2 ambient;
    lighting.getAmbientProbe(ambient);
    LightProbeSetData data;
    float weight = 0.0f;
    const bool hasProbes = lighting.getLightProbes(data, weight);
    // A null pointer, not an empty set, tells the other overload that there are no probes; that
    // leaves its flags at zero.
    Init(ambient, hasProbes ? &data : nullptr, weight);
}

void LightProbeContext::Init(const SphericalHarmonicsL2& ambient, const LightProbeSetData* probeData, float realtimeProbeWeight)
{
    ambientProbe = ambient;
    realtimeWeight = realtimeProbeWeight;
    probes = probeData != nullptr ? *probeData : LightProbeSetData();
    flags = 0;
    if (probeData != nullptr && probeData->probeCount > 0)
    {
        flags |= kLightProbesExist;
        // The cell flag is only ever set together with the probe flag, so cells without any probes
        // are not reported.
        if (probeData->cells != nullptr && probeData->cellCount > 0)
            flags |= kLightProbesHaveCells;
    }
}

bool LightProbeContext::InterpolateProbe(const Vector3f& position, int hint, LightProbeSample& sample) const
{
    if (probes.cells == nullptr || probes.cellCount <= 0)
    {
        // Without cells only the index is set; the weights keep their old contents and must not be
        // read when the result is false.
        sample.index = -1;
        return false;
    }
    // The hint is passed in as the starting cell and the same variable receives the cell that was
    // found, so passing an object's previous cell can shorten the search.
    int cell = hint;
    GetRenderLightingFunctions().findTetrahedron(probes, position, cell, sample.weights, sample.hullParameter);
    sample.index = cell;
    return true;
}

void LightProbeContext::SetExplicitProbeSample(int probeIndex, LightProbeSample& sample)
{
    for (float& w : sample.weights)
        w = 0.0f;
    sample.hullParameter = 0.0f;
    // The index here names a probe, whereas InterpolateProbe stores a cell. Such a sample belongs
    // with the explicit functions below; EvaluateSH would take the number for a cell.
    sample.index = probeIndex;
}

void LightProbeContext::AddProbe(int probe, float weight, SphericalHarmonicsL2& out) const
{
    // A probe index outside the arrays counts as a zero probe.
    if (probe >= 0 && probe < probes.probeCount && probes.bakedSH != nullptr)
        out.AddWeighted(probes.bakedSH[probe], weight);
    // Baked and realtime data have separate counts, so a probe may contribute through one and not
    // the other. With a weight of 0.25 and a realtime weight of 0.5, the realtime part is added at
    // 0.125.
    if (probe >= 0 && probe < probes.realtimeCount && probes.realtimeSH != nullptr)
        out.AddWeighted(probes.realtimeSH[probe], weight * realtimeWeight);
}

void LightProbeContext::EvaluateSH(const LightProbeSample& sample, SphericalHarmonicsL2& out) const
{
    // The ambient probe replaces the result only when there are no cells at all. With cells
    // present, an index outside them gives zero instead.
    if (probes.cells == nullptr)
    {
        out = ambientProbe;
        return;
    }
    out.SetZero();
    if (sample.index < 0 || sample.index >= probes.cellCount)
        return;
    const Tetrahedron& cell = probes.cells[sample.index];
    // A negative fourth index marks a cell with only three probes, whose fourth weight is ignored.
    const int count = cell.indices[3] < 0 ? 3 : 4;
    for (int i = 0; i < count; ++i)
        AddProbe(cell.indices[i], sample.weights[i], out);
}

void LightProbeContext::GetExplicitProbeSH(int probeIndex, SphericalHarmonicsL2& out) const
{
    // Cleared first because AddProbe only accumulates; an index outside the arrays therefore
    // returns zero, not the ambient probe.
    out.SetZero();
    AddProbe(probeIndex, 1.0f, out);
}

float LightProbeContext::ProbeOcclusion(int probe, int bakedOcclusionIndex) const
{
    if (bakedOcclusionIndex < 0 || probe < 0 || probe >= probes.occlusionCount)
        return 1.0f;
    const LightProbeOcclusion& entry = probes.occlusion[probe];
    // A probe stores occlusion for one baked light. For any other light it counts as unoccluded,
    // so the result is 1 and not 0.
    return entry.m_BakedLightIndex == bakedOcclusionIndex ? entry.m_Occlusion : 1.0f;
}

float LightProbeContext::GetProbeOcclusion(const LightProbeSample& sample, int bakedOcclusionIndex) const
{
    if (probes.occlusion == nullptr || probes.cells == nullptr || sample.index < 0 || sample.index >= probes.cellCount)
        return 1.0f;
    const Tetrahedron& cell = probes.cells[sample.index];
    const int count = cell.indices[3] < 0 ? 3 : 4;
    float sum = 0.0f;
    for (int i = 0; i < count; ++i)
        sum += sample.weights[i] * ProbeOcclusion(cell.indices[i], bakedOcclusionIndex);
    return sum;
}

float LightProbeContext::GetExplicitProbeOcclusion(int probeIndex, int bakedOcclusionIndex) const
{
    // Missing occlusion data means unoccluded, the same default ProbeOcclusion uses for an index
    // out of range.
    if (probes.occlusion == nullptr || bakedOcclusionIndex < 0)
        return 1.0f;
    return ProbeOcclusion(probeIndex, bakedOcclusionIndex);
}
