using System;
using System.Text;
using QorvaEngine;

// The device-twin test game's script, on its camera (DemoDeviceTwin.h). At start the kernel fills a
// compute buffer (Result[i] = (Input[i] xor (i << 4)) + i * i + _Offset, Input[i] = 37 i - 900,
// _Offset 12345) and every value GetData reads back is logged; the kernel CSArgs writes the arguments
// of an indirect draw (6 vertices, 1 instance), logged too, with which the procedural material's quad
// is drawn after every rendering of the camera. In frame 3 the camera renders into a
// 64 x 40 render texture, once with one sample and once with four, which Texture2D.ReadPixels reads
// (the multisampled one resolved): every fourth pixel of every fourth row is logged (row 0 the bottom). "-twin-shot <path>" captures the screen at the end of frame 4; the game
// quits in frame 6.
public class DemoDeviceTwin : MonoBehaviour
{
    public ComputeShader kernel;
    public Material procedural;

    const int Elements = 64;
    const int TargetWidth = 64, TargetHeight = 40, Step = 4;

    int m_Frame;
    string m_ShotPath;
    ComputeBuffer m_Arguments;
    static ComputeBuffer s_Unreleased;

    void Awake()
    {
        string[] args = Environment.GetCommandLineArgs();
        int at = Array.IndexOf(args, "-twin-shot");
        m_ShotPath = at >= 0 && at + 1 < args.Length ? args[at + 1] : null;
    }

    void Start()
    {
        int k = kernel.FindKernel("CSMain");
        var input = new ComputeBuffer(Elements, 4);
        var output = new ComputeBuffer(Elements, 4);
        int[] values = new int[Elements];
        for (int i = 0; i < Elements; ++i)
            values[i] = 37 * i - 900;
        input.SetData(values);
        kernel.SetInt("_Offset", 12345);
        kernel.SetBuffer(k, "Input", input);
        kernel.SetBuffer(k, "Result", output);
        kernel.Dispatch(k, Elements / 8, 1, 1);
        int[] result = new int[Elements];
        output.GetData(result);
        var text = new StringBuilder("DemoDeviceTwin: kernel");
        foreach (int v in result)
            text.Append(' ').Append(v);
        Debug.Log(text.ToString());
        input.Release();
        output.Release();
        // A buffer the script never releases: the player's quit still ends cleanly.
        s_Unreleased = new ComputeBuffer(Elements, 4);
        s_Unreleased.SetData(values);

        int a = kernel.FindKernel("CSArgs");
        m_Arguments = new ComputeBuffer(4, 4, ComputeBufferType.IndirectArguments);
        kernel.SetBuffer(a, "Args", m_Arguments);
        kernel.Dispatch(a, 1, 1, 1);
        int[] arguments = new int[4];
        m_Arguments.GetData(arguments);
        Debug.Log("DemoDeviceTwin: arguments " + arguments[0] + " " + arguments[1] + " " + arguments[2] + " " + arguments[3]);
    }

    void OnPostRender()
    {
        procedural.SetPass(0);
        Graphics.DrawProceduralIndirect(MeshTopology.Triangles, m_Arguments, 0);
    }

    void OnDestroy()
    {
        if (m_Arguments != null)
            m_Arguments.Release();
    }

    void Update()
    {
        ++m_Frame;
        if (m_Frame == 3)
        {
            LogTarget(1, "DemoDeviceTwin: target");
            LogTarget(4, "DemoDeviceTwin: multisampled target");
        }
        else if (m_Frame == 4 && m_ShotPath != null)
        {
            Application.CaptureScreenshot(m_ShotPath);
            Debug.Log("DemoDeviceTwin: screenshot of frame 4");
        }
        else if (m_Frame == 6)
            Application.Quit();
    }

    void LogTarget(int samples, string label)
    {
        Camera view = GetComponent<Camera>();
        var target = new RenderTexture(TargetWidth, TargetHeight, 16, RenderTextureFormat.ARGB32);
        target.antiAliasing = samples;
        target.Create();
        view.targetTexture = target;
        view.Render();
        view.targetTexture = null;
        RenderTexture previous = RenderTexture.active;
        RenderTexture.active = target;
        var read = new Texture2D(TargetWidth, TargetHeight, TextureFormat.RGB24, false);
        read.ReadPixels(new Rect(0, 0, TargetWidth, TargetHeight), 0, 0);
        RenderTexture.active = previous;
        Color32[] pixels = read.GetPixels32();
        var text = new StringBuilder(label);
        for (int y = 0; y < TargetHeight; y += Step)
            for (int x = 0; x < TargetWidth; x += Step)
            {
                Color32 p = pixels[y * TargetWidth + x];
                text.Append(' ').Append(p.r).Append(' ').Append(p.g).Append(' ').Append(p.b);
            }
        Debug.Log(text.ToString());
        target.Release();
    }
}
