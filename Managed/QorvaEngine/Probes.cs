using System;

namespace QorvaEngine.Rendering
{
    public enum ReflectionProbeType { Cube = 0, Card = 1 }
    public enum ReflectionProbeClearFlags { Skybox = 1, SolidColor = 2 }
    public enum ReflectionProbeMode { Baked = 0, Realtime = 1, Custom = 2 }
    public enum ReflectionProbeRefreshMode { OnAwake = 0, EveryFrame = 1, ViaScripting = 2 }
    public enum ReflectionProbeTimeSlicingMode { AllFacesAtOnce = 0, IndividualFaces = 1, NoTimeSlicing = 2 }

    // A reflection probe a renderer blends, with its weight.
    public struct ReflectionProbeBlendInfo
    {
        public ReflectionProbe probe;
        public float weight;
    }
}

namespace QorvaEngine
{
    // Captures its surroundings into a cube map that the renderers inside its box reflect.
    public sealed partial class ReflectionProbe : Behaviour
    {
        public Vector3 size { get { Vector3 v; INTERNAL_get_size(out v); return v; } set { INTERNAL_set_size(ref value); } }
        public Vector3 center { get { Vector3 v; INTERNAL_get_center(out v); return v; } set { INTERNAL_set_center(ref value); } }
        public Color backgroundColor
        {
            get { Color c; INTERNAL_get_backgroundColor(out c); return c; }
            set { INTERNAL_set_backgroundColor(ref value); }
        }
        public Bounds bounds { get { Bounds b; INTERNAL_get_bounds(out b); return b; } }
        public int RenderProbe() { return RenderProbe(null); }
    }

    // Where light probes were placed while the scene was baked.
    public sealed partial class LightProbeGroup : Behaviour
    {
    }

    // Lights a large object with a grid of light-probe samples instead of one interpolated probe.
    public sealed partial class LightProbeProxyVolume : Behaviour
    {
        public enum BoundingBoxMode { AutomaticLocal = 0, AutomaticWorld = 1, Custom = 2 }
        public enum ResolutionMode { Automatic = 0, Custom = 1 }
        public enum ProbePositionMode { CellCorner = 0, CellCenter = 1 }
        public enum RefreshMode { Automatic = 0, EveryFrame = 1, ViaScripting = 2 }

        public Bounds boundsGlobal { get { Bounds b; INTERNAL_get_boundsGlobal(out b); return b; } }
        public Vector3 sizeCustom { get { Vector3 v; INTERNAL_get_sizeCustom(out v); return v; } set { INTERNAL_set_sizeCustom(ref value); } }
        public Vector3 originCustom { get { Vector3 v; INTERNAL_get_originCustom(out v); return v; } set { INTERNAL_set_originCustom(ref value); } }
    }
}
