using QorvaEngine;

// The GL benchmark's frame: one quad list of `count` vertices through GL.Vertex3.
public static class GLBench
{
    public static void VertexFrame(int count)
    {
        GL.Begin(GL.QUADS);
        for (int i = 0; i < count; ++i)
            GL.Vertex3(i * 0.001f, 1f, 0.5f);
        GL.End();
    }
}
