using QorvaEngine;

// The text generator benchmark's managed side: one TextGenerator and its settings, made once, and
// a Populate of the same string per call.
public static class TextBench
{
    static TextGenerator s_Generator;
    static TextGenerationSettings s_Settings;
    static string s_Text;

    public static void Setup(Font font, string text)
    {
        s_Generator = new TextGenerator();
        s_Text = text;
        s_Settings = new TextGenerationSettings();
        s_Settings.font = font;
        s_Settings.color = new Color(1f, 1f, 1f, 1f);
        s_Settings.scaleFactor = 1f;
        s_Settings.lineSpacing = 1f;
        s_Settings.textAnchor = TextAnchor.MiddleCenter;
        s_Settings.generationExtents = new Vector2(400f, 400f);
        s_Settings.pivot = new Vector2(0.5f, 0.5f);
    }

    public static int Populate()
    {
        s_Generator.Populate(s_Text, s_Settings);
        return s_Generator.vertexCount;
    }

    public static void Teardown()
    {
        s_Generator.Dispose();
        s_Generator = null;
    }
}
