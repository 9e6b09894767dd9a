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

    int steps;
    Transform ball;
    Terrain terrain;

    // The ball on the terrain collider: where it is after 45 and 50 fixed steps, and the terrain's
    // height under it.
    void FixedUpdate()
    {
        ++steps;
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
    }
}
