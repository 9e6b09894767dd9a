using System;

namespace QorvaEngine
{
    // The base of every renderer: materials, shadows, lightmaps, probes, sorting and per-renderer properties.
    public partial class Renderer : Component
    {
        // The reflection probes the renderer blends and their weights, into the list (its items
        // are replaced).
        public void GetClosestReflectionProbes(System.Collections.Generic.List<QorvaEngine.Rendering.ReflectionProbeBlendInfo> result)
        {
            GetClosestReflectionProbesInternal(result);
        }
        public Bounds bounds { get { Bounds b; INTERNAL_get_bounds(out b); return b; } }
        public Matrix4x4 worldToLocalMatrix { get { Matrix4x4 m; INTERNAL_get_worldToLocalMatrix(out m); return m; } }
        public Matrix4x4 localToWorldMatrix { get { Matrix4x4 m; INTERNAL_get_localToWorldMatrix(out m); return m; } }
        public Vector4 lightmapScaleOffset
        {
            get { Vector4 v; INTERNAL_get_lightmapScaleOffset(out v); return v; }
            set { INTERNAL_set_lightmapScaleOffset(ref value); }
        }
        public Vector4 realtimeLightmapScaleOffset
        {
            get { Vector4 v; INTERNAL_get_realtimeLightmapScaleOffset(out v); return v; }
            set { INTERNAL_set_realtimeLightmapScaleOffset(ref value); }
        }
    }

    public partial class MeshRenderer : Renderer
    {
    }

    // Bones a vertex takes at most when skinned; Auto follows the quality level.
    public enum SkinQuality
    {
        Auto = 0,
        Bone1 = 1,
        Bone2 = 2,
        Bone4 = 4
    }

    // A renderer of a mesh deformed by bones and blend shapes.
    public partial class SkinnedMeshRenderer : Renderer
    {
        public Bounds localBounds
        {
            get { Bounds b; INTERNAL_get_localBounds(out b); return b; }
            set { INTERNAL_set_localBounds(ref value); }
        }
    }

    // A renderer drawing a line strip through its positions.
    public sealed partial class LineRenderer : Renderer
    {
        public void SetWidth(float start, float end) { INTERNAL_CALL_SetWidth(this, start, end); }
        public void SetColors(Color start, Color end) { INTERNAL_CALL_SetColors(this, ref start, ref end); }
        public void SetVertexCount(int count) { INTERNAL_CALL_SetVertexCount(this, count); }
        public void SetPosition(int index, Vector3 position) { INTERNAL_CALL_SetPosition(this, index, ref position); }
    }

    // A renderer drawing the path its transform moved along; time, startWidth, endWidth,
    // autodestruct and Clear are internal calls (the renderer family's declarations).
    public sealed partial class TrailRenderer : Renderer
    {
    }

    // The mesh a mesh renderer of the same game object draws.
    public sealed partial class MeshFilter : Component
    {
    }

    // One mesh (a sub-mesh of it) with its transform, for combining.
    public partial struct CombineInstance
    {
        int m_MeshInstanceID;
        int m_SubMeshIndex;
        Matrix4x4 m_Transform;
        public Mesh mesh
        {
            get { return InternalGetMesh(m_MeshInstanceID); }
            set { m_MeshInstanceID = value != null ? value.GetInstanceID() : 0; }
        }
        public int subMeshIndex { get { return m_SubMeshIndex; } set { m_SubMeshIndex = value; } }
        public Matrix4x4 transform { get { return m_Transform; } set { m_Transform = value; } }
    }

    // Projects a material onto the scene within its frustum.
    public sealed partial class Projector : Behaviour
    {
    }

    // A camera's own skybox material.
    public sealed partial class Skybox : Behaviour
    {
    }

    // Property values a renderer or a draw call uses on top of its material's; the native sheet sits
    // in the first field.
    public sealed partial class MaterialPropertyBlock
    {
        internal IntPtr m_Ptr;

        public MaterialPropertyBlock() { InitBlock(); }
        ~MaterialPropertyBlock() { DestroyBlock(); }

        public void SetVector(int nameID, Vector4 value) { INTERNAL_CALL_SetVector(this, nameID, ref value); }
        public void SetColor(int nameID, Color value) { INTERNAL_CALL_SetColor(this, nameID, ref value); }
        public void SetMatrix(int nameID, Matrix4x4 value) { INTERNAL_CALL_SetMatrix(this, nameID, ref value); }
        public Vector4 GetVector(int nameID) { Vector4 v; INTERNAL_CALL_GetVector(this, nameID, out v); return v; }
        public Matrix4x4 GetMatrix(int nameID) { Matrix4x4 m; INTERNAL_CALL_GetMatrix(this, nameID, out m); return m; }
    }
}

namespace QorvaEngine.Rendering
{
    public enum ShadowCastingMode { Off = 0, On = 1, TwoSided = 2, ShadowsOnly = 3 }
    public enum LightProbeUsage { Off = 0, BlendProbes = 1, UseProxyVolume = 2 }
    public enum ReflectionProbeUsage { Off = 0, BlendProbes = 1, BlendProbesAndSkybox = 2, Simple = 3 }
}

namespace QorvaEngine
{
    // A flat picture standing in for a tree: its polygon, images and material.
    public sealed partial class BillboardAsset : Object
    {
    }

    public sealed partial class BillboardRenderer : Renderer
    {
    }
}

namespace QorvaEngine
{
    // A scene's baked light probes.
    public sealed partial class LightProbes : Object
    {
        public static void GetInterpolatedProbe(Vector3 position, Renderer renderer, out Rendering.SphericalHarmonicsL2 probe)
        {
            INTERNAL_CALL_GetInterpolatedProbe(ref position, renderer, out probe);
        }
    }
}
