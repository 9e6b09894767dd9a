/*
 * Finds the light-probe cell around a position, blends the probes at its corners, and manages the
 * asset that owns the probe data. A lookup walks from a cached cell to its neighbours, led by the
 * lowest weight, and normally ends where no weight is negative. Cells outside the hull first solve
 * a cubic or quadratic for how far the hull triangle must be swept to reach the position. The
 * search reads borrowed arrays, so the asset and a snapshot of it can share the same code.
 * Validation drops cells that do not fit the probe lists, and replacing coefficients fires the
 * probes-changed callbacks.
 */
#include "Rendering/Lighting/LightProbes.h"
#include "Rendering/Lighting/LightmapSettings.h"

#include "Foundation/Log/Log.h"
#include "GfxDevice/GfxDevice.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "Objects/BaseClasses/ClassIDs.h"
#include "Rendering/RenderLoops/RenderLights.h"
#include "Serialization/TransferRedirects.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// ---------------------------------------------------------------------------------------------
// Roots and triangle coordinates

float CubicRoot(double a, double b, double c)
{
    // Substituting t = s - a/3 removes the squared term and leaves s³ + 3p·s + 2q = 0. The sign of
    // d = q² + p³ then tells one real root from three distinct ones.
    const double a3 = a / 3.0;
    const double q = a3 * a3 * a3 - a3 * b / 2.0 + c / 2.0;
    const double p = b / 3.0 - a3 * a3;
    const double d = q * q + p * p * p;
    if (d >= 0.0)
    {
        const double u0 = std::sqrt(d) - q;
        const double u = u0 > 0.0 ? std::cbrt(u0) : -std::cbrt(-u0);
        // u = 0 only when p = 0 and q ≤ 0: then the root is the cube root term alone.
        if (u == 0.0)
            return (float)(-a3);
        return (float)(u - (p / u + a3));
    }
    // Three real roots: d < 0 forces p < 0, so the square root is real and r is not zero. theta /
    // 3 lies in 0..60 degrees, where the cosine picks the largest root. For t³ - 6t² + 11t - 6, a3
    // = -2, q = 0 and p = -1/3, so theta is 90 degrees and the result is 1 + 2 = 3, the largest of
    // 1, 2 and 3.
    const double r = std::sqrt(-p * p * p);
    const double theta = std::acos(std::max(-1.0, std::min(1.0, -q / r)));
    const double m = std::cbrt(r);
    return (float)(std::cos(theta / 3.0) * (m - p / m) - a3);
}

// The result is the larger root when a > 0 and the smaller when a < 0. A return of 0 may be a real
// root or mean that there is none; callers cannot tell them apart.
float QuadraticRoot(float a, float b, float c)
{
    const float kEpsilon = 1e-5f;
    if (std::fabs(a) < kEpsilon)
        return std::fabs(b) > kEpsilon ? -c / b : 0.0f;
    const float discriminant = b * b - 4.0f * a * c;
    if (discriminant < 0.0f)
        return 0.0f;
    return (std::sqrt(discriminant) - b) * (0.5f / a);
}

int QuadraticRoots(float a, float b, float c, float& root0, float& root1)
{
    const float kEpsilon = 1e-5f;
    // Dividing by a nearly zero a would blow up, so the equation is treated as linear here. Only
    // root0 is written in that case, and neither output is touched when 0 is returned. A double
    // root still counts as 2, with both outputs equal.
    if (std::fabs(a) < kEpsilon)
    {
        if (std::fabs(b) < kEpsilon)
            return 0;
        root0 = -c / b;
        return 1;
    }
    const float discriminant = b * b - 4.0f * a * c;
    if (discriminant < 0.0f)
        return 0;
    const float root = std::sqrt(discriminant);
    root0 = (root - b) * (0.5f / a);
    root1 = (-root - b) * (0.5f / a);
    return 2;
}

void TriangleBarycentric(const Vector3f& q, const Vector3f& q0, const Vector3f& q1, const Vector3f& q2, float out[3])
{
    // The axis where the normal is largest gets dropped, because the triangle keeps its greatest
    // projected area that way and det stays as far from zero as possible. A point off the plane is
    // in effect projected along that axis.
    const Vector3f n = Cross(q1 - q0, q2 - q0);
    const float ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
    int u, v;  // the two axes kept
    if (ax >= ay && ax >= az)
        u = 1, v = 2;
    else if (ay >= az)
        u = 0, v = 2;
    else
        u = 0, v = 1;
    auto at = [](const Vector3f& p, int axis) { return axis == 0 ? p.x : (axis == 1 ? p.y : p.z); };
    // Solve q - q2 = w0 (q0 - q2) + w1 (q1 - q2) in the kept axes.
    const float a0 = at(q0, u) - at(q2, u), a1 = at(q1, u) - at(q2, u), ar = at(q, u) - at(q2, u);
    const float b0 = at(q0, v) - at(q2, v), b1 = at(q1, v) - at(q2, v), br = at(q, v) - at(q2, v);
    // With q0 = (0,0,0), q1 = (4,0,0), q2 = (0,4,0) and q = (1,1,0), z is dropped, det is 16 and
    // the weights are 0.5, 0.25 and 0.25.
    const float det = a0 * b1 - a1 * b0;
    // A triangle without area has no unique weights, so q2 takes everything and the sum stays 1.
    if (det == 0.0f)
    {
        out[0] = out[1] = 0.0f;
        out[2] = 1.0f;
        return;
    }
    out[0] = (ar * b1 - a1 * br) / det;
    out[1] = (a0 * br - ar * b0) / det;
    out[2] = 1.0f - out[0] - out[1];
}

// ---------------------------------------------------------------------------------------------
// The search

namespace
{
inline Vector3f ProbeAt(const Vector3f* array, int count, int index)
{
    return index >= 0 && index < count ? array[index] : Vector3f(0.0f, 0.0f, 0.0f);
}
}  // namespace

void GetTetrahedronWeights(const LightProbeSearchData& data, int cell, const Vector3f& q, float w[4], float& t)
{
    const Tetrahedron& tet = data.cells[cell];
    const Matrix3x4f& m = tet.matrix;
    if (tet.indices[3] >= 0)
    {
        // An inner cell needs only the 3×3 part of the matrix, applied to the offset from corner
        // 3. The fourth weight follows from the sum being 1, and t is left untouched.
        const Vector3f d = q - ProbeAt(data.positions, data.positionCount, tet.indices[3]);
        for (int r = 0; r < 3; ++r)
            w[r] = m.e[r][0] * d.x + m.e[r][1] * d.y + m.e[r][2] * d.z;
        w[3] = 1.0f - w[0] - w[1] - w[2];
        return;
    }
    const Vector3f v0 = ProbeAt(data.positions, data.positionCount, tet.indices[0]);
    const Vector3f v1 = ProbeAt(data.positions, data.positionCount, tet.indices[1]);
    const Vector3f v2 = ProbeAt(data.positions, data.positionCount, tet.indices[2]);
    const float side = Dot(q - v0, Cross(v2 - v0, v1 - v0));
    if (side < 0.0f)
    {
        // On the inner side of the hull triangle: step inside.
        w[0] = w[1] = w[2] = 0.0f;
        // As the only negative weight, this makes the walk leave through face 3, the hull triangle
        // itself.
        w[3] = -1.0f;
        t = side;
        return;
    }
    float c[3];
    for (int r = 0; r < 3; ++r)
        c[r] = m.e[r][0] * q.x + m.e[r][1] * q.y + m.e[r][2] * q.z + m.e[r][3];
    // The matrix, now with its translation column, turns the position into polynomial
    // coefficients. The root t is how far the three corners slide along their hull rays until
    // their plane passes through the position.
    t = tet.indices[3] == -1 ? CubicRoot(c[0], c[1], c[2]) : QuadraticRoot(c[0], c[1], c[2]);
    const Vector3f s0 = v0 + ProbeAt(data.hullRays, data.hullRayCount, tet.indices[0]) * t;
    const Vector3f s1 = v1 + ProbeAt(data.hullRays, data.hullRayCount, tet.indices[1]) * t;
    const Vector3f s2 = v2 + ProbeAt(data.hullRays, data.hullRayCount, tet.indices[2]) * t;
    TriangleBarycentric(q, s0, s1, s2, w);
    // Zero keeps an outer cell from being left through its hull face once the position is known to
    // lie outside; only the three side faces can still be chosen.
    w[3] = 0.0f;
}

int FindTetrahedronWeights(const LightProbeSearchData& data, const Vector3f& q, int& index, float weights[4], float& t)
{
    const int n = data.cellCount;
    // The start cell is corrected before the empty check, so callers get index 0 back even when
    // there are no cells.
    if (index < 0 || index >= n)
        index = 0;
    if (n == 0 || data.cells == nullptr)
        return 0;
    int previous = -1, beforePrevious = -1;
    int current = index;
    int visited = 0;
    for (int step = 0; step < n; ++step)
    {
        float w[4];
        GetTetrahedronWeights(data, current, q, w, t);
        ++visited;
        weights[0] = w[0], weights[1] = w[1], weights[2] = w[2], weights[3] = w[3];
        // Weights and index are stored together at each step, so every way out of the loop leaves
        // a matching pair.
        index = current;
        if (w[0] >= 0.0f && w[1] >= 0.0f && w[2] >= 0.0f && w[3] >= 0.0f)
            break;
        // Going back and forth between two cells.
        if (current == beforePrevious)
            break;
        const Tetrahedron& tet = data.cells[current];
        int face;
        // The lowest weight belongs to the corner whose opposite face the position lies furthest
        // beyond, so the walk crosses that face. Ties go to the later face.
        if (w[0] < w[1] && w[0] < w[2] && w[0] < w[3])
            face = 0;
        else if (w[1] < w[2] && w[1] < w[3])
            face = 1;
        else if (w[2] < w[3])
            face = 2;
        else
            face = 3;
        const int next = tet.neighbors[face];
        // A neighbour outside the cells ends the walk on this cell.
        if (next < 0 || next >= n)
            break;
        beforePrevious = previous;
        previous = current;
        current = next;
    }
    // When the step limit ends the walk, the index stays on the last cell visited, whose weights
    // these are (never a cell whose weights were not computed).
    return visited;
}

// The pointers are borrowed from the vectors and become invalid once those are resized or
// destroyed.
LightProbeSearchData LightProbeTetrahedralization::GetSearchData() const
{
    LightProbeSearchData data;
    data.cells = tetrahedra.data();
    data.cellCount = (int32_t)tetrahedra.size();
    data.positions = positions.data();
    data.positionCount = (int32_t)positions.size();
    data.hullRays = hullRays.data();
    data.hullRayCount = (int32_t)hullRays.size();
    return data;
}

// Checks that every index the search and the blend follow is in range, but not the geometry. A
// negative fourth index is legal and marks an outer cell, whose corners also need hull rays. An
// empty cell list passes.
bool LightProbeTetrahedralization::IsConsistent() const
{
    const int cells = (int)tetrahedra.size();
    const int probes = (int)positions.size();
    for (const Tetrahedron& t : tetrahedra)
    {
        for (int k = 0; k < 3; ++k)
            if (t.indices[k] < 0 || t.indices[k] >= probes)
                return false;
        if (t.indices[3] >= probes)
            return false;
        if (t.indices[3] < 0)
            for (int k = 0; k < 3; ++k)
                if (t.indices[k] >= (int)hullRays.size())
                    return false;
        for (int k = 0; k < 4; ++k)
            if (t.neighbors[k] < 0 || t.neighbors[k] >= cells)
                return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// The asset

IMPLEMENT_OBJECT_CLASS(LightProbes, "LightProbes", false, false)

namespace
{
// Not owned; the destructor clears it so that it cannot dangle.
LightProbes* gCurrentLightProbes = nullptr;
}

LightProbes::LightProbes(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode) {}

void LightProbes::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // Until the lightmap settings exist, the last probes loaded are the scene's.
    gCurrentLightProbes = this;
}

LightProbes::~LightProbes()
{
    if (gCurrentLightProbes == this)
        gCurrentLightProbes = nullptr;
}

// The current lightmap settings' probes; before any settings reference probes, the last loaded.
LightProbes* GetCurrentLightProbes()
{
    if (const LightmapSettings* settings = GetLightmapSettingsPtr())
        if (LightProbes* probes = settings->GetLightProbes())
            return probes;
    return gCurrentLightProbes;
}
// Changes only the fallback: probes referenced by the lightmap settings still take precedence.
void SetCurrentLightProbes(LightProbes* probes) { gCurrentLightProbes = probes; }
float GetCurrentRealtimeProbeWeight() { return 1.0f; }

// Returns false when something had to be dropped. Mismatched occlusion is cleared alone and the
// cells survive, whereas bad indices or a wrong coefficient count cost the cells, which turns
// interpolation off.
bool LightProbes::ValidateLoadedData()
{
    const bool coefficientsMatch = m_BakedCoefficients.size() == m_Data.positions.size();
    const bool occlusionMatches = m_BakedLightOcclusion.empty() || m_BakedLightOcclusion.size() == m_Data.positions.size();
    if (!occlusionMatches)
        m_BakedLightOcclusion.clear();
    if (m_Data.tetrahedra.empty() || (m_Data.IsConsistent() && coefficientsMatch))
        return occlusionMatches;
    ErrorStringObject("The light probes' tetrahedralization does not match their probes; light probes are not used.", this);
    m_Data.tetrahedra.clear();
    return false;
}

void LightProbes::SetBakedCoefficients(const SphericalHarmonicsL2* values, int count)
{
    m_BakedCoefficients.assign(values, values + (count > 0 ? count : 0));
    GlobalCallbacks::Get().lightProbesChangedCallbacks.Invoke();
}

// The array is not copied, so the caller must keep it alive until it is replaced. Null detaches
// it, whatever the count.
bool LightProbes::SetRealtimeCoefficients(const SphericalHarmonicsL2* values, int count)
{
    if (values != nullptr && count != GetProbeCount())
        return false;
    // Render-node preparation jobs may be reading the probes.
    if (GfxDevice* device = GetGfxDevice())
        device->SyncAsyncJobs();
    m_Realtime = values;
    GlobalCallbacks::Get().lightProbesChangedCallbacks.Invoke();
    return true;
}

namespace
{
// Compares the hash as two 64-bit words in the machine's byte order, so the ordering suits lookups
// in memory and not stored data.
bool HashLess(const Hash128& a, const Hash128& b)
{
    uint64_t wa[2], wb[2];
    std::memcpy(wa, &a, 16);
    std::memcpy(wb, &b, 16);
    return wa[0] != wb[0] ? wa[0] < wb[0] : wa[1] < wb[1];
}
bool HashEqual(const Hash128& a, const Hash128& b) { return std::memcmp(&a, &b, 16) == 0; }
}  // namespace

// Has to run again after the probe sets change, since the lookup holds copies. The sort must use
// the same ordering as the binary search in FindProbeSetOffset.
void LightProbes::RebuildProbeSetLookup()
{
    m_ProbeSetLookup.clear();
    for (const ProbeSetIndex& set : m_ProbeSets)
        m_ProbeSetLookup.emplace_back(set.m_Hash, set);
    std::sort(m_ProbeSetLookup.begin(), m_ProbeSetLookup.end(),
              [](const std::pair<Hash128, ProbeSetIndex>& a, const std::pair<Hash128, ProbeSetIndex>& b) { return HashLess(a.first, b.first); });
}

int LightProbes::FindProbeSetOffset(const Hash128& hash) const
{
    auto found = std::lower_bound(m_ProbeSetLookup.begin(), m_ProbeSetLookup.end(), hash,
                                  [](const std::pair<Hash128, ProbeSetIndex>& entry, const Hash128& key) { return HashLess(entry.first, key); });
    // The binary search gives the first entry not below the key, which may be a different hash,
    // hence the equality test.
    if (found == m_ProbeSetLookup.end() || !HashEqual(found->first, hash))
        return -1;
    return found->second.m_Offset;
}

std::pair<int, int> LightProbes::FindNonTetrahedralizedProbeSet(const Hash128& hash) const
{
    for (const auto& entry : m_NonTetrahedralizedProbeSetIndexMap)
        if (HashEqual(entry.first, hash))
        {
            // The map stores positions in the probe set list; one out of range gives the same (-1,
            // 0) as an unknown hash.
            if (entry.second < 0 || entry.second >= (int)m_ProbeSets.size())
                break;
            const ProbeSetIndex& set = m_ProbeSets[(size_t)entry.second];
            return std::make_pair(set.m_Offset, set.m_Size);
        }
    return std::make_pair(-1, 0);
}

// Blends baked coefficients only. The index is both the starting hint and the result, so passing
// it back for a nearby position shortens the next walk. The output stays zero when there are no
// cells or the coefficient count differs from the probe count.
void LightProbes::GetInterpolatedProbe(const Vector3f& position, int& index, SphericalHarmonicsL2& out) const
{
    out.SetZero();
    if (m_Data.tetrahedra.empty() || m_BakedCoefficients.size() != m_Data.positions.size())
        return;
    float weights[4] = {0, 0, 0, 0};
    float t = 0.0f;
    m_Data.FindTetrahedronWeights(position, index, weights, t);
    const Tetrahedron& tet = m_Data.tetrahedra[(size_t)index];
    // An outer cell has a negative marker as its fourth index, which must not be used to look up a
    // probe.
    const int corners = tet.indices[3] >= 0 ? 4 : 3;
    for (int k = 0; k < corners; ++k)
        out.AddWeighted(m_BakedCoefficients[(size_t)tet.indices[k]], weights[k]);
}

// Fills a snapshot that points into this asset's arrays, so it holds only while they stay
// unchanged.
void LightProbes::GetSetData(LightProbeSetData& out) const
{
    out = LightProbeSetData();
    const LightProbeSearchData search = m_Data.GetSearchData();
    out.cells = search.cells;
    out.cellCount = search.cellCount;
    out.positions = search.positions;
    out.positionCount = search.positionCount;
    out.hullRays = search.hullRays;
    out.hullRayCount = search.hullRayCount;
    out.probeCount = (int32_t)m_BakedCoefficients.size();
    out.bakedSH = m_BakedCoefficients.empty() ? nullptr : m_BakedCoefficients.data();
    // Occlusion is passed on only with exactly one entry per probe; otherwise readers see null and
    // a count of 0.
    out.occlusion = m_BakedLightOcclusion.size() == m_Data.positions.size() && !m_BakedLightOcclusion.empty() ? m_BakedLightOcclusion.data() : nullptr;
    out.occlusionCount = out.occlusion != nullptr ? (int32_t)m_BakedLightOcclusion.size() : 0;
    out.realtimeSH = m_Realtime;
    out.realtimeCount = m_Realtime != nullptr ? GetProbeCount() : 0;
}

namespace
{
void RegisterLightProbesEntry()
{
    LightProbes::RegisterClassA();
    RegisterTransferRedirects<LightProbes>();
}
}  // namespace

void RegisterLightProbesClass() { RegisterInitializeClassCallback(kClassIDLightProbes, RegisterLightProbesEntry, nullptr, nullptr, nullptr); }
