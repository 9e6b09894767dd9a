using QorvaEngine;

// On the demo's cube in front of the camera: reports when culling finds the cube in a camera's view
// and when it leaves every view.
public class DemoVisibility : MonoBehaviour
{
    void OnBecameVisible()
    {
        Debug.Log("DemoVisibility: OnBecameVisible");
    }

    void OnBecameInvisible()
    {
        Debug.Log("DemoVisibility: OnBecameInvisible");
    }
}
