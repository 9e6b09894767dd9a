using System;
using QorvaEngine;

// What the keyboard gives a game: DemoMover adds it with "-keyboard-probe". Every key going down
// logs its key code as Input.GetKeyDown sees it ("key down A") and as OnGUI's key event carries it
// ("event key down A"). F2 starts a text run: a text field of the skin is emptied and focused and
// the typed text is collected from Input.inputString; the next F2 logs both ("typed '...' field
// '...'") and ends the run, the field unfocused again.
public class DemoKeyboardProbe : MonoBehaviour
{
    const string kFieldName = "keyboard probe field";
    static readonly KeyCode[] s_Codes = (KeyCode[])Enum.GetValues(typeof(KeyCode));

    bool m_Typing;
    bool m_FocusPending;
    string m_Field = "";
    string m_Typed = "";

    void Start() { Debug.Log("DemoKeyboardProbe: ready"); }

    void Update()
    {
        foreach (KeyCode code in s_Codes)
            if (code != KeyCode.None && Input.GetKeyDown(code))
                Debug.Log("DemoKeyboardProbe: key down " + code);
        if (m_Typing)
            m_Typed += Input.inputString;
    }

    void OnGUI()
    {
        Event e = Event.current;
        if (e.type == EventType.KeyDown && e.keyCode != KeyCode.None)
            Debug.Log("DemoKeyboardProbe: event key down " + e.keyCode);
        if (e.type == EventType.KeyDown && e.keyCode == KeyCode.F2)
        {
            e.Use();
            if (m_Typing)
            {
                // The frame's input events come before its Update: what this frame typed is not
                // collected yet.
                m_Typed += Input.inputString;
                Debug.Log("DemoKeyboardProbe: typed '" + m_Typed + "' field '" + m_Field + "'");
                m_Typing = false;
                GUIUtility.keyboardControl = 0;
            }
            else
            {
                m_Typing = true;
                m_FocusPending = true;
                m_Typed = "";
                m_Field = "";
            }
        }
        GUI.SetNextControlName(kFieldName);
        m_Field = GUI.TextField(new Rect(20, 20, 300, 28), m_Field);
        if (m_FocusPending && e.type == EventType.Repaint)
        {
            GUI.FocusControl(kFieldName);
            var editor = (TextEditor)GUIUtility.GetStateObject(typeof(TextEditor), GUIUtility.keyboardControl);
            editor.text = m_Field;
            editor.MoveTextEnd();
            m_FocusPending = GUI.GetNameOfFocusedControl() != kFieldName;
            if (!m_FocusPending)
                Debug.Log("DemoKeyboardProbe: text run started");
        }
    }
}
