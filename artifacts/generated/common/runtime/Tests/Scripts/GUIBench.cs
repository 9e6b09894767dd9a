using QorvaEngine;

// The GUI repaint benchmark's managed side: a label style and a button style made once (the same
// settings as the native side's), then per call 100 labels and 100 buttons as an OnGUI would draw them.
public static class GUIBench
{
    static GUIStyle s_Label;
    static GUIStyle s_Button;
    static string[] s_Labels;
    static string[] s_Buttons;

    public static void Setup(Texture2D background)
    {
        s_Label = new GUIStyle();
        s_Label.padding = new RectOffset(3, 3, 3, 3);
        s_Label.normal.textColor = new Color(1f, 1f, 1f, 1f);
        s_Button = new GUIStyle();
        s_Button.normal.background = background;
        s_Button.border = new RectOffset(4, 4, 4, 4);
        s_Button.alignment = TextAnchor.MiddleCenter;
        s_Labels = new string[100];
        s_Buttons = new string[100];
        for (int i = 0; i < 100; ++i)
        {
            s_Labels[i] = "Label " + i;
            s_Buttons[i] = "Button " + i;
        }
    }

    public static int Repaint()
    {
        int clicked = 0;
        for (int i = 0; i < 100; ++i)
        {
            float y = (i % 25) * 24f, x = (i / 25) * 300f;
            GUI.Label(new Rect(x, y, 140, 22), s_Labels[i], s_Label);
            if (GUI.Button(new Rect(x + 150, y, 140, 22), s_Buttons[i], s_Button))
                ++clicked;
        }
        return clicked;
    }
}
