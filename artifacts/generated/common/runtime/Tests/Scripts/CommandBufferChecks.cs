using System;
using System.Text;
using QorvaEngine;
using QorvaEngine.Rendering;

// Checks of the command-buffer bindings: the recorded stream, the refusals and their order, a light's
// event lists, and a buffer run at once.
public static partial class BindingChecks
{
    static CommandBuffer s_Recorded;

    // One command of each kind the stream test reads back, in this order.
    public static string RecordCommands()
    {
        if (s_Recorded != null)
            s_Recorded.Release();
        var cb = new CommandBuffer();
        cb.name = "recorded";
        cb.ClearRenderTarget(true, false, new Color(1f, 0f, 0f, 1f));
        cb.ClearRenderTarget(false, true, new Color(0f, 1f, 0f, 1f));
        cb.ClearRenderTarget(true, true, new Color(0f, 0f, 1f, 1f), 0.5f);
        cb.GetTemporaryRT(7, 64, 32, 24);
        cb.GetTemporaryRT(8, 16, 16, 16, FilterMode.Bilinear);
        cb.GetTemporaryRT(9, 8, 8, 0);
        cb.SetGlobalFloat(11, 2.5f);
        cb.Blit((Texture)null, BuiltinRenderTextureType.CameraTarget);
        cb.SetRenderTarget(new RenderTargetIdentifier[] { 7, 8 }, BuiltinRenderTextureType.CameraTarget);
        cb.SetGlobalFloatArray(12, new float[] { 1f, 2f, 3f });
        cb.ReleaseTemporaryRT(7);
        s_Recorded = cb;
        return cb.sizeInBytes.ToString();
    }

    // The handle of the buffer RecordCommands made, for the native side to read.
    public static CommandBuffer RecordedBuffer() { return s_Recorded; }

    // Releases the buffer RecordCommands made and forgets it.
    public static string ReleaseRecordedBuffer()
    {
        s_Recorded.Release();
        s_Recorded = null;
        return "released";
    }

    public static string CommandBufferRecordingAnswers()
    {
        var sb = new StringBuilder();
        var cb = new CommandBuffer();
        sb.Append("new ").Append(cb.name).Append(' ').Append(cb.sizeInBytes).Append('\n');
        cb.SetGlobalFloat("_Anything", 1f);
        int one = cb.sizeInBytes;
        cb.Clear();
        sb.Append("float ").Append(one).Append(" cleared ").Append(cb.sizeInBytes).Append('\n');
        cb.SetRenderTarget(new RenderTargetIdentifier[9], BuiltinRenderTextureType.CameraTarget);
        sb.Append("nine ").Append(cb.sizeInBytes).Append('\n');
        sb.Append("refused ").Append(Outcome(() => cb.DrawMesh(null, Translation(0f, 0f, 0f), null))).Append(" | ")
          .Append(Outcome(() => cb.DrawRenderer(null, null))).Append('\n');
        cb.Release();
        sb.Append("released ").Append(Outcome(() => cb.DrawMesh(null, Translation(0f, 0f, 0f), null))).Append(" | ")
          .Append(Outcome(() => cb.SetRenderTarget(new RenderTargetIdentifier[0], BuiltinRenderTextureType.CameraTarget))).Append(" | ")
          .Append(Outcome(() => cb.SetGlobalFloat(1, 1f))).Append(" | ")
          .Append(Outcome(() => cb.DrawProceduralIndirect(Translation(0f, 0f, 0f), null, 0, MeshTopology.Triangles, null))).Append('\n');
        var fresh = new CommandBuffer();
        fresh.DrawProceduralIndirect(Translation(0f, 0f, 0f), null, 0, MeshTopology.Triangles, null);
        sb.Append("indirect ").Append(fresh.sizeInBytes).Append('\n');
        fresh.Release();
        return sb.ToString();
    }

    // A light's four event lists: added twice, removed once; the refusals before the receiver.
    public static string LightCommandBufferAnswers()
    {
        var sb = new StringBuilder();
        var go = new GameObject("Buffered light");
        Light light = go.AddComponent<Light>();
        var buffer = new CommandBuffer();
        buffer.name = "shadows";
        light.AddCommandBuffer(LightEvent.BeforeShadowMap, buffer);
        light.AddCommandBuffer(LightEvent.BeforeShadowMap, buffer);
        light.AddCommandBuffer(LightEvent.AfterScreenspaceMask, buffer);
        sb.Append("added ").Append(light.commandBufferCount).Append(' ').Append(light.GetCommandBuffers(LightEvent.BeforeShadowMap).Length).Append('\n');
        light.RemoveCommandBuffer(LightEvent.BeforeShadowMap, buffer);
        CommandBuffer[] held = light.GetCommandBuffers(LightEvent.AfterScreenspaceMask);
        sb.Append("removed ").Append(light.commandBufferCount).Append(' ').Append(held.Length).Append(' ').Append(held[0].name).Append('\n');
        buffer.Release();
        sb.Append("released ").Append(Outcome(() => light.AddCommandBuffer((LightEvent)9, buffer))).Append(" | ")
          .Append(Outcome(() => Unbound<Light>().AddCommandBuffer(LightEvent.BeforeShadowMap, buffer))).Append('\n');
        var fresh = new CommandBuffer();
        sb.Append("events ").Append(Outcome(() => light.AddCommandBuffer((LightEvent)4, fresh))).Append(" | ")
          .Append(Outcome(() => light.GetCommandBuffers((LightEvent)(-1)))).Append(" | ")
          .Append(Outcome(() => Unbound<Light>().RemoveCommandBuffers((LightEvent)4))).Append('\n');
        light.RemoveAllCommandBuffers();
        sb.Append("all removed ").Append(light.commandBufferCount).Append('\n');
        fresh.Release();
        QorvaEngine.Object.DestroyImmediate(go);
        return sb.ToString();
    }

    // A buffer run at once: a clear, a global value, a mesh drawn with every pass, a blit through
    // a temporary (and one with a pass the shader lacks), and the active target given back afterwards.
    public static string ExecuteCommandsAnswers(string shaderName)
    {
        var sb = new StringBuilder();
        var material = new Material(Shader.Find(shaderName));
        var mesh = OneTriangle();
        var target = new RenderTexture(8, 8, 24);
        int temporary = Shader.PropertyToID("_CommandTemporary");
        var cb = new CommandBuffer();
        cb.SetRenderTarget(target);
        cb.ClearRenderTarget(true, true, new Color(0f, 0f, 0f, 1f));
        cb.SetGlobalFloat("_CommandValue", 4.5f);
        cb.DrawMesh(mesh, Translation(0f, 0f, 0f), material);
        cb.DrawMesh(mesh, Translation(0f, 0f, 0f), material, 0, 5);
        cb.GetTemporaryRT(temporary, 8, 8, 0);
        cb.Blit(target, temporary, material, 1);
        cb.Blit(target, temporary, material, 5);
        cb.SetRenderTarget("_NoSuchTemporary");
        RenderTexture.active = null;
        Graphics.ExecuteCommandBuffer(cb);
        sb.Append("active after ").Append(RenderTexture.active == null).Append('\n');
        cb.Release();
        sb.Append("released ").Append(Outcome(() => Graphics.ExecuteCommandBuffer(cb))).Append('\n');
        QorvaEngine.Object.DestroyImmediate(mesh);
        QorvaEngine.Object.DestroyImmediate(material);
        QorvaEngine.Object.DestroyImmediate(target);
        return sb.ToString();
    }
}
