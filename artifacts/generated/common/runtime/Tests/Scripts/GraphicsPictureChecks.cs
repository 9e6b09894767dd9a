using System.Text;
using QorvaEngine;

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
        RenderTexture.active = second;
        var read = new Texture2D(size, size, TextureFormat.ARGB32, false);
        read.ReadPixels(new Rect(0, 0, size, size), 0, 0);
        read.Apply();
        Color32[] pixels = read.GetPixels32();
        RenderTexture.active = previous;

        var sb = new StringBuilder(pixels.Length * 8);
        foreach (Color32 p in pixels)
            sb.Append(p.r.ToString("x2")).Append(p.g.ToString("x2")).Append(p.b.ToString("x2")).Append(p.a.ToString("x2"));
        QorvaEngine.Object.DestroyImmediate(read);
        QorvaEngine.Object.DestroyImmediate(quad);
        QorvaEngine.Object.DestroyImmediate(orange);
        QorvaEngine.Object.DestroyImmediate(green);
        QorvaEngine.Object.DestroyImmediate(first);
        QorvaEngine.Object.DestroyImmediate(second);
        return sb.ToString();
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
        var go = new GameObject("PictureCamera");
        go.transform.position = new Vector3(0f, 0f, -5f);
        Camera camera = go.AddComponent<Camera>();
        camera.orthographic = true;
        camera.orthographicSize = 1f;
        camera.nearClipPlane = 1f;
        camera.farClipPlane = 10f;
        camera.clearFlags = CameraClearFlags.SolidColor;
        camera.backgroundColor = new Color(0.1f, 0.2f, 0.3f, 1f);
        camera.targetTexture = target;
        camera.enabled = false;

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

        RenderTexture previous = RenderTexture.active;
        RenderTexture.active = target;
        var read = new Texture2D(size, size, TextureFormat.ARGB32, false);
        read.ReadPixels(new Rect(0, 0, size, size), 0, 0);
        read.Apply();
        Color32[] pixels = read.GetPixels32();
        RenderTexture.active = previous;
        var sb = new StringBuilder(pixels.Length * 8);
        foreach (Color32 p in pixels)
            sb.Append(p.r.ToString("x2")).Append(p.g.ToString("x2")).Append(p.b.ToString("x2")).Append(p.a.ToString("x2"));
        QorvaEngine.Object.DestroyImmediate(go);
        QorvaEngine.Object.DestroyImmediate(read);
        QorvaEngine.Object.DestroyImmediate(quad);
        QorvaEngine.Object.DestroyImmediate(triangle);
        QorvaEngine.Object.DestroyImmediate(orange);
        QorvaEngine.Object.DestroyImmediate(green);
        QorvaEngine.Object.DestroyImmediate(target);
        return sb.ToString();
    }
}
