using System;
using System.Globalization;
using QorvaEngine;

// A sprite turned round at run time: DemoMover adds it with "-sprite-flip N". A camera of its own
// (orthographic, 5 m half height, at (500, 500, -10) looking along +z, drawn after the demo's cameras
// over a black clear) frames a 24 x 24 texel sprite (48 texels a unit: half a unit square; texel
// columns 0-11 red, 12-23 blue, point filtered) whose pivot is its bottom-left corner, placed one
// pixel right of the screen's right edge at the screen's middle height: unflipped it lies wholly
// off the screen. In frame N's Update the script sets flipX, which mirrors the sprite to the left of
// its pivot, onto the screen's last columns; it logs the renderer's bounds along x before and just
// after the flip, and the sprite's OnBecameVisible with its frame.
public class DemoSpriteFlip : MonoBehaviour
{
    public const int kTexels = 24;
    public const float kPixelsPerUnit = 48f;

    int m_FlipFrame;
    SpriteRenderer m_Renderer;

    static string F(float value)
    {
        return value.ToString("0.0000", CultureInfo.InvariantCulture);
    }

    string Bounds()
    {
        Bounds b = m_Renderer.bounds;
        return "x " + F(b.center.x - b.extents.x) + " " + F(b.center.x + b.extents.x) + " y " + F(b.center.y - b.extents.y) + " " +
               F(b.center.y + b.extents.y);
    }

    void Start()
    {
        string[] args = Environment.GetCommandLineArgs();
        int at = Array.IndexOf(args, "-sprite-flip");
        if (at < 0 || at + 1 >= args.Length || !int.TryParse(args[at + 1], NumberStyles.Integer, CultureInfo.InvariantCulture, out m_FlipFrame))
            m_FlipFrame = 1;

        Camera camera = DemoOverlayCamera.Make("Sprite Flip Camera", new Vector3(500f, 500f, -10f), Quaternion.identity);

        var texture = new Texture2D(kTexels, kTexels, TextureFormat.RGBA32, false);
        var pixels = new Color32[kTexels * kTexels];
        for (int i = 0; i < pixels.Length; ++i)
            pixels[i] = i % kTexels < kTexels / 2 ? new Color32(255, 0, 0, 255) : new Color32(0, 0, 255, 255);
        texture.SetPixels32(pixels);
        texture.filterMode = FilterMode.Point;
        texture.Apply();
        Sprite sprite = Sprite.Create(texture, new Rect(0, 0, kTexels, kTexels), new Vector2(0f, 0f), kPixelsPerUnit, 0, SpriteMeshType.FullRect);

        // The screen's right edge in the world, and one pixel further.
        float halfWidth = camera.orthographicSize * camera.aspect;
        var holder = new GameObject("Flipped Sprite");
        holder.transform.position = new Vector3(500f + halfWidth + camera.orthographicSize * 2f / Screen.height, 500f, 0f);
        m_Renderer = holder.AddComponent<SpriteRenderer>();
        m_Renderer.sprite = sprite;
        holder.AddComponent<DemoSpriteFlipVisibility>();
        Debug.Log("DemoSpriteFlip: sprite and camera made, screen " + Screen.width + "x" + Screen.height + " flip at frame " + m_FlipFrame);
    }

    void Update()
    {
        if (Time.frameCount != m_FlipFrame)
            return;
        string before = Bounds();
        m_Renderer.flipX = true;
        Debug.Log("DemoSpriteFlip: frame " + Time.frameCount + " bounds before the flip " + before + ", after " + Bounds());
    }
}

// On the flipped sprite: says when it becomes visible to a camera.
public class DemoSpriteFlipVisibility : MonoBehaviour
{
    void OnBecameVisible()
    {
        Debug.Log("DemoSpriteFlip: OnBecameVisible at frame " + Time.frameCount);
    }
}
