using System;

namespace QorvaEngine
{
    // A clip made by a script, its curves edited, sampled onto any game object.
    public sealed partial class AnimationClip
    {
        public AnimationClip() { Internal_CreateAnimationClip(this); }

        public void EnsureQuaternionContinuity() { INTERNAL_CALL_EnsureQuaternionContinuity(this); }
        public void ClearCurves() { INTERNAL_CALL_ClearCurves(this); }

        public Bounds localBounds
        {
            get { Bounds value; INTERNAL_get_localBounds(out value); return value; }
            set { INTERNAL_set_localBounds(ref value); }
        }
    }

    // A controller that plays another controller with some of its clips replaced.
    public sealed partial class AnimatorOverrideController : RuntimeAnimatorController
    {
        public AnimatorOverrideController() { Internal_CreateAnimationSet(this); }

        public AnimationClip this[string name]
        {
            get { return Internal_GetClipByName(name, true); }
            set { Internal_SetClipByName(name, value); }
        }

        public AnimationClip this[AnimationClip clip]
        {
            get { return Internal_GetClip(clip, true); }
            set { Internal_SetClip(clip, value, true); }
        }

        // The overridden controller's clips with the clip that replaces each (null for none).
        public AnimationClipPair[] clips
        {
            get
            {
                AnimationClip[] originals = GetOriginalClips();
                AnimationClip[] overrides = GetOverrideClips();
                AnimationClipPair[] pairs = new AnimationClipPair[originals.Length];
                for (int i = 0; i < originals.Length; ++i)
                {
                    pairs[i] = new AnimationClipPair();
                    pairs[i].originalClip = originals[i];
                    pairs[i].overrideClip = i < overrides.Length ? overrides[i] : null;
                }
                return pairs;
            }
            set
            {
                for (int i = 0; i < value.Length; ++i)
                    Internal_SetClip(value[i].originalClip, value[i].overrideClip, false);
                Internal_SetDirty();
            }
        }
    }

    [Serializable]
    public sealed class AnimationClipPair
    {
        public AnimationClip originalClip;
        public AnimationClip overrideClip;
    }
}
