#pragma once
// Rotation curves in their compressed stored form: key times as integer hundredths (each stored as
// the difference to the previous key), key values as packed quaternions and key slopes quantised
// at 6 bits (in-slopes only when every key's in- and out-slope agree).

#include "Foundation/Strings/QorvaString.h"
#include "Math/AnimationCurve.h"
#include "Math/PackedBitVector.h"
#include "Math/Quaternion.h"

// One rotation curve of a clip: its keys and the path of the transform below the animated root.
struct QuaternionCurve
{
    QorvaStr path;
    AnimationCurveTpl<Quaternionf> curve;
    // The legacy binder's key hash; 0 until it is computed. Not serialized.
    uint32_t hash = 0;

    static const char* GetTypeString() { return "QuaternionCurve"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(curve, "curve");
        transfer.Transfer(path, "path");
    }
};

class CompressedAnimationCurve
{
public:
    QorvaStr m_Path;
    PackedBitVectorInt m_Times;
    PackedBitVectorQuat m_Values;
    PackedBitVectorFloat m_Slopes;
    int32_t m_PreInfinity = 0;
    int32_t m_PostInfinity = 0;

    void CompressQuatCurve(const QuaternionCurve& source);
    // False (the curve left empty) when the vectors do not hold a value for every time.
    bool DecompressQuatCurve(QuaternionCurve& destination) const;

    static const char* GetTypeString() { return "CompressedAnimationCurve"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Path, "m_Path");
        transfer.Transfer(m_Times, "m_Times");
        transfer.Transfer(m_Values, "m_Values");
        transfer.Transfer(m_Slopes, "m_Slopes");
        transfer.Transfer(m_PreInfinity, "m_PreInfinity");
        transfer.Transfer(m_PostInfinity, "m_PostInfinity");
    }
};
