using System;
using System.Collections;
using QorvaEngine;
using QorvaEngine.Networking;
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
// instantiates it and logs its position, and that bundle's manifest; and quits. With
// "-streamCycles <n>" (and the hero bundles) it streams as an open world does: it makes ten 4 MB
// textures and drops all but the one a static field and the one a field of this behaviour hold,
// loads the hero prefab, unloads both bundles keeping their objects, unloads the leftover texture
// and drops the rest, collects, and logs what is left of each; n such cycles, then the counts of
// objects, the engine's own allocated memory and the resident memory against the baseline once the two kept textures are let go; then
// the asset roots (DemoAssetRoots) through the collections and through a single-mode load of the
// next level ("level1"), across which it keeps itself.
// With "-failureProbe <damaged pack> <bundle URL> <wrong CRC>" it listens to the log through both
// callbacks and makes loads fail: empty and null byte arrays (at once and as requests), the
// damaged pack as a request, the bundle downloaded with the wrong CRC and its bundle read twice;
// it logs what each call gave and then every entry the callbacks heard, and quits. With
// "-failuresAtQuit" as well it starts more failing loads and downloads just before quitting, its
// callbacks still listening, so that workers log while the player shuts down.
public class DemoBundleLoader : MonoBehaviour
{
    const int kTextureSize = 1024;  // 4 MB of RGBA32 each
    static Texture2D s_KeptTexture;
    Texture2D m_KeptTexture;
    static Color32[] s_Pixels;
    static int s_FlaggedID;

    // The process's resident anonymous memory (its heaps, not the pages of the files it maps, which
    // the kernel reads in and drops as the machine's load asks).
    static long ResidentBytes()
    {
        foreach (string line in System.IO.File.ReadAllLines("/proc/self/status"))
            if (line.StartsWith("RssAnon:", StringComparison.Ordinal))
                return long.Parse(line.Substring(8).Trim().Split(' ')[0]) * 1024;
        return 0;
    }

    static int CountOf<T>() where T : QorvaEngine.Object
    {
        return Resources.FindObjectsOfTypeAll<T>().Length;
    }

    // The instance IDs of the textures loaded now.
    static int[] TextureIDs()
    {
        Texture2D[] textures = Resources.FindObjectsOfTypeAll<Texture2D>();
        var ids = new int[textures.Length];
        for (int i = 0; i < textures.Length; ++i)
            ids[i] = textures[i].GetInstanceID();
        return ids;
    }

    // The textures loaded now that were not among `before`, by name (" (Root3 Root9)"), or
    // nothing when there are none.
    static string NamesOfTexturesSince(int[] before)
    {
        var names = new System.Collections.Generic.List<string>();
        foreach (Texture2D t in Resources.FindObjectsOfTypeAll<Texture2D>())
            if (Array.IndexOf(before, t.GetInstanceID()) < 0)
                names.Add(t.name.Length == 0 ? "unnamed" : t.name);
        names.Sort(string.CompareOrdinal);
        return names.Count == 0 ? "" : " (" + string.Join(" ", names.ToArray()) + ")";
    }

    static bool IsLoaded(int instanceID)
    {
        foreach (QorvaEngine.Object o in Resources.FindObjectsOfTypeAll<QorvaEngine.Object>())
            if (o.GetInstanceID() == instanceID)
                return true;
        return false;
    }

    // Ten textures filled with pixels; a static field and this behaviour keep one each, a weak
    // handle that tracks resurrection (which keeps nothing) the third, to read it once its object
    // is gone; the fourth is flagged to be kept; the rest are dropped.
    System.Runtime.InteropServices.GCHandle MakeTextures()
    {
        if (s_Pixels == null)
        {
            s_Pixels = new Color32[kTextureSize * kTextureSize];
            for (int i = 0; i < s_Pixels.Length; ++i)
                s_Pixels[i] = new Color32((byte)i, (byte)(i >> 8), (byte)(i >> 16), 255);
        }
        Texture2D[] made = new Texture2D[10];
        for (int i = 0; i < made.Length; ++i)
        {
            made[i] = new Texture2D(kTextureSize, kTextureSize, TextureFormat.RGBA32, false);
            made[i].name = "Streamed" + i;
            made[i].SetPixels32(s_Pixels);
            made[i].Apply(false, false);
        }
        s_KeptTexture = made[0];
        m_KeptTexture = made[1];
        // Dropped, but flagged to stay through the collection.
        made[3].hideFlags = HideFlags.DontUnloadUnusedAsset;
        s_FlaggedID = made[3].GetInstanceID();
        return System.Runtime.InteropServices.GCHandle.Alloc(made[2], System.Runtime.InteropServices.GCHandleType.WeakTrackResurrection);
    }

    // Not in the coroutine: its locals (the array of every texture among them) would be the
    // coroutine's fields and so keep what they hold.
    static void DestroyFlagged()
    {
        foreach (Texture2D t in Resources.FindObjectsOfTypeAll<Texture2D>())
            if (t.GetInstanceID() == s_FlaggedID)
                DestroyImmediate(t);
    }

    // The hero prefab from its bundles, which are unloaded with their objects kept; the leftover
    // texture is unloaded as an asset. Answers the instance ids of the prefab, its mesh, material
    // and texture; the objects themselves are dropped on return.
    static int[] LoadAndLeaveHero(string heroPath, string sharedPath)
    {
        AssetBundle shared = AssetBundle.LoadFromFile(sharedPath);
        AssetBundle bundle = AssetBundle.LoadFromFile(heroPath);
        GameObject prefab = bundle == null ? null : bundle.LoadAsset<GameObject>("Hero");
        if (shared != null)
            shared.Unload(false);
        if (bundle != null)
            bundle.Unload(false);
        if (prefab == null)
            return null;
        Mesh mesh = prefab.GetComponent<MeshFilter>().sharedMesh;
        Material material = prefab.GetComponent<MeshRenderer>().sharedMaterial;
        Texture texture = material.mainTexture;
        int[] ids = {prefab.GetInstanceID(), mesh.GetInstanceID(), material.GetInstanceID(), texture.GetInstanceID()};
        Resources.UnloadAsset(texture);
        Debug.Log("DemoBundleLoader: leftover texture unloaded " + (texture == null) + " material still " + (material != null) + " " +
                  material.name);
        return ids;
    }

    IEnumerator Streaming(string heroPath, string sharedPath, int cycles)
    {
        int baseTextures = 0, baseObjects = 0;
        long baseResident = 0;
        long baseAllocated = 0;
        // One cycle first, so that the memory pools a cycle uses are in the baseline.
        for (int cycle = -1; cycle < cycles; ++cycle)
        {
            if (cycle == 0)
            {
                s_KeptTexture = null;
                m_KeptTexture = null;
                GC.Collect();
                yield return Resources.UnloadUnusedAssets();
                yield return Resources.UnloadUnusedAssets();
                yield return null;
                baseTextures = CountOf<Texture2D>();
                baseObjects = CountOf<QorvaEngine.Object>();
                baseResident = ResidentBytes();
                baseAllocated = Profiler.GetTotalAllocatedMemory();
                Debug.Log("DemoBundleLoader: stream baseline textures " + baseTextures + " objects " + baseObjects);
            }
            int texturesBefore = CountOf<Texture2D>();
            System.Runtime.InteropServices.GCHandle dropped = MakeTextures();
            int made = CountOf<Texture2D>() - texturesBefore;
            int[] hero = LoadAndLeaveHero(heroPath, sharedPath);
            bool heroBefore = hero != null && IsLoaded(hero[0]) && IsLoaded(hero[1]) && IsLoaded(hero[2]) && !IsLoaded(hero[3]);
            GC.Collect();
            yield return Resources.UnloadUnusedAssets();
            yield return Resources.UnloadUnusedAssets();
            bool flaggedKept = IsLoaded(s_FlaggedID);
            DestroyFlagged();
            Texture2D droppedTexture = (Texture2D)dropped.Target;
            dropped.Free();
            string touched = "none";
            try
            {
                touched = "width " + droppedTexture.width;
            }
            catch (Exception e)
            {
                touched = e.GetType().Name;
            }
            if (cycle == 0 || cycle == cycles - 1)
                Debug.Log("DemoBundleLoader: stream cycle " + cycle + " made " + made + " textures over baseline " +
                          (CountOf<Texture2D>() - baseTextures) + " static " + (s_KeptTexture != null ? s_KeptTexture.width.ToString() : "gone") +
                          " field " + (m_KeptTexture != null ? m_KeptTexture.width.ToString() : "gone") + " flagged " + flaggedKept + " dropped reads null " +
                          (droppedTexture == null) + " touched " + touched + " hero loaded " + heroBefore + " hero left " +
                          (hero == null ? "no hero" : (IsLoaded(hero[0]) ? "prefab " : "") + (IsLoaded(hero[1]) ? "mesh " : "") +
                                                          (IsLoaded(hero[2]) ? "material " : "") + (IsLoaded(hero[3]) ? "texture " : "") + "end"));
        }
        // The kept textures let go: every cycle's objects are gone and the memory is back.
        s_KeptTexture = null;
        m_KeptTexture = null;
        GC.Collect();
        yield return Resources.UnloadUnusedAssets();
        yield return Resources.UnloadUnusedAssets();
        yield return null;
        Debug.Log("DemoBundleLoader: stream after " + cycles + " cycles textures over baseline " + (CountOf<Texture2D>() - baseTextures) +
                  " objects over baseline " + (CountOf<QorvaEngine.Object>() - baseObjects));
        // A buffer of the engine's own loading work may outlive the frame its work ended in, by
        // more frames the more loaded the machine (up to 218 in forty address-sanitized runs, ten
        // at once): the memory counts as back once it is within a megabyte of the baseline in some
        // frame. The wait ends
        // with that, or after 60 s of real time against a buffer that never comes back (the least
        // seen is logged either way); a count of frames would be a bound that load shortens.
        long overAllocated = long.MaxValue, overResident = long.MaxValue;
        float waitStart = Time.realtimeSinceStartup;
        int waited = 0;
        for (; overAllocated >= 1024 * 1024; ++waited)
        {
            overAllocated = Math.Min(overAllocated, Profiler.GetTotalAllocatedMemory() - baseAllocated);
            overResident = Math.Min(overResident, ResidentBytes() - baseResident);
            if (overAllocated < 1024 * 1024 || Time.realtimeSinceStartup - waitStart > 60f)
                break;
            yield return null;
        }
        Debug.Log("DemoBundleLoader: stream engine KB over baseline " + overAllocated / 1024 + " of " + baseAllocated / 1024 +
                  " after " + waited + " frames");
        Debug.Log("DemoBundleLoader: stream resident KB over baseline " + overResident / 1024);
        // The roots games keep assets through, a coroutine's local (this one's) among them.
        int rootsBase = CountOf<Texture2D>();
        int[] rootsBaseIDs = TextureIDs();
        DemoAssetRoots.Hold(3);
        Texture2D local = DemoAssetRoots.Make(10);
        int rootsMade = CountOf<Texture2D>() - rootsBase;
        // The collector scans every thread's stack and registers conservatively: a stale copy of a
        // dropped texture's wrapper address (in a frame laid over the ones that used it) keeps it
        // through one collection. Up to three attempts for the three dropped to go, each on a
        // later frame with fresh stacks; each one that leaves more says what it left. (Fewer left
        // is no reason to try again: nothing held may go.)
        const int kCollectAttempts = 3;
        int rootsLeft = 0;
        for (int dropAttempt = 1;; ++dropAttempt)
        {
            GC.Collect();
            yield return Resources.UnloadUnusedAssets();
            yield return Resources.UnloadUnusedAssets();
            rootsLeft = CountOf<Texture2D>() - rootsBase;
            if (rootsLeft <= rootsMade - 3 || dropAttempt == kCollectAttempts)
                break;
            Debug.Log("DemoBundleLoader: roots drop attempt " + dropAttempt + " left " + rootsLeft + NamesOfTexturesSince(rootsBaseIDs));
            yield return null;
        }
        bool localOk = local != null && local.GetPixels32()[5].Equals(DemoAssetRoots.ColourOf(10));
        Debug.Log("DemoBundleLoader: roots made " + rootsMade + " left " + rootsLeft + " " + DemoAssetRoots.Check(false) +
                  ", coroutine local " + (localOk ? "ok" : "lost"));
        // The next level, loaded in single mode (which queues the collection): the loader and a lamp
        // are kept across it, a lamp of this scene is not; both lamps' cookies only the lamps hold.
        // A script of the next scene reads back what is held; the dropped and this scene's lamp go.
        DemoAssetRoots.Baseline = rootsBase;
        Debug.Log("DemoBundleLoader: keeping refused calls threw " + DemoAssetRoots.MakeLamps());
        DontDestroyOnLoad(gameObject);
        GC.Collect();
        yield return Resources.UnloadUnusedAssets();
        Debug.Log("DemoBundleLoader: lamps left " + (CountOf<Texture2D>() - rootsBase) + " level lamp cookie " +
                  DemoAssetRoots.LampCookie(DemoAssetRoots.kLevelLamp) + ", kept lamp cookie " + DemoAssetRoots.LampCookie(DemoAssetRoots.kKeptLamp));
        DemoAssetRoots.Drop(3);
        Debug.Log("DemoBundleLoader: before the single load " + (CountOf<Texture2D>() - rootsBase));
        SceneManager.LoadScene(1);
        for (int frame = 0; frame < 1000 && !DemoBundleNext.started; ++frame)
            yield return null;
        localOk = local != null && local.GetPixels32()[5].Equals(DemoAssetRoots.ColourOf(10));
        Debug.Log("DemoBundleLoader: after the single load next scene started " + DemoBundleNext.started + " active " + SceneManager.GetActiveScene().buildIndex +
                  ", coroutine local " + (localOk ? "ok" : "lost"));
        Debug.Log("DemoBundleLoader: roots after the thread " + DemoAssetRoots.Check(true));
        DemoAssetRoots.Release();
        DemoAssetRoots.DestroyKeptLamp();
        local = null;
        // Every texture made since the baseline goes, in one of three attempts with fresh stacks as
        // above; each one that leaves a texture says which.
        int releasedLeft = 0, attempt = 0;
        while (attempt < kCollectAttempts)
        {
            ++attempt;
            GC.Collect();
            yield return Resources.UnloadUnusedAssets();
            yield return Resources.UnloadUnusedAssets();
            releasedLeft = CountOf<Texture2D>() - rootsBase;
            if (releasedLeft == 0)
                break;
            Debug.Log("DemoBundleLoader: roots release attempt " + attempt + " left " + releasedLeft + NamesOfTexturesSince(rootsBaseIDs));
            yield return null;
        }
        Debug.Log("DemoBundleLoader: roots released left " + releasedLeft + NamesOfTexturesSince(rootsBaseIDs) + " after " + attempt + " attempts");
        Debug.Log("DemoBundleLoader: done");
        Application.Quit();
    }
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

    // The entries the log callbacks heard, in order, each with how often either callback heard it
    // and whether the threaded one ran on the main thread; the probe's own lines are left out.
    class HeardEntry
    {
        public string text;
        public LogType type;
        public int threaded, mainCallback;
        public bool onMain = true;
    }
    static readonly System.Collections.Generic.List<HeardEntry> s_Heard = new System.Collections.Generic.List<HeardEntry>();
    static int s_MainThreadID;

    static HeardEntry Entry(string text, LogType type)
    {
        foreach (HeardEntry e in s_Heard)
            if (e.text == text && e.type == type)
                return e;
        var entry = new HeardEntry { text = text, type = type };
        s_Heard.Add(entry);
        return entry;
    }

    static void HeardThreaded(string condition, string stackTrace, LogType type)
    {
        if (condition.StartsWith("DemoBundleLoader", StringComparison.Ordinal))
            return;
        bool onMain = System.Threading.Thread.CurrentThread.ManagedThreadId == s_MainThreadID;
        lock (s_Heard)
        {
            HeardEntry entry = Entry(condition.Trim(), type);
            ++entry.threaded;
            entry.onMain &= onMain;
        }
    }

    static void HeardOnMain(string condition, string stackTrace, LogType type)
    {
        if (condition.StartsWith("DemoBundleLoader", StringComparison.Ordinal))
            return;
        lock (s_Heard)
            ++Entry(condition.Trim(), type).mainCallback;
    }

    static int HeardCount()
    {
        lock (s_Heard)
        {
            int n = 0;
            foreach (HeardEntry e in s_Heard)
                n += e.threaded + e.mainCallback;
            return n;
        }
    }

    IEnumerator FailureProbe(string damagedPath, string url, uint wrongCrc)
    {
        s_MainThreadID = System.Threading.Thread.CurrentThread.ManagedThreadId;
        Application.logMessageReceivedThreaded += HeardThreaded;
        Application.logMessageReceived += HeardOnMain;

        AssetBundle empty = AssetBundle.LoadFromMemory(new byte[0]);
        Debug.Log("DemoBundleLoader: empty bytes gave null " + (empty == null));
        AssetBundleCreateRequest emptyRequest = AssetBundle.LoadFromMemoryAsync(new byte[0]);
        Debug.Log("DemoBundleLoader: empty bytes request made " + (emptyRequest != null));
        if (emptyRequest != null)
        {
            yield return emptyRequest;
            Debug.Log("DemoBundleLoader: empty bytes request done " + emptyRequest.isDone + " bundle null " + (emptyRequest.assetBundle == null));
        }
        Debug.Log("DemoBundleLoader: null bytes gave null " + (AssetBundle.LoadFromMemory(null) == null) + " request null " +
                  (AssetBundle.LoadFromMemoryAsync(null) == null));

        AssetBundleCreateRequest damaged = AssetBundle.LoadFromFileAsync(damagedPath);
        yield return damaged;
        Debug.Log("DemoBundleLoader: damaged pack request done " + damaged.isDone + " bundle null " + (damaged.assetBundle == null));

        var handler = new DownloadHandlerAssetBundle(url, wrongCrc);
        var download = new QorvaWebRequest(url, "GET", handler, null);
        yield return download.Send();
        int before = HeardCount();
        AssetBundle first = handler.assetBundle, second = handler.assetBundle;
        Debug.Log("DemoBundleLoader: wrong CRC download done " + download.isDone + " bundle null " + (first == null && second == null) +
                  " heard while reading it " + (HeardCount() - before));
        download.Dispose();
        // The operation Send returned holds its request until it is finalized; collected from
        // frames of their own, as the collector also scans the native stack conservatively.
        yield return null;
        Collect();
        yield return null;
        Collect();

        bool atQuit = Array.IndexOf(Environment.GetCommandLineArgs(), "-failuresAtQuit") >= 0;
        if (!atQuit)
        {
            Application.logMessageReceivedThreaded -= HeardThreaded;
            Application.logMessageReceived -= HeardOnMain;
        }
        lock (s_Heard)
            foreach (HeardEntry e in s_Heard)
                Debug.Log("DemoBundleLoader: heard '" + e.text + "' " + e.type + " threaded " + e.threaded + " main callback " + e.mainCallback +
                          " on " + (e.onMain ? "main" : "other"));
        if (atQuit)
        {
            // Failures whose workers log while the player quits, the callbacks still listening.
            for (int i = 0; i < 8; ++i)
                AssetBundle.LoadFromFileAsync(damagedPath);
            for (int i = 0; i < 2; ++i)
                new QorvaWebRequest(url, "GET", new DownloadHandlerAssetBundle(url, wrongCrc), null).Send();
        }
        Debug.Log("DemoBundleLoader: done");
        Application.Quit();
    }

    [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.NoInlining)]
    static void Collect()
    {
        GC.Collect();
        GC.WaitForPendingFinalizers();
    }

    IEnumerator Start()
    {
        string[] args = Environment.GetCommandLineArgs();
        int probeAt = Array.IndexOf(args, "-failureProbe");
        if (probeAt >= 0 && probeAt + 3 < args.Length)
        {
            IEnumerator probe = FailureProbe(args[probeAt + 1], args[probeAt + 2], uint.Parse(args[probeAt + 3]));
            while (probe.MoveNext())
                yield return probe.Current;
            yield break;
        }
        string heroPath = Argument(args, "-heroBundle");
        string streamCycles = Argument(args, "-streamCycles");
        if (heroPath != null && streamCycles != null)
        {
            IEnumerator streaming = Streaming(heroPath, Argument(args, "-heroShared"), int.Parse(streamCycles));
            while (streaming.MoveNext())
                yield return streaming.Current;
            yield break;
        }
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
