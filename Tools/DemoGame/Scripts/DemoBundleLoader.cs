using System;
using System.Collections;
using QorvaEngine;
using QorvaEngine.SceneManagement;

// The bundle test game's loader: with "-bundleUrl <url>" (and "-bundleCrc <crc>") it loads the
// bundle from the cache or by downloading it, then the bundle's scene "BundleLevel" additively,
// waits until the scene's greeter has started and quits. With "-heroBundle <path>", "-heroShared
// <path>" (the bundle of the hero's material and texture, loaded first each time) and "-heroManifest
// <path>" it loads the prefab "Hero" at once, from the file's bytes and as requests, instantiates it
// each time, logs what it finds (and which of the shared bundle's objects a finished request has
// loaded before anything touched them, and the hero's behaviour asked for as another script type
// and as its own) and the manifest's answers; with "-checkerBundle <path>" and "-checkerManifest
// <path>" it loads the prefab of a bundle packed without the engine from the file's bytes,
// instantiates it and logs its position, and that bundle's manifest; and quits.
public class DemoBundleLoader : MonoBehaviour
{
    static string Argument(string[] args, string name)
    {
        int at = Array.IndexOf(args, name);
        return at >= 0 && at + 1 < args.Length ? args[at + 1] : null;
    }

    static void LogHero(string how, GameObject prefab)
    {
        if (prefab == null)
        {
            Debug.Log("DemoBundleLoader: " + how + " no hero");
            return;
        }
        GameObject hero = (GameObject)Instantiate(prefab);
        DemoBundleHero script = hero.GetComponent<DemoBundleHero>();
        Vector3 p = hero.transform.position;
        MeshFilter filter = hero.GetComponent<MeshFilter>();
        MeshRenderer renderer = hero.GetComponent<MeshRenderer>();
        Material material = renderer == null ? null : renderer.sharedMaterial;
        Texture texture = material == null ? null : material.mainTexture;
        Debug.Log("DemoBundleLoader: " + how + " " + prefab.name + " components " + hero.GetComponents<Component>().Length + " title " +
                  (script == null ? "none" : script.title) + " position " + p.x + " " + p.y + " " + p.z + " mesh " +
                  (filter == null || filter.sharedMesh == null ? "none" : filter.sharedMesh.name) + " material " +
                  (material == null ? "none" : material.name) + " texture " + (texture == null ? "none" : texture.name));
        Destroy(hero);
    }

    // The shared bundle's objects in memory, by name.
    static string LoadedShared()
    {
        var names = new System.Collections.Generic.List<string>();
        foreach (Material m in Resources.FindObjectsOfTypeAll<Material>())
            if (m.name.StartsWith("Hero"))
                names.Add(m.name);
        foreach (Texture2D t in Resources.FindObjectsOfTypeAll<Texture2D>())
            if (t.name.StartsWith("Hero"))
                names.Add(t.name);
        names.Sort(string.CompareOrdinal);
        return names.Count == 0 ? "none" : string.Join(",", names.ToArray());
    }

    static void Unload(AssetBundle bundle)
    {
        if (bundle != null)
            bundle.Unload(true);
    }

    IEnumerator Heroes(string path, string sharedPath, string manifestPath)
    {
        AssetBundle shared = AssetBundle.LoadFromFile(sharedPath);
        AssetBundle bundle = AssetBundle.LoadFromFile(path);
        LogHero("file", bundle == null ? null : bundle.LoadAsset<GameObject>("Hero"));
        Unload(bundle);
        Unload(shared);
        shared = AssetBundle.LoadFromFile(sharedPath);
        bundle = AssetBundle.LoadFromMemory(System.IO.File.ReadAllBytes(path));
        LogHero("bytes", bundle == null ? null : bundle.LoadAsset<GameObject>("hero.prefab"));
        Unload(bundle);
        Unload(shared);
        shared = AssetBundle.LoadFromFile(sharedPath);
        AssetBundleCreateRequest created = AssetBundle.LoadFromFileAsync(path);
        yield return created;
        bundle = created.assetBundle;
        if (bundle != null)
        {
            Debug.Log("DemoBundleLoader: before request shared " + LoadedShared());
            AssetBundleRequest request = bundle.LoadAssetAsync<GameObject>("Hero");
            yield return request;
            Debug.Log("DemoBundleLoader: request done " + request.isDone + " progress " + request.progress + " shared " + LoadedShared());
            LogHero("async", (GameObject)request.asset);
            // The hero's behaviour under its own name: a request of another script type loads it
            // but leaves it out; one of its own type gives it.
            AssetBundleRequest other = bundle.LoadAssetAsync<DemoBundleGreeter>("herotitle");
            AssetBundleRequest own = bundle.LoadAssetAsync<DemoBundleHero>("herotitle");
            yield return other;
            yield return own;
            DemoBundleHero title = (DemoBundleHero)own.asset;
            Debug.Log("DemoBundleLoader: other script " + (other.asset == null ? "null" : other.asset.name) + " " + other.allAssets.Length +
                      " own script " + (title == null ? "null" : title.title) + " " + own.allAssets.Length);
            bundle.Unload(true);
        }
        Unload(shared);
        // A finished request alone holds the shared material and texture (no script has touched
        // them since the bundle was loaded again, and no prefab refers to them): unloading the
        // unused assets leaves them.
        shared = AssetBundle.LoadFromFile(sharedPath);
        if (shared != null)
        {
            AssetBundleRequest held = shared.LoadAssetAsync<Material>("heromaterial");
            yield return held;
            yield return Resources.UnloadUnusedAssets();
            Debug.Log("DemoBundleLoader: after unloading unused assets request done " + held.isDone + " shared " + LoadedShared());
        }
        Unload(shared);
        AssetBundle manifestBundle = AssetBundle.LoadFromFile(manifestPath);
        AssetBundleManifest manifest = manifestBundle == null ? null : manifestBundle.LoadAsset<AssetBundleManifest>("AssetBundleManifest");
        if (manifest != null)
            Debug.Log("DemoBundleLoader: manifest " + string.Join(",", manifest.GetAllAssetBundles()) + " depends " +
                      string.Join(",", manifest.GetAllDependencies("herobundle")) + " hash " + manifest.GetAssetBundleHash("HeroBundle"));
        if (manifestBundle != null)
            manifestBundle.Unload(true);
        // The bundles another packer wrote: the prefab from the file's bytes, and their manifest.
        string[] args = Environment.GetCommandLineArgs();
        string checkerPath = Argument(args, "-checkerBundle");
        if (checkerPath != null)
        {
            AssetBundle checker = AssetBundle.LoadFromMemory(System.IO.File.ReadAllBytes(checkerPath));
            GameObject prefab = checker == null ? null : checker.LoadAsset<GameObject>("checker");
            if (prefab == null)
                Debug.Log("DemoBundleLoader: no checker");
            else
            {
                GameObject copy = (GameObject)Instantiate(prefab);
                Vector3 p = copy.transform.position;
                Debug.Log("DemoBundleLoader: checker " + prefab.name + " components " + copy.GetComponents<Component>().Length + " position " +
                          p.x + " " + p.y + " " + p.z);
                Destroy(copy);
            }
            Unload(checker);
            AssetBundle checkerManifestBundle = AssetBundle.LoadFromFile(Argument(args, "-checkerManifest"));
            AssetBundleManifest checkerManifest =
                checkerManifestBundle == null ? null : checkerManifestBundle.LoadAsset<AssetBundleManifest>("AssetBundleManifest");
            if (checkerManifest != null)
                Debug.Log("DemoBundleLoader: checker manifest " + string.Join(",", checkerManifest.GetAllAssetBundles()) + " hash " +
                          checkerManifest.GetAssetBundleHash("checker"));
            Unload(checkerManifestBundle);
        }
        Debug.Log("DemoBundleLoader: done");
        Application.Quit();
    }

    IEnumerator Start()
    {
        string[] args = Environment.GetCommandLineArgs();
        string heroPath = Argument(args, "-heroBundle");
        if (heroPath != null)
        {
            // Stepped here, in this one coroutine, so that the quit at its end leaves no coroutine
            // waiting for another.
            IEnumerator heroes = Heroes(heroPath, Argument(args, "-heroShared"), Argument(args, "-heroManifest"));
            while (heroes.MoveNext())
                yield return heroes.Current;
            yield break;
        }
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
