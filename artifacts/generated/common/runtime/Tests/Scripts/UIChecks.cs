using System;
using System.Collections.Generic;
using System.Globalization;
using System.Text;
using QorvaEngine;
using Object = QorvaEngine.Object;

// Checks of the canvas bindings (Canvas, CanvasGroup, CanvasRenderer, RectTransformUtility); one
// answer a line.
public static partial class BindingChecks
{
    static string UF(float v) { return v.ToString("R", CultureInfo.InvariantCulture); }

    static string UIRaised(Action action)
    {
        try
        {
            action();
            return "none";
        }
        catch (Exception e)
        {
            return e.GetType().Name;
        }
    }

    static UIVertex MakeVertex(int i)
    {
        var v = new UIVertex();
        v.position = new Vector3(i, 2 * i, 3 * i);
        v.normal = new Vector3(0, 0, -i);
        v.color = new Color32((byte)(10 + i), (byte)(20 + i), (byte)(30 + i), (byte)(40 + i));
        v.uv0 = new Vector2(0.5f * i, 1);
        v.uv1 = new Vector2(2, 0.25f * i);
        v.tangent = new Vector4(1, 0, i, -1);
        return v;
    }

    public static string CanvasVertexStreams()
    {
        var sb = new StringBuilder();
        var verts = new List<UIVertex> { MakeVertex(1), MakeVertex(2), MakeVertex(3) };
        var positions = new List<Vector3>();
        var colors = new List<Color32>();
        var uv0 = new List<Vector2>();
        var uv1 = new List<Vector2>();
        var normals = new List<Vector3>();
        var tangents = new List<Vector4>();
        var indices = new List<int> { 9, 9, 9, 9, 9 };
        CanvasRenderer.SplitUIVertexStreams(verts, positions, colors, uv0, uv1, normals, tangents, indices);
        sb.Append("split ").Append(positions.Count).Append(' ').Append(positions[2].y).Append(' ').Append(normals[1].z).Append(' ')
          .Append(colors[0].r).Append(' ').Append(colors[2].a).Append(' ').Append(UF(uv0[1].x)).Append(' ').Append(UF(uv1[2].y)).Append(' ')
          .Append(tangents[2].z).Append(" indices ").Append(indices.Count).Append(' ').Append(indices[0]).Append(indices[1]).Append(indices[2])
          .Append('\n');

        // Vertices made from the streams at the indices, in index order.
        var made = new List<UIVertex>();
        CanvasRenderer.CreateUIVertexStream(made, positions, colors, uv0, uv1, normals, tangents, new List<int> { 2, 0, 2 });
        sb.Append("create ").Append(made.Count).Append(' ').Append(made[0].position.x).Append(' ').Append(made[1].color.g).Append(' ')
          .Append(made[2].tangent.z).Append('\n');

        // Splitting nothing empties every stream and steps its version (an enumerator taken before fails).
        var enumerator = positions.GetEnumerator();
        CanvasRenderer.SplitUIVertexStreams(new List<UIVertex>(), positions, colors, uv0, uv1, normals, tangents, indices);
        sb.Append("empty ").Append(positions.Count).Append(' ').Append(colors.Count).Append(' ').Append(indices.Count).Append(' ')
          .Append(UIRaised(() => enumerator.MoveNext())).Append('\n');

        // An index beyond a stream, and null lists, are refused and write nothing.
        CanvasRenderer.SplitUIVertexStreams(verts, positions, colors, uv0, uv1, normals, tangents, indices);
        sb.Append("beyond ").Append(UIRaised(() => CanvasRenderer.CreateUIVertexStream(made, positions, colors, uv0, uv1, normals, tangents,
                                                                                      new List<int> { 0, 7 })))
          .Append(' ').Append(UIRaised(() => CanvasRenderer.CreateUIVertexStream(made, positions, colors, uv0, uv1, normals, tangents,
                                                                                 new List<int> { -1 })))
          .Append(' ').Append(made.Count).Append('\n');
        sb.Append("null ").Append(UIRaised(() => CanvasRenderer.SplitUIVertexStreams(null, positions, colors, uv0, uv1, normals, tangents, indices)))
          .Append(' ').Append(UIRaised(() => CanvasRenderer.SplitUIVertexStreams(verts, positions, null, uv0, uv1, normals, tangents, indices)))
          .Append(' ').Append(UIRaised(() => CanvasRenderer.CreateUIVertexStream(made, positions, colors, uv0, uv1, normals, null,
                                                                                 new List<int> { 0 })))
          .Append(' ').Append(UIRaised(() => CanvasRenderer.CreateUIVertexStream(made, positions, colors, uv0, uv1, normals, tangents, null)))
          .Append(' ').Append(made.Count);
        return sb.ToString();
    }

    public static string CanvasAccessors()
    {
        var sb = new StringBuilder();
        try
        {
            CanvasAccessorLines(sb);
        }
        catch (Exception e)
        {
            sb.Append("threw ").Append(e.GetType().Name).Append(' ').Append(e.Message).Append(' ').Append(e.StackTrace);
        }
        return sb.ToString();
    }

    static void CanvasAccessorLines(StringBuilder sb)
    {
        var root = new GameObject("canvas root", typeof(RectTransform));
        Canvas canvas = root.AddComponent<Canvas>();
        canvas.renderMode = RenderMode.ScreenSpaceOverlay;
        canvas.scaleFactor = 2f;
        canvas.pixelPerfect = true;
        canvas.sortingOrder = 70000;
        sb.Append("canvas ").Append((int)canvas.renderMode).Append(' ').Append(canvas.isRootCanvas).Append(' ').Append(UF(canvas.scaleFactor))
          .Append(' ').Append(canvas.pixelPerfect).Append(' ').Append(canvas.sortingOrder).Append(' ').Append(canvas.rootCanvas == canvas).Append('\n');
        canvas.sortingGridNormalizedSize = 1;
        sb.Append("grid ").Append(canvas.sortingGridNormalizedSize).Append('\n');
        // (This environment has no UI shader and no error shader: the shared material is none here;
        // the canvas game's log shows it with its name.)
        sb.Append("materials ").Append(Canvas.GetDefaultCanvasMaterial() == Canvas.GetDefaultCanvasTextMaterial()).Append('\n');
        var material = new Material("Shader \"UI Check\" { SubShader { Pass { } } }");

        var child = new GameObject("canvas child", typeof(RectTransform));
        child.transform.SetParent(root.transform, false);
        CanvasGroup group = child.AddComponent<CanvasGroup>();
        group.alpha = 0.25f;
        group.interactable = false;
        group.ignoreParentGroups = true;
        sb.Append("group ").Append(UF(group.alpha)).Append(' ').Append(group.interactable).Append(' ').Append(group.blocksRaycasts).Append(' ')
          .Append(group.ignoreParentGroups).Append('\n');

        CanvasRenderer renderer = child.AddComponent<CanvasRenderer>();
        renderer.SetColor(new Color(0.5f, 0.25f, 1f, 1f));
        renderer.SetAlpha(0.75f);
        renderer.materialCount = 2;
        renderer.SetMaterial(material, 1);
        renderer.EnableRectClipping(new Rect(1, 2, 3, 4));
        Color color = renderer.GetColor();
        sb.Append("renderer ").Append(UF(color.g)).Append(' ').Append(UF(renderer.GetAlpha())).Append(' ').Append(renderer.materialCount).Append(' ')
          .Append(renderer.GetMaterial(1) == material).Append(' ').Append(renderer.GetMaterial(0) == null).Append(' ').Append(renderer.hasRectClipping)
          .Append(' ').Append(renderer.isMask).Append('\n');

        // A renderer below no enabled canvas has no depths.
        var loose = new GameObject("loose", typeof(RectTransform));
        CanvasRenderer looseRenderer = loose.AddComponent<CanvasRenderer>();
        sb.Append("depths ").Append(looseRenderer.relativeDepth).Append(' ').Append(looseRenderer.absoluteDepth).Append('\n');

        Object.DestroyImmediate(loose);
        sb.Append("destroyed ").Append(looseRenderer.isMask).Append(' ').Append(UIRaised(() => looseRenderer.GetAlpha())).Append(' ')
          .Append(UIRaised(() => { float a = group.alpha; }));
        Object.DestroyImmediate(root);
        sb.Append(' ').Append(UIRaised(() => { float a = group.alpha; })).Append(' ').Append(UIRaised(() => { var m = canvas.renderMode; }));
    }
}
