using System;
using QorvaEngine;

// The compute test game's script, on its camera: every frame the kernel writes two random-write
// render textures (formats ARGB32 and ARGBFloat) with the frame's phase; after the camera renders,
// both are drawn side by side at one texel a pixel. It also logs what the device offers: sparse
// textures (and a sparse texture made anyway), and a random-write target of a format outside the
// device's random-write formats, which fails to create. Where sparse textures are supported, two of its
// tiles are filled and one emptied again. After frame 3's dispatch a few pixels of the bytes target are
// read back and logged.
public class DemoCompute : MonoBehaviour
{
    public ComputeShader kernel;
    public const int Size = 64;

    RenderTexture m_Bytes;
    RenderTexture m_Floats;
    int m_Frame;
    int m_Kernel;

    RenderTexture RandomWriteTarget(RenderTextureFormat format)
    {
        RenderTexture target = new RenderTexture(Size, Size, 0, format, RenderTextureReadWrite.Linear);
        target.enableRandomWrite = true;
        target.filterMode = FilterMode.Point;
        bool created = target.Create();
        Debug.Log("DemoCompute: random-write " + format + " " + (created ? "created" : "refused"));
        return target;
    }

    void Start()
    {
        Debug.Log("DemoCompute: supportsSparseTextures " + SystemInfo.supportsSparseTextures);
        try
        {
            SparseTexture sparse = new SparseTexture(256, 256, TextureFormat.RGBA32, 1);
            Debug.Log("DemoCompute: sparse tile " + sparse.tileWidth + "x" + sparse.tileHeight);
            // Two tiles filled, one emptied again, and the one left filled once more.
            Color32[] pixels = new Color32[sparse.tileWidth * sparse.tileHeight];
            for (int i = 0; i < pixels.Length; ++i)
                pixels[i] = new Color32((byte)(i % 251), (byte)(i / 256), 40, 255);
            sparse.UpdateTile(1, 0, 0, pixels);
            sparse.UpdateTile(0, 1, 0, pixels);
            sparse.UnloadTile(1, 0, 0);
            sparse.UpdateTile(0, 1, 0, pixels);
            Debug.Log("DemoCompute: sparse tiles updated, created " + sparse.isCreated);
        }
        catch (Exception e)
        {
            Debug.Log("DemoCompute: sparse texture refused: " + e.Message);
        }
        m_Bytes = RandomWriteTarget(RenderTextureFormat.ARGB32);
        m_Floats = RandomWriteTarget(RenderTextureFormat.ARGBFloat);
        RandomWriteTarget(RenderTextureFormat.RGB565);
        m_Kernel = kernel.FindKernel("CSMain");
        uint x, y, z;
        kernel.GetKernelThreadGroupSizes(m_Kernel, out x, out y, out z);
        Debug.Log("DemoCompute: kernel " + m_Kernel + " groups of " + x + "x" + y + "x" + z);
    }

    void Update()
    {
        ++m_Frame;
        kernel.SetFloat("_Phase", m_Frame * 0.25f);
        kernel.SetInt("_Stripes", 3);
        kernel.SetTexture(m_Kernel, "Result", m_Bytes);
        kernel.SetTexture(m_Kernel, "ResultFloat", m_Floats);
        kernel.Dispatch(m_Kernel, Size / 8, Size / 8, 1);
        if (m_Frame == 3)
            LogTexels();
    }

    // The bytes target read back after frame 3's dispatch: five of its pixels as ReadPixels gives them
    // (row 0 the bottom of the picture).
    void LogTexels()
    {
        RenderTexture previous = RenderTexture.active;
        RenderTexture.active = m_Bytes;
        var read = new Texture2D(Size, Size, TextureFormat.RGB24, false);
        read.ReadPixels(new Rect(0, 0, Size, Size), 0, 0);
        RenderTexture.active = previous;
        Color32[] pixels = read.GetPixels32();
        string text = "";
        foreach (int i in new int[] { 0, 9, 20 * Size + 40, 45 * Size + 17, 63 * Size + 63 })
            text += " (" + pixels[i].r + " " + pixels[i].g + " " + pixels[i].b + ")";
        Debug.Log("DemoCompute: frame 3 pixels" + text);
    }

    void OnPostRender()
    {
        GL.PushMatrix();
        GL.LoadPixelMatrix(0f, Screen.width, 0f, Screen.height);
        Graphics.DrawTexture(new Rect(0f, 0f, Size, Size), m_Bytes);
        Graphics.DrawTexture(new Rect(Size, 0f, Size, Size), m_Floats);
        GL.PopMatrix();
    }
}
