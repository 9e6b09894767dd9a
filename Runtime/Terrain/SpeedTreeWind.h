/*
 * Holds the stored wind parameters together with the state that animates them. A caller sets a
 * target with SetWindVector or SetDirectionAndStrength, calls Advance with the current time, and
 * reads the result through GetShaderTable. Advance evaluates the stored curves at one shared
 * position derived from the current strength. The Transfer templates pass the parameters field by
 * field under fixed names, while the run-time state is not stored and starts from ResetState.
 */
#pragma once
// The wind description of a tree authored in the SpeedTree format: the parameter block stored with
// the tree (curves of each motion over wind strength 0..1, anchors, option flags), the small
// simulation that eases direction and strength toward a target and advances ten oscillation
// clocks, and the table of fifteen vectors the tree shaders animate with. The asset that stores
// one such record is SpeedTreeWindAsset (class 228).

#include "Math/Vector3.h"
#include "Math/Vector4.h"
#include "Objects/BaseClasses/EditorExtension.h"

#include <algorithm>
#include <cstdint>

// Field names of the stored curves and the oscillation table ("m_afDistance_3", "Oscillation3_7").
enum SpeedTreeCurveName
{
    // The values index the name table behind SpeedTreeCurveFieldName, so a new curve needs an
    // entry at the same place there.
    kCurveGlobalDistance,
    kCurveGlobalDirectionAdherence,
    kCurveDistance,
    kCurveDirectionAdherence,
    kCurveWhip,
    kCurveRippleDistance,
    kCurveTumbleFlip,
    kCurveTumbleTwist,
    kCurveTumbleDirectionAdherence,
    kCurveTwitchThrow,
    kCurveFrondRippleDistance,
    kCurveOscillation0,  // rows 0..9 follow
    // 11 named curves plus 10 oscillation rows make 21.
    kCurveNameCount = kCurveOscillation0 + 10
};
const char* SpeedTreeCurveFieldName(int curve, int sample);

// Passes each sample as a field of its own, such as "m_afWhip_4", not as an array. samples must
// point to ten floats.
template<class TransferFunction>
inline void TransferSpeedTreeCurve(TransferFunction& transfer, float* samples, int curve)
{
    for (int i = 0; i < 10; ++i)
        transfer.Transfer(samples[i], SpeedTreeCurveFieldName(curve, i));
}

// One level of branch motion; SParams holds two. The curves are evaluated at the current strength,
// while the three single values go into the shader table unchanged.
struct SBranchWindLevel
{
    // Sample i belongs to strength i / 9, so the first is for still air and the last for full
    // wind.
    float m_afDistance[10] = {};
    float m_afDirectionAdherence[10] = {};
    float m_afWhip[10] = {};
    float m_fTurbulence = 0.3f;
    float m_fTwitch = 0.75f;
    float m_fTwitchFreqScale = 0.3f;

    static const char* GetTypeString() { return "SBranchWindLevel"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferSpeedTreeCurve(transfer, m_afDistance, kCurveDistance);
        TransferSpeedTreeCurve(transfer, m_afDirectionAdherence, kCurveDirectionAdherence);
        TransferSpeedTreeCurve(transfer, m_afWhip, kCurveWhip);
        TRANSFER(m_fTurbulence);
        TRANSFER(m_fTwitch);
        TRANSFER(m_fTwitchFreqScale);
    }
};

// One group of leaf motion; SParams holds two, and each feeds three consecutive vectors of the
// shader table.
struct SWindGroup
{
    float m_afRippleDistance[10] = {};
    float m_afTumbleFlip[10] = {};
    float m_afTumbleTwist[10] = {};
    float m_afTumbleDirectionAdherence[10] = {};
    float m_afTwitchThrow[10] = {};
    // Advance divides this by the current twitch speed, so faster twitching lowers the value the
    // shader gets.
    float m_fTwitchSharpness = 20.0f;
    float m_fRollMaxScale = 1.0f;
    float m_fRollMinScale = 1.0f;
    float m_fRollSpeed = 0.3f;
    float m_fRollSeparation = 0.005f;
    float m_fLeewardScalar = 1.0f;

    static const char* GetTypeString() { return "SWindGroup"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferSpeedTreeCurve(transfer, m_afRippleDistance, kCurveRippleDistance);
        TransferSpeedTreeCurve(transfer, m_afTumbleFlip, kCurveTumbleFlip);
        TransferSpeedTreeCurve(transfer, m_afTumbleTwist, kCurveTumbleTwist);
        TransferSpeedTreeCurve(transfer, m_afTumbleDirectionAdherence, kCurveTumbleDirectionAdherence);
        TransferSpeedTreeCurve(transfer, m_afTwitchThrow, kCurveTwitchThrow);
        TRANSFER(m_fTwitchSharpness);
        TRANSFER(m_fRollMaxScale);
        TRANSFER(m_fRollMinScale);
        TRANSFER(m_fRollSpeed);
        TRANSFER(m_fRollSeparation);
        TRANSFER(m_fLeewardScalar);
    }
};

struct SParams
{
    // Time for a strength change of 1. Smaller changes take less, but at least half: close to 2.5
    // for a tiny one at this default.
    float m_fStrengthResponse = 5.0f;
    // Time for a full reversal of direction; a slight turn takes about half of it, 1.25 at this
    // default.
    float m_fDirectionResponse = 2.5f;
    // Added to the y of the wind direction before it is normalized for the anchor, so a positive
    // value lifts the anchor direction.
    float m_fAnchorOffset = 0.0f;
    float m_fAnchorDistanceScale = 1.0f;
    float m_afOscillation[10][10] = {};  // row r: the speed curve of oscillation clock r
    // Reaches the shader as a reciprocal: 50 becomes 0.02.
    float m_fGlobalHeight = 50.0f;
    float m_fGlobalHeightExponent = 2.0f;
    float m_afGlobalDistance[10] = {};
    float m_afGlobalDirectionAdherence[10] = {};
    SBranchWindLevel m_sBranchLevel1;
    SBranchWindLevel m_sBranchLevel2;
    SWindGroup m_sLeafGroup1;
    SWindGroup m_sLeafGroup2;
    float m_afFrondRippleDistance[10] = {};
    float m_fFrondRippleTile = 10.0f;
    float m_fFrondRippleLightingScalar = 1.0f;
    float m_fRollingNoiseSize = 0.005f;
    float m_fRollingNoiseTwist = 9.0f;
    float m_fRollingNoiseTurbulence = 32.0f;
    float m_fRollingNoisePeriod = 0.4f;
    float m_fRollingNoiseSpeed = 0.05f;
    float m_fRollingBranchFieldMin = 0.5f;
    float m_fRollingBranchLightingAdjust = 0.5f;
    float m_fRollingBranchVerticalOffset = -0.5f;
    float m_fRollingLeafRippleMin = 0.5f;
    float m_fRollingLeafTumbleMin = 0.5f;
    float m_fGustFrequency = 0.0f;
    float m_fGustStrengthMin = 0.5f;
    float m_fGustStrengthMax = 1.0f;
    float m_fGustDurationMin = 1.0f;
    float m_fGustDurationMax = 4.0f;
    float m_fGustRiseScalar = 1.0f;
    float m_fGustFallScalar = 1.0f;

    static const char* GetTypeString() { return "SParams"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_fStrengthResponse);
        TRANSFER(m_fDirectionResponse);
        TRANSFER(m_fAnchorOffset);
        TRANSFER(m_fAnchorDistanceScale);
        // Row r is stored as "Oscillation<r>_0" to "Oscillation<r>_9", which relies on the ten row
        // values following kCurveOscillation0 without a gap.
        for (int r = 0; r < 10; ++r)
            TransferSpeedTreeCurve(transfer, m_afOscillation[r], kCurveOscillation0 + r);
        TRANSFER(m_fGlobalHeight);
        TRANSFER(m_fGlobalHeightExponent);
        TransferSpeedTreeCurve(transfer, m_afGlobalDistance, kCurveGlobalDistance);
        TransferSpeedTreeCurve(transfer, m_afGlobalDirectionAdherence, kCurveGlobalDirectionAdherence);
        // These two names keep the levels apart, since the fields inside them are named alike.
        transfer.Transfer(m_sBranchLevel1, "BranchLevel1");
        transfer.Transfer(m_sBranchLevel2, "BranchLevel2");
        transfer.Transfer(m_sLeafGroup1, "LeafGroup1");
        transfer.Transfer(m_sLeafGroup2, "LeafGroup2");
        TransferSpeedTreeCurve(transfer, m_afFrondRippleDistance, kCurveFrondRippleDistance);
        TRANSFER(m_fFrondRippleTile);
        TRANSFER(m_fFrondRippleLightingScalar);
        TRANSFER(m_fRollingNoiseSize);
        TRANSFER(m_fRollingNoiseTwist);
        TRANSFER(m_fRollingNoiseTurbulence);
        TRANSFER(m_fRollingNoisePeriod);
        TRANSFER(m_fRollingNoiseSpeed);
        TRANSFER(m_fRollingBranchFieldMin);
        TRANSFER(m_fRollingBranchLightingAdjust);
        TRANSFER(m_fRollingBranchVerticalOffset);
        TRANSFER(m_fRollingLeafRippleMin);
        TRANSFER(m_fRollingLeafTumbleMin);
        TRANSFER(m_fGustFrequency);
        TRANSFER(m_fGustStrengthMin);
        TRANSFER(m_fGustStrengthMax);
        TRANSFER(m_fGustDurationMin);
        TRANSFER(m_fGustDurationMax);
        TRANSFER(m_fGustRiseScalar);
        TRANSFER(m_fGustFallScalar);
    }
};

// The public members are the stored description; the private ones are the simulation's state.
// CopyParameters touches just the first part and ResetState just the second, so a record can take
// new parameters without its motion restarting.
class SpeedTreeWind
{
public:
    // The order is shared with the name table behind SpeedTreeOptionName and with m_abOptions. A
    // new option belongs before kOptionCount and needs a name at the same index.
    enum Option
    {
        GLOBAL_WIND,
        GLOBAL_PRESERVE_SHAPE,
        BRANCH_SIMPLE_1,
        BRANCH_DIRECTIONAL_1,
        BRANCH_DIRECTIONAL_FROND_1,
        BRANCH_TURBULENCE_1,
        BRANCH_WHIP_1,
        BRANCH_OSC_COMPLEX_1,
        BRANCH_SIMPLE_2,
        BRANCH_DIRECTIONAL_2,
        BRANCH_DIRECTIONAL_FROND_2,
        BRANCH_TURBULENCE_2,
        BRANCH_WHIP_2,
        BRANCH_OSC_COMPLEX_2,
        LEAF_RIPPLE_VERTEX_NORMAL_1,
        LEAF_RIPPLE_COMPUTED_1,
        LEAF_TUMBLE_1,
        LEAF_TWITCH_1,
        LEAF_OCCLUSION_1,
        LEAF_RIPPLE_VERTEX_NORMAL_2,
        LEAF_RIPPLE_COMPUTED_2,
        LEAF_TUMBLE_2,
        LEAF_TWITCH_2,
        LEAF_OCCLUSION_2,
        FROND_RIPPLE_ONE_SIDED,
        FROND_RIPPLE_TWO_SIDED,
        FROND_RIPPLE_ADJUST_LIGHTING,
        ROLLING,
        kOptionCount
    };
    enum
    {
        kShaderVectorCount = 15,
        kOscillationCount = 10
    };

    // The times, directions, clocks and table have no initializers of their own, so a record would
    // start with indeterminate values without this call.
    SpeedTreeWind() { ResetState(); }

    static const char* GetTypeString() { return "SpeedTreeWind"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // The direction should have unit length, because the duration of the turn comes from its dot
    // product with the current one. SetWindVector accepts any length and splits it into the two
    // arguments.
    void SetDirectionAndStrength(const Vector3f& direction, float strength);
    void SetWindVector(const Vector3f& vector);
    // Time must be in the unit of the response values, and elapsed time is measured from the
    // previous call. With enabled false the table is set to calm.
    void Advance(bool enabled, double time);
    // Moves the point from which the next Advance measures, without stepping the clocks.
    void SetLastTime(double time) { m_LastTime = time; }
    double GetLastTime() const { return m_LastTime; }
    bool IsInTransition() const;
    const Vector4f* GetShaderTable() const { return m_ShaderTable; }
    const float* GetFrameIncrements() const { return m_Increments; }
    const float* GetOscillationTimes() const { return m_Times; }
    // Not limited to 1: a wind vector of length 3 leads to a strength of 3 here, while the table's
    // copy is clamped.
    float GetCurrentStrength() const { return m_CurrentStrength; }
    float GetTargetStrength() const { return m_TargetStrength; }
    const Vector3f& GetTargetDirection() const { return m_TargetDirection; }
    // The stored part only (parameters, anchors, flags); the run-time state stays.
    void CopyParameters(const SpeedTreeWind& source)
    {
        m_sParams = source.m_sParams;
        std::copy(source.m_afBranchWindAnchor, source.m_afBranchWindAnchor + 3, m_afBranchWindAnchor);
        m_fMaxBranchLevel1Length = source.m_fMaxBranchLevel1Length;
        std::copy(source.m_abOptions, source.m_abOptions + kOptionCount, m_abOptions);
    }
    const Vector3f& GetCurrentDirection() const { return m_CurrentDirection; }
    // Back to the state of a fresh record (the parameters stay).
    void ResetState();

    SParams m_sParams;
    float m_afBranchWindAnchor[3] = {0, 0, 0};
    // Scales the anchor distance, and the direction adherence of a branch level whose directional
    // option is set.
    float m_fMaxBranchLevel1Length = 0.0f;
    bool m_abOptions[kOptionCount] = {};

private:
    // Linear blend between two neighbouring samples. With samples 0.2 and 0.4 and a fraction of
    // 0.5 the result is 0.3. The position is common to the curves and is set by Advance, so a call
    // before that point would use the previous strength.
    float Curve(const float* samples) const { return samples[m_CurveLow] * (1.0f - m_CurveFraction) + samples[m_CurveHigh] * m_CurveFraction; }
    void WriteCalmTable();

    double m_LastTime;
    float m_CurrentStrength, m_TargetStrength, m_FromStrength;
    // On the same time scale as m_LastTime; the transition is over once the time passes the end.
    double m_StrengthStart, m_StrengthEnd;
    // The turn runs from the old direction through the middle one to the target, with the result
    // normalized at each step.
    Vector3f m_CurrentDirection, m_TargetDirection, m_MiddleDirection, m_FromDirection;
    double m_DirectionStart, m_DirectionEnd;
    // What the latest enabled Advance added to each clock.
    float m_Increments[kOscillationCount];
    // Clock 0 drives the global motion, 1 and 2 the branch levels, 3 to 5 and 6 to 8 the two leaf
    // groups, and 9 the fronds.
    float m_Times[kOscillationCount];
    int m_CurveLow = 0, m_CurveHigh = 0;
    float m_CurveFraction = 0;
    // Vector 0 is direction and strength, 1 the global motion, 2 to 7 the branches, anchor and
    // direction adherence, 8 to 13 the leaf groups, and 14 the fronds.
    Vector4f m_ShaderTable[kShaderVectorCount];
};

// The option is not range-checked; it must be at least 0 and below kOptionCount.
const char* SpeedTreeOptionName(int option);

template<class TransferFunction>
void SpeedTreeWind::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_sParams, "m_sParams");
    // The anchor's components are stored as three separately named fields, not as an array or a
    // vector.
    transfer.Transfer(m_afBranchWindAnchor[0], "BranchWindAnchor0");
    transfer.Transfer(m_afBranchWindAnchor[1], "BranchWindAnchor1");
    transfer.Transfer(m_afBranchWindAnchor[2], "BranchWindAnchor2");
    TRANSFER(m_fMaxBranchLevel1Length);
    // Each flag is stored under its option's name, so the stored data identifies flags by name and
    // not by position.
    for (int i = 0; i < kOptionCount; ++i)
        transfer.Transfer(m_abOptions[i], SpeedTreeOptionName(i));
}

// Owns its wind record by value and keeps it registered with the wind manager, when there is one,
// from AwakeFromLoad until MainThreadCleanup.
class SpeedTreeWindAsset : public NamedObject
{
    DECLARE_OBJECT_CLASS(SpeedTreeWindAsset, NamedObject)
public:
    SpeedTreeWindAsset(MemLabelIdentifier label, ObjectCreationMode mode);
    ~SpeedTreeWindAsset() override;

    template<class TransferFunction> void Transfer(TransferFunction& transfer);
    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;

    // Refers into the asset itself, so it must not be used after the asset is destroyed, and
    // changes made through it alter the asset's own record.
    SpeedTreeWind& GetWind() { return m_Wind; }

private:
    SpeedTreeWind m_Wind;
};

template<class TransferFunction>
void SpeedTreeWindAsset::Transfer(TransferFunction& transfer)
{
    // The base class's fields come before the wind record.
    Super::Transfer(transfer);
    transfer.Transfer(m_Wind, "m_Wind");
}

void RegisterSpeedTreeWindAssetClass();
