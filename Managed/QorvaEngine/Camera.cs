using System;

namespace QorvaEngine
{
    public enum RenderingPath { UsePlayerSettings = -1, VertexLit = 0, Forward = 1, DeferredLighting = 2, DeferredShading = 3 }
    public enum TransparencySortMode { Default = 0, Perspective = 1, Orthographic = 2 }
    public enum CameraClearFlags { Skybox = 1, Color = 2, SolidColor = 2, Depth = 3, Nothing = 4 }
    public enum CameraType { Game = 1, SceneView = 2, Preview = 4 }
    [Flags]
    public enum StereoTargetEyeMask { None = 0, Left = 1, Right = 2, Both = 3 }
    [Flags]
    public enum DepthTextureMode { None = 0, Depth = 1, DepthNormals = 2, MotionVectors = 4 }
    public enum QueryTriggerInteraction { UseGlobal = 0, Ignore = 1, Collide = 2 }

    // The component that looks at the scene.
    public sealed partial class Camera : Behaviour
    {
        public enum StereoscopicEye { Left = 0, Right = 1 }

        // Raised for every camera before it culls, before it renders and after it rendered.
        public delegate void CameraCallback(Camera cam);
        public static CameraCallback onPreCull;
        public static CameraCallback onPreRender;
        public static CameraCallback onPostRender;

        static void FireOnPreCull(Camera cam) { if (onPreCull != null) onPreCull(cam); }
        static void FireOnPreRender(Camera cam) { if (onPreRender != null) onPreRender(cam); }
        static void FireOnPostRender(Camera cam) { if (onPostRender != null) onPostRender(cam); }

        public Color backgroundColor { get { Color c; INTERNAL_get_backgroundColor(out c); return c; } set { INTERNAL_set_backgroundColor(ref value); } }
        public Rect rect { get { Rect r; INTERNAL_get_rect(out r); return r; } set { INTERNAL_set_rect(ref value); } }
        public Rect pixelRect { get { Rect r; INTERNAL_get_pixelRect(out r); return r; } set { INTERNAL_set_pixelRect(ref value); } }
        public Matrix4x4 cameraToWorldMatrix { get { Matrix4x4 m; INTERNAL_get_cameraToWorldMatrix(out m); return m; } }
        public Matrix4x4 worldToCameraMatrix
        {
            get { Matrix4x4 m; INTERNAL_get_worldToCameraMatrix(out m); return m; }
            set { INTERNAL_set_worldToCameraMatrix(ref value); }
        }
        public Matrix4x4 projectionMatrix
        {
            get { Matrix4x4 m; INTERNAL_get_projectionMatrix(out m); return m; }
            set { INTERNAL_set_projectionMatrix(ref value); }
        }
        public Matrix4x4 nonJitteredProjectionMatrix
        {
            get { Matrix4x4 m; INTERNAL_get_nonJitteredProjectionMatrix(out m); return m; }
            set { INTERNAL_set_nonJitteredProjectionMatrix(ref value); }
        }
        public Matrix4x4 cullingMatrix
        {
            get { Matrix4x4 m; INTERNAL_get_cullingMatrix(out m); return m; }
            set { INTERNAL_set_cullingMatrix(ref value); }
        }
        public Vector3 velocity { get { Vector3 v; INTERNAL_get_velocity(out v); return v; } }

        public void ResetWorldToCameraMatrix() { INTERNAL_CALL_ResetWorldToCameraMatrix(); }
        public void ResetProjectionMatrix() { INTERNAL_CALL_ResetProjectionMatrix(); }
        public void ResetAspect() { INTERNAL_CALL_ResetAspect(); }
        public void ResetFieldOfView() { INTERNAL_CALL_ResetFieldOfView(); }
        public void ResetCullingMatrix() { INTERNAL_CALL_ResetCullingMatrix(); }
        public void ResetReplacementShader() { INTERNAL_CALL_ResetReplacementShader(); }

        public Matrix4x4 GetStereoViewMatrix(StereoscopicEye eye) { Matrix4x4 m; INTERNAL_CALL_GetStereoViewMatrix(eye, out m); return m; }
        public void SetStereoViewMatrix(StereoscopicEye eye, Matrix4x4 matrix) { INTERNAL_CALL_SetStereoViewMatrix(eye, ref matrix); }
        public Matrix4x4 GetStereoProjectionMatrix(StereoscopicEye eye) { Matrix4x4 m; INTERNAL_CALL_GetStereoProjectionMatrix(eye, out m); return m; }
        public void SetStereoProjectionMatrix(StereoscopicEye eye, Matrix4x4 matrix) { INTERNAL_CALL_SetStereoProjectionMatrix(eye, ref matrix); }

        public Vector3 WorldToScreenPoint(Vector3 position) { Vector3 v; INTERNAL_CALL_WorldToScreenPoint(ref position, out v); return v; }
        public Vector3 WorldToViewportPoint(Vector3 position) { Vector3 v; INTERNAL_CALL_WorldToViewportPoint(ref position, out v); return v; }
        public Vector3 ViewportToWorldPoint(Vector3 position) { Vector3 v; INTERNAL_CALL_ViewportToWorldPoint(ref position, out v); return v; }
        public Vector3 ScreenToWorldPoint(Vector3 position) { Vector3 v; INTERNAL_CALL_ScreenToWorldPoint(ref position, out v); return v; }
        public Vector3 ScreenToViewportPoint(Vector3 position) { Vector3 v; INTERNAL_CALL_ScreenToViewportPoint(ref position, out v); return v; }
        public Vector3 ViewportToScreenPoint(Vector3 position) { Vector3 v; INTERNAL_CALL_ViewportToScreenPoint(ref position, out v); return v; }
        public Ray ViewportPointToRay(Vector3 position) { Ray r; INTERNAL_CALL_ViewportPointToRay(ref position, out r); return r; }
        public Ray ScreenPointToRay(Vector3 position) { Ray r; INTERNAL_CALL_ScreenPointToRay(ref position, out r); return r; }

        public void SetTargetBuffers(RenderBuffer colorBuffer, RenderBuffer depthBuffer) { SetTargetBuffersImpl(ref colorBuffer, ref depthBuffer); }
        public void SetTargetBuffers(RenderBuffer[] colorBuffer, RenderBuffer depthBuffer) { SetTargetBuffersMRTImpl(colorBuffer, ref depthBuffer); }

        public bool RenderToCubemap(Cubemap cubemap) { return Internal_RenderToCubemapTexture(cubemap, 63); }
        public bool RenderToCubemap(Cubemap cubemap, int faceMask) { return Internal_RenderToCubemapTexture(cubemap, faceMask); }
        public bool RenderToCubemap(RenderTexture cubemap) { return Internal_RenderToCubemapRT(cubemap, 63); }
        public bool RenderToCubemap(RenderTexture cubemap, int faceMask) { return Internal_RenderToCubemapRT(cubemap, faceMask); }

        public Matrix4x4 CalculateObliqueMatrix(Vector4 clipPlane) { Matrix4x4 m; INTERNAL_CALL_CalculateObliqueMatrix(ref clipPlane, out m); return m; }

        internal GameObject RaycastTry(Ray ray, float distance, int layerMask)
        {
            return INTERNAL_CALL_RaycastTry(ref ray, distance, layerMask, QueryTriggerInteraction.UseGlobal);
        }
        internal GameObject RaycastTry2D(Ray ray, float distance, int layerMask) { return INTERNAL_CALL_RaycastTry2D(ref ray, distance, layerMask); }
    }
}

namespace QorvaEngine.Rendering
{
    public enum OpaqueSortMode { Default = 0, FrontToBack = 1, NoDistanceSort = 2 }
    public enum CameraEvent
    {
        BeforeDepthTexture = 0, AfterDepthTexture = 1, BeforeDepthNormalsTexture = 2, AfterDepthNormalsTexture = 3,
        BeforeGBuffer = 4, AfterGBuffer = 5, BeforeLighting = 6, AfterLighting = 7, BeforeFinalPass = 8, AfterFinalPass = 9,
        BeforeForwardOpaque = 10, AfterForwardOpaque = 11, BeforeImageEffectsOpaque = 12, AfterImageEffectsOpaque = 13,
        BeforeSkybox = 14, AfterSkybox = 15, BeforeForwardAlpha = 16, AfterForwardAlpha = 17, BeforeImageEffects = 18,
        AfterImageEffects = 19, AfterEverything = 20, BeforeReflections = 21, AfterReflections = 22
    }

    // A list of rendering commands that cameras run at their events; the first field holds the
    // native buffer.
    [System.Runtime.InteropServices.StructLayout(System.Runtime.InteropServices.LayoutKind.Sequential)]
    public sealed partial class CommandBuffer : IDisposable
    {
        internal IntPtr m_Ptr;

        public CommandBuffer() { m_Ptr = IntPtr.Zero; InitBuffer(this); }
        ~CommandBuffer() { Dispose(false); }
        public void Dispose() { Dispose(true); GC.SuppressFinalize(this); }
        public void Release() { Dispose(); }
        void Dispose(bool disposing) { ReleaseBuffer(this); }
    }
}
