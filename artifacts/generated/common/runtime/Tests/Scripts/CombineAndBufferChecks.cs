using System;
using System.Globalization;
using System.Reflection;
using System.Text;
using QorvaEngine;
using QorvaEngine.Rendering;
using Object = QorvaEngine.Object;

// Checks of mesh combining, render-texture buffers and property-block buffers; one answer a line.
public static partial class BindingChecks
{
    static string CombinedText(string what, Mesh m)
    {
        Bounds b = m.bounds;
        return what + " " + m.vertexCount + " " + m.subMeshCount + " " + m.triangles.Length + " " + V3(b.center) + " " + V3(b.extents);
    }

    // Two quads, one moved 2 along x, and a null entry (skipped with a warning).
    public static string MeshCombine()
    {
        var sb = new StringBuilder();
        Mesh quad = Quad("quad");
        var moved = new CombineInstance();
        moved.mesh = quad;
        moved.transform = Matrix4x4.TRS(new Vector3(2f, 0f, 0f), Quaternion.identity, Vector3.one);
        var still = new CombineInstance();
        still.mesh = quad;
        still.transform = Matrix4x4.TRS(Vector3.zero, Quaternion.identity, Vector3.one);
        var none = new CombineInstance();
        var combine = new[] { moved, still, none };
        var merged = new Mesh();
        merged.CombineMeshes(combine);
        sb.Append(CombinedText("merged", merged)).Append('\n');
        var apart = new Mesh();
        apart.CombineMeshes(combine, false);
        sb.Append(CombinedText("apart", apart)).Append('\n');
        var unmoved = new Mesh();
        unmoved.CombineMeshes(combine, true, false);
        sb.Append(CombinedText("unmoved", unmoved)).Append('\n');
        sb.Append("into itself ").Append(Outcome(() => quad.CombineMeshes(new[] { still }))).Append(' ').Append(quad.vertexCount).Append('\n');
        Object.DestroyImmediate(unmoved);
        sb.Append("destroyed ").Append(Outcome(() => unmoved.CombineMeshes(combine))).Append('\n');
        return sb.ToString();
    }

    // The two private fields of a render buffer: the texture's instance id and the surface.
    static int BufferTextureID(RenderBuffer b)
    {
        return (int)typeof(RenderBuffer).GetField("m_RenderTextureInstanceID", BindingFlags.Instance | BindingFlags.NonPublic).GetValue(b);
    }
    static IntPtr BufferSurface(RenderBuffer b)
    {
        return (IntPtr)typeof(RenderBuffer).GetField("m_BufferPtr", BindingFlags.Instance | BindingFlags.NonPublic).GetValue(b);
    }

    // The buffers name their texture and, once it could make its surfaces, the surface.
    public static string RenderTextureBuffers()
    {
        var sb = new StringBuilder();
        var rt = new RenderTexture(16, 8, 24);
        sb.Append("before ").Append(rt.IsCreated()).Append('\n');
        RenderBuffer color = rt.colorBuffer, depth = rt.depthBuffer;
        sb.Append("buffers ").Append(BufferTextureID(color) == rt.GetInstanceID()).Append(' ')
          .Append(BufferTextureID(depth) == rt.GetInstanceID()).Append(' ').Append(BufferSurface(color) != IntPtr.Zero).Append(' ')
          .Append(BufferSurface(depth) != IntPtr.Zero).Append(' ').Append(BufferSurface(color) != BufferSurface(depth)).Append(' ')
          .Append(rt.IsCreated()).Append('\n');
        var bad = new RenderTexture(0, 0, 0);
        RenderBuffer invalid = bad.colorBuffer;
        sb.Append("invalid ").Append(BufferTextureID(invalid) == bad.GetInstanceID()).Append(' ')
          .Append(BufferSurface(invalid) == IntPtr.Zero).Append('\n');
        Object.DestroyImmediate(bad);
        RenderBuffer gone = bad.colorBuffer;
        sb.Append("destroyed ").Append(BufferTextureID(gone)).Append(' ').Append(BufferSurface(gone) == IntPtr.Zero).Append('\n');
        rt.Release();
        return sb.ToString();
    }

    // A buffer set on a block, and the argument read before the block.
    public static string PropertyBlockBuffers()
    {
        var sb = new StringBuilder();
        var block = new MaterialPropertyBlock();
        var buffer = new ComputeBuffer(4, 16);
        block.SetBuffer(Shader.PropertyToID("_Points"), buffer);
        sb.Append("set ").Append(block.isEmpty).Append('\n');
        block.Clear();
        block.SetBuffer(Shader.PropertyToID("_Points"), null);
        sb.Append("null ").Append(block.isEmpty).Append('\n');
        buffer.Release();
        return sb.ToString();
    }

    // Three quads under a moved root combined into one mesh: each renderer draws its own sub-mesh
    // placed by the root, and keeps its world bounds.
    public static string StaticBatches()
    {
        var sb = new StringBuilder();
        var root = new GameObject("Batch root");
        root.transform.position = new Vector3(10f, 0f, 0f);
        Mesh quad = Quad("batched quad");
        var renderers = new MeshRenderer[3];
        for (int i = 0; i < 3; ++i)
        {
            var go = new GameObject("Batched " + i);
            go.transform.parent = root.transform;
            go.transform.position = new Vector3(10f + 2f * i, 1f, 0f);
            go.AddComponent<MeshFilter>().sharedMesh = quad;
            renderers[i] = go.AddComponent<MeshRenderer>();
        }
        var loose = new GameObject("Not batched");
        loose.AddComponent<MeshFilter>().sharedMesh = quad;
        MeshRenderer looseRenderer = loose.AddComponent<MeshRenderer>();
        StaticBatchingUtility.Combine(root);
        Mesh combined = renderers[0].GetComponent<MeshFilter>().sharedMesh;
        sb.Append("combined [").Append(combined.name).Append("] ").Append(combined.vertexCount).Append(' ').Append(combined.subMeshCount)
          .Append(' ').Append(combined.isReadable).Append('\n');
        for (int i = 0; i < 3; ++i)
            sb.Append("renderer ").Append(i).Append(' ').Append(renderers[i].isPartOfStaticBatch).Append(' ')
              .Append(renderers[i].GetComponent<MeshFilter>().sharedMesh == combined).Append(' ').Append(V3(renderers[i].bounds.center))
              .Append(' ').Append(V3(renderers[i].bounds.extents)).Append('\n');
        sb.Append("outside ").Append(looseRenderer.isPartOfStaticBatch).Append(' ').Append(loose.GetComponent<MeshFilter>().sharedMesh == quad)
          .Append('\n');
        MethodInfo indices = typeof(StaticBatchingUtility).GetMethod("InternalCombineIndices", BindingFlags.Static | BindingFlags.NonPublic);
        object none = Array.CreateInstance(indices.GetParameters()[0].ParameterType.GetElementType(), 0);
        string refused;
        try
        {
            indices.Invoke(null, new object[] { none, null });
            refused = "returned";
        }
        catch (TargetInvocationException e)
        {
            refused = e.InnerException.GetType().Name + ": " + e.InnerException.Message;
        }
        sb.Append("null mesh ").Append(refused).Append('\n');
        Object.DestroyImmediate(root);
        Object.DestroyImmediate(loose);
        return sb.ToString();
    }
}
