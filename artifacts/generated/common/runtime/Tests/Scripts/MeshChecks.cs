using System;
using System.Collections.Generic;
using System.Globalization;
using System.Reflection;
using System.Text;
using QorvaEngine;
using Object = QorvaEngine.Object;

// Checks of the mesh bindings; one answer a line.
public static partial class BindingChecks
{
    static object CallMesh(Mesh mesh, string name, params object[] arguments)
    {
        const BindingFlags flags = BindingFlags.Instance | BindingFlags.Static | BindingFlags.NonPublic | BindingFlags.Public;
        try
        {
            return typeof(Mesh).GetMethod(name, flags).Invoke(mesh, arguments);
        }
        catch (TargetInvocationException e)
        {
            throw e.InnerException;
        }
    }

    static Mesh Quad(string name)
    {
        var mesh = new Mesh();
        mesh.name = name;
        mesh.vertices = new[] { new Vector3(0, 0, 0), new Vector3(1, 0, 0), new Vector3(1, 1, 0), new Vector3(0, 1, 0) };
        mesh.triangles = new[] { 0, 1, 2, 0, 2, 3 };
        return mesh;
    }

    static bool Same<T>(T[] a, T[] b)
    {
        if (a == null || b == null || a.Length != b.Length)
            return false;
        for (int i = 0; i < a.Length; ++i)
            if (!a[i].Equals(b[i]))
                return false;
        return true;
    }

    static Vector2 V2(float x, float y) { Vector2 v; v.x = x; v.y = y; return v; }
    static Vector4 V4(float x, float y, float z, float w) { Vector4 v; v.x = x; v.y = y; v.z = z; v.w = w; return v; }

    // Every channel written and read back, through arrays and through lists.
    public static string MeshChannelRoundTrips()
    {
        var sb = new StringBuilder();
        Mesh m = Quad("Channels");
        Action<string, bool> row = (what, same) => sb.Append(what).Append(' ').Append(same).Append('\n');
        var normals = new[] { new Vector3(0, 0, 1), new Vector3(0, 1, 0), new Vector3(1, 0, 0), new Vector3(0, 0, -1) };
        m.normals = normals;
        row("normals", Same(m.normals, normals));
        var tangents = new[] { V4(1, 0, 0, 1), V4(0, 1, 0, -1), V4(0, 0, 1, 1), V4(1, 1, 0, -1) };
        m.tangents = tangents;
        row("tangents", Same(m.tangents, tangents));
        var uvs = new[] { V2(0, 0), V2(1, 0), V2(1, 1), V2(0, 1) };
        m.uv = uvs;
        row("uv", Same(m.uv, uvs));
        var uvs2 = new[] { V2(0.5f, 0), V2(1, 0.25f), V2(1, 1), V2(0, 0.75f) };
        m.uv2 = uvs2;
        m.uv3 = uvs2;
        m.uv4 = uvs;
        row("uv2 uv3 uv4", Same(m.uv2, uvs2) && Same(m.uv3, uvs2) && Same(m.uv4, uvs));
        var colors = new[] { new Color(1, 0, 0, 1), new Color(0, 1, 0, 1), new Color(0, 0, 1, 1), new Color(1, 1, 1, 0) };
        m.colors = colors;
        row("colors", Same(m.colors, colors));
        var colors32 = new[] { new Color32(1, 2, 3, 4), new Color32(5, 6, 7, 8), new Color32(9, 10, 11, 12), new Color32(13, 14, 15, 16) };
        m.colors32 = colors32;
        row("colors32", Same(m.colors32, colors32));
        var uv3d = new List<Vector3> { new Vector3(1, 2, 3), new Vector3(4, 5, 6), new Vector3(7, 8, 9), new Vector3(10, 11, 12) };
        m.SetUVs(1, uv3d);
        var back3 = new List<Vector3>();
        m.GetUVs(1, back3);
        row("uv2 as Vector3 list", Same(back3.ToArray(), uv3d.ToArray()));
        var uv4d = new List<Vector4> { V4(1, 2, 3, 4), V4(5, 6, 7, 8), V4(9, 10, 11, 12), V4(13, 14, 15, 16) };
        m.SetUVs(3, uv4d);
        var back4 = new List<Vector4>();
        m.GetUVs(3, back4);
        row("uv4 as Vector4 list", Same(back4.ToArray(), uv4d.ToArray()));
        var list = new List<Vector3>(m.vertices);
        list[2] = new Vector3(2, 2, 0);
        m.SetVertices(list);
        var read = new List<Vector3>();
        m.GetVertices(read);
        row("vertex list", Same(read.ToArray(), list.ToArray()) && read.Count == 4 && m.vertexCount == 4);
        sb.Append("triangles ").Append(string.Join(",", Array.ConvertAll(m.triangles, i => i.ToString()))).Append('\n');
        var weights = new BoneWeight[4];
        weights[3].weight0 = 0.75f;
        weights[3].boneIndex2 = 5;
        m.boneWeights = weights;
        var pose = new Matrix4x4();
        pose.m00 = pose.m11 = pose.m22 = pose.m33 = 1f;
        m.bindposes = new[] { pose };
        sb.Append("skin ").Append(m.boneWeights.Length).Append(' ').Append(m.boneWeights[3].weight0).Append(' ').Append(m.boneWeights[3].boneIndex2)
          .Append(' ').Append(m.bindposes.Length).Append(' ').Append(m.bindposes[0].m33).Append('\n');
        m.bounds = new Bounds(new Vector3(1, 2, 3), new Vector3(4, 4, 4));
        sb.Append("bounds ").Append(m.bounds.center.y).Append(' ').Append(m.bounds.extents.x).Append('\n');
        m.RecalculateBounds();
        sb.Append("recalculated ").Append(m.bounds.center.x).Append(' ').Append(m.bounds.extents.y).Append('\n');
        return sb.ToString();
    }

    // The channel calls at their edges, and counts that do not fit their arrays.
    public static string MeshChannelEdges()
    {
        var sb = new StringBuilder();
        Mesh m = Quad("Edges");
        m.uv2 = new[] { V2(1, 1), V2(1, 1), V2(1, 1), V2(1, 1) };
        CallMesh(m, "SetArrayForChannelImpl", 4, 0, 5, new Vector3[4], 4);
        sb.Append("uv2 dim 5 ").Append(m.uv2.Length).Append(' ').Append(m.uv2[0].x).Append('\n');
        CallMesh(m, "SetArrayForChannelImpl", 4, 0, 2, null, 0);
        sb.Append("uv2 null ").Append(m.uv2.Length).Append(' ').Append((bool)CallMesh(m, "HasChannel", 4)).Append('\n');
        sb.Append("alloc dim 1 ").Append(CallMesh(m, "GetAllocArrayFromChannelImpl", 3, 0, 1) == null).Append('\n');
        sb.Append("has -1 ").Append((bool)CallMesh(m, "HasChannel", -1)).Append(' ').Append((bool)CallMesh(m, "HasChannel", 0)).Append('\n');
        sb.Append("set past array ").Append(Outcome(() => CallMesh(m, "SetArrayForChannelImpl", 0, 0, 3, new Vector3[2], 3))).Append('\n');
        sb.Append("get into short array ").Append(Outcome(() => CallMesh(m, "GetArrayFromChannelImpl", 0, 0, 3, new Vector3[3]))).Append('\n');
        sb.Append("resize past array ").Append(Outcome(() => CallMesh(m, "ResizeList", new List<int>(2), 9))).Append('\n');
        sb.Append("indices past array ").Append(Outcome(() => CallMesh(m, "SetIndicesImpl", 0, MeshTopology.Triangles, new int[3], 6, true))).Append('\n');
        sb.Append("triangles past array ").Append(Outcome(() => CallMesh(m, "SetTrianglesImpl", 0, new int[3], 4, true))).Append('\n');
        sb.Append("vertices after ").Append(m.vertexCount).Append(' ').Append(m.triangles.Length).Append('\n');
        return sb.ToString();
    }

    // Blend shapes: the index and size errors in their order, and a frame read back.
    public static string BlendShapeErrors()
    {
        var sb = new StringBuilder();
        Mesh m = Quad("Shapes");
        var deltas = new[] { new Vector3(0, 0, 1), Vector3.zero, new Vector3(0, 0.5f, 0), Vector3.zero };
        var normals = new[] { Vector3.zero, new Vector3(1, 0, 0), Vector3.zero, Vector3.zero };
        Action<string, Action> row = (what, action) => sb.Append(what).Append(' ').Append(Outcome(action)).Append('\n');
        row("name empty", () => m.GetBlendShapeName(0));
        row("add short", () => m.AddBlendShapeFrame("A", 1f, new Vector3[3], null, null));
        row("add short normals", () => m.AddBlendShapeFrame("A", 1f, deltas, new Vector3[5], null));
        row("add A", () => m.AddBlendShapeFrame("A", 0.5f, deltas, normals, null));
        row("add B", () => m.AddBlendShapeFrame("B", 1f, deltas, null, null));
        row("add A again", () => m.AddBlendShapeFrame("A", 2f, deltas, null, null));
        row("add B same weight", () => m.AddBlendShapeFrame("B", 1f, deltas, null, null));
        row("add B heavier", () => m.AddBlendShapeFrame("B", 3f, deltas, null, null));
        row("name -1", () => m.GetBlendShapeName(-1));
        row("name 2", () => m.GetBlendShapeName(2));
        row("frames 2", () => m.GetBlendShapeFrameCount(2));
        row("weight 1 2", () => m.GetBlendShapeFrameWeight(1, 2));
        row("weight 1 -1", () => m.GetBlendShapeFrameWeight(1, -1));
        row("weight 7 0", () => m.GetBlendShapeFrameWeight(7, 0));
        row("vertices short", () => m.GetBlendShapeFrameVertices(0, 0, new Vector3[3], null, null));
        row("vertices 0 5", () => m.GetBlendShapeFrameVertices(0, 5, new Vector3[4], null, null));
        sb.Append("count ").Append(m.blendShapeCount).Append(' ').Append(m.GetBlendShapeName(0)).Append(' ').Append(m.GetBlendShapeName(1))
          .Append(' ').Append(m.GetBlendShapeFrameCount(1)).Append(' ').Append(m.GetBlendShapeFrameWeight(1, 1)).Append(' ')
          .Append(m.GetBlendShapeIndex("B")).Append(' ').Append(m.GetBlendShapeIndex("b")).Append('\n');
        var dv = new Vector3[4];
        var dn = new Vector3[4];
        var dt = new Vector3[4];
        dt[1] = new Vector3(9, 9, 9);
        m.GetBlendShapeFrameVertices(0, 0, dv, dn, dt);
        sb.Append("frame ").Append(Same(dv, deltas)).Append(' ').Append(Same(dn, normals)).Append(' ').Append(dt[1].x).Append('\n');
        m.ClearBlendShapes();
        sb.Append("cleared ").Append(m.blendShapeCount).Append('\n');
        return sb.ToString();
    }

    // Sub-meshes, topology, access and the logged refusals.
    public static string MeshSubMeshes()
    {
        var sb = new StringBuilder();
        Mesh m = Quad("Parts");
        m.subMeshCount = 3;
        m.SetTriangles(new[] { 0, 1, 2 }, 1);
        m.SetIndices(new[] { 0, 1, 1, 2 }, MeshTopology.Lines, 2);
        sb.Append("three ").Append(m.subMeshCount).Append(' ').Append(m.GetTopology(2)).Append(' ').Append(m.GetIndices(2).Length).Append(' ')
          .Append(m.GetTriangles(1).Length).Append('\n');
        m.triangles = new[] { 3, 2, 1 };
        sb.Append("whole ").Append(m.subMeshCount).Append(' ').Append(string.Join(",", Array.ConvertAll(m.GetTriangles(0), i => i.ToString()))).Append('\n');
        sb.Append("topology -1 ").Append(m.GetTopology(-1)).Append(' ').Append(m.GetTopology(1)).Append('\n');
        sb.Append("bad submesh ").Append(m.GetTriangles(4).Length).Append(' ').Append(m.GetIndices(-2).Length).Append('\n');
        m.subMeshCount = -1;
        sb.Append("negative count ").Append(m.subMeshCount).Append('\n');
        var gone = new Mesh();
        Object.DestroyImmediate(gone);
        sb.Append("destroyed negative ").Append(Outcome(() => gone.subMeshCount = -1)).Append(' ')
          .Append(Outcome(() => gone.subMeshCount = 2)).Append(' ').Append(Outcome(() => CallMesh(gone, "PrintErrorBadSubmeshIndexTriangles"))).Append('\n');
        var normals = new[] { new Vector3(0, 0, 1), new Vector3(0, 0, 1), new Vector3(0, 0, 1), new Vector3(0, 0, 1) };
        m.normals = normals;
        m.UploadMeshData(true);
        m.RecalculateNormals();
        sb.Append("locked ").Append(m.isReadable).Append(' ').Append(m.vertices.Length).Append(' ').Append(m.triangles.Length).Append('\n');
        m.Clear();
        sb.Append("cleared ").Append(m.vertexCount).Append(' ').Append(m.subMeshCount).Append('\n');
        return sb.ToString();
    }
}
