using System;
using System.Collections.Generic;

namespace QorvaEngine
{
    // The editing state of one text field: its text, the cursor and the other end of the selection
    // (string indices), and how far the text is scrolled so that the cursor stays in view.
    public class TextEditor
    {
        public string text = "";
        public int cursorIndex;
        public int selectIndex;
        public Rect position;
        public GUIStyle style;
        public Vector2 scrollOffset;
        public int controlID;
        public bool multiline;
        // How many characters the text may hold (0: no limit).
        public int maxLength;

        readonly GUIContent m_Content = new GUIContent();

        public bool hasSelection { get { return cursorIndex != selectIndex; } }

        public string SelectedText
        {
            get
            {
                int a = Math.Min(cursorIndex, selectIndex), b = Math.Max(cursorIndex, selectIndex);
                return text.Substring(a, b - a);
            }
        }

        GUIContent Content()
        {
            m_Content.text = text;
            return m_Content;
        }

        // Both ends within the text.
        void Clamp()
        {
            cursorIndex = Math.Max(0, Math.Min(cursorIndex, text.Length));
            selectIndex = Math.Max(0, Math.Min(selectIndex, text.Length));
        }

        void MoveTo(int index, bool select)
        {
            cursorIndex = index;
            if (!select)
                selectIndex = index;
            Clamp();
        }

        public void SelectAll()
        {
            selectIndex = 0;
            cursorIndex = text.Length;
        }

        public void SelectNone() { selectIndex = cursorIndex; }

        public void MoveLeft() { MoveTo(hasSelection ? Math.Min(cursorIndex, selectIndex) : cursorIndex - 1, false); }
        public void MoveRight() { MoveTo(hasSelection ? Math.Max(cursorIndex, selectIndex) : cursorIndex + 1, false); }
        public void SelectLeft() { MoveTo(cursorIndex - 1, true); }
        public void SelectRight() { MoveTo(cursorIndex + 1, true); }
        public void MoveTextStart() { MoveTo(0, false); }
        public void MoveTextEnd() { MoveTo(text.Length, false); }

        // The line's start and end around the cursor (the whole text when it has one line).
        public void MoveLineStart()
        {
            int start = cursorIndex > 0 ? text.LastIndexOf('\n', cursorIndex - 1) + 1 : 0;
            MoveTo(start, false);
        }

        public void MoveLineEnd()
        {
            int end = text.IndexOf('\n', cursorIndex);
            MoveTo(end < 0 ? text.Length : end, false);
        }

        // Removes the selection; false when there is none.
        public bool DeleteSelection()
        {
            if (!hasSelection)
                return false;
            int a = Math.Min(cursorIndex, selectIndex), b = Math.Max(cursorIndex, selectIndex);
            text = text.Remove(a, b - a);
            cursorIndex = selectIndex = a;
            return true;
        }

        // The selection (or the cursor) becomes replace, cut to what maxLength leaves room for.
        public void ReplaceSelection(string replace)
        {
            DeleteSelection();
            if (!multiline)
                replace = replace.Replace("\r", "").Replace("\n", "");
            if (maxLength > 0 && text.Length + replace.Length > maxLength)
                replace = replace.Substring(0, Math.Max(0, maxLength - text.Length));
            text = text.Insert(cursorIndex, replace);
            cursorIndex = selectIndex = cursorIndex + replace.Length;
        }

        public void Insert(char c) { ReplaceSelection(c.ToString()); }

        public bool Backspace()
        {
            if (DeleteSelection())
                return true;
            if (cursorIndex == 0)
                return false;
            text = text.Remove(cursorIndex - 1, 1);
            cursorIndex = selectIndex = cursorIndex - 1;
            return true;
        }

        public bool Delete()
        {
            if (DeleteSelection())
                return true;
            if (cursorIndex >= text.Length)
                return false;
            text = text.Remove(cursorIndex, 1);
            return true;
        }

        public void Copy()
        {
            if (hasSelection)
                GUIUtility.systemCopyBuffer = SelectedText;
        }

        public bool Cut()
        {
            if (!hasSelection)
                return false;
            Copy();
            return DeleteSelection();
        }

        public bool Paste()
        {
            string pasted = GUIUtility.systemCopyBuffer;
            if (string.IsNullOrEmpty(pasted))
                return false;
            ReplaceSelection(pasted);
            return true;
        }

        // The string index under a point of the field (GUI coordinates), the scrolling taken back.
        int IndexAt(Vector2 point)
        {
            if (style == null)
                return cursorIndex;
            style.Internal_clipOffset = new Vector2(0f, 0f);
            return style.GetCursorStringIndex(position, Content(), new Vector2(point.x + scrollOffset.x, point.y + scrollOffset.y));
        }

        public void MoveCursorToPosition(Vector2 point) { MoveTo(IndexAt(point), Event.current != null && Event.current.shift); }
        public void SelectToPosition(Vector2 point) { MoveTo(IndexAt(point), true); }

        // One key press; true when it was the editor's (the text may have changed).
        public bool HandleKeyEvent(Event e)
        {
            // AltGr arrives as Control with Alt: what it types is text, not an editing command.
            bool altGr = e.control && e.alt;
            bool command = (e.control && !altGr) || (e.modifiers & EventModifiers.Command) != 0;
            switch (e.keyCode)
            {
                case KeyCode.Left: if (e.shift) SelectLeft(); else MoveLeft(); return true;
                case KeyCode.Right: if (e.shift) SelectRight(); else MoveRight(); return true;
                case KeyCode.Home: MoveLineStart(); return true;
                case KeyCode.End: MoveLineEnd(); return true;
                case KeyCode.Backspace: Backspace(); return true;
                case KeyCode.Delete: Delete(); return true;
            }
            if (command)
            {
                switch (e.keyCode)
                {
                    case KeyCode.A: SelectAll(); return true;
                    case KeyCode.C: Copy(); return true;
                    case KeyCode.X: Cut(); return true;
                    case KeyCode.V: Paste(); return true;
                }
                return false;
            }
            char c = e.character;
            if (c == '\r' || c == '\n')
            {
                if (!multiline)
                    return false;
                Insert('\n');
                return true;
            }
            // Control characters (backspace, delete and the like, which came as key codes) are not text.
            if (c < ' ' || c == (char)127)
                return false;
            Insert(c);
            return true;
        }

        // Keeps the cursor inside the content rectangle: the text scrolls by whole steps of what the
        // cursor moved past either edge; a text that fits is not scrolled.
        public void UpdateScrollOffset()
        {
            if (style == null)
                return;
            GUIContent content = Content();
            int left, right, top, bottom;
            style.GetOffsetValues(2, out left, out right, out top, out bottom);
            float width = position.width - left - right;
            float height = position.height - top - bottom;
            style.Internal_clipOffset = new Vector2(0f, 0f);
            Vector2 cursor = style.GetCursorPixelPosition(new Rect(0f, 0f, position.width, position.height), content, cursorIndex);
            Vector2 size = style.CalcSize(content);
            if (size.x <= position.width)
                scrollOffset.x = 0f;
            else
            {
                // The cursor is one point wide: its right side stays within the content's right edge.
                if (cursor.x + 1f - scrollOffset.x > left + width)
                    scrollOffset.x = cursor.x + 1f - left - width;
                if (cursor.x - scrollOffset.x < left)
                    scrollOffset.x = cursor.x - left;
                scrollOffset.x = Math.Max(0f, scrollOffset.x);
            }
            float lineHeight = style.lineHeight;
            if (!multiline || style.CalcHeight(content, position.width) <= position.height)
                scrollOffset.y = 0f;
            else
            {
                if (cursor.y + lineHeight - scrollOffset.y > top + height)
                    scrollOffset.y = cursor.y + lineHeight - top - height;
                if (cursor.y - scrollOffset.y < top)
                    scrollOffset.y = cursor.y - top;
                scrollOffset.y = Math.Max(0f, scrollOffset.y);
            }
        }

        // Draws the field with its selection or cursor: the text moves by the scroll (content offset)
        // while the clip offset keeps the clip area on the content rectangle.
        public void DrawCursor()
        {
            if (style == null)
                return;
            UpdateScrollOffset();
            Vector2 contentOffset = style.contentOffset;
            style.contentOffset = new Vector2(contentOffset.x - scrollOffset.x, contentOffset.y - scrollOffset.y);
            style.Internal_clipOffset = scrollOffset;
            style.DrawWithTextSelection(position, Content(), controlID, selectIndex, cursorIndex);
            style.contentOffset = contentOffset;
            style.Internal_clipOffset = new Vector2(0f, 0f);
        }
    }

    public partial class GUIUtility
    {
        static readonly Dictionary<int, object> s_StateObjects = new Dictionary<int, object>();

        internal static void Internal_ClearStateObjects() { s_StateObjects.Clear(); }

        // The object a control keeps between events, made on first request (of type t).
        public static object GetStateObject(Type t, int controlID)
        {
            object o;
            if (!s_StateObjects.TryGetValue(controlID, out o) || o == null || o.GetType() != t)
            {
                o = Activator.CreateInstance(t);
                s_StateObjects[controlID] = o;
            }
            return o;
        }

        public static object QueryStateObject(Type t, int controlID)
        {
            object o;
            return s_StateObjects.TryGetValue(controlID, out o) && o != null && o.GetType() == t ? o : null;
        }
    }

    public partial class GUI
    {
        const int kTextFieldHint = 0x7E3F11;

        // The tooltip of the control under the mouse, else of the one with keyboard focus ("" for none).
        public static string tooltip
        {
            get { string t = Internal_GetTooltip(); return t != null ? t : ""; }
            set { Internal_SetTooltip(value); }
        }

        public static string TextField(Rect position, string text) { return TextField(position, text, 0, skin.textField); }
        public static string TextField(Rect position, string text, int maxLength) { return TextField(position, text, maxLength, skin.textField); }
        public static string TextField(Rect position, string text, GUIStyle style) { return TextField(position, text, 0, style); }
        public static string TextField(Rect position, string text, int maxLength, GUIStyle style)
        {
            return DoTextField(position, text, maxLength, style, false);
        }

        public static string TextArea(Rect position, string text) { return DoTextField(position, text, 0, skin.textArea, true); }
        public static string TextArea(Rect position, string text, GUIStyle style) { return DoTextField(position, text, 0, style, true); }

        // The editor of the field with keyboard focus (null when no text field has it).
        internal static TextEditor FocusedEditor()
        {
            return (TextEditor)GUIUtility.QueryStateObject(typeof(TextEditor), GUIUtility.keyboardControl);
        }

        static bool Inside(Rect r, Vector2 p) { return p.x >= r.x && p.x < r.x + r.width && p.y >= r.y && p.y < r.y + r.height; }

        static string DoTextField(Rect position, string text, int maxLength, GUIStyle style, bool multiline)
        {
            if (text == null)
                text = "";
            if (maxLength > 0 && text.Length > maxLength)
                text = text.Substring(0, maxLength);
            int id = GUIUtility.GetControlID(kTextFieldHint, FocusType.Keyboard, position);
            var editor = (TextEditor)GUIUtility.GetStateObject(typeof(TextEditor), id);
            bool focused = GUIUtility.keyboardControl == id;
            // A field without focus shows the caller's text; the focused one edits its own copy.
            if (!focused)
                editor.text = text;
            editor.controlID = id;
            editor.position = position;
            editor.style = style;
            editor.multiline = multiline;
            editor.maxLength = maxLength;
            if (!focused)
                editor.cursorIndex = editor.selectIndex = Math.Min(editor.cursorIndex, text.Length);
            Event e = Event.current;
            bool changed = false;
            switch (e.GetTypeForControl(id))
            {
                case EventType.MouseDown:
                    if (Inside(position, e.mousePosition) && e.button == 0)
                    {
                        if (!focused)
                        {
                            GUIUtility.keyboardControl = id;
                            editor.text = text;
                        }
                        GUIUtility.hotControl = id;
                        editor.MoveCursorToPosition(e.mousePosition);
                        if (e.clickCount == 2)
                            editor.SelectAll();
                        e.Use();
                    }
                    break;
                case EventType.MouseDrag:
                    if (GUIUtility.hotControl == id)
                    {
                        editor.SelectToPosition(e.mousePosition);
                        e.Use();
                    }
                    break;
                case EventType.MouseUp:
                    if (GUIUtility.hotControl == id)
                    {
                        GUIUtility.hotControl = 0;
                        e.Use();
                    }
                    break;
                case EventType.KeyDown:
                    if (focused)
                    {
                        string before = editor.text;
                        if (editor.HandleKeyEvent(e))
                        {
                            changed = editor.text != before;
                            e.Use();
                        }
                    }
                    break;
                case EventType.Repaint:
                    if (focused)
                    {
                        GUIUtility.textFieldInput = true;
                        editor.DrawCursor();
                    }
                    else
                    {
                        editor.scrollOffset = new Vector2(0f, 0f);
                        style.Draw(position, GUIContent.Temp(text), id, false);
                    }
                    break;
            }
            if (changed)
            {
                GUI.changed = true;
                return editor.text;
            }
            return focused ? editor.text : text;
        }
    }
}
