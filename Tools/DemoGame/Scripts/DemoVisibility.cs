using QorvaEngine;

// On the demo's cube in front of the camera: reports when culling finds the cube in a camera's view
// and when it leaves every view, (once) that a camera is about to render it, and the first time a
// camera has drawn its scene (OnRenderObject runs after every camera's objects are drawn).
public class DemoVisibility : MonoBehaviour
{
    bool reportedWillRender;
    bool m_RenderObjectReported;

    void OnBecameVisible()
    {
        Debug.Log("DemoVisibility: OnBecameVisible");
    }

    void OnBecameInvisible()
    {
        Debug.Log("DemoVisibility: OnBecameInvisible");
    }

    // Sent after each camera's culling for every visible renderer of this game object.
    void OnWillRenderObject()
    {
        if (reportedWillRender)
            return;
        reportedWillRender = true;
        Camera camera = Camera.current;
        Debug.Log("DemoVisibility: OnWillRenderObject for camera " + (camera != null ? camera.name : "none"));
    }

    void OnRenderObject()
    {
        if (m_RenderObjectReported)
            return;
        m_RenderObjectReported = true;
        Debug.Log("DemoVisibility: OnRenderObject");
    }
}
