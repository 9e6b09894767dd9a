using System;
using System.Reflection;
using QorvaEngine;

// On the GUI test game's object: every OnGUI draws a label "Clicks: N" (the default label style) and
// a button "Press" with a style of its own, a generated 16 x 16 background (a 4-texel frame of
// (40, 60, 200) around (230, 200, 60)) nine-sliced with borders 4 and black centred text. A click on
// the button logs one line and counts; the first repaint after a change logs the label's new text,
// and a release nobody used logs that it landed on empty space. Beside them the button's style
// disabled without text, and its background texture as an image-only label. Below them a window
// "Window" (a 16 x 16 background, a 4-texel frame of (120, 40, 40) around (20, 90, 30), nine-sliced
// with borders 4, white title centred at the top) whose function draws the label "Inside" and lets
// the title bar drag the window; a move logs the window's new corner. Below them one style drawn in
// its hover, active and on states, each with a background of its own; beside the label a box of the
// built-in skin, whose first repaint line names the skin and the box's texture; and a text field's
// look: a three-line selection and a cursor, drawn with the skin's label style. Under them a text
// field of the skin, focused from the start with its cursor after a text too long for it: the text
// scrolls so that the cursor stays in view, clipped to the field's content rectangle; under it a
// slider of the skin at a quarter of its range. Right of the disabled button, laid out in an area, an
// empty text field of the skin with a button under it.
public class DemoGUIScript : MonoBehaviour
{
    // A style as a serializable field: written to JSON and read back into a fresh holder.
    [Serializable]
    public class StyleHolder
    {
        public GUIStyle style;
        public GUIStyle[] more;
        public int after;
    }

    // DemoGUI.h's text field text.
    public const string FieldText = "The quick brown fox jumps";
    string m_FieldText = FieldText;
    bool m_FieldFocused;
    string m_FieldShown;
    float m_FieldScroll;
    bool m_LayoutReported;
    string m_EmptyText = "";
    string m_EmptyShown;
    float m_Slider = 0.25f;

    const int Size = 16;
    const int Border = 4;
    int m_Clicks;
    GUIStyle m_Button;
    bool m_Reported;
    string m_Shown;

    GUIStyle m_Window;
    Rect m_WindowRect = new Rect(40, 160, 240, 70);

    static Texture2D FramedTexture(Color32 frameColour, Color32 insideColour)
    {
        var texture = new Texture2D(Size, Size, TextureFormat.RGBA32, false);
        var pixels = new Color32[Size * Size];
        for (int y = 0; y < Size; ++y)
            for (int x = 0; x < Size; ++x)
            {
                bool frame = x < Border || y < Border || x >= Size - Border || y >= Size - Border;
                pixels[y * Size + x] = frame ? frameColour : insideColour;
            }
        texture.SetPixels32(pixels, 0);
        texture.filterMode = FilterMode.Point;
        texture.Apply(false);
        return texture;
    }

    GUIStyle WindowStyle()
    {
        if (m_Window != null)
            return m_Window;
        m_Window = new GUIStyle();
        m_Window.name = "demo window";
        m_Window.normal.background = FramedTexture(new Color32(120, 40, 40, 255), new Color32(20, 90, 30, 255));
        m_Window.normal.textColor = new Color(1f, 1f, 1f, 1f);
        m_Window.border = new RectOffset(Border, Border, Border, Border);
        m_Window.padding = new RectOffset(4, 4, 4, 4);
        m_Window.alignment = TextAnchor.UpperCenter;
        return m_Window;
    }

    GUIStyle m_States;

    // Normal is the button's background; hover, active and on have their own frame and inside.
    GUIStyle StatesStyle()
    {
        if (m_States != null)
            return m_States;
        m_States = new GUIStyle();
        m_States.name = "demo states";
        m_States.normal.background = ButtonStyle().normal.background;
        m_States.hover.background = FramedTexture(new Color32(200, 40, 200, 255), new Color32(40, 200, 200, 255));
        m_States.active.background = FramedTexture(new Color32(250, 250, 250, 255), new Color32(100, 100, 100, 255));
        m_States.onNormal.background = FramedTexture(new Color32(255, 128, 0, 255), new Color32(0, 128, 255, 255));
        m_States.border = new RectOffset(Border, Border, Border, Border);
        return m_States;
    }

    void WindowContents(int id)
    {
        GUI.Label(new Rect(8, 24, 200, 20), "Inside");
        GUI.DragWindow(new Rect(0, 0, 240, 20));
    }

    GUIStyle ButtonStyle()
    {
        if (m_Button != null)
            return m_Button;
        var texture = FramedTexture(new Color32(40, 60, 200, 255), new Color32(230, 200, 60, 255));
        m_Button = new GUIStyle();
        m_Button.name = "demo button";
        m_Button.normal.background = texture;
        m_Button.normal.textColor = new Color(0f, 0f, 0f, 1f);
        m_Button.border = new RectOffset(Border, Border, Border, Border);
        m_Button.alignment = TextAnchor.MiddleCenter;
        return m_Button;
    }

    // The style's size of a content under limits (the layout's own measure; not public).
    static Vector2 CalcSizeWithConstraints(GUIStyle style, GUIContent content, Vector2 limits)
    {
        MethodInfo m = typeof(GUIStyle).GetMethod("CalcSizeWithConstraints", BindingFlags.NonPublic | BindingFlags.Instance);
        return (Vector2)m.Invoke(style, new object[] { content, limits });
    }

    void ReportStyles()
    {
        // Image-left content: "Press" beside a 16 x 48 image, limited in width, in height, and both.
        var tall = new Texture2D(16, 48, TextureFormat.RGBA32, false);
        var content = new GUIContent("Press", tall);
        GUIStyle measure = GUI.skin.label;
        float textWidth = measure.CalcSize(new GUIContent("Press")).x - 6f;
        Vector2 byWidth = CalcSizeWithConstraints(measure, content, new Vector2(textWidth + 8f, 0f));
        Vector2 byHeight = CalcSizeWithConstraints(measure, content, new Vector2(0f, 30f));
        Vector2 both = CalcSizeWithConstraints(measure, content, new Vector2(textWidth + 8f, 30f));
        Debug.Log("DemoGUIScript: constrained sizes " + byWidth.x + " " + byWidth.y + " " + byHeight.x + " " + byHeight.y + " " + both.x + " " +
                  both.y);
        Destroy(tall);

        // A style and an array of them as JSON, and back into a fresh holder.
        var holder = new StyleHolder();
        holder.style = new GUIStyle(GUI.skin.textField);
        holder.style.fontSize = 13;
        holder.style.contentOffset = new Vector2(2f, -1f);
        holder.more = new[] { GUI.skin.FindStyle("demo custom") };
        holder.after = 9;
        string json = ZadiZuzerez.ToJson(holder);
        var back = new StyleHolder();
        ZadiZuzerez.FromJsonOverwrite(json, back);
        GUIStyle read = back.style;
        Debug.Log("DemoGUIScript: style JSON " + json.Length + " chars, read " + read.name + " " + read.fontSize + " " + read.clipping + " " +
                  read.padding.left + " " + read.contentOffset.x + "," + read.contentOffset.y + " " +
                  (read.normal.background != null ? read.normal.background.name : "none") + " " + back.more.Length + " " +
                  back.more[0].name + " " + back.more[0].fontSize + " after " + back.after +
                  (json.Contains("\"m_Font\":{\"instanceID\":") ? " font as instance id" : " font missing"));
        // Read again into the same holder: the style object is kept and its record filled anew (the
        // text colour set to black through its normal state comes back white), and the engine's call
        // after the read drops the state wrappers the style had made.
        GUIStyle keptStyle = back.style;
        GUIStyleState keptState = keptStyle.normal;
        keptState.textColor = new Color(0f, 0f, 0f, 1f);
        ZadiZuzerez.FromJsonOverwrite(json, back);
        Debug.Log("DemoGUIScript: style read again, same style " + ReferenceEquals(keptStyle, back.style) + ", states made again " +
                  !ReferenceEquals(keptState, back.style.normal) + ", text colour " + back.style.normal.textColor.r + " " +
                  back.style.normal.textColor.g + " " + back.style.normal.textColor.b);
        Debug.Log("DemoGUIScript: skin styles " + GUI.skin.textField.name + " " + GUI.skin.textArea.name + " " + GUI.skin.horizontalSlider.name + " " +
                  GUI.skin.verticalScrollbarThumb.name + " " + GUI.skin.scrollView.name + " " + GUI.skin.customStyles.Length + " " +
                  (GUI.skin.textField.focused.background != null ? GUI.skin.textField.focused.background.name : "none"));
    }

    void OnGUI()
    {
        GUI.skin.settings.cursorFlashSpeed = 0f;
        string label = "Clicks: " + m_Clicks;
        GUI.Label(new Rect(40, 40, 200, 30), label);
        if (Event.current.type == EventType.Repaint && label != m_Shown)
        {
            if (m_Shown != null)
                Debug.Log("DemoGUIScript: label shows " + label);
            m_Shown = label;
        }
        if (GUI.Button(new Rect(40, 100, 160, 40), "Press", ButtonStyle()))
        {
            ++m_Clicks;
            Debug.Log("DemoGUIScript: button clicked, clicks " + m_Clicks);
        }
        // The same style disabled (half alpha, no text) and the background texture as an image-only
        // label scaled into a 14-point-high content rectangle.
        GUI.enabled = false;
        GUI.Button(new Rect(340, 100, 160, 40), "", ButtonStyle());
        GUI.enabled = true;
        GUI.Label(new Rect(340, 160, 200, 20), new GUIContent(ButtonStyle().normal.background));
        // A text field's style side: three lines with a selection from index 1 to 10 (from after the
        // first "o" to after "th"), and one line with the cursor after its last character; the
        // cursor does not flash here.
        // (Its control id is taken in every event, so that the controls after it keep theirs.)
        int field = GUIUtility.GetControlID(FocusType.Keyboard);
        if (Event.current.type == EventType.Repaint)
        {
            GUI.skin.settings.selectionColor = new Color(0.2f, 0.4f, 0.6f, 1f);
            GUI.skin.settings.cursorColor = new Color(1f, 0.6f, 0f, 1f);
            GUI.skin.settings.cursorFlashSpeed = 0f;
            int kept = GUIUtility.keyboardControl;
            GUIUtility.keyboardControl = field;
            GUI.skin.label.DrawWithTextSelection(new Rect(340, 330, 200, 70), new GUIContent("one\ntwo\nthree"), field, 1, 10);
            GUI.skin.label.DrawWithTextSelection(new Rect(340, 410, 200, 30), new GUIContent("one"), field, 3, 3);
            GUIUtility.keyboardControl = kept;
        }
        // The text field: focused once, its cursor moved after the text.
        GUI.SetNextControlName("demo field");
        m_FieldText = GUI.TextField(new Rect(40, 300, 120, 28), m_FieldText);
        if (!m_FieldFocused)
        {
            GUI.FocusControl("demo field");
            var editor = (TextEditor)GUIUtility.GetStateObject(typeof(TextEditor), GUIUtility.keyboardControl);
            editor.text = m_FieldText;
            editor.MoveTextEnd();
            m_FieldFocused = GUI.GetNameOfFocusedControl() == "demo field";
        }
        if (Event.current.type == EventType.Repaint && m_FieldText != m_FieldShown)
        {
            if (m_FieldShown != null)
                Debug.Log("DemoGUIScript: text field shows " + m_FieldText);
            m_FieldShown = m_FieldText;
        }
        // The focused field's scroll, whenever it changes.
        TextEditor focused = (TextEditor)GUIUtility.QueryStateObject(typeof(TextEditor), GUIUtility.keyboardControl);
        if (Event.current.type == EventType.Repaint && focused != null && focused.scrollOffset.x != m_FieldScroll)
        {
            m_FieldScroll = focused.scrollOffset.x;
            Debug.Log("DemoGUIScript: text field scrolled " + focused.scrollOffset.x + " cursor " + focused.cursorIndex);
        }
        // A slider of the skin at a quarter; a move logs its new value.
        float slid = GUI.HorizontalSlider(new Rect(40, 350, 200, 12), m_Slider, 0f, 1f);
        if (slid != m_Slider)
            Debug.Log("DemoGUIScript: slider at " + slid);
        m_Slider = slid;
        // Placed by the layout: a label and a button side by side in an area; the first repaint logs
        // their rectangles (the area's coordinates).
        GUILayout.BeginArea(new Rect(340, 190, 280, 44));
        GUILayout.BeginHorizontal();
        GUILayout.Label("Name");
        Rect nameRect = GUILayoutUtility.GetLastRect();
        GUILayout.Button("OK");
        Rect okRect = GUILayoutUtility.GetLastRect();
        GUILayout.EndHorizontal();
        GUILayout.EndArea();
        if (Event.current.type == EventType.Repaint && !m_LayoutReported)
        {
            m_LayoutReported = true;
            Debug.Log("DemoGUIScript: layout label " + nameRect.x + " " + nameRect.y + " " + nameRect.width + " " + nameRect.height + " button " + okRect.x +
                      " " + okRect.y + " " + okRect.width + " " + okRect.height);
        }
        // Placed by the layout in an area of its own: an empty text field of the skin and a button
        // under it; every repaint after the field's text changed (and the first) logs the field's
        // text and both rectangles (the area's coordinates).
        GUILayout.BeginArea(new Rect(520, 90, 110, 80));
        m_EmptyText = GUILayout.TextField(m_EmptyText);
        Rect emptyRect = GUILayoutUtility.GetLastRect();
        GUILayout.Button("Under");
        Rect underRect = GUILayoutUtility.GetLastRect();
        GUILayout.EndArea();
        if (Event.current.type == EventType.Repaint && m_EmptyText != m_EmptyShown)
        {
            m_EmptyShown = m_EmptyText;
            Debug.Log("DemoGUIScript: empty field layout text '" + m_EmptyText + "' field " + emptyRect.x + " " + emptyRect.y + " " +
                      emptyRect.width + " " + emptyRect.height + " under " + underRect.x + " " + underRect.y + " " + underRect.width + " " +
                      underRect.height);
        }
        // A box of the default (built-in) skin.
        GUI.Box(new Rect(560, 40, 60, 40), "");
        // The style's states side by side: hovered, hovered and active, on.
        if (Event.current.type == EventType.Repaint)
        {
            StatesStyle().Draw(new Rect(340, 260, 40, 40), GUIContent.none, true, false, false, false);
            StatesStyle().Draw(new Rect(400, 260, 40, 40), GUIContent.none, true, true, false, false);
            StatesStyle().Draw(new Rect(460, 260, 40, 40), GUIContent.none, false, false, true, false);
        }
        Rect moved = GUI.Window(1, m_WindowRect, WindowContents, "Window", WindowStyle());
        if (moved.x != m_WindowRect.x || moved.y != m_WindowRect.y)
            Debug.Log("DemoGUIScript: window at " + moved.x + " " + moved.y);
        m_WindowRect = moved;
        // A release nobody used: the click landed on empty space.
        if (Event.current.type == EventType.MouseUp)
            Debug.Log("DemoGUIScript: mouse up on empty space at " + Event.current.mousePosition.x + " " + Event.current.mousePosition.y);
        if (Event.current.type == EventType.Repaint && !m_Reported)
        {
            m_Reported = true;
            ReportStyles();
            // Sizes the layout would ask for, measured with the skin's label style (padding 3, wrapping).
            GUIStyle measure = GUI.skin.label;
            float min, max;
            measure.CalcMinMaxWidth(new GUIContent("Clicks and windows"), out min, out max);
            Vector2 size = measure.CalcSize(new GUIContent("Press"));
            float wrapped = measure.CalcHeight(new GUIContent("one two three four"), 60f);
            Debug.Log("DemoGUIScript: sizes min " + min + " max " + max + " size " + size.x + " " + size.y + " wrapped height " + wrapped);
            Texture2D box = GUI.skin.box.normal.background;
            Debug.Log("DemoGUIScript: first repaint, label style " + GUI.skin.label.name + ", button style " + ButtonStyle().name +
                      ", hot control " + GUIUtility.hotControl + ", skin " + GUI.skin.name + ", box background " +
                      (box != null ? box.name + " " + box.width + "x" + box.height : "none"));
        }
    }
}
