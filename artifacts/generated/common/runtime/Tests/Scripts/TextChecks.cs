using System;
using System.Collections.Generic;
using System.Globalization;
using System.Reflection;
using System.Text;
using QorvaEngine;
using Object = QorvaEngine.Object;

// Checks of the text bindings (GUIText, TextMesh, Font, TextGenerator); one answer a line.
public static partial class BindingChecks
{
    static string TF(float v) { return v.ToString("R", CultureInfo.InvariantCulture); }
    // The colour as bytes, and whether each channel is exactly its byte / 255.
    static string TC(Color c)
    {
        int r = (int)Math.Round(c.r * 255f), g = (int)Math.Round(c.g * 255f), b = (int)Math.Round(c.b * 255f), a = (int)Math.Round(c.a * 255f);
        bool exact = c.r == r / 255f && c.g == g / 255f && c.b == b / 255f && c.a == a / 255f;
        return r + " " + g + " " + b + " " + a + " " + (exact ? "exact" : "inexact");
    }

    public static string GUITextAccessors()
    {
        var sb = new StringBuilder();
        var go = new GameObject("gui text");
        GUIText gui = go.AddComponent<GUIText>();
        gui.text = "h\u00e9llo";
        sb.Append("text ").Append(gui.text).Append('\n');
        gui.anchor = (TextAnchor)40000;
        gui.alignment = (TextAlignment)65535;
        sb.Append("16bit ").Append((int)gui.anchor).Append(' ').Append((int)gui.alignment).Append('\n');
        gui.color = new Color(0.5f, 1.2f, -1f, 0.2f);
        sb.Append("color ").Append(TC(gui.color)).Append('\n');
        gui.pixelOffset = new Vector2(3.5f, -2f);
        gui.lineSpacing = 1.5f;
        gui.tabSize = 8f;
        gui.fontSize = 31;
        gui.fontStyle = FontStyle.BoldAndItalic;
        gui.richText = false;
        sb.Append("fields ").Append(TF(gui.pixelOffset.x)).Append(' ').Append(TF(gui.pixelOffset.y)).Append(' ').Append(TF(gui.lineSpacing))
          .Append(' ').Append(TF(gui.tabSize)).Append(' ').Append(gui.fontSize).Append(' ').Append(gui.fontStyle).Append(' ').Append(gui.richText).Append('\n');
        Font font = Font.CreateDynamicFontFromOSFont("DejaVu Sans", 20);
        gui.font = font;
        sb.Append("font ").Append(gui.font == font).Append(' ').Append(gui.font.name).Append('\n');
        Material instance = gui.material;
        sb.Append("material ").Append(instance != null).Append(' ').Append(instance != font.material).Append(' ').Append(gui.material == instance).Append('\n');
        Object.DestroyImmediate(go);
        sb.Append("destroyed ").Append(Raised(() => { string t = gui.text; }));
        Object.DestroyImmediate(instance);
        DestroyDynamicFont(font);
        return sb.ToString();
    }

    static TextMesh s_TextMesh;

    // The component stays alive for the native side to count its rebuilds; TextMeshDestroy ends it.
    public static string TextMeshCreate()
    {
        var go = new GameObject("text mesh");
        go.AddComponent<MeshRenderer>();
        s_TextMesh = go.AddComponent<TextMesh>();
        return s_TextMesh.GetInstanceID().ToString();
    }

    public static string TextMeshAccessors()
    {
        var sb = new StringBuilder();
        TextMesh mesh = s_TextMesh;
        mesh.text = "abc";         // rebuilds
        mesh.text = "abc";         // same: nothing
        mesh.fontSize = 12;        // rebuilds
        mesh.fontSize = 12;
        mesh.anchor = (TextAnchor)40000;  // rebuilds
        mesh.anchor = (TextAnchor)40000;
        mesh.alignment = TextAlignment.Right;  // rebuilds
        mesh.color = new Color(0.5f, 1.2f, -1f, 0.2f);  // rebuilds
        mesh.color = new Color(0.5f, 1.2f, -1f, 0.2f);
        mesh.characterSize = 2f;   // rebuilds
        mesh.characterSize = 2f;
        sb.Append("text ").Append(mesh.text).Append(' ').Append(mesh.fontSize).Append('\n');
        sb.Append("16bit ").Append((int)mesh.anchor).Append(' ').Append((int)mesh.alignment).Append('\n');
        sb.Append("color ").Append(TC(mesh.color)).Append('\n');
        mesh.offsetZ = -1.25f;
        mesh.lineSpacing = 2f;
        mesh.tabSize = 3f;
        mesh.richText = false;
        mesh.fontStyle = FontStyle.Italic;
        sb.Append("fields ").Append(TF(mesh.characterSize)).Append(' ').Append(TF(mesh.offsetZ)).Append(' ').Append(TF(mesh.lineSpacing))
          .Append(' ').Append(TF(mesh.tabSize)).Append(' ').Append(mesh.richText).Append(' ').Append(mesh.fontStyle);
        return sb.ToString();
    }

    public static string TextMeshDestroy()
    {
        GameObject go = s_TextMesh.gameObject;
        Object.DestroyImmediate(go);
        TextMesh mesh = s_TextMesh;
        s_TextMesh = null;
        return "destroyed " + Raised(() => { mesh.fontSize = 3; });
    }

    // A font made from names, with the material and texture it made.
    static void DestroyDynamicFont(Font font)
    {
        Material material = font.material;
        Texture texture = material != null ? material.mainTexture : null;
        Object.DestroyImmediate(font);
        if (material != null)
            Object.DestroyImmediate(material);
        if (texture != null)
            Object.DestroyImmediate(texture);
    }

    static Font FontNamed(string name)
    {
        foreach (Font f in Resources.FindObjectsOfTypeAll<Font>())
            if (f.name == name)
                return f;
        return null;
    }

    // The font "Metrics" is made by the native side (ascent 9.8, line spacing 12.7, not dynamic).
    public static string FontAccessors()
    {
        var sb = new StringBuilder();
        Font metrics = FontNamed("Metrics");
        sb.Append("metrics ").Append(metrics.ascent).Append(' ').Append(metrics.lineHeight).Append(' ').Append(metrics.dynamic).Append('\n');
        metrics.fontNames = new string[] { "DejaVu Serif" };
        sb.Append("static names ").Append(string.Join(",", metrics.fontNames)).Append('\n');

        Font plain = new Font("plain");
        var records = new CharacterInfo[2];
        records[0].index = 65;
        records[0].uv = new Rect(0.25f, 0.5f, 0.125f, -0.0625f);
        records[0].vert = new Rect(1f, -2f, 7f, -9f);
        records[0].width = 8.5f;
        records[0].size = 0;
        records[0].style = FontStyle.Normal;
        records[0].flipped = true;
        records[1].index = 66;
        records[1].width = 9f;
        records[1].style = FontStyle.Bold;
        plain.characterInfo = records;
        CharacterInfo[] back = plain.characterInfo;
        sb.Append("characterInfo ").Append(back.Length);
        foreach (CharacterInfo c in back)
            sb.Append(" [").Append(c.index).Append(' ').Append(TF(c.uv.x)).Append(' ').Append(TF(c.uv.height)).Append(' ').Append(TF(c.vert.y))
              .Append(' ').Append(TF(c.vert.width)).Append(' ').Append(TF(c.width)).Append(' ').Append(c.size).Append(' ').Append(c.style)
              .Append(' ').Append(c.flipped).Append(']');
        sb.Append('\n');
        sb.Append("plain ").Append(plain.name).Append(' ').Append(plain.dynamic).Append(' ').Append(plain.HasCharacter('A')).Append(' ')
          .Append(plain.HasCharacter('Z')).Append('\n');
        CharacterInfo lookup = new CharacterInfo();
        lookup.index = 777;
        bool has = plain.GetCharacterInfo('Z', out lookup, 0);
        sb.Append("missing ").Append(has).Append(' ').Append(lookup.index).Append('\n');
        has = plain.GetCharacterInfo('A', out lookup, 0);
        sb.Append("present ").Append(has).Append(' ').Append(lookup.index).Append(' ').Append(TF(lookup.width)).Append(' ').Append(lookup.flipped).Append('\n');
        Object.DestroyImmediate(plain);

        Font font = Font.CreateDynamicFontFromOSFont(new string[] { "DejaVu Sans" }, 720);
        sb.Append("dynamic ").Append(font.name).Append(' ').Append(font.fontSize).Append(' ').Append(font.dynamic).Append(' ')
          .Append(string.Join(",", font.fontNames)).Append(' ').Append(font.material != null).Append('\n');
        CharacterInfo info = new CharacterInfo();
        info.index = 777;
        bool found = font.GetCharacterInfo('W', out info, 24);
        sb.Append("before request ").Append(found).Append(' ').Append(info.index).Append('\n');
        font.RequestCharactersInTexture("W", 24);
        found = font.GetCharacterInfo('W', out info, 24);
        sb.Append("W ").Append(found).Append(' ').Append(info.index).Append(' ').Append(info.size).Append(' ').Append(TF(info.width)).Append('\n');
        font.fontNames = new string[] { "DejaVu Sans" };
        sb.Append("same names ").Append(font.GetCharacterInfo('W', out info, 24)).Append('\n');
        font.fontNames = new string[] { "DejaVu Serif", "DejaVu Sans" };
        sb.Append("other order ").Append(font.GetCharacterInfo('W', out info, 24)).Append('\n');
        font.RequestCharactersInTexture("W", 24);
        font.GetCharacterInfo('W', out info, 24);
        sb.Append("serif W ").Append(TF(info.width)).Append('\n');

        int global = 0, own = 0;
        Action<Font> onRebuilt = f => { if (f == font) ++global; };
        Font.textureRebuilt += onRebuilt;
        font.textureRebuildCallback += () => ++own;
        font.RequestCharactersInTexture("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", 90);
        Font.textureRebuilt -= onRebuilt;
        sb.Append("rebuilt ").Append(global).Append(' ').Append(own).Append('\n');
        DestroyDynamicFont(font);
        sb.Append("destroyed ").Append(Raised(() => { int s = font.fontSize; }));
        return sb.ToString();
    }

    public static string InstalledFontNames()
    {
        return string.Join("\n", Font.GetOSInstalledFontNames());
    }

    static string Version<T>(List<T> list)
    {
        FieldInfo field = typeof(List<T>).GetField("_version", BindingFlags.NonPublic | BindingFlags.Instance);
        return field.GetValue(list).ToString();
    }

    public static string TextGeneratorCalls()
    {
        var sb = new StringBuilder();
        Font font = Font.CreateDynamicFontFromOSFont("DejaVu Sans", 16);
        var generator = new TextGenerator();
        sb.Append("fresh ").Append(generator.vertexCount).Append(' ').Append(generator.characterCount).Append(' ').Append(generator.lineCount).Append('\n');
        var settings = new TextGenerationSettings();
        settings.font = font;
        settings.color = new Color(1f, 0.5f, 0f, 1f);
        settings.scaleFactor = 1f;
        settings.lineSpacing = 1f;
        settings.generationExtents = new Vector2(300f, 200f);
        settings.pivot = new Vector2(0f, 1f);
        settings.textAnchor = TextAnchor.UpperLeft;
        bool generated = generator.Populate("AB\nC", settings);
        sb.Append("populate ").Append(generated).Append(' ').Append(generator.vertexCount).Append(' ').Append(generator.characterCount)
          .Append(' ').Append(generator.lineCount).Append(' ').Append(generator.fontSizeUsedForBestFit).Append('\n');
        Rect extents = generator.rectExtents;
        sb.Append("extents ").Append(TF(extents.x)).Append(' ').Append(extents.width == 300f + 0.0001f).Append(' ').Append(extents.height == 200f + 0.0001f).Append('\n');
        UIVertex[] verts = generator.GetVerticesArray();
        sb.Append("vertex ").Append(verts.Length).Append(' ').Append(verts[0].color.r).Append(' ').Append(verts[0].color.g).Append(' ')
          .Append(TF(verts[0].normal.z)).Append(' ').Append(TF(verts[0].tangent.w)).Append('\n');
        UILineInfo[] lines = generator.GetLinesArray();
        UICharInfo[] chars = generator.GetCharactersArray();
        sb.Append("lines ").Append(lines.Length).Append(' ').Append(lines[0].startCharIdx).Append(' ').Append(TF(lines[0].topY)).Append(' ')
          .Append(lines[1].startCharIdx).Append(' ').Append(lines[1].topY < lines[0].topY).Append('\n');
        sb.Append("chars ").Append(chars.Length).Append(' ').Append(TF(chars[0].cursorPos.x)).Append(' ').Append(TF(chars[0].charWidth)).Append(' ')
          .Append(chars[3].cursorPos.y < chars[0].cursorPos.y).Append('\n');

        // Result lists: null refused; a longer item array kept; the version steps once.
        sb.Append("null ").Append(Raised(() => generator.GetVertices(null))).Append(" | ").Append(Raised(() => generator.GetCharacters(null)))
          .Append(" | ").Append(Raised(() => generator.GetLines(null))).Append('\n');
        var big = new List<UIVertex>(1000);
        string before = Version(big);
        generator.GetVertices(big);
        sb.Append("long list ").Append(big.Count).Append(' ').Append(big.Capacity).Append(' ').Append(before).Append(' ').Append(Version(big)).Append('\n');
        var small = new List<UILineInfo>(0);
        generator.GetLines(small);
        sb.Append("short list ").Append(small.Count).Append(' ').Append(small.Capacity).Append(' ').Append(TF(small[1].topY) == TF(lines[1].topY)).Append('\n');
        var charList = new List<UICharInfo>();
        generator.GetCharacters(charList);
        sb.Append("char list ").Append(charList.Count).Append(' ').Append(TF(charList[1].cursorPos.x) == TF(chars[1].cursorPos.x)).Append('\n');

        // Without a font: not generated, yet the list calls still copy the last vertices.
        settings.font = null;
        generated = generator.Populate("other", settings);
        var after = new List<UIVertex>();
        generator.GetVertices(after);
        sb.Append("no font ").Append(generated).Append(' ').Append(generator.vertexCount).Append(' ').Append(after.Count).Append('\n');

        // Best fit through the managed call's settings.
        settings.font = font;
        settings.resizeTextForBestFit = true;
        settings.resizeTextMinSize = 10;
        settings.resizeTextMaxSize = 40;
        settings.fontSize = 40;
        settings.generationExtents = new Vector2(120f, 200f);
        generator.Populate("Qorvaglyph", settings);
        sb.Append("best fit ").Append(generator.fontSizeUsedForBestFit).Append('\n');

        generator.Dispose();
        sb.Append("disposed ").Append(Raised(() => { int n = generator.vertexCount; })).Append(" | ")
          .Append(Raised(() => generator.GetVerticesArray())).Append(" | ").Append(Raised(() => generator.Populate("x", settings))).Append('\n');
        generator.Dispose();
        sb.Append("second dispose ok");
        DestroyDynamicFont(font);
        return sb.ToString();
    }
}
