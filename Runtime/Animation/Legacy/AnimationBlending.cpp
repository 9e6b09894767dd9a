// Sampling and blending of the legacy Animation component: binds its clips' curves to targets,
// orders its states by layer, weighs them per bound curve with layer precedence and normalisation,
// blends the blend-mode states, adds the additive ones, and notifies the animated transforms.
#include "Animation/Legacy/Animation.h"

#include "Animation/LegacyCurveBindingSet.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Math/Quaternion.h"
#include "Math/Rotations.h"
#include "Objects/Transform/Transform.h"
#include "Objects/Transform/TransformWorldMath.h"

#include <algorithm>
#include <cmath>
#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace
{
// Weights at or below this count as zero: such a state is left out of both the normal and the
// additive blend, and a curve whose weights total no more than this gets all-zero weights instead
// of a division by almost nothing.
const float kWeightEpsilon = 0.0001f;
const float kDegToRad = float(3.14159265358979323846 / 180.0);
// Evaluated and first-key Euler values must convert with the same order; otherwise an additive
// curve sampled at its first key would not give an identity delta.
const math::RotationOrder kLegacyEulerOrder = math::RotationOrder(4);

typedef AnimationCurveTpl<Quaternionf> QuaternionCurveData;
typedef AnimationCurveTpl<Vector3f> Vector3CurveData;
typedef AnimationCurveTpl<float> FloatCurveData;

// Curves that fail this keep a null slot in their state's table. The blends rely on that: any
// non-null curve has at least one key, so reading key 0 as the additive reference is valid.
bool UsableCurve(const std::pair<float, float>& range, int keys)
{
    return keys > 0 && std::isfinite(range.first) && std::isfinite(range.second);
}

// Guards the division: a weighted sum close to zero, from rotations that cancel or from zero
// weights, gives the identity rather than infinities.
inline Quaternionf NormalizeOrIdentity(const Quaternionf& q)
{
    const float length = std::sqrt(Dot(q, q));
    if (length < 0.00001f)
        return Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    return q * (1.0f / length);
}

// The curve pointer carries no type, so kind must be the one of the bound curve whose slot it came
// from. Euler keys are interpolated in degrees and converted afterwards, so a curve from 0 to 360
// degrees makes a full turn, while its two end rotations are the same.
Quaternionf EvaluateRotation(const void* curve, uint32_t kind, float time)
{
    if (kind == kTargetRotation)
        return static_cast<const QuaternionCurveData*>(curve)->EvaluateClamp(time);
    const Vector3f degrees = static_cast<const Vector3CurveData*>(curve)->EvaluateClamp(time);
    return EulerToQuaternion(degrees * kDegToRad, kLegacyEulerOrder);
}

// The reference pose of an additive curve: BlendAdditiveStates applies only the difference between
// this and the current value.
Quaternionf FirstRotation(const void* curve, uint32_t kind)
{
    if (kind == kTargetRotation)
        return static_cast<const QuaternionCurveData*>(curve)->GetKey(0).value;
    const Vector3f degrees = static_cast<const Vector3CurveData*>(curve)->GetKey(0).value;
    return EulerToQuaternion(degrees * kDegToRad, kLegacyEulerOrder);
}

// States in layer order (highest first), then by name descending in byte order.
bool StateComesFirst(const AnimationState* a, const AnimationState* b)
{
    // Layers have to end up contiguous, because CalculateLayerWeights opens a new slot whenever a
    // state's layer differs from its neighbour's. States equal in layer and name compare equal,
    // and the stable sort keeps their order.
    if (a->GetLayer() != b->GetLayer())
        return a->GetLayer() > b->GetLayer();
    return std::strcmp(a->GetName().c_str(), b->GetName().c_str()) > 0;
}

// The layer weighting shared by the two weight functions.
// Scratch of up to kStackStates entries on the stack, beyond that from the temporary allocator.
template<class T>
struct Scratch
{
    enum { kStackStates = 64 };
    T local[kStackStates];
    T* data;
    // With more than 64 entries the memory comes raw from the allocator and no constructor runs,
    // so T has to be a plain type and callers must write an entry before reading it.
    explicit Scratch(int count)
        : data(count > kStackStates ? static_cast<T*>(QORVA_MALLOC(kMemTempAlloc, sizeof(T) * size_t(count))) : local)
    {
    }
    ~Scratch()
    {
        if (data != local)
            QORVA_FREE(kMemTempAlloc, data);
    }
    // data may point into the object's own local array, so a copy would refer to the source's
    // storage, or free the same heap block twice.
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    T& operator[](int i) { return data[i]; }
};

// Gives each included state its share of one curve; higher layers take theirs first and lower
// layers split the rest. With weight 0.3 on the upper layer and 1.0 on the lower, the slot scales
// are 1 and 0.7, so the shares are 0.3 and 0.7. With two upper states at 1.0, the scale is 0.5,
// nothing remains, and the lower layer gets 0. The states must be sorted by layer, and weights
// needs room for count entries.
template<class Included>
void CalculateLayerWeights(AnimationState* const* states, int count, Included included, float* weights)
{
    // One more than count, because slot 0 is written and read even when there are no states.
    Scratch<float> slotSums(count + 1);
    Scratch<int> slotOf(count);
    int slot = 0;
    slotSums[0] = 0.0f;
    for (int i = 0; i < count; ++i)
    {
        if (i > 0 && states[i]->GetLayer() != states[i - 1]->GetLayer())
            slotSums[++slot] = 0.0f;
        slotOf[i] = slot;
        if (included(i))
        {
            weights[i] = states[i]->GetWeight();
            slotSums[slot] += weights[i];
        }
        else
            weights[i] = 0.0f;
    }
    float remaining = 1.0f;
    for (int n = 0; n <= slot; ++n)
    {
        const float sum = slotSums[n];
        // Only sums above 1 are scaled down. A layer that sums to 0.3 keeps 0.3 and leaves 0.7 for
        // the layers below.
        slotSums[n] = remaining / std::max(1.0f, sum);  // the slot's scale from here on
        remaining = std::max(0.0f, remaining * (1.0f - sum));
    }
    float total = 0.0f;
    for (int i = 0; i < count; ++i)
    {
        weights[i] *= slotSums[slotOf[i]];
        total += weights[i];
    }
    // Whatever the layers leave unclaimed is shared out in proportion, so a lone state at weight
    // 0.5 ends up with a share of 1 and is not mixed with the target's present value.
    for (int i = 0; i < count; ++i)
        weights[i] = total > kWeightEpsilon ? weights[i] / total : 0.0f;
}

// Blend mode 0 only; states of mode 1 are left to BlendAdditiveStates. A state that fails here
// also takes no share of its layer.
bool CountsForBlend(const AnimationState& state)
{
    return state.GetClip() != nullptr && state.IsEnabled() && state.GetWeight() > kWeightEpsilon && state.GetBlendMode() == 0;
}

// Writes of float and bool members: the owner is re-awoken once per run of its curves.
struct MemberWriteNotifier
{
    Object* last = nullptr;
    void Wrote(const LegacyBoundCurve& bound)
    {
        if (bound.kind != kTargetFloat && bound.kind != kTargetBool)
            return;
        // Waking waits until a float or bool of another object is written, so three neighbouring
        // curves of one object wake it once. The order A, B, A wakes A twice. Transform writes in
        // between do not end a run.
        if (bound.targetObject != last && last != nullptr)
            last->AwakeFromLoad(AwakeFromLoadMode(16));
        last = bound.targetObject;
    }
    // The last owner has no following write to trigger its wake-up, so it is woken here.
    ~MemberWriteNotifier()
    {
        if (last != nullptr)
            last->AwakeFromLoad(AwakeFromLoadMode(16));
    }
};

// q, negated when its dot with the running sum is negative (the shorter way round).
inline Quaternionf AlignedWith(const Quaternionf& q, const Quaternionf& sum)
{
    // q and -q are the same rotation, but adding them at 0.5 each would cancel to zero. Flipping
    // the second yields q. For the first sample the sum is zero and the dot is not negative, so
    // its sign stands.
    return Dot(q, sum) < 0.0f ? -q : q;
}

// What the blend of one bound curve reads of each state: its wrapped time, its curve table and its
// weight, gathered once a pass so the per-curve loop reads flat arrays instead of the states.
struct StateSamples
{
    // All three arrays are indexed by the state's position in the caller's list, and curves[i]
    // again by bound curve. They are borrowed from the caller, which may rewrite weights between
    // two calls to Add.
    const float* times;
    AnimationState::CurvePointer* const* curves;
    const float* weights;
};

// A transform reads a rotation with one 16-byte load, which four separate float stores cannot
// forward to: the blended values are stored whole.
inline void StoreWhole(Quaternionf& to, const Quaternionf& q)
{
#if defined(__SSE__)
    _mm_storeu_ps(&to.x, _mm_setr_ps(q.x, q.y, q.z, q.w));
#else
    to = q;
#endif
}

// The blender keeps its values in scalars: packed into vector registers, each value a curve
// returns (two halves in two registers) would be stored and loaded back whole, a load the two
// stores cannot forward to.
#pragma GCC push_options
#pragma GCC optimize("no-tree-slp-vectorize")

// The blends of a run of bound curves, made in passes: every contributing curve of the run is
// evaluated into a flat array first (one call after the other, nothing held across the calls),
// then the values are summed with their weights, the rotations normalised, and the results
// written. Each value is computed with the same operations in the same order as blending one
// curve at a time would.
class BoundCurveBlender
{
public:
    // A run ends at whichever limit comes first. BlendActiveStates passes at most 32 states per
    // curve, so only BlendAllStates can exceed the sample limit with a single curve.
    enum
    {
        kRunCurves = 32,
        kRunSamples = 128
    };

    BoundCurveBlender(LegacyBoundCurve* bound, const StateSamples& samples) : m_Bound(bound), m_States(samples) {}
    // The final, partly filled run is written here, so the results are complete only once the
    // blender has gone out of scope. Both callers keep it local, which puts these writes before
    // the additive pass.
    ~BoundCurveBlender() { Flush(); }
    BoundCurveBlender(const BoundCurveBlender&) = delete;
    BoundCurveBlender& operator=(const BoundCurveBlender&) = delete;

    // Adds bound curve `index` blended over the contributing states order[0..n) (ascending, each
    // with a curve).
    void Add(size_t index, const int* order, int n)
    {
        // The pending run is flushed first so that targets are still written in the order their
        // curves were added.
        if (n > kRunSamples)
        {
            // More contributing states than a run holds: this curve alone, from its own buffer.
            Flush();
            Scratch<Sample> samples(n);
            Entry entry{index, 0, n};
            Evaluate(entry, order, samples.data);
            Quaternionf value;
            StoreWhole(value, Finish(entry, Sum(entry, samples.data)));
            Write(entry, value);
            return;
        }
        // An entry's samples have to lie together in m_Samples: with 126 in use and 3 more to
        // come, 129 would overrun the 128, so the run is written out first.
        if (m_CurveCount == kRunCurves || m_SampleCount + n > kRunSamples)
            Flush();
        Entry& entry = m_Entries[m_CurveCount++];
        entry = Entry{index, m_SampleCount, n};
        // Evaluation cannot wait for Flush: it copies each state's weight into the sample, and the
        // caller overwrites the weights array as soon as a curve with other contributors follows.
        Evaluate(entry, order, m_Samples);
        m_SampleCount += n;
    }

    // Sums, normalises and writes the run's curves in their order.
    void Flush()
    {
        Quaternionf values[kRunCurves];
        for (int e = 0; e < m_CurveCount; ++e)
            StoreWhole(values[e], Finish(m_Entries[e], Sum(m_Entries[e], m_Samples)));
        for (int e = 0; e < m_CurveCount; ++e)
            Write(m_Entries[e], values[e]);
        // Emptying the run keeps a later Flush, the destructor's included, from writing the same
        // curves again.
        m_CurveCount = 0;
        m_SampleCount = 0;
    }

private:
    // A curve's value at its state's time (a rotation; a position or scale in x, y, z; a float in
    // x) and the state's weight, in plain floats (no constructor: the run's arrays are not filled
    // at every pass).
    struct Value
    {
        float x, y, z, w;
        Value& operator=(const Quaternionf& q)
        {
            x = q.x, y = q.y, z = q.z, w = q.w;
            return *this;
        }
        // Meaningful for rotations only: the other kinds leave w, and floats also y and z, unset.
        // Sum therefore switches on the same kind that Evaluate used.
        Quaternionf Get() const { return Quaternionf(x, y, z, w); }
    };
    struct Sample
    {
        Value value;
        float weight;
    };
    struct Entry
    {
        // index names the bound curve, which is also the slot in each state's curve table; first
        // is where its samples start, 0 when the curve has a buffer of its own.
        size_t index;
        int first, count;
    };

    // The curve's kind is chosen once, outside the loop over its samples.
    __attribute__((always_inline)) void Evaluate(const Entry& entry, const int* order, Sample* out) const
    {
        const uint32_t kind = m_Bound[entry.index].kind;
        const size_t index = entry.index;
        Sample* samples = out + entry.first;
        const int count = entry.count;
        switch (kind)
        {
        case kTargetRotation:
            for (int k = 0; k < count; ++k)
            {
                const int i = order[k];
                samples[k].weight = m_States.weights[i];
                samples[k].value = static_cast<const QuaternionCurveData*>(m_States.curves[i][index])->EvaluateClamp(m_States.times[i]);
            }
            break;
        case kTargetEulerAngles:
            for (int k = 0; k < count; ++k)
            {
                const int i = order[k];
                samples[k].weight = m_States.weights[i];
                samples[k].value = EvaluateRotation(m_States.curves[i][index], kind, m_States.times[i]);
            }
            break;
        case kTargetPosition:
        case kTargetScale:
            for (int k = 0; k < count; ++k)
            {
                const int i = order[k];
                samples[k].weight = m_States.weights[i];
                const Vector3f v = static_cast<const Vector3CurveData*>(m_States.curves[i][index])->EvaluateClamp(m_States.times[i]);
                samples[k].value.x = v.x, samples[k].value.y = v.y, samples[k].value.z = v.z;
            }
            break;
        // Every kind that is not a transform property lands here, bools included, and is read as a
        // float curve. Unbound records must not get this far, and both callers skip them.
        default:
            for (int k = 0; k < count; ++k)
            {
                const int i = order[k];
                samples[k].weight = m_States.weights[i];
                samples[k].value.x = static_cast<const FloatCurveData*>(m_States.curves[i][index])->EvaluateClamp(m_States.times[i]);
            }
            break;
        }
    }

    __attribute__((always_inline)) Quaternionf Sum(const Entry& entry, const Sample* samples) const
    {
        const Sample* s = samples + entry.first;
        switch (m_Bound[entry.index].kind)
        {
        case kTargetRotation:
        case kTargetEulerAngles:
        {
            Quaternionf sum(0.0f, 0.0f, 0.0f, 0.0f);
            for (int k = 0; k < entry.count; ++k)
                sum = sum + AlignedWith(s[k].value.Get(), sum) * s[k].weight;
            return sum;
        }
        case kTargetPosition:
        case kTargetScale:
        {
            Vector3f sum(0.0f, 0.0f, 0.0f);
            for (int k = 0; k < entry.count; ++k)
                sum += Vector3f(s[k].value.x, s[k].value.y, s[k].value.z) * s[k].weight;
            return Quaternionf(sum.x, sum.y, sum.z, 0.0f);
        }
        default:
        {
            float sum = 0.0f;
            for (int k = 0; k < entry.count; ++k)
                sum += s[k].value.x * s[k].weight;
            return Quaternionf(sum, 0.0f, 0.0f, 0.0f);
        }
        }
    }

    __attribute__((always_inline)) Quaternionf Finish(const Entry& entry, const Quaternionf& value) const
    {
        const uint32_t kind = m_Bound[entry.index].kind;
        // A weighted sum of unit quaternions falls short of unit length: two rotations 90 degrees
        // apart at 0.5 each sum to a length of about 0.92. Positions, scales and floats must keep
        // their magnitude and pass unchanged.
        return kind == kTargetRotation || kind == kTargetEulerAngles ? NormalizeOrIdentity(value) : value;
    }

    __attribute__((always_inline)) void Write(const Entry& entry, const Quaternionf& value)
    {
        const LegacyBoundCurve& bound = m_Bound[entry.index];
        switch (bound.kind)
        {
        case kTargetRotation:
        case kTargetEulerAngles:
            // The transform setters used here do not notify; SendTransformChanged does that once
            // per transform when the whole pass is done, not after each property.
            static_cast<Transform*>(bound.targetObject)->SetNormalizedLocalRotationWithoutNotification(NormalizeRotationSafe(value));
            break;
        case kTargetPosition:
            static_cast<Transform*>(bound.targetObject)->SetLocalPositionWithoutNotification(Vector3f(value.x, value.y, value.z));
            break;
        case kTargetScale:
            static_cast<Transform*>(bound.targetObject)->SetLocalScaleWithoutNotification(Vector3f(value.x, value.y, value.z));
            break;
        default:
            SetLegacyFloatValue(bound, value.x);
            m_Notifier.Wrote(bound);
            break;
        }
    }

    LegacyBoundCurve* m_Bound;
    StateSamples m_States;
    Entry m_Entries[kRunCurves];
    Sample m_Samples[kRunSamples];
    int m_CurveCount = 0;
    int m_SampleCount = 0;
    // Members are destroyed after the destructor's body, so the last owner is woken after the
    // final Flush has written its values.
    MemberWriteNotifier m_Notifier;
};

#pragma GCC pop_options

// The identity of each curve of a clip, in the binding order (rotation, Euler, position, scale,
// float); visit(key, curve pointer, keys, range).
template<class Visit>
void ForEachClipCurve(AnimationClip& clip, Visit visit)
{
    auto transformKey = [](QorvaStr& path, uint32_t& hash, const char* attribute) {
        CurveKey key;
        key.path = path;
        key.classID = kClassIDTransform;
        key.attribute = attribute;
        // A hash of 0 means not yet computed. The result is stored in the clip's own record
        // through the reference, so later rebinds and other states using the clip skip the work;
        // this is why the clip is taken non-const.
        if (hash == 0)
            hash = ComputeCurveKeyHash(key);
        key.hash = hash;
        return key;
    };
    for (QuaternionCurve& record : clip.GetRotationCurves())
        visit(transformKey(record.path, record.hash, "m_LocalRotation"), static_cast<const void*>(&record.curve),
              record.curve.GetKeyCount(), record.curve.GetRange());
    for (Vector3Curve& record : clip.GetEulerCurves())
        visit(transformKey(record.path, record.hash, "m_LocalEuler"), static_cast<const void*>(&record.curve),
              record.curve.GetKeyCount(), record.curve.GetRange());
    for (Vector3Curve& record : clip.GetPositionCurves())
        visit(transformKey(record.path, record.hash, "m_LocalPosition"), static_cast<const void*>(&record.curve),
              record.curve.GetKeyCount(), record.curve.GetRange());
    for (Vector3Curve& record : clip.GetScaleCurves())
        visit(transformKey(record.path, record.hash, "m_LocalScale"), static_cast<const void*>(&record.curve),
              record.curve.GetKeyCount(), record.curve.GetRange());
    for (FloatCurve& record : clip.GetFloatCurves())
    {
        // A float curve is identified by class and script as well as path and attribute, since two
        // components on one object may have members of the same name.
        CurveKey key;
        key.path = record.path;
        key.classID = record.classID;
        key.attribute = record.attribute;
        key.script = record.script;
        if (record.hash == 0)
            record.hash = ComputeCurveKeyHash(key);
        key.hash = record.hash;
        visit(key, static_cast<const void*>(&record.curve), record.curve.GetKeyCount(), record.curve.GetRange());
    }
}
}  // namespace

void Animation::SortStates()
{
    std::stable_sort(m_AnimationStates.begin(), m_AnimationStates.end(), StateComesFirst);
}

void Animation::BlendAndApply()
{
    // Has to come first: when a target is gone it raises kDirtyCurves, and the test right below
    // then rebinds before anything is written through a stale pointer.
    ValidateBoundCurves();
    if ((m_DirtyMask & kDirtyCurves) != 0)
        RebuildBindings();
    if ((m_DirtyMask & kDirtyLayer) != 0)
    {
        SortStates();
        m_DirtyMask &= ~kDirtyLayer;
        // Active slots follow the sorted order and mask bits follow the slots, so a zero count
        // makes RebuildActiveStates refill both.
        m_ActiveStateCount = 0;
    }
    if (m_BoundCurves.empty())
        return;
    // False means the states may not fit in the 32 mask bits, and the slower path over all states
    // takes over. With no active state, the targets keep their present values and only additive
    // states can change them.
    if (!RebuildActiveStates())
        BlendAllStates();
    else if (m_ActiveStateCount > 0)
        BlendActiveStates();
    // Additive states read the transforms' current local values as their base, so the normal blend
    // must already be written.
    BlendAdditiveStates();
    SendTransformChanged();
}

void Animation::ValidateBoundCurves()
{
    // Every bound curve's (instance id, target) pair is one of the distinct targets.
    const uint64_t removals = Object::GetIDMapRemovalCount();
    if (removals == m_ValidatedRemovals)
        return;
    // The stored pointer is only compared with what the id now resolves to, never dereferenced,
    // because its object may already be destroyed.
    for (const std::pair<int, Object*>& target : m_BoundTargets)
        if (Object::IDToPointer(target.first) != target.second)
        {
            // One lost target discards every binding, since curve indices are shared with the
            // states' tables and cannot be dropped singly. The removal count is left unrecorded,
            // so the next pass checks the rebuilt targets.
            m_BoundCurves.clear();
            m_BoundCurves.shrink_to_fit();
            m_BoundTargets.clear();
            m_DirtyMask |= kDirtyCurves;
            return;
        }
    m_ValidatedRemovals = removals;
}

void Animation::RebuildBindings()
{
    GameObject* go = GetGameObjectPtr();
    Transform* root = go != nullptr ? go->QueryComponentTransform() : nullptr;
    if (root != nullptr)
    {
        CurveKeyMap keys;
        // First pass: the curve identities of all clips are gathered, so states that animate the
        // same property share one bound curve. Unusable curves are included here and filtered out
        // only when the slots are filled.
        for (AnimationState* state : m_AnimationStates)
            if (state->GetClip() != nullptr)
                ForEachClipCurve(*state->GetClip(), [&](const CurveKey& key, const void*, int, std::pair<float, float>) { keys.AddCurveKey(key); });
        dynamic_array<LegacyCurveTarget> targets(kMemTempAlloc);
        BindCurveKeys(keys, *root, targets, m_AffectedTransforms, m_TransformChangedMask);
        // Unbound identities are dropped; the others are renumbered to their record's new place.
        dynamic_array<int> renumbered(kMemTempAlloc);
        renumbered.resize_uninitialized(targets.size());
        m_BoundCurves.clear();
        m_BoundTargets.clear();
        for (size_t i = 0; i < targets.size(); ++i)
        {
            // Closes the gaps left by unbound identities: targets A, unbound, C are renumbered 0,
            // -1, 1.
            if (targets[i].kind == kUnbound)
            {
                renumbered[i] = -1;
                continue;
            }
            renumbered[i] = int(m_BoundCurves.size());
            LegacyBoundCurve bound;
            static_cast<LegacyCurveTarget&>(bound) = targets[i];
            m_BoundCurves.push_back(bound);
            const std::pair<int, Object*> target(bound.targetInstanceID, bound.targetObject);
            // Several curves often drive one object; keeping it once spares ValidateBoundCurves
            // repeated look-ups.
            if (std::find(m_BoundTargets.begin(), m_BoundTargets.end(), target) == m_BoundTargets.end())
                m_BoundTargets.push_back(target);
        }
        const int count = int(m_BoundCurves.size());
        for (AnimationState* state : m_AnimationStates)
        {
            // Each table needs one entry per bound curve under the new numbering. Entries not
            // filled below must read as null, which the blends take to mean that this state does
            // not drive the curve.
            state->CleanupCurves();
            state->AllocateCurves(count);
            AnimationClip* clip = state->GetClip();
            if (clip == nullptr || count == 0)
                continue;
            AnimationState::CurvePointer* slots = state->GetCurves();
            ForEachClipCurve(*clip, [&](const CurveKey& key, const void* curve, int keyCount, std::pair<float, float> range) {
                if (!UsableCurve(range, keyCount))
                    return;
                // Second pass: the same identity is added again to get back its index, which works
                // only because both passes build their keys through ForEachClipCurve.
                const int index = keys.AddCurveKey(key);
                if (index < 0 || size_t(index) >= renumbered.size() || renumbered[size_t(index)] < 0)
                    return;
                const LegacyBoundCurve& bound = m_BoundCurves[size_t(renumbered[size_t(index)])];
                // The range test relies on the transform kinds being contiguous, and it also makes
                // the cast valid. A transform the state does not mix leaves only this state's slot
                // null; other states still drive the curve.
                if (bound.kind >= kTargetPosition && bound.kind <= kTargetEulerAngles &&
                    !state->ShouldMixTransform(static_cast<Transform*>(bound.targetObject)))
                    return;
                // The slot points into the clip's own curve record, so it is good only while the
                // clip keeps its curves in place; a change to them needs kDirtyCurves.
                slots[renumbered[size_t(index)]] = curve;
            });
        }
    }
    m_DirtyMask &= ~kDirtyCurves;
    // New bound curves start with an empty mask. Without this reset an unchanged set of active
    // states would look up to date and nothing would be blended.
    m_ActiveStateCount = 0;
}

bool Animation::RebuildActiveStates()
{
    AnimationState* taken[kMaxActiveStates];
    int count = 0;
    bool changed = false;
    size_t i = 0;
    for (; i < m_AnimationStates.size() && count < kMaxActiveStates; ++i)
    {
        AnimationState* state = m_AnimationStates[i];
        if (!CountsForBlend(*state))
            continue;
        taken[count] = state;
        if (m_ActiveStates[count] != state)
            changed = true;
        ++count;
    }
    // Gives up once 32 states are taken and others remain unexamined, even if those turn out to be
    // disabled. With 40 states whose 32nd match is at index 35, i stops at 36 and the result is
    // false; with exactly 32 states it is true.
    if (count == kMaxActiveStates && i < m_AnimationStates.size())
        return false;
    // Masks depend only on which state sits in which slot. Weight and time changes are not looked
    // for, because BlendActiveStates reads those afresh each pass.
    if (changed || count != m_ActiveStateCount)
    {
        for (int s = 0; s < count; ++s)
            m_ActiveStates[s] = taken[s];
        for (int s = count; s < kMaxActiveStates; ++s)
            m_ActiveStates[s] = nullptr;
        m_ActiveStateCount = count;
        for (size_t k = 0; k < m_BoundCurves.size(); ++k)
        {
            uint32_t mask = 0;
            // If slots 0 and 2 have a curve here, the mask is 5. The test for a null table has to
            // precede the indexing.
            for (int s = 0; s < count; ++s)
                if (m_ActiveStates[s]->GetCurves() != nullptr && m_ActiveStates[s]->GetCurves()[k] != nullptr)
                    mask |= 1u << s;
            m_BoundCurves[k].activeStateMask = mask;
        }
    }
    return true;
}

void Animation::BlendActiveStates()
{
    const int count = m_ActiveStateCount;
    float weights[kMaxActiveStates], times[kMaxActiveStates];
    AnimationState::CurvePointer* curves[kMaxActiveStates];
    for (int s = 0; s < count; ++s)
    {
        times[s] = m_ActiveStates[s]->GetWrappedTime();
        curves[s] = m_ActiveStates[s]->GetCurves();
    }
    BoundCurveBlender blender(m_BoundCurves.data(), StateSamples{times, curves, weights});
    // Neighbouring curves mostly share their mask: the weights and the contributing states are
    // worked out again only when it changes.
    uint32_t previousMask = 0;
    bool haveWeights = false;
    int order[kMaxActiveStates];
    int n = 0;
    for (size_t k = 0; k < m_BoundCurves.size(); ++k)
    {
        const LegacyBoundCurve& bound = m_BoundCurves[k];
        const uint32_t mask = bound.activeStateMask;
        if (!haveWeights || mask != previousMask)
        {
            // Weights are worked out per mask because a state without this curve must not claim a
            // share of it: a full-weight upper layer that lacks the curve leaves it wholly to the
            // layers below.
            CalculateLayerWeights(m_ActiveStates, count, [mask](int i) { return (mask & (1u << i)) != 0; }, weights);
            previousMask = mask;
            haveWeights = true;
            n = 0;
            // Clearing the lowest set bit each round lists the slots in ascending order, so mask 5
            // gives 0 and 2.
            for (uint32_t bits = mask; bits != 0; bits &= bits - 1)
                order[n++] = __builtin_ctz(bits);
        }
        if (mask == 0 || bound.kind == kUnbound)
            continue;
        blender.Add(k, order, n);
    }
}

void Animation::BlendAllStates()
{
    const int count = int(m_AnimationStates.size());
    Scratch<float> weights(count), times(count);
    Scratch<AnimationState::CurvePointer*> curves(count);
    Scratch<int> order(count);
    AnimationState* const* states = m_AnimationStates.data();
    for (int s = 0; s < count; ++s)
    {
        times[s] = states[s]->GetWrappedTime();
        curves[s] = states[s]->GetCurves();
    }
    BoundCurveBlender blender(m_BoundCurves.data(), StateSamples{times.data, curves.data, weights.data});
    for (size_t k = 0; k < m_BoundCurves.size(); ++k)
    {
        if (m_BoundCurves[k].kind == kUnbound)
            continue;
        // With no limit on states there is no mask to compare, so the weights are recomputed for
        // every curve.
        CalculateLayerWeights(
            states, count, [&](int i) { return CountsForBlend(*states[i]) && curves[i] != nullptr && curves[i][k] != nullptr; },
            weights.data);
        int n = 0;
        // Shares at or below kWeightEpsilon are skipped, which also drops states hidden by higher
        // layers. If none is left, the target is not written.
        for (int i = 0; i < count; ++i)
            if (weights[i] > kWeightEpsilon && curves[i] != nullptr && curves[i][k] != nullptr)
                order[n++] = i;
        if (n > 0)
            blender.Add(k, &order[0], n);
    }
}

void Animation::BlendAdditiveStates()
{
    dynamic_array<AnimationState*> additive(kMemTempAlloc);
    for (AnimationState* state : m_AnimationStates)
        if (state->GetClip() != nullptr && state->IsEnabled() && state->GetBlendMode() == 1 && state->GetWeight() > kWeightEpsilon)
            additive.push_back(state);
    if (additive.empty())
        return;
    for (size_t k = 0; k < m_BoundCurves.size(); ++k)
    {
        const LegacyBoundCurve& bound = m_BoundCurves[k];
        // Only transform properties take additive motion; float and bool members keep what the
        // normal blend wrote.
        if (bound.kind < kTargetPosition || bound.kind > kTargetEulerAngles)
            continue;
        Transform* transform = static_cast<Transform*>(bound.targetObject);
        bool contributed = false;
        if (bound.kind == kTargetRotation || bound.kind == kTargetEulerAngles)
        {
            Quaternionf value = transform->GetLocalRotation();
            for (AnimationState* state : additive)
            {
                const void* curve = state->GetCurves() != nullptr ? state->GetCurves()[k] : nullptr;
                if (curve == nullptr)
                    continue;
                // Additive weights are clamped to 0..1 but not normalised against each other or by
                // layer, so two states at 1.0 both apply in full.
                const float w = std::min(1.0f, std::max(0.0f, state->GetWeight()));
                const Quaternionf q = EvaluateRotation(curve, bound.kind, state->GetWrappedTime());
                // The turn made since the first key. Nlerp from the identity scales it by the
                // weight, and multiplying on the right applies it after the base rotation, so with
                // several states the sorted order affects the result.
                const Quaternionf delta = Conjugate(FirstRotation(curve, bound.kind)) * q;
                value = value * Nlerp(Quaternionf(0.0f, 0.0f, 0.0f, 1.0f), delta, w);
                contributed = true;
            }
            if (contributed)
                transform->SetNormalizedLocalRotationWithoutNotification(NormalizeRotationSafe(NormalizeOrIdentity(value)));
            continue;
        }
        Vector3f value = bound.kind == kTargetPosition ? transform->GetLocalPosition() : transform->GetLocalScale();
        for (AnimationState* state : additive)
        {
            const void* curve = state->GetCurves() != nullptr ? state->GetCurves()[k] : nullptr;
            if (curve == nullptr)
                continue;
            const float w = std::min(1.0f, std::max(0.0f, state->GetWeight()));
            const Vector3CurveData& data = *static_cast<const Vector3CurveData*>(curve);
            // With a base of 2, a first key of 1, a current value of 4 and a weight of 0.5, the
            // result is 2 + (4 - 1) * 0.5 = 3.5. Scale is added in the same way, not multiplied.
            value += (data.EvaluateClamp(state->GetWrappedTime()) - data.GetKey(0).value) * w;
            contributed = true;
        }
        if (!contributed)
            continue;
        if (bound.kind == kTargetPosition)
            transform->SetLocalPositionWithoutNotification(value);
        else
            transform->SetLocalScaleWithoutNotification(value);
    }
}

void Animation::SendTransformChanged()
{
    // Every affected transform gets the same mask, whether or not this pass wrote to it.
    const int mask = int(m_TransformChangedMask) | (m_AnimatePhysics ? 0x20 : 0);
    for (Transform* transform : m_AffectedTransforms)
        transform->SendTransformChanged(mask);
}
