/*
 * Poses a game object from a clip at a given time. SampleAnimation first offers the raw time to an
 * Animator on the object and falls back to SampleLegacyClip when there is none or it declines. The
 * fallback wraps the time once, then evaluates the curve lists one after another at that shared
 * time. Transform writes are silent and are announced together at the end, while float properties
 * notify their owners as they are written.
 */
#include "Animation/Scripting/ClipSampling.h"

#include "Animation/AnimationClip.h"
#include "Animation/Animator.h"
#include "Animation/PropertyBinding.h"
#include "Math/Rotations.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/Transform/Transform.h"

#include <cmath>
#include <cstring>

namespace
{
// One unit in the last place above the float nearest to pi / 180 (bit pattern 0x3C8EFA36): the
// factor the stored Euler degrees are turned into radians with.
float EulerDegreesToRadians()
{
    const uint32_t bits = 0x3C8EFA36u;
    float factor;
    std::memcpy(&factor, &bits, sizeof(factor));
    return factor;
}

// A curve without keys, or whose range has an infinite or NaN end, is rejected. The callers then
// skip the record, so its target keeps the value it had.
template<class Curve>
bool SampleableCurve(const Curve& curve)
{
    if (curve.GetKeyCount() == 0)
        return false;
    const std::pair<float, float> range = curve.GetRange();
    return std::isfinite(range.first) && std::isfinite(range.second);
}

Transform* TransformAtPath(Transform& root, const QorvaStr& path) { return path.empty() ? &root : root.FindByPath(path.c_str()); }

// Blending quaternion components does not keep unit length, so the result is rescaled: (0, 0, 0,
// 2) becomes (0, 0, 0, 1). A length near zero has no usable direction and would blow up in the
// division, hence identity.
Quaternionf NormalizedOrIdentity(const Quaternionf& q)
{
    const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    if (length < 0.00001f)
        return Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    return Quaternionf(q.x / length, q.y / length, q.z / length, q.w / length);
}
}  // namespace

float WrapClipTime(float time, float start, float stop, int wrapMode)
{
    // The stop itself is not inside: at time == stop, once gives stop but loop gives start.
    if (time >= start && time < stop)
        return time;
    const float length = stop - start;
    switch (wrapMode)
    {
    case kClipWrapOnce:
    case kClipWrapClampForever:
        return time >= stop ? stop : start;
    case kClipWrapLoop:
    {
        // Written as a negation so that a NaN length is caught along with zero and negative ones,
        // before it is divided by.
        if (!(length > 0.0f))
            return start;
        const float offset = time - start;
        // floor, unlike truncation, also wraps times before the start. With the range 2 to 5, time
        // 6.5 has offset 4.5 and gives 3.5; time 1 has offset -1, floor gives -1, and the result
        // is 4.
        return start + (offset - std::floor(offset / length) * length);
    }
    case kClipWrapPingPong:
    {
        if (!(length > 0.0f))
            return start;
        const float offset = time - start;
        const float period = length * 2.0f;
        // The offset is wrapped into a there-and-back period, then folded around its middle. With
        // the range 2 to 5, time 6 has offset 4, which is 1 past the turn, and gives 4.
        return start + length - std::fabs((offset - std::floor(offset / period) * period) - length);
    }
    default:
        return time;
    }
}

void SampleLegacyClip(GameObject& gameObject, AnimationClip& clip, float time)
{
    Transform* root = gameObject.QueryComponentTransform();
    if (root == nullptr)
        return;
    const std::pair<float, float> range = clip.GetRange();
    const float t = WrapClipTime(time, range.first, range.second, clip.GetWrapMode());

    for (const QuaternionCurve& record : clip.GetRotationCurves())
        if (SampleableCurve(record.curve))
            if (Transform* target = TransformAtPath(*root, record.path))
                target->SetLocalRotationWithoutNotification(NormalizedOrIdentity(record.curve.EvaluateClamp(t)));
    const float toRadians = EulerDegreesToRadians();
    // Runs after the quaternion curves, so a transform with both kinds ends up with the Euler
    // result.
    for (const Vector3Curve& record : clip.GetEulerCurves())
        if (SampleableCurve(record.curve))
            if (Transform* target = TransformAtPath(*root, record.path))
            {
                const Vector3f degrees = record.curve.EvaluateClamp(t);
                const Vector3f radians(degrees.x * toRadians, degrees.y * toRadians, degrees.z * toRadians);
                target->SetLocalRotationWithoutNotification(EulerToQuaternion(radians, record.curve.GetRotationOrder()));
            }
    for (const Vector3Curve& record : clip.GetPositionCurves())
        if (SampleableCurve(record.curve))
            if (Transform* target = TransformAtPath(*root, record.path))
                target->SetLocalPositionWithoutNotification(record.curve.EvaluateClamp(t));
    for (const Vector3Curve& record : clip.GetScaleCurves())
        if (SampleableCurve(record.curve))
            if (Transform* target = TransformAtPath(*root, record.path))
                target->SetLocalScaleWithoutNotification(record.curve.EvaluateClamp(t));
    for (const FloatCurve& record : clip.GetFloatCurves())
    {
        if (!SampleableCurve(record.curve))
            continue;
        LegacyCurveTarget target;
        // Binding is done afresh for each curve on every call; a curve that cannot be bound is
        // dropped without stopping the others.
        if (!BindLegacyCurve(record.path.c_str(), record.classID, record.script.GetInstanceID(), record.attribute.c_str(), *root, target))
            continue;
        SetLegacyFloatValue(target, record.curve.EvaluateClamp(t));
        NotifyLegacyTarget(target);
    }
    // Must follow all the writes above, since the setters used there do not notify.
    root->SendTransformChangedToModifiedTransforms();
}

void SampleAnimation(GameObject& gameObject, AnimationClip& clip, float time)
{
    // An Animator samples the clip itself (with the unwrapped time) unless it refuses: a legacy
    // clip, no controller.
    if (Animator* animator = dynamic_cast<Animator*>(gameObject.QueryComponentImplementation(ClassID(Animator))))
        if (animator->SampleAnimation(clip, time))
            return;
    SampleLegacyClip(gameObject, clip, time);
}
