/*
 * Edits keyframe curves: recomputes slopes, moves and adds keys, closes loops, cuts out a time
 * range and merges float curves into the components of a vector or quaternion curve. The templates
 * reach a value's floats through Component, so one body serves scalars, vectors and rotations.
 * InterpolateKeyframe makes the new keys for both merging and cutting. Code that writes into
 * existing keys finishes by invalidating the curve's cache, directly or through a smoothing call.
 */
#include "Math/CurveEditing.h"
#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// As a slope this marks a stepped component, which holds the left key's value across the segment.
const float kSlopeInfinity = std::numeric_limits<float>::infinity();

template<class T> float& Component(T& v, int c) { return CurveValue::Traits<T>::Get(v)[c]; }
template<class T> float Component(const T& v, int c) { return CurveValue::Traits<T>::Get(v)[c]; }

// Slope of the straight line from a to b in one component; keys no more than 1e-5 apart give 0
// instead of a huge quotient.
template<class T>
float ChordSlope(const KeyframeTpl<T>& a, const KeyframeTpl<T>& b, int c)
{
    float dt = b.time - a.time;
    return std::fabs(dt) > 1e-5f ? (Component(b.value, c) - Component(a.value, c)) / dt : 0.0f;
}
}

// An end key takes the slope of its only segment and ignores w. An inner key blends its two chord
// slopes, weighting the previous by (1 + w) / 2 and the next by (1 - w) / 2: slopes 2 and 4 with w
// = 0 give 3, and w = 1 uses only the previous one.
template<class T>
void SmoothTangents(AnimationCurveTpl<T>& curve, int i, float w)
{
    const int n = curve.GetKeyCount();
    if (n < 2)
        return;
    KeyframeTpl<T>& key = curve.GetKey(i);
    for (int c = 0; c < CurveValue::Traits<T>::kComponents; ++c)
    {
        float s;
        if (i == 0)
            s = (Component(curve.GetKey(1).value, c) - Component(curve.GetKey(0).value, c)) / (curve.GetKey(1).time - curve.GetKey(0).time);
        else if (i == n - 1)
            s = (Component(curve.GetKey(n - 1).value, c) - Component(curve.GetKey(n - 2).value, c)) /
                (curve.GetKey(n - 1).time - curve.GetKey(n - 2).time);
        else
        {
            float prev = ChordSlope(curve.GetKey(i - 1), key, c);
            float next = ChordSlope(key, curve.GetKey(i + 1), c);
            s = (1.0f - w) * 0.5f * next + (1.0f + w) * 0.5f * prev;
        }
        // Equal in- and out-slopes remove any corner at the key, and also any step it had.
        Component(key.inSlope, c) = s;
        Component(key.outSlope, c) = s;
    }
    curve.InvalidateCache();
}

template<class T>
void SmoothTangentsLooped(AnimationCurveTpl<T>& curve, int i, float w)
{
    const int n = curve.GetKeyCount();
    if (n < 2)
        return;
    // The last key stands for the first one repeated, so the neighbours skip over the duplicate:
    // with 5 keys, key 4 is followed by key 1 and key 0 is preceded by key 3.
    int next = i + 1 == n ? 1 : i + 1;
    int prev = i == 0 ? n - 2 : i - 1;
    KeyframeTpl<T>& key = curve.GetKey(i);
    for (int c = 0; c < CurveValue::Traits<T>::kComponents; ++c)
    {
        float sPrev = ChordSlope(curve.GetKey(prev), key, c);
        float sNext = ChordSlope(key, curve.GetKey(next), c);
        float s = (1.0f - w) * 0.5f * sNext + (1.0f + w) * 0.5f * sPrev;
        Component(key.inSlope, c) = s;
        Component(key.outSlope, c) = s;
    }
    curve.InvalidateCache();
}

// Takes the key out and adds it again, so its index can change; the result is what AddKey returns.
int MoveKey(AnimationCurve& curve, int index, const Keyframe& key)
{
    // Copied before the removal, because key may refer to an element of this same curve.
    Keyframe moved = key;
    float oldTime = curve.GetKey(index).time;
    curve.RemoveKeys(curve.begin() + index, curve.begin() + index + 1);

    const int n = curve.GetKeyCount();
    bool collides = false;
    if (n > 0)
    {
        int j = curve.FindIndex(moved.time);
        auto near = [&](int k) { return std::fabs(curve.GetKey(std::clamp(k, 0, n - 1)).time - moved.time) < 1e-5f; };
        // A time within 1e-5 of a key around the found index, or of the last key, counts as taken.
        // With a negative index only an exact match with the first or last key does.
        if (j >= 0)
            collides = (j >= 1 && near(j - 1)) || near(j) || (j + 1 < n && near(j + 1)) || near(n - 1);
        else
            collides = moved.time == curve.GetKey(0).time || moved.time == curve.GetKey(n - 1).time;
    }
    // Only the time falls back to the old one; the new value and slopes are kept.
    if (collides)
        moved.time = oldTime;
    return curve.AddKey(moved);
}

// The new key changes the chords on both sides, so its neighbours are smoothed again as well and
// lose the slopes they had. When AddKey reports -1, no slope is touched.
int AddSmoothedKey(AnimationCurve& curve, float time, float value)
{
    int r = curve.AddKey(Keyframe(time, value));
    if (r == -1)
        return r;
    if (r > 0)
        SmoothTangents(curve, r - 1, 0.0f);
    SmoothTangents(curve, r, 0.0f);
    if (r + 1 < curve.GetKeyCount())
        SmoothTangents(curve, r + 1, 0.0f);
    return r;
}

template<class T>
void AddLoopKey(AnimationCurveTpl<T>& curve, float time)
{
    if (!curve.IsValid())
        return;
    // This refers into the curve's own storage, so it is read only while the new key is being
    // built, before AddKey can move the keys.
    const KeyframeTpl<T>& first = curve.GetKey(0);
    curve.AddKey(KeyframeTpl<T>(time, first.value, first.outSlope, first.outSlope));
    SmoothTangentsLooped(curve, 0, 0.0f);
    // The closing key is taken to be the last one, so time has to lie after the existing keys.
    SmoothTangentsLooped(curve, curve.GetKeyCount() - 1, 0.0f);
}

// q and -q are the same rotation, but interpolating components between opposite signs takes the
// long way round. Each key is therefore negated when its dot product with the one before is
// negative.
void MakeQuaternionsContinuous(AnimationCurveQuat& curve)
{
    if (!curve.IsValid())
        return;
    const int n = curve.GetKeyCount();
    // Starting from the last key's value, as it stands before the pass, puts the first key on the
    // same side as the end of a loop.
    Quaternionf prev = curve.GetKey(n - 1).value;
    for (int i = 0; i < n; ++i)
    {
        Quaternionf& v = curve.GetKey(i).value;
        if (Dot(prev, v) < 0.0f)
            v = -v;
        // Stored after the flip, so that the next key is compared with the corrected value.
        prev = v;
    }
    // A separate pass, because smoothing a key reads the one after it, whose sign must already be
    // final.
    for (int i = 0; i < n; ++i)
        SmoothTangents(curve, i, 0.0f);
}

void AlignLoopKeyQuaternion(AnimationCurveQuat& curve)
{
    const int n = curve.GetKeyCount();
    if (n < 2)
        return;
    Quaternionf& last = curve.GetKey(n - 1).value;
    if (Dot(curve.GetKey(n - 2).value, last) < 0.0f)
        last = -last;
    SmoothTangentsLooped(curve, n - 1, 0.0f);
}

// Evaluates the Hermite segment between l and r at time and uses its derivative as both slopes.
// More than about 1e-5 of the segment's length outside it, the nearer end's value is held with
// zero slopes.
template<class T>
KeyframeTpl<T> InterpolateKeyframe(const KeyframeTpl<T>& l, const KeyframeTpl<T>& r, float time)
{
    typedef CurveValue::Traits<T> Tr;
    const T zero = Tr::Zero();
    float dx = r.time - l.time;
    // Two keys at one time: the new key sits at the left key.
    float u = dx != 0.0f ? (time - l.time) / dx : 0.0f;
    if (u < -1e-5f)
        return KeyframeTpl<T>(time, l.value, zero, zero);
    if (u > 1.00001f)
        return KeyframeTpl<T>(time, r.value, zero, zero);

    // Key slopes are per unit of time, while the Hermite form runs over u from 0 to 1, so they are
    // scaled by dx: slope 2 over 0.5 gives tangent 1. The derivative is divided by dx to undo
    // this.
    T m0 = l.outSlope * dx;
    T m1 = r.inSlope * dx;
    T slope;
    // For a segment of almost no length that division would blow up, so a fixed, large but finite
    // slope is used.
    if (dx > 1.7453293e-7f)
        slope = HermiteDerivative(u, l.value, m0, m1, r.value) / dx;
    else
        for (int c = 0; c < Tr::kComponents; ++c)
            Component(slope, c) = 5729578.0f;
    T value = HermiteInterpolate(u, l.value, m0, m1, r.value);
    bool anyStepped = false;
    for (int c = 0; c < Tr::kComponents; ++c)
    {
        // Infinite slopes leave infinities or NaN in the Hermite results, so stepped components
        // are overwritten after the evaluation.
        bool stepped = Component(l.outSlope, c) == kSlopeInfinity || Component(r.inSlope, c) == kSlopeInfinity;
        if (stepped)
        {
            Component(slope, c) = kSlopeInfinity;
            Component(value, c) = Component(l.value, c);
            anyStepped = true;
        }
    }
    // Held and interpolated components mixed in one quaternion would not form a meaningful
    // rotation, so a single stepped component holds all four.
    if (anyStepped && Tr::kComponents == 4)
        value = l.value;
    return KeyframeTpl<T>(time, value, slope, slope);
}

// Binary search, so the keys must be sorted by time. A tie goes to the earlier key: with keys at 1
// and 2, time 1.5 picks the one at 1. An empty curve gives -1.
template<class T>
int FindClosestKeyIndex(const AnimationCurveTpl<T>& curve, float time)
{
    const int n = curve.GetKeyCount();
    const KeyframeTpl<T>* it = std::lower_bound(curve.begin(), curve.end(), time,
                                                [](const KeyframeTpl<T>& k, float t) { return k.time < t; });
    if (it == curve.end())
        return n - 1;
    int c = int(it - curve.begin());
    int p = std::max(c - 1, 0);
    return std::fabs(curve.GetKey(p).time - time) > std::fabs(curve.GetKey(c).time - time) ? c : p;
}

// Meant to be called once per component on the same dst. The first call copies the keys of src;
// later calls add the missing key times and then fill in component k. With dst keys at 0 and 1 and
// src keys at 0, 0.5 and 1, dst gains a key at 0.5. The infinity modes come from the curve passed
// for component 0.
template<class T>
void CombineIntoComponentCurve(const AnimationCurve& src, int k, AnimationCurveTpl<T>& dst, const T& defaultValue)
{
    typedef KeyframeTpl<T> Key;
    const T zero = CurveValue::Traits<T>::Zero();
    if (k == 0)
    {
        dst.SetPreInfinity(src.GetPreInfinity());
        dst.SetPostInfinity(src.GetPostInfinity());
    }

    if (dst.GetKeyCount() == 0)
    {
        dst.ResizeUninitialized(src.GetKeyCount());
        for (int i = 0; i < src.GetKeyCount(); ++i)
        {
            const Keyframe& s = src.GetKey(i);
            // The other components hold the default value with flat slopes until their own curves
            // are merged.
            Key key(s.time, defaultValue, zero, zero);
            Component(key.value, k) = s.value;
            Component(key.inSlope, k) = s.inSlope;
            Component(key.outSlope, k) = s.outSlope;
            dst.GetKey(i) = key;
        }
        dst.InvalidateCache();
        dst.SetRotationOrder(src.GetRotationOrder());
        return;
    }

    // Give the destination a key at every source key time.
    for (int i = 0; i < src.GetKeyCount(); ++i)
    {
        float t = src.GetKey(i).time;
        if (dst.IsValid() && dst.GetKeyCount() > 1)
        {
            int j = dst.FindIndex(dst.GetSegmentCache(), t);
            // Times within 2e-6 count as the same key, so rounding does not produce near-duplicate
            // pairs.
            if (std::fabs(t - dst.GetKey(j).time) > 2e-6f && std::fabs(t - dst.GetKey(j + 1).time) > 2e-6f)
                dst.AddKey(InterpolateKeyframe(dst.GetKey(j), dst.GetKey(j + 1), t));
        }
        else
        {
            // A single key has no segment to interpolate, so it is repeated at the new time.
            Key copy = dst.GetKey(0);
            copy.time = t;
            dst.AddKey(copy);
        }
    }

    // Then write the source into component k of every destination key.
    typename AnimationCurve::Cache hint;
    for (int d = 0; d < dst.GetKeyCount(); ++d)
    {
        Key& key = dst.GetKey(d);
        float t = key.time;
        Keyframe value(t, 0.0f);
        if (src.IsValid() && src.GetKeyCount() > 1)
        {
            int i = src.FindIndex(hint, t);
            // Destination keys are visited in time order, so the last segment found is a good
            // place to start the next search.
            hint.segmentIndex = i;
            // A matching source key is copied whole, because interpolating there would replace its
            // separate in- and out-slopes with one.
            if (std::fabs(t - src.GetKey(i).time) <= 2e-6f)
                value = src.GetKey(i);
            else if (std::fabs(t - src.GetKey(i + 1).time) <= 2e-6f)
                value = src.GetKey(i + 1);
            else
                value = InterpolateKeyframe(src.GetKey(i), src.GetKey(i + 1), t);
        }
        else if (src.GetKeyCount() == 1)
            value = Keyframe(t, src.GetKey(0).value);
        Component(key.value, k) = value.value;
        Component(key.inSlope, k) = value.inSlope;
        Component(key.outSlope, k) = value.outSlope;
    }
    dst.InvalidateCache();
}

// Copies the part of src between a and b into dst. When src is not valid or the clamped range is
// at most 0.001 long, it returns false and leaves dst untouched.
template<class T>
bool ExtractRange(const AnimationCurveTpl<T>& src, AnimationCurveTpl<T>& dst, float a, float b)
{
    typedef KeyframeTpl<T> Key;
    if (!src.IsValid())
        return false;
    std::pair<float, float> range = src.GetRange();
    float s = std::clamp(a, range.first, range.second);
    float e = std::clamp(b, range.first, range.second);
    int i0 = FindClosestKeyIndex(src, s);
    int i1 = FindClosestKeyIndex(src, e);
    if (std::fabs(s - e) <= 0.001f)
        return false;

    auto keyAt = [&src](float t) {
        int seg = std::max(src.FindIndex(t), 0);
        // On the last key the segment pairs that key with itself, which InterpolateKeyframe
        // accepts as zero length.
        int next = std::min(seg + 1, src.GetKeyCount() - 1);
        return InterpolateKeyframe(src.GetKey(seg), src.GetKey(next), t);
    };
    Key startKey, endKey;
    int interiorBegin, interiorEnd;
    // A key within 0.001 of the cut is reused with its own slopes; otherwise one is interpolated.
    // The interior then starts at the first key after the cut: with keys at 0, 1 and 2 and s =
    // 0.4, the closest is key 0, so it begins at 1.
    if (std::fabs(s - src.GetKey(i0).time) <= 0.001f)
    {
        startKey = src.GetKey(i0);
        interiorBegin = i0 + 1;
    }
    else
    {
        startKey = keyAt(s);
        interiorBegin = s > src.GetKey(i0).time ? i0 + 1 : i0;
    }
    if (std::fabs(e - src.GetKey(i1).time) <= 0.001f)
    {
        endKey = src.GetKey(i1);
        interiorEnd = i1;
    }
    else
    {
        endKey = keyAt(e);
        interiorEnd = e > src.GetKey(i1).time ? i1 + 1 : i1;
    }
    // Both ends can snap to one key, as 0.9995 and 1.0006 do around a key at 1, leaving the end
    // before the beginning; the unsigned size below would then wrap.
    interiorEnd = std::max(interiorEnd, interiorBegin);

    // Collecting the keys separately means src is fully read before dst changes.
    dynamic_array<Key> keys(kMemDynamicArray);
    keys.reserve(size_t(interiorEnd - interiorBegin) + 3);
    keys.push_back(startKey);
    for (int i = interiorBegin; i < interiorEnd; ++i)
        keys.push_back(src.GetKey(i));
    keys.push_back(endKey);
    for (Key& k : keys)
        k.time -= a;
    dst.Assign(keys.begin(), keys.end());
    dst.InvalidateCache();
    return dst.IsValid();
}

#define INSTANTIATE_CURVE_EDITING(T)                                                                  \
    template void SmoothTangents<T>(AnimationCurveTpl<T>&, int, float);                               \
    template void SmoothTangentsLooped<T>(AnimationCurveTpl<T>&, int, float);                         \
    template void AddLoopKey<T>(AnimationCurveTpl<T>&, float);                                        \
    template int FindClosestKeyIndex<T>(const AnimationCurveTpl<T>&, float);                          \
    template bool ExtractRange<T>(const AnimationCurveTpl<T>&, AnimationCurveTpl<T>&, float, float);  \
    template KeyframeTpl<T> InterpolateKeyframe<T>(const KeyframeTpl<T>&, const KeyframeTpl<T>&, float);

INSTANTIATE_CURVE_EDITING(float)
INSTANTIATE_CURVE_EDITING(Vector3f)
INSTANTIATE_CURVE_EDITING(Quaternionf)
template void CombineIntoComponentCurve<Vector3f>(const AnimationCurve&, int, AnimationCurveVec3&, const Vector3f&);
template void CombineIntoComponentCurve<Quaternionf>(const AnimationCurve&, int, AnimationCurveQuat&, const Quaternionf&);
