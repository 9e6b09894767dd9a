using System;

namespace QorvaEngine
{
    public enum FilterMode { Point = 0, Bilinear = 1, Trilinear = 2 }
    public enum TextureWrapMode { Repeat = 0, Clamp = 1 }
    public enum CubemapFace { Unknown = -1, PositiveX = 0, NegativeX = 1, PositiveY = 2, NegativeY = 3, PositiveZ = 4, NegativeZ = 5 }
    public enum TextureFormat
    {
        Alpha8 = 1, ARGB4444 = 2, RGB24 = 3, RGBA32 = 4, ARGB32 = 5, RGB565 = 7, R16 = 9, DXT1 = 10, DXT5 = 12,
        RGBA4444 = 13, BGRA32 = 14, RHalf = 15, RGHalf = 16, RGBAHalf = 17, RFloat = 18, RGFloat = 19, RGBAFloat = 20,
        YUY2 = 21, DXT1Crunched = 28, DXT5Crunched = 29, PVRTC_RGB2 = 30, PVRTC_RGBA2 = 31, PVRTC_RGB4 = 32,
        PVRTC_RGBA4 = 33, ETC_RGB4 = 34, ATC_RGB4 = 35, ATC_RGBA8 = 36, EAC_R = 41, EAC_R_SIGNED = 42, EAC_RG = 43,
        EAC_RG_SIGNED = 44, ETC2_RGB = 45, ETC2_RGBA1 = 46, ETC2_RGBA8 = 47
    }
    public enum RenderTextureFormat
    {
        ARGB32 = 0, Depth = 1, ARGBHalf = 2, Shadowmap = 3, RGB565 = 4, ARGB4444 = 5, ARGB1555 = 6, Default = 7,
        ARGB2101010 = 8, DefaultHDR = 9, ARGBFloat = 11, RGFloat = 12, RGHalf = 13, RFloat = 14, RHalf = 15, R8 = 16,
        ARGBInt = 17, RGInt = 18, RInt = 19, BGRA32 = 20
    }
    public enum RenderTextureReadWrite { Default = 0, Linear = 1, sRGB = 2 }

    // The base of every texture: sizes, sampler settings and the engine-wide texture limits.
    public partial class Texture : Object
    {
        public virtual int width { get { return Internal_GetWidth(this); } set { throw new Exception("not implemented"); } }
        public virtual int height { get { return Internal_GetHeight(this); } set { throw new Exception("not implemented"); } }
        public virtual Rendering.TextureDimension dimension
        {
            get { return Internal_GetDimension(this); }
            set { throw new Exception("not implemented"); }
        }
        public Vector2 texelSize { get { Vector2 v; INTERNAL_get_texelSize(out v); return v; } }
        public IntPtr GetNativeTexturePtr() { IntPtr p; INTERNAL_CALL_GetNativeTexturePtr(this, out p); return p; }
    }

    // A 2D image with its mip chain; scripts read and write its CPU copy when it is readable.
    public partial class Texture2D : Texture
    {
        // ARGB32 by default: the 32-bit format ReadPixels takes, so a screenshot reads into it.
        public Texture2D(int width, int height) { Internal_Create(this, width, height, TextureFormat.ARGB32, true, false, IntPtr.Zero); }
        public Texture2D(int width, int height, TextureFormat format, bool mipmap)
        {
            Internal_Create(this, width, height, format, mipmap, false, IntPtr.Zero);
        }
        public Texture2D(int width, int height, TextureFormat format, bool mipmap, bool linear)
        {
            Internal_Create(this, width, height, format, mipmap, linear, IntPtr.Zero);
        }
        internal Texture2D(int width, int height, TextureFormat format, bool mipmap, bool linear, IntPtr nativeTex)
        {
            Internal_Create(this, width, height, format, mipmap, linear, nativeTex);
        }
        public static Texture2D CreateExternalTexture(int width, int height, TextureFormat format, bool mipmap, bool linear, IntPtr nativeTex)
        {
            return new Texture2D(width, height, format, mipmap, linear, nativeTex);
        }

        public void SetPixel(int x, int y, Color color) { INTERNAL_CALL_SetPixel(this, x, y, ref color); }
        public Color GetPixel(int x, int y) { Color c; INTERNAL_CALL_GetPixel(this, x, y, out c); return c; }
        public Color GetPixelBilinear(float u, float v) { Color c; INTERNAL_CALL_GetPixelBilinear(this, u, v, out c); return c; }
        public void SetPixels(Color[] colors) { SetPixels(colors, 0); }
        public void SetPixels(Color[] colors, int miplevel)
        {
            int w = width >> miplevel; if (w < 1) w = 1;
            int h = height >> miplevel; if (h < 1) h = 1;
            SetPixels(0, 0, w, h, colors, miplevel);
        }
        public void SetPixels(int x, int y, int blockWidth, int blockHeight, Color[] colors) { SetPixels(x, y, blockWidth, blockHeight, colors, 0); }
        public void SetPixels32(Color32[] colors) { SetAllPixels32(colors, 0); }
        public void SetPixels32(Color32[] colors, int miplevel) { SetAllPixels32(colors, miplevel); }
        public void SetPixels32(int x, int y, int blockWidth, int blockHeight, Color32[] colors) { SetBlockOfPixels32(x, y, blockWidth, blockHeight, colors, 0); }
        public void SetPixels32(int x, int y, int blockWidth, int blockHeight, Color32[] colors, int miplevel)
        {
            SetBlockOfPixels32(x, y, blockWidth, blockHeight, colors, miplevel);
        }
        public bool LoadImage(byte[] data) { return LoadImage(data, false); }
        public void LoadRawTextureData(byte[] data) { LoadRawTextureData_ImplArray(data); }
        public void LoadRawTextureData(IntPtr data, int size) { LoadRawTextureData_ImplPointer(data, size); }
        public Color[] GetPixels() { return GetPixels(0); }
        public Color[] GetPixels(int miplevel)
        {
            int w = width >> miplevel; if (w < 1) w = 1;
            int h = height >> miplevel; if (h < 1) h = 1;
            return GetPixels(0, 0, w, h, miplevel);
        }
        public Color[] GetPixels(int x, int y, int blockWidth, int blockHeight) { return GetPixels(x, y, blockWidth, blockHeight, 0); }
        public Color32[] GetPixels32() { return GetPixels32(0); }
        public void Apply() { Apply(true, false); }
        public void Apply(bool updateMipmaps) { Apply(updateMipmaps, false); }
        public bool Resize(int width, int height) { return Internal_ResizeWH(width, height); }
        public void Compress(bool highQuality) { INTERNAL_CALL_Compress(this, highQuality); }
        public Rect[] PackTextures(Texture2D[] textures, int padding) { return PackTextures(textures, padding, 2048, false); }
        public Rect[] PackTextures(Texture2D[] textures, int padding, int maximumAtlasSize) { return PackTextures(textures, padding, maximumAtlasSize, false); }
        public void ReadPixels(Rect source, int destX, int destY) { ReadPixels(source, destX, destY, true); }
        public void ReadPixels(Rect source, int destX, int destY, bool recalculateMipMaps)
        {
            INTERNAL_CALL_ReadPixels(this, ref source, destX, destY, recalculateMipMaps);
        }
        public byte[] EncodeToJPG() { return EncodeToJPG(75); }
    }

    // Six square faces with their mip chains.
    public sealed partial class Cubemap : Texture
    {
        public Cubemap(int size, TextureFormat format, bool mipmap) { Internal_Create(this, size, format, mipmap); }
        public void SetPixel(CubemapFace face, int x, int y, Color color) { INTERNAL_CALL_SetPixel(this, face, x, y, ref color); }
        public Color GetPixel(CubemapFace face, int x, int y) { Color c; INTERNAL_CALL_GetPixel(this, face, x, y, out c); return c; }
        public Color[] GetPixels(CubemapFace face) { return GetPixels(face, 0); }
        public void SetPixels(Color[] colors, CubemapFace face) { SetPixels(colors, face, 0); }
        public void Apply() { Apply(true, false); }
        public void Apply(bool updateMipmaps) { Apply(updateMipmaps, false); }
    }

    // A volume of texels.
    public sealed partial class Texture3D : Texture
    {
        public Texture3D(int width, int height, int depth, TextureFormat format, bool mipmap)
        {
            Internal_Create(this, width, height, depth, format, mipmap);
        }
        public Color[] GetPixels() { return GetPixels(0); }
        public Color32[] GetPixels32() { return GetPixels32(0); }
        public void SetPixels(Color[] colors) { SetPixels(colors, 0); }
        public void SetPixels32(Color32[] colors) { SetPixels32(colors, 0); }
        public void Apply() { Apply(true, false); }
        public void Apply(bool updateMipmaps) { Apply(updateMipmaps, false); }
    }

    // Slices of one size and format, sampled as one texture.
    public sealed partial class Texture2DArray : Texture
    {
        public Texture2DArray(int width, int height, int depth, TextureFormat format, bool mipmap)
        {
            Internal_Create(this, width, height, depth, format, mipmap, false);
        }
        public Texture2DArray(int width, int height, int depth, TextureFormat format, bool mipmap, bool linear)
        {
            Internal_Create(this, width, height, depth, format, mipmap, linear);
        }
        public void SetPixels(Color[] colors, int arrayElement) { SetPixels(colors, arrayElement, 0); }
        public void SetPixels32(Color32[] colors, int arrayElement) { SetPixels32(colors, arrayElement, 0); }
        public Color[] GetPixels(int arrayElement) { return GetPixels(arrayElement, 0); }
        public Color32[] GetPixels32(int arrayElement) { return GetPixels32(arrayElement, 0); }
        public void Apply() { Apply(true, false); }
        public void Apply(bool updateMipmaps) { Apply(updateMipmaps, false); }
    }

    // A texture whose tiles are uploaded and unloaded one by one.
    public sealed partial class SparseTexture : Texture
    {
        public SparseTexture(int width, int height, TextureFormat format, int mipCount) { Internal_Create(this, width, height, format, mipCount, false); }
        public SparseTexture(int width, int height, TextureFormat format, int mipCount, bool linear)
        {
            Internal_Create(this, width, height, format, mipCount, linear);
        }
    }

    // A texture the device renders into; its surfaces exist from Create (or first use) to Release.
    public partial class RenderTexture : Texture
    {
        public RenderTexture(int width, int height, int depth, RenderTextureFormat format, RenderTextureReadWrite readWrite)
        {
            Internal_CreateRenderTexture(this);
            this.width = width;
            this.height = height;
            this.depth = depth;
            this.format = format;
            bool sRGB = readWrite == RenderTextureReadWrite.sRGB;
            if (readWrite == RenderTextureReadWrite.Default)
                sRGB = QualitySettings.activeColorSpace == ColorSpace.Linear;
            Internal_SetSRGBReadWrite(this, sRGB);
        }
        public RenderTexture(int width, int height, int depth, RenderTextureFormat format)
            : this(width, height, depth, format, RenderTextureReadWrite.Default) {}
        public RenderTexture(int width, int height, int depth) : this(width, height, depth, RenderTextureFormat.Default, RenderTextureReadWrite.Default) {}

        public static RenderTexture GetTemporary(int width, int height, int depthBuffer, RenderTextureFormat format, RenderTextureReadWrite readWrite)
        {
            return GetTemporary(width, height, depthBuffer, format, readWrite, 1);
        }
        public static RenderTexture GetTemporary(int width, int height, int depthBuffer, RenderTextureFormat format)
        {
            return GetTemporary(width, height, depthBuffer, format, RenderTextureReadWrite.Default, 1);
        }
        public static RenderTexture GetTemporary(int width, int height, int depthBuffer)
        {
            return GetTemporary(width, height, depthBuffer, RenderTextureFormat.Default, RenderTextureReadWrite.Default, 1);
        }
        public static RenderTexture GetTemporary(int width, int height)
        {
            return GetTemporary(width, height, 0, RenderTextureFormat.Default, RenderTextureReadWrite.Default, 1);
        }

        public override int width { get { return Internal_GetWidth(this); } set { Internal_SetWidth(this, value); } }
        public override int height { get { return Internal_GetHeight(this); } set { Internal_SetHeight(this, value); } }
        public override Rendering.TextureDimension dimension
        {
            get { return Internal_GetDimension(this); }
            set { Internal_SetDimension(this, value); }
        }
        public bool Create() { return INTERNAL_CALL_Create(this); }
        public void Release() { INTERNAL_CALL_Release(this); }
        public bool IsCreated() { return INTERNAL_CALL_IsCreated(this); }
        public void DiscardContents() { INTERNAL_CALL_DiscardContents(this); }
        public void MarkRestoreExpected() { INTERNAL_CALL_MarkRestoreExpected(this); }
        public IntPtr GetNativeDepthBufferPtr() { IntPtr p; INTERNAL_CALL_GetNativeDepthBufferPtr(this, out p); return p; }
        public Vector2 GetTexelOffset() { Vector2 v; Internal_GetTexelOffset(this, out v); return v; }
        // The colour and depth surfaces, made first when they do not exist yet.
        public RenderBuffer colorBuffer { get { RenderBuffer b; GetColorBuffer(out b); return b; } }
        public RenderBuffer depthBuffer { get { RenderBuffer b; GetDepthBuffer(out b); return b; } }
    }
}

namespace QorvaEngine.Rendering
{
    public enum TextureDimension { Unknown = -1, None = 0, Any = 1, Tex2D = 2, Tex3D = 3, Cube = 4, Tex2DArray = 5, CubeArray = 6 }
}
