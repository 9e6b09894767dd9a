using System.Text;
using QorvaEngine;

// The screenshot game's script (DemoAssetGames.h). On its second frame two disabled cameras render
// into a 64 x 32 render texture: the first clears all of it to (51, 102, 153), the second, on the
// rectangle (0.5, 0.5, 0.5, 0.5), its top right quarter to (204, 0, 255). The texture is read back
// with ReadPixels as a screenshot is, into a `new Texture2D(64, 32)` and into a texture made with
// the read-back's format (ARGB32, no mips); logs both textures' formats, the first's pixels (rows
// from the bottom, one hexadecimal RGBA quadruple each) and whether the second's are the same, and
// the format a texture made with an explicit RGBA32 keeps. Quits on the fourth frame (after the
// frame clock's "-frames 3").
public class DemoScreenshot : MonoBehaviour
{
    const int kWidth = 64, kHeight = 32;
    int m_Frame;

    static Camera Clearing(string name, RenderTexture target, Color32 colour, Rect rect)
    {
        var holder = new GameObject(name);
        Camera camera = holder.AddComponent<Camera>();
        camera.enabled = false;
        camera.clearFlags = CameraClearFlags.SolidColor;
        camera.backgroundColor = new Color(colour.r / 255f, colour.g / 255f, colour.b / 255f, colour.a / 255f);
        camera.cullingMask = 0;
        camera.targetTexture = target;
        camera.rect = rect;
        return camera;
    }

    static Color32[] Read(RenderTexture source, Texture2D into)
    {
        RenderTexture previous = RenderTexture.active;
        RenderTexture.active = source;
        into.ReadPixels(new Rect(0, 0, kWidth, kHeight), 0, 0);
        into.Apply();
        RenderTexture.active = previous;
        return into.GetPixels32();
    }

    void Update()
    {
        ++m_Frame;
        if (m_Frame == 4)
            Application.Quit();
        if (m_Frame != 2)
            return;
        var target = new RenderTexture(kWidth, kHeight, 24);
        Clearing("Whole", target, new Color32(51, 102, 153, 255), new Rect(0f, 0f, 1f, 1f)).Render();
        Clearing("Quarter", target, new Color32(204, 0, 255, 255), new Rect(0.5f, 0.5f, 0.5f, 0.5f)).Render();

        var shot = new Texture2D(kWidth, kHeight);
        var exact = new Texture2D(kWidth, kHeight, TextureFormat.ARGB32, false);
        Color32[] pixels = Read(target, shot), same = Read(target, exact);
        bool equal = pixels.Length == same.Length;
        for (int i = 0; equal && i < pixels.Length; ++i)
            equal = pixels[i].r == same[i].r && pixels[i].g == same[i].g && pixels[i].b == same[i].b && pixels[i].a == same[i].a;
        var explicitFormat = new Texture2D(4, 4, TextureFormat.RGBA32, false);
        Debug.Log("DemoScreenshot: default " + shot.format + " " + shot.width + "x" + shot.height + " mips " + shot.mipmapCount +
                  ", exact " + exact.format + " same " + equal + ", explicit " + explicitFormat.format);
        var sb = new StringBuilder("DemoScreenshot: pixels");
        for (int i = 0; i < pixels.Length; ++i)
        {
            sb.Append(i % kWidth == 0 ? ' ' : ',');
            sb.Append(pixels[i].r.ToString("x2")).Append(pixels[i].g.ToString("x2")).Append(pixels[i].b.ToString("x2")).Append(pixels[i].a.ToString("x2"));
        }
        Debug.Log(sb.ToString());
    }
}
