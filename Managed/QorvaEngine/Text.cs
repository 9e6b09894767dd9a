using System;
using System.Collections.Generic;
using System.Runtime.InteropServices;

namespace QorvaEngine
{
    public enum FontStyle { Normal = 0, Bold = 1, Italic = 2, BoldAndItalic = 3 }
    public enum TextAnchor { UpperLeft = 0, UpperCenter = 1, UpperRight = 2, MiddleLeft = 3, MiddleCenter = 4, MiddleRight = 5, LowerLeft = 6, LowerCenter = 7, LowerRight = 8 }
    public enum TextAlignment { Left = 0, Center = 1, Right = 2 }
    public enum HorizontalWrapMode { Wrap = 0, Overflow = 1 }
    public enum VerticalWrapMode { Truncate = 0, Overflow = 1 }

    // One glyph of a font: where it lies in the font texture and how it is placed.
    [StructLayout(LayoutKind.Sequential)]
    public struct CharacterInfo
    {
        public int index;
        public Rect uv;
        public Rect vert;
        public float width;
        public int size;
        public FontStyle style;
        public bool flipped;

        public int advance { get { return (int)Math.Round(width, MidpointRounding.AwayFromZero); } set { width = value; } }
    }

    // A vertex of generated text and UI geometry.
    [StructLayout(LayoutKind.Sequential)]
    public struct UIVertex
    {
        public Vector3 position;
        public Vector3 normal;
        public Color32 color;
        public Vector2 uv0;
        public Vector2 uv1;
        public Vector4 tangent;

        static readonly Color32 s_DefaultColor = new Color32(255, 255, 255, 255);
        static readonly Vector4 s_DefaultTangent = new Vector4(1.0f, 0.0f, 0.0f, -1.0f);
        public static UIVertex simpleVert = new UIVertex
        {
            position = new Vector3(0.0f, 0.0f, 0.0f), normal = new Vector3(0.0f, 0.0f, -1.0f), tangent = s_DefaultTangent,
            color = s_DefaultColor, uv0 = new Vector2(0.0f, 0.0f), uv1 = new Vector2(0.0f, 0.0f)
        };
    }

    // A cursor position of laid-out text and the advance of the character there.
    [StructLayout(LayoutKind.Sequential)]
    public struct UICharInfo
    {
        public Vector2 cursorPos;
        public float charWidth;
    }

    // A line of laid-out text: its first character, its height and the y of its top (y up).
    [StructLayout(LayoutKind.Sequential)]
    public struct UILineInfo
    {
        public int startCharIdx;
        public int height;
        public float topY;
    }

    // A font: its glyphs, metrics and (for a dynamic font) the installed families it renders from.
    public sealed partial class Font : Object
    {
        public delegate void FontTextureRebuildCallback();
        // Raised for every font whose texture was rebuilt.
        public static event Action<Font> textureRebuilt;
        private event FontTextureRebuildCallback m_FontTextureRebuildCallback;

        public Font() { Internal_CreateFont(this, null); }
        public Font(string name) { Internal_CreateFont(this, name); }
        private Font(string[] names, int size) { Internal_CreateDynamicFont(this, names, size); }

        public static Font CreateDynamicFontFromOSFont(string fontname, int size) { return new Font(new string[] { fontname }, size); }
        public static Font CreateDynamicFontFromOSFont(string[] fontnames, int size) { return new Font(fontnames, size); }

        public bool GetCharacterInfo(char ch, out CharacterInfo info) { return GetCharacterInfo(ch, out info, 0, FontStyle.Normal); }
        public bool GetCharacterInfo(char ch, out CharacterInfo info, int size) { return GetCharacterInfo(ch, out info, size, FontStyle.Normal); }
        public void RequestCharactersInTexture(string characters) { RequestCharactersInTexture(characters, 0, FontStyle.Normal); }
        public void RequestCharactersInTexture(string characters, int size) { RequestCharactersInTexture(characters, size, FontStyle.Normal); }

        public event FontTextureRebuildCallback textureRebuildCallback
        {
            add { m_FontTextureRebuildCallback += value; }
            remove { m_FontTextureRebuildCallback -= value; }
        }

        // The engine calls this after the font's texture was rebuilt.
        private static void InvokeTextureRebuilt_Internal(Font font)
        {
            Action<Font> handler = textureRebuilt;
            if (handler != null)
                handler(font);
            if (font.m_FontTextureRebuildCallback != null)
                font.m_FontTextureRebuildCallback();
        }
    }

    // Text as geometry in the scene, drawn by the MeshRenderer beside it.
    public sealed partial class TextMesh : Component
    {
        public Color color
        {
            get { Color c; INTERNAL_get_color(out c); return c; }
            set { INTERNAL_set_color(ref value); }
        }
    }

    // Legacy screen-space text.
    public sealed partial class GUIText : GUIElement
    {
        public Color color
        {
            get { Color c; INTERNAL_get_color(out c); return c; }
            set { INTERNAL_set_color(ref value); }
        }

        public Vector2 pixelOffset
        {
            get { Vector2 p; Internal_GetPixelOffset(out p); return p; }
            set { INTERNAL_CALL_Internal_SetPixelOffset(ref value); }
        }
    }

    // What a TextGenerator lays text out with.
    public struct TextGenerationSettings
    {
        public Font font;
        public Color color;
        public int fontSize;
        public float lineSpacing;
        public bool richText;
        public float scaleFactor;
        public FontStyle fontStyle;
        public TextAnchor textAnchor;
        public bool alignByGeometry;
        public bool resizeTextForBestFit;
        public int resizeTextMinSize;
        public int resizeTextMaxSize;
        public bool updateBounds;
        public VerticalWrapMode verticalOverflow;
        public HorizontalWrapMode horizontalOverflow;
        public Vector2 generationExtents;
        public Vector2 pivot;
        public bool generateOutOfBounds;
    }

    // Lays text out into vertices, characters and lines (the UI's text). Dispose frees the native
    // record; the finaliser does when Dispose was not called.
    [StructLayout(LayoutKind.Sequential)]
    public sealed partial class TextGenerator : IDisposable
    {
        internal IntPtr m_Ptr;
        private readonly List<UIVertex> m_Verts;
        private readonly List<UICharInfo> m_Characters;
        private readonly List<UILineInfo> m_Lines;

        public TextGenerator() : this(50) {}
        public TextGenerator(int initialCapacity)
        {
            m_Verts = new List<UIVertex>((initialCapacity + 1) * 4);
            m_Characters = new List<UICharInfo>(initialCapacity + 1);
            m_Lines = new List<UILineInfo>(20);
            Init();
        }

        ~TextGenerator() { Dispose_cpp(); }

        public void Dispose()
        {
            Dispose_cpp();
            GC.SuppressFinalize(this);
        }

        // Lays the text out with the settings; false when there is no font.
        public bool Populate(string str, TextGenerationSettings settings)
        {
            Color color = settings.color;
            return INTERNAL_CALL_Populate_Internal_cpp(this, str, settings.font, ref color, settings.fontSize, settings.scaleFactor,
                settings.lineSpacing, settings.fontStyle, settings.richText, settings.resizeTextForBestFit, settings.resizeTextMinSize,
                settings.resizeTextMaxSize, settings.verticalOverflow, settings.horizontalOverflow, settings.updateBounds,
                settings.textAnchor, settings.generationExtents.x, settings.generationExtents.y, settings.pivot.x, settings.pivot.y,
                settings.generateOutOfBounds, settings.alignByGeometry);
        }

        public Rect rectExtents { get { Rect r; INTERNAL_get_rectExtents(out r); return r; } }

        public void GetVertices(List<UIVertex> vertices) { GetVerticesInternal(vertices); }
        public void GetCharacters(List<UICharInfo> characters) { GetCharactersInternal(characters); }
        public void GetLines(List<UILineInfo> lines) { GetLinesInternal(lines); }

        public IList<UIVertex> verts { get { GetVerticesInternal(m_Verts); return m_Verts; } }
        public IList<UICharInfo> characters { get { GetCharactersInternal(m_Characters); return m_Characters; } }
        public IList<UILineInfo> lines { get { GetLinesInternal(m_Lines); return m_Lines; } }
    }
}
