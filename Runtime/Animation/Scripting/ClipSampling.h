#pragma once
// Posing a game object at one time of a clip: an Animator on the game object samples the clip
// itself when it can; otherwise the clip's curves are evaluated and written straight into the
// transforms and properties below the game object.

class AnimationClip;
class GameObject;

enum ClipWrapMode
{
    kClipWrapDefault = 0,
    kClipWrapOnce = 1,
    kClipWrapLoop = 2,
    kClipWrapPingPong = 4,
    kClipWrapClampForever = 8
};

// Times inside [start, stop) stay; outside it, once and clamp-forever take the nearer end, loop
// wraps, ping-pong folds, any other mode keeps the time. A range of zero length gives its start for
// loop and ping-pong. Computed in float.
float WrapClipTime(float time, float start, float stop, int wrapMode);

// The clip's curves written into the game object's hierarchy at `time` (wrapped by the clip's
// range and wrap mode): rotations, Euler rotations, positions, scales without notification, then
// float properties through their bindings (their owners hear), then one transform-changed round.
void SampleLegacyClip(GameObject& gameObject, AnimationClip& clip, float time);

// The managed AnimationClip.SampleAnimation: the game object's Animator first, else the curves.
void SampleAnimation(GameObject& gameObject, AnimationClip& clip, float time);
