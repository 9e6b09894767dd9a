using QorvaEngine;

// The bundle test game's second scene, which the loader brings in single mode: once in, it reads
// back what the loader held through the load (the managed roots, and the cookie of the lamp kept
// across loads) and looks for what the load should have taken with the first scene.
public class DemoBundleNext : MonoBehaviour
{
    public static bool started;

    void Start()
    {
        Debug.Log("DemoBundleNext: after the single load left " + (Resources.FindObjectsOfTypeAll<Texture2D>().Length - DemoAssetRoots.Baseline) + " " +
                  DemoAssetRoots.Check(false) + ", kept lamp cookie " + DemoAssetRoots.LampCookie(DemoAssetRoots.kKeptLamp) + ", level lamp " +
                  (GameObject.Find(DemoAssetRoots.kLevelLamp) == null ? "gone" : "there") + ", kept lamp's child " +
                  (GameObject.Find(DemoAssetRoots.kKeptChild) == null ? "gone" : "there"));
        started = true;
    }
}
