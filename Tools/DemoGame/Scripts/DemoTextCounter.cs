using System;
using System.Globalization;
using QorvaEngine;

// In the text game: once a second (of game time) writes a counter into the "Counter Caption"
// GUIText and the "Counter Sign" TextMesh; the sign draws in a font the script makes from the
// installed family "DejaVu Serif". At the start it logs what a TextGenerator makes of two fixed
// strings (the line count of a wrapped one, the best-fit size of a single word) and how many font
// families are installed. With "-counter-shots <prefix>" the clock runs at a fixed 10 frames a
// second and the screen is captured when the counter shows 1 and 3 (<prefix>-1.png, <prefix>-3.png).
public class DemoTextCounter : MonoBehaviour
{
    public const string WrappedText = "alpha beta gamma delta epsilon";
    public const float WrappedWidth = 100f;
    public const string FittedWord = "Qorvaglyph";
    public const float FittedWidth = 120f;

    GUIText m_Caption;
    TextMesh m_Sign;
    Font m_Font;
    float m_Elapsed;
    int m_Count;
    string m_ShotPrefix;

    void Awake()
    {
        string[] args = Environment.GetCommandLineArgs();
        int at = Array.IndexOf(args, "-counter-shots");
        if (at >= 0 && at + 1 < args.Length)
        {
            m_ShotPrefix = args[at + 1];
            Time.captureFramerate = 10;
        }
    }

    void Start()
    {
        m_Caption = GameObject.Find("Counter Caption").GetComponent<GUIText>();
        m_Sign = GameObject.Find("Counter Sign").GetComponent<TextMesh>();
        m_Font = Font.CreateDynamicFontFromOSFont("DejaVu Serif", 16);
        m_Sign.font = m_Font;
        m_Sign.GetComponent<MeshRenderer>().sharedMaterial = m_Font.material;

        var generator = new TextGenerator();
        var settings = new TextGenerationSettings();
        settings.font = m_Caption.font;
        settings.color = new Color(1f, 1f, 1f, 1f);
        settings.scaleFactor = 1f;
        settings.lineSpacing = 1f;
        settings.pivot = new Vector2(0f, 1f);
        settings.generationExtents = new Vector2(WrappedWidth, 1000f);
        generator.Populate(WrappedText, settings);
        int lines = generator.lineCount;
        settings.resizeTextForBestFit = true;
        settings.resizeTextMinSize = 10;
        settings.resizeTextMaxSize = 40;
        settings.fontSize = 40;
        settings.generationExtents = new Vector2(FittedWidth, 1000f);
        generator.Populate(FittedWord, settings);
        Debug.Log("DemoTextCounter: generator lines " + lines + ", best fit " + generator.fontSizeUsedForBestFit + ", " +
                  Font.GetOSInstalledFontNames().Length + " installed font names, sign font " + m_Font.name + " size " + m_Font.fontSize);
        generator.Dispose();
        Show();
    }

    void Show()
    {
        string text = "Count " + m_Count.ToString(CultureInfo.InvariantCulture);
        m_Caption.text = text;
        m_Sign.text = text;
    }

    void Update()
    {
        m_Elapsed += Time.deltaTime;
        if (m_Elapsed < 0.9999f)
            return;
        m_Elapsed -= 1f;
        ++m_Count;
        Show();
        Debug.Log("DemoTextCounter: count " + m_Count + " at frame " + Time.frameCount);
        if (m_ShotPrefix != null && (m_Count == 1 || m_Count == 3))
            Application.CaptureScreenshot(m_ShotPrefix + "-" + m_Count + ".png");
    }
}
