using System;

namespace QorvaEngine
{
    public enum LightType { Spot = 0, Directional = 1, Point = 2, Area = 3 }
    public enum LightShadows { None = 0, Hard = 1, Soft = 2 }
    public enum LightRenderMode { Auto = 0, ForcePixel = 1, ForceVertex = 2 }

    public sealed partial class Light : Behaviour
    {
        public Color color
        {
            get { Color c; INTERNAL_get_color(out c); return c; }
            set { INTERNAL_set_color(ref value); }
        }
    }

    // A lens flare asset (the flare layer draws it); scripts only pass it around.
    public sealed partial class Flare : Object
    {
    }

    // A light source's lens flare, drawn by the cameras' flare layers.
    public sealed partial class LensFlare : Behaviour
    {
        public Color color
        {
            get { Color c; INTERNAL_get_color(out c); return c; }
            set { INTERNAL_set_color(ref value); }
        }
    }

    // A volume that bounds the views of baked occlusion culling.
    public sealed partial class OcclusionArea : Component
    {
        public Vector3 center
        {
            get { Vector3 v; INTERNAL_get_center(out v); return v; }
            set { INTERNAL_set_center(ref value); }
        }

        public Vector3 size
        {
            get { Vector3 v; INTERNAL_get_size(out v); return v; }
            set { INTERNAL_set_size(ref value); }
        }
    }

    // A door of baked occlusion culling: closed, it hides what lies behind it.
    public sealed partial class OcclusionPortal : Component
    {
    }
}

namespace QorvaEngine.Rendering
{
    public enum LightShadowResolution { FromQualitySettings = -1, Low = 0, Medium = 1, High = 2, VeryHigh = 3 }

    // Second-order spherical harmonics of an RGB signal: nine coefficients per channel, red first.
    public partial struct SphericalHarmonicsL2
    {
        public void Clear() { INTERNAL_CALL_ClearInternal(ref this); }

        // Adds the colour to the constant term of each channel.
        public void AddAmbientLight(Color color) { INTERNAL_CALL_AddAmbientLightInternal(ref color, ref this); }

        // Adds light of the colour times the intensity arriving along the direction.
        public void AddDirectionalLight(Vector3 direction, Color color, float intensity)
        {
            Color scaled = new Color(color.r * intensity, color.g * intensity, color.b * intensity, color.a * intensity);
            INTERNAL_CALL_AddDirectionalLightInternal(ref direction, ref scaled, ref this);
        }

        public float shr0, shr1, shr2, shr3, shr4, shr5, shr6, shr7, shr8;
        public float shg0, shg1, shg2, shg3, shg4, shg5, shg6, shg7, shg8;
        public float shb0, shb1, shb2, shb3, shb4, shb5, shb6, shb7, shb8;

        public unsafe float this[int rgb, int coefficient]
        {
            get
            {
                int index = rgb * 9 + coefficient;
                if (rgb < 0 || rgb > 2 || coefficient < 0 || coefficient > 8)
                    throw new IndexOutOfRangeException("Invalid index!");
                fixed (float* p = &shr0) return p[index];
            }
            set
            {
                int index = rgb * 9 + coefficient;
                if (rgb < 0 || rgb > 2 || coefficient < 0 || coefficient > 8)
                    throw new IndexOutOfRangeException("Invalid index!");
                fixed (float* p = &shr0) p[index] = value;
            }
        }
    }
}

namespace QorvaEngine
{
    // Editor drawing helpers; the player draws nothing.
    public static partial class Gizmos
    {
        public static Color color { get { Color c; INTERNAL_get_color(out c); return c; } set { INTERNAL_set_color(ref value); } }
        public static Matrix4x4 matrix { get { Matrix4x4 m; INTERNAL_get_matrix(out m); return m; } set { INTERNAL_set_matrix(ref value); } }
        public static void DrawLine(Vector3 from, Vector3 to) { INTERNAL_CALL_DrawLine(ref from, ref to); }
        public static void DrawWireSphere(Vector3 center, float radius) { INTERNAL_CALL_DrawWireSphere(ref center, radius); }
        public static void DrawSphere(Vector3 center, float radius) { INTERNAL_CALL_DrawSphere(ref center, radius); }
        public static void DrawWireCube(Vector3 center, Vector3 size) { INTERNAL_CALL_DrawWireCube(ref center, ref size); }
        public static void DrawCube(Vector3 center, Vector3 size) { INTERNAL_CALL_DrawCube(ref center, ref size); }
        public static void DrawIcon(Vector3 center, string name) { INTERNAL_CALL_DrawIcon(ref center, name, true); }
        public static void DrawFrustum(Vector3 center, float fov, float maxRange, float minRange, float aspect)
        {
            INTERNAL_CALL_DrawFrustum(ref center, fov, maxRange, minRange, aspect);
        }
    }

    // The real-time global illumination's controls.
    public static partial class DynamicGI
    {
        public static void SetEmissive(Renderer renderer, Color color) { INTERNAL_CALL_SetEmissive(renderer, ref color); }
        // The whole terrain's albedo and emission go to the solver again.
        public static void UpdateMaterials(Terrain terrain)
        {
            Rect all = new Rect(0, 0, 1, 1);
            INTERNAL_CALL_UpdateMaterialsForTerrain(terrain, ref all);
        }
    }
}

namespace QorvaEngineInternal
{
    // The textures the GI debug views show.
    public enum GITextureType
    {
        Charting = 0, Albedo = 1, Emissive = 2, Irradiance = 3, Directionality = 4, Baked = 5, BakedDirectional = 6, InputWorkspace = 7
    }

    // The GI debug views' cycling through the GI systems.
    public static partial class GIDebugVisualisation
    {
    }
}
