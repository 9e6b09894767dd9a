// The immediate-mode GUI classes scripts use from OnGUI: events, content, styles and skins, the
// controls of GUI and the utility calls the engine makes around every OnGUI method.
using System;
using System.Runtime.InteropServices;

namespace QorvaEngine
{
    public enum EventType
    {
        MouseDown = 0, MouseUp = 1, MouseMove = 2, MouseDrag = 3, KeyDown = 4, KeyUp = 5, ScrollWheel = 6, Repaint = 7, Layout = 8,
        DragUpdated = 9, DragPerform = 10, Ignore = 11, Used = 12, ValidateCommand = 13, ExecuteCommand = 14, DragExited = 15,
        ContextClick = 16
    }

    [Flags]
    public enum EventModifiers { None = 0, Shift = 1, Control = 2, Alt = 4, Command = 8, Numeric = 16, CapsLock = 32, FunctionKey = 64 }

    public enum FocusType { Native = 0, Keyboard = 1, Passive = 2 }
    public enum ImagePosition { ImageLeft = 0, ImageAbove = 1, ImageOnly = 2, TextOnly = 3 }
    public enum TextClipping { Overflow = 0, Clip = 1 }

    // One GUI event: the managed side of a native event record (its pointer first).
    [StructLayout(LayoutKind.Sequential)]
    public sealed partial class Event
    {
        internal IntPtr m_Ptr;

        static Event s_Current;
        static Event s_MasterEvent;

        public Event() { Init(0); }
        public Event(int displayIndex) { Init(displayIndex); }
        public Event(Event other)
        {
            if (other == null)
                throw new ArgumentException("Event to copy from is null.");
            InitCopy(other);
        }

        ~Event() { Cleanup(); }

        public static Event current
        {
            get { return s_Current; }
            set
            {
                s_Current = value != null ? value : s_MasterEvent;
                if (s_Current != null)
                    Internal_SetNativeEvent(s_Current.m_Ptr);
            }
        }

        // Called by the engine when an event of this display becomes current.
        static void Internal_MakeMasterEventCurrent(int displayIndex)
        {
            if (s_MasterEvent == null)
                s_MasterEvent = new Event(displayIndex);
            s_MasterEvent.displayIndex = displayIndex;
            s_Current = s_MasterEvent;
            Internal_SetNativeEvent(s_MasterEvent.m_Ptr);
        }

        public Vector2 mousePosition
        {
            get { Vector2 v; Internal_GetMousePosition(out v); return v; }
            set { INTERNAL_CALL_Internal_SetMousePosition(ref value); }
        }

        public Vector2 delta
        {
            get { Vector2 v; Internal_GetMouseDelta(out v); return v; }
            set { INTERNAL_CALL_Internal_SetMouseDelta(ref value); }
        }

        public bool shift { get { return (modifiers & EventModifiers.Shift) != 0; } }
        public bool control { get { return (modifiers & EventModifiers.Control) != 0; } }
        public bool alt { get { return (modifiers & EventModifiers.Alt) != 0; } }
        public bool isMouse { get { EventType t = type; return t == EventType.MouseMove || t == EventType.MouseDown || t == EventType.MouseUp || t == EventType.MouseDrag; } }
        public bool isKey { get { EventType t = type; return t == EventType.KeyDown || t == EventType.KeyUp; } }
    }

    // What a control shows: text, image and tooltip (the engine reads the three fields in this order).
    [StructLayout(LayoutKind.Sequential)]
    public class GUIContent
    {
        string m_Text = "";
        Texture m_Image;
        string m_Tooltip = "";

        public static GUIContent none = new GUIContent("");
        static readonly GUIContent s_Text = new GUIContent();

        public GUIContent() {}
        public GUIContent(string text) { m_Text = text; }
        public GUIContent(Texture image) { m_Image = image; }
        public GUIContent(string text, Texture image) { m_Text = text; m_Image = image; }
        public GUIContent(string text, string tooltip) { m_Text = text; m_Tooltip = tooltip; }
        public GUIContent(string text, Texture image, string tooltip) { m_Text = text; m_Image = image; m_Tooltip = tooltip; }
        public GUIContent(GUIContent src) { m_Text = src.m_Text; m_Image = src.m_Image; m_Tooltip = src.m_Tooltip; }

        public string text { get { return m_Text; } set { m_Text = value; } }
        public Texture image { get { return m_Image; } set { m_Image = value; } }
        public string tooltip { get { return m_Tooltip; } set { m_Tooltip = value; } }

        internal static GUIContent Temp(string t)
        {
            s_Text.m_Text = t;
            s_Text.m_Image = null;
            s_Text.m_Tooltip = "";
            return s_Text;
        }
    }

    // One visual state of a style: background texture and text colour.
    [StructLayout(LayoutKind.Sequential)]
    public sealed partial class GUIStyleState
    {
        internal IntPtr m_Ptr;
        readonly GUIStyle m_SourceStyle;  // keeps the style (and so the record) alive

        public GUIStyleState() { Init(); }
        internal GUIStyleState(GUIStyle style, IntPtr source)
        {
            m_SourceStyle = style;
            m_Ptr = source;
        }

        ~GUIStyleState() { Cleanup(); }

        public Texture2D background { get { return GetBackgroundInternal() as Texture2D; } set { SetBackgroundInternal(value); } }

        public Color textColor
        {
            get { Color c; INTERNAL_get_textColor(out c); return c; }
            set { INTERNAL_set_textColor(ref value); }
        }
    }

    // How a control looks: the managed side of a native style record (its pointer first).
    [StructLayout(LayoutKind.Sequential)]
    public sealed partial class GUIStyle
    {
        internal IntPtr m_Ptr;
        GUIStyleState m_Normal, m_Hover, m_Active, m_Focused, m_OnNormal, m_OnHover, m_OnActive, m_OnFocused;

        static GUIStyle s_None;

        public GUIStyle() { Init(); }
        public GUIStyle(GUIStyle other)
        {
            if (other == null)
                throw new ArgumentException("Style to copy from is null.");
            InitCopy(other);
        }

        ~GUIStyle() { Cleanup(); }

        public static GUIStyle none { get { if (s_None == null) s_None = new GUIStyle(); return s_None; } }

        GUIStyleState State(ref GUIStyleState field, int index)
        {
            if (field == null)
                field = new GUIStyleState(this, GetStyleStatePtr(index));
            return field;
        }

        // Called by the engine after a reader filled the native record from data (a serialized field,
        // JSON, a skin asset): the state wrappers this style made are dropped, to be made again from
        // the record on their next use.
        void InternalOnAfterDeserialize()
        {
            m_Normal = m_Hover = m_Active = m_Focused = null;
            m_OnNormal = m_OnHover = m_OnActive = m_OnFocused = null;
        }

        public GUIStyleState normal { get { return State(ref m_Normal, 0); } }
        public GUIStyleState hover { get { return State(ref m_Hover, 1); } }
        public GUIStyleState active { get { return State(ref m_Active, 2); } }
        public GUIStyleState focused { get { return State(ref m_Focused, 3); } }
        public GUIStyleState onNormal { get { return State(ref m_OnNormal, 4); } }
        public GUIStyleState onHover { get { return State(ref m_OnHover, 5); } }
        public GUIStyleState onActive { get { return State(ref m_OnActive, 6); } }
        public GUIStyleState onFocused { get { return State(ref m_OnFocused, 7); } }

        RectOffset GetOffset(int index)
        {
            int l, r, t, b;
            ReadRectOffset(index, out l, out r, out t, out b);
            return new RectOffset(l, r, t, b);
        }

        // One rect offset's four values without a managed copy (0 border, 1 margin, 2 padding, 3 overflow).
        internal void GetOffsetValues(int index, out int left, out int right, out int top, out int bottom)
        {
            ReadRectOffset(index, out left, out right, out top, out bottom);
        }

        void SetOffset(int index, RectOffset value)
        {
            if (value == null)
                AssignRectOffset(index, 0, 0, 0, 0);
            else
                AssignRectOffset(index, value.left, value.right, value.top, value.bottom);
        }

        // Copies: assign a whole RectOffset to change one.
        public RectOffset border { get { return GetOffset(0); } set { SetOffset(0, value); } }
        public RectOffset margin { get { return GetOffset(1); } set { SetOffset(1, value); } }
        public RectOffset padding { get { return GetOffset(2); } set { SetOffset(2, value); } }
        public RectOffset overflow { get { return GetOffset(3); } set { SetOffset(3, value); } }

        public Font font { get { return GetFontInternal(); } set { SetFontInternal(value); } }

        public Vector2 contentOffset
        {
            get { Vector2 v; INTERNAL_get_contentOffset(out v); return v; }
            set { INTERNAL_set_contentOffset(ref value); }
        }

        internal Vector2 Internal_clipOffset
        {
            get { Vector2 v; INTERNAL_get_Internal_clipOffset(out v); return v; }
            set { INTERNAL_set_Internal_clipOffset(ref value); }
        }

        public void Draw(Rect position, GUIContent content, bool isHover, bool isActive, bool on, bool hasKeyboardFocus)
        {
            if (Event.current.type == EventType.Repaint)
                INTERNAL_CALL_Internal_Draw(m_Ptr, ref position, content, isHover, isActive, on, hasKeyboardFocus);
        }

        public void Draw(Rect position, GUIContent content, int controlID, bool on)
        {
            if (Event.current.type == EventType.Repaint)
                INTERNAL_CALL_Internal_Draw2(m_Ptr, ref position, content, controlID, on);
        }

        public void Draw(Rect position, string text, bool isHover, bool isActive, bool on, bool hasKeyboardFocus)
        {
            Draw(position, GUIContent.Temp(text), isHover, isActive, on, hasKeyboardFocus);
        }

        public Vector2 CalcSize(GUIContent content)
        {
            Vector2 size;
            Internal_CalcSize(m_Ptr, content, out size);
            return size;
        }

        public float CalcHeight(GUIContent content, float width) { return Internal_CalcHeight(m_Ptr, content, width); }

        public void CalcMinMaxWidth(GUIContent content, out float minWidth, out float maxWidth)
        {
            Internal_CalcMinMaxWidth(m_Ptr, content, out minWidth, out maxWidth);
        }

        internal Vector2 CalcSizeWithConstraints(GUIContent content, Vector2 constraints)
        {
            Vector2 size;
            INTERNAL_CALL_Internal_CalcSizeWithConstraints(m_Ptr, content, ref constraints, out size);
            return size;
        }

        // The text cursor before character index, drawn when the control has the keyboard focus.
        public void DrawCursor(Rect position, GUIContent content, int controlID, int character)
        {
            Event e = Event.current;
            if (e.type != EventType.Repaint)
                return;
            Color cursorColor = GUI.skin.settings.cursorColor;
            float flash = (Time.realtimeSinceStartup - Internal_GetCursorFlashOffset()) * GUI.skin.settings.cursorFlashSpeed;
            if (GUI.skin.settings.cursorFlashSpeed == 0f || flash % 1f < 0.5f)
                INTERNAL_CALL_Internal_DrawCursor(m_Ptr, ref position, content, character, ref cursorColor);
        }

        // Background, the selection from first to last (or the cursor when they meet) and the content.
        public void DrawWithTextSelection(Rect position, GUIContent content, int controlID, int firstSelectedCharacter, int lastSelectedCharacter)
        {
            DrawWithTextSelection(position, content, controlID, firstSelectedCharacter, lastSelectedCharacter, false);
        }

        internal void DrawWithTextSelection(Rect position, GUIContent content, int controlID, int firstSelectedCharacter, int lastSelectedCharacter,
                                            bool drawSelectionAsComposition)
        {
            if (Event.current.type != EventType.Repaint)
                return;
            Color cursorColor = GUI.skin.settings.cursorColor;
            float speed = GUI.skin.settings.cursorFlashSpeed;
            bool flashOn = speed == 0f || ((Time.realtimeSinceStartup - Internal_GetCursorFlashOffset()) * speed) % 1f < 0.5f;
            if (!flashOn)
                cursorColor = new Color(0f, 0f, 0f, 0f);
            Color selectionColor = GUI.skin.settings.selectionColor;
            bool focus = GUIUtility.keyboardControl == controlID;
            Vector2 mouse = Event.current.mousePosition;
            bool hover = mouse.x >= position.x && mouse.x < position.x + position.width && mouse.y >= position.y &&
                         mouse.y < position.y + position.height;
            INTERNAL_CALL_Internal_DrawWithTextSelection(m_Ptr, ref position, content, firstSelectedCharacter, lastSelectedCharacter, ref cursorColor,
                                                         ref selectionColor, hover, controlID == GUIUtility.hotControl, false, focus,
                                                         drawSelectionAsComposition);
        }

        public Vector2 GetCursorPixelPosition(Rect position, GUIContent content, int cursorStringIndex)
        {
            Vector2 p;
            INTERNAL_CALL_Internal_GetCursorPixelPosition(m_Ptr, ref position, content, cursorStringIndex, out p);
            return p;
        }

        public int GetCursorStringIndex(Rect position, GUIContent content, Vector2 cursorPixelPosition)
        {
            return INTERNAL_CALL_Internal_GetCursorStringIndex(m_Ptr, ref position, content, ref cursorPixelPosition);
        }

        internal int GetNumCharactersThatFitWithinWidth(string text, float width)
        {
            return Internal_GetNumCharactersThatFitWithinWidth(m_Ptr, text, width);
        }

        public override string ToString() { return string.Format("GUIStyle '{0}'", name); }
    }

    // How text fields behave and look in a skin: the cursor's flash speed (from the system's caret
    // blink time unless set) and colours.
    [Serializable]
    public sealed partial class GUISettings
    {
        [SerializeField] bool m_DoubleClickSelectsWord = true;
        [SerializeField] bool m_TripleClickSelectsLine = true;
        [SerializeField] Color m_CursorColor = new Color(1f, 1f, 1f, 1f);
        [SerializeField] float m_CursorFlashSpeed = -1f;
        [SerializeField] Color m_SelectionColor = new Color(0.5f, 0.5f, 1f, 1f);

        public bool doubleClickSelectsWord { get { return m_DoubleClickSelectsWord; } set { m_DoubleClickSelectsWord = value; } }
        public bool tripleClickSelectsLine { get { return m_TripleClickSelectsLine; } set { m_TripleClickSelectsLine = value; } }
        public Color cursorColor { get { return m_CursorColor; } set { m_CursorColor = value; } }
        public float cursorFlashSpeed
        {
            get { return m_CursorFlashSpeed >= 0f ? m_CursorFlashSpeed : Internal_GetCursorFlashSpeed(); }
            set { m_CursorFlashSpeed = value; }
        }
        public Color selectionColor { get { return m_SelectionColor; } set { m_SelectionColor = value; } }
    }

    // Which displays a component's OnGUI draws on (a mask of display bits); display 0 without it.
    [AttributeUsage(AttributeTargets.Method)]
    public class GUITargetAttribute : Attribute
    {
        internal int displayMask;

        public GUITargetAttribute() { displayMask = -1; }
        public GUITargetAttribute(int displayIndex) { displayMask = 1 << displayIndex; }
        public GUITargetAttribute(int displayIndex, int displayIndex1) { displayMask = (1 << displayIndex) | (1 << displayIndex1); }
        public GUITargetAttribute(int displayIndex, int displayIndex1, params int[] displayIndexList)
        {
            displayMask = (1 << displayIndex) | (1 << displayIndex1);
            for (int i = 0; i < displayIndexList.Length; ++i)
                displayMask |= 1 << displayIndexList[i];
        }

        // The engine asks this for the class's OnGUI method; -1 means no attribute (display 0).
        static int GetGUITargetAttrValue(Type klass, string methodName)
        {
            var method = klass.GetMethod(methodName, System.Reflection.BindingFlags.Public | System.Reflection.BindingFlags.NonPublic |
                                                     System.Reflection.BindingFlags.Instance | System.Reflection.BindingFlags.Static);
            if (method != null)
            {
                object[] attributes = method.GetCustomAttributes(true);
                for (int i = 0; i < attributes.Length; ++i)
                {
                    var target = attributes[i] as GUITargetAttribute;
                    if (target != null)
                        return target.displayMask;
                }
            }
            return -1;
        }
    }

    // What a slider remembers while it is dragged.
    internal class SliderState
    {
        public float dragStartPos;
        public float dragStartValue;
        public bool isDragging;
    }

    // A set of styles. Without a skin of its own the GUI uses the built-in one ("GameSkin"), else one
    // made here: white text on the built-in font, a button whose background scripts may set.
    public sealed class GUISkin : ScriptableObject
    {
        // Serialized in this order (the built-in skin asset holds them).
        [SerializeField] GUIStyle m_box;
        [SerializeField] GUIStyle m_button;
        [SerializeField] GUIStyle m_toggle;
        [SerializeField] GUIStyle m_label;
        [SerializeField] GUIStyle m_window;
        [SerializeField] GUIStyle m_textField;
        [SerializeField] GUIStyle m_textArea;
        [SerializeField] GUIStyle m_horizontalSlider;
        [SerializeField] GUIStyle m_horizontalSliderThumb;
        [SerializeField] GUIStyle m_verticalSlider;
        [SerializeField] GUIStyle m_verticalSliderThumb;
        [SerializeField] GUIStyle m_horizontalScrollbar;
        [SerializeField] GUIStyle m_horizontalScrollbarThumb;
        [SerializeField] GUIStyle m_horizontalScrollbarLeftButton;
        [SerializeField] GUIStyle m_horizontalScrollbarRightButton;
        [SerializeField] GUIStyle m_verticalScrollbar;
        [SerializeField] GUIStyle m_verticalScrollbarThumb;
        [SerializeField] GUIStyle m_verticalScrollbarUpButton;
        [SerializeField] GUIStyle m_verticalScrollbarDownButton;
        [SerializeField] GUIStyle m_ScrollView;
        [SerializeField] GUIStyle[] m_CustomStyles;
        GUISettings m_Settings = new GUISettings();

        internal static GUISkin s_Current;

        public GUIStyle label { get { return m_label; } set { m_label = value; } }
        public GUIStyle button { get { return m_button; } set { m_button = value; } }
        public GUIStyle box { get { return m_box; } set { m_box = value; } }
        public GUIStyle toggle { get { return m_toggle; } set { m_toggle = value; } }
        public GUIStyle window { get { return m_window; } set { m_window = value; } }
        public GUIStyle textField { get { return m_textField; } set { m_textField = value; } }
        public GUIStyle textArea { get { return m_textArea; } set { m_textArea = value; } }
        public GUIStyle horizontalSlider { get { return m_horizontalSlider; } set { m_horizontalSlider = value; } }
        public GUIStyle horizontalSliderThumb { get { return m_horizontalSliderThumb; } set { m_horizontalSliderThumb = value; } }
        public GUIStyle verticalSlider { get { return m_verticalSlider; } set { m_verticalSlider = value; } }
        public GUIStyle verticalSliderThumb { get { return m_verticalSliderThumb; } set { m_verticalSliderThumb = value; } }
        public GUIStyle horizontalScrollbar { get { return m_horizontalScrollbar; } set { m_horizontalScrollbar = value; } }
        public GUIStyle horizontalScrollbarThumb { get { return m_horizontalScrollbarThumb; } set { m_horizontalScrollbarThumb = value; } }
        public GUIStyle horizontalScrollbarLeftButton { get { return m_horizontalScrollbarLeftButton; } set { m_horizontalScrollbarLeftButton = value; } }
        public GUIStyle horizontalScrollbarRightButton { get { return m_horizontalScrollbarRightButton; } set { m_horizontalScrollbarRightButton = value; } }
        public GUIStyle verticalScrollbar { get { return m_verticalScrollbar; } set { m_verticalScrollbar = value; } }
        public GUIStyle verticalScrollbarThumb { get { return m_verticalScrollbarThumb; } set { m_verticalScrollbarThumb = value; } }
        public GUIStyle verticalScrollbarUpButton { get { return m_verticalScrollbarUpButton; } set { m_verticalScrollbarUpButton = value; } }
        public GUIStyle verticalScrollbarDownButton { get { return m_verticalScrollbarDownButton; } set { m_verticalScrollbarDownButton = value; } }
        public GUIStyle scrollView { get { return m_ScrollView; } set { m_ScrollView = value; } }
        public GUIStyle[] customStyles { get { return m_CustomStyles; } set { m_CustomStyles = value; } }
        public GUISettings settings { get { return m_Settings; } }

        // The skin's style of that name (case ignored), the custom styles included; null when none.
        public GUIStyle FindStyle(string styleName)
        {
            GUIStyle[] named = { m_box, m_button, m_toggle, m_label, m_window, m_textField, m_textArea, m_horizontalSlider,
                                 m_horizontalSliderThumb, m_verticalSlider, m_verticalSliderThumb, m_horizontalScrollbar,
                                 m_horizontalScrollbarThumb, m_horizontalScrollbarLeftButton, m_horizontalScrollbarRightButton,
                                 m_verticalScrollbar, m_verticalScrollbarThumb, m_verticalScrollbarUpButton, m_verticalScrollbarDownButton,
                                 m_ScrollView };
            foreach (GUIStyle s in named)
                if (s != null && string.Equals(s.name, styleName, StringComparison.OrdinalIgnoreCase))
                    return s;
            if (m_CustomStyles != null)
                foreach (GUIStyle s in m_CustomStyles)
                    if (s != null && string.Equals(s.name, styleName, StringComparison.OrdinalIgnoreCase))
                        return s;
            return null;
        }

        public GUIStyle GetStyle(string styleName)
        {
            GUIStyle s = FindStyle(styleName);
            if (s == null)
                Debug.LogWarning("Unable to find style '" + styleName + "' in skin '" + name + "'");
            return s != null ? s : GUIStyle.none;
        }

        static GUIStyle Named(GUIStyle from, string styleName)
        {
            GUIStyle s = from != null ? new GUIStyle(from) : new GUIStyle();
            s.name = styleName;
            return s;
        }

        internal void MakeDefaultStyles()
        {
            m_label = new GUIStyle();
            m_label.name = "label";
            m_label.normal.textColor = new Color(1f, 1f, 1f, 1f);
            m_label.padding = new RectOffset(3, 3, 3, 3);
            m_label.wordWrap = true;
            m_button = new GUIStyle();
            m_button.name = "button";
            m_button.normal.textColor = new Color(0.9f, 0.9f, 0.9f, 1f);
            m_button.alignment = TextAnchor.MiddleCenter;
            m_button.padding = new RectOffset(6, 6, 3, 3);
            m_box = new GUIStyle(m_button);
            m_box.name = "box";
            m_box.alignment = TextAnchor.UpperCenter;
            m_toggle = new GUIStyle(m_label);
            m_toggle.name = "toggle";
            m_window = new GUIStyle(m_label);
            m_window.name = "window";
            m_window.alignment = TextAnchor.UpperCenter;
            m_window.padding = new RectOffset(8, 8, 20, 8);
            m_window.wordWrap = false;
            m_textField = Named(m_label, "textfield");
            m_textField.wordWrap = false;
            m_textField.clipping = TextClipping.Clip;
            m_textField.focused.textColor = m_textField.normal.textColor;
            m_textArea = Named(m_textField, "textarea");
            m_textArea.wordWrap = true;
            m_horizontalSlider = Named(null, "horizontalslider");
            m_horizontalSlider.fixedHeight = 12f;
            m_horizontalSliderThumb = Named(null, "horizontalsliderthumb");
            m_horizontalSliderThumb.fixedWidth = 12f;
            m_horizontalSliderThumb.fixedHeight = 12f;
            m_verticalSlider = Named(null, "verticalslider");
            m_verticalSlider.fixedWidth = 12f;
            m_verticalSliderThumb = Named(m_horizontalSliderThumb, "verticalsliderthumb");
            m_horizontalScrollbar = Named(null, "horizontalscrollbar");
            m_horizontalScrollbar.fixedHeight = 15f;
            m_horizontalScrollbarThumb = Named(null, "horizontalscrollbarthumb");
            m_horizontalScrollbarThumb.fixedHeight = 13f;
            m_horizontalScrollbarLeftButton = Named(null, "horizontalscrollbarleftbutton");
            m_horizontalScrollbarRightButton = Named(null, "horizontalscrollbarrightbutton");
            m_verticalScrollbar = Named(null, "verticalscrollbar");
            m_verticalScrollbar.fixedWidth = 15f;
            m_verticalScrollbarThumb = Named(null, "verticalscrollbarthumb");
            m_verticalScrollbarThumb.fixedWidth = 13f;
            m_verticalScrollbarUpButton = Named(null, "verticalscrollbarupbutton");
            m_verticalScrollbarDownButton = Named(null, "verticalscrollbardownbutton");
            m_ScrollView = Named(null, "scrollview");
            m_CustomStyles = new GUIStyle[0];
        }
    }

    // The immediate-mode controls.
    public partial class GUI
    {
        const int kToggleHint = 0x22A31;
        static GUISkin s_Skin;
        static GUISkin s_DefaultSkin;

        // The script's skin, else the default one (made once).
        public static GUISkin skin
        {
            get
            {
                if (s_Skin != null)
                    return s_Skin;
                if (s_DefaultSkin == null)
                    s_DefaultSkin = GUIUtility.Internal_GetDefaultSkin();
                if (s_DefaultSkin == null)
                {
                    s_DefaultSkin = ScriptableObject.CreateInstance<GUISkin>();
                    s_DefaultSkin.MakeDefaultStyles();
                }
                return s_DefaultSkin;
            }
            set { s_Skin = value; }
        }

        // Lets the default skin go (its styles' records are freed with them); the next use makes it again.
        internal static void Internal_ReleaseDefaultSkin()
        {
            // What the layout and the text fields keep refers to the skin's styles.
            GUILayoutUtility.Internal_Clear();
            GUIUtility.Internal_ClearStateObjects();
            if (s_DefaultSkin != null)
                Object.DestroyImmediate(s_DefaultSkin);
            s_DefaultSkin = null;
            s_Skin = null;
        }

        public static Color color
        {
            get { Color c; INTERNAL_get_color(out c); return c; }
            set { INTERNAL_set_color(ref value); }
        }

        public static Color backgroundColor
        {
            get { Color c; INTERNAL_get_backgroundColor(out c); return c; }
            set { INTERNAL_set_backgroundColor(ref value); }
        }

        public static Color contentColor
        {
            get { Color c; INTERNAL_get_contentColor(out c); return c; }
            set { INTERNAL_set_contentColor(ref value); }
        }

        public static Matrix4x4 matrix { get { return GUIClip.GetMatrix(); } set { GUIClip.SetMatrix(value); } }

        public static void Label(Rect position, string text) { Label(position, GUIContent.Temp(text), skin.label); }
        public static void Label(Rect position, string text, GUIStyle style) { Label(position, GUIContent.Temp(text), style); }
        public static void Label(Rect position, GUIContent content) { Label(position, content, skin.label); }
        public static void Label(Rect position, GUIContent content, GUIStyle style) { DoLabel(position, content, style.m_Ptr); }

        public static void Box(Rect position, string text) { Label(position, GUIContent.Temp(text), skin.box); }

        public static bool Button(Rect position, string text) { return DoButton(position, GUIContent.Temp(text), skin.button.m_Ptr); }
        public static bool Button(Rect position, string text, GUIStyle style) { return DoButton(position, GUIContent.Temp(text), style.m_Ptr); }
        public static bool Button(Rect position, GUIContent content, GUIStyle style) { return DoButton(position, content, style.m_Ptr); }

        public static bool Toggle(Rect position, bool value, string text) { return Toggle(position, value, GUIContent.Temp(text), skin.toggle); }
        public static bool Toggle(Rect position, bool value, GUIContent content, GUIStyle style)
        {
            int id = GUIUtility.GetControlID(kToggleHint, FocusType.Native, position);
            return DoToggle(position, id, value, content, style.m_Ptr);
        }

        // Windows: declared in every OnGUI call; the function draws the window's controls in its own
        // coordinates, (0, 0) at the window's top-left corner.
        public delegate void WindowFunction(int id);

        public static Rect Window(int id, Rect clientRect, WindowFunction func, string text)
        {
            return DoWindow(id, clientRect, func, GUIContent.Temp(text), skin.window, skin, true);
        }
        public static Rect Window(int id, Rect clientRect, WindowFunction func, GUIContent content)
        {
            return DoWindow(id, clientRect, func, content, skin.window, skin, true);
        }
        public static Rect Window(int id, Rect clientRect, WindowFunction func, string text, GUIStyle style)
        {
            return DoWindow(id, clientRect, func, GUIContent.Temp(text), style, skin, true);
        }
        public static Rect Window(int id, Rect clientRect, WindowFunction func, GUIContent title, GUIStyle style)
        {
            return DoWindow(id, clientRect, func, title, style, skin, true);
        }

        public static Rect ModalWindow(int id, Rect clientRect, WindowFunction func, string text)
        {
            return DoModalWindow(id, clientRect, func, GUIContent.Temp(text), skin.window, skin);
        }
        public static Rect ModalWindow(int id, Rect clientRect, WindowFunction func, string text, GUIStyle style)
        {
            return DoModalWindow(id, clientRect, func, GUIContent.Temp(text), style, skin);
        }

        static Rect DoWindow(int id, Rect clientRect, WindowFunction func, GUIContent title, GUIStyle style, GUISkin skin, bool forceRectOnLayout)
        {
            Rect result;
            INTERNAL_CALL_DoWindow(id, ref clientRect, func, title, style, skin, forceRectOnLayout, out result);
            return result;
        }

        static Rect DoModalWindow(int id, Rect clientRect, WindowFunction func, GUIContent content, GUIStyle style, GUISkin skin)
        {
            Rect result;
            INTERNAL_CALL_DoModalWindow(id, ref clientRect, func, content, style, skin, out result);
            return result;
        }

        // A press inside the rectangle (window coordinates) drags the window; the whole window without one.
        public static void DragWindow(Rect position) { INTERNAL_CALL_DragWindow(ref position); }
        public static void DragWindow() { DragWindow(new Rect(0f, 0f, 10000f, 10000f)); }

        // The engine runs a window's function through this, with the skin it was declared with.
        internal static void CallWindowDelegate(WindowFunction func, int id, GUISkin windowSkin, int forceRect, float width, float height, GUIStyle style)
        {
            GUISkin before = s_Skin;
            s_Skin = windowSkin;
            object outerLayout = GUILayoutUtility.BeginWindow(id);
            try
            {
                func(id);
            }
            finally
            {
                GUILayoutUtility.EndWindow(outerLayout, width, height, style);
                s_Skin = before;
            }
        }

        static void DoLabel(Rect position, GUIContent content, IntPtr style) { INTERNAL_CALL_DoLabel(ref position, content, style); }
        static bool DoButton(Rect position, GUIContent content, IntPtr style) { return INTERNAL_CALL_DoButton(ref position, content, style); }
        static bool DoToggle(Rect position, int id, bool value, GUIContent content, IntPtr style)
        {
            return INTERNAL_CALL_DoToggle(ref position, id, value, content, style);
        }
    }

    // Thrown to leave the current OnGUI at once; the GUI handles it quietly.
    public sealed class ExitGUIException : Exception
    {
    }

    public partial class GUIUtility
    {
        internal static int s_SkinMode;
        internal static int s_OriginalID;

        public static int hotControl { get { return Internal_GetHotControl(); } set { Internal_SetHotControl(value); } }
        public static int keyboardControl { get { return Internal_GetKeyboardControl(); } set { Internal_SetKeyboardControl(value); } }

        public static int GetControlID(FocusType focus) { return GetControlID(0, focus); }
        public static int GetControlID(int hint, FocusType focus, Rect position) { return INTERNAL_CALL_GetControlIDWithRect(hint, focus, ref position); }

        public static void ExitGUI()
        {
            Internal_ExitGUI();
            throw new ExitGUIException();
        }

        // The engine calls these around every OnGUI method.
        internal static void BeginGUI(int skinMode, int instanceID, int useGUILayout)
        {
            s_SkinMode = skinMode;
            s_OriginalID = instanceID;
            GUI.skin = null;
            if (useGUILayout != 0)
                GUILayoutUtility.Begin(instanceID);
        }

        // The layout pass of a component that uses the layout ends with its controls placed.
        internal static void EndGUI(int layoutType)
        {
            if (layoutType != 0 && Event.current.type == EventType.Layout)
                GUILayoutUtility.Layout();
        }

        // True: the exception was the GUI's own way out (nothing to log).
        internal static bool EndGUIFromException(Exception exception)
        {
            Exception e = exception;
            while (e is System.Reflection.TargetInvocationException && e.InnerException != null)
                e = e.InnerException;
            return e is ExitGUIException;
        }
    }

    public partial class GUILayoutUtility
    {
        internal static Rect GetWindowRect(int windowID) { Rect r; INTERNAL_CALL_Internal_GetWindowRect(windowID, out r); return r; }
        internal static void MoveWindow(int windowID, Rect r) { INTERNAL_CALL_Internal_MoveWindow(windowID, ref r); }
        internal static Rect GetWindowsBounds() { Rect r; INTERNAL_CALL_GetWindowsBounds(out r); return r; }
    }

    public partial class GUIClip
    {
        public static void Push(Rect screenRect, Vector2 scrollOffset, Vector2 renderOffset, bool resetOffset)
        {
            INTERNAL_CALL_Push(ref screenRect, ref scrollOffset, ref renderOffset, resetOffset);
        }

        public static Vector2 Unclip(Vector2 pos) { INTERNAL_CALL_Unclip(ref pos); return pos; }
        public static Vector2 Clip(Vector2 absolutePos) { INTERNAL_CALL_Clip(ref absolutePos); return absolutePos; }
        public static Rect visibleRect { get { Rect r; INTERNAL_get_visibleRect(out r); return r; } }
        public static Rect topmostRect { get { Rect r; INTERNAL_get_topmostRect(out r); return r; } }
        internal static Matrix4x4 GetMatrix() { Matrix4x4 m; INTERNAL_CALL_GetMatrix(out m); return m; }
        internal static void SetMatrix(Matrix4x4 m) { INTERNAL_CALL_SetMatrix(ref m); }
    }
}
