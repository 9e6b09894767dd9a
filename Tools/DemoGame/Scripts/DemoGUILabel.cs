using QorvaEngine;

// A label of the built-in skin in any game: DemoMover adds it with "-gui-label". Every OnGUI draws a
// black box (30, 30, 220, 40), a style of its own with a 1 x 1 black background, and over it the
// label "Every game has a skin" of the built-in skin at (40, 40, 200, 30), in GUI points from the
// top-left corner, both through the GUI's built-in materials.
public class DemoGUILabel : MonoBehaviour
{
    public const string Text = "Every game has a skin";
    GUIStyle m_Box;

    void OnGUI()
    {
        if (m_Box == null)
        {
            var black = new Texture2D(1, 1);
            black.SetPixel(0, 0, new Color(0f, 0f, 0f, 1f));
            black.Apply();
            m_Box = new GUIStyle();
            m_Box.normal.background = black;
        }
        GUI.Label(new Rect(30, 30, 220, 40), GUIContent.none, m_Box);
        GUI.Label(new Rect(40, 40, 200, 30), Text);
    }
}
