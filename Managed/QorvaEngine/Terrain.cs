using System;
using System.Runtime.InteropServices;

namespace QorvaEngine
{
    // How a detail layer draws: as camera-facing grass quads, as lit meshes, or as grass meshes.
    public enum DetailRenderMode
    {
        GrassBillboard = 0,
        VertexLit = 1,
        Grass = 2
    }

    // One detail layer of a terrain: the prefab or texture it scatters, its colours and its sizes.
    // The engine reads and fills the fields by name, in this order.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class DetailPrototype
    {
        GameObject m_Prototype = null;
        Texture2D m_PrototypeTexture = null;
        Color m_HealthyColor = new Color(67f / 255f, 249f / 255f, 42f / 255f, 1f);
        Color m_DryColor = new Color(205f / 255f, 188f / 255f, 26f / 255f, 1f);
        float m_MinWidth = 1f;
        float m_MaxWidth = 2f;
        float m_MinHeight = 1f;
        float m_MaxHeight = 2f;
        float m_NoiseSpread = 10f;
        float m_BendFactor = 1f;
        int m_RenderMode = (int)DetailRenderMode.Grass;
        int m_UsePrototypeMesh = 0;

        public GameObject prototype { get { return m_Prototype; } set { m_Prototype = value; } }
        public Texture2D prototypeTexture { get { return m_PrototypeTexture; } set { m_PrototypeTexture = value; } }
        public Color healthyColor { get { return m_HealthyColor; } set { m_HealthyColor = value; } }
        public Color dryColor { get { return m_DryColor; } set { m_DryColor = value; } }
        public float minWidth { get { return m_MinWidth; } set { m_MinWidth = value; } }
        public float maxWidth { get { return m_MaxWidth; } set { m_MaxWidth = value; } }
        public float minHeight { get { return m_MinHeight; } set { m_MinHeight = value; } }
        public float maxHeight { get { return m_MaxHeight; } set { m_MaxHeight = value; } }
        public float noiseSpread { get { return m_NoiseSpread; } set { m_NoiseSpread = value; } }
        public float bendFactor { get { return m_BendFactor; } set { m_BendFactor = value; } }
        public DetailRenderMode renderMode { get { return (DetailRenderMode)m_RenderMode; } set { m_RenderMode = (int)value; } }
        public bool usePrototypeMesh { get { return m_UsePrototypeMesh != 0; } set { m_UsePrototypeMesh = value ? 1 : 0; } }
    }

    // One tree standing on a terrain, as the terrain stores it (40 bytes): its normalized position,
    // scales, rotation, colours and prototype.
    [StructLayout(LayoutKind.Sequential)]
    public struct TreeInstance
    {
        public Vector3 position;
        public float widthScale;
        public float heightScale;
        public float rotation;
        public Color32 color;
        public Color32 lightmapColor;
        public int prototypeIndex;
        internal float temporaryDistance;
    }

    // A kind of tree a terrain places: its prefab and how much the wind bends it. The engine reads
    // and fills the fields by name.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class TreePrototype
    {
        GameObject m_Prefab = null;
        float m_BendFactor = 0f;
        public GameObject prefab { get { return m_Prefab; } set { m_Prefab = value; } }
        public float bendFactor { get { return m_BendFactor; } set { m_BendFactor = value; } }
    }

    // A texture layer of a terrain. The engine reads and fills the fields by name.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class SplatPrototype
    {
        Texture2D m_Texture = null;
        Texture2D m_NormalMap = null;
        Vector2 m_TileSize = new Vector2(15, 15);
        Vector2 m_TileOffset = new Vector2(0, 0);
        Color m_SpecularMetallic = new Color(0, 0, 0, 0);
        float m_Smoothness = 0f;
        public Texture2D texture { get { return m_Texture; } set { m_Texture = value; } }
        public Texture2D normalMap { get { return m_NormalMap; } set { m_NormalMap = value; } }
        public Vector2 tileSize { get { return m_TileSize; } set { m_TileSize = value; } }
        public Vector2 tileOffset { get { return m_TileOffset; } set { m_TileOffset = value; } }
        public Color specular { get { return new Color(m_SpecularMetallic.r, m_SpecularMetallic.g, m_SpecularMetallic.b, 1f); } set { m_SpecularMetallic = new Color(value.r, value.g, value.b, m_SpecularMetallic.a); } }
        public float metallic { get { return m_SpecularMetallic.a; } set { m_SpecularMetallic.a = value; } }
        public float smoothness { get { return m_Smoothness; } set { m_Smoothness = value; } }
    }

    // The heights, details, trees and splat layers a terrain draws; its members come with the
    // terrain module's tables.
    public sealed partial class TerrainData : Object
    {
        static readonly int k_MaximumResolution = Internal_GetMaximumResolution();
        static readonly int k_MinimumDetailResolutionPerPatch = Internal_GetMinimumDetailResolutionPerPatch();
        static readonly int k_MaximumDetailResolutionPerPatch = Internal_GetMaximumDetailResolutionPerPatch();
        static readonly int k_MaximumDetailPatchCount = Internal_GetMaximumDetailPatchCount();
        static readonly int k_MinimumAlphamapResolution = Internal_GetMinimumAlphamapResolution();
        static readonly int k_MaximumAlphamapResolution = Internal_GetMaximumAlphamapResolution();
        static readonly int k_MinimumBaseMapResolution = Internal_GetMinimumBaseMapResolution();
        static readonly int k_MaximumBaseMapResolution = Internal_GetMaximumBaseMapResolution();

        public TerrainData() { Internal_Create(this); }

        public int heightmapResolution
        {
            get { return Internal_heightmapResolution; }
            set { Internal_heightmapResolution = Math.Min(Math.Max(value, 0), k_MaximumResolution); }
        }
        public int alphamapResolution
        {
            get { return Internal_alphamapResolution; }
            set { Internal_alphamapResolution = Math.Min(Math.Max(value, k_MinimumAlphamapResolution), k_MaximumAlphamapResolution); }
        }
        public int alphamapWidth { get { return alphamapResolution; } }
        public int alphamapHeight { get { return alphamapResolution; } }
        public int baseMapResolution
        {
            get { return Internal_baseMapResolution; }
            set { Internal_baseMapResolution = Math.Min(Math.Max(value, k_MinimumBaseMapResolution), k_MaximumBaseMapResolution); }
        }
        public Color wavingGrassTint
        {
            get { Color value; INTERNAL_get_wavingGrassTint(out value); return value; }
            set { INTERNAL_set_wavingGrassTint(ref value); }
        }
        public Vector3 GetInterpolatedNormal(float x, float y) { Vector3 value; INTERNAL_CALL_GetInterpolatedNormal(this, x, y, out value); return value; }

        // The detail grid: resolution / resolutionPerPatch patches a side of resolutionPerPatch cells.
        public void SetDetailResolution(int detailResolution, int resolutionPerPatch)
        {
            detailResolution = Math.Max(detailResolution, 0);
            resolutionPerPatch = Math.Min(Math.Max(resolutionPerPatch, k_MinimumDetailResolutionPerPatch), k_MaximumDetailResolutionPerPatch);
            int patchCount = Math.Min(detailResolution / resolutionPerPatch, k_MaximumDetailPatchCount);
            Internal_SetDetailResolution(patchCount, resolutionPerPatch);
        }

        public TreeInstance GetTreeInstance(int index) { TreeInstance value; INTERNAL_CALL_GetTreeInstance(this, index, out value); return value; }
        public void SetTreeInstance(int index, TreeInstance instance) { INTERNAL_CALL_SetTreeInstance(this, index, ref instance); }
        internal int RemoveTrees(Vector2 position, float radius, int prototypeIndex) { return INTERNAL_CALL_RemoveTrees(this, ref position, radius, prototypeIndex); }

        public Texture2D[] alphamapTextures
        {
            get
            {
                Texture2D[] textures = new Texture2D[alphamapTextureCount];
                for (int i = 0; i < textures.Length; ++i)
                    textures[i] = GetAlphamapTexture(i);
                return textures;
            }
        }

        public Vector3 heightmapScale { get { Vector3 value; INTERNAL_get_heightmapScale(out value); return value; } }
        public Vector3 size
        {
            get { Vector3 value; INTERNAL_get_size(out value); return value; }
            set { INTERNAL_set_size(ref value); }
        }

        // Writes a [height, width] block of normalized heights (0 ... 1) from sample (xBase, yBase);
        // the delayed form leaves the terrain's level-of-detail data for ApplyDelayedHeightmapModification.
        public void SetHeights(int xBase, int yBase, float[,] heights)
        {
            if (heights == null)
                throw new ArgumentNullException("heights");
            Internal_SetHeights(xBase, yBase, heights.GetLength(1), heights.GetLength(0), heights);
        }
        public void SetHeightsDelayLOD(int xBase, int yBase, float[,] heights)
        {
            if (heights == null)
                throw new ArgumentNullException("heights");
            Internal_SetHeightsDelayLOD(xBase, yBase, heights.GetLength(1), heights.GetLength(0), heights);
        }
        // Writes a [height, width] block of detail counts of one layer.
        public void SetDetailLayer(int xBase, int yBase, int layer, int[,] details)
        {
            if (details == null)
                throw new ArgumentNullException("details");
            Internal_SetDetailLayer(xBase, yBase, details.GetLength(1), details.GetLength(0), layer, details);
        }
        // Writes a [height, width, layers] block of splat weights.
        public void SetAlphamaps(int x, int y, float[,,] map)
        {
            if (map == null)
                throw new ArgumentNullException("map");
            if (map.GetLength(2) != alphamapLayers)
                throw new ArgumentException("Float array size wrong (layers should be " + alphamapLayers + ")");
            Internal_SetAlphamaps(x, y, map.GetLength(1), map.GetLength(0), map);
        }
    }

    // A tree placed in a scene (SpeedTree wind); its data is not kept in the player.
    public sealed partial class Tree : Component
    {
    }

    // The collider made of a TerrainData's heights (and its trees' colliders).
    public sealed partial class TerrainCollider : Collider
    {
    }

    // The component that draws a TerrainData.
    public sealed partial class Terrain : Behaviour
    {
        // The terrain's height under the world position (world units above the terrain's own position).
        public float SampleHeight(Vector3 worldPosition) { return INTERNAL_CALL_SampleHeight(this, ref worldPosition); }
        public Vector3 GetPosition() { Vector3 value; INTERNAL_CALL_GetPosition(this, out value); return value; }
        public Vector4 lightmapScaleOffset
        {
            get { Vector4 value; INTERNAL_get_lightmapScaleOffset(out value); return value; }
            set { INTERNAL_set_lightmapScaleOffset(ref value); }
        }
        public Vector4 realtimeLightmapScaleOffset
        {
            get { Vector4 value; INTERNAL_get_realtimeLightmapScaleOffset(out value); return value; }
            set { INTERNAL_set_realtimeLightmapScaleOffset(ref value); }
        }
        public Color legacySpecular
        {
            get { Color value; INTERNAL_get_legacySpecular(out value); return value; }
            set { INTERNAL_set_legacySpecular(ref value); }
        }
        public void AddTreeInstance(TreeInstance instance) { INTERNAL_CALL_AddTreeInstance(this, ref instance); }
        // The reflection probes that affect the terrain and their weights, into the list (its items
        // are replaced when too few).
        public void GetClosestReflectionProbes(System.Collections.Generic.List<QorvaEngine.Rendering.ReflectionProbeBlendInfo> result)
        {
            GetClosestReflectionProbesInternal(result);
        }
        internal void RemoveTrees(Vector2 position, float radius, int prototypeIndex) { INTERNAL_CALL_RemoveTrees(this, ref position, radius, prototypeIndex); }
    }
}
