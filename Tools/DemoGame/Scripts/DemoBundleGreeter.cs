using QorvaEngine;

// The script inside the bundle test game's scene bundle: it logs once the scene is loaded.
public class DemoBundleGreeter : MonoBehaviour
{
    public static bool started;

    void Start()
    {
        Debug.Log("DemoBundleGreeter: hello from BundleLevel");
        started = true;
    }
}
