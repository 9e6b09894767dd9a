#pragma once
// AnimationClip (class id 74): one animation. It keeps editable curves for transforms (rotation,
// Euler, position, scale), float and object-reference properties, events sorted by time, and the
// runtime clip data (ClipMuscleConstant) that the Animator samples through the clip's generic
// bindings. Rotation curves are held plain in memory; a compressed clip stores them packed.

#include "Animation/AnimationCurveRecords.h"
#include "Animation/BlobBlockMemory.h"
#include "Animation/ClipMuscleConstant.h"
#include "Animation/Motion.h"
#include "Math/Geometry/AABB.h"
#include "Objects/BaseClasses/LinkedList.h"
#include "Serialization/CachedReader.h"
#include "Serialization/TransferBase.h"

#include <cstdint>
#include <limits>
#include <type_traits>
#include <utility>

class LegacyClipState;  // a state of the legacy Animation component that plays the clip
typedef List<LegacyClipState> LegacyClipStateList;

// The legacy animation module's hook: called with (clip, its state list) after a change and with
// (null, the state list) when the clip goes away. Empty unless that module installed it.
typedef void (*AnimationClipChangedCallback)(class AnimationClip* clip, LegacyClipStateList& states);
extern AnimationClipChangedCallback gAnimationClipChangedCallback;

// The legacy animation module's event sender: the event's function is sent to the target.
typedef void (*AnimationEventSender)(const AnimationEvent& event, Object* target, void* first, void* second);
extern AnimationEventSender gAnimationEventSender;

// The Animator's built-in curve names: the index of a name's CRC-32 in its table, -1 when absent.
// The Animator installs its table; until then only the value names the clip itself needs are
// known (GravityWeight 43, PositionX..Z 92-94, QuaternionX..W 95-98, ScaleX..Z 99-101,
// DynamicCurve 102).
typedef int (*BuiltinCurveLookup)(uint32_t nameHash);
void SetBuiltinCurveLookup(BuiltinCurveLookup lookup);
int FindBuiltinCurveIndex(uint32_t nameHash);
// The lookup of the value names above only (the one in use until the Animator installs its own).
int FindBuiltinCurveIndexWithoutMuscles(uint32_t nameHash);

// Statistics of the runtime clip data.
struct AnimationClipStats
{
    int32_t size, positionCurves, rotationCurves, eulerCurves, scaleCurves, muscleCurves, genericCurves, pptrCurves,
        totalCurves, constantCurves, denseCurves, streamCurves;
};

class AnimationClip : public Motion
{
    DECLARE_OBJECT_CLASS(AnimationClip, Motion)
public:
    typedef dynamic_array<QuaternionCurve> QuaternionCurves;
    typedef dynamic_array<Vector3Curve> Vector3Curves;
    typedef dynamic_array<FloatCurve> FloatCurves;
    typedef dynamic_array<PPtrCurve> PPtrCurves;
    typedef dynamic_array<AnimationEvent> Events;
    typedef dynamic_array<CompressedAnimationCurve> CompressedCurves;
    enum { kCompressedRotationsLeftOut = 0x2000000 };

    AnimationClip(MemLabelIdentifier label, ObjectCreationMode mode);
    ~AnimationClip() override;

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void SetName(const char* name) override;

    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    // --- motion operations ---
    float GetAverageDuration() override;
    float GetAverageAngularSpeed() override;
    Vector3f GetAverageSpeed() override;
    float GetApparentSpeed() override;
    bool IsHumanMotion() override;
    bool IsLooping() override;
    bool IsLegacy() override { return m_Legacy; }
    // The clips this motion stands for: the clip itself (a new array, label "DynamicArray").
    virtual dynamic_array<int32_t> GetClipInstanceIDs();

    // Called with every clip that finishes loading from a file (the player reports the first).
    typedef void (*LoadListener)(AnimationClip& clip);
    static void SetLoadListener(LoadListener listener);

    void SetLegacy(bool legacy) { m_Legacy = legacy; }
    void SetSampleRate(float rate);
    float GetSampleRate() const { return m_SampleRate; }
    int GetWrapMode() const { return m_WrapMode; }
    void SetWrapMode(int mode) { m_WrapMode = mode; }
    const AABB& GetBounds() const { return m_Bounds; }
    void SetBounds(const AABB& bounds) { m_Bounds = bounds; }
    bool GetCompressed() const { return m_Compressed; }
    void SetCompressed(bool compressed) { m_Compressed = compressed; }
    bool GetUseHighQualityCurve() const { return m_UseHighQualityCurve; }

    QuaternionCurves& GetRotationCurves() { return m_RotationCurves; }
    Vector3Curves& GetEulerCurves() { return m_EulerCurves; }
    Vector3Curves& GetPositionCurves() { return m_PositionCurves; }
    Vector3Curves& GetScaleCurves() { return m_ScaleCurves; }
    FloatCurves& GetFloatCurves() { return m_FloatCurves; }
    PPtrCurves& GetPPtrCurves() { return m_PPtrCurves; }
    const Events& GetEvents() const { return m_Events; }
    AnimationClipBindingConstant& GetBindingConstant() { return m_ClipBindingConstant; }
    LegacyClipStateList& GetLegacyStates() { return m_LegacyStates; }

    // The runtime clip data, null without it or when its size is 0.
    ClipMuscleConstant* GetMuscleClip() const { return m_MuscleClipSize != 0 ? m_MuscleClip : nullptr; }
    uint32_t GetMuscleClipSize() const { return m_MuscleClipSize; }
    BlobBlockMemory& GetClipMemory() { return m_ClipMemory; }
    // Makes empty runtime data in the clip's memory (the size of the record) when there is none.
    ClipMuscleConstant& EnsureMuscleClip();
    // Forgets the runtime data, frees the clip's memory and empties both binding tables.
    void ClearMuscleClip();

    // Kind of change sent to the users, the cached range reset, the legacy hook called.
    void NotifyModified();

    // The packed form of the rotation curves, one per curve in order; logs once when a curve
    // starts before time 0.
    void CompressRotationCurves(CompressedCurves& compressed);
    // Replaces the rotation curves by the decompression of `compressed`.
    void DecompressRotationCurves(const CompressedCurves& compressed);
    // Old Animator float curves named MotionT/MotionQ become RootT/RootQ.
    void UpgradeRootCurveNames();
    // Appends the generic bindings an old value layout of the runtime data implies.
    void ConvertClipBindings();
    void GetStatistics(AnimationClipStats& stats);

    // --- editing at run time ---
    void SetCurve(const QorvaStr& path, int classID, int scriptInstanceID, const QorvaStr& propertyName,
                  const AnimationCurve* curve, bool notify);
    void ClearCurves();
    void EnsureQuaternionContinuity();
    std::pair<float, float> GetRange();
    float GetLength();
    void AddEvent(const AnimationEvent& event);
    void SetEvents(const AnimationEvent* events, size_t count);
    void FireAnimationEvents(float fromTime, float toTime, Object* target, void* first, void* second, uint8_t flag);
    void ClipWasModified();

private:
    template<class TransferFunction> void TransferRotationCurves(TransferFunction& transfer);
    template<class TransferFunction> void TransferMuscleClip(TransferFunction& transfer);
    // Drops runtime data that does not hold together, with one error.
    void CheckMuscleClip();
    void SendEvent(const AnimationEvent& event, Object* target, void* first, void* second);

    bool m_Legacy;
    bool m_Compressed;
    bool m_UseHighQualityCurve;
    QuaternionCurves m_RotationCurves;
    Vector3Curves m_EulerCurves;
    Vector3Curves m_PositionCurves;
    Vector3Curves m_ScaleCurves;
    FloatCurves m_FloatCurves;
    PPtrCurves m_PPtrCurves;
    float m_SampleRate;
    int32_t m_WrapMode;
    AABB m_Bounds;
    uint32_t m_MuscleClipSize;
    ClipMuscleConstant* m_MuscleClip;
    AnimationClipBindingConstant m_ClipBindingConstant;
    Events m_Events;

    BlobBlockMemory m_ClipMemory;
    std::pair<float, float> m_CachedRange;
    LegacyClipStateList m_LegacyStates;
};

void RegisterAnimationClipClass();

namespace animation_detail
{
template<class TransferFunction>
constexpr bool kTolerant = std::is_same<TransferFunction, SafeBinaryRead>::value;
}

template<class TransferFunction>
void AnimationClip::TransferRotationCurves(TransferFunction& transfer)
{
    if (!m_Compressed)
    {
        transfer.Transfer(m_RotationCurves, "m_RotationCurves", kMetaHidden);
        CompressedCurves dropped(kMemTempAlloc);
        transfer.Transfer(dropped, "m_CompressedRotationCurves", kMetaHidden);
        return;
    }
    QuaternionCurves dropped(kMemTempAlloc);
    transfer.Transfer(dropped, "m_RotationCurves", kMetaHidden);
    if ((transfer.GetFlags() & kCompressedRotationsLeftOut) != 0)
        return;
    CompressedCurves compressed(kMemTempAlloc);
    if (transfer.IsWriting())
        CompressRotationCurves(compressed);
    transfer.Transfer(compressed, "m_CompressedRotationCurves", kMetaHidden);
    if (transfer.IsReading() && (!animation_detail::kTolerant<TransferFunction> || transfer.DidReadLastProperty()))
        DecompressRotationCurves(compressed);
}

template<class TransferFunction>
void AnimationClip::TransferMuscleClip(TransferFunction& transfer)
{
    ActiveBlobMemoryScope scope(m_ClipMemory);
    transfer.Transfer(m_MuscleClipSize, "m_MuscleClipSize");
    if (transfer.IsReading())
    {
        if (m_MuscleClip == nullptr)
        {
            // The stored size only sizes the first block; it cannot ask for more than the stream
            // still holds (the runtime data is read from it).
            if constexpr (std::is_same<TransferFunction, StreamedBinaryRead<false>>::value ||
                          std::is_same<TransferFunction, StreamedBinaryRead<true>>::value ||
                          animation_detail::kTolerant<TransferFunction>)
            {
                const CachedReader& reader = transfer.GetCachedReader();
                const size_t left = reader.GetMaximumPosition() > reader.GetPosition()
                                        ? reader.GetMaximumPosition() - reader.GetPosition()
                                        : 0;
                m_ClipMemory.Reserve(m_MuscleClipSize < left ? m_MuscleClipSize : left);
            }
            m_MuscleClip = m_ClipMemory.Construct<ClipMuscleConstant>();
        }
        transfer.Transfer(*m_MuscleClip, "m_MuscleClip");
        return;
    }
    if (m_MuscleClip != nullptr)
    {
        transfer.Transfer(*m_MuscleClip, "m_MuscleClip");
        return;
    }
    // Writers and the declaration see a complete default record.
    BlobBlockMemory scratch(sizeof(ClipMuscleConstant) + 64);
    ActiveBlobMemoryScope scratchScope(scratch);
    ClipMuscleConstant* empty = scratch.Construct<ClipMuscleConstant>();
    transfer.Transfer(*empty, "m_MuscleClip");
    empty->~ClipMuscleConstant();
}

template<class TransferFunction>
void AnimationClip::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(6);
    transfer.Transfer(m_Legacy, "m_Legacy");
    transfer.Transfer(m_Compressed, "m_Compressed", 16);
    transfer.Transfer(m_UseHighQualityCurve, "m_UseHighQualityCurve", 16);
    transfer.Align();
    TransferRotationCurves(transfer);
    transfer.Transfer(m_EulerCurves, "m_EulerCurves", kMetaHidden);
    transfer.Transfer(m_PositionCurves, "m_PositionCurves", kMetaHidden);
    transfer.Transfer(m_ScaleCurves, "m_ScaleCurves", kMetaHidden);
    transfer.Transfer(m_FloatCurves, "m_FloatCurves", kMetaHidden);
    transfer.Transfer(m_PPtrCurves, "m_PPtrCurves", kMetaHidden);
    transfer.Transfer(m_SampleRate, "m_SampleRate");
    transfer.Transfer(m_WrapMode, "m_WrapMode");
    transfer.Transfer(m_Bounds, "m_Bounds");
    if constexpr (animation_detail::kTolerant<TransferFunction>)
    {
        if (transfer.IsVersionSmallerOrEqual(4) && !IsHumanMotion())
            UpgradeRootCurveNames();
        if (transfer.IsVersionSmallerOrEqual(5))
        {
            int32_t animationType = 1;
            transfer.Transfer(animationType, "m_AnimationType");
            m_Legacy = animationType == 1;
        }
    }
    TransferMuscleClip(transfer);
    transfer.Transfer(m_ClipBindingConstant, "m_ClipBindingConstant");
    if constexpr (animation_detail::kTolerant<TransferFunction>)
        ConvertClipBindings();
    transfer.Transfer(m_Events, "m_Events", kMetaHidden);
    if (transfer.IsReading())
        CheckMuscleClip();
}
