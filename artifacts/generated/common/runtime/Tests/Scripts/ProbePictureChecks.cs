using QorvaEngine;
using QorvaEngine.Rendering;

// A real-time reflection probe at the origin between six coloured quads (one off-centre on each
// axis), and a mirror sphere on layer 8 that the probe leaves out of its captures. The probe renders
// when the native side runs the probe manager's update; then a camera that sees only layer 8 draws
// the sphere reflecting the probe's cube map, read back as hexadecimal RGBA, bottom row first.
public static partial class BindingChecks
{
    static GameObject[] s_ProbeScene;
    static Material[] s_ProbeMaterials;
    static Mesh[] s_ProbeMeshes;

    // The sphere both sides draw: latitude rows from +y down, longitude columns around y.
    public static Mesh ProbePictureSphere(float radius, int rows, int columns)
    {
        var vertices = new Vector3[(rows + 1) * (columns + 1)];
        var normals = new Vector3[vertices.Length];
        for (int i = 0; i <= rows; ++i)
            for (int j = 0; j <= columns; ++j)
            {
                float theta = (float)(System.Math.PI * i / rows), phi = (float)(2.0 * System.Math.PI * j / columns);
                var n = new Vector3((float)(System.Math.Sin(theta) * System.Math.Cos(phi)), (float)System.Math.Cos(theta),
                                    (float)(System.Math.Sin(theta) * System.Math.Sin(phi)));
                normals[i * (columns + 1) + j] = n;
                vertices[i * (columns + 1) + j] = n * radius;
            }
        var triangles = new int[rows * columns * 6];
        int t = 0;
        for (int i = 0; i < rows; ++i)
            for (int j = 0; j < columns; ++j)
            {
                int a = i * (columns + 1) + j, b = a + columns + 1;
                triangles[t++] = a; triangles[t++] = b; triangles[t++] = a + 1;
                triangles[t++] = a + 1; triangles[t++] = b; triangles[t++] = b + 1;
            }
        var mesh = new Mesh();
        mesh.vertices = vertices;
        mesh.normals = normals;
        mesh.triangles = triangles;
        return mesh;
    }

    // "colour shader|mirror shader|resolution"
    public static string BuildProbePictureScene(string arguments)
    {
        string[] parts = arguments.Split('|');
        Vector3[] axes = { new Vector3(1, 0, 0), new Vector3(-1, 0, 0), new Vector3(0, 1, 0), new Vector3(0, -1, 0), new Vector3(0, 0, 1), new Vector3(0, 0, -1) };
        Color[] colours = { new Color(1f, 0f, 0f, 1f), new Color(0f, 1f, 0f, 1f), new Color(0f, 0f, 1f, 1f), new Color(1f, 1f, 0f, 1f), new Color(1f, 0f, 1f, 1f), new Color(0f, 1f, 1f, 1f) };
        s_ProbeScene = new GameObject[8];
        s_ProbeMaterials = new Material[7];
        s_ProbeMeshes = new Mesh[7];
        for (int face = 0; face < 6; ++face)
        {
            // A 2 x 2 square at distance 2 along the axis, moved off the axis so that a face seen
            // mirrored or turned shows it.
            Vector3 a = axes[face], u = System.Math.Abs(a.y) > 0.5f ? new Vector3(1, 0, 0) : new Vector3(0, 1, 0);
            Vector3 v = Vector3.Cross(a, u);
            Vector3 c = a * 2f + u * 0.6f + v * 0.3f;
            var quad = new Mesh();
            quad.vertices = new[] { c - u - v, c + u - v, c + u + v, c - u + v };
            quad.triangles = new[] { 0, 1, 2, 0, 2, 3 };
            var material = new Material(Shader.Find(parts[0]));
            material.color = colours[face];
            var item = new GameObject("ProbeQuad" + face);
            item.AddComponent<MeshFilter>().sharedMesh = quad;
            item.AddComponent<MeshRenderer>().sharedMaterial = material;
            s_ProbeScene[face] = item;
            s_ProbeMaterials[face] = material;
            s_ProbeMeshes[face] = quad;
        }
        var sphere = new GameObject("MirrorSphere");
        sphere.layer = 8;
        s_ProbeMeshes[6] = ProbePictureSphere(0.5f, 12, 24);
        s_ProbeMaterials[6] = new Material(Shader.Find(parts[1]));
        sphere.AddComponent<MeshFilter>().sharedMesh = s_ProbeMeshes[6];
        sphere.AddComponent<MeshRenderer>().sharedMaterial = s_ProbeMaterials[6];
        s_ProbeScene[6] = sphere;

        var probeObject = new GameObject("Probe");
        ReflectionProbe probe = probeObject.AddComponent<ReflectionProbe>();
        probe.resolution = int.Parse(parts[2]);
        probe.clearFlags = ReflectionProbeClearFlags.SolidColor;
        probe.backgroundColor = new Color(0.2f, 0.4f, 0.6f, 0f);
        probe.cullingMask = ~(1 << 8);
        probe.nearClipPlane = 0.5f;
        probe.farClipPlane = 10f;
        probe.mode = ReflectionProbeMode.Realtime;
        s_ProbeScene[7] = probeObject;
        return probe.texture != null ? probe.texture.name : "none";
    }

    // Whether the probe's texture is its own rendered cube map (not the black stand-in).
    public static string ProbePictureTexture(string unused)
    {
        Texture texture = s_ProbeScene[7].GetComponent<ReflectionProbe>().texture;
        return texture == null ? "none" : (texture is RenderTexture ? "render texture " : "other ") + texture.width;
    }

    public static string DrawProbePicture(string sizeText)
    {
        int size = int.Parse(sizeText);
        var target = new RenderTexture(size, size, 24);
        var go = new GameObject("MirrorCamera");
        go.transform.position = new Vector3(0f, 0f, -1.4f);
        Camera camera = go.AddComponent<Camera>();
        camera.fieldOfView = 60f;
        camera.nearClipPlane = 0.3f;
        camera.farClipPlane = 10f;
        camera.clearFlags = CameraClearFlags.SolidColor;
        camera.backgroundColor = new Color(0.1f, 0.1f, 0.1f, 1f);
        camera.cullingMask = 1 << 8;
        camera.targetTexture = target;
        camera.enabled = false;
        camera.Render();

        string hex = ReadPixelsHex(target, size);
        QorvaEngine.Object.DestroyImmediate(go);
        QorvaEngine.Object.DestroyImmediate(target);
        foreach (GameObject item in s_ProbeScene)
            QorvaEngine.Object.DestroyImmediate(item);
        foreach (Material material in s_ProbeMaterials)
            QorvaEngine.Object.DestroyImmediate(material);
        foreach (Mesh mesh in s_ProbeMeshes)
            QorvaEngine.Object.DestroyImmediate(mesh);
        return hex;
    }
}
