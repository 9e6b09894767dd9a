using QorvaEngine;

// On the demo's cube in front of the camera: reports when culling finds the cube in a camera's view
// and when it leaves every view, and (once) that a camera is about to render it.
public class DemoVisibility : MonoBehaviour
{
    bool reportedWillRender;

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
}
