using System;
using System.Collections.Generic;
using System.Globalization;
using System.Text;
using QorvaEngine;
using QorvaEngine.Rendering;
using Object = QorvaEngine.Object;

// Checks of the texture and render-texture bindings; one answer a line.
public static partial class BindingChecks
{
    static string Short(string outcome)
    {
        // The readability text names the texture; the rest of it is compared once in full.
        return outcome.StartsWith("QorvaException: Texture 'Locked' is not readable") ? "not readable" : outcome;
    }

    [System.Runtime.InteropServices.StructLayout(System.Runtime.InteropServices.LayoutKind.Sequential)]
    struct AddressLimit
    {
        public ulong current;
        public ulong maximum;
    }

    [System.Runtime.InteropServices.DllImport("libc")]
    static extern int getrlimit(int resource, out AddressLimit limit);
    [System.Runtime.InteropServices.DllImport("libc")]
    static extern int setrlimit(int resource, ref AddressLimit limit);
    const int kAddressSpace = 9;  // RLIMIT_AS

    // The pixel getters while the address space has no room for their arrays (the mapped bytes
    // and 8 MB more, a 2048 x 2048 texture's colours taking 64 MB): null, nothing written through it.
    public static string PixelsWithoutRoom()
    {
        var t = new Texture2D(2048, 2048, TextureFormat.RGBA32, false);
        long pages = long.Parse(System.IO.File.ReadAllText("/proc/self/statm").Split(' ')[0], CultureInfo.InvariantCulture);
        AddressLimit saved;
        getrlimit(kAddressSpace, out saved);
        AddressLimit capped = saved;
        capped.current = (ulong)(pages * 4096 + (8L << 20));
        Color[] colors = null;
        Color32[] colors32 = null;
        setrlimit(kAddressSpace, ref capped);
        try
        {
            colors = t.GetPixels();
            colors32 = t.GetPixels32();
        }
        finally
        {
            setrlimit(kAddressSpace, ref saved);
        }
        string answer = "without room " + (colors == null ? "null" : colors.Length.ToString()) + " " +
                        (colors32 == null ? "null" : colors32.Length.ToString());
        answer += " with room " + t.GetPixels().Length + " " + t.GetPixels32().Length;
        Object.DestroyImmediate(t);
        return answer;
    }

    // Every pixel call on a texture that is no longer readable raises the readability exception
    // before it looks at its arguments; LoadImage and GetRawTextureData do not check.
    public static string ReadabilityFirst()
    {
        var sb = new StringBuilder();
        var t = new Texture2D(8, 8, TextureFormat.RGBA32, true);
        t.name = "Locked";
        t.Apply(false, true);
        sb.Append("message ").Append(Outcome(() => t.GetPixel(0, 0))).Append('\n');
        var calls = new List<KeyValuePair<string, Action>>
        {
            new KeyValuePair<string, Action>("SetPixel", () => t.SetPixel(0, 0, new Color(1f, 0f, 0f, 1f))),
            new KeyValuePair<string, Action>("GetPixelBilinear", () => t.GetPixelBilinear(0.5f, 0.5f)),
            new KeyValuePair<string, Action>("SetPixels", () => t.SetPixels(0, 0, 1, 1, null, 99)),
            new KeyValuePair<string, Action>("SetPixels32", () => t.SetPixels32(null, 99)),
            new KeyValuePair<string, Action>("SetPixels32 block", () => t.SetPixels32(0, 0, -1, 1, null, 99)),
            new KeyValuePair<string, Action>("GetPixels", () => t.GetPixels(0, 0, 65536, 65536, 0)),
            new KeyValuePair<string, Action>("GetPixels32", () => t.GetPixels32(99)),
            new KeyValuePair<string, Action>("Apply", () => t.Apply()),
            new KeyValuePair<string, Action>("Resize", () => t.Resize(4, 4)),
            new KeyValuePair<string, Action>("LoadRawTextureData", () => t.LoadRawTextureData(null)),
            new KeyValuePair<string, Action>("ReadPixels", () => t.ReadPixels(new Rect(0, 0, 1, 1), 0, 0)),
            new KeyValuePair<string, Action>("EncodeToPNG", () => t.EncodeToPNG()),
            new KeyValuePair<string, Action>("EncodeToJPG", () => t.EncodeToJPG(50)),
            new KeyValuePair<string, Action>("GetRawTextureData", () => t.GetRawTextureData()),
            new KeyValuePair<string, Action>("format", () => { var f = t.format; }),
        };
        var cube = new Cubemap(4, TextureFormat.RGBA32, false);
        cube.name = "Locked";
        cube.Apply(false, true);
        calls.Add(new KeyValuePair<string, Action>("Cubemap.GetPixels", () => cube.GetPixels(CubemapFace.PositiveX, -3)));
        calls.Add(new KeyValuePair<string, Action>("Cubemap.SetPixel", () => cube.SetPixel(CubemapFace.PositiveX, 0, 0, new Color(1f, 0f, 0f, 1f))));
        var volume = new Texture3D(4, 4, 4, TextureFormat.RGBA32, false);
        volume.name = "Locked";
        volume.Apply(false, true);
        calls.Add(new KeyValuePair<string, Action>("Texture3D.GetPixels32", () => volume.GetPixels32(40)));
        calls.Add(new KeyValuePair<string, Action>("Texture3D.Apply", () => volume.Apply()));
        var slices = new Texture2DArray(4, 4, 2, TextureFormat.RGBA32, false);
        slices.name = "Locked";
        slices.Apply(false, true);
        calls.Add(new KeyValuePair<string, Action>("Texture2DArray.GetPixels", () => slices.GetPixels(0, -1)));
        calls.Add(new KeyValuePair<string, Action>("Texture2DArray.SetPixels32", () => slices.SetPixels32(null, 0, 0)));
        foreach (var call in calls)
            sb.Append(call.Key).Append(' ').Append(Short(Outcome(call.Value))).Append('\n');
        var loaded = new Texture2D(2, 2);
        loaded.Apply(false, true);
        sb.Append("LoadImage ").Append(Outcome(() => loaded.LoadImage(new byte[] { 1, 2, 3 }))).Append('\n');
        return sb.ToString();
    }

    // GetPixels32 sizes: each side max(side >> mip, the format's block multiple); mips past the chain log.
    public static string Pixels32Sizes()
    {
        var sb = new StringBuilder();
        var dxt = new Texture2D(64, 64, TextureFormat.DXT1, true);
        var plain = new Texture2D(64, 64, TextureFormat.RGBA32, true);
        var flat = new Texture2D(64, 32, TextureFormat.RGBA32, false);
        sb.Append("mips ").Append(dxt.mipmapCount).Append(' ').Append(plain.mipmapCount).Append(' ').Append(flat.mipmapCount).Append('\n');
        foreach (int mip in new[] { 0, 5, 6 })
            sb.Append("DXT1 ").Append(mip).Append(' ').Append(dxt.GetPixels32(mip).Length).Append('\n');
        foreach (int mip in new[] { 0, 5, 6 })
            sb.Append("RGBA32 ").Append(mip).Append(' ').Append(plain.GetPixels32(mip).Length).Append('\n');
        foreach (int mip in new[] { 7, -1 })
            sb.Append("RGBA32 ").Append(mip).Append(' ').Append(plain.GetPixels32(mip) == null ? "null" : "array").Append('\n');
        sb.Append("flat 1 ").Append(flat.GetPixels32(1) == null ? "null" : "array").Append('\n');
        return sb.ToString();
    }

    // A 5x3 image with distinct pixels (bottom row first, as the texture holds them) and its PNG.
    public static string PngOfKnownPixels()
    {
        var t = new Texture2D(5, 3, TextureFormat.RGBA32, false);
        var colors = new Color32[15];
        for (int i = 0; i < colors.Length; ++i)
            colors[i] = new Color32((byte)(i * 17), (byte)(255 - i * 13), (byte)(i * i), (byte)(100 + i * 10));
        t.SetPixels32(colors);
        t.Apply();
        var sb = new StringBuilder();
        foreach (Color32 c in t.GetPixels32())
            sb.Append(c.r).Append(',').Append(c.g).Append(',').Append(c.b).Append(',').Append(c.a).Append(' ');
        sb.Append('\n').Append(Convert.ToBase64String(t.EncodeToPNG()));
        return sb.ToString();
    }

    // Logged refusals and clamps of the texture calls.
    public static string TextureRefusals()
    {
        var sb = new StringBuilder();
        var t = new Texture2D(4, 4, TextureFormat.RGBA32, true);
        int before = t.GetPixels32(0)[0].r;
        t.SetPixels32(new Color32[16], t.mipmapCount);
        sb.Append("SetPixels32 at mip count ").Append(t.mipmapCount).Append(' ').Append(t.GetPixels32(0)[0].r == before).Append('\n');
        t.SetPixels32(0, 0, -2, 3, new Color32[16]);
        t.SetPixels32(0, 0, 5, 4, new Color32[16]);
        sb.Append("GetPixels 65536x65536 ").Append(t.GetPixels(0, 0, 65536, 65536, 0) == null).Append('\n');
        sb.Append("GetPixels -1x4 ").Append(t.GetPixels(0, 0, -1, 4, 0) == null).Append('\n');
        var jpg = new Texture2D(8, 8, TextureFormat.RGB24, false);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                jpg.SetPixel(x, y, new Color(x / 8f, y / 8f, 0.5f, 1f));
        jpg.Apply();
        sb.Append("jpg 150 as 100 ").Append(Convert.ToBase64String(jpg.EncodeToJPG(150)) == Convert.ToBase64String(jpg.EncodeToJPG(100)))
          .Append(" -5 as 0 ").Append(Convert.ToBase64String(jpg.EncodeToJPG(-5)) == Convert.ToBase64String(jpg.EncodeToJPG(0)))
          .Append(" 50 differs ").Append(Convert.ToBase64String(jpg.EncodeToJPG(50)) != Convert.ToBase64String(jpg.EncodeToJPG(100))).Append('\n');
        t.LoadRawTextureData(new byte[0]);
        sb.Append("raw short ").Append(Outcome(() => t.LoadRawTextureData(new byte[10]))).Append('\n');
        var raw = new Texture2D(2, 2, TextureFormat.RGBA32, false);
        raw.LoadRawTextureData(new byte[] { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16 });
        sb.Append("raw ").Append(raw.GetPixel(1, 1).a == 16 / 255f).Append(' ').Append(raw.GetRawTextureData().Length).Append('\n');
        int count = Resources.FindObjectsOfTypeAll(typeof(Texture2D)).Length;
        sb.Append("create -1 ").Append(Outcome(() => new Texture2D(-1, 4))).Append(' ')
          .Append(Resources.FindObjectsOfTypeAll(typeof(Texture2D)).Length == count).Append('\n');
        sb.Append("create array 0 slices ").Append(Outcome(() => new Texture2DArray(4, 4, 0, TextureFormat.RGBA32, false))).Append('\n');
        return sb.ToString();
    }

    // Pixel round trips of the cube, volume and array textures, and mips outside the chain.
    public static string VolumePixels()
    {
        var sb = new StringBuilder();
        var cube = new Cubemap(4, TextureFormat.RGBA32, true);
        cube.SetPixel(CubemapFace.NegativeY, 1, 2, new Color(0f, 1f, 0f, 1f));
        sb.Append("cube ").Append(cube.GetPixel(CubemapFace.NegativeY, 1, 2).g).Append(' ').Append(cube.GetPixels(CubemapFace.PositiveZ, 1).Length)
          .Append(' ').Append(cube.GetPixels(CubemapFace.PositiveZ, 40).Length).Append(' ').Append(cube.GetPixels(CubemapFace.PositiveZ, -2).Length)
          .Append(' ').Append(cube.format).Append(' ').Append(cube.mipmapCount).Append('\n');
        var volume = new Texture3D(4, 4, 2, TextureFormat.RGBA32, true);
        var block = new Color32[32];
        for (int i = 0; i < block.Length; ++i)
            block[i] = new Color32((byte)i, 0, 0, 255);
        volume.SetPixels32(block);
        Color32[] back = volume.GetPixels32();
        sb.Append("volume ").Append(volume.depth).Append(' ').Append(back.Length).Append(' ').Append(back[31].r).Append(' ')
          .Append(volume.GetPixels32(1).Length).Append(' ').Append(volume.GetPixels(-1).Length).Append(' ').Append(volume.GetPixels(33).Length).Append('\n');
        var slices = new Texture2DArray(4, 2, 3, TextureFormat.RGBA32, false);
        // A new array texture is white; slice 2 alone turns blue.
        var slice = new Color[8];
        for (int i = 0; i < slice.Length; ++i)
            slice[i] = new Color(0f, 0f, 1f, 1f);
        slices.SetPixels(slice, 2);
        sb.Append("array ").Append(slices.depth).Append(' ').Append(slices.GetPixels(2)[7].r).Append(' ').Append(slices.GetPixels(1)[7].r)
          .Append(' ').Append(slices.GetPixels32(0, 5).Length).Append(' ').Append(slices.format).Append('\n');
        return sb.ToString();
    }

    public static string RenderTextureAnswers()
    {
        var sb = new StringBuilder();
        var rt = new RenderTexture(64, 32, 0, RenderTextureFormat.ARGB32);
        foreach (int bits in new[] { 8, 32, -1, 16, 17, 24, 0 })
        {
            rt.depth = bits;
            sb.Append("depth ").Append(bits).Append(' ').Append(rt.depth).Append('\n');
        }
        sb.Append("size ").Append(rt.width).Append('x').Append(rt.height).Append(' ').Append(rt.isPowerOfTwo).Append(' ').Append(rt.format)
          .Append(' ').Append(rt.dimension).Append('\n');
        var odd = new RenderTexture(3, 4, 16);
        var empty = new RenderTexture(0, 0, 0);
        sb.Append("pot ").Append(odd.isPowerOfTwo).Append(' ').Append(empty.isPowerOfTwo).Append('\n');
        rt.isCubemap = true;
        sb.Append("cube ").Append(rt.isCubemap).Append(' ').Append(rt.dimension).Append(' ').Append(rt.isVolume).Append('\n');
        rt.isVolume = true;
        rt.volumeDepth = 4;
        sb.Append("volume ").Append(rt.isVolume).Append(' ').Append(rt.isCubemap).Append(' ').Append(rt.volumeDepth).Append('\n');
        rt.isVolume = false;
        rt.antiAliasing = 4;
        rt.useMipMap = true;
        rt.generateMips = false;
        rt.enableRandomWrite = true;
        sb.Append("settings ").Append(rt.antiAliasing).Append(' ').Append(rt.useMipMap).Append(' ').Append(rt.generateMips).Append(' ')
          .Append(rt.enableRandomWrite).Append(' ').Append(rt.dimension).Append('\n');
        var offset = (Vector2)CallStaticOut(typeof(RenderTexture), "Internal_GetTexelOffset", null);
        sb.Append("texel offset null ").Append(offset.x).Append(',').Append(offset.y).Append('\n');
        RenderTexture temp = RenderTexture.GetTemporary(16, 16, 24);
        sb.Append("temporary ").Append(temp != null).Append(' ').Append(temp.width).Append(' ').Append(temp.depth).Append(' ')
          .Append(temp.IsCreated()).Append('\n');
        RenderTexture.ReleaseTemporary(temp);
        RenderTexture.ReleaseTemporary(null);
        sb.Append("refused ").Append(RenderTexture.GetTemporary(16, 16, 0, RenderTextureFormat.Default, RenderTextureReadWrite.Default, 3) == null)
          .Append('\n');
        var created = new RenderTexture(8, 8, 24);
        sb.Append("created ").Append(created.IsCreated()).Append(' ').Append(created.Create()).Append(' ').Append(created.IsCreated()).Append(' ');
        created.width = 16;
        sb.Append(created.width).Append(' ');
        created.Release();
        sb.Append(created.IsCreated()).Append('\n');
        RenderTexture.active = created;
        sb.Append("active ").Append(RenderTexture.active == created).Append(' ');
        RenderTexture.active = null;
        sb.Append(RenderTexture.active == null).Append(' ').Append(RenderTexture.enabled).Append('\n');
        return sb.ToString();
    }

    // A static internal member with a trailing out argument; the out value.
    static object CallStaticOut(Type type, string name, object first)
    {
        const System.Reflection.BindingFlags flags = System.Reflection.BindingFlags.Static | System.Reflection.BindingFlags.NonPublic;
        var arguments = new object[] { first, null };
        type.GetMethod(name, flags).Invoke(null, arguments);
        return arguments[1];
    }
}
