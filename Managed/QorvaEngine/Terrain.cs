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

    // The heights, details, trees and splat layers a terrain draws; its members come with the
    // terrain module's tables.
    public sealed partial class TerrainData : Object
    {
        public Vector3 heightmapScale { get { Vector3 value; INTERNAL_get_heightmapScale(out value); return value; } }
        public Vector3 size { get { Vector3 value; INTERNAL_get_size(out value); return value; } }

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
    }
}
