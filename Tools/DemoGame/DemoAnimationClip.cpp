/*
 * Builds the clip in memory from two curves on the same path and one event, and returns it to the
 * caller without keeping a reference.
 */
#include "DemoAnimationClip.h"

#include "Animation/AnimationClip.h"
#include "Math/Rotations.h"

AnimationClip* MakeDemoClip()
{
    AnimationClip* clip = NewObject<AnimationClip>();
    clip->SetName("DemoClip");
    clip->SetLegacy(true);
    clip->SetCompressed(true);
    clip->SetSampleRate(30.0f);
    QuaternionCurve& turn = clip->GetRotationCurves().emplace_back();
    turn.path = "";
    const float angles[3] = {0.0f, 0.7853982f, 1.5707964f};
    for (int k = 0; k < 3; ++k)
    {
        const Quaternionf q = EulerToQuaternion(Vector3f(0.0f, angles[k], 0.0f), math::kOrderZXY);
        // The w slope makes the slope perpendicular to q (y * y' + w * w' = 0), so to first order
        // the quaternion keeps unit length. q.w is at least about 0.707 here, at the 90 degree
        // key, so the division is sound.
        const Quaternionf slope(0.0f, 0.3926991f, 0.0f, -0.3926991f * q.y / q.w);
        turn.curve.AddKey(KeyframeTpl<Quaternionf>(0.5f * float(k), q, slope, slope));
    }
    Vector3Curve& rise = clip->GetPositionCurves().emplace_back();
    rise.path = "";
    // Slopes of 1 match one unit in one second, so the rise is a straight line: height 0.5 at 0.5
    // s, when the event is due.
    rise.curve.AddKey(KeyframeTpl<Vector3f>(0.0f, Vector3f(0, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 1, 0)));
    rise.curve.AddKey(KeyframeTpl<Vector3f>(1.0f, Vector3f(0, 1, 0), Vector3f(0, 1, 0), Vector3f(0, 1, 0)));
    AnimationEvent event;
    event.time = 0.5f;
    event.functionName = "OnDemoClipHalfway";
    clip->AddEvent(event);
    return clip;
}
