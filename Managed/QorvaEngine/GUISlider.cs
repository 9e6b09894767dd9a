using System;

namespace QorvaEngine
{
    public partial class GUI
    {
        const int kSliderHint = 0x51D3;

        public static float HorizontalSlider(Rect position, float value, float leftValue, float rightValue)
        {
            return Slider(position, value, leftValue, rightValue, skin.horizontalSlider, skin.horizontalSliderThumb, true);
        }

        public static float HorizontalSlider(Rect position, float value, float leftValue, float rightValue, GUIStyle slider, GUIStyle thumb)
        {
            return Slider(position, value, leftValue, rightValue, slider, thumb, true);
        }

        public static float VerticalSlider(Rect position, float value, float topValue, float bottomValue)
        {
            return Slider(position, value, topValue, bottomValue, skin.verticalSlider, skin.verticalSliderThumb, false);
        }

        public static float VerticalSlider(Rect position, float value, float topValue, float bottomValue, GUIStyle slider, GUIStyle thumb)
        {
            return Slider(position, value, topValue, bottomValue, slider, thumb, false);
        }

        // The thumb's length along the track: its fixed size, else its padding.
        static float ThumbLength(GUIStyle thumb, bool horizontal)
        {
            int left, right, top, bottom;
            thumb.GetOffsetValues(2, out left, out right, out top, out bottom);
            if (horizontal)
                return thumb.fixedWidth != 0f ? thumb.fixedWidth : left + right;
            return thumb.fixedHeight != 0f ? thumb.fixedHeight : top + bottom;
        }

        // The thumb's rectangle for a value: start at the track's start, end at its end less the thumb;
        // across the track its fixed size, else the track's.
        internal static Rect SliderThumbRect(Rect position, float value, float start, float end, GUIStyle thumb, bool horizontal)
        {
            float length = ThumbLength(thumb, horizontal);
            float range = end - start;
            float t = range != 0f ? (value - start) / range : 0f;
            if (horizontal)
            {
                float height = thumb.fixedHeight != 0f ? thumb.fixedHeight : position.height;
                return new Rect(position.x + t * (position.width - length), position.y, length, height);
            }
            float width = thumb.fixedWidth != 0f ? thumb.fixedWidth : position.width;
            return new Rect(position.x, position.y + t * (position.height - length), width, length);
        }

        static float Slider(Rect position, float value, float start, float end, GUIStyle slider, GUIStyle thumb, bool horizontal)
        {
            int id = GUIUtility.GetControlID(kSliderHint, FocusType.Native, position);
            float low = Math.Min(start, end), high = Math.Max(start, end);
            float clamped = Math.Max(low, Math.Min(high, value));
            var state = (SliderState)GUIUtility.GetStateObject(typeof(SliderState), id);
            Event e = Event.current;
            Rect thumbRect = SliderThumbRect(position, clamped, start, end, thumb, horizontal);
            float travel = (horizontal ? position.width : position.height) - ThumbLength(thumb, horizontal);
            switch (e.GetTypeForControl(id))
            {
                case EventType.MouseDown:
                    if (Inside(position, e.mousePosition) && e.button == 0)
                    {
                        GUIUtility.hotControl = id;
                        float mouse = horizontal ? e.mousePosition.x : e.mousePosition.y;
                        // A press beside the thumb moves the thumb's middle there; the drag goes on from it.
                        if (!Inside(thumbRect, e.mousePosition) && travel > 0f)
                        {
                            float along = mouse - (horizontal ? position.x : position.y) - ThumbLength(thumb, horizontal) * 0.5f;
                            clamped = Math.Max(low, Math.Min(high, start + along / travel * (end - start)));
                            GUI.changed = true;
                        }
                        state.dragStartPos = mouse;
                        state.dragStartValue = clamped;
                        state.isDragging = true;
                        e.Use();
                    }
                    break;
                case EventType.MouseDrag:
                    if (GUIUtility.hotControl == id && state.isDragging)
                    {
                        float mouse = horizontal ? e.mousePosition.x : e.mousePosition.y;
                        if (travel > 0f)
                            clamped = Math.Max(low, Math.Min(high, state.dragStartValue + (mouse - state.dragStartPos) / travel * (end - start)));
                        GUI.changed = true;
                        e.Use();
                    }
                    break;
                case EventType.MouseUp:
                    if (GUIUtility.hotControl == id)
                    {
                        GUIUtility.hotControl = 0;
                        state.isDragging = false;
                        e.Use();
                    }
                    break;
                case EventType.Repaint:
                    slider.Draw(position, GUIContent.none, id, false);
                    thumb.Draw(thumbRect, GUIContent.none, id, false);
                    break;
            }
            return clamped;
        }
    }
}
