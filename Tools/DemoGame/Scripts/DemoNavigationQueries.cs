using System.Globalization;
using QorvaEngine;

// Rides on the navigation test game's first scene: on its first frame it asks the scene's mesh the
// NavMesh queries a script can ask (paths with their corners and status, raycasts, nearest
// positions, nearest edges and the whole mesh as triangles) and logs each question with its answer
// as one line "DemoNavigationQueries: <query> <inputs> -> <answers>", for an independent model to
// answer the same questions. Then it adds an agent and an obstacle to objects whose renderer shows a
// mesh of its own, so that they size themselves to the renderer's bounds, and logs their sizes.
public class DemoNavigationQueries : MonoBehaviour
{
    bool m_Done;

    static string F(float v)
    {
        if (float.IsPositiveInfinity(v))
            return "inf";
        if (float.IsNegativeInfinity(v))
            return "-inf";
        return v.ToString("F5", CultureInfo.InvariantCulture);
    }

    static string V(Vector3 v) { return F(v.x) + " " + F(v.y) + " " + F(v.z); }
    static string B(bool b) { return b ? "1" : "0"; }
    static void Log(string text) { Debug.Log("DemoNavigationQueries: " + text); }

    static string Hit(NavMeshHit hit)
    {
        return V(hit.position) + " " + V(hit.normal) + " " + F(hit.distance) + " " + hit.mask + " " + B(hit.hit);
    }

    static readonly Vector3[] kPaths = {
        new Vector3(3, 0, -3), new Vector3(-3, 0, 3),          // round the walkway's corner
        new Vector3(3.5f, 0, -2.5f), new Vector3(-2.5f, 0, -3.5f),
        new Vector3(1, 0, -3), new Vector3(3, 0, 3.5f),        // over the generated link to the island
        new Vector3(3, 0, 3), new Vector3(-3.5f, 0, 3.5f),     // and back the other way
        new Vector3(2.2f, 0, 3), new Vector3(7.5f, 1, 3),      // over the scene's link up to the platform
        new Vector3(-3, 0, 3), new Vector3(8, 0, -1),          // to the field nothing reaches: partial
        new Vector3(0, 0, 0), new Vector3(3, 0, -3),           // from off the mesh: no path
        new Vector3(7, 0, -4), new Vector3(9, 0, -1),          // across the field
    };

    static readonly Vector3[] kRays = {
        new Vector3(3, 0, -3), new Vector3(-3, 0, -3),         // along the walkway: no wall
        new Vector3(3, 0, -3), new Vector3(-3, 0, 3),          // into the walkway's side
        new Vector3(-3, 0, 3), new Vector3(-3, 0, -3.5f),
        new Vector3(7, 0, -1), new Vector3(10, 0, -1),         // out of the field's east side
        new Vector3(3, 0, 3), new Vector3(3, 0, 6),
    };

    static readonly Vector4[] kSamples = {
        new Vector4(0.5f, 0.3f, -1.5f, 1), new Vector4(0, 0, 0, 1), new Vector4(7.5f, 2.5f, 3, 2),
        new Vector4(5, 0, 0, 0.6f),                            // a polygon in reach of the box, farther than the distance
        new Vector4(3, 0.75f, 3, 0.75f),                       // exactly the distance away
    };

    static readonly Vector3[] kEdges = {
        new Vector3(-3.2f, 0, -3.4f), new Vector3(1, 0, -2.3f), new Vector3(3.3f, 0, 2.6f), new Vector3(8, 1, 3.5f),
        new Vector3(0, 5, 0),
    };

    void Update()
    {
        if (m_Done)
            return;
        m_Done = true;
        int all = NavMesh.AllAreas;
        for (int i = 0; i + 1 < kPaths.Length; i += 2)
        {
            NavMeshPath path = new NavMeshPath();
            bool found = NavMesh.CalculatePath(kPaths[i], kPaths[i + 1], all, path);
            Vector3[] corners = path.corners;
            string text = "path " + V(kPaths[i]) + " " + V(kPaths[i + 1]) + " -> " + B(found) + " " + (int)path.status + " " + corners.Length;
            for (int k = 0; k < corners.Length; ++k)
                text += " " + V(corners[k]);
            Log(text);
        }
        for (int i = 0; i + 1 < kRays.Length; i += 2)
        {
            NavMeshHit hit;
            bool blocked = NavMesh.Raycast(kRays[i], kRays[i + 1], out hit, all);
            Log("raycast " + V(kRays[i]) + " " + V(kRays[i + 1]) + " -> " + B(blocked) + " " + Hit(hit));
        }
        foreach (Vector4 s in kSamples)
        {
            NavMeshHit hit;
            Vector3 p = new Vector3(s.x, s.y, s.z);
            bool found = NavMesh.SamplePosition(p, out hit, s.w, all);
            Log("sample " + V(p) + " " + F(s.w) + " -> " + B(found) + " " + Hit(hit));
        }
        foreach (Vector3 p in kEdges)
        {
            NavMeshHit hit;
            bool found = NavMesh.FindClosestEdge(p, out hit, all);
            Log("edge " + V(p) + " -> " + B(found) + " " + Hit(hit));
        }
        NavMeshTriangulation mesh = NavMesh.CalculateTriangulation();
        string tri = "triangulation -> " + mesh.vertices.Length + " " + mesh.indices.Length + " " + mesh.areas.Length;
        foreach (Vector3 v in mesh.vertices)
            tri += " " + V(v);
        foreach (int index in mesh.indices)
            tri += " " + index;
        foreach (int area in mesh.areas)
            tri += " " + area;
        Log(tri);
        FitToRenderers();
    }

    // A body whose mesh spans (-0.3, 0, -0.2) to (0.7123, 1.5, 0.4), on the field where nobody walks.
    static GameObject Body(Vector3 position)
    {
        Mesh mesh = new Mesh();
        mesh.vertices = new Vector3[] { new Vector3(-0.3f, 0, -0.2f), new Vector3(0.7123f, 1.5f, 0.4f), new Vector3(0.2f, 0.5f, 0.1f) };
        GameObject body = GameObject.CreatePrimitive(PrimitiveType.Cube);
        body.GetComponent<MeshFilter>().sharedMesh = mesh;
        body.transform.position = position;
        return body;
    }

    static void FitToRenderers()
    {
        GameObject walker = Body(new Vector3(9, 0, -4));
        NavMeshAgent agent = walker.AddComponent<NavMeshAgent>();
        Debug.Log("DemoNavigationFitting: agent radius " + F(agent.radius) + " height " + F(agent.height) + " baseOffset " + F(agent.baseOffset));
        GameObject block = Body(new Vector3(9, 0, -1));
        NavMeshObstacle obstacle = block.AddComponent<NavMeshObstacle>();
        Debug.Log("DemoNavigationFitting: capsule centre " + V(obstacle.center) + " radius " + F(obstacle.radius) + " height " + F(obstacle.height));
        obstacle.shape = NavMeshObstacleShape.Box;
        Debug.Log("DemoNavigationFitting: box centre " + V(obstacle.center) + " size " + V(obstacle.size));
        DestroyImmediate(walker);
        DestroyImmediate(block);
    }
}
