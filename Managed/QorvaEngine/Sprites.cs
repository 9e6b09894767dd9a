namespace QorvaEngine
{
    public enum SpriteMeshType { FullRect = 0, Tight = 1 }
    public enum SpritePackingMode { Tight = 0, Rectangle = 1 }
    public enum SpritePackingRotation { None = 0, FlipHorizontal = 1, FlipVertical = 2, Rotate180 = 3, Any = 15 }

    // A rectangle of a texture drawn as a small mesh around its pivot.
    public sealed partial class Sprite : Object
    {
        public static Sprite Create(Texture2D texture, Rect rect, Vector2 pivot, float pixelsPerUnit, uint extrude, SpriteMeshType meshType, Vector4 border)
        {
            return INTERNAL_CALL_Create(texture, ref rect, ref pivot, pixelsPerUnit, extrude, meshType, ref border);
        }
        public static Sprite Create(Texture2D texture, Rect rect, Vector2 pivot, float pixelsPerUnit, uint extrude, SpriteMeshType meshType)
        {
            return Create(texture, rect, pivot, pixelsPerUnit, extrude, meshType, new Vector4(0f, 0f, 0f, 0f));
        }
        public static Sprite Create(Texture2D texture, Rect rect, Vector2 pivot, float pixelsPerUnit, uint extrude)
        {
            return Create(texture, rect, pivot, pixelsPerUnit, extrude, SpriteMeshType.Tight, new Vector4(0f, 0f, 0f, 0f));
        }
        public static Sprite Create(Texture2D texture, Rect rect, Vector2 pivot, float pixelsPerUnit)
        {
            return Create(texture, rect, pivot, pixelsPerUnit, 0, SpriteMeshType.Tight, new Vector4(0f, 0f, 0f, 0f));
        }
        public static Sprite Create(Texture2D texture, Rect rect, Vector2 pivot)
        {
            return Create(texture, rect, pivot, 100f, 0, SpriteMeshType.Tight, new Vector4(0f, 0f, 0f, 0f));
        }

        public Bounds bounds { get { Bounds b; INTERNAL_get_bounds(out b); return b; } }
        public Rect rect { get { Rect r; INTERNAL_get_rect(out r); return r; } }
        public Rect textureRect { get { Rect r; INTERNAL_get_textureRect(out r); return r; } }
        public Vector2 textureRectOffset { get { Vector2 v; Internal_GetTextureRectOffset(out v); return v; } }
        public Vector2 pivot { get { Vector2 v; Internal_GetPivot(out v); return v; } }
        public Vector4 border { get { Vector4 v; INTERNAL_get_border(out v); return v; } }
    }

    // Draws a sprite with the renderer's colour and flips.
    public sealed partial class SpriteRenderer : Renderer
    {
        public Sprite sprite { get { return GetSprite_INTERNAL(); } set { SetSprite_INTERNAL(value); } }
        public Color color { get { Color c; INTERNAL_get_color(out c); return c; } set { INTERNAL_set_color(ref value); } }
        internal Bounds GetSpriteBounds() { Bounds b; INTERNAL_CALL_GetSpriteBounds(out b); return b; }
    }
}

namespace QorvaEngine.Sprites
{
    // The texture-space sizes of a sprite that the UI's sliced drawing needs.
    public static partial class DataUtility
    {
        public static Vector4 GetInnerUV(Sprite sprite) { Vector4 v; INTERNAL_CALL_GetInnerUV(sprite, out v); return v; }
        public static Vector4 GetOuterUV(Sprite sprite) { Vector4 v; INTERNAL_CALL_GetOuterUV(sprite, out v); return v; }
        public static Vector4 GetPadding(Sprite sprite) { Vector4 v; INTERNAL_CALL_GetPadding(sprite, out v); return v; }
        public static Vector2 GetMinSize(Sprite sprite) { Vector2 v; Internal_GetMinSize(sprite, out v); return v; }
    }
}
