using System;
using System.Collections.Generic;

namespace QorvaEngine
{
    // A size rule for one laid-out control.
    public sealed class GUILayoutOption
    {
        internal enum Type { FixedWidth, FixedHeight, MinWidth, MaxWidth, MinHeight, MaxHeight, StretchWidth, StretchHeight }
        internal readonly Type type;
        internal readonly float value;
        internal GUILayoutOption(Type type, float value) { this.type = type; this.value = value; }
    }

    internal struct GUILayoutMargin
    {
        public int left, right, top, bottom;
    }

    // One laid-out place: its size limits (from its style and content, or its children), its margins and
    // the rectangle the layout gave it.
    internal class GUILayoutEntry
    {
        public float minWidth, maxWidth, minHeight, maxHeight;
        public Rect rect;
        public bool stretchWidth, stretchHeight;
        public GUILayoutMargin margin;
        public GUIStyle style;
        public GUIContent content;
        // Fixed by an option: kept whatever the content measures.
        float m_FixedWidth = -1f, m_FixedHeight = -1f, m_MinWidth = -1f, m_MaxWidth = -1f, m_MinHeight = -1f, m_MaxHeight = -1f;

        public GUILayoutEntry(GUIStyle style, GUIContent content, GUILayoutOption[] options)
        {
            this.style = style;
            this.content = content != null ? new GUIContent(content) : null;
            if (style != null)
            {
                style.GetOffsetValues(1, out margin.left, out margin.right, out margin.top, out margin.bottom);
                stretchWidth = style.stretchWidth;
                stretchHeight = style.stretchHeight;
            }
            if (options == null)
                return;
            foreach (GUILayoutOption o in options)
            {
                switch (o.type)
                {
                    case GUILayoutOption.Type.FixedWidth: m_FixedWidth = o.value; stretchWidth = false; break;
                    case GUILayoutOption.Type.FixedHeight: m_FixedHeight = o.value; stretchHeight = false; break;
                    case GUILayoutOption.Type.MinWidth: m_MinWidth = o.value; break;
                    case GUILayoutOption.Type.MaxWidth: m_MaxWidth = o.value; break;
                    case GUILayoutOption.Type.MinHeight: m_MinHeight = o.value; break;
                    case GUILayoutOption.Type.MaxHeight: m_MaxHeight = o.value; break;
                    case GUILayoutOption.Type.StretchWidth: stretchWidth = o.value != 0f; break;
                    case GUILayoutOption.Type.StretchHeight: stretchHeight = o.value != 0f; break;
                }
            }
        }

        protected void ApplyWidthOptions()
        {
            if (m_FixedWidth >= 0f)
                minWidth = maxWidth = m_FixedWidth;
            if (m_MinWidth >= 0f)
                minWidth = Math.Max(minWidth, m_MinWidth);
            if (m_MaxWidth >= 0f)
                maxWidth = Math.Min(maxWidth, m_MaxWidth);
            maxWidth = Math.Max(maxWidth, minWidth);
        }

        protected void ApplyHeightOptions()
        {
            if (m_FixedHeight >= 0f)
                minHeight = maxHeight = m_FixedHeight;
            if (m_MinHeight >= 0f)
                minHeight = Math.Max(minHeight, m_MinHeight);
            if (m_MaxHeight >= 0f)
                maxHeight = Math.Min(maxHeight, m_MaxHeight);
            maxHeight = Math.Max(maxHeight, minHeight);
        }

        public virtual void CalcWidth()
        {
            minWidth = maxWidth = 0f;
            if (style != null && content != null)
                style.CalcMinMaxWidth(content, out minWidth, out maxWidth);
            ApplyWidthOptions();
        }

        public virtual void CalcHeight()
        {
            minHeight = maxHeight = 0f;
            if (style != null && content != null)
                minHeight = maxHeight = style.CalcHeight(content, rect.width);
            ApplyHeightOptions();
        }

        // The room given (after margins): a stretching entry takes all of it, another its widest size.
        public virtual void SetHorizontal(float x, float width)
        {
            rect.x = x;
            rect.width = Math.Max(minWidth, stretchWidth ? Math.Min(width, m_MaxWidth >= 0f ? maxWidth : width) : Math.Min(width, maxWidth));
        }

        public virtual void SetVertical(float y, float height)
        {
            rect.y = y;
            rect.height = Math.Max(minHeight, stretchHeight ? Math.Min(height, m_MaxHeight >= 0f ? maxHeight : height) : Math.Min(height, maxHeight));
        }
    }

    // Children stacked down (vertical) or side by side: the gap between two is the larger of their
    // facing margins; room beyond the children's widest sizes goes in equal parts to those that stretch.
    internal sealed class GUILayoutGroup : GUILayoutEntry
    {
        public readonly List<GUILayoutEntry> entries = new List<GUILayoutEntry>();
        public bool isVertical = true;
        public int cursor;
        // An area's group keeps the rectangle it was given.
        public bool isArea;

        public GUILayoutGroup(GUIStyle style, GUILayoutOption[] options) : base(style, null, options)
        {
            if (style == null)
            {
                stretchWidth = true;
                stretchHeight = false;
            }
        }

        float Gap(int i, bool vertical)
        {
            if (i == 0)
                return 0f;
            GUILayoutMargin a = entries[i - 1].margin, b = entries[i].margin;
            return vertical ? Math.Max(a.bottom, b.top) : Math.Max(a.right, b.left);
        }

        public override void CalcWidth()
        {
            minWidth = maxWidth = 0f;
            foreach (GUILayoutEntry e in entries)
                e.CalcWidth();
            for (int i = 0; i < entries.Count; ++i)
            {
                GUILayoutEntry e = entries[i];
                float side = isVertical ? e.margin.left + e.margin.right : Gap(i, false);
                if (isVertical)
                {
                    minWidth = Math.Max(minWidth, e.minWidth + side);
                    maxWidth = Math.Max(maxWidth, e.maxWidth + side);
                }
                else
                {
                    minWidth += e.minWidth + side;
                    maxWidth += e.maxWidth + side;
                }
            }
            ApplyWidthOptions();
        }

        public override void SetHorizontal(float x, float width)
        {
            if (!isArea)
                base.SetHorizontal(x, width);
            float inner = rect.width;
            if (isVertical)
            {
                foreach (GUILayoutEntry e in entries)
                    e.SetHorizontal(rect.x + e.margin.left, inner - e.margin.left - e.margin.right);
                return;
            }
            float gaps = 0f, mins = 0f, maxs = 0f;
            int stretching = 0;
            for (int i = 0; i < entries.Count; ++i)
            {
                gaps += Gap(i, false);
                mins += entries[i].minWidth;
                maxs += entries[i].maxWidth;
                stretching += entries[i].stretchWidth ? 1 : 0;
            }
            float room = inner - gaps;
            // Between the smallest and the widest sizes by one share; beyond the widest, extra for stretchers.
            float t = maxs > mins ? Math.Max(0f, Math.Min(1f, (room - mins) / (maxs - mins))) : 1f;
            float extra = room > maxs && stretching > 0 ? (room - maxs) / stretching : 0f;
            float pen = rect.x;
            for (int i = 0; i < entries.Count; ++i)
            {
                GUILayoutEntry e = entries[i];
                pen += Gap(i, false);
                float w = e.minWidth + t * (e.maxWidth - e.minWidth) + (e.stretchWidth ? extra : 0f);
                e.rect.x = pen;
                e.rect.width = w;
                if (e is GUILayoutGroup)
                {
                    var g = (GUILayoutGroup)e;
                    g.isArea = true;
                    g.SetHorizontal(pen, w);
                    g.isArea = false;
                }
                pen += w;
            }
        }

        public override void CalcHeight()
        {
            minHeight = maxHeight = 0f;
            foreach (GUILayoutEntry e in entries)
                e.CalcHeight();
            for (int i = 0; i < entries.Count; ++i)
            {
                GUILayoutEntry e = entries[i];
                if (isVertical)
                {
                    float gap = Gap(i, true);
                    minHeight += e.minHeight + gap;
                    maxHeight += e.maxHeight + gap;
                }
                else
                {
                    float side = e.margin.top + e.margin.bottom;
                    minHeight = Math.Max(minHeight, e.minHeight + side);
                    maxHeight = Math.Max(maxHeight, e.maxHeight + side);
                }
            }
            ApplyHeightOptions();
        }

        public override void SetVertical(float y, float height)
        {
            if (!isArea)
                base.SetVertical(y, height);
            if (!isVertical)
            {
                foreach (GUILayoutEntry e in entries)
                    e.SetVertical(rect.y + e.margin.top, rect.height - e.margin.top - e.margin.bottom);
                return;
            }
            float pen = rect.y;
            for (int i = 0; i < entries.Count; ++i)
            {
                GUILayoutEntry e = entries[i];
                pen += Gap(i, true);
                e.SetVertical(pen, e.maxHeight);
                pen += e.rect.height;
            }
        }

        // The next child in an event after the layout pass; null when the controls differ from that pass.
        public GUILayoutEntry Next()
        {
            if (cursor >= entries.Count)
                return null;
            return entries[cursor++];
        }

        public void ResetCursor()
        {
            cursor = 0;
            foreach (GUILayoutEntry e in entries)
                if (e is GUILayoutGroup)
                    ((GUILayoutGroup)e).ResetCursor();
        }
    }

    public partial class GUILayoutUtility
    {
        // What one OnGUI component laid out: its top-level group, its areas, the open groups.
        sealed class LayoutCache
        {
            public GUILayoutGroup topLevel = new GUILayoutGroup(null, null);
            public readonly List<GUILayoutGroup> areas = new List<GUILayoutGroup>();
            public int areaCursor;
            public readonly Stack<GUILayoutGroup> stack = new Stack<GUILayoutGroup>();
            public GUILayoutEntry last;
        }

        static readonly Dictionary<int, LayoutCache> s_Caches = new Dictionary<int, LayoutCache>();
        static LayoutCache s_Current = new LayoutCache();
        static readonly Rect kDummy = new Rect(0f, 0f, 1f, 1f);

        static bool IsLayoutEvent { get { return Event.current.type == EventType.Layout; } }
        static GUILayoutGroup CurrentGroup { get { return s_Current.stack.Count > 0 ? s_Current.stack.Peek() : s_Current.topLevel; } }

        // Around every OnGUI call of a component that uses the layout: the layout pass starts afresh,
        // later events walk what it made.
        internal static void Begin(int instanceID)
        {
            LayoutCache cache;
            if (!s_Caches.TryGetValue(instanceID, out cache))
            {
                cache = new LayoutCache();
                s_Caches[instanceID] = cache;
            }
            s_Current = cache;
            cache.stack.Clear();
            cache.areaCursor = 0;
            cache.last = null;
            if (IsLayoutEvent)
            {
                cache.topLevel = new GUILayoutGroup(null, null);
                cache.areas.Clear();
            }
            else
            {
                cache.topLevel.ResetCursor();
                foreach (GUILayoutGroup area in cache.areas)
                    area.ResetCursor();
            }
        }

        // After the layout pass: the top level fills the screen; each area its own rectangle.
        internal static void Layout()
        {
            Rect screen = GUIClip.visibleRect;
            LayoutGroup(s_Current.topLevel, 0f, 0f, screen.width, screen.height);
            foreach (GUILayoutGroup area in s_Current.areas)
                LayoutGroup(area, 0f, 0f, area.rect.width, area.rect.height);
        }

        static void LayoutGroup(GUILayoutGroup group, float x, float y, float width, float height)
        {
            group.isArea = true;
            group.rect = new Rect(x, y, width, height);
            group.CalcWidth();
            group.SetHorizontal(x, width);
            group.CalcHeight();
            group.SetVertical(y, height);
            group.isArea = false;
        }

        internal static void Forget(int instanceID) { s_Caches.Remove(instanceID); }

        // Drops every component's layout (the styles the entries refer to go with them).
        internal static void Internal_Clear()
        {
            s_Caches.Clear();
            s_Current = new LayoutCache();
        }

        // A window function lays out in a cache of its own (the window's id, marked apart from
        // components' ids), in the window's coordinates inside its style's padding; the component's
        // cache is current again afterwards.
        internal static object BeginWindow(int windowID)
        {
            LayoutCache outer = s_Current;
            Begin(unchecked((int)0x80000000) | windowID);
            return outer;
        }

        internal static void EndWindow(object outer, float width, float height, GUIStyle style)
        {
            if (IsLayoutEvent)
            {
                int left = 0, right = 0, top = 0, bottom = 0;
                if (style != null)
                    style.GetOffsetValues(2, out left, out right, out top, out bottom);
                LayoutGroup(s_Current.topLevel, left, top, width - left - right, height - top - bottom);
            }
            s_Current = (LayoutCache)outer;
        }

        static GUILayoutEntry Add(GUILayoutEntry entry)
        {
            if (IsLayoutEvent)
            {
                CurrentGroup.entries.Add(entry);
                s_Current.last = entry;
                return entry;
            }
            GUILayoutEntry next = CurrentGroup.Next();
            if (next == null)
                Debug.LogError("GUILayout: this event has more controls than its layout pass (the controls must not change between Layout and the events after it)");
            s_Current.last = next;
            return next;
        }

        // The rectangle the layout gives a control of this content and style.
        public static Rect GetRect(GUIContent content, GUIStyle style, params GUILayoutOption[] options)
        {
            GUILayoutEntry e = Add(new GUILayoutEntry(style, content, options));
            return e != null && !IsLayoutEvent ? e.rect : kDummy;
        }

        public static Rect GetRect(float width, float height, params GUILayoutOption[] options)
        {
            var all = new List<GUILayoutOption> { GUILayout.Width(width), GUILayout.Height(height) };
            if (options != null)
                all.AddRange(options);
            GUILayoutEntry e = Add(new GUILayoutEntry(null, null, all.ToArray()));
            return e != null && !IsLayoutEvent ? e.rect : kDummy;
        }

        // The last control's rectangle (the dummy during the layout pass).
        public static Rect GetLastRect() { return s_Current.last != null && !IsLayoutEvent ? s_Current.last.rect : kDummy; }

        internal static void BeginGroup(bool vertical, GUIStyle style, GUILayoutOption[] options)
        {
            GUILayoutGroup group;
            if (IsLayoutEvent)
            {
                group = new GUILayoutGroup(style, options);
                group.isVertical = vertical;
                CurrentGroup.entries.Add(group);
            }
            else
            {
                group = CurrentGroup.Next() as GUILayoutGroup;
                if (group == null)
                {
                    Debug.LogError("GUILayout: a group of this event was not in its layout pass");
                    group = new GUILayoutGroup(style, options);
                }
            }
            s_Current.stack.Push(group);
        }

        internal static void EndGroup()
        {
            if (s_Current.stack.Count == 0)
            {
                Debug.LogError("GUILayout: more groups ended than begun");
                return;
            }
            s_Current.last = s_Current.stack.Pop();
        }

        internal static void BeginArea(Rect screenRect)
        {
            GUILayoutGroup area;
            if (IsLayoutEvent)
            {
                area = new GUILayoutGroup(null, null);
                area.rect = screenRect;
                s_Current.areas.Add(area);
            }
            else
            {
                area = s_Current.areaCursor < s_Current.areas.Count ? s_Current.areas[s_Current.areaCursor] : new GUILayoutGroup(null, null);
                ++s_Current.areaCursor;
            }
            s_Current.stack.Push(area);
            GUIClip.Push(screenRect, new Vector2(0f, 0f), new Vector2(0f, 0f), false);
        }

        internal static void EndArea()
        {
            EndGroup();
            GUIClip.Pop();
        }
    }

    // Controls placed by the layout: each asks its style how large its content wants to be.
    public static class GUILayout
    {
        public static GUILayoutOption Width(float width) { return new GUILayoutOption(GUILayoutOption.Type.FixedWidth, width); }
        public static GUILayoutOption Height(float height) { return new GUILayoutOption(GUILayoutOption.Type.FixedHeight, height); }
        public static GUILayoutOption MinWidth(float width) { return new GUILayoutOption(GUILayoutOption.Type.MinWidth, width); }
        public static GUILayoutOption MaxWidth(float width) { return new GUILayoutOption(GUILayoutOption.Type.MaxWidth, width); }
        public static GUILayoutOption MinHeight(float height) { return new GUILayoutOption(GUILayoutOption.Type.MinHeight, height); }
        public static GUILayoutOption MaxHeight(float height) { return new GUILayoutOption(GUILayoutOption.Type.MaxHeight, height); }
        public static GUILayoutOption ExpandWidth(bool expand) { return new GUILayoutOption(GUILayoutOption.Type.StretchWidth, expand ? 1f : 0f); }
        public static GUILayoutOption ExpandHeight(bool expand) { return new GUILayoutOption(GUILayoutOption.Type.StretchHeight, expand ? 1f : 0f); }

        public static void Label(string text, params GUILayoutOption[] options) { Label(new GUIContent(text), GUI.skin.label, options); }
        public static void Label(GUIContent content, GUIStyle style, params GUILayoutOption[] options)
        {
            GUI.Label(GUILayoutUtility.GetRect(content, style, options), content, style);
        }

        public static void Box(string text, params GUILayoutOption[] options)
        {
            var content = new GUIContent(text);
            GUI.Label(GUILayoutUtility.GetRect(content, GUI.skin.box, options), content, GUI.skin.box);
        }

        public static bool Button(string text, params GUILayoutOption[] options) { return Button(new GUIContent(text), GUI.skin.button, options); }
        public static bool Button(GUIContent content, GUIStyle style, params GUILayoutOption[] options)
        {
            return GUI.Button(GUILayoutUtility.GetRect(content, style, options), content, style);
        }

        public static bool Toggle(bool value, string text, params GUILayoutOption[] options)
        {
            var content = new GUIContent(text);
            return GUI.Toggle(GUILayoutUtility.GetRect(content, GUI.skin.toggle, options), value, content, GUI.skin.toggle);
        }

        public static string TextField(string text, params GUILayoutOption[] options)
        {
            var content = new GUIContent(text);
            return GUI.TextField(GUILayoutUtility.GetRect(content, GUI.skin.textField, options), text, GUI.skin.textField);
        }

        public static float HorizontalSlider(float value, float leftValue, float rightValue, params GUILayoutOption[] options)
        {
            return GUI.HorizontalSlider(GUILayoutUtility.GetRect(new GUIContent(), GUI.skin.horizontalSlider, options), value, leftValue, rightValue);
        }

        public static float VerticalSlider(float value, float topValue, float bottomValue, params GUILayoutOption[] options)
        {
            return GUI.VerticalSlider(GUILayoutUtility.GetRect(new GUIContent(), GUI.skin.verticalSlider, options), value, topValue, bottomValue);
        }

        // A fixed gap in the direction of the group.
        public static void Space(float pixels)
        {
            bool vertical = GUILayoutUtility.IsVerticalGroup();
            GUILayoutUtility.GetRect(new GUIContent(), null, vertical ? Height(pixels) : Width(pixels), vertical ? ExpandWidth(false) : ExpandHeight(false));
        }

        // A gap that takes the room the group has left.
        public static void FlexibleSpace()
        {
            GUILayoutUtility.GetRect(new GUIContent(), null, ExpandWidth(true), ExpandHeight(true));
        }

        public static void BeginHorizontal(params GUILayoutOption[] options) { GUILayoutUtility.BeginGroup(false, null, options); }
        public static void EndHorizontal() { GUILayoutUtility.EndGroup(); }
        public static void BeginVertical(params GUILayoutOption[] options) { GUILayoutUtility.BeginGroup(true, null, options); }
        public static void EndVertical() { GUILayoutUtility.EndGroup(); }
        public static void BeginArea(Rect screenRect) { GUILayoutUtility.BeginArea(screenRect); }
        public static void EndArea() { GUILayoutUtility.EndArea(); }
    }

    public partial class GUILayoutUtility
    {
        internal static bool IsVerticalGroup() { return CurrentGroup.isVertical; }
    }
}
