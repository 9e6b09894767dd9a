namespace QorvaEngine
{
    // A legacy screen-space GUI element, placed by its transform in the viewport of the camera that
    // draws it (through that camera's GUILayer).
    public partial class GUIElement : Behaviour
    {
        public bool HitTest(Vector3 screenPosition) { return INTERNAL_CALL_HitTest(ref screenPosition, null); }
        public bool HitTest(Vector3 screenPosition, Camera camera) { return INTERNAL_CALL_HitTest(ref screenPosition, camera); }

        // The element's rectangle in screen pixels, for the camera or, without one, the whole screen.
        public Rect GetScreenRect() { Rect r; INTERNAL_CALL_GetScreenRect(null, out r); return r; }
        public Rect GetScreenRect(Camera camera) { Rect r; INTERNAL_CALL_GetScreenRect(camera, out r); return r; }
    }

    // A texture drawn on the screen, optionally nine-sliced by its borders.
    public sealed partial class GUITexture : GUIElement
    {
        public Color color
        {
            get { Color c; INTERNAL_get_color(out c); return c; }
            set { INTERNAL_set_color(ref value); }
        }

        public Rect pixelInset
        {
            get { Rect r; INTERNAL_get_pixelInset(out r); return r; }
            set { INTERNAL_set_pixelInset(ref value); }
        }
    }

    // Draws the GUI elements over its camera's image and finds the element under a screen point.
    public sealed partial class GUILayer : Behaviour
    {
        public GUIElement HitTest(Vector3 screenPosition) { return INTERNAL_CALL_HitTest(ref screenPosition); }
    }
}
