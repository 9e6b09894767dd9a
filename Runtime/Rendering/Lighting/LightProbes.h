#pragma once
// LightProbes: a scene's baked light probes: their positions, a tetrahedralization that fills all
// of space (inner tetrahedra and unbounded outer cells swept along the hull rays), the baked
// lighting of each probe and its occlusion by one baked light. The search walks from a cached
// tetrahedron to the one containing a position and gives the four interpolation weights.

#include "Foundation/Callbacks/GlobalCallbacks.h"
#include "Foundation/Hashes/Hash128.h"
#include "Math/SphericalHarmonicsL2.h"
#include "Math/Vector3.h"
#include "Objects/BaseClasses/EditorExtension.h"
#include "Rendering/Lighting/LightProbeTypes.h"
#include "Rendering/Lighting/RenderSettings.h"
#include "Rendering/SerializeRenderingTypes.h"
#include "Serialization/SerializeSharedTypes.h"

#include <map>
#include <utility>
#include <vector>

struct LightProbeSetData;

template<>
struct SerializeTraits<Matrix3x4f>
{
    static const char* GetTypeString(const void* = NULL) { return "Matrix3x4f"; }
    static bool AllowTransferOptimization() { return true; }
    static bool IsBasicType() { return false; }
    template<class TransferFunction>
    static void Transfer(Matrix3x4f& data, TransferFunction& transfer)
    {
        static const char* const kNames[12] = {"e00", "e01", "e02", "e03", "e10", "e11", "e12", "e13", "e20", "e21", "e22", "e23"};
        for (int i = 0; i < 12; ++i)
            transfer.Transfer(data.e[i / 4][i % 4], kNames[i]);
    }
};

template<class TransferFunction>
void Tetrahedron::Transfer(TransferFunction& transfer)
{
    static const char* const kIndices[4] = {"indices[0]", "indices[1]", "indices[2]", "indices[3]"};
    static const char* const kNeighbors[4] = {"neighbors[0]", "neighbors[1]", "neighbors[2]", "neighbors[3]"};
    for (int i = 0; i < 4; ++i)
        transfer.Transfer(indices[i], kIndices[i]);
    for (int i = 0; i < 4; ++i)
        transfer.Transfer(neighbors[i], kNeighbors[i]);
    transfer.Transfer(matrix, "matrix");
}

template<>
struct SerializeTraits<Tetrahedron>
{
    static const char* GetTypeString(const void* = NULL) { return "Tetrahedron"; }
    static bool AllowTransferOptimization() { return true; }
    static bool IsBasicType() { return false; }
    template<class TransferFunction>
    static void Transfer(Tetrahedron& data, TransferFunction& transfer) { data.Transfer(transfer); }
};

// A list of at most one element stored as "staticvector": a longer stored list keeps its first.
template<class T>
struct StaticVector1 : std::vector<T>
{
};

template<class T>
struct SerializeTraits<StaticVector1<T> > : SerializeTraitsForSequence<StaticVector1<T> >
{
    static const char* GetTypeString(const void* = NULL) { return "staticvector"; }
};

template<class TransferFunction>
void LightProbeOcclusion::Transfer(TransferFunction& transfer)
{
    StaticVector1<int32_t> index;
    StaticVector1<float> occlusion;
    index.assign(1, m_BakedLightIndex);
    occlusion.assign(1, m_Occlusion);
    transfer.Transfer(index, "m_BakedLightIndex");
    transfer.Transfer(occlusion, "m_Occlusion");
    // An empty stored list keeps the fresh entry's value; a longer one keeps its first element.
    if (!index.empty())
        m_BakedLightIndex = index[0];
    if (!occlusion.empty())
        m_Occlusion = occlusion[0];
}

template<>
struct SerializeTraits<LightProbeOcclusion>
{
    static const char* GetTypeString(const void* = NULL) { return "LightProbeOcclusion"; }
    static bool AllowTransferOptimization() { return false; }
    static bool IsBasicType() { return false; }
    template<class TransferFunction>
    static void Transfer(LightProbeOcclusion& data, TransferFunction& transfer) { data.Transfer(transfer); }
};

struct ProbeSetIndex
{
    Hash128 m_Hash;
    int32_t m_Offset = 0;
    int32_t m_Size = 0;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Hash, "m_Hash");
        transfer.Transfer(m_Offset, "m_Offset");
        transfer.Transfer(m_Size, "m_Size");
    }
};

template<>
struct SerializeTraits<ProbeSetIndex>
{
    static const char* GetTypeString(const void* = NULL) { return "ProbeSetIndex"; }
    static bool AllowTransferOptimization() { return false; }
    static bool IsBasicType() { return false; }
    template<class TransferFunction>
    static void Transfer(ProbeSetIndex& data, TransferFunction& transfer) { data.Transfer(transfer); }
};

// The probe geometry: the cells, the hull rays and the positions (one ray per probe).
struct LightProbeTetrahedralization
{
    std::vector<Tetrahedron> tetrahedra;
    std::vector<Vector3f> hullRays;
    std::vector<Vector3f> positions;

    LightProbeSearchData GetSearchData() const;
    void FindTetrahedronWeights(const Vector3f& position, int& index, float weights[4], float& t) const
    {
        ::FindTetrahedronWeights(GetSearchData(), position, index, weights, t);
    }
    void GetWeights(int cell, const Vector3f& position, float weights[4], float& t) const
    {
        GetTetrahedronWeights(GetSearchData(), cell, position, weights, t);
    }
    // Whether every corner names a probe (outer cells: with a hull ray) and every neighbour a cell.
    bool IsConsistent() const;
};

// The stored nesting of the probe geometry: "m_Data" (LightProbeData) holds
// "m_Tetrahedralization" (ProbeSetTetrahedralization: "m_Tetrahedra", "m_HullRays"), then
// "m_ProbeSets", "m_Positions" and "m_NonTetrahedralizedProbeSetIndexMap".
struct ProbeSetTetrahedralizationField
{
    LightProbeTetrahedralization* data;
};
template<>
struct SerializeTraits<ProbeSetTetrahedralizationField>
{
    static const char* GetTypeString(const void* = NULL) { return "ProbeSetTetrahedralization"; }
    static bool AllowTransferOptimization() { return false; }
    static bool IsBasicType() { return false; }
    template<class TransferFunction>
    static void Transfer(ProbeSetTetrahedralizationField& field, TransferFunction& transfer)
    {
        transfer.Transfer(field.data->tetrahedra, "m_Tetrahedra");
        transfer.Transfer(field.data->hullRays, "m_HullRays");
    }
};

struct LightProbeDataField
{
    LightProbeTetrahedralization* data;
    std::vector<ProbeSetIndex>* probeSets;
    std::map<Hash128, int>* nonTetrahedralized;
};
template<>
struct SerializeTraits<LightProbeDataField>
{
    static const char* GetTypeString(const void* = NULL) { return "LightProbeData"; }
    static bool AllowTransferOptimization() { return false; }
    static bool IsBasicType() { return false; }
    template<class TransferFunction>
    static void Transfer(LightProbeDataField& field, TransferFunction& transfer)
    {
        ProbeSetTetrahedralizationField tetrahedralization = {field.data};
        transfer.Transfer(tetrahedralization, "m_Tetrahedralization");
        transfer.Transfer(*field.probeSets, "m_ProbeSets");
        transfer.Transfer(field.data->positions, "m_Positions");
        transfer.Transfer(*field.nonTetrahedralized, "m_NonTetrahedralizedProbeSetIndexMap");
    }
};

// LightProbes (class 258): the asset of a scene's baked probes.
class LightProbes : public NamedObject
{
    DECLARE_OBJECT_CLASS(LightProbes, NamedObject)
public:
    LightProbes(MemLabelIdentifier label, ObjectCreationMode mode);
    ~LightProbes() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;

    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    const LightProbeTetrahedralization& GetData() const { return m_Data; }
    // For building probes in code: call ValidateLoadedData after changing the geometry.
    LightProbeTetrahedralization& GetData() { return m_Data; }
    int GetProbeCount() const { return (int)m_Data.positions.size(); }
    int GetCellCount() const { return (int)m_Data.tetrahedra.size(); }
    const std::vector<SphericalHarmonicsL2>& GetBakedCoefficients() const { return m_BakedCoefficients; }
    const std::vector<LightProbeOcclusion>& GetBakedLightOcclusion() const { return m_BakedLightOcclusion; }
    void SetBakedLightOcclusion(const std::vector<LightProbeOcclusion>& occlusion) { m_BakedLightOcclusion = occlusion; }
    std::vector<ProbeSetIndex>& GetProbeSets() { return m_ProbeSets; }
    std::map<Hash128, int>& GetNonTetrahedralizedProbeSetIndexMap() { return m_NonTetrahedralizedProbeSetIndexMap; }

    void SetBakedCoefficients(const SphericalHarmonicsL2* values, int count);
    // Attaches the realtime GI output (one entry per probe, else ignored) or detaches with null.
    bool SetRealtimeCoefficients(const SphericalHarmonicsL2* values, int count);
    const SphericalHarmonicsL2* GetRealtimeCoefficients() const { return m_Realtime; }

    void RebuildProbeSetLookup();
    int FindProbeSetOffset(const Hash128& hash) const;
    std::pair<int, int> FindNonTetrahedralizedProbeSet(const Hash128& hash) const;

    // Interpolates the baked probes at a position, starting the search from `index`.
    void GetInterpolatedProbe(const Vector3f& position, int& index, SphericalHarmonicsL2& out) const;
    // Corner and neighbour indices and the coefficient count must agree with the probes, else the
    // tetrahedralization is dropped with an error. Run after every read.
    bool ValidateLoadedData();
    // What the loops read: the arrays of this asset (valid until it changes).
    void GetSetData(LightProbeSetData& out) const;

private:
    LightProbeTetrahedralization m_Data;
    std::vector<ProbeSetIndex> m_ProbeSets;
    std::map<Hash128, int> m_NonTetrahedralizedProbeSetIndexMap;
    std::vector<SphericalHarmonicsL2> m_BakedCoefficients;
    std::vector<LightProbeOcclusion> m_BakedLightOcclusion;
    std::vector<std::pair<Hash128, ProbeSetIndex> > m_ProbeSetLookup;
    const SphericalHarmonicsL2* m_Realtime = nullptr;
};

void RegisterLightProbesClass();

// The light probes of the scene's lightmap settings. The lightmap settings are not built in this
// player: the current probes are the ones set here, else the last LightProbes object loaded.
LightProbes* GetCurrentLightProbes();
void SetCurrentLightProbes(LightProbes* probes);
// The realtime-probe weight of the lightmap settings (their GI output scale; 1 by default).
float GetCurrentRealtimeProbeWeight();

template<class TransferFunction>
void LightProbes::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    LightProbeDataField data = {&m_Data, &m_ProbeSets, &m_NonTetrahedralizedProbeSetIndexMap};
    transfer.Transfer(data, "m_Data");
    transfer.Transfer(m_BakedCoefficients, "m_BakedCoefficients");
    transfer.Transfer(m_BakedLightOcclusion, "m_BakedLightOcclusion");
    if (transfer.IsReading())
        ValidateLoadedData();
    GlobalCallbacks::Get().lightProbesChangedCallbacks.Invoke();
}
