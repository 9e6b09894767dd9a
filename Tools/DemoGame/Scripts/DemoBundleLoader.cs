using System;
using System.Collections;
using QorvaEngine;
using QorvaEngine.SceneManagement;

// The bundle test game's loader: with "-bundleUrl <url>" (and "-bundleCrc <crc>") it loads the
// bundle from the cache or by downloading it, then the bundle's scene "BundleLevel" additively,
// waits until the scene's greeter has started and quits.
public class DemoBundleLoader : MonoBehaviour
{
    IEnumerator Start()
    {
        string[] args = Environment.GetCommandLineArgs();
        int at = Array.IndexOf(args, "-bundleUrl");
        if (at < 0 || at + 1 >= args.Length)
        {
            Debug.Log("DemoBundleLoader: no -bundleUrl given");
            yield break;
        }
        uint crc = 0;
        int crcAt = Array.IndexOf(args, "-bundleCrc");
        if (crcAt >= 0 && crcAt + 1 < args.Length)
            crc = uint.Parse(args[crcAt + 1]);
        WWW www = WWW.LoadFromCacheOrDownload(args[at + 1], 1, crc);
        yield return www;
        QorvaEngine.Object bundle = www.assetBundle;
        bool failed = !string.IsNullOrEmpty(www.error);
        www.Dispose();  // the download's native side goes now, not with the runtime at exit
        if (bundle == null)
            Debug.Log("DemoBundleLoader: no bundle, error set " + failed);
        else
        {
            Debug.Log("DemoBundleLoader: bundle " + bundle.name);
            SceneManager.LoadScene("BundleLevel", LoadSceneMode.Additive);
        }
        // The scene's greeter says when the scene is in; a failed load leaves a few frames to run on.
        for (int frame = 0; frame < (bundle == null ? 5 : 100000) && !DemoBundleGreeter.started; ++frame)
            yield return null;
        Debug.Log("DemoBundleLoader: done");
        Application.Quit();
    }
}
