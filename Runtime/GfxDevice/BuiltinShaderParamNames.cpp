/*
 * Maps shader parameter names to the indices of built-in values and back. The primary lists hold
 * each name at the position that is its index, while the alias and array lists point further names
 * at the same indices. InitializeBuiltinShaderParamNames copies them into one table per kind and
 * sorts it before a Find function may search it. Lookups reach the tables through Registry(),
 * which builds them on first use, whereas the name getters read the primary lists directly. The
 * positions must agree with the enums in BuiltinShaderParams.h, so lists and enums change
 * together.
 */
#include "GfxDevice/BuiltinShaderParamNames.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace
{
// Aliases refer to these positions, so inserting a name in the middle would redirect them:
// _Object2World has index 2, which is qorva_ObjectToWorld here.
const char* const kInstanceMatrixNames[kShaderInstanceMatrixCount] = {
    "glstate_matrix_mvp", "glstate_matrix_modelview0", "qorva_ObjectToWorld", "qorva_WorldToObject",
    "glstate_matrix_transpose_modelview0", "glstate_matrix_invtrans_modelview0"};

// Numbered families must stay on consecutive indices, because kVectorArrays describes them by
// first index and length. Positions also match BuiltinShaderVectorParam: qorva_LightPosition0 is
// entry 8, _ProjectionParams 38, qorva_StereoEyeIndex 122. A list with too few names would still
// compile, but leave null pointers at its end for strcmp to read while sorting.
const char* const kVectorNames[kShaderVecCount] = {
    "qorva_LightColor0", "qorva_LightColor1", "qorva_LightColor2", "qorva_LightColor3",
    "qorva_LightColor4", "qorva_LightColor5", "qorva_LightColor6", "qorva_LightColor7",
    "qorva_LightPosition0", "qorva_LightPosition1", "qorva_LightPosition2", "qorva_LightPosition3",
    "qorva_LightPosition4", "qorva_LightPosition5", "qorva_LightPosition6", "qorva_LightPosition7",
    "qorva_SpotDirection0", "qorva_SpotDirection1", "qorva_SpotDirection2", "qorva_SpotDirection3",
    "qorva_SpotDirection4", "qorva_SpotDirection5", "qorva_SpotDirection6", "qorva_SpotDirection7",
    "qorva_LightAtten0", "qorva_LightAtten1", "qorva_LightAtten2", "qorva_LightAtten3",
    "qorva_LightAtten4", "qorva_LightAtten5", "qorva_LightAtten6", "qorva_LightAtten7",
    "qorva_VertexLightParams", "glstate_lightmodel_ambient", "_WorldSpaceLightPos0", "_LightColor0",
    "_WorldSpaceCameraPos", "qorva_WorldTransformParams", "_ProjectionParams", "_ScreenParams",
    "_ZBufferParams", "qorva_OrthoParams", "_LightPositionRange", "qorva_Ambient", "qorva_LightmapFade",
    "_ShadowOffsets0", "_ShadowOffsets1", "_ShadowOffsets2", "_ShadowOffsets3",
    "_LightShadowData", "qorva_LightShadowBias", "_LightSplitsNear", "_LightSplitsFar",
    "qorva_ShadowSplitSpheres0", "qorva_ShadowSplitSpheres1", "qorva_ShadowSplitSpheres2",
    "qorva_ShadowSplitSpheres3", "qorva_ShadowSplitSqRadii", "qorva_ShadowCascadeScales",
    "qorva_ShadowFadeCenterAndType", "qorva_LODFade", "qorva_LightmapST", "qorva_DynamicLightmapST",
    "qorva_SHAr", "qorva_SHAg", "qorva_SHAb", "qorva_SHBr", "qorva_SHBg", "qorva_SHBb", "qorva_SHC",
    "_Time", "_SinTime", "_CosTime", "_PiTime", "qorva_DeltaTime",
    "qorva_4LightPosX0", "qorva_4LightPosY0", "qorva_4LightPosZ0", "qorva_4LightAtten0",
    "qorva_FogStart", "qorva_FogEnd", "qorva_FogDensity", "qorva_FogColor", "qorva_FogParams",
    "qorva_ColorSpaceGrey", "qorva_ColorSpaceDouble", "qorva_ColorSpaceLuminance", "qorva_NPOTScale",
    "qorva_CameraWorldClipPlanes0", "qorva_CameraWorldClipPlanes1", "qorva_CameraWorldClipPlanes2",
    "qorva_CameraWorldClipPlanes3", "qorva_CameraWorldClipPlanes4", "qorva_CameraWorldClipPlanes5",
    "qorva_AmbientSky", "qorva_AmbientEquator", "qorva_AmbientGround", "qorva_ColorSpaceDielectricSpec",
    "_PlanarReflection0", "_PlanarReflection1", "_PlanarReflection2",
    "_PlanarReflectionTangent0", "_PlanarReflectionTangent1", "_PlanarReflectionTangent2",
    "_PlanarReflectionBiTangent0", "_PlanarReflectionBiTangent1", "_PlanarReflectionBiTangent2",
    "qorva_IndirectSpecColor", "qorva_SpecCube0_HDR", "qorva_SpecCube0_BoxMax", "qorva_SpecCube0_BoxMin",
    "qorva_SpecCube0_ProbePosition", "qorva_SpecCube1_HDR", "qorva_SpecCube1_BoxMax",
    "qorva_SpecCube1_BoxMin", "qorva_SpecCube1_ProbePosition", "qorva_BillboardNormal",
    "qorva_BillboardTangent", "qorva_BillboardCameraParams", "qorva_ProbeVolumeMin",
    "qorva_ProbeVolumeSizeInv", "qorva_ProbeVolumeParams", "qorva_StereoEyeIndex"};

// The four qorva_WorldToShadow matrices take 6 to 9, in step with kShaderMatWorldToShadow and with
// the alias and array lists below.
const char* const kMatrixNames[kShaderMatCount] = {
    "glstate_matrix_projection", "qorva_MatrixV", "qorva_MatrixInvV", "qorva_MatrixVP",
    "qorva_WorldToCamera", "qorva_CameraToWorld", "qorva_WorldToShadow0", "qorva_WorldToShadow1",
    "qorva_WorldToShadow2", "qorva_WorldToShadow3", "qorva_LightmapMatrix", "qorva_Projector",
    "qorva_ProjectorDistance", "qorva_ProjectorClip", "qorva_GUIClipTextureMatrix", "qorva_WorldToLight",
    "qorva_CameraProjection", "qorva_CameraInvProjection", "qorva_ProbeVolumeWorldToObject"};

// Spelling variants such as gray (3) and grey (4) are entries of their own, not aliases, so each
// has a separate value slot in BuiltinShaderParamValues.
const char* const kTexEnvNames[kShaderTexEnvCount] = {
    "white", "black", "red", "gray", "grey", "grayscaleRamp", "greyscaleRamp", "bump", "blackCube",
    "lightmap", "qorva_Lightmap", "qorva_LightmapInd", "qorva_DynamicLightmap",
    "qorva_DynamicDirectionality", "qorva_DynamicNormal", "_DitherMaskLOD", "_DitherMaskLOD2D",
    "qorva_RandomRotation16", "qorva_NHxRoughness", "qorva_SpecCube0", "qorva_SpecCube1",
    "_PlanarReflectionTex0", "_PlanarReflectionTex1", "_PlanarReflectionTex2", "qorva_ProbeVolumeSH"};

// Keeps only the pointer to the text, so the name must outlive the table, as string literals do.
struct NameIndex
{
    const char* name;
    int index;
};

// A name without a number for a run of consecutive entries: it resolves to the first index, and
// size is the length of the run.
struct ArrayName
{
    const char* name;
    int index;
    int size;
};

const NameIndex kInstanceMatrixAliases[] = {{"_Object2World", 2}, {"_World2Object", 3}};

// Covers the first four of the eight lights: diffuse maps to 0-3, position to 8-11, spotDirection
// to 16-19 and attenuation to 24-27.
const NameIndex kVectorAliases[] = {
    {"glstate_light0_diffuse", 0}, {"glstate_light1_diffuse", 1}, {"glstate_light2_diffuse", 2},
    {"glstate_light3_diffuse", 3}, {"glstate_light0_position", 8}, {"glstate_light1_position", 9},
    {"glstate_light2_position", 10}, {"glstate_light3_position", 11}, {"glstate_light0_attenuation", 24},
    {"glstate_light1_attenuation", 25}, {"glstate_light2_attenuation", 26},
    {"glstate_light3_attenuation", 27}, {"glstate_light0_spotDirection", 16},
    {"glstate_light1_spotDirection", 17}, {"glstate_light2_spotDirection", 18},
    {"glstate_light3_spotDirection", 19}};

// Each row must match the numbered names in kVectorNames: _ShadowOffsets with 45 and 4 spans
// _ShadowOffsets0 at 45 to _ShadowOffsets3 at 48.
const ArrayName kVectorArrays[] = {
    {"qorva_LightColor", 0, 8}, {"qorva_LightPosition", 8, 8}, {"qorva_SpotDirection", 16, 8},
    {"qorva_LightAtten", 24, 8}, {"_ShadowOffsets", 45, 4}, {"qorva_ShadowSplitSpheres", 53, 4},
    {"qorva_CameraWorldClipPlanes", 88, 6}};

// The forms without a number resolve to 6 like the forms ending in 0. Array length is stored per
// index, not per name, so they share the length 4 of qorva_WorldToShadow.
const NameIndex kMatrixAliases[] = {
    {"_World2Shadow", 6}, {"_World2Shadow0", 6}, {"_World2Shadow1", 7}, {"_World2Shadow2", 8},
    {"_World2Shadow3", 9}, {"qorva_World2Shadow", 6}, {"qorva_World2Shadow0", 6},
    {"qorva_World2Shadow1", 7}, {"qorva_World2Shadow2", 8}, {"qorva_World2Shadow3", 9},
    {"_WorldToCamera", 4}, {"_CameraToWorld", 5}, {"_GUIClipTextureMatrix", 14}, {"_LightMatrix0", 15},
    {"_Projector", 11}, {"_ProjectorDistance", 12}, {"_ProjectorClip", 13}};

const ArrayName kMatrixArrays[] = {{"qorva_WorldToShadow", 6, 4}};

// Used in phases: Add every name, Sort once, then Find. Names must be unique within a table, since
// std::sort leaves the order of equal names open and with it the index that is found.
template <int Capacity>
struct NameTable
{
    NameIndex entries[Capacity];
    int count = 0;

    // Does not check for room, so Capacity has to count every name that is added.
    void Add(const char* name, int index) { entries[count++] = NameIndex{name, index}; }
    void Sort()
    {
        std::sort(entries, entries + count,
                  [](const NameIndex& a, const NameIndex& b) { return std::strcmp(a.name, b.name) < 0; });
    }
    bool Find(const char* name, int* outIndex) const
    {
        const NameIndex* end = entries + count;
        // Must compare exactly as Sort does, or the binary search can miss names that are present.
        const NameIndex* it = std::lower_bound(entries, end, name, [](const NameIndex& e, const char* n) {
            return std::strcmp(e.name, n) < 0;
        });
        // lower_bound stops at the first name not less than the wanted one, so equality still has
        // to be tested. On a miss outIndex keeps its old value.
        if (it == end || std::strcmp(it->name, name) != 0)
            return false;
        if (outIndex)
            *outIndex = it->index;
        return true;
    }
};

// Evaluated at compile time, so the table capacities grow by themselves when a row is added to a
// list.
template <class T, size_t N>
constexpr int CountOf(const T (&)[N]) { return static_cast<int>(N); }

// Each capacity is the sum of the lists that InitializeBuiltinShaderParamNames adds to that table;
// a new source of names needs its count added here as well.
struct BuiltinParamRegistry
{
    NameTable<kShaderInstanceMatrixCount + CountOf(kInstanceMatrixAliases)> instanceMatrices;
    NameTable<kShaderVecCount + CountOf(kVectorAliases) + CountOf(kVectorArrays)> vectors;
    NameTable<kShaderMatCount + CountOf(kMatrixAliases) + CountOf(kMatrixArrays)> matrices;
    NameTable<kShaderTexEnvCount> texEnvs;
    // Length of the array that starts at each index, 1 everywhere else: entry 0 holds 8, entries 1
    // to 7 hold 1.
    uint16_t vectorArraySizes[kShaderVecCount];
    uint16_t matrixArraySizes[kShaderMatCount];
};

// The registry lives in static storage: the tables are fixed in size and need no allocation.
BuiltinParamRegistry gRegistryStorage;
// Null means the tables are not built. It is set as the last step of the build, after all of them
// are filled and sorted.
BuiltinParamRegistry* gRegistry = nullptr;

// Lets lookups work without an earlier explicit initialization, and again after a cleanup.
BuiltinParamRegistry& Registry()
{
    if (gRegistry == nullptr)
        InitializeBuiltinShaderParamNames();
    return *gRegistry;
}
}  // namespace

void InitializeBuiltinShaderParamNames()
{
    if (gRegistry != nullptr)
        return;
    BuiltinParamRegistry& r = gRegistryStorage;
    // The storage keeps its contents across a cleanup, so the counts must return to 0 here;
    // otherwise a second build would append past the capacity.
    r = BuiltinParamRegistry();

    for (int i = 0; i < kShaderInstanceMatrixCount; ++i)
        r.instanceMatrices.Add(kInstanceMatrixNames[i], i);
    for (const NameIndex& alias : kInstanceMatrixAliases)
        r.instanceMatrices.Add(alias.name, alias.index);
    r.instanceMatrices.Sort();

    for (int i = 0; i < kShaderVecCount; ++i)
    {
        r.vectors.Add(kVectorNames[i], i);
        r.vectorArraySizes[i] = 1;
    }
    for (const NameIndex& alias : kVectorAliases)
        r.vectors.Add(alias.name, alias.index);
    for (const ArrayName& array : kVectorArrays)
    {
        r.vectors.Add(array.name, array.index);
        // Overwrites the 1 stored by the loop over the names, which therefore has to run first.
        r.vectorArraySizes[array.index] = static_cast<uint16_t>(array.size);
    }
    r.vectors.Sort();

    for (int i = 0; i < kShaderMatCount; ++i)
    {
        r.matrices.Add(kMatrixNames[i], i);
        r.matrixArraySizes[i] = 1;
    }
    for (const NameIndex& alias : kMatrixAliases)
        r.matrices.Add(alias.name, alias.index);
    for (const ArrayName& array : kMatrixArrays)
    {
        r.matrices.Add(array.name, array.index);
        r.matrixArraySizes[array.index] = static_cast<uint16_t>(array.size);
    }
    r.matrices.Sort();

    for (int i = 0; i < kShaderTexEnvCount; ++i)
        r.texEnvs.Add(kTexEnvNames[i], i);
    r.texEnvs.Sort();

    gRegistry = &r;
}

// Only drops the pointer, as the storage is static; the next lookup builds the tables again.
void CleanupBuiltinShaderParamNames()
{
    gRegistry = nullptr;
}

// The index belongs to the per-instance list and must not be mixed with matrix indices: 2 is
// qorva_ObjectToWorld here but qorva_MatrixInvV among the matrices.
bool FindBuiltinInstanceMatrixParam(const char* name, int* outIndex)
{
    return Registry().instanceMatrices.Find(name, outIndex);
}

bool FindBuiltinVectorParam(const char* name, int* outIndex)
{
    return Registry().vectors.Find(name, outIndex);
}

bool FindBuiltinMatrixParam(const char* name, int* outIndex)
{
    return Registry().matrices.Find(name, outIndex);
}

bool FindBuiltinTexEnvParam(const char* name, int* outIndex)
{
    return Registry().texEnvs.Find(name, outIndex);
}

// An index outside the list gives an empty string rather than null.
const char* GetBuiltinInstanceMatrixParamName(int index)
{
    return index >= 0 && index < kShaderInstanceMatrixCount ? kInstanceMatrixNames[index] : "";
}

const char* GetBuiltinVectorParamName(int index)
{
    return index >= 0 && index < kShaderVecCount ? kVectorNames[index] : "";
}

const char* GetBuiltinMatrixParamName(int index)
{
    return index >= 0 && index < kShaderMatCount ? kMatrixNames[index] : "";
}

const char* GetBuiltinTexEnvParamName(int index)
{
    return index >= 0 && index < kShaderTexEnvCount ? kTexEnvNames[index] : "";
}

// Only the first index of an array reports its length: 45 gives 4, while 46 gives 1, as does an
// index out of range.
int GetBuiltinVectorParamArraySize(int index)
{
    return index >= 0 && index < kShaderVecCount ? Registry().vectorArraySizes[index] : 1;
}

// Index 6 gives 4, and 7 to 9 give 1. The range test comes first, so a bad index never reads the
// size table.
int GetBuiltinMatrixParamArraySize(int index)
{
    return index >= 0 && index < kShaderMatCount ? Registry().matrixArraySizes[index] : 1;
}
