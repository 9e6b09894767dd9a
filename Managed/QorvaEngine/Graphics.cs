using System;

namespace QorvaEngine.Rendering
{
    public enum RenderBufferLoadAction { Load = 0, Clear = 1, DontCare = 2 }
    public enum RenderBufferStoreAction { Store = 0, DontCare = 1 }
}

namespace QorvaEngine
{
    using QorvaEngine.Rendering;

    public partial struct RenderBuffer
    {
        // What the next render-target switch does with the surface's old contents and its result.
        internal RenderBufferLoadAction loadAction
        {
            get { return (RenderBufferLoadAction)RenderBufferHelper.GetLoadAction(ref this); }
            set { RenderBufferHelper.SetLoadAction(ref this, (int)value); }
        }
        internal RenderBufferStoreAction storeAction
        {
            get { return (RenderBufferStoreAction)RenderBufferHelper.GetStoreAction(ref this); }
            set { RenderBufferHelper.SetStoreAction(ref this, (int)value); }
        }
        public IntPtr GetNativeRenderBufferPtr() { return RenderBufferHelper.GetNativeRenderBufferPtr(m_BufferPtr); }
    }

    internal static partial class RenderBufferHelper
    {
        internal static IntPtr GetNativeRenderBufferPtr(IntPtr rb)
        {
            IntPtr value;
            INTERNAL_CALL_GetNativeRenderBufferPtr(rb, out value);
            return value;
        }
    }

    // Several colour buffers, a depth buffer and what to do with their contents, bound at once.
    public struct RenderTargetSetup
    {
        public RenderBuffer[] color;
        public RenderBuffer depth;
        public int mipLevel;
        public CubemapFace cubemapFace;
        public int depthSlice;
        public RenderBufferLoadAction[] colorLoad;
        public RenderBufferStoreAction[] colorStore;
        public RenderBufferLoadAction depthLoad;
        public RenderBufferStoreAction depthStore;

        public RenderTargetSetup(RenderBuffer[] color, RenderBuffer depth, int mipLevel, CubemapFace face, int depthSlice)
        {
            this.color = color;
            this.depth = depth;
            this.mipLevel = mipLevel;
            this.cubemapFace = face;
            this.depthSlice = depthSlice;
            int n = color == null ? 0 : color.Length;
            colorLoad = new RenderBufferLoadAction[n];
            colorStore = new RenderBufferStoreAction[n];
            for (int i = 0; i < n; ++i)
            {
                colorLoad[i] = color[i].loadAction;
                colorStore[i] = color[i].storeAction;
            }
            depthLoad = depth.loadAction;
            depthStore = depth.storeAction;
        }
        public RenderTargetSetup(RenderBuffer color, RenderBuffer depth) : this(new RenderBuffer[] { color }, depth, 0, CubemapFace.Unknown, 0) {}
        public RenderTargetSetup(RenderBuffer[] color, RenderBuffer depth) : this(color, depth, 0, CubemapFace.Unknown, 0) {}
    }

    // Drawing now (meshes with the pass Material.SetPass set, procedural geometry, blits), texture
    // copies and the active render target.
    // The placement and settings of a queued mesh draw, as the native side reads them.
    internal struct Internal_DrawMeshTRArguments
    {
        public int layer;
        public int submeshIndex;
        public Vector3 position;
        public Quaternion rotation;
        public int castShadows;
        public int receiveShadows;
        public int reflectionProbeAnchorInstanceID;
        public int useLightProbes;
    }

    internal struct Internal_DrawMeshMatrixArguments
    {
        public int layer;
        public int submeshIndex;
        public Matrix4x4 matrix;
        public int castShadows;
        public int receiveShadows;
        public int reflectionProbeAnchorInstanceID;
        public int useLightProbes;
    }

    internal struct Internal_DrawTextureArguments
    {
        public Rect screenRect;
        public Texture texture;
        public Rect sourceRect;
        public int leftBorder;
        public int rightBorder;
        public int topBorder;
        public int bottomBorder;
        public Color32 color;
        public Material mat;
    }

    public static partial class Graphics
    {
        // A texture drawn at once into a rectangle of the pixel space the current matrices set up
        // (GL.LoadPixelMatrix), whole or nine-sliced by pixel borders.
        public static void DrawTexture(Rect screenRect, Texture texture) { DrawTexture(screenRect, texture, 0, 0, 0, 0, null); }
        public static void DrawTexture(Rect screenRect, Texture texture, Material mat) { DrawTexture(screenRect, texture, 0, 0, 0, 0, mat); }
        public static void DrawTexture(Rect screenRect, Texture texture, int leftBorder, int rightBorder, int topBorder, int bottomBorder)
        {
            DrawTexture(screenRect, texture, leftBorder, rightBorder, topBorder, bottomBorder, null);
        }
        public static void DrawTexture(Rect screenRect, Texture texture, int leftBorder, int rightBorder, int topBorder, int bottomBorder, Material mat)
        {
            DrawTexture(screenRect, texture, new Rect(0, 0, 1, 1), leftBorder, rightBorder, topBorder, bottomBorder, mat);
        }
        public static void DrawTexture(Rect screenRect, Texture texture, Rect sourceRect, int leftBorder, int rightBorder, int topBorder, int bottomBorder,
                                       Material mat)
        {
            DrawTexture(screenRect, texture, sourceRect, leftBorder, rightBorder, topBorder, bottomBorder, new Color32(128, 128, 128, 128), mat);
        }
        public static void DrawTexture(Rect screenRect, Texture texture, Rect sourceRect, int leftBorder, int rightBorder, int topBorder, int bottomBorder,
                                       Color color, Material mat)
        {
            DrawTexture(screenRect, texture, sourceRect, leftBorder, rightBorder, topBorder, bottomBorder, ToColor32(color), mat);
        }
        static Color32 ToColor32(Color c)
        {
            return new Color32((byte)(Mathf.Clamp01(c.r) * 255f + 0.5f), (byte)(Mathf.Clamp01(c.g) * 255f + 0.5f), (byte)(Mathf.Clamp01(c.b) * 255f + 0.5f),
                               (byte)(Mathf.Clamp01(c.a) * 255f + 0.5f));
        }
        static void DrawTexture(Rect screenRect, Texture texture, Rect sourceRect, int leftBorder, int rightBorder, int topBorder, int bottomBorder,
                                Color32 color, Material mat)
        {
            var arguments = new Internal_DrawTextureArguments();
            arguments.screenRect = screenRect;
            arguments.texture = texture;
            arguments.sourceRect = sourceRect;
            arguments.leftBorder = leftBorder;
            arguments.rightBorder = rightBorder;
            arguments.topBorder = topBorder;
            arguments.bottomBorder = bottomBorder;
            arguments.color = color;
            arguments.mat = mat;
            DrawTexture(ref arguments);
        }
        // Queued draws: the mesh is drawn by the cameras of this frame (only by the given camera
        // when there is one), culled and lit like a renderer.
        public static void DrawMesh(Mesh mesh, Vector3 position, Quaternion rotation, Material material, int layer)
        {
            DrawMesh(mesh, position, rotation, material, layer, null, 0, null, ShadowCastingMode.On, true, null, true);
        }
        public static void DrawMesh(Mesh mesh, Vector3 position, Quaternion rotation, Material material, int layer, Camera camera)
        {
            DrawMesh(mesh, position, rotation, material, layer, camera, 0, null, ShadowCastingMode.On, true, null, true);
        }
        public static void DrawMesh(Mesh mesh, Vector3 position, Quaternion rotation, Material material, int layer, Camera camera, int submeshIndex)
        {
            DrawMesh(mesh, position, rotation, material, layer, camera, submeshIndex, null, ShadowCastingMode.On, true, null, true);
        }
        public static void DrawMesh(Mesh mesh, Vector3 position, Quaternion rotation, Material material, int layer, Camera camera, int submeshIndex,
                                    MaterialPropertyBlock properties)
        {
            DrawMesh(mesh, position, rotation, material, layer, camera, submeshIndex, properties, ShadowCastingMode.On, true, null, true);
        }
        public static void DrawMesh(Mesh mesh, Vector3 position, Quaternion rotation, Material material, int layer, Camera camera, int submeshIndex,
                                    MaterialPropertyBlock properties, ShadowCastingMode castShadows, bool receiveShadows, Transform probeAnchor,
                                    bool useLightProbes)
        {
            var arguments = new Internal_DrawMeshTRArguments();
            arguments.layer = layer;
            arguments.submeshIndex = submeshIndex;
            arguments.position = position;
            arguments.rotation = rotation;
            arguments.castShadows = (int)castShadows;
            arguments.receiveShadows = receiveShadows ? 1 : 0;
            arguments.reflectionProbeAnchorInstanceID = probeAnchor != null ? probeAnchor.GetInstanceID() : 0;
            arguments.useLightProbes = useLightProbes ? 1 : 0;
            Internal_DrawMeshTR(ref arguments, properties, material, mesh, camera);
        }
        public static void DrawMesh(Mesh mesh, Matrix4x4 matrix, Material material, int layer)
        {
            DrawMesh(mesh, matrix, material, layer, null, 0, null, ShadowCastingMode.On, true, null, true);
        }
        public static void DrawMesh(Mesh mesh, Matrix4x4 matrix, Material material, int layer, Camera camera)
        {
            DrawMesh(mesh, matrix, material, layer, camera, 0, null, ShadowCastingMode.On, true, null, true);
        }
        public static void DrawMesh(Mesh mesh, Matrix4x4 matrix, Material material, int layer, Camera camera, int submeshIndex)
        {
            DrawMesh(mesh, matrix, material, layer, camera, submeshIndex, null, ShadowCastingMode.On, true, null, true);
        }
        public static void DrawMesh(Mesh mesh, Matrix4x4 matrix, Material material, int layer, Camera camera, int submeshIndex,
                                    MaterialPropertyBlock properties)
        {
            DrawMesh(mesh, matrix, material, layer, camera, submeshIndex, properties, ShadowCastingMode.On, true, null, true);
        }
        public static void DrawMesh(Mesh mesh, Matrix4x4 matrix, Material material, int layer, Camera camera, int submeshIndex,
                                    MaterialPropertyBlock properties, ShadowCastingMode castShadows, bool receiveShadows, Transform probeAnchor,
                                    bool useLightProbes)
        {
            var arguments = new Internal_DrawMeshMatrixArguments();
            arguments.layer = layer;
            arguments.submeshIndex = submeshIndex;
            arguments.matrix = matrix;
            arguments.castShadows = (int)castShadows;
            arguments.receiveShadows = receiveShadows ? 1 : 0;
            arguments.reflectionProbeAnchorInstanceID = probeAnchor != null ? probeAnchor.GetInstanceID() : 0;
            arguments.useLightProbes = useLightProbes ? 1 : 0;
            Internal_DrawMeshMatrix(ref arguments, properties, material, mesh, camera);
        }

        public static void DrawMeshNow(Mesh mesh, Vector3 position, Quaternion rotation) { DrawMeshNow(mesh, position, rotation, -1); }
        public static void DrawMeshNow(Mesh mesh, Vector3 position, Quaternion rotation, int materialIndex)
        {
            INTERNAL_CALL_Internal_DrawMeshNow1(mesh, ref position, ref rotation, materialIndex);
        }
        public static void DrawMeshNow(Mesh mesh, Matrix4x4 matrix) { DrawMeshNow(mesh, matrix, -1); }
        public static void DrawMeshNow(Mesh mesh, Matrix4x4 matrix, int materialIndex)
        {
            INTERNAL_CALL_Internal_DrawMeshNow2(mesh, ref matrix, materialIndex);
        }
        public static void DrawProcedural(MeshTopology topology, int vertexCount) { DrawProcedural(topology, vertexCount, 1); }
        public static void DrawProceduralIndirect(MeshTopology topology, ComputeBuffer bufferWithArgs) { DrawProceduralIndirect(topology, bufferWithArgs, 0); }

        // Into the active render target (none is bound first).
        public static void Blit(Texture source, Material mat) { Blit(source, mat, -1); }
        public static void Blit(Texture source, Material mat, int pass) { Internal_BlitMaterial(source, null, mat, pass, false); }
        public static void Blit(Texture source, RenderTexture dest, Material mat) { Blit(source, dest, mat, -1); }
        public static void Blit(Texture source, RenderTexture dest, Material mat, int pass) { Internal_BlitMaterial(source, dest, mat, pass, true); }
        public static void BlitMultiTap(Texture source, RenderTexture dest, Material mat, params Vector2[] offsets)
        {
            Internal_BlitMultiTap(source, dest, mat, offsets);
        }

        public static void CopyTexture(Texture src, Texture dst) { CopyTexture_Full(src, dst); }
        public static void CopyTexture(Texture src, int srcElement, int srcMip, Texture dst, int dstElement, int dstMip)
        {
            CopyTexture_Slice(src, srcElement, srcMip, dst, dstElement, dstMip);
        }
        public static void CopyTexture(Texture src, int srcElement, int srcMip, int srcX, int srcY, int srcWidth, int srcHeight,
                                       Texture dst, int dstElement, int dstMip, int dstX, int dstY)
        {
            CopyTexture_Region(src, srcElement, srcMip, srcX, srcY, srcWidth, srcHeight, dst, dstElement, dstMip, dstX, dstY);
        }

        public static RenderBuffer activeColorBuffer { get { RenderBuffer b; GetActiveColorBuffer(out b); return b; } }
        public static RenderBuffer activeDepthBuffer { get { RenderBuffer b; GetActiveDepthBuffer(out b); return b; } }

        public static void SetRenderTarget(RenderBuffer colorBuffer, RenderBuffer depthBuffer) { SetRenderTarget(colorBuffer, depthBuffer, 0, CubemapFace.Unknown, 0); }
        public static void SetRenderTarget(RenderBuffer colorBuffer, RenderBuffer depthBuffer, int mipLevel) { SetRenderTarget(colorBuffer, depthBuffer, mipLevel, CubemapFace.Unknown, 0); }
        public static void SetRenderTarget(RenderBuffer colorBuffer, RenderBuffer depthBuffer, int mipLevel, CubemapFace face) { SetRenderTarget(colorBuffer, depthBuffer, mipLevel, face, 0); }
        public static void SetRenderTarget(RenderBuffer colorBuffer, RenderBuffer depthBuffer, int mipLevel, CubemapFace face, int depthSlice)
        {
            Internal_SetRTSimple(ref colorBuffer, ref depthBuffer, mipLevel, (int)face, depthSlice);
        }
        public static void SetRenderTarget(RenderBuffer[] colorBuffers, RenderBuffer depthBuffer)
        {
            Internal_SetMRTSimple(colorBuffers, ref depthBuffer, 0, (int)CubemapFace.Unknown, 0);
        }
        public static void SetRenderTarget(RenderTargetSetup setup)
        {
            Internal_SetMRTFullSetup(setup.color, ref setup.depth, setup.mipLevel, (int)setup.cubemapFace, setup.depthSlice,
                                     setup.colorLoad, setup.colorStore, setup.depthLoad, setup.depthStore);
        }
        // The texture's colour and depth buffers (the back buffer for null); its buffers are read
        // from the active target once it is bound.
        public static void SetRenderTarget(RenderTexture rt) { SetRenderTarget(rt, 0, CubemapFace.Unknown, 0); }
        public static void SetRenderTarget(RenderTexture rt, int mipLevel) { SetRenderTarget(rt, mipLevel, CubemapFace.Unknown, 0); }
        public static void SetRenderTarget(RenderTexture rt, int mipLevel, CubemapFace face) { SetRenderTarget(rt, mipLevel, face, 0); }
        public static void SetRenderTarget(RenderTexture rt, int mipLevel, CubemapFace face, int depthSlice)
        {
            if (rt == null)
            {
                Internal_SetNullRT();
                return;
            }
            RenderTexture.active = rt;
            if (mipLevel != 0 || face != CubemapFace.Unknown || depthSlice != 0)
                SetRenderTarget(activeColorBuffer, activeDepthBuffer, mipLevel, face, depthSlice);
        }

        public static void SetRandomWriteTarget(int index, RenderTexture uav) { Internal_SetRandomWriteTargetRT(index, uav); }
        public static void SetRandomWriteTarget(int index, ComputeBuffer uav) { SetRandomWriteTarget(index, uav, false); }
        public static void SetRandomWriteTarget(int index, ComputeBuffer uav, bool preserveCounterValue)
        {
            Internal_SetRandomWriteTargetBuffer(index, uav, preserveCounterValue);
        }
    }
}
