using System;
using System.Collections.Generic;
using System.Reflection;
using System.Text;
using QorvaEngine;
using Object = QorvaEngine.Object;

// An OnGUI component of the GUI dispatch check: it logs each call (its name and the event type),
// sets its depth, draws a button over (0, 0, 100, 100) when asked and throws when asked.
public class GUIDispatchProbe : MonoBehaviour
{
    public static StringBuilder Log = new StringBuilder();
    public int depth = 1;
    public bool button;
    public bool throws;

    void OnGUI()
    {
        Log.Append(name).Append(':').Append(Event.current.type).Append(' ');
        GUI.depth = depth;
        if (throws && Event.current.type == EventType.Repaint)
            throw new InvalidOperationException("probe");
        if (button && GUI.Button(new Rect(0, 0, 100, 100), "b"))
            Log.Append(name).Append(":clicked ");
    }
}

// The window check's OnGUI component: it declares windows 1 (10, 10, 100, 100) and 2 (50, 50, 100,
// 100) unless told to drop one, a modal window 3 at (300, 300, 50, 50) when asked, and logs every
// non-layout event it and each window function get. Each window's title bar (0, 0, 100, 20 in the
// window) drags it; window 2 tries to open a window inside its function once.
public class GUIWindowProbe : MonoBehaviour
{
    public static StringBuilder Log = new StringBuilder();
    public bool dropFirst;
    public bool modal;
    public bool tryNested;
    public Rect first = new Rect(10, 10, 100, 100);
    public Rect second = new Rect(50, 50, 100, 100);
    public string nested = "";

    void Note(string who)
    {
        EventType t = Event.current.type;
        if (t != EventType.Layout)
            Log.Append(who).Append(':').Append(t).Append(' ');
    }

    void Window(int id)
    {
        Note("w" + id);
        if (id == 2 && tryNested)
        {
            tryNested = false;
            Rect r = GUI.Window(9, new Rect(1, 2, 3, 4), Window, "nested");
            nested = r.x + " " + r.y + " " + r.width + " " + r.height;
        }
        if (Event.current.type == EventType.MouseDown)
            Log.Append("at ").Append(Event.current.mousePosition.x).Append(',').Append(Event.current.mousePosition.y).Append(' ');
        GUI.DragWindow(new Rect(0, 0, 100, 20));
    }

    void OnGUI()
    {
        Note("comp");
        if (!dropFirst)
            first = GUI.Window(1, first, Window, "one");
        second = GUI.Window(2, second, Window, "two");
        if (modal)
            GUI.ModalWindow(3, new Rect(300, 300, 50, 50), Window, "three");
    }
}

// An OnGUI component for displays 1 and 2 only: it logs the display of every event it gets.
public class GUITargetProbe : MonoBehaviour
{
    public static StringBuilder Log = new StringBuilder();

    [GUITarget(1, 2)]
    void OnGUI()
    {
        if (Event.current.type != EventType.Layout)
            Log.Append(Event.current.displayIndex).Append(':').Append(Event.current.type).Append(' ');
    }
}

// Two text fields: the first edits `text` (at most 6 characters), the second `other`; every change
// the first reports (GUI.changed) is logged with the text, the cursor and the selection's other end.
public class GUITextFieldProbe : MonoBehaviour
{
    public static StringBuilder Log = new StringBuilder();
    public string text = "ab";
    public string other = "x";

    void OnGUI()
    {
        // A steady cursor: the repaint does not read the clock.
        GUI.skin.settings.cursorFlashSpeed = 0f;
        GUI.changed = false;
        text = GUI.TextField(new Rect(10, 10, 100, 20), text, 6);
        if (GUI.changed)
        {
            var editor = (TextEditor)GUIUtility.QueryStateObject(typeof(TextEditor), GUIUtility.keyboardControl);
            Log.Append('[').Append(text).Append(' ').Append(editor.cursorIndex).Append(' ').Append(editor.selectIndex).Append(']');
        }
        other = GUI.TextField(new Rect(10, 40, 100, 20), other);
    }
}

// Controls placed by the layout inside an area: a row of two fixed-width buttons around a flexible
// space, then a fixed-height label, a space and a label with margins of 4; the repaint logs their
// rectangles (the area's coordinates); a window's function lays out a button of its own.
public class GUILayoutProbe : MonoBehaviour
{
    public static StringBuilder Log = new StringBuilder();
    GUIStyle m_Margined;

    static void Note(string what)
    {
        if (Event.current.type != EventType.Repaint)
            return;
        Rect r = GUILayoutUtility.GetLastRect();
        Log.Append(what).Append(' ').Append(r.x).Append(' ').Append(r.y).Append(' ').Append(r.width).Append(' ').Append(r.height).Append(" | ");
    }

    void OnGUI()
    {
        if (m_Margined == null)
        {
            m_Margined = new GUIStyle();
            m_Margined.margin = new RectOffset(4, 4, 4, 4);
            m_Margined.padding = new RectOffset(4, 4, 4, 4);
        }
        GUILayout.BeginArea(new Rect(10, 20, 200, 100));
        GUILayout.BeginHorizontal();
        GUILayout.Button("a", GUILayout.Width(50));
        Note("a");
        GUILayout.FlexibleSpace();
        Note("flex");
        GUILayout.Button("b", GUILayout.Width(30));
        Note("b");
        GUILayout.EndHorizontal();
        Note("row");
        GUILayout.Label("c", GUILayout.Height(20));
        Note("c");
        GUILayout.Space(10);
        GUILayout.Label(new GUIContent("d"), m_Margined, GUILayout.Height(15), GUILayout.Width(40));
        Note("d");
        GUILayout.EndArea();
        // A window lays out its own controls inside its style's padding.
        GUI.Window(7, new Rect(300, 20, 100, 80), LaidOutWindow, "", m_Margined);
    }

    void LaidOutWindow(int id)
    {
        GUILayout.Button("w", GUILayout.Height(10));
        Note("win");
    }
}

// An OnGUI component beside the authorization dialog: it logs every event it gets.
public class GUIDialogBystander : MonoBehaviour
{
    public static StringBuilder Log = new StringBuilder();

    void OnGUI()
    {
        if (Event.current.type != EventType.Layout)
            Log.Append("bystander:").Append(Event.current.type).Append(' ');
    }
}

// A component with style fields: one style, an array and a list of them, and a value after them.
public class GUIStyleHolder : MonoBehaviour
{
    public GUIStyle style;
    public GUIStyle[] styles;
    public List<GUIStyle> styleList;
    public int after;

    static string Describe(GUIStyle s)
    {
        if (s == null)
            return "null";
        Texture2D hover = s.hover.background;
        return s.name + " " + s.fontSize + " " + s.alignment + " " + s.wordWrap + " " + s.padding.left + "/" + s.padding.right + "/" +
               s.padding.top + "/" + s.padding.bottom + " " + s.normal.textColor.r + "," + s.normal.textColor.a + " " + s.fixedWidth + " " +
               (hover != null ? hover.name : "none");
    }

    public string Summary()
    {
        string list = "";
        if (styleList != null)
            foreach (GUIStyle s in styleList)
                list += "[" + Describe(s) + "]";
        string array = "";
        if (styles != null)
            foreach (GUIStyle s in styles)
                array += "[" + Describe(s) + "]";
        return "style [" + Describe(style) + "] styles " + array + " list " + list + " after " + after;
    }
}

// Checks of the immediate-mode GUI bindings; one answer a line.
public static partial class BindingChecks
{
    static string GUIRaised(Action action)
    {
        try
        {
            action();
            return "none";
        }
        catch (Exception e)
        {
            return e.GetType().Name + (e.Message == "GetRef" ? "(GetRef)" : "");
        }
    }

    // Sets the wrapper's record pointer, answering the old one.
    static IntPtr SwapRecord(object wrapper, IntPtr value)
    {
        FieldInfo field = wrapper.GetType().GetField("m_Ptr", BindingFlags.NonPublic | BindingFlags.Instance);
        var old = (IntPtr)field.GetValue(wrapper);
        field.SetValue(wrapper, value);
        return old;
    }

    static void CallCleanup(object wrapper)
    {
        wrapper.GetType().GetMethod("Cleanup", BindingFlags.NonPublic | BindingFlags.Instance).Invoke(wrapper, null);
    }

    public static string GUIRecords()
    {
        var sb = new StringBuilder();
        try
        {
            // A display index outside 0 .. 7 reads display 0's state.
            var e = new Event(9);
            sb.Append("event ").Append(e.displayIndex).Append(' ').Append(e.rawType).Append(' ').Append(e.type).Append(' ')
              .Append(e.GetTypeForControl(3)).Append('\n');
            e.type = EventType.MouseDown;
            e.mousePosition = new Vector2(3, 4);
            e.button = 1;
            e.character = 'x';
            e.keyCode = (KeyCode)(-5);
            e.commandName = "Copy";
            var copy = new Event(e);
            e.commandName = null;
            sb.Append("copy ").Append(copy.rawType).Append(' ').Append(copy.mousePosition.x).Append(' ').Append(copy.button).Append(' ')
              .Append(copy.character).Append(' ').Append((int)copy.keyCode).Append(' ').Append(copy.commandName).Append(" [")
              .Append(e.commandName).Append("]\n");
            e.Use();
            sb.Append("used ").Append(e.rawType).Append('\n');

            var style = new GUIStyle();
            style.name = "probe";
            style.fontSize = 13;
            style.alignment = TextAnchor.LowerRight;
            style.border = new RectOffset(1, 2, 3, 4);
            style.normal.textColor = new Color(0.25f, 0.5f, 0.75f, 1f);
            var second = new GUIStyle(style);
            style.fontSize = 20;
            RectOffset b = second.border;
            sb.Append("style ").Append(second.name).Append(' ').Append(second.fontSize).Append(' ').Append(second.alignment).Append(' ')
              .Append(b.left).Append(b.right).Append(b.top).Append(b.bottom).Append(' ').Append(second.normal.textColor.g).Append(' ')
              .Append(style.fontSize).Append('\n');

            // A record pointer of zero raises "GetRef"; a second cleanup frees nothing.
            var gone = new Event();
            CallCleanup(gone);
            CallCleanup(gone);
            var cleared = new GUIStyle();
            IntPtr record = SwapRecord(cleared, IntPtr.Zero);
            sb.Append("records ").Append(GUIRaised(() => { int x = gone.button; })).Append(' ')
              .Append(GUIRaised(() => { int x = cleared.fontSize; })).Append(' ')
              .Append(GUIRaised(() => { var s = new GUIStyle(); s.normal.textColor = new Color(1f, 0f, 0f, 1f); })).Append('\n');
            SwapRecord(cleared, record);  // its finaliser frees it
            // Outside OnGUI ids come from the permanent counter.
            int a = GUIUtility.GetControlID(FocusType.Passive), p = GUIUtility.GetPermanentControlID();
            sb.Append("ids ").Append(p - a).Append('\n');
        }
        catch (Exception e)
        {
            sb.Append("threw ").Append(e.GetType().Name).Append(' ').Append(e.Message).Append(' ').Append(e.StackTrace);
        }
        return sb.ToString();
    }

    // Sizes of image contents (this environment has no text module: texts measure 0).
    public static string GUISizing()
    {
        var sb = new StringBuilder();
        var style = new GUIStyle();
        style.padding = new RectOffset(2, 3, 4, 5);
        var image = new Texture2D(40, 80, TextureFormat.RGBA32, false);
        var content = new GUIContent(image);
        Vector2 size = style.CalcSize(content);
        sb.Append("left ").Append(size.x).Append(' ').Append(size.y).Append(' ').Append(style.CalcHeight(content, 100f)).Append('\n');
        style.imagePosition = ImagePosition.ImageAbove;
        size = style.CalcSize(new GUIContent("", image));
        sb.Append("above ").Append(size.x).Append(' ').Append(size.y).Append('\n');
        style.fixedWidth = 30f;
        size = style.CalcSize(content);
        sb.Append("fixed ").Append(size.x).Append(' ').Append(size.y).Append('\n');
        style.fixedHeight = 12f;
        sb.Append("both ").Append(style.CalcSize(content).y).Append(' ').Append(style.CalcHeight(content, 100f)).Append('\n');
        var plain = new GUIStyle();
        plain.padding = new RectOffset(1, 1, 2, 2);
        float min, max;
        plain.CalcMinMaxWidth(content, out min, out max);
        sb.Append("empty ").Append(plain.CalcSize(GUIContent.none).y).Append(" minmax ").Append(min).Append(' ').Append(max).Append('\n');
        // Under limits (the layout's measure): the image keeps its aspect; over both limits the side
        // needing the smaller scale decides.
        MethodInfo constrained = typeof(GUIStyle).GetMethod("CalcSizeWithConstraints", BindingFlags.NonPublic | BindingFlags.Instance);
        var limited = new GUIStyle();
        limited.padding = new RectOffset(2, 3, 4, 5);
        var limits = new[] { new Vector2(20f, 0f), new Vector2(0f, 40f), new Vector2(30f, 20f), new Vector2(16f, 60f), new Vector2(100f, 100f) };
        foreach (ImagePosition position in new[] { ImagePosition.ImageLeft, ImagePosition.ImageAbove })
        {
            limited.imagePosition = position;
            sb.Append(position == ImagePosition.ImageLeft ? "limits left" : "limits above");
            foreach (Vector2 limit in limits)
            {
                var got = (Vector2)constrained.Invoke(limited, new object[] { content, limit });
                sb.Append(' ').Append(got.x).Append('x').Append(got.y);
            }
            sb.Append('\n');
        }
        Object.DestroyImmediate(image);
        return sb.ToString();
    }

    // The dispatch check's objects: "low" draws at depth -1 with the button, "high" at depth 5,
    // "direct" does not use the layout, "thrower" throws during repaints.
    public static string GUIDispatchSetup()
    {
        GUIDispatchProbe.Log.Length = 0;
        var names = new[] { "high", "low", "direct", "thrower" };
        foreach (string n in names)
        {
            var go = new GameObject(n);
            var probe = go.AddComponent<GUIDispatchProbe>();
            if (n == "high")
                probe.depth = 5;
            if (n == "low")
            {
                probe.depth = -1;
                probe.button = true;
            }
            if (n == "direct")
                probe.useGUILayout = false;
            if (n == "thrower")
                probe.throws = true;
        }
        return "made";
    }

    public static string GUIDispatchLog() { return TakeLog(GUIDispatchProbe.Log); }

    static GUIWindowProbe WindowProbe() { return Object.FindObjectOfType<GUIWindowProbe>(); }

    public static string GUITextFieldSetup()
    {
        GUIUtility.systemCopyBuffer = "";
        return MakeProbe<GUITextFieldProbe>(GUITextFieldProbe.Log, "fields");
    }

    public static string GUITextFieldLog()
    {
        var p = Object.FindObjectOfType<GUITextFieldProbe>();
        return TakeLog(GUITextFieldProbe.Log) + " | " + p.text + " | " + p.other + " | " + GUIUtility.systemCopyBuffer;
    }

    public static string GUITextFieldTeardown() { return DestroyProbesAndSkin<GUITextFieldProbe>(); }

    public static string GUILayoutSetup() { return MakeProbe<GUILayoutProbe>(GUILayoutProbe.Log, "layout"); }
    public static string GUILayoutLog() { return TakeLog(GUILayoutProbe.Log); }
    public static string GUILayoutTeardown() { return DestroyProbesAndSkin<GUILayoutProbe>(); }

    static GameObject s_Dialog;

    // The dialog's game object (its instance id is the answer) and a bystander.
    public static string GUIDialogSetup()
    {
        GUIDialogBystander.Log.Length = 0;
        new GameObject("bystander").AddComponent<GUIDialogBystander>();
        s_Dialog = new GameObject("");
        s_Dialog.AddComponent<UserAuthorizationDialog>();
        return s_Dialog.GetInstanceID().ToString();
    }

    // What the bystander saw; the dialog's window, its Allow button's centre in GUI points and the screen's size.
    public static string GUIDialogLog()
    {
        var dialog = s_Dialog.GetComponent<UserAuthorizationDialog>();
        var window = (Rect)typeof(UserAuthorizationDialog).GetProperty("windowRect", BindingFlags.NonPublic | BindingFlags.Instance).GetValue(dialog, null);
        var allow = (Rect)typeof(UserAuthorizationDialog).GetProperty("AllowButton", BindingFlags.NonPublic | BindingFlags.Static).GetValue(null, null);
        return TakeLog(GUIDialogBystander.Log) + "| window " + window.x + " " + window.y + " " + window.width + " " + window.height + " allow " +
               (window.x + allow.x + allow.width / 2) + " " + (window.y + allow.y + allow.height / 2) + " screen " + Screen.width + " " + Screen.height;
    }

    public static string GUIDialogTeardown()
    {
        DestroyProbes<GUIDialogBystander>();
        Object.DestroyImmediate(s_Dialog);
        s_Dialog = null;
        return ReleaseSkinAndCollect();
    }

    public static string GUIWindowSetup() { return MakeProbe<GUIWindowProbe>(GUIWindowProbe.Log, "windows"); }

    // "drop" stops declaring window 1, "modal" shows window 3, "nested" makes window 2 try a window.
    public static string GUIWindowDrop() { WindowProbe().dropFirst = true; return "ok"; }
    public static string GUIWindowModal() { WindowProbe().modal = true; return "ok"; }
    public static string GUIWindowNested() { WindowProbe().tryNested = true; return "ok"; }

    public static string GUIWindowLog()
    {
        GUIWindowProbe p = WindowProbe();
        return TakeLog(GUIWindowProbe.Log) + "| " + p.first.x + " " + p.first.y + " " + p.second.x + " " + p.second.y + " " +
               p.second.width + " " + p.second.height + " nested [" + p.nested + "]";
    }

    public static string GUIWindowTeardown() { return DestroyProbesAndSkin<GUIWindowProbe>(); }

    public static string GUITargetSetup() { return MakeProbe<GUITargetProbe>(GUITargetProbe.Log, "target"); }
    public static string GUITargetLog() { return TakeLog(GUITargetProbe.Log); }

    public static string GUITargetTeardown()
    {
        DestroyProbes<GUITargetProbe>();
        return "gone";
    }

    static Texture2D s_HoverTexture;

    static GUIStyle MadeStyle(string name, int size)
    {
        var s = new GUIStyle();
        s.name = name;
        s.fontSize = size;
        s.alignment = TextAnchor.MiddleRight;
        s.wordWrap = true;
        s.padding = new RectOffset(1, 2, 3, 4);
        s.normal.textColor = new Color(0.25f, 0f, 0f, 0.5f);
        s.fixedWidth = 33.5f;
        return s;
    }

    public static object GUIStyleHolderMake()
    {
        var holder = new GameObject("styles").AddComponent<GUIStyleHolder>();
        s_HoverTexture = new Texture2D(2, 2);
        s_HoverTexture.name = "hover texture";
        holder.style = MadeStyle("one", 13);
        holder.style.hover.background = s_HoverTexture;
        holder.styles = new[] { MadeStyle("two", 14), MadeStyle("three", 15) };
        holder.styleList = new List<GUIStyle> { MadeStyle("four", 16) };
        holder.after = 77;
        return holder;
    }

    public static object GUIStyleHolderFresh() { return new GameObject("fresh").AddComponent<GUIStyleHolder>(); }

    public static string GUIStyleHolderTeardown()
    {
        DestroyProbes<GUIStyleHolder>();
        if (s_HoverTexture != null)
            Object.DestroyImmediate(s_HoverTexture);
        s_HoverTexture = null;
        return CollectGarbage();
    }

    public static string GUIDispatchTeardown() { return DestroyProbesAndSkin<GUIDispatchProbe>(); }

    // Empties a probe's log and makes the game object carrying the probe.
    static string MakeProbe<T>(StringBuilder log, string name) where T : Component
    {
        log.Length = 0;
        new GameObject(name).AddComponent<T>();
        return "made";
    }

    // What a probe's log holds, emptying it.
    static string TakeLog(StringBuilder log)
    {
        string s = log.ToString();
        log.Length = 0;
        return s;
    }

    static void DestroyProbes<T>() where T : Component
    {
        foreach (T probe in Object.FindObjectsOfType<T>())
            Object.DestroyImmediate(probe.gameObject);
    }

    static string DestroyProbesAndSkin<T>() where T : Component
    {
        DestroyProbes<T>();
        return ReleaseSkinAndCollect();
    }

    // The default skin the probes drew with goes too, so its styles' records are freed.
    static string ReleaseSkinAndCollect()
    {
        typeof(GUI).GetMethod("Internal_ReleaseDefaultSkin", BindingFlags.NonPublic | BindingFlags.Static).Invoke(null, null);
        return CollectGarbage();
    }

    static string CollectGarbage()
    {
        GC.Collect();
        GC.WaitForPendingFinalizers();
        return "gone";
    }
}
