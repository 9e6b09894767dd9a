using System.Globalization;
using System.Text;
using QorvaEngine;

// The batch colours game's script (DemoBatchColours.h). On its second frame it lays out Quad
// primitives, which have no vertex colours, and renders them with a disabled orthographic camera into
// a 96 x 48 render texture, for each of "Sprites/Default" (a red texture) and
// "Demo/BatchColourNormal", two and then ten quads, once sharing one material and once each with a
// material of its own. Every picture is read back and logged ("picture <shader> <count> <shared|own>",
// then rows from the bottom, each pixel a hexadecimal RGBA quadruple, commas between pixels),
// after the camera ("camera <orthographic size> <position>") and each quad's matrix ("quad <i> <row
// major 3 x 4>"). Quits on its fourth frame.
public class DemoBatchColours : MonoBehaviour
{
    const int kWidth = 96, kHeight = 48;
    const float kCameraSize = 3f;
    static readonly int[] kCounts = { 2, 10 };
    int m_Frame;

    static string R(float v) { return v.ToString("R", CultureInfo.InvariantCulture); }

    // Quad i of ten: five to a row, each spun about its own axis and turned about the vertical by its
    // own angles, 1.4 units on a side.
    static GameObject MakeQuad(int i)
    {
        GameObject quad = GameObject.CreatePrimitive(PrimitiveType.Quad);
        quad.name = "Batch Quad " + i;
        Collider collider = quad.GetComponent<Collider>();
        if (collider != null)
            Destroy(collider);
        quad.transform.position = new Vector3(-4.8f + 2.4f * (i % 5), i < 5 ? 1.5f : -1.5f, 0f);
        quad.transform.rotation = Quaternion.AngleAxis(-50f + 11f * i, Vector3.up) * Quaternion.AngleAxis(10f + 17f * i, Vector3.forward);
        quad.transform.localScale = new Vector3(1.4f, 1.4f, 1.4f);
        return quad;
    }

    static string Picture(RenderTexture target, Texture2D into)
    {
        RenderTexture previous = RenderTexture.active;
        RenderTexture.active = target;
        into.ReadPixels(new Rect(0, 0, kWidth, kHeight), 0, 0);
        into.Apply();
        RenderTexture.active = previous;
        Color32[] pixels = into.GetPixels32();
        var sb = new StringBuilder();
        for (int i = 0; i < pixels.Length; ++i)
        {
            sb.Append(i % kWidth == 0 ? ' ' : ',');
            sb.Append(pixels[i].r.ToString("x2")).Append(pixels[i].g.ToString("x2")).Append(pixels[i].b.ToString("x2")).Append(pixels[i].a.ToString("x2"));
        }
        return sb.ToString();
    }

    void Update()
    {
        ++m_Frame;
        if (m_Frame == 4)
            Application.Quit();
        if (m_Frame != 2)
            return;

        var red = new Texture2D(4, 4, TextureFormat.RGBA32, false);
        var texels = new Color32[16];
        for (int i = 0; i < texels.Length; ++i)
            texels[i] = new Color32(255, 0, 0, 255);
        red.SetPixels32(texels);
        red.filterMode = FilterMode.Point;
        red.Apply();
        var sprites = new Material(Shader.Find("Sprites/Default"));
        sprites.mainTexture = red;
        var lit = new Material(Shader.Find("Demo/BatchColourNormal"));

        var target = new RenderTexture(kWidth, kHeight, 24);
        var holder = new GameObject("Batch Camera");
        holder.transform.position = new Vector3(0f, 0f, -10f);
        Camera camera = holder.AddComponent<Camera>();
        camera.enabled = false;
        camera.orthographic = true;
        camera.orthographicSize = kCameraSize;
        camera.clearFlags = CameraClearFlags.SolidColor;
        camera.backgroundColor = new Color(0f, 0f, 0f, 1f);
        camera.targetTexture = target;
        Vector3 at = holder.transform.position;
        Debug.Log("DemoBatchColours: camera " + R(kCameraSize) + " " + R(at.x) + " " + R(at.y) + " " + R(at.z));

        var quads = new GameObject[10];
        for (int i = 0; i < quads.Length; ++i)
        {
            quads[i] = MakeQuad(i);
            Matrix4x4 m = quads[i].transform.localToWorldMatrix;
            Debug.Log("DemoBatchColours: quad " + i + " " + R(m.m00) + " " + R(m.m01) + " " + R(m.m02) + " " + R(m.m03) + " " +
                      R(m.m10) + " " + R(m.m11) + " " + R(m.m12) + " " + R(m.m13) + " " + R(m.m20) + " " + R(m.m21) + " " +
                      R(m.m22) + " " + R(m.m23));
            quads[i].SetActive(false);
        }

        var shot = new Texture2D(kWidth, kHeight, TextureFormat.ARGB32, false);
        var shaders = new[] { new { name = "sprites", material = sprites }, new { name = "colournormal", material = lit } };
        foreach (var shader in shaders)
            foreach (int count in kCounts)
                for (int own = 0; own < 2; ++own)
                {
                    for (int i = 0; i < count; ++i)
                    {
                        quads[i].SetActive(true);
                        quads[i].GetComponent<Renderer>().sharedMaterial = own == 1 ? new Material(shader.material) : shader.material;
                    }
                    camera.Render();
                    Debug.Log("DemoBatchColours: picture " + shader.name + " " + count + " " + (own == 1 ? "own" : "shared") +
                              Picture(target, shot));
                    for (int i = 0; i < count; ++i)
                        quads[i].SetActive(false);
                }
        Debug.Log("DemoBatchColours: done");
    }
}
