namespace QorvaEngine
{
    // Which fields of a rect transform another component drives (flags).
    [System.Flags]
    public enum DrivenTransformProperties
    {
        None = 0,
        All = -1,
    }

    // Places a user-interface element by a rectangle relative to its parent's rectangle.
    public sealed partial class RectTransform : Transform
    {
        // Raised when a rect transform is loaded or destroyed: layout code that drives its
        // properties sets them again.
        public delegate void ReapplyDrivenProperties(RectTransform driven);
        public static event ReapplyDrivenProperties reapplyDrivenProperties;

        static void SendReapplyDrivenProperties(RectTransform driven)
        {
            ReapplyDrivenProperties handler = reapplyDrivenProperties;
            if (handler != null)
                handler(driven);
        }

        public Rect rect { get { Rect value; INTERNAL_get_rect(out value); return value; } }
        public Vector2 anchorMin
        {
            get { Vector2 value; INTERNAL_get_anchorMin(out value); return value; }
            set { INTERNAL_set_anchorMin(ref value); }
        }
        public Vector2 anchorMax
        {
            get { Vector2 value; INTERNAL_get_anchorMax(out value); return value; }
            set { INTERNAL_set_anchorMax(ref value); }
        }
        public Vector2 anchoredPosition
        {
            get { Vector2 value; INTERNAL_get_anchoredPosition(out value); return value; }
            set { INTERNAL_set_anchoredPosition(ref value); }
        }
        public Vector2 sizeDelta
        {
            get { Vector2 value; INTERNAL_get_sizeDelta(out value); return value; }
            set { INTERNAL_set_sizeDelta(ref value); }
        }
        public Vector2 pivot
        {
            get { Vector2 value; INTERNAL_get_pivot(out value); return value; }
            set { INTERNAL_set_pivot(ref value); }
        }
    }

    // Records which rect transform fields a component drives. The player records nothing: only the
    // question whether modifications can be recorded reaches the engine.
    public partial struct DrivenRectTransformTracker
    {
        public void Add(Object driver, RectTransform rectTransform, DrivenTransformProperties drivenProperties)
        {
            if (!CanRecordModifications() || rectTransform == null)
                return;
            rectTransform.drivenByObject = driver;
            rectTransform.drivenProperties = rectTransform.drivenProperties | drivenProperties;
        }

        public void Clear() { }
    }
}
