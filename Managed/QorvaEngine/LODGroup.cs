using System;

namespace QorvaEngine
{
    public enum LODFadeMode { None = 0, CrossFade = 1, SpeedTree = 2 }

    // One level of detail: below this screen-relative height the next level takes over.
    public struct LOD
    {
        public float screenRelativeTransitionHeight;
        public float fadeTransitionWidth;
        public Renderer[] renderers;

        public LOD(float screenRelativeTransitionHeight, Renderer[] renderers)
        {
            this.screenRelativeTransitionHeight = screenRelativeTransitionHeight;
            this.fadeTransitionWidth = 0f;
            this.renderers = renderers;
        }
    }

    // Up to eight levels of detail of one object, chosen by its size on screen.
    public partial class LODGroup : Component
    {
        public Vector3 localReferencePoint
        {
            get { Vector3 v; INTERNAL_get_localReferencePoint(out v); return v; }
            set { INTERNAL_set_localReferencePoint(ref value); }
        }
    }
}
