/*
 * Structs for using clip data in place and for passing it through a serializer. ClipMuscleConstant
 * is the root: it embeds the poses and start transforms by value and reaches its Clip through an
 * offset pointer. Clip joins the streamed, dense and constant stores, whose curves share one
 * running index, and m_IndexArray holds indices of that same numbering. Each struct hands its
 * fields to a Transfer template in the order they are declared, so the field lists and the
 * Transfer bodies have to be kept in step.
 */
#pragma once
// The runtime data of a clip that the Animator samples: the clip's pose change, its root and foot
// start transforms, the curves in streamed, dense and constant form with their value layout, and
// per-value tables. Everything lives in the clip's block memory (BlobBlockMemory) and refers to
// its parts by offset.

#include "Animation/BlobBlockMemory.h"
#include "Animation/Constants/ValueArrayConstant.h"

#include <cstdint>

// Defaults to the identity rotation, with the 1 in the fourth component of q, and to unit scale. t
// has no initialiser here, so its start value is whatever float3 gives itself.
struct xform
{
    float3 t;
    float4 q{0.0f, 0.0f, 0.0f, 1.0f};
    float3 s{1.0f, 1.0f, 1.0f};
    static const char* GetTypeString() { return "xform"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(t, "t");
        transfer.Transfer(q, "q");
        transfer.Transfer(s, "s");
    }
};

struct HumanGoal
{
    xform m_X;
    float m_WeightT = 0.0f;
    float m_WeightR = 0.0f;
    float3 m_HintT;
    float m_HintWeightT = 0.0f;
    static const char* GetTypeString() { return "HumanGoal"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_X, "m_X");
        transfer.Transfer(m_WeightT, "m_WeightT");
        transfer.Transfer(m_WeightR, "m_WeightR");
        transfer.Transfer(m_HintT, "m_HintT");
        transfer.Transfer(m_HintWeightT, "m_HintWeightT");
    }
};

struct HandPose
{
    xform m_GrabX;
    StaticVector<float, 20> m_DoFArray{};
    float m_Override = 0.0f;
    float m_CloseOpen = 0.0f;
    float m_InOut = 0.0f;
    float m_Grab = 0.0f;
    static const char* GetTypeString() { return "HandPose"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_GrabX, "m_GrabX");
        TransferStaticVector(m_DoFArray, "m_DoFArray", transfer);
        transfer.Transfer(m_Override, "m_Override");
        transfer.Transfer(m_CloseOpen, "m_CloseOpen");
        transfer.Transfer(m_InOut, "m_InOut");
        transfer.Transfer(m_Grab, "m_Grab");
    }
};

struct HumanPose
{
    // These counts set the lengths of the embedded arrays. Changing one changes the size of
    // HumanPose, the layout of ClipMuscleConstant around it and the amount of data that Transfer
    // handles.
    enum { kGoalCount = 4, kDoFCount = 52, kTDoFCount = 7 };
    xform m_RootX;
    float3 m_LookAtPosition;
    float4 m_LookAtWeight;
    StaticVector<HumanGoal, kGoalCount> m_GoalArray{};
    HandPose m_LeftHandPose;
    HandPose m_RightHandPose;
    StaticVector<float, kDoFCount> m_DoFArray{};
    StaticVector<float3, kTDoFCount> m_TDoFArray{};
    static const char* GetTypeString() { return "HumanPose"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_RootX, "m_RootX");
        transfer.Transfer(m_LookAtPosition, "m_LookAtPosition");
        transfer.Transfer(m_LookAtWeight, "m_LookAtWeight");
        TransferStaticVector(m_GoalArray, "m_GoalArray", transfer);
        transfer.Transfer(m_LeftHandPose, "m_LeftHandPose");
        transfer.Transfer(m_RightHandPose, "m_RightHandPose");
        TransferStaticVector(m_DoFArray, "m_DoFArray", transfer);
        TransferStaticVector(m_TDoFArray, "m_TDoFArray", transfer);
    }
};

struct ValueDelta
{
    float m_Start = 0.0f;
    float m_Stop = 0.0f;
    static const char* GetTypeString() { return "ValueDelta"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Start, "m_Start");
        transfer.Transfer(m_Stop, "m_Stop");
    }
};

// Frames of 32-bit words: time, key count K, then K records of (curve index, c0, c1, c2, c3).
struct StreamedClip
{
    // A frame takes 2 + 5K words, so one with 3 keys spans 17 words and the next frame starts
    // right after them. Frames differ in length and are found by stepping from key count to key
    // count; one wrong count puts every later frame out of step.
    BlobArray<uint32_t> data;
    // Counts curves, not words of data, and follows from neither the array size nor the frame
    // count. It also marks where the dense curves begin: with 10 streamed curves, dense curve 0 is
    // curve 10 of the clip.
    uint32_t curveCount = 0;
    static const char* GetTypeString() { return "StreamedClip"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferBlobArray(data, "data", transfer);
        transfer.Transfer(curveCount, "curveCount");
    }
};

// Frame-major samples: curve a of frame f at f × m_CurveCount + a.
struct DenseClip
{
    // Signed, unlike the curve count, so a negative value has to be ruled out before it is
    // multiplied or compared with unsigned numbers.
    int32_t m_FrameCount = 0;
    uint32_t m_CurveCount = 0;
    float m_SampleRate = 0.0f;
    float m_BeginTime = 0.0f;
    // Needs m_FrameCount × m_CurveCount floats. With 30 curves, curve 5 of frame 2 is at 2 × 30 +
    // 5 = 65.
    BlobArray<float> m_SampleArray;
    static const char* GetTypeString() { return "DenseClip"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_FrameCount, "m_FrameCount");
        transfer.Transfer(m_CurveCount, "m_CurveCount");
        transfer.Transfer(m_SampleRate, "m_SampleRate");
        transfer.Transfer(m_BeginTime, "m_BeginTime");
        TransferBlobArray(m_SampleArray, "m_SampleArray", transfer);
    }
};

// Holds one float per curve and no times, so the array length doubles as the curve count in
// Clip::GetCurveCount.
struct ConstantClip
{
    BlobArray<float> data;
    static const char* GetTypeString() { return "ConstantClip"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferBlobArray(data, "data", transfer);
    }
};

struct Clip
{
    StreamedClip m_StreamedClip;
    DenseClip m_DenseClip;
    ConstantClip m_ConstantClip;
    OffsetPtr<ValueArrayConstant> m_Binding;
    static const char* GetTypeString() { return "Clip"; }
    // Streamed curves first, then dense, then constant.
    uint32_t GetCurveCount() const
    {
        // With 10 streamed, 30 dense and 25 constant curves the total is 65, and the constant part
        // starts at curve 40. CreateClipSetBindings relies on this order when it looks up constant
        // values, so the three parts cannot be reordered here alone.
        return m_StreamedClip.curveCount + m_DenseClip.m_CurveCount + m_ConstantClip.data.size();
    }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_StreamedClip, "m_StreamedClip");
        transfer.Transfer(m_DenseClip, "m_DenseClip");
        transfer.Transfer(m_ConstantClip, "m_ConstantClip");
        TransferOffsetPtr(m_Binding, "m_Binding", transfer);
    }
};

struct ClipMuscleConstant
{
    enum { kIndexArraySize = 155 };
    HumanPose m_DeltaPose;
    xform m_StartX;
    xform m_LeftFootStartX;
    xform m_RightFootStartX;
    float3 m_AverageSpeed;
    // May be null; ParticipatingBindings tests for that before the clip is dereferenced.
    OffsetPtr<Clip> m_Clip;
    float m_StartTime = 0.0f;
    float m_StopTime = 1.0f;
    float m_OrientationOffsetY = 0.0f;
    float m_Level = 0.0f;
    float m_CycleOffset = 0.0f;
    float m_AverageAngularSpeed = 0.0f;
    // Entries are curve indices into m_Clip, or -1 for no curve. The constructor fills the array,
    // which is why it has no initialiser here.
    StaticVector<int32_t, kIndexArraySize> m_IndexArray;
    BlobArray<ValueDelta> m_ValueArrayDelta;
    BlobArray<float> m_ValueArrayReferencePose;
    bool m_Mirror = false;
    bool m_LoopTime = false;
    bool m_LoopBlend = false;
    bool m_LoopBlendOrientation = false;
    bool m_LoopBlendPositionY = false;
    bool m_LoopBlendPositionXZ = false;
    bool m_KeepOriginalOrientation = false;
    // The one flag of this group that starts out true.
    bool m_KeepOriginalPositionY = true;
    bool m_KeepOriginalPositionXZ = false;
    bool m_HeightFromFeet = false;

    ClipMuscleConstant()
    {
        // 0 is a valid curve index, so absence needs -1. With zeros, CreateClipSetBindings would
        // take a default object for one with root motion and would count at least one curve for
        // it.
        for (int32_t& index : m_IndexArray.data)
            index = -1;
    }

    static const char* GetTypeString() { return "ClipMuscleConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // Declares the version of the layout described below; the loop flags further down are the
        // part that depends on it.
        transfer.SetVersion(2);
        transfer.Transfer(m_DeltaPose, "m_DeltaPose");
        transfer.Transfer(m_StartX, "m_StartX");
        transfer.Transfer(m_LeftFootStartX, "m_LeftFootStartX");
        transfer.Transfer(m_RightFootStartX, "m_RightFootStartX");
        transfer.Transfer(m_AverageSpeed, "m_AverageSpeed");
        TransferOffsetPtr(m_Clip, "m_Clip", transfer);
        transfer.Transfer(m_StartTime, "m_StartTime");
        transfer.Transfer(m_StopTime, "m_StopTime");
        transfer.Transfer(m_OrientationOffsetY, "m_OrientationOffsetY");
        transfer.Transfer(m_Level, "m_Level");
        transfer.Transfer(m_CycleOffset, "m_CycleOffset");
        transfer.Transfer(m_AverageAngularSpeed, "m_AverageAngularSpeed");
        TransferStaticVector(m_IndexArray, "m_IndexArray", transfer);
        TransferBlobArray(m_ValueArrayDelta, "m_ValueArrayDelta", transfer);
        TransferBlobArray(m_ValueArrayReferencePose, "m_ValueArrayReferencePose", transfer);
        transfer.Transfer(m_Mirror, "m_Mirror");
        transfer.Transfer(m_LoopTime, "m_LoopTime");
        // Has to be transferred before the version test that follows, because old data gets its
        // m_LoopTime from this value. A version 1 clip with loop blend set ends up with both flags
        // true.
        transfer.Transfer(m_LoopBlend, "m_LoopBlend");
        // Data of version 1 knew only the loop-blend flag, which also meant looping.
        if (transfer.IsVersionSmallerOrEqual(1))
            m_LoopTime = m_LoopBlend;
        transfer.Transfer(m_LoopBlendOrientation, "m_LoopBlendOrientation");
        transfer.Transfer(m_LoopBlendPositionY, "m_LoopBlendPositionY");
        transfer.Transfer(m_LoopBlendPositionXZ, "m_LoopBlendPositionXZ");
        transfer.Transfer(m_KeepOriginalOrientation, "m_KeepOriginalOrientation");
        transfer.Transfer(m_KeepOriginalPositionY, "m_KeepOriginalPositionY");
        transfer.Transfer(m_KeepOriginalPositionXZ, "m_KeepOriginalPositionXZ");
        transfer.Transfer(m_HeightFromFeet, "m_HeightFromFeet");
        // Ten bools come before this point and need not end on an aligned position; the padding
        // keeps whatever is transferred next aligned.
        transfer.Align();
    }
};

// Checks the runtime data against its own curve count: streamed frames (their key counts and curve
// indices within the words), dense sizes (frames × curves samples, a frame count above 0 when
// there are dense curves), and the index array's entries. Data that fails is not sampled.
bool ValidateClipMuscleConstant(const ClipMuscleConstant& constant, const char** reason);
