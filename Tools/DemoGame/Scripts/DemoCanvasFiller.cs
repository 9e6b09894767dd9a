using System.Collections.Generic;
using QorvaEngine;

// On the canvas test game's canvas: when the canvases are about to be drawn the first time, it fills
// the two canvas renderers with a quad each, on the default UI material with a generated texture:
// texel (x, y), row 0 at the bottom, is (4x, 4y, 4 (x xor y) mod 256, 255). The quads' lower-left
// corners stand at (-240, 40) and (-120, 40) in canvas space, 64 pixels square. The world-space
// canvas gets the texture centred on its root, and a cube (x 448 to 480, nearer the camera) hides
// its left half. The label is the built-in font's "Canvas text 42" laid out by a TextGenerator,
// its line's top-left corner at (-240, -60).
public class DemoCanvasFiller : MonoBehaviour
{
    const int Size = 64;
    bool m_Filled;

    void OnEnable() { Canvas.willRenderCanvases += Fill; }
    void OnDisable() { Canvas.willRenderCanvases -= Fill; }

    static Mesh Quad(float x, float y)
    {
        var mesh = new Mesh();
        var positions = new List<Vector3> { new Vector3(x, y, 0f), new Vector3(x, y + Size, 0f), new Vector3(x + Size, y + Size, 0f),
                                            new Vector3(x + Size, y, 0f) };
        var colors = new List<Color32> { new Color32(255, 255, 255, 255), new Color32(255, 255, 255, 255), new Color32(255, 255, 255, 255),
                                         new Color32(255, 255, 255, 255) };
        mesh.SetVertices(positions);
        mesh.SetColors(colors);
        mesh.uv = new Vector2[] { new Vector2(0f, 0f), new Vector2(0f, 1f), new Vector2(1f, 1f), new Vector2(1f, 0f) };
        mesh.triangles = new int[] { 0, 1, 2, 2, 3, 0 };
        return mesh;
    }

    void Fill()
    {
        if (m_Filled)
            return;
        m_Filled = true;
        var texture = new Texture2D(Size, Size, TextureFormat.RGBA32, false);
        var pixels = new Color32[Size * Size];
        for (int y = 0; y < Size; ++y)
            for (int x = 0; x < Size; ++x)
                pixels[y * Size + x] = new Color32((byte)(4 * x), (byte)(4 * y), (byte)((4 * (x ^ y)) & 255), 255);
        texture.SetPixels32(pixels, 0);
        texture.Apply(false);
        Material material = Canvas.GetDefaultCanvasMaterial();
        var canvas = GetComponent<Canvas>();
        var image = GameObject.Find("Canvas Image").GetComponent<CanvasRenderer>();
        image.SetMesh(Quad(-240f, 40f));
        image.SetMaterial(material, texture);
        var faded = GameObject.Find("Canvas Faded").GetComponent<CanvasRenderer>();
        faded.SetMesh(Quad(-120f, 40f));
        faded.materialCount = 1;
        faded.SetMaterial(material, 0);
        faded.SetTexture(texture);
        var world = GameObject.Find("World Image").GetComponent<CanvasRenderer>();
        world.SetMesh(Quad(-Size / 2, -Size / 2));
        world.SetMaterial(material, texture);
        GameObject cube = GameObject.CreatePrimitive(PrimitiveType.Cube);
        cube.transform.position = new Vector3(464f, 120f, -2f);
        cube.transform.localScale = new Vector3(32f, 200f, 1f);
        // The label: the generator's glyph quads, moved to their place, on the font's texture.
        Font font = Resources.GetBuiltinResource<Font>("Arial.ttf");
        var generator = new TextGenerator();
        var settings = new TextGenerationSettings();
        settings.font = font;
        settings.color = new Color(1f, 1f, 1f, 1f);
        settings.fontSize = 16;
        settings.scaleFactor = 1f;
        settings.lineSpacing = 1f;
        settings.textAnchor = TextAnchor.UpperLeft;
        settings.pivot = new Vector2(0f, 1f);
        settings.generationExtents = new Vector2(400f, 50f);
        settings.horizontalOverflow = HorizontalWrapMode.Overflow;
        settings.verticalOverflow = VerticalWrapMode.Overflow;
        generator.Populate("Canvas text 42", settings);
        var verts = new List<UIVertex>();
        generator.GetVertices(verts);
        var labelPositions = new List<Vector3>();
        var labelColors = new List<Color32>();
        var labelUvs = new Vector2[verts.Count];
        var labelTriangles = new int[verts.Count / 4 * 6];
        for (int i = 0; i < verts.Count; ++i)
        {
            labelPositions.Add(verts[i].position + new Vector3(-240f, -60f, 0f));
            labelColors.Add(verts[i].color);
            labelUvs[i] = verts[i].uv0;
        }
        for (int q = 0; q < verts.Count / 4; ++q)
        {
            labelTriangles[q * 6] = q * 4;
            labelTriangles[q * 6 + 1] = q * 4 + 1;
            labelTriangles[q * 6 + 2] = q * 4 + 2;
            labelTriangles[q * 6 + 3] = q * 4 + 2;
            labelTriangles[q * 6 + 4] = q * 4 + 3;
            labelTriangles[q * 6 + 5] = q * 4;
        }
        var labelMesh = new Mesh();
        labelMesh.SetVertices(labelPositions);
        labelMesh.SetColors(labelColors);
        labelMesh.uv = labelUvs;
        labelMesh.triangles = labelTriangles;
        var label = GameObject.Find("Canvas Label").GetComponent<CanvasRenderer>();
        label.SetMesh(labelMesh);
        label.SetMaterial(material, font.material.mainTexture);
        generator.Dispose();
        var group = faded.GetComponent<CanvasGroup>();
        Debug.Log("DemoCanvasFiller: filled, render mode " + (int)canvas.renderMode + ", pixel perfect " + canvas.pixelPerfect +
                  ", scale " + canvas.scaleFactor + ", group alpha " + group.alpha + ", materials " + image.materialCount +
                  ", default material " + material.name + ", same text material " + (Canvas.GetDefaultCanvasTextMaterial() == material));
    }
}
