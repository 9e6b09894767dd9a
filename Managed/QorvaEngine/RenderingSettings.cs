using System;

namespace QorvaEngine
{
    public enum FogMode { Linear = 1, Exponential = 2, ExponentialSquared = 3 }
    public enum ShadowProjection { CloseFit = 0, StableFit = 1 }
    public enum ShadowResolution { Low = 0, Medium = 1, High = 2, VeryHigh = 3 }
    public enum AnisotropicFiltering { Disable = 0, Enable = 1, ForceEnable = 2 }
    public enum BlendWeights { OneBone = 1, TwoBones = 2, FourBones = 4 }
    public enum ColorSpace { Uninitialized = -1, Gamma = 0, Linear = 1 }
    public enum QualityLevel { Fastest = 0, Fast = 1, Simple = 2, Good = 3, Beautiful = 4, Fantastic = 5 }

    // The active scene's environment: fog, ambient light, skybox, halos, flares, default reflection.
    public sealed partial class RenderSettings : Object
    {
        public static Color fogColor
        {
            get { Color c; INTERNAL_get_fogColor(out c); return c; }
            set { INTERNAL_set_fogColor(ref value); }
        }
        public static Color ambientSkyColor
        {
            get { Color c; INTERNAL_get_ambientSkyColor(out c); return c; }
            set { INTERNAL_set_ambientSkyColor(ref value); }
        }
        public static Color ambientEquatorColor
        {
            get { Color c; INTERNAL_get_ambientEquatorColor(out c); return c; }
            set { INTERNAL_set_ambientEquatorColor(ref value); }
        }
        public static Color ambientGroundColor
        {
            get { Color c; INTERNAL_get_ambientGroundColor(out c); return c; }
            set { INTERNAL_set_ambientGroundColor(ref value); }
        }
        public static Color ambientLight
        {
            get { Color c; INTERNAL_get_ambientLight(out c); return c; }
            set { INTERNAL_set_ambientLight(ref value); }
        }
        public static Rendering.SphericalHarmonicsL2 ambientProbe
        {
            get { Rendering.SphericalHarmonicsL2 p; INTERNAL_get_ambientProbe(out p); return p; }
            set { INTERNAL_set_ambientProbe(ref value); }
        }
    }

    // The quality levels of the game and the settings of the current one.
    public sealed partial class QualitySettings : Object
    {
        public static void SetQualityLevel(int index) { SetQualityLevel(index, true); }
        public static void IncreaseLevel() { IncreaseLevel(false); }
        public static void DecreaseLevel() { DecreaseLevel(false); }
        public static Vector3 shadowCascade4Split
        {
            get { Vector3 v; INTERNAL_get_shadowCascade4Split(out v); return v; }
            set { INTERNAL_set_shadowCascade4Split(ref value); }
        }
    }
}

namespace QorvaEngine.Rendering
{
    public enum AmbientMode { Skybox = 0, Trilight = 1, Flat = 3, Custom = 4 }
    public enum DefaultReflectionMode { Skybox = 0, Custom = 1 }

    // The steps of the render loops that draw with a built-in shader a game may replace.
    public enum BuiltinShaderType
    {
        DeferredShading = 0,
        DeferredReflections = 1,
        LegacyDeferredLighting = 2,
        ScreenSpaceShadows = 3,
        DepthNormals = 4,
        LightHalo = 5,
        LensFlare = 6,
        MotionVectors = 8
    }

    // How a built-in shader step draws: switched off, with the built-in shader, or with the game's own.
    public enum BuiltinShaderMode { Disabled = 0, UseBuiltin = 1, UseCustom = 2 }
}

namespace QorvaEngine
{
    public enum LightmapsMode { NonDirectional = 0, CombinedDirectional = 1, SeparateDirectional = 2 }
    public enum LightmapsModeLegacy { Single = 0, Dual = 1, Directional = 2 }

    // One baked lightmap: the lightmap and its indirect (second) texture. The native side reads and
    // writes the two fields in place.
    [System.Runtime.InteropServices.StructLayout(System.Runtime.InteropServices.LayoutKind.Sequential)]
    public sealed class LightmapData
    {
        internal Texture2D m_Lightmap;
        internal Texture2D m_IndirectLightmap;

        public Texture2D lightmapFar { get { return m_Lightmap; } set { m_Lightmap = value; } }
        public Texture2D lightmapNear { get { return m_IndirectLightmap; } set { m_IndirectLightmap = value; } }
    }

    // The active scene's lightmaps, lightmaps mode and light probes.
    public sealed partial class LightmapSettings : Object
    {
    }
}
