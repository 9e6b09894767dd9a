using System.Text;
using QorvaEngine;
using QorvaEngine.Rendering;
using Object = QorvaEngine.Object;

// Queued mesh draws (drawn by the cameras of the frame) and command-buffer renderer draws, one
// step per call so that the test can count the device's draws between the steps.
public static partial class BindingChecks
{
    static Camera s_QueuedCamera, s_OtherCamera;
    static Material s_QueuedMaterial;
    static Mesh s_QueuedMesh;

    static Camera QueuedDrawCamera(string name)
    {
        var go = new GameObject(name);
        go.transform.position = new Vector3(0f, 0f, -5f);
        Camera camera = go.AddComponent<Camera>();
        camera.orthographic = true;
        camera.orthographicSize = 2f;
        camera.cullingMask = 1;  // layer 0 only
        camera.enabled = false;  // rendered by the steps alone
        return camera;
    }

    public static string QueuedDrawStep(string step)
    {
        switch (step)
        {
        case "setup":
            s_QueuedCamera = QueuedDrawCamera("QueuedA");
            s_OtherCamera = QueuedDrawCamera("QueuedB");
            s_QueuedMaterial = new Material(Shader.Find("Test/Binding"));
            s_QueuedMesh = OneTriangle();
            break;
        case "render":
            break;
        case "own":
            Graphics.DrawMesh(s_QueuedMesh, Vector3.zero, Quaternion.identity, s_QueuedMaterial, 0, s_QueuedCamera);
            break;
        case "other":
            Graphics.DrawMesh(s_QueuedMesh, Translation(0f, 0f, 0f), s_QueuedMaterial, 0, s_OtherCamera);
            break;
        case "every":
            Graphics.DrawMesh(s_QueuedMesh, Translation(0f, 0f, 0f), s_QueuedMaterial, 0);
            break;
        case "layer 40, sub-mesh 7":
            Graphics.DrawMesh(s_QueuedMesh, Translation(0f, 0f, 0f), s_QueuedMaterial, 40, s_QueuedCamera, 7);
            break;
        case "layer 3":
            Graphics.DrawMesh(s_QueuedMesh, Translation(0f, 0f, 0f), s_QueuedMaterial, 3, s_QueuedCamera);
            break;
        case "outside":
            Graphics.DrawMesh(s_QueuedMesh, Translation(50f, 0f, 0f), s_QueuedMaterial, 0, s_QueuedCamera);
            break;
        case "destroyed":
        {
            Mesh gone = OneTriangle();
            Graphics.DrawMesh(gone, Translation(0f, 0f, 0f), s_QueuedMaterial, 0, s_QueuedCamera);
            Object.DestroyImmediate(gone);
            break;
        }
        case "block":
        {
            var block = new MaterialPropertyBlock();
            block.SetFloat(Shader.PropertyToID("_BindingFloat"), 7f);
            Graphics.DrawMesh(s_QueuedMesh, Translation(0f, 0f, 0f), s_QueuedMaterial, 0, s_QueuedCamera, 0, block);
            break;
        }
        case "teardown":
            Object.DestroyImmediate(s_QueuedCamera.gameObject);
            Object.DestroyImmediate(s_OtherCamera.gameObject);
            Object.DestroyImmediate(s_QueuedMaterial);
            Object.DestroyImmediate(s_QueuedMesh);
            return "done";
        default:
            return "unknown step " + step;
        }
        if (step != "setup")
            s_QueuedCamera.Render();
        return "rendered";
    }

    // A command buffer draws a mesh renderer placed at (2, 3, 4): with every pass, with pass 1, with
    // a pass the shader lacks (logged), and without a material (nothing).
    public static string DrawRendererAnswers(string shaderName)
    {
        var material = new Material(Shader.Find(shaderName));
        Mesh mesh = OneTriangle();
        var go = new GameObject("DrawnByBuffer");
        go.transform.position = new Vector3(2f, 3f, 4f);
        go.AddComponent<MeshFilter>().sharedMesh = mesh;
        MeshRenderer renderer = go.AddComponent<MeshRenderer>();
        var cb = new CommandBuffer();
        cb.DrawRenderer(renderer, material);
        cb.DrawRenderer(renderer, material, 0, 1);
        cb.DrawRenderer(renderer, material, 0, 5);
        cb.DrawRenderer(renderer, null);
        Graphics.ExecuteCommandBuffer(cb);
        cb.Release();
        Object.DestroyImmediate(go);
        Object.DestroyImmediate(mesh);
        Object.DestroyImmediate(material);
        return "executed";
    }
}

// Graphics.DrawTexture in pixels: whole and nine-sliced with a given material (every pass draws
// the geometry), and a missing texture (logged by the drawing).
public static partial class BindingChecks
{
    public static string DrawTextureAnswers(string shaderName)
    {
        var material = new Material(Shader.Find(shaderName));
        var texture = new Texture2D(4, 4);
        GL.PushMatrix();
        GL.LoadPixelMatrix(0f, 8f, 0f, 8f);
        Graphics.DrawTexture(new Rect(0f, 0f, 4f, 8f), texture, material);
        Graphics.DrawTexture(new Rect(0f, 0f, 4f, 8f), texture, 1, 1, 1, 1, material);
        Graphics.DrawTexture(new Rect(0f, 0f, 4f, 8f), null, material);
        GL.PopMatrix();
        Object.DestroyImmediate(texture);
        Object.DestroyImmediate(material);
        return "drawn";
    }
}
