using QorvaEngine;

// The camera of a probe that draws its own picture over the demo's: orthographic, 5 m half height,
// near 1 and far 20, drawn after the demo's cameras (depth 100) over a black clear.
public static class DemoOverlayCamera
{
    public static Camera Make(string name, Vector3 position, Quaternion rotation)
    {
        var view = new GameObject(name);
        view.transform.position = position;
        view.transform.rotation = rotation;
        Camera camera = view.AddComponent<Camera>();
        camera.orthographic = true;
        camera.orthographicSize = 5f;
        camera.nearClipPlane = 1f;
        camera.farClipPlane = 20f;
        camera.clearFlags = CameraClearFlags.SolidColor;
        camera.backgroundColor = new Color(0f, 0f, 0f, 1f);
        camera.depth = 100f;
        return camera;
    }
}
