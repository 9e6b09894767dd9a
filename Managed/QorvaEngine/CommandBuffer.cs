using System;

namespace QorvaEngine.Rendering
{
    public enum LightEvent { BeforeShadowMap = 0, AfterShadowMap = 1, BeforeScreenspaceMask = 2, AfterScreenspaceMask = 3 }

    public enum BuiltinRenderTextureType
    {
        None = 0, CurrentActive = 1, CameraTarget = 2, Depth = 3, DepthNormals = 4, PrepassNormalsSpec = 7, PrepassLight = 8,
        PrepassLightSpec = 9, GBuffer0 = 10, GBuffer1 = 11, GBuffer2 = 12, GBuffer3 = 13, Reflections = 14, MotionVectors = 15
    }

    public enum ShadowSamplingMode { CompareDepths = 0, RawDepth = 1 }

    // What a command renders into or reads: a built-in texture, a temporary by shader property
    // name, or a texture object.
    public struct RenderTargetIdentifier
    {
        internal BuiltinRenderTextureType m_Type;
        internal int m_NameID;
        internal int m_InstanceID;

        public RenderTargetIdentifier(BuiltinRenderTextureType type)
        {
            m_Type = type;
            m_NameID = -1;
            m_InstanceID = 0;
        }
        public RenderTargetIdentifier(string name)
        {
            m_Type = (BuiltinRenderTextureType)16;
            m_NameID = Shader.PropertyToID(name);
            m_InstanceID = 0;
        }
        public RenderTargetIdentifier(int nameID)
        {
            m_Type = (BuiltinRenderTextureType)16;
            m_NameID = nameID;
            m_InstanceID = 0;
        }
        public RenderTargetIdentifier(Texture tex)
        {
            m_Type = (BuiltinRenderTextureType)16;
            m_NameID = -1;
            m_InstanceID = tex != null ? tex.GetInstanceID() : 0;
        }

        public static implicit operator RenderTargetIdentifier(BuiltinRenderTextureType type) { return new RenderTargetIdentifier(type); }
        public static implicit operator RenderTargetIdentifier(string name) { return new RenderTargetIdentifier(name); }
        public static implicit operator RenderTargetIdentifier(int nameID) { return new RenderTargetIdentifier(nameID); }
        public static implicit operator RenderTargetIdentifier(Texture tex) { return new RenderTargetIdentifier(tex); }
    }

    public sealed partial class CommandBuffer
    {
        public void DrawMesh(Mesh mesh, Matrix4x4 matrix, Material material) { DrawMesh(mesh, matrix, material, 0, -1, null); }
        public void DrawMesh(Mesh mesh, Matrix4x4 matrix, Material material, int submeshIndex) { DrawMesh(mesh, matrix, material, submeshIndex, -1, null); }
        public void DrawMesh(Mesh mesh, Matrix4x4 matrix, Material material, int submeshIndex, int shaderPass) { DrawMesh(mesh, matrix, material, submeshIndex, shaderPass, null); }
        public void DrawMesh(Mesh mesh, Matrix4x4 matrix, Material material, int submeshIndex, int shaderPass, MaterialPropertyBlock properties)
        {
            INTERNAL_CALL_DrawMesh(mesh, ref matrix, material, submeshIndex, shaderPass, properties);
        }
        public void DrawRenderer(Renderer renderer, Material material) { DrawRenderer(renderer, material, 0, -1); }
        public void DrawRenderer(Renderer renderer, Material material, int submeshIndex) { DrawRenderer(renderer, material, submeshIndex, -1); }
        public void DrawProcedural(Matrix4x4 matrix, Material material, int shaderPass, MeshTopology topology, int vertexCount)
        {
            DrawProcedural(matrix, material, shaderPass, topology, vertexCount, 1, null);
        }
        public void DrawProcedural(Matrix4x4 matrix, Material material, int shaderPass, MeshTopology topology, int vertexCount, int instanceCount)
        {
            DrawProcedural(matrix, material, shaderPass, topology, vertexCount, instanceCount, null);
        }
        public void DrawProcedural(Matrix4x4 matrix, Material material, int shaderPass, MeshTopology topology, int vertexCount, int instanceCount,
                                   MaterialPropertyBlock properties)
        {
            INTERNAL_CALL_DrawProcedural(ref matrix, material, shaderPass, topology, vertexCount, instanceCount, properties);
        }
        public void DrawProceduralIndirect(Matrix4x4 matrix, Material material, int shaderPass, MeshTopology topology, ComputeBuffer bufferWithArgs)
        {
            DrawProceduralIndirect(matrix, material, shaderPass, topology, bufferWithArgs, 0, null);
        }
        public void DrawProceduralIndirect(Matrix4x4 matrix, Material material, int shaderPass, MeshTopology topology, ComputeBuffer bufferWithArgs,
                                           int argsOffset, MaterialPropertyBlock properties)
        {
            INTERNAL_CALL_DrawProceduralIndirect(ref matrix, material, shaderPass, topology, bufferWithArgs, argsOffset, properties);
        }

        public void SetRenderTarget(RenderTargetIdentifier rt) { SetRenderTarget_Single(ref rt, 0, CubemapFace.Unknown, 0); }
        public void SetRenderTarget(RenderTargetIdentifier rt, int mipLevel) { SetRenderTarget_Single(ref rt, mipLevel, CubemapFace.Unknown, 0); }
        public void SetRenderTarget(RenderTargetIdentifier rt, int mipLevel, CubemapFace cubemapFace) { SetRenderTarget_Single(ref rt, mipLevel, cubemapFace, 0); }
        public void SetRenderTarget(RenderTargetIdentifier rt, int mipLevel, CubemapFace cubemapFace, int depthSlice)
        {
            SetRenderTarget_Single(ref rt, mipLevel, cubemapFace, depthSlice);
        }
        public void SetRenderTarget(RenderTargetIdentifier color, RenderTargetIdentifier depth) { SetRenderTarget_ColDepth(ref color, ref depth, 0, CubemapFace.Unknown, 0); }
        public void SetRenderTarget(RenderTargetIdentifier color, RenderTargetIdentifier depth, int mipLevel)
        {
            SetRenderTarget_ColDepth(ref color, ref depth, mipLevel, CubemapFace.Unknown, 0);
        }
        public void SetRenderTarget(RenderTargetIdentifier color, RenderTargetIdentifier depth, int mipLevel, CubemapFace cubemapFace, int depthSlice)
        {
            SetRenderTarget_ColDepth(ref color, ref depth, mipLevel, cubemapFace, depthSlice);
        }
        public void SetRenderTarget(RenderTargetIdentifier[] colors, RenderTargetIdentifier depth) { SetRenderTarget_Multiple(colors, ref depth); }

        public void Blit(Texture source, RenderTargetIdentifier dest) { Blit_Texture(source, ref dest, null, -1); }
        public void Blit(Texture source, RenderTargetIdentifier dest, Material mat) { Blit_Texture(source, ref dest, mat, -1); }
        public void Blit(Texture source, RenderTargetIdentifier dest, Material mat, int pass) { Blit_Texture(source, ref dest, mat, pass); }
        public void Blit(RenderTargetIdentifier source, RenderTargetIdentifier dest) { Blit_Identifier(ref source, ref dest, null, -1); }
        public void Blit(RenderTargetIdentifier source, RenderTargetIdentifier dest, Material mat) { Blit_Identifier(ref source, ref dest, mat, -1); }
        public void Blit(RenderTargetIdentifier source, RenderTargetIdentifier dest, Material mat, int pass) { Blit_Identifier(ref source, ref dest, mat, pass); }

        public void GetTemporaryRT(int nameID, int width, int height) { GetTemporaryRT(nameID, width, height, 0, FilterMode.Point, RenderTextureFormat.Default, RenderTextureReadWrite.Default, 1); }
        public void GetTemporaryRT(int nameID, int width, int height, int depthBuffer) { GetTemporaryRT(nameID, width, height, depthBuffer, FilterMode.Point, RenderTextureFormat.Default, RenderTextureReadWrite.Default, 1); }
        public void GetTemporaryRT(int nameID, int width, int height, int depthBuffer, FilterMode filter)
        {
            GetTemporaryRT(nameID, width, height, depthBuffer, filter, RenderTextureFormat.Default, RenderTextureReadWrite.Default, 1);
        }
        public void GetTemporaryRT(int nameID, int width, int height, int depthBuffer, FilterMode filter, RenderTextureFormat format)
        {
            GetTemporaryRT(nameID, width, height, depthBuffer, filter, format, RenderTextureReadWrite.Default, 1);
        }

        public void ClearRenderTarget(bool clearDepth, bool clearColor, Color backgroundColor) { ClearRenderTarget(clearDepth, clearColor, backgroundColor, 1.0f); }
        public void ClearRenderTarget(bool clearDepth, bool clearColor, Color backgroundColor, float depth)
        {
            INTERNAL_CALL_ClearRenderTarget(clearDepth, clearColor, ref backgroundColor, depth);
        }

        public void SetGlobalFloat(string name, float value) { SetGlobalFloat(Shader.PropertyToID(name), value); }
        public void SetGlobalVector(string name, Vector4 value) { SetGlobalVector(Shader.PropertyToID(name), value); }
        public void SetGlobalVector(int nameID, Vector4 value) { INTERNAL_CALL_SetGlobalVector(nameID, ref value); }
        public void SetGlobalColor(string name, Color value) { SetGlobalColor(Shader.PropertyToID(name), value); }
        public void SetGlobalColor(int nameID, Color value) { INTERNAL_CALL_SetGlobalColor(nameID, ref value); }
        public void SetGlobalMatrix(string name, Matrix4x4 value) { SetGlobalMatrix(Shader.PropertyToID(name), value); }
        public void SetGlobalMatrix(int nameID, Matrix4x4 value) { INTERNAL_CALL_SetGlobalMatrix(nameID, ref value); }
        public void SetGlobalFloatArray(string name, float[] values) { SetGlobalFloatArray(Shader.PropertyToID(name), values); }
        public void SetGlobalFloatArray(int nameID, float[] values)
        {
            if (values == null)
                throw new ArgumentNullException("values");
            if (values.Length == 0)
                throw new ArgumentException("Zero-sized array is not allowed.");
            SetGlobalFloatArrayInternal(nameID, values);
        }
        public void SetGlobalVectorArray(string name, Vector4[] values) { SetGlobalVectorArray(Shader.PropertyToID(name), values); }
        public void SetGlobalVectorArray(int nameID, Vector4[] values)
        {
            if (values == null)
                throw new ArgumentNullException("values");
            if (values.Length == 0)
                throw new ArgumentException("Zero-sized array is not allowed.");
            SetGlobalVectorArrayInternal(nameID, values);
        }
        public void SetGlobalMatrixArray(string name, Matrix4x4[] values) { SetGlobalMatrixArray(Shader.PropertyToID(name), values); }
        public void SetGlobalMatrixArray(int nameID, Matrix4x4[] values)
        {
            if (values == null)
                throw new ArgumentNullException("values");
            if (values.Length == 0)
                throw new ArgumentException("Zero-sized array is not allowed.");
            SetGlobalMatrixArrayInternal(nameID, values);
        }
        public void SetGlobalTexture(string name, RenderTargetIdentifier value) { SetGlobalTexture(Shader.PropertyToID(name), value); }
        public void SetGlobalTexture(int nameID, RenderTargetIdentifier value) { SetGlobalTexture_Impl(nameID, ref value); }
        public void SetShadowSamplingMode(RenderTargetIdentifier shadowmap, ShadowSamplingMode mode) { SetShadowSamplingMode_Impl(ref shadowmap, mode); }
        public void IssuePluginEvent(IntPtr callback, int eventID)
        {
            if (callback == IntPtr.Zero)
                throw new ArgumentException("Null callback specified.");
            IssuePluginEventInternal(callback, eventID);
        }
    }
}
