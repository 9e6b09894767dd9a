/*
 * Eases wind direction and strength toward their targets, turns them into the vectors of the
 * shader table, and supplies the names under which curves and flags are stored. A setter records a
 * transition starting at the last known time; Advance then moves along it, picks a position on the
 * ten-sample curves, steps the clocks and fills the table. That order inside Advance matters,
 * because Curve reads the position Advance has just set. The asset hands its wind record to the
 * manager after loading and withdraws it at cleanup.
 */
#include "Terrain/SpeedTreeWind.h"

#include "Objects/BaseClasses/ClassIDs.h"
#include "Serialization/TransferRedirects.h"
#include "Terrain/SpeedTreeWindManager.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

IMPLEMENT_OBJECT_CLASS(SpeedTreeWindAsset, "SpeedTreeWindAsset", false, false)

namespace
{
// Indexed by SpeedTreeCurveName, so the order must match the enum up to kCurveOscillation0. Both
// branch levels share these names, as do both leaf groups; the enclosing field tells them apart.
const char* const kCurveBases[kCurveOscillation0] = {
    "m_afGlobalDistance", "m_afGlobalDirectionAdherence", "m_afDistance", "m_afDirectionAdherence", "m_afWhip", "m_afRippleDistance",
    "m_afTumbleFlip", "m_afTumbleTwist", "m_afTumbleDirectionAdherence", "m_afTwitchThrow", "m_afFrondRippleDistance",
};

// Indexed by SpeedTreeWind::Option. These strings are the stored field names, so renaming or
// reordering them would attach stored flags to the wrong option or to none.
const char* const kOptionNames[SpeedTreeWind::kOptionCount] = {
    "GLOBAL_WIND", "GLOBAL_PRESERVE_SHAPE", "BRANCH_SIMPLE_1", "BRANCH_DIRECTIONAL_1", "BRANCH_DIRECTIONAL_FROND_1",
    "BRANCH_TURBULENCE_1", "BRANCH_WHIP_1", "BRANCH_OSC_COMPLEX_1", "BRANCH_SIMPLE_2", "BRANCH_DIRECTIONAL_2",
    "BRANCH_DIRECTIONAL_FROND_2", "BRANCH_TURBULENCE_2", "BRANCH_WHIP_2", "BRANCH_OSC_COMPLEX_2", "LEAF_RIPPLE_VERTEX_NORMAL_1",
    "LEAF_RIPPLE_COMPUTED_1", "LEAF_TUMBLE_1", "LEAF_TWITCH_1", "LEAF_OCCLUSION_1", "LEAF_RIPPLE_VERTEX_NORMAL_2",
    "LEAF_RIPPLE_COMPUTED_2", "LEAF_TUMBLE_2", "LEAF_TWITCH_2", "LEAF_OCCLUSION_2", "FROND_RIPPLE_ONE_SIDED",
    "FROND_RIPPLE_TWO_SIDED", "FROND_RIPPLE_ADJUST_LIGHTING", "ROLLING",
};

// Every stored sample name, made once ("m_afWhip_4", "Oscillation3_7").
struct CurveFieldNames
{
    std::string names[kCurveNameCount][10];
    CurveFieldNames()
    {
        char buffer[64];
        for (int c = 0; c < kCurveNameCount; ++c)
            for (int i = 0; i < 10; ++i)
            {
                // Row 14, sample 7 is three past kCurveOscillation0 and becomes "Oscillation3_7".
                if (c < kCurveOscillation0)
                    std::snprintf(buffer, sizeof(buffer), "%s_%d", kCurveBases[c], i);
                else
                    std::snprintf(buffer, sizeof(buffer), "Oscillation%d_%d", c - kCurveOscillation0, i);
                names[c][i] = buffer;
            }
    }
};

inline float Clamp01(double v) { return float(v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v)); }

// A zero vector stays zero instead of being divided by its length.
inline Vector3f NormalizeWind(const Vector3f& v)
{
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return length > 0.0f ? v / length : Vector3f(0, 0, 0);
}
}  // namespace

const char* SpeedTreeCurveFieldName(int curve, int sample)
{
    // The table is built on first use and lives until the program ends, so the returned pointers
    // stay valid. Neither index is checked: curve must be 0 to 20 and sample 0 to 9.
    static const CurveFieldNames names;
    return names.names[curve][sample].c_str();
}

const char* SpeedTreeOptionName(int option) { return kOptionNames[option]; }

void SpeedTreeWind::ResetState()
{
    // -1 marks that no time has been seen yet; Advance then uses a step of zero.
    m_LastTime = -1.0;
    m_CurrentStrength = m_TargetStrength = m_FromStrength = 0.0f;
    // Equal start and end times make Advance treat a transition as finished.
    m_StrengthStart = m_StrengthEnd = 0.0;
    m_CurrentDirection = m_TargetDirection = m_MiddleDirection = m_FromDirection = Vector3f(1, 0, 0);
    m_DirectionStart = m_DirectionEnd = 0.0;
    std::fill(std::begin(m_Increments), std::end(m_Increments), 0.0f);
    std::fill(std::begin(m_Times), std::end(m_Times), 0.0f);
    std::fill(std::begin(m_ShaderTable), std::end(m_ShaderTable), Vector4f(0, 0, 0, 0));
}

// Only a changed target starts a transition, so passing the same wind every frame lets the running
// one continue. Direction and strength are timed separately, and d is expected to have unit
// length.
void SpeedTreeWind::SetDirectionAndStrength(const Vector3f& d, float s)
{
    const double T = m_LastTime;
    if (d.x != m_TargetDirection.x || d.y != m_TargetDirection.y || d.z != m_TargetDirection.z)
    {
        const float R = m_sParams.m_fDirectionResponse;
        m_FromDirection = m_CurrentDirection;
        m_TargetDirection = d;
        // For opposite directions the middle is the zero vector; after normalization the wind
        // keeps its old direction through the first half and takes the new one in the second.
        m_MiddleDirection = NormalizeWind((m_CurrentDirection + d) * 0.5f);
        m_DirectionStart = T;
        // g is 0 for equal directions, 0.5 at a right angle and 1 for opposite ones. The duration
        // grows from half the response to all of it: with a response of 2.5, a right angle takes
        // 1.875.
        const float g = 1.0f - (Dot(m_CurrentDirection, d) + 1.0f) * 0.5f;
        m_DirectionEnd = T + double((1.0f - g) * R * 0.5f + R * g);
    }
    if (s != m_TargetStrength)
    {
        const float S = m_sParams.m_fStrengthResponse;
        m_StrengthStart = T;
        m_FromStrength = m_CurrentStrength;
        // The same rule applied to the strength difference: with a response of 5, going from 0 to
        // 0.5 takes 1.25 + 2.5 = 3.75.
        const float a = std::fabs(s - m_CurrentStrength);
        m_StrengthEnd = T + double((1.0f - a) * S * 0.5f + S * a);
        m_TargetStrength = s;
    }
}

void SpeedTreeWind::SetWindVector(const Vector3f& v)
{
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // Too short a vector has no usable direction, so the old target direction stays and only the
    // strength fades to 0.
    if (std::fabs(length) <= 1e-6f)
        SetDirectionAndStrength(m_TargetDirection, 0.0f);
    else
        SetDirectionAndStrength(v / length, length);
}

bool SpeedTreeWind::IsInTransition() const
{
    // Compares without tolerance, so even a tiny remaining difference counts as a transition.
    return m_CurrentDirection.x != m_TargetDirection.x || m_CurrentDirection.y != m_TargetDirection.y ||
           m_CurrentDirection.z != m_TargetDirection.z || m_CurrentStrength != m_TargetStrength;
}

// Writes a motionless wind: clocks, distances and strength are 0, while the height factor, its
// exponent, the leeward scalars and the frond lighting scalar are 1.
void SpeedTreeWind::WriteCalmTable()
{
    Vector4f* t = m_ShaderTable;
    t[0] = Vector4f(1, 0, 0, 0);
    t[1] = Vector4f(0, 0, 1, 1);
    t[2] = t[3] = t[9] = t[12] = Vector4f(0, 0, 0, 0);
    for (int i : {4, 7})
        t[i].x = t[i].y = 0;
    for (int i : {5, 6, 10, 13})
        t[i].x = t[i].y = t[i].z = 0;
    for (int i : {8, 11})
    {
        t[i].x = t[i].y = 0;
        t[i].z = 1;
    }
    t[14] = Vector4f(0, 0, 0, 1);
}

void SpeedTreeWind::Advance(bool enabled, double t)
{
    const double dt = m_LastTime == -1.0 ? 0.0 : t - m_LastTime;
    // The time is recorded even while disabled, so switching the wind on again does not advance
    // the clocks by the whole pause.
    m_LastTime = t;
    if (!enabled)
    {
        WriteCalmTable();
        return;
    }
    // Direction: from the old one through the middle one to the target.
    const float g = m_DirectionEnd == m_DirectionStart ? 1.0f : Clamp01((t - m_DirectionStart) / (m_DirectionEnd - m_DirectionStart));
    // The mean of a smoothstep and a straight line: g = 0.25 gives (0.156 + 0.25) / 2 = 0.203,
    // which is 0.406 of the way to the middle direction.
    const float h = (3.0f - 2.0f * g) * g * g * 0.5f + g * 0.5f;
    Vector3f direction;
    if (h < 0.5f)
    {
        const float k = 2.0f * h;
        direction = m_FromDirection * (1.0f - k) + m_MiddleDirection * k;
    }
    else
    {
        const float k = (h - 0.5f) * 2.0f;
        direction = m_MiddleDirection * (1.0f - k) + m_TargetDirection * k;
    }
    m_CurrentDirection = NormalizeWind(direction);
    const float c = m_StrengthEnd == m_StrengthStart ? 1.0f : Clamp01((t - m_StrengthStart) / (m_StrengthEnd - m_StrengthStart));
    const float b = (3.0f - 2.0f * c) * c * c;
    m_CurrentStrength = m_FromStrength * (1.0f - b) + m_TargetStrength * b;
    // The curves and the table need a strength within 0 to 1; m_CurrentStrength itself keeps the
    // unclamped value.
    const float F = m_CurrentStrength < 0.0f ? 0.0f : (m_CurrentStrength > 1.0f ? 1.0f : m_CurrentStrength);

    // Ten samples span strengths 0 to 1. A strength of 0.5 lands at 4.5, halfway between samples 4
    // and 5; a strength of 1 would need sample 10, so both indices become 9.
    int I = int(F * 9.0f), J = I + 1;
    float f = F * 9.0f - float(I);
    if (J >= 10)
    {
        I = J = 9;
        f = 0;
    }
    if (I < 0)
    {
        I = J = 0;
        f = 0;
    }
    m_CurveLow = I;
    m_CurveHigh = J;
    m_CurveFraction = f;

    const SParams& p = m_sParams;
    for (int r = 0; r < kOscillationCount; ++r)
    {
        // Each clock adds speed times elapsed time. Multiplying the total time by the current
        // speed would make the motion jump whenever the strength changed.
        m_Increments[r] = float(double(Curve(p.m_afOscillation[r])) * dt);
        m_Times[r] += m_Increments[r];
    }
    // The wind direction, tilted by the offset in y, is scaled to branch length and added to the
    // stored anchor. The table gets the result as a unit direction plus its length.
    const Vector3f v = NormalizeWind(Vector3f(m_CurrentDirection.x, m_CurrentDirection.y + p.m_fAnchorOffset, m_CurrentDirection.z));
    const Vector3f anchor = v * m_fMaxBranchLevel1Length * p.m_fAnchorDistanceScale +
                            Vector3f(m_afBranchWindAnchor[0], m_afBranchWindAnchor[1], m_afBranchWindAnchor[2]);
    const float anchorLength = std::sqrt(anchor.x * anchor.x + anchor.y * anchor.y + anchor.z * anchor.z);

    const SBranchWindLevel& b1 = p.m_sBranchLevel1;
    const SBranchWindLevel& b2 = p.m_sBranchLevel2;
    const SWindGroup& l1 = p.m_sLeafGroup1;
    const SWindGroup& l2 = p.m_sLeafGroup2;
    Vector4f* w = m_ShaderTable;
    const Vector3f& d = m_CurrentDirection;
    w[0] = Vector4f(d.x, d.y, d.z, F);
    // The table holds the reciprocal of the height, with 1 standing in for a height of 0.
    w[1] = Vector4f(m_Times[0], Curve(p.m_afGlobalDistance), p.m_fGlobalHeight == 0.0f ? 1.0f : 1.0f / p.m_fGlobalHeight,
                    p.m_fGlobalHeightExponent);
    w[2] = Vector4f(m_Times[1], Curve(b1.m_afDistance), m_Times[2], Curve(b2.m_afDistance));
    w[3] = Vector4f(b1.m_fTwitch, b1.m_fTwitchFreqScale, b2.m_fTwitch, b2.m_fTwitchFreqScale);
    w[4].x = Curve(b1.m_afWhip);
    w[4].y = Curve(b2.m_afWhip);
    w[5] = anchorLength == 0.0f ? Vector4f(0, 0, 0, 0)
                                : Vector4f(anchor.x / anchorLength, anchor.y / anchorLength, anchor.z / anchorLength, anchorLength);
    w[6].x = Curve(p.m_afGlobalDirectionAdherence);
    w[6].y = Curve(b1.m_afDirectionAdherence) * (m_abOptions[BRANCH_DIRECTIONAL_1] ? m_fMaxBranchLevel1Length : 1.0f);
    w[6].z = Curve(b2.m_afDirectionAdherence) * (m_abOptions[BRANCH_DIRECTIONAL_2] ? m_fMaxBranchLevel1Length : 1.0f);
    w[7].x = b1.m_fTurbulence;
    w[7].y = b2.m_fTurbulence;
    const float twitchLimit = 1.1920929e-07f;  // 2^-23
    // The first leaf group fills vectors 8 to 10 from clocks 3 to 5, the second fills 11 to 13
    // from clocks 6 to 8.
    for (int group = 0; group < 2; ++group)
    {
        const SWindGroup& l = group == 0 ? l1 : l2;
        const int base = group == 0 ? 8 : 11, clock = group == 0 ? 3 : 6;
        w[base].x = m_Times[clock];
        w[base].y = Curve(l.m_afRippleDistance);
        w[base].z = l.m_fLeewardScalar;
        w[base + 1] = Vector4f(m_Times[clock + 1], Curve(l.m_afTumbleFlip), Curve(l.m_afTumbleTwist), Curve(l.m_afTumbleDirectionAdherence));
        const float q = Curve(p.m_afOscillation[clock + 2]);
        w[base + 2].x = Curve(l.m_afTwitchThrow);
        // The limit avoids dividing by a vanishing speed. A speed of 2 with sharpness 20 gives 0.5
        // * 20 * 10 = 100.
        w[base + 2].y = q < twitchLimit ? 0.0f : (1.0f / q) * l.m_fTwitchSharpness * 10.0f;
        w[base + 2].z = m_Times[clock + 2];
    }
    w[14] = Vector4f(m_Times[9], Curve(p.m_afFrondRippleDistance), p.m_fFrondRippleTile, p.m_fFrondRippleLightingScalar);
}

SpeedTreeWindAsset::SpeedTreeWindAsset(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode) {}

SpeedTreeWindAsset::~SpeedTreeWindAsset() {}

void SpeedTreeWindAsset::MainThreadCleanup()
{
    // Undoes the registration made in AwakeFromLoad, before the base class cleans up; the manager
    // may be absent in either place.
    if (SpeedTreeWindManager* manager = GetSpeedTreeWindManager())
        manager->UnregisterWind(m_Wind);
    Super::MainThreadCleanup();
}

void SpeedTreeWindAsset::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    if (SpeedTreeWindManager* manager = GetSpeedTreeWindManager())
        manager->RegisterWind(m_Wind);
}

namespace
{
void RegisterSpeedTreeWindAssetEntry()
{
    SpeedTreeWindAsset::RegisterClassA();
    RegisterTransferRedirects<SpeedTreeWindAsset>();
}
}  // namespace

void RegisterSpeedTreeWindAssetClass()
{
    RegisterInitializeClassCallback(kClassIDSpeedTreeWindAsset, RegisterSpeedTreeWindAssetEntry, nullptr, nullptr, nullptr);
}
