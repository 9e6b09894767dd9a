using System;
using System.Globalization;
using System.Reflection;
using System.Text;
using QorvaEngine;

// Rides on the physics game's terrain: before the first frame, raises a stepped pyramid with
// SetHeights (the formula of DemoTerrainSettings.h: kHillX 92, kHillZ 66, 25 samples a side,
// heights (16 + 4 (12 - ring)) / 64, the rings within 2 of the middle one flat top), reads the block and a row across it back with GetHeights,
// samples the height on the slope, and tries the calls that must refuse: an out-of-bounds read and
// a setter handed fewer elements than its block. One "DemoTerrainHill:" line each.
public class DemoTerrainHill : MonoBehaviour
{
    const int HillX = 92, HillZ = 66, HillSide = 25, Half = HillSide / 2;
    static string F(float v) { return v.ToString("R", CultureInfo.InvariantCulture); }
    static void Log(string what) { Debug.Log("DemoTerrainHill: " + what); }

    static float HillFraction(int i, int j)
    {
        int ring = Math.Max(2, Math.Max(Math.Abs(i - HillSide / 2), Math.Abs(j - HillSide / 2)));
        return (16 + 4 * (Half - ring)) / 64.0f;
    }

    static string Refusal(Action call)
    {
        try
        {
            call();
            return "nothing";
        }
        catch (TargetInvocationException e)
        {
            return e.InnerException.GetType().Name + ":" + e.InnerException.Message.Replace(' ', '_');
        }
        catch (Exception e)
        {
            return e.GetType().Name + ":" + e.Message.Replace(' ', '_');
        }
    }

    static string V(Vector3 v) { return F(v.x) + " " + F(v.y) + " " + F(v.z); }
    static void Table(string what) { Debug.Log("DemoTerrainTables: " + what); }

    // The terrain data calls on an asset made by the script (the drawn terrain stays as it is): the
    // heightmap's resolution, size and thickness, waving grass, the detail grid, tree prototypes and
    // instances with their refusals, splat layers and the alphamap resolutions.
    void LogTables()
    {
        TerrainData made = new TerrainData();
        Table("new " + made.heightmapResolution + " " + made.heightmapWidth + " " + made.heightmapHeight + " size " + V(made.size));
        made.heightmapResolution = 70;
        made.size = new Vector3(20, 5, 40);
        made.thickness = 2;
        Table("heightmap " + made.heightmapResolution + " " + made.heightmapWidth + " size " + V(made.size) + " scale " + V(made.heightmapScale) +
              " thickness " + F(made.thickness) + " normal " + V(made.GetInterpolatedNormal(0.5f, 0.5f)));
        made.wavingGrassStrength = 0.75f;
        made.wavingGrassAmount = 0.125f;
        made.wavingGrassSpeed = 0.25f;
        made.wavingGrassTint = new Color(0.5f, 0.25f, 1, 1);
        Color tint = made.wavingGrassTint;
        Table("grass " + F(made.wavingGrassStrength) + " " + F(made.wavingGrassAmount) + " " + F(made.wavingGrassSpeed) + " " + F(tint.r) + " " +
              F(tint.g) + " " + F(tint.b));
        made.SetDetailResolution(64, 16);
        Table("details " + made.detailResolution + " " + made.detailResolutionPerPatch + " " + made.detailWidth);

        GameObject prefab = new GameObject("MadeTree");
        TreePrototype prototype = new TreePrototype();
        prototype.prefab = prefab;
        prototype.bendFactor = 0.5f;
        made.treePrototypes = new TreePrototype[] { prototype };
        TreePrototype[] prototypes = made.treePrototypes;
        TreeInstance first = new TreeInstance();
        first.position = new Vector3(0.25f, 0, 0.5f);
        first.widthScale = 1;
        first.heightScale = 2;
        first.color = new Color32(255, 0, 0, 255);
        first.lightmapColor = new Color32(255, 255, 255, 255);
        TreeInstance second = first;
        second.position = new Vector3(0.75f, 0, 0.125f);
        made.treeInstances = new TreeInstance[] { first, second };
        TreeInstance changed = made.GetTreeInstance(0);
        changed.widthScale = 3;
        changed.color = new Color32(0, 255, 0, 255);
        made.SetTreeInstance(0, changed);
        TreeInstance moved = made.GetTreeInstance(0);
        moved.position.x += 0.01f;
        TreeInstance other = made.GetTreeInstance(0);
        other.prototypeIndex = 1;
        Table("trees " + prototypes.Length + " " + prototypes[0].prefab.name + " " + F(prototypes[0].bendFactor) + " same " +
              (prototypes[0] == prototype ? "yes" : "no") + " instances " + made.treeInstanceCount + " " + made.treeInstances.Length + " first " +
              F(made.GetTreeInstance(0).widthScale) + " " + made.GetTreeInstance(0).color.g + " second " + F(made.GetTreeInstance(1).position.x) + " " +
              F(made.GetTreeInstance(1).heightScale));
        Table("tree refusals " + Refusal(() => made.SetTreeInstance(0, moved)) + " " + Refusal(() => made.SetTreeInstance(0, other)) + " " +
              Refusal(() => made.GetTreeInstance(2)) + " " + Refusal(() => made.treeInstances = null) + " " +
              Refusal(() => made.treePrototypes = new TreePrototype[] { prototype, null }) + " kept " + made.treeInstanceCount + " " +
              made.treePrototypes.Length);

        SplatPrototype layer = new SplatPrototype();
        layer.tileSize = new Vector2(4, 8);
        layer.tileOffset = new Vector2(1, 2);
        layer.metallic = 0.5f;
        layer.smoothness = 0.25f;
        made.splatPrototypes = new SplatPrototype[] { layer, new SplatPrototype() };
        SplatPrototype[] layers = made.splatPrototypes;
        made.alphamapResolution = 10;
        made.baseMapResolution = 64;
        Table("splats " + layers.Length + " " + made.alphamapLayers + " tile " + F(layers[0].tileSize.x) + " " + F(layers[0].tileSize.y) + " offset " +
              F(layers[0].tileOffset.x) + " " + F(layers[0].tileOffset.y) + " metallic " + F(layers[0].metallic) + " smoothness " +
              F(layers[0].smoothness) + " second " + F(layers[1].tileSize.x) + " alphamap " + made.alphamapResolution + " base " + made.baseMapResolution);
        made.splatPrototypes = null;
        Table("cleared " + made.splatPrototypes.Length + " " + made.alphamapLayers);

        // A terrain game object of the made asset, drawing nothing, its fields through the terrain's calls.
        GameObject madeObject = Terrain.CreateTerrainGameObject(made);
        Terrain madeTerrain = madeObject.GetComponent<Terrain>();
        madeTerrain.drawHeightmap = false;
        madeTerrain.drawTreesAndFoliage = false;
        TerrainCollider madeCollider = madeObject.GetComponent<TerrainCollider>();
        Table("made terrain " + (madeTerrain.terrainData == made ? "data" : "other") + " collider " +
              (madeCollider != null && madeCollider.terrainData == made ? "data" : "none") + " active " + Terrain.activeTerrains.Length + " " +
              (Terrain.activeTerrains[0] == terrain ? "scene first" : "made first") + " lightmap " + madeTerrain.lightmapIndex + " " +
              madeTerrain.realtimeLightmapIndex + " draws " + madeTerrain.drawHeightmap + " " + madeTerrain.drawTreesAndFoliage);
        madeTerrain.treeDistance = 123;
        madeTerrain.treeBillboardDistance = 45;
        madeTerrain.treeCrossFadeLength = 6;
        madeTerrain.treeMaximumFullLODCount = 7;
        madeTerrain.heightmapMaximumLOD = 2;
        madeTerrain.heightmapPixelError = 3;
        madeTerrain.basemapDistance = 99;
        madeTerrain.castShadows = false;
        madeTerrain.reflectionProbeUsage = 3;
        madeTerrain.collectDetailPatches = false;
        madeTerrain.detailObjectDensity = 2;
        madeTerrain.legacyShininess = 0.25f;
        madeTerrain.legacySpecular = new Color(2, 0.5f, -1, 1);
        madeTerrain.lightmapIndex = 3;
        madeTerrain.lightmapScaleOffset = new Vector4(1, 2, 3, 4);
        madeTerrain.realtimeLightmapScaleOffset = new Vector4(0.5f, 0.25f, 0, 1);
        madeTerrain.materialType = 2;
        Color specular = madeTerrain.legacySpecular;
        Vector4 scaleOffset = madeTerrain.lightmapScaleOffset, realtime = madeTerrain.realtimeLightmapScaleOffset;
        Table("terrain fields " + F(madeTerrain.treeDistance) + " " + F(madeTerrain.treeBillboardDistance) + " " + F(madeTerrain.treeCrossFadeLength) +
              " " + madeTerrain.treeMaximumFullLODCount + " " + madeTerrain.heightmapMaximumLOD + " " + F(madeTerrain.heightmapPixelError) + " " +
              F(madeTerrain.basemapDistance) + " " + madeTerrain.castShadows + " " + madeTerrain.reflectionProbeUsage + " " +
              madeTerrain.collectDetailPatches + " " + F(madeTerrain.detailObjectDensity) + " " + F(madeTerrain.legacyShininess) + " specular " +
              F(specular.r) + " " + F(specular.g) + " " + F(specular.b) + " " + F(specular.a) + " lightmap " + madeTerrain.lightmapIndex + " " +
              F(scaleOffset.y) + " " + F(scaleOffset.w) + " " + F(realtime.x) + " " + F(realtime.y) + " material " + madeTerrain.materialType);
        // No probe stands in the game: an empty list, and a list's old records cleared to none.
        var probes = new System.Collections.Generic.List<QorvaEngine.Rendering.ReflectionProbeBlendInfo>();
        terrain.GetClosestReflectionProbes(probes);
        var used = new System.Collections.Generic.List<QorvaEngine.Rendering.ReflectionProbeBlendInfo>();
        used.Add(new QorvaEngine.Rendering.ReflectionProbeBlendInfo());
        madeTerrain.GetClosestReflectionProbes(used);
        Table("probes " + probes.Count + " " + used.Count);
        QorvaEngine.Object.Destroy(madeObject);
    }

    // Brushes past the edges of a terrain of the script's own (33 x 33 samples, one unit a cell, far
    // from the game's): height blocks over each edge, at negative offsets and wider than the field,
    // and a weight block over the +x edge. The script keeps its own copy of the samples, writing only
    // those each block covers inside; after a physics step a ray goes down onto every edited sample.
    // One "DemoTerrainEdges:" line: samples as the copy says, edited samples, rays that hit at
    // SampleHeight, the weight block's inner texels kept and texels outside it unchanged.
    static readonly int[][] EdgeBlocks = { new[] { 30, 10, 5, 4 }, new[] { 12, 31, 3, 5 }, new[] { -3, 5, 5, 3 }, new[] { 20, -2, 4, 4 },
                                           new[] { -4, -6, 6, 9 }, new[] { 29, 28, 9, 9 }, new[] { -10, 3, 53, 2 } };
    const int EdgeSide = 33;
    static readonly Vector3 EdgeOrigin = new Vector3(-500, 0, -500);
    GameObject edgeObject;
    bool[,] edited;

    static bool Inside(int x, int z, int side) { return x >= 0 && z >= 0 && x < side && z < side; }

    void BrushPastTheEdges()
    {
        TerrainData data = new TerrainData();
        data.heightmapResolution = EdgeSide;
        data.size = new Vector3(32, 8, 32);
        data.splatPrototypes = new SplatPrototype[] { new SplatPrototype(), new SplatPrototype() };
        data.alphamapResolution = 16;
        edgeObject = Terrain.CreateTerrainGameObject(data);
        edgeObject.transform.position = EdgeOrigin;
        edgeObject.GetComponent<Terrain>().drawHeightmap = false;
        float[,] model = data.GetHeights(0, 0, EdgeSide, EdgeSide);
        edited = new bool[EdgeSide, EdgeSide];
        for (int b = 0; b < EdgeBlocks.Length; ++b)
        {
            int bx = EdgeBlocks[b][0], bz = EdgeBlocks[b][1], w = EdgeBlocks[b][2], h = EdgeBlocks[b][3];
            float[,] block = new float[h, w];
            for (int j = 0; j < h; ++j)
                for (int i = 0; i < w; ++i)
                {
                    block[j, i] = 0.25f + 0.05f * b + 0.004f * i + 0.006f * j;
                    if (Inside(bx + i, bz + j, EdgeSide))
                    {
                        model[bz + j, bx + i] = block[j, i];
                        edited[bz + j, bx + i] = true;
                    }
                }
            data.SetHeights(bx, bz, block);
        }
        float[,] now = data.GetHeights(0, 0, EdgeSide, EdgeSide);
        edgeSame = 0;
        for (int z = 0; z < EdgeSide; ++z)
            for (int x = 0; x < EdgeSide; ++x)
                edgeSame += Math.Abs(now[z, x] - model[z, x]) <= 0.5f / 32766f ? 1 : 0;

        // Weights of two layers over the +x edge at (13, 4), 6 x 3: the inner 3 x 3 is written.
        float[,,] before = data.GetAlphamaps(0, 0, 16, 16);
        float[,,] weights = new float[3, 6, 2];
        for (int j = 0; j < 3; ++j)
            for (int i = 0; i < 6; ++i)
            {
                weights[j, i, 0] = (40 + 20 * i + 7 * j) / 255f;
                weights[j, i, 1] = 1 - weights[j, i, 0];
            }
        data.SetAlphamaps(13, 4, weights);
        float[,,] after = data.GetAlphamaps(0, 0, 16, 16);
        weightsKept = 0;
        weightsUnchanged = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
            {
                bool inBlock = x >= 13 && y >= 4 && y < 7;
                for (int k = 0; k < 2; ++k)
                {
                    if (inBlock)
                        weightsKept += Math.Abs(after[y, x, k] - weights[y - 4, x - 13, k]) <= 0.5f / 255f ? 1 : 0;
                    else
                        weightsUnchanged += after[y, x, k] == before[y, x, k] ? 1 : 0;
                }
            }
    }

    int edgeSame, weightsKept, weightsUnchanged;

    void RayOntoTheEdits()
    {
        Terrain edgeTerrain = edgeObject.GetComponent<Terrain>();
        int count = 0, hits = 0;
        for (int z = 0; z < EdgeSide; ++z)
            for (int x = 0; x < EdgeSide; ++x)
            {
                if (!edited[z, x])
                    continue;
                ++count;
                Vector3 at = EdgeOrigin + new Vector3(x, 0, z);
                RaycastHit hit;
                if (Physics.Raycast(at + new Vector3(0, 100, 0), new Vector3(0, -1, 0), out hit, 1000) && Math.Abs(hit.point.y - edgeTerrain.SampleHeight(at)) <= 1e-3f)
                    ++hits;
            }
        Debug.Log("DemoTerrainEdges: heights " + edgeSame + " of " + EdgeSide * EdgeSide + " edited " + count + " rays " + hits + " weights kept " +
                  weightsKept + " unchanged " + weightsUnchanged);
        Destroy(edgeObject);
    }

    int steps;
    Transform ball;
    Terrain terrain;

    // The ball on the terrain collider: where it is after 45 and 50 fixed steps, and the terrain's
    // height under it.
    void FixedUpdate()
    {
        ++steps;
        if (steps == 2)
            RayOntoTheEdits();
        if (steps != 45 && steps != 50)
            return;
        Vector3 at = ball.position;
        Log("ball " + steps + " " + F(at.x) + " " + F(at.y) + " " + F(at.z) + " ground " + F(terrain.SampleHeight(at)));
    }

    void Start()
    {
        terrain = GetComponent<Terrain>();
        ball = GameObject.Find("Ball").transform;
        TerrainData data = terrain.terrainData;
        TerrainCollider collider = GetComponent<TerrainCollider>();
        Log("collider " + (collider.terrainData == data ? "same data" : "other data"));
        float[,] hill = new float[HillSide, HillSide];
        for (int j = 0; j < HillSide; ++j)
            for (int i = 0; i < HillSide; ++i)
                hill[j, i] = HillFraction(i, j);
        float before = data.GetHeights(HillX + Half, HillZ + Half, 1, 1)[0, 0];
        data.SetHeights(HillX, HillZ, hill);

        // The block read back: [height, width] = [z, x].
        float[,] block = data.GetHeights(HillX, HillZ, HillSide, HillSide);
        int same = 0;
        for (int j = 0; j < HillSide; ++j)
            for (int i = 0; i < HillSide; ++i)
                same += Math.Abs(block[j, i] - HillFraction(i, j)) <= 0.5f / 32766f ? 1 : 0;
        Log("block " + block.GetLength(0) + " x " + block.GetLength(1) + " rank " + block.Rank + " same " + same + " peak " + F(block[Half, Half]) +
            " before " + F(before));
        // A row of five across the hill's left edge: two samples of the formula, then three of the hill.
        float[,] row = data.GetHeights(HillX - 2, HillZ + Half, 5, 1);
        StringBuilder line = new StringBuilder("row " + row.GetLength(0) + " x " + row.GetLength(1));
        for (int i = 0; i < 5; ++i)
            line.Append(" ").Append(F(row[0, i]));
        Log(line.ToString());
        Log("sampled " + F(terrain.SampleHeight(new Vector3(50.3f, 0, 37.9f))) + " peak " + F(data.GetHeight(HillX + Half, HillZ + Half)));

        // The weights of a 4 x 2 block of the weight map, written back unchanged and read again.
        float[,,] weights = data.GetAlphamaps(3, 5, 4, 2);
        data.SetAlphamaps(3, 5, weights);
        float[,,] again = data.GetAlphamaps(3, 5, 4, 2);
        int kept = 0;
        for (int j = 0; j < 2; ++j)
            for (int i = 0; i < 4; ++i)
                for (int k = 0; k < 2; ++k)
                    kept += again[j, i, k] == weights[j, i, k] ? 1 : 0;
        // The terrain has no detail grid: an empty layer list and a block of zeros (with the error).
        int[,] counts = data.GetDetailLayer(0, 0, 3, 2, 0);
        Log("alphamaps " + weights.GetLength(0) + " x " + weights.GetLength(1) + " x " + weights.GetLength(2) + " rank " + weights.Rank + " first " +
            F(weights[0, 0, 0]) + " " + F(weights[0, 0, 1]) + " last " + F(weights[1, 3, 0]) + " " + F(weights[1, 3, 1]) + " kept " + kept +
            " details " + counts.GetLength(0) + " x " + counts.GetLength(1) + " " + counts[1, 2] + " layers " + data.GetSupportedLayers(0, 0, 4, 4).Length);

        MethodInfo setter = typeof(TerrainData).GetMethod("Internal_SetHeights", BindingFlags.NonPublic | BindingFlags.Instance);
        Log("refused read " + Refusal(() => data.GetHeights(1, 0, data.heightmapWidth, 1)) + " negative " +
            Refusal(() => data.GetHeights(10, 0, -5, 1)) + " short " +
            Refusal(() => setter.Invoke(data, new object[] { 0, 0, 4, 4, new float[3, 4] })) + " peak " + F(data.GetHeights(HillX + Half, HillZ + Half, 1, 1)[0, 0]) +
            " corner " + F(data.GetHeights(0, 0, 1, 1)[0, 0]));
        LogTables();
        BrushPastTheEdges();
    }
}
