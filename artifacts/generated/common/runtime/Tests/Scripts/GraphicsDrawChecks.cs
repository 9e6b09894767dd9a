using System;
using System.Globalization;
using System.Reflection;
using System.Text;
using QorvaEngine;
using QorvaEngine.Rendering;

// Checks of the Graphics and RenderBufferHelper bindings: drawing now, blits, the render target.
public static partial class BindingChecks
{
    static Mesh OneTriangle()
    {
        var mesh = new Mesh();
        mesh.vertices = new Vector3[] { new Vector3(0f, 0f, 0f), new Vector3(1f, 0f, 0f), new Vector3(0f, 1f, 0f) };
        mesh.triangles = new int[] { 0, 1, 2 };
        return mesh;
    }

    static int RenderBufferTextureID(RenderBuffer buffer)
    {
        FieldInfo field = typeof(RenderBuffer).GetField("m_RenderTextureInstanceID", BindingFlags.NonPublic | BindingFlags.Instance);
        return (int)field.GetValue(buffer);
    }

    // DrawMeshNow before and after a pass, the refusals of the blits and the procedural draws.
    public static string GraphicsDrawAnswers(string shaderName)
    {
        var sb = new StringBuilder();
        Mesh mesh = OneTriangle();
        var material = new Material(Shader.Find(shaderName));
        Graphics.DrawMeshNow(mesh, Vector3.zero, Quaternion.identity);
        sb.Append("pass ").Append(material.SetPass(0)).Append('\n');
        Graphics.DrawMeshNow(mesh, Translation(1f, 2f, 3f));
        Graphics.DrawMeshNow(mesh, new Vector3(0f, 0f, 5f), Quaternion.identity, 0);
        sb.Append("null mesh ").Append(Outcome(() => Graphics.DrawMeshNow(null, Vector3.zero, Quaternion.identity))).Append('\n');
        var source = new RenderTexture(8, 8, 0);
        var target = new RenderTexture(8, 8, 24);
        sb.Append("blits ").Append(Outcome(() => Graphics.Blit(source, target, null))).Append(" | ")
          .Append(Outcome(() => Graphics.BlitMultiTap(source, target, null, new Vector2(1f, 0f)))).Append(" | ")
          .Append(Outcome(() => Graphics.BlitMultiTap(source, target, material, null))).Append('\n');
        Graphics.Blit(source, target, material, 5);
        Graphics.Blit(source, target, material, 1);
        Graphics.Blit(source, target);
        Graphics.DrawProcedural(MeshTopology.Lines, 6, 1);
        Graphics.DrawProceduralIndirect(MeshTopology.Triangles, null);
        // Topologies outside the enumeration are refused with their value.
        var arguments = new ComputeBuffer(4, 4, ComputeBufferType.IndirectArguments);
        Graphics.DrawProcedural((MeshTopology)int.MaxValue, 6, 1);
        Graphics.DrawProcedural((MeshTopology)(-1), 3, 1);
        Graphics.DrawProceduralIndirect((MeshTopology)6, arguments);
        arguments.Release();
        QorvaEngine.Object.DestroyImmediate(mesh);
        QorvaEngine.Object.DestroyImmediate(material);
        QorvaEngine.Object.DestroyImmediate(source);
        QorvaEngine.Object.DestroyImmediate(target);
        return sb.ToString();
    }

    // The active buffers of a render texture, render targets set from them, and the refusals of
    // bad buffers and short action arrays.
    public static string RenderTargetAnswers()
    {
        var sb = new StringBuilder();
        var rt = new RenderTexture(16, 16, 24);
        RenderTexture.active = rt;
        RenderBuffer color = Graphics.activeColorBuffer, depth = Graphics.activeDepthBuffer;
        sb.Append("active ").Append(RenderBufferTextureID(color) == rt.GetInstanceID()).Append(' ')
          .Append(RenderBufferTextureID(depth) == rt.GetInstanceID()).Append('\n');
        Graphics.SetRenderTarget((RenderTexture)null);
        sb.Append("screen ").Append(RenderTexture.active == null).Append(' ').Append(RenderBufferTextureID(Graphics.activeColorBuffer)).Append('\n');
        Graphics.SetRenderTarget(color, depth);
        sb.Append("buffers ").Append(RenderTexture.active == rt).Append('\n');
        Graphics.SetRenderTarget((RenderTexture)null);
        var setup = new RenderTargetSetup(color, depth);
        setup.colorLoad[0] = RenderBufferLoadAction.Clear;
        Graphics.SetRenderTarget(setup);
        sb.Append("setup ").Append(RenderTexture.active == rt).Append('\n');
        setup.colorStore = new RenderBufferStoreAction[0];
        sb.Append("refused ").Append(Outcome(() => Graphics.SetRenderTarget(setup))).Append(" | ")
          .Append(Outcome(() => Graphics.SetRenderTarget(new RenderBuffer[0], depth))).Append(" | ")
          .Append(Outcome(() => Graphics.SetRenderTarget(color, new RenderBuffer()))).Append(" | ")
          .Append(Outcome(() => new RenderTargetSetup(new RenderBuffer(), depth))).Append('\n');
        Graphics.SetRenderTarget(rt, 0, CubemapFace.Unknown);
        sb.Append("texture ").Append(RenderTexture.active == rt).Append('\n');
        RenderTexture.active = null;
        QorvaEngine.Object.DestroyImmediate(rt);
        return sb.ToString();
    }

    // One 16 x 16 render texture (five levels) made active at the given mip level; "" lets it go.
    static RenderTexture s_MipTarget;
    public static string RenderTargetAtMip(string mip)
    {
        if (mip.Length == 0)
        {
            RenderTexture.active = null;
            QorvaEngine.Object.DestroyImmediate(s_MipTarget);
            s_MipTarget = null;
            return "released";
        }
        if (s_MipTarget == null)
            s_MipTarget = new RenderTexture(16, 16, 24);
        Graphics.SetRenderTarget(s_MipTarget, int.Parse(mip, CultureInfo.InvariantCulture), CubemapFace.Unknown);
        return "active " + (RenderTexture.active == s_MipTarget);
    }
}
