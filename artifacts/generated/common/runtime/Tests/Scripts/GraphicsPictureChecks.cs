using System.Text;
using QorvaEngine;
using QorvaEngine.Rendering;

// A picture drawn by a script: a clear, a triangle through GL after Material.SetPass, a quad through
// Graphics.DrawMeshNow, all in one render texture, then blitted into a second one that is read
// back; the pixels come back as hexadecimal RGBA, bottom row first.
public static partial class BindingChecks
{
    public static string DrawPicture(string colourShader)
    {
        const int size = 32;
        var first = new RenderTexture(size, size, 24);
        var second = new RenderTexture(size, size, 0);
        RenderTexture previous = RenderTexture.active;
        RenderTexture.active = first;
        GL.Clear(true, true, new Color(0.1f, 0.2f, 0.3f, 1f));

        var orange = new Material(Shader.Find(colourShader));
        orange.color = new Color(0.9f, 0.3f, 0.1f, 1f);
        var green = new Material(Shader.Find(colourShader));
        green.color = new Color(0.2f, 0.8f, 0.4f, 1f);
        GL.PushMatrix();
        GL.LoadOrtho();
        orange.SetPass(0);
        GL.Begin(GL.TRIANGLES);
        GL.Vertex3(0.1f, 0.1f, 0f);
        GL.Vertex3(0.8f, 0.2f, 0f);
        GL.Vertex3(0.3f, 0.9f, 0f);
        GL.End();
        green.SetPass(0);
        var quad = new Mesh();
        quad.vertices = new[] { new Vector3(0.55f, 0.5f, 0f), new Vector3(0.95f, 0.5f, 0f), new Vector3(0.95f, 0.8f, 0f), new Vector3(0.55f, 0.8f, 0f) };
        quad.triangles = new[] { 0, 1, 2, 0, 2, 3 };
        Graphics.DrawMeshNow(quad, Translation(0f, 0f, 0f));
        GL.PopMatrix();

        Graphics.Blit(first, second);
        string hex = ReadPixelsHex(second, size);
        RenderTexture.active = previous;

        QorvaEngine.Object.DestroyImmediate(quad);
        QorvaEngine.Object.DestroyImmediate(orange);
        QorvaEngine.Object.DestroyImmediate(green);
        QorvaEngine.Object.DestroyImmediate(first);
        QorvaEngine.Object.DestroyImmediate(second);
        return hex;
    }

    // The square render texture's pixels as hexadecimal RGBA, bottom row first; the active render
    // texture is the same afterwards.
    static string ReadPixelsHex(RenderTexture source, int size)
    {
        RenderTexture previous = RenderTexture.active;
        RenderTexture.active = source;
        var read = new Texture2D(size, size, TextureFormat.ARGB32, false);
        read.ReadPixels(new Rect(0, 0, size, size), 0, 0);
        read.Apply();
        Color32[] pixels = read.GetPixels32();
        RenderTexture.active = previous;
        QorvaEngine.Object.DestroyImmediate(read);

        var sb = new StringBuilder(pixels.Length * 8);
        foreach (Color32 p in pixels)
            sb.Append(p.r.ToString("x2")).Append(p.g.ToString("x2")).Append(p.b.ToString("x2")).Append(p.a.ToString("x2"));
        return sb.ToString();
    }

    // A disabled orthographic camera of the given half height at z -5 (near 1, far 10) that clears
    // the render texture to the pictures' background when it renders into it.
    static Camera MakePictureCamera(string name, float halfHeight, RenderTexture target)
    {
        var go = new GameObject(name);
        go.transform.position = new Vector3(0f, 0f, -5f);
        Camera camera = go.AddComponent<Camera>();
        camera.orthographic = true;
        camera.orthographicSize = halfHeight;
        camera.nearClipPlane = 1f;
        camera.farClipPlane = 10f;
        camera.clearFlags = CameraClearFlags.SolidColor;
        camera.backgroundColor = new Color(0.1f, 0.2f, 0.3f, 1f);
        camera.targetTexture = target;
        camera.enabled = false;
        return camera;
    }
}

// A picture drawn by a camera from queued draws: an orthographic camera (half height 1, at z -5)
// renders into a render texture a quad queued for it alone and a triangle queued for every camera;
// the pixels come back as in DrawPicture.
public static partial class BindingChecks
{
    public static string DrawQueuedPicture(string colourShader)
    {
        const int size = 32;
        var target = new RenderTexture(size, size, 24);
        Camera camera = MakePictureCamera("PictureCamera", 1f, target);

        var orange = new Material(Shader.Find(colourShader));
        orange.color = new Color(0.9f, 0.3f, 0.1f, 1f);
        var green = new Material(Shader.Find(colourShader));
        green.color = new Color(0.2f, 0.8f, 0.4f, 1f);
        var quad = new Mesh();
        quad.vertices = new[] { new Vector3(-0.8f, -0.6f, 0f), new Vector3(0.2f, -0.6f, 0f), new Vector3(0.2f, 0.4f, 0f), new Vector3(-0.8f, 0.4f, 0f) };
        quad.triangles = new[] { 0, 1, 2, 0, 2, 3 };
        var triangle = new Mesh();
        triangle.vertices = new[] { new Vector3(0f, 0f, 0f), new Vector3(0.6f, 0f, 0f), new Vector3(0.3f, 0.7f, 0f) };
        triangle.triangles = new[] { 0, 1, 2 };
        Graphics.DrawMesh(quad, Translation(0f, 0f, 0f), orange, 0, camera);
        Graphics.DrawMesh(triangle, new Vector3(0.3f, -0.2f, 0f), Quaternion.identity, green, 0);
        camera.Render();

        string hex = ReadPixelsHex(target, size);
        QorvaEngine.Object.DestroyImmediate(camera.gameObject);
        QorvaEngine.Object.DestroyImmediate(quad);
        QorvaEngine.Object.DestroyImmediate(triangle);
        QorvaEngine.Object.DestroyImmediate(orange);
        QorvaEngine.Object.DestroyImmediate(green);
        QorvaEngine.Object.DestroyImmediate(target);
        return hex;
    }

    // Six quads, one along each axis at distance 2 facing the origin, seen by a camera at the origin
    // rendering into a cube render texture and into a Cubemap. Each face's centre shows its quad,
    // its corners the background. Returns the Cubemap's centre and corner colour per face (hex, face
    // order +X -X +Y -Y +Z -Z) and keeps both textures for the caller to read.
    static RenderTexture s_CubeTarget;
    static Cubemap s_Cubemap;
    static readonly GameObject[] s_CubeScene = new GameObject[8];

    public static string DrawCubePicture(string colourShader)
    {
        const int size = 32;
        var go = new GameObject("CubeCamera");
        Camera camera = go.AddComponent<Camera>();
        camera.nearClipPlane = 0.5f;
        camera.farClipPlane = 10f;
        camera.clearFlags = CameraClearFlags.SolidColor;
        camera.backgroundColor = new Color(0.2f, 0.4f, 0.6f, 1f);
        camera.enabled = false;
        s_CubeScene[6] = go;
        Vector3[] axes = { new Vector3(1, 0, 0), new Vector3(-1, 0, 0), new Vector3(0, 1, 0), new Vector3(0, -1, 0), new Vector3(0, 0, 1), new Vector3(0, 0, -1) };
        Color[] colours = { new Color(1f, 0f, 0f, 1f), new Color(0f, 1f, 0f, 1f), new Color(0f, 0f, 1f, 1f), new Color(1f, 1f, 0f, 1f), new Color(1f, 0f, 1f, 1f), new Color(0f, 1f, 1f, 1f) };
        for (int face = 0; face < 6; ++face)
        {
            // A rectangle in the plane at distance 2 along the axis (the face's view spans -2 .. 2),
            // over the centre but off it in both directions (u -1 .. 1.5, v -0.5 .. 1.2), so that a
            // face shown mirrored, flipped or turned looks different.
            Vector3 a = axes[face], u = System.Math.Abs(a.y) > 0.5f ? new Vector3(1, 0, 0) : new Vector3(0, 1, 0);
            Vector3 v = Vector3.Cross(a, u);
            Vector3 c = a * 2f;
            var quad = new Mesh();
            quad.vertices = new[] { c - u - v * 0.5f, c + u * 1.5f - v * 0.5f, c + u * 1.5f + v * 1.2f, c - u + v * 1.2f };
            quad.triangles = new[] { 0, 1, 2, 0, 2, 3 };
            var material = new Material(Shader.Find(colourShader));
            material.color = colours[face];
            var item = new GameObject("CubeQuad" + face);
            item.AddComponent<MeshFilter>().sharedMesh = quad;
            item.AddComponent<MeshRenderer>().sharedMaterial = material;
            s_CubeScene[face] = item;
        }
        s_CubeTarget = new RenderTexture(size, size, 24);
        s_CubeTarget.dimension = TextureDimension.Cube;
        var cubemap = new Cubemap(size, TextureFormat.ARGB32, false);
        s_Cubemap = cubemap;
        bool target = camera.RenderToCubemap(s_CubeTarget);
        bool texture = camera.RenderToCubemap(cubemap);
        var sb = new StringBuilder();
        sb.Append(target).Append(' ').Append(texture);
        for (int face = 0; face < 6; ++face)
        {
            Color[] pixels = cubemap.GetPixels((CubemapFace)face, 0);
            foreach (Color p in new[] { pixels[(size / 2) * size + size / 2], pixels[0] })
            {
                sb.Append(' ');
                foreach (float channel in new[] { p.r, p.g, p.b })
                    sb.Append(((int)System.Math.Round(channel * 255f)).ToString("x2"));
            }
        }
        return sb.ToString();
    }

    public static string CubeTargetInstance(string unused) { return s_CubeTarget.GetInstanceID().ToString(); }

    // One face of the Cubemap (0 .. 5) as hexadecimal RGBA, its image's first row first.
    public static string CubemapFaceHex(string face)
    {
        Color[] pixels = s_Cubemap.GetPixels((CubemapFace)int.Parse(face), 0);
        var sb = new StringBuilder(pixels.Length * 8);
        foreach (Color p in pixels)
            foreach (float channel in new[] { p.r, p.g, p.b, p.a })
                sb.Append(((int)System.Math.Round(channel * 255f)).ToString("x2"));
        return sb.ToString();
    }
}
