using System;
using System.Globalization;
using System.Text;
using QorvaEngine;

// Rides on the grass game's terrain: once, before the first frame, reads the terrain and its data
// through their scripting members (limits, heightmap, heights at grid points, detail layers), writes
// the detail prototypes back unchanged (the picture stays as the game made it), tries an array with
// a null element and a removal, and logs what each answers, one "DemoTerrainDetails:" line each.
public class DemoTerrainDetails : MonoBehaviour
{
    static string F(float v) { return v.ToString("R", CultureInfo.InvariantCulture); }
    static string V(Vector3 v) { return F(v.x) + " " + F(v.y) + " " + F(v.z); }
    static string C(Color c) { return F(c.r) + " " + F(c.g) + " " + F(c.b) + " " + F(c.a); }
    static void Log(string what) { Debug.Log("DemoTerrainDetails: " + what); }

    static string Describe(DetailPrototype[] prototypes)
    {
        StringBuilder line = new StringBuilder(prototypes.Length.ToString(CultureInfo.InvariantCulture));
        foreach (DetailPrototype p in prototypes)
            line.Append(" [").Append(p.prototype == null ? "none" : p.prototype.name).Append(" ")
                .Append(p.prototypeTexture == null ? "none" : p.prototypeTexture.name).Append(" ").Append(C(p.healthyColor)).Append(" ")
                .Append(C(p.dryColor)).Append(" ").Append(F(p.minWidth)).Append(" ").Append(F(p.maxWidth)).Append(" ").Append(F(p.minHeight))
                .Append(" ").Append(F(p.maxHeight)).Append(" ").Append(F(p.noiseSpread)).Append(" ").Append(F(p.bendFactor)).Append(" ")
                .Append((int)p.renderMode).Append(" ").Append(p.usePrototypeMesh ? "mesh" : "quad").Append("]");
        return line.ToString();
    }

    void Start()
    {
        Terrain terrain = GetComponent<Terrain>();
        TerrainData data = terrain.terrainData;
        Log("terrain active " + (Terrain.activeTerrain == terrain ? "self" : "other") + " position " + V(terrain.GetPosition()) + " lightmap " +
            terrain.lightmapIndex + " detail distance " + F(terrain.detailObjectDistance) + " density " + F(terrain.detailObjectDensity));
        Log("heightmap " + data.heightmapWidth + " " + data.heightmapHeight + " size " + V(data.size) + " scale " + V(data.heightmapScale) +
            " thickness " + F(data.thickness) + " trees " + data.treeInstanceCount + " layers " + data.alphamapLayers);
        // Grid points: sample (x, z) lies at (x, z) times the scale; there the interpolated and the
        // sampled heights are the sample's own.
        Log("heights " + F(data.GetHeight(32, 64)) + " " + F(data.GetHeight(100, 20)) + " " + F(data.GetHeight(0, 128)) + " interpolated " +
            F(data.GetInterpolatedHeight(0.25f, 0.5f)) + " sampled " + F(terrain.SampleHeight(new Vector3(16, 0, 32))) + " " +
            F(terrain.SampleHeight(new Vector3(50, 7, 10))));
        Log("details " + data.detailWidth + " " + data.detailHeight + " " + data.detailResolution + " " + data.detailResolutionPerPatch);
        DetailPrototype[] prototypes = data.detailPrototypes;
        Log("prototypes " + Describe(prototypes));
        data.detailPrototypes = prototypes;  // back unchanged
        Log("written back " + Describe(data.detailPrototypes) + " same objects " + (data.detailPrototypes[0] == prototypes[0] ? "yes" : "no"));
        string refused = "nothing";
        try
        {
            data.detailPrototypes = new DetailPrototype[] { prototypes[0], null };
        }
        catch (NullReferenceException e)
        {
            refused = "NullReferenceException:" + e.Message.Replace(' ', '_');
        }
        data.RemoveDetailPrototype(0);  // logs that it is only implemented in the editor
        Log("refused " + refused + " count " + data.detailPrototypes.Length + " after remove " + data.detailPrototypes.Length);
    }
}
