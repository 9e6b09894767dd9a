using System;
using QorvaEngine;

// The Direct3D 12 game's compute probe: at start the kernel fills a structured buffer (Result[i] =
// Input[i] + i * i + _Offset, Input[i] = 7 * i + 5, _Offset 1000) and the values read back are
// logged; a draw over an 8 x 8 render texture writes a buffer bound as random-write target 1 (pixel
// (x, y) writes word y * 8 + x with 1000 y + 3 x + 7) and a random-write render texture bound as
// target 2 (texel (x, y) = (x / 7, y / 7, 0.25)), and the words and three texels read back are logged; then a 16 x 16 render
// texture cleared to (0.25, 0.5, 0.75) is read with ReadPixels and two of its pixels logged. Where the
// desktop has a second monitor, its display is activated.
public class DemoD3D12Compute : MonoBehaviour
{
    public ComputeShader kernel;
    public Shader drawShader;

    void Start()
    {
        int k = kernel.FindKernel("CSMain");
        var input = new ComputeBuffer(64, 4);
        var output = new ComputeBuffer(64, 4);
        int[] values = new int[64];
        for (int i = 0; i < 64; ++i)
            values[i] = 7 * i + 5;
        input.SetData(values);
        kernel.SetInt("_Offset", 1000);
        kernel.SetBuffer(k, "Input", input);
        kernel.SetBuffer(k, "Result", output);
        kernel.Dispatch(k, 8, 1, 1);
        int[] result = new int[64];
        output.GetData(result);
        string text = "";
        foreach (int i in new int[] { 0, 1, 2, 9, 63 })
            text += " [" + i + "] " + result[i];
        int wrong = 0;
        for (int i = 0; i < 64; ++i)
            if (result[i] != 7 * i + 5 + i * i + 1000)
                ++wrong;
        Debug.Log("DemoD3D12Compute: kernel" + text + ", " + wrong + " of 64 differ from the reference");
        input.Release();
        output.Release();

        var words = new ComputeBuffer(64, 4);
        words.SetData(new int[64]);
        var canvas = new RenderTexture(8, 8, 0, RenderTextureFormat.ARGB32);
        canvas.Create();
        RenderTexture before = RenderTexture.active;
        RenderTexture.active = canvas;
        var texels = new RenderTexture(8, 8, 0, RenderTextureFormat.ARGB32);
        texels.enableRandomWrite = true;
        texels.Create();
        var material = new Material(drawShader);
        Graphics.SetRandomWriteTarget(1, words);
        Graphics.SetRandomWriteTarget(2, texels);
        material.SetPass(0);
        Graphics.DrawProcedural(MeshTopology.Triangles, 3);
        Graphics.ClearRandomWriteTargets();
        RenderTexture.active = texels;
        var readTexels = new Texture2D(8, 8, TextureFormat.RGB24, false);
        readTexels.ReadPixels(new Rect(0, 0, 8, 8), 0, 0);
        Color32[] texel = readTexels.GetPixels32();
        Debug.Log("DemoD3D12Compute: draw wrote texels " + texel[0].r + " " + texel[0].g + " " + texel[0].b + " and " +
                  texel[63].r + " " + texel[63].g + " " + texel[63].b + " and " + texel[8 * 2 + 3].r + " " + texel[8 * 2 + 3].g);
        texels.Release();
        RenderTexture.active = before;
        int[] written = new int[64];
        words.GetData(written);
        string drawn = "";
        foreach (int i in new int[] { 0, 1, 9, 63 })
            drawn += " [" + i + "] " + written[i];
        int drawWrong = 0;
        for (int i = 0; i < 64; ++i)
            if (written[i] != 1000 * (i / 8) + 3 * (i % 8) + 7)
                ++drawWrong;
        Debug.Log("DemoD3D12Compute: draw wrote" + drawn + ", " + drawWrong + " of 64 differ from the reference");
        words.Release();
        canvas.Release();

        var target = new RenderTexture(16, 16, 0, RenderTextureFormat.ARGB32);
        target.Create();
        RenderTexture previous = RenderTexture.active;
        RenderTexture.active = target;
        GL.Clear(false, true, new Color(0.25f, 0.5f, 0.75f, 1.0f));
        var read = new Texture2D(16, 16, TextureFormat.RGB24, false);
        read.ReadPixels(new Rect(0, 0, 16, 16), 0, 0);
        RenderTexture.active = previous;
        Color32[] pixels = read.GetPixels32();
        Color32 a = pixels[0], b = pixels[15 * 16 + 15];
        Debug.Log("DemoD3D12Compute: ReadPixels " + a.r + " " + a.g + " " + a.b + " and " + b.r + " " + b.g + " " + b.b);
        target.Release();

        // With a second monitor the second display is opened: its window and swap chain are the device's.
        if (Display.displays.Length > 1)
        {
            Display.displays[1].Activate();
            Debug.Log("DemoD3D12Compute: display 1 of " + Display.displays.Length + " activated");
        }
    }
}
