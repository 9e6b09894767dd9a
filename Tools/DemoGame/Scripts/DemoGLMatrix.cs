using QorvaEngine;

// The GL matrix test game's script, on its camera: after the camera renders it draws quads, lines
// and a triangle with GL immediate mode under matrices it loads itself (GL.LoadOrtho, both forms of
// GL.LoadPixelMatrix, GL.LoadProjectionMatrix, GL.MultMatrix), applying the material's pass before
// the loads, between them or after them, each sequence in its own colour and place; last, back on
// the camera's matrices after GL.PopMatrix, a quad in world space without a new pass. The camera
// sees 40 pixels a unit around (3, -2): its matrices put nothing where the loaded ones do.
public class DemoGLMatrix : MonoBehaviour
{
    Material m_Material;
    bool m_Logged;

    void Start()
    {
        Texture2D white = new Texture2D(4, 4);
        Color[] pixels = new Color[16];
        for (int i = 0; i < pixels.Length; ++i)
            pixels[i] = new Color(1f, 1f, 1f, 1f);
        white.SetPixels(pixels);
        white.Apply();
        // The GUI texture shader: twice the vertex colour times the texture, alpha blended; a vertex
        // alpha of 0.5 draws opaque.
        m_Material = new Material(Shader.Find("Hidden/Internal-GUITexture"));
        m_Material.mainTexture = white;
    }

    static void Quad(Color c, float l, float b, float r, float t)
    {
        GL.Begin(GL.QUADS);
        GL.Color(c);
        GL.Vertex3(l, b, 0f);
        GL.Vertex3(l, t, 0f);
        GL.Vertex3(r, t, 0f);
        GL.Vertex3(r, b, 0f);
        GL.End();
    }

    static void Line(Color c, float x0, float y0, float x1, float y1)
    {
        GL.Begin(GL.LINES);
        GL.Color(c);
        GL.Vertex3(x0, y0, 0f);
        GL.Vertex3(x1, y1, 0f);
        GL.End();
    }

    static Color Tint(float r, float g, float b)
    {
        return new Color(r, g, b, 0.5f);
    }

    // A unit square placed by a matrix of the orthographic unit square: pixel (x, y), size w x h.
    static Matrix4x4 Place(float x, float y, float w, float h)
    {
        return Matrix4x4.TRS(new Vector3(x / 320f, y / 200f, 0f), Quaternion.identity, new Vector3(w / 320f, h / 200f, 1f));
    }

    void OnPostRender()
    {
        if (m_Material == null)
            return;
        bool passes = true;

        // Orthographic unit square, the pass applied first.
        passes &= m_Material.SetPass(0);
        GL.PushMatrix();
        GL.LoadOrtho();
        Quad(Tint(0.5f, 0f, 0f), 8f / 320f, 10f / 200f, 48f / 320f, 50f / 200f);
        Line(Tint(0.5f, 0f, 0f), 8.25f / 320f, 54.5f / 200f, 48.25f / 320f, 54.5f / 200f);
        GL.PopMatrix();

        // The same, the pass applied after the load.
        GL.PushMatrix();
        GL.LoadOrtho();
        passes &= m_Material.SetPass(0);
        Quad(Tint(0f, 0.5f, 0f), 56f / 320f, 10f / 200f, 96f / 320f, 50f / 200f);
        Line(Tint(0f, 0.5f, 0f), 99.5f / 320f, 10.25f / 200f, 99.5f / 320f, 50.25f / 200f);
        GL.PopMatrix();

        // The camera's pixel rectangle, pass first: a triangle and a line.
        passes &= m_Material.SetPass(0);
        GL.PushMatrix();
        GL.LoadPixelMatrix();
        GL.Begin(GL.TRIANGLES);
        GL.Color(Tint(0f, 0f, 0.5f));
        GL.Vertex3(104f, 10f, 0f);
        GL.Vertex3(144f, 10f, 0f);
        GL.Vertex3(104f, 41f, 0f);
        GL.End();
        Line(Tint(0f, 0f, 0.5f), 104.25f, 54.5f, 144.25f, 54.5f);
        GL.PopMatrix();

        // The same, pass after the load.
        GL.PushMatrix();
        GL.LoadPixelMatrix();
        passes &= m_Material.SetPass(0);
        Quad(Tint(0.5f, 0.5f, 0f), 152f, 10f, 192f, 50f);
        Line(Tint(0.5f, 0.5f, 0f), 152.25f, 54.5f, 192.25f, 54.5f);
        GL.PopMatrix();

        // A pixel matrix of the given rectangle, ten pixels a unit, pass first.
        passes &= m_Material.SetPass(0);
        GL.PushMatrix();
        GL.LoadPixelMatrix(0f, 32f, 0f, 20f);
        Quad(Tint(0.5f, 0f, 0.5f), 20f, 1f, 24f, 5f);
        Line(Tint(0.5f, 0f, 0.5f), 24.35f, 1.025f, 24.35f, 5.025f);
        GL.PopMatrix();

        // An identity view, the pass, then a projection of 40 pixels a unit around the centre.
        GL.PushMatrix();
        GL.LoadIdentity();
        passes &= m_Material.SetPass(0);
        GL.LoadProjectionMatrix(Matrix4x4.Ortho(-4f, 4f, -2.5f, 2.5f, -1f, 100f));
        Quad(Tint(0f, 0.5f, 0.5f), 2.2f, -2.25f, 3.2f, -1.25f);
        Line(Tint(0f, 0.5f, 0.5f), 2.20625f, -1.1375f, 3.20625f, -1.1375f);
        GL.PopMatrix();

        // An identity view and a projection of 20 pixels a unit from the corner, then the pass.
        GL.PushMatrix();
        GL.LoadIdentity();
        GL.LoadProjectionMatrix(Matrix4x4.Ortho(0f, 16f, 0f, 10f, -1f, 100f));
        passes &= m_Material.SetPass(0);
        Quad(Tint(0.5f, 0.5f, 0.5f), 0.4f, 3f, 2.4f, 5f);
        Line(Tint(0.5f, 0.5f, 0.5f), 0.4125f, 5.225f, 2.4125f, 5.225f);
        GL.PopMatrix();

        // Model matrices over the orthographic square: the pass before the load, between the load
        // and the matrix, and after both.
        passes &= m_Material.SetPass(0);
        GL.PushMatrix();
        GL.LoadOrtho();
        GL.MultMatrix(Place(56f, 60f, 40f, 40f));
        Quad(Tint(0.5f, 0.25f, 0f), 0f, 0f, 1f, 1f);
        GL.PopMatrix();

        GL.PushMatrix();
        GL.LoadOrtho();
        passes &= m_Material.SetPass(0);
        GL.MultMatrix(Place(104f, 60f, 40f, 40f));
        Quad(Tint(0.25f, 0.25f, 0.25f), 0f, 0f, 1f, 1f);
        Line(Tint(0.25f, 0.25f, 0.25f), 0.00625f, 1.1125f, 1.00625f, 1.1125f);
        GL.PopMatrix();

        GL.PushMatrix();
        GL.LoadOrtho();
        GL.MultMatrix(Place(152f, 60f, 40f, 40f));
        passes &= m_Material.SetPass(0);
        GL.Begin(GL.TRIANGLES);
        GL.Color(Tint(0.5f, 0.25f, 0.5f));
        GL.Vertex3(0f, 0f, 0f);
        GL.Vertex3(1f, 0f, 0f);
        GL.Vertex3(0f, 0.775f, 0f);
        GL.End();
        GL.PopMatrix();

        // Back on the camera's matrices, no new pass: a quad in world space.
        GL.PushMatrix();
        GL.MultMatrix(Matrix4x4.identity);
        Quad(Tint(0.25f, 0f, 0.5f), 4f, -3f, 5f, -2f);
        GL.PopMatrix();

        if (!m_Logged)
        {
            m_Logged = true;
            Debug.Log("DemoGLMatrix: drew 11 sequences, passes " + passes);
        }
    }
}
