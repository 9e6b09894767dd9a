using System.Globalization;
using System.Text;
using QorvaEngine;

// What the demo's "-check-bindings" and "-check-graphics" runs log of the real-time GI controls,
// atlas packing, the device's feature answers and a clear inside part of a render texture.
public static class DemoBindingsCheck
{
    static string F(float f)
    {
        return float.IsNaN(f) ? "NaN" : ((float)System.Math.Round(f, 4) + 0f).ToString("0.####", CultureInfo.InvariantCulture);
    }

    // The scene's indirect scale and update threshold: each value set and read back (the clamp
    // warnings come before the line), then the scene's own values put back.
    public static void CheckBindings()
    {
        float scale = DynamicGI.indirectScale, threshold = DynamicGI.updateThreshold;
        var sb = new StringBuilder("DemoBindingsCheck: DynamicGI indirectScale");
        foreach (float value in new[] { 7f, -1f, 2.5f, float.NaN, 5f, 0f })
        {
            DynamicGI.indirectScale = value;
            sb.Append(' ').Append(F(value)).Append("->").Append(F(DynamicGI.indirectScale));
        }
        sb.Append(" updateThreshold");
        foreach (float value in new[] { -3f, 1000f })
        {
            DynamicGI.updateThreshold = value;
            sb.Append(' ').Append(F(value)).Append("->").Append(F(DynamicGI.updateThreshold));
        }
        DynamicGI.indirectScale = scale;
        DynamicGI.updateThreshold = threshold;
        Debug.Log(sb.ToString() + " restored " + (DynamicGI.indirectScale == scale && DynamicGI.updateThreshold == threshold));

        // Two readable textures and one that is not: the last is packed as missing (an empty rectangle).
        Texture2D a = Solid(8, 4, new Color32(255, 0, 0, 255)), b = Solid(4, 4, new Color32(0, 255, 0, 255));
        Texture2D locked = Solid(4, 8, new Color32(0, 0, 255, 255));
        locked.Apply(false, true);
        var atlas = new Texture2D(1, 1);
        Rect[] rects = atlas.PackTextures(new[] { a, b, locked }, 0, 64);
        var packed = new StringBuilder("DemoBindingsCheck: PackTextures rects " + (rects != null ? rects.Length : -1));
        if (rects != null)
            foreach (Rect r in rects)
                packed.Append(" [").Append(F(r.width * atlas.width)).Append('x').Append(F(r.height * atlas.height)).Append(']');
        Debug.Log(packed.ToString() + " atlas " + atlas.width + "x" + atlas.height);
        Object.DestroyImmediate(a);
        Object.DestroyImmediate(b);
        Object.DestroyImmediate(locked);
        Object.DestroyImmediate(atlas);

        Debug.Log("DemoBindingsCheck: SystemInfo supportsMotionVectors " + SystemInfo.supportsMotionVectors + " halfRG " +
                  SystemInfo.SupportsRenderTextureFormat((int)RenderTextureFormat.RGHalf) + " sparse " + SystemInfo.supportsSparseTextures);
    }

    static Texture2D Solid(int width, int height, Color32 colour)
    {
        var texture = new Texture2D(width, height, TextureFormat.RGBA32, false);
        var pixels = new Color32[width * height];
        for (int i = 0; i < pixels.Length; ++i)
            pixels[i] = colour;
        texture.SetPixels32(pixels);
        texture.Apply();
        return texture;
    }

    // A 16 x 8 render texture cleared blue, then red through GL.Clear inside the viewport
    // (4, 2, 8, 4) only: its pixels, bottom row first, one hexadecimal RGB triple each.
    public static void CheckGraphics()
    {
        const int width = 16, height = 8;
        var target = new RenderTexture(width, height, 24);
        RenderTexture previous = RenderTexture.active;
        RenderTexture.active = target;
        GL.Viewport(new Rect(0f, 0f, width, height));
        GL.Clear(true, true, new Color(0f, 0f, 1f, 1f));
        GL.Viewport(new Rect(4f, 2f, 8f, 4f));
        GL.Clear(true, true, new Color(1f, 0f, 0f, 1f));
        GL.Viewport(new Rect(0f, 0f, width, height));
        var read = new Texture2D(width, height, TextureFormat.ARGB32, false);
        read.ReadPixels(new Rect(0, 0, width, height), 0, 0);
        read.Apply();
        Color32[] pixels = read.GetPixels32();
        RenderTexture.active = previous;
        var sb = new StringBuilder("DemoBindingsCheck: GL.Clear in viewport 4 2 8 4 of 16x8:");
        for (int i = 0; i < pixels.Length; ++i)
        {
            if (i % width == 0)
                sb.Append(' ');
            sb.Append(pixels[i].r.ToString("x2")).Append(pixels[i].g.ToString("x2")).Append(pixels[i].b.ToString("x2"));
            if (i % width != width - 1)
                sb.Append(',');
        }
        Debug.Log(sb.ToString());
        Object.DestroyImmediate(read);
        Object.DestroyImmediate(target);
    }
}
