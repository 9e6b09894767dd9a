using System.Text;
using QorvaEngine;

// GL.Clear inside part of render textures: for each viewport of the list ("x y width height",
// separated by ';') a 16 x 8 target cleared blue, then red (colour, depth and stencil) inside that
// viewport; then every target read back, its pixels as in DrawPicture, the targets separated by '|'.
public static partial class BindingChecks
{
    public static string ClearInViewportPictures(string viewports)
    {
        const int width = 16, height = 8;
        string[] list = viewports.Split(';');
        var targets = new RenderTexture[list.Length];
        RenderTexture previous = RenderTexture.active;
        for (int i = 0; i < list.Length; ++i)
        {
            string[] v = list[i].Split(' ');
            targets[i] = new RenderTexture(width, height, 24);
            RenderTexture.active = targets[i];
            GL.Viewport(new Rect(0f, 0f, width, height));
            GL.Clear(true, true, new Color(0f, 0f, 1f, 1f));
            GL.Viewport(new Rect(float.Parse(v[0]), float.Parse(v[1]), float.Parse(v[2]), float.Parse(v[3])));
            GL.Clear(true, true, new Color(1f, 0f, 0f, 1f));
        }
        var sb = new StringBuilder();
        var read = new Texture2D(width, height, TextureFormat.ARGB32, false);
        foreach (RenderTexture target in targets)
        {
            RenderTexture.active = target;
            GL.Viewport(new Rect(0f, 0f, width, height));
            read.ReadPixels(new Rect(0, 0, width, height), 0, 0);
            read.Apply();
            if (sb.Length > 0)
                sb.Append('|');
            foreach (Color32 p in read.GetPixels32())
                sb.Append(p.r.ToString("x2")).Append(p.g.ToString("x2")).Append(p.b.ToString("x2")).Append(p.a.ToString("x2"));
            QorvaEngine.Object.DestroyImmediate(target);
        }
        RenderTexture.active = previous;
        QorvaEngine.Object.DestroyImmediate(read);
        return sb.ToString();
    }
}
