using System;
using System.Reflection;
using System.Text;
using QorvaEngine;
using QorvaEngine.Sprites;
using Object = QorvaEngine.Object;

// Checks of the sprite, sprite-renderer and sprite data bindings; one answer a line.
public static partial class BindingChecks
{
    static string SpriteXY(Vector2 v) { return F(v.x) + "," + F(v.y); }
    static string SpriteXYZW(Vector4 v) { return F(v.x) + "," + F(v.y) + "," + F(v.z) + "," + F(v.w); }
    static string SpriteRect(Rect r) { return F(r.x) + "," + F(r.y) + "," + F(r.width) + "," + F(r.height); }
    static string SpriteBox(Bounds b) { return F(b.center.x) + "," + F(b.center.y) + " " + F(b.extents.x) + "," + F(b.extents.y); }

    // A 64 x 64 texture, opaque everywhere, with CPU pixels.
    static Texture2D SpriteTexture()
    {
        var texture = new Texture2D(64, 64, TextureFormat.RGBA32, false);
        var pixels = new Color32[64 * 64];
        for (int i = 0; i < pixels.Length; ++i)
            pixels[i] = new Color32(200, 100, 50, 255);
        texture.SetPixels32(pixels);
        texture.Apply();
        return texture;
    }

    // Creation: the rectangle limits, a missing texture, and what a full-rectangle sprite answers.
    public static string SpriteAnswers()
    {
        var sb = new StringBuilder();
        Texture2D texture = SpriteTexture();
        sb.Append("beyond ").Append(Outcome(() => Sprite.Create(texture, new Rect(32, 0, 33, 64), new Vector2(0.5f, 0.5f), 32f, 0, SpriteMeshType.FullRect))).Append('\n');
        sb.Append("no texture ").Append(Sprite.Create(null, new Rect(0, 0, 8, 8), new Vector2(0.5f, 0.5f)) == null).Append('\n');
        Sprite s = Sprite.Create(texture, new Rect(32, 0, 32, 64), new Vector2(0.5f, 0.5f), 32f, 0, SpriteMeshType.FullRect, new Vector4(1, 2, 3, 4));
        sb.Append("made ").Append(s != null).Append(' ').Append(SpriteRect(s.rect)).Append(' ').Append(F(s.pixelsPerUnit)).Append(' ')
          .Append(s.texture == texture).Append(' ').Append(s.associatedAlphaSplitTexture == null).Append(' ').Append(SpriteXYZW(s.border)).Append('\n');
        sb.Append("texture rect ").Append(SpriteRect(s.textureRect)).Append(' ').Append(SpriteXY(s.textureRectOffset)).Append(" packed ").Append(s.packed)
          .Append(' ').Append(Outcome(() => { var m = s.packingMode; })).Append(" | ").Append(Outcome(() => { var r = s.packingRotation; })).Append('\n');
        sb.Append("pivot ").Append(SpriteXY(s.pivot)).Append(" bounds ").Append(SpriteBox(s.bounds)).Append('\n');
        Vector2[] vertices = s.vertices;
        ushort[] triangles = s.triangles;
        Vector2[] uv = s.uv;
        float minU = 1f, maxU = 0f;
        foreach (Vector2 t in uv)
        {
            minU = Math.Min(minU, t.x);
            maxU = Math.Max(maxU, t.x);
        }
        sb.Append("mesh ").Append(vertices.Length).Append(' ').Append(triangles.Length).Append(' ').Append(uv.Length).Append(" u ").Append(F(minU))
          .Append("..").Append(F(maxU)).Append(" first ").Append(SpriteXY(vertices[0])).Append('\n');
        s.OverrideGeometry(new[] { new Vector2(0, 0), new Vector2(32, 0), new Vector2(0, 64) }, new ushort[] { 0, 1, 2 });
        sb.Append("full rect override kept ").Append(s.vertices.Length).Append('\n');
        sb.Append("data outer ").Append(SpriteXYZW(DataUtility.GetOuterUV(s))).Append(" padding ").Append(SpriteXYZW(DataUtility.GetPadding(s)))
          .Append(" min ").Append(SpriteXY(DataUtility.GetMinSize(s))).Append(" inner ").Append(SpriteXYZW(DataUtility.GetInnerUV(s))).Append('\n');
        sb.Append("data null ").Append(Outcome(() => DataUtility.GetOuterUV(null))).Append('\n');
        Object.DestroyImmediate(s);
        Object.DestroyImmediate(texture);
        return sb.ToString();
    }

    // A tight sprite takes a script's geometry; the sprite's checks refuse bad indices and
    // vertices outside the rectangle, keeping the last good mesh.
    public static string SpriteGeometryAnswers()
    {
        var sb = new StringBuilder();
        Texture2D texture = SpriteTexture();
        Sprite s = Sprite.Create(texture, new Rect(0, 0, 64, 64), new Vector2(0f, 0f), 64f, 0, SpriteMeshType.Tight);
        s.name = "TightSprite";
        sb.Append("tight ").Append(s.vertices.Length > 2).Append(' ').Append(s.triangles.Length % 3).Append('\n');
        s.OverrideGeometry(new[] { new Vector2(0, 0), new Vector2(64, 0), new Vector2(0, 32) }, new ushort[] { 0, 1, 2 });
        sb.Append("override ").Append(s.vertices.Length).Append(' ').Append(s.triangles.Length).Append(' ').Append(SpriteXY(s.vertices[1]))
          .Append(' ').Append(SpriteXY(s.uv[2])).Append('\n');
        s.OverrideGeometry(new[] { new Vector2(0, 0), new Vector2(8, 0) }, new ushort[] { 0, 1, 2 });
        s.OverrideGeometry(new[] { new Vector2(0, 0), new Vector2(65, 0), new Vector2(0, 8) }, new ushort[] { 0, 1, 2 });
        s.OverrideGeometry(new[] { new Vector2(0, 0), new Vector2(8, 0), new Vector2(0, 8) }, new ushort[] { 0, 1 });
        sb.Append("refused kept ").Append(s.vertices.Length).Append(' ').Append(SpriteXY(s.vertices[1])).Append('\n');
        Object.DestroyImmediate(s);
        Object.DestroyImmediate(texture);
        return sb.ToString();
    }

    // The renderer's sprite, colour and flips; its sprite bounds follow the flips.
    public static string SpriteRendererAnswers()
    {
        var sb = new StringBuilder();
        Texture2D texture = SpriteTexture();
        Sprite s = Sprite.Create(texture, new Rect(0, 0, 32, 64), new Vector2(0f, 0f), 32f, 0, SpriteMeshType.FullRect);
        var go = new GameObject("SpriteHolder");
        SpriteRenderer r = go.AddComponent<SpriteRenderer>();
        MethodInfo bounds = typeof(SpriteRenderer).GetMethod("GetSpriteBounds", BindingFlags.Instance | BindingFlags.NonPublic);
        sb.Append("empty ").Append(r.sprite == null).Append(' ').Append(SpriteBox((Bounds)bounds.Invoke(r, null))).Append('\n');
        r.sprite = s;
        r.color = new Color(0.25f, 0.5f, 0.75f, 1f);
        sb.Append("set ").Append(r.sprite == s).Append(' ').Append(F(r.color.g)).Append(' ').Append(SpriteBox((Bounds)bounds.Invoke(r, null))).Append('\n');
        r.flipX = true;
        sb.Append("flipX ").Append(r.flipX).Append(' ').Append(r.flipY).Append(' ').Append(SpriteBox((Bounds)bounds.Invoke(r, null))).Append('\n');
        r.flipY = true;
        sb.Append("flipXY ").Append(SpriteBox((Bounds)bounds.Invoke(r, null))).Append('\n');
        r.sprite = null;
        sb.Append("cleared ").Append(r.sprite == null).Append('\n');
        Object.DestroyImmediate(go);
        Object.DestroyImmediate(s);
        Object.DestroyImmediate(texture);
        return sb.ToString();
    }
}
