using System;
using System.Collections.Generic;

namespace QorvaEngine
{
    public enum RenderMode
    {
        ScreenSpaceOverlay = 0,
        ScreenSpaceCamera = 1,
        WorldSpace = 2
    }

    // A canvas: the root of a tree of canvas renderers, drawn over the screen or through cameras.
    public sealed partial class Canvas : Behaviour
    {
        public delegate void WillRenderCanvases();

        // Raised once a frame before the canvases update: the UI library fills its renderers here.
        public static event WillRenderCanvases willRenderCanvases;

        public Rect pixelRect { get { Rect value; INTERNAL_get_pixelRect(out value); return value; } }

        public static void ForceUpdateCanvases() { SendWillRenderCanvases(); }

        // Called by the engine once a frame.
        private static void SendWillRenderCanvases()
        {
            if (willRenderCanvases != null)
                willRenderCanvases();
        }
    }

    // Fades and gates a subtree of canvas renderers.
    public sealed partial class CanvasGroup : Behaviour
    {
    }

    // What one UI element draws: a mesh with its materials, textures and colour.
    public sealed partial class CanvasRenderer : Component
    {
        public void SetColor(Color color) { INTERNAL_CALL_SetColor(ref color); }
        public Color GetColor() { Color value; INTERNAL_CALL_GetColor(out value); return value; }
        public void EnableRectClipping(Rect rect) { INTERNAL_CALL_EnableRectClipping(ref rect); }

        public void SetMaterial(Material material, Texture texture)
        {
            materialCount = Math.Max(1, materialCount);
            SetMaterial(material, 0);
            SetTexture(texture);
        }

        public static void SplitUIVertexStreams(List<UIVertex> verts, List<Vector3> positions, List<Color32> colors, List<Vector2> uv0S,
                                                List<Vector2> uv1S, List<Vector3> normals, List<Vector4> tangents, List<int> indicies)
        {
            SplitUIVertexStreamsInternal(verts, positions, colors, uv0S, uv1S, normals, tangents);
            SplitIndiciesStreamsInternal(verts, indicies);
        }

        public static void CreateUIVertexStream(List<UIVertex> verts, List<Vector3> positions, List<Color32> colors, List<Vector2> uv0S,
                                                List<Vector2> uv1S, List<Vector3> normals, List<Vector4> tangents, List<int> indicies)
        {
            CreateUIVertexStreamInternal(verts, positions, colors, uv0S, uv1S, normals, tangents, indicies);
        }

        public static void AddUIVertexStream(List<UIVertex> verts, List<Vector3> positions, List<Color32> colors, List<Vector2> uv0S,
                                             List<Vector2> uv1S, List<Vector3> normals, List<Vector4> tangents)
        {
            SplitUIVertexStreamsInternal(verts, positions, colors, uv0S, uv1S, normals, tangents);
        }
    }

    public static partial class RectTransformUtility
    {
        public static bool RectangleContainsScreenPoint(RectTransform rect, Vector2 screenPoint)
        {
            return RectangleContainsScreenPoint(rect, screenPoint, null);
        }

        public static bool RectangleContainsScreenPoint(RectTransform rect, Vector2 screenPoint, Camera cam)
        {
            return INTERNAL_CALL_RectangleContainsScreenPoint(rect, ref screenPoint, cam);
        }

        public static Vector2 PixelAdjustPoint(Vector2 point, Transform elementTransform, Canvas canvas)
        {
            Vector2 value;
            INTERNAL_CALL_PixelAdjustPoint(ref point, elementTransform, canvas, out value);
            return value;
        }

        public static Rect PixelAdjustRect(RectTransform rectTransform, Canvas canvas)
        {
            Rect value;
            INTERNAL_CALL_PixelAdjustRect(rectTransform, canvas, out value);
            return value;
        }
    }
}
