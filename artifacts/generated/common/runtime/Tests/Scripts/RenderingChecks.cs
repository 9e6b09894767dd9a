using System;
using System.Globalization;
using System.Reflection;
using System.Text;
using QorvaEngine;
using QorvaEngine.Rendering;

// Checks of the shader, material, camera, compute and command-buffer bindings.
public static partial class BindingChecks
{
    static T Unbound<T>() { return (T)System.Runtime.Serialization.FormatterServices.GetUninitializedObject(typeof(T)); }

    static string Floats(float[] values)
    {
        var parts = new string[values.Length];
        for (int i = 0; i < values.Length; ++i)
            parts[i] = values[i].ToString("R", CultureInfo.InvariantCulture);
        return string.Join(" ", parts);
    }

    static float[] MatrixFloats(Matrix4x4 m)
    {
        return new float[] { m.m00, m.m10, m.m20, m.m30, m.m01, m.m11, m.m21, m.m31, m.m02, m.m12, m.m22, m.m32, m.m03, m.m13, m.m23, m.m33 };
    }

    // Global keywords: a new keyword is made when first named; the material's pass range; the array
    // setters' refusals before the receiver; tags and the material made from text.
    public static string ShaderMaterialAnswers(string shaderName)
    {
        var sb = new StringBuilder();
        Shader.EnableKeyword("BINDING_KEYWORD_ON");
        sb.Append("keywords ").Append(Shader.IsKeywordEnabled("BINDING_KEYWORD_ON")).Append(' ')
          .Append(Shader.IsKeywordEnabled("BINDING_KEYWORD_NEVER_SET")).Append(' ');
        Shader.DisableKeyword("BINDING_KEYWORD_ON");
        sb.Append(Shader.IsKeywordEnabled("BINDING_KEYWORD_ON")).Append('\n');
        sb.Append("ids ").Append(Shader.PropertyToID("_BindingColor") == Shader.PropertyToID("_BindingColor")).Append(' ')
          .Append(Shader.PropertyToID(null)).Append('\n');
        Shader shader = Shader.Find(shaderName);
        sb.Append("find ").Append(shader != null).Append(' ').Append(Shader.Find("No/Such/Shader") == null).Append(' ')
          .Append(shader.isSupported).Append('\n');
        var material = new Material(shader);
        sb.Append("material ").Append(material.shader == shader).Append(' ').Append(material.passCount).Append('\n');
        sb.Append("pass -1 ").Append(material.SetPass(-1)).Append(" pass count ").Append(material.SetPass(material.passCount))
          .Append(" pass 0 ").Append(material.SetPass(0)).Append('\n');
        material.SetFloat("_BindingFloat", 2.5f);
        material.SetColor("_BindingColor", new Color(0.25f, 0.5f, 0.75f, 1f));
        sb.Append("values ").Append(material.GetFloat("_BindingFloat").ToString(CultureInfo.InvariantCulture)).Append(' ')
          .Append(material.GetColor("_BindingColor").b.ToString(CultureInfo.InvariantCulture)).Append('\n');
        var end = new Material(shader);
        end.SetFloat("_BindingFloat", 10f);
        material.Lerp(material, end, 1.5f);
        sb.Append("lerp ").Append(material.GetFloat("_BindingFloat").ToString(CultureInfo.InvariantCulture)).Append('\n');
        Material destroyed = Unbound<Material>();
        sb.Append("arrays ").Append(Outcome(() => destroyed.SetFloatArray("_A", null))).Append(" | ")
          .Append(Outcome(() => destroyed.SetVectorArray("_A", new Vector4[0]))).Append(" | ")
          .Append(Outcome(() => destroyed.SetFloatArray("_A", new float[1]))).Append('\n');
        material.SetOverrideTag("BindingTag", "Yes");
        sb.Append("tags ").Append(material.GetTag("BindingTag", false)).Append(' ').Append(material.GetTag("Missing", true, "fallback")).Append('\n');
        material.EnableKeyword("MAT_KEY");
        sb.Append("material keywords ").Append(material.IsKeywordEnabled("MAT_KEY")).Append(' ').Append(string.Join(",", material.shaderKeywords)).Append('\n');
        material.CopyPropertiesFromMaterial(null);
        var fromText = new Material("Shader \"x\" { }");
        sb.Append("from text ").Append(fromText.shader != null).Append('\n');
        sb.Append("create null ").Append(Outcome(() => new Material((Shader)null))).Append('\n');
        return sb.ToString();
    }

    // Draws the pass-0 channels for GL after SetPass; DrawMeshNow-like draws come with meshes.
    public static string SetPassThenBegin(string shaderName)
    {
        var material = new Material(Shader.Find(shaderName));
        bool set = material.SetPass(0);
        GL.Begin(GL.QUADS);
        GL.Vertex3(0f, 0f, 0f);
        GL.End();
        return set.ToString();
    }

    static Camera NewCamera(string name, float depth)
    {
        var go = new GameObject(name);
        Camera camera = go.AddComponent<Camera>();
        camera.depth = depth;
        return camera;
    }

    static string CameraNames(Camera[] cameras)
    {
        var names = new string[cameras.Length];
        for (int i = 0; i < cameras.Length; ++i)
            names[i] = cameras[i] == null ? "null" : cameras[i].gameObject.name;
        return string.Join(",", names);
    }

    // Cameras by depth, equal depths in insertion order; the array forms and their refusals.
    public static string CameraListAnswers()
    {
        var sb = new StringBuilder();
        Camera a = NewCamera("A", 2f), b = NewCamera("B", 0f), c = NewCamera("C", 1f), d = NewCamera("D", 0f);
        sb.Append("all ").Append(CameraNames(Camera.allCameras)).Append(' ').Append(Camera.allCamerasCount).Append('\n');
        var longer = new Camera[6];
        longer[5] = a;
        sb.Append("get ").Append(Camera.GetAllCameras(longer)).Append(' ').Append(CameraNames(longer)).Append('\n');
        sb.Append("short ").Append(Outcome(() => Camera.GetAllCameras(new Camera[3]))).Append(" | null ")
          .Append(Outcome(() => Camera.GetAllCameras(null))).Append('\n');
        d.gameObject.tag = "MainCamera";
        sb.Append("main ").Append(Camera.main == d).Append(" current ").Append(Camera.current == null).Append('\n');
        foreach (Camera camera in new[] { a, b, c, d })
            QorvaEngine.Object.DestroyImmediate(camera.gameObject);
        sb.Append("after ").Append(Camera.allCamerasCount).Append('\n');
        return sb.ToString();
    }

    // The projection and the oblique matrix for a clip plane "x y z w", as float texts.
    public static string ObliqueMatrix(string plane)
    {
        string[] p = plane.Split(' ');
        Camera camera = NewCamera("Oblique", 0f);
        camera.fieldOfView = 60f;
        camera.aspect = 1.5f;
        camera.nearClipPlane = 0.3f;
        camera.farClipPlane = 1000f;
        var clip = new Vector4(float.Parse(p[0], CultureInfo.InvariantCulture), float.Parse(p[1], CultureInfo.InvariantCulture),
                               float.Parse(p[2], CultureInfo.InvariantCulture), float.Parse(p[3], CultureInfo.InvariantCulture));
        Matrix4x4 projection = camera.projectionMatrix;
        Matrix4x4 oblique = camera.CalculateObliqueMatrix(clip);
        string unchanged = Floats(MatrixFloats(camera.projectionMatrix)) == Floats(MatrixFloats(projection)) ? "unchanged" : "changed";
        QorvaEngine.Object.DestroyImmediate(camera.gameObject);
        return Floats(MatrixFloats(projection)) + "\n" + Floats(MatrixFloats(oblique)) + "\n" + unchanged;
    }

    // Command buffers on a camera: the same buffer twice, removed once; its checks before the receiver.
    public static string CameraCommandBufferAnswers()
    {
        var sb = new StringBuilder();
        Camera camera = NewCamera("Buffers", 0f);
        var buffer = new CommandBuffer();
        buffer.name = "twice";
        camera.AddCommandBuffer(CameraEvent.AfterEverything, buffer);
        camera.AddCommandBuffer(CameraEvent.AfterEverything, buffer);
        camera.AddCommandBuffer(CameraEvent.BeforeSkybox, buffer);
        sb.Append("added ").Append(camera.commandBufferCount).Append(' ').Append(camera.GetCommandBuffers(CameraEvent.AfterEverything).Length).Append('\n');
        camera.RemoveCommandBuffer(CameraEvent.AfterEverything, buffer);
        sb.Append("removed ").Append(camera.commandBufferCount).Append(' ').Append(camera.GetCommandBuffers(CameraEvent.AfterEverything).Length).Append('\n');
        buffer.Release();
        CommandBuffer[] held = camera.GetCommandBuffers(CameraEvent.BeforeSkybox);
        sb.Append("held after release ").Append(held.Length).Append(' ').Append(held[0].name).Append('\n');
        sb.Append("released ").Append(Outcome(() => camera.AddCommandBuffer(CameraEvent.AfterEverything, buffer))).Append(" | ")
          .Append(Outcome(() => Unbound<Camera>().AddCommandBuffer(CameraEvent.AfterEverything, buffer))).Append('\n');
        var fresh = new CommandBuffer();
        sb.Append("events ").Append(Outcome(() => camera.AddCommandBuffer((CameraEvent)23, fresh))).Append(" | ")
          .Append(Outcome(() => camera.RemoveCommandBuffers((CameraEvent)(-1)))).Append('\n');
        camera.RemoveAllCommandBuffers();
        sb.Append("all removed ").Append(camera.commandBufferCount).Append('\n');
        fresh.Dispose();
        fresh.Dispose();
        QorvaEngine.Object.DestroyImmediate(camera.gameObject);
        return sb.ToString();
    }

    // Checks that come before the receiver: the cull distances, the raycasts, the target buffers, the
    // stereo eye.
    public static string CameraCheckOrderAnswers()
    {
        var sb = new StringBuilder();
        Camera destroyed = Unbound<Camera>();
        sb.Append("distances ").Append(Outcome(() => destroyed.layerCullDistances = null)).Append(" | ")
          .Append(Outcome(() => destroyed.layerCullDistances = new float[31])).Append(" | ")
          .Append(Outcome(() => destroyed.layerCullDistances = new float[32])).Append('\n');
        MethodInfo raycast = typeof(Camera).GetMethod("INTERNAL_CALL_RaycastTry", BindingFlags.NonPublic | BindingFlags.Instance);
        MethodInfo raycast2D = typeof(Camera).GetMethod("INTERNAL_CALL_RaycastTry2D", BindingFlags.NonPublic | BindingFlags.Instance);
        var ray = new Ray(new Vector3(0f, 0f, 0f), new Vector3(0f, 0f, 1f));
        // With the physics module: a distance below 2^-23 or a zero direction answer null before the
        // receiver is looked at; a ray that would run raises for the destroyed camera.
        var still = new Ray(new Vector3(0f, 0f, 0f), new Vector3(0f, 0f, 0f));
        string running;
        try
        {
            running = raycast.Invoke(destroyed, new object[] { ray, 100f, -1, QueryTriggerInteraction.UseGlobal }) == null ? "null" : "object";
        }
        catch (TargetInvocationException e)
        {
            running = e.InnerException.GetType().Name;
        }
        sb.Append("raycasts ").Append(raycast.Invoke(destroyed, new object[] { ray, 0f, -1, QueryTriggerInteraction.UseGlobal }) == null).Append(' ')
          .Append(raycast.Invoke(destroyed, new object[] { still, 100f, -1, QueryTriggerInteraction.UseGlobal }) == null).Append(' ')
          .Append(running).Append(' ')
          .Append(raycast2D.Invoke(destroyed, new object[] { ray, 0f, -1 }) == null).Append('\n');
        sb.Append("targets ").Append(Outcome(() => destroyed.SetTargetBuffers(new RenderBuffer[9], new RenderBuffer()))).Append('\n');
        Camera camera = NewCamera("Checks", 0f);
        var distances = new float[32];
        distances[3] = 50f;
        camera.layerCullDistances = distances;
        sb.Append("stored ").Append(camera.layerCullDistances[3].ToString(CultureInfo.InvariantCulture)).Append(' ').Append(camera.layerCullDistances.Length).Append('\n');
        sb.Append("eye ").Append(Outcome(() => camera.GetStereoViewMatrix((Camera.StereoscopicEye)2))).Append('\n');
        camera.renderingPath = (RenderingPath)77;
        sb.Append("path ").Append((int)camera.renderingPath).Append('\n');
        camera.CopyFrom(null);
        Ray near = camera.ScreenPointToRay(new Vector3(10f, 20f, 0f)), far = camera.ScreenPointToRay(new Vector3(10f, 20f, 99f));
        sb.Append("ray z ").Append(Floats(new[] { near.origin.x, near.origin.y, near.origin.z, near.direction.x, near.direction.y, near.direction.z }) ==
                                   Floats(new[] { far.origin.x, far.origin.y, far.origin.z, far.direction.x, far.direction.y, far.direction.z })).Append('\n');
        QorvaEngine.Object.DestroyImmediate(camera.gameObject);
        return sb.ToString();
    }

    // Rendering into cube textures: a null texture answers false before the receiver is looked at;
    // wrong targets answer false; an empty face mask still succeeds; the camera's path, field of
    // view and implicit view come back afterwards.
    public static string CameraCubemapAnswers()
    {
        var sb = new StringBuilder();
        Camera destroyed = Unbound<Camera>();
        sb.Append("null ").Append(destroyed.RenderToCubemap((Cubemap)null)).Append(' ').Append(destroyed.RenderToCubemap((RenderTexture)null, 63)).Append('\n');
        Camera camera = NewCamera("Cube", 0f);
        camera.transform.position = new Vector3(1f, 2f, -5f);
        camera.fieldOfView = 40f;
        var flat = new RenderTexture(16, 16, 0);
        var cube = new RenderTexture(16, 16, 16);
        cube.dimension = TextureDimension.Cube;
        var floats = new Cubemap(16, TextureFormat.RGBAFloat, false);
        var colours = new Cubemap(16, TextureFormat.ARGB32, false);
        sb.Append("flat ").Append(camera.RenderToCubemap(flat)).Append(" floats ").Append(camera.RenderToCubemap(floats)).Append('\n');
        camera.renderingPath = RenderingPath.DeferredShading;
        Matrix4x4 view = camera.worldToCameraMatrix;
        camera.worldToCameraMatrix = Matrix4x4.identity;
        sb.Append("mask 0 ").Append(camera.RenderToCubemap(colours, 0)).Append('\n');
        sb.Append("all faces ").Append(camera.RenderToCubemap(cube)).Append(' ').Append(camera.RenderToCubemap(colours, 5)).Append('\n');
        Matrix4x4 after = camera.worldToCameraMatrix;
        sb.Append("path ").Append((int)camera.renderingPath).Append(" fov ").Append(camera.fieldOfView.ToString(CultureInfo.InvariantCulture))
          .Append(" view ").Append(Floats(new[] { after.m03, after.m13, after.m23 }) == Floats(new[] { view.m03, view.m13, view.m23 }))
          .Append(" target ").Append(camera.targetTexture == null).Append('\n');
        QorvaEngine.Object.DestroyImmediate(camera.gameObject);
        QorvaEngine.Object.DestroyImmediate(flat);
        QorvaEngine.Object.DestroyImmediate(cube);
        QorvaEngine.Object.DestroyImmediate(floats);
        QorvaEngine.Object.DestroyImmediate(colours);
        return sb.ToString();
    }

    // A compute buffer: counts, whole-element uploads, release and the cleared handle.
    public static string ComputeBufferAnswers()
    {
        var sb = new StringBuilder();
        var buffer = new ComputeBuffer(3, 4);
        sb.Append("sizes ").Append(buffer.count).Append(' ').Append(buffer.stride).Append('\n');
        buffer.SetData(new byte[] { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 });
        buffer.GetData(new int[2]);
        ComputeBuffer.CopyCount(null, buffer, 0);
        buffer.Release();
        sb.Append("released ").Append(Outcome(() => { int n = buffer.count; })).Append(" | ").Append(Outcome(() => buffer.Release())).Append('\n');
        sb.Append("zero ").Append(Outcome(() => new ComputeBuffer(0, 4))).Append('\n');
        Shader.SetGlobalBuffer("_BindingBuffer", null);
        return sb.ToString();
    }

    static string OffsetRectText(Rect r)
    {
        return r.x.ToString(CultureInfo.InvariantCulture) + "," + r.y.ToString(CultureInfo.InvariantCulture) + "," +
               r.width.ToString(CultureInfo.InvariantCulture) + "," + r.height.ToString(CultureInfo.InvariantCulture);
    }

    // Rectangle offsets: grown and shrunk rectangles, wrapping sums, and the cleared handle.
    public static string RectOffsetAnswers()
    {
        var sb = new StringBuilder();
        var offset = new RectOffset(2, 3, 4, 5);
        sb.Append("add ").Append(OffsetRectText(offset.Add(new Rect(10f, 10f, 100f, 50f)))).Append(" remove ")
          .Append(OffsetRectText(offset.Remove(new Rect(10f, 10f, 100f, 50f)))).Append('\n');
        sb.Append("sums ").Append(offset.horizontal).Append(' ').Append(offset.vertical);
        offset.left = int.MaxValue;
        offset.right = 1;
        sb.Append(' ').Append(offset.horizontal).Append('\n');
        typeof(RectOffset).GetMethod("Cleanup", BindingFlags.NonPublic | BindingFlags.Instance).Invoke(offset, null);
        sb.Append("cleaned ").Append(Outcome(() => { int l = offset.left; })).Append(" | ")
          .Append(InnerOutcome(() => typeof(RectOffset).GetMethod("Cleanup", BindingFlags.NonPublic | BindingFlags.Instance).Invoke(offset, null))).Append('\n');
        return sb.ToString();
    }
}
