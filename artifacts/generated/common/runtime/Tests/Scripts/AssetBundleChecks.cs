using System;
using System.Text;
using QorvaEngine;
using Object = QorvaEngine.Object;

// The asset-bundle calls as scripts make them, over bundles the hosted tests write. Each check
// answers one line per case; the requests' checks keep their requests between calls while the
// test runs the preload manager.
public static class AssetBundleChecks
{
    static string Name(Object o) { return o == null ? "null" : o.name; }

    static string Raised(Action action)
    {
        try
        {
            action();
            return "returned";
        }
        catch (Exception e)
        {
            return e.GetType().Name + ":" + e.Message;
        }
    }

    static string Names(Object[] objects)
    {
        if (objects == null)
            return "null";
        var parts = new string[objects.Length];
        for (int i = 0; i < objects.Length; i++)
            parts[i] = Name(objects[i]);
        return objects.Length + " " + string.Join(",", parts);
    }

    public static string Calls(string path)
    {
        var sb = new StringBuilder();
        AssetBundle bundle = AssetBundle.LoadFromFile(path);
        sb.Append("load ").Append(bundle != null).Append(' ').Append(bundle.isStreamedSceneAssetBundle).Append('\n');
        sb.Append("contains ").Append(bundle.Contains("assets/alpha.txt")).Append(' ').Append(bundle.Contains("Alpha")).Append(' ')
          .Append(bundle.Contains("missing")).Append('\n');
        TextAsset alpha = bundle.LoadAsset<TextAsset>("alpha");
        sb.Append("asset ").Append(alpha == null ? "null" : alpha.text).Append(' ').Append(Name(bundle.LoadAsset("alpha", typeof(GameObject))))
          .Append(' ').Append(Name(bundle.LoadAsset("alpha", (Type)null))).Append(' ').Append(Name(bundle.LoadAsset("missing"))).Append('\n');
        sb.Append("same ").Append(ReferenceEquals(alpha, bundle.LoadAsset("assets/alpha.txt", typeof(Object)))).Append('\n');
        sb.Append("all ").Append(Names(bundle.LoadAllAssets())).Append('\n');
        sb.Append("texts ").Append(Names(bundle.LoadAllAssets<TextAsset>())).Append('\n');
        sb.Append("sub ").Append(Names(bundle.LoadAssetWithSubAssets("hero", typeof(Object)))).Append(' ')
          .Append(Names(bundle.LoadAssetWithSubAssets("hero", typeof(TextAsset)))).Append('\n');
        sb.Append("names ").Append(string.Join(",", bundle.GetAllAssetNames())).Append(" scenes ").Append(bundle.GetAllScenePaths().Length)
          .Append('\n');
        sb.Append("main ").Append(Name(bundle.mainAsset)).Append('\n');
        sb.Append("old ").Append(bundle.Load("alpha", typeof(Object)) == null).Append(' ').Append(bundle.LoadAsync("alpha", typeof(Object)) == null)
          .Append(' ').Append(bundle.LoadAll(typeof(Object)) == null).Append('\n');
        // A resident asset's request is done at once, with the same object.
        AssetBundleRequest resident = bundle.LoadAssetAsync<TextAsset>("alpha");
        sb.Append("resident ").Append(resident.isDone).Append(' ').Append(ReferenceEquals(resident.asset, alpha)).Append(' ')
          .Append(resident.progress).Append('\n');
        AssetBundleRequest none = bundle.LoadAssetAsync("missing", typeof(Object));
        sb.Append("none ").Append(none.isDone).Append(' ').Append(Name(none.asset)).Append(' ').Append(none.allAssets.Length).Append('\n');
        bundle.Unload(true);
        return sb.ToString();
    }

    static AssetBundle s_Bundle;
    static AssetBundleRequest s_Early;
    static AssetBundleRequest s_Late;
    static AssetBundleRequest s_All;
    static AssetBundleCreateRequest s_Create;

    // Starts requests of assets that are not in memory: one read at once, two left to the preload thread.
    public static string StartRequests(string path)
    {
        var sb = new StringBuilder();
        s_Bundle = AssetBundle.LoadFromFile(path);
        s_Early = s_Bundle.LoadAssetAsync<TextAsset>("beta");
        s_Late = s_Bundle.LoadAssetAsync("alpha", typeof(TextAsset));
        s_All = s_Bundle.LoadAllAssetsAsync<Object>();
        sb.Append("queued ").Append(s_Early.isDone).Append(' ').Append(s_Late.isDone).Append(' ').Append(s_All.isDone).Append('\n');
        // Read before done: loaded on the spot, the object the finished request gives.
        TextAsset early = (TextAsset)s_Early.asset;
        sb.Append("early ").Append(early == null ? "null" : early.text).Append('\n');
        s_Create = AssetBundle.LoadFromFileAsync(path + ".second");
        return sb.ToString();
    }

    public static bool RequestsDone() { return s_Early.isDone && s_Late.isDone && s_All.isDone && s_Create.isDone; }

    public static string FinishRequests(string unused)
    {
        var sb = new StringBuilder();
        sb.Append("done ").Append(Name(s_Early.asset)).Append(' ').Append(ReferenceEquals(s_Early.asset, s_Bundle.LoadAsset("beta")))
          .Append(' ').Append(Name(s_Late.asset)).Append(' ').Append(s_Late.progress).Append('\n');
        sb.Append("allassets ").Append(Names(s_All.allAssets)).Append('\n');
        AssetBundle second = s_Create.assetBundle;
        sb.Append("created ").Append(second != null).Append(' ').Append(second == null ? "" : string.Join(",", second.GetAllAssetNames())).Append('\n');
        if (second != null)
            second.Unload(true);
        s_Bundle.Unload(true);
        s_Early = s_Late = s_All = null;
        s_Create = null;
        return sb.ToString();
    }

    public static string Unloads(string path)
    {
        var sb = new StringBuilder();
        try
        {
        AssetBundle bundle = AssetBundle.LoadFromFile(path);
        TextAsset kept = bundle.LoadAsset<TextAsset>("alpha");
        bundle.Unload(false);
        sb.Append("kept ").Append(kept != null).Append(' ').Append(kept == null ? "" : kept.text).Append(' ').Append(bundle == null).Append('\n');
        sb.Append("again ").Append(Raised(() => bundle.Unload(false))).Append('\n');
        AssetBundle second = AssetBundle.LoadFromMemory(System.IO.File.ReadAllBytes(path));
        TextAsset destroyed = second.LoadAsset<TextAsset>("alpha");
        sb.Append("fresh ").Append(!ReferenceEquals(destroyed, kept)).Append('\n');
        second.Unload(true);
        sb.Append("destroyed ").Append(destroyed == null).Append(' ').Append(kept != null).Append('\n');
        sb.Append("memory ").Append(AssetBundle.LoadFromMemory(null) == null).Append(' ').Append(AssetBundle.LoadFromMemoryAsync(null) == null)
          .Append('\n');
        var request = (AssetBundleRequest)System.Runtime.Serialization.FormatterServices.GetUninitializedObject(typeof(AssetBundleRequest));
        var create = (AssetBundleCreateRequest)System.Runtime.Serialization.FormatterServices.GetUninitializedObject(typeof(AssetBundleCreateRequest));
        sb.Append("getref ").Append(Raised(() => { var a = request.asset; })).Append(' ').Append(Raised(() => { var a = request.allAssets; }))
          .Append(' ').Append(Raised(() => { var a = create.assetBundle; })).Append('\n');
        }
        catch (Exception e)
        {
            sb.Append("threw ").Append(e).Append('\n');
        }
        return sb.ToString();
    }

    public static string Scenes(string path)
    {
        var sb = new StringBuilder();
        AssetBundle bundle = AssetBundle.LoadFromFile(path);
        sb.Append("scene ").Append(bundle.isStreamedSceneAssetBundle).Append(' ').Append(string.Join(",", bundle.GetAllScenePaths()))
          .Append(' ').Append(bundle.GetAllAssetNames().Length).Append('\n');
        sb.Append("refused ").Append(Raised(() => bundle.LoadAsset("level"))).Append('\n');
        sb.Append("refused ").Append(Raised(() => bundle.LoadAssetAsync("level"))).Append('\n');
        sb.Append("refused ").Append(Raised(() => bundle.LoadAllAssets())).Append('\n');
        sb.Append("refused ").Append(Raised(() => bundle.LoadAllAssetsAsync())).Append('\n');
        bundle.Unload(true);
        return sb.ToString();
    }

    public static string Manifest(string path)
    {
        var sb = new StringBuilder();
        try
        {
        AssetBundle bundle = AssetBundle.LoadFromFile(path);
        AssetBundleManifest manifest = bundle.LoadAsset<AssetBundleManifest>("AssetBundleManifest");
        sb.Append("bundles ").Append(string.Join(",", manifest.GetAllAssetBundles())).Append('\n');
        sb.Append("variants ").Append(string.Join(",", manifest.GetAllAssetBundlesWithVariant())).Append('\n');
        sb.Append("direct ").Append(string.Join(",", manifest.GetDirectDependencies("Hero"))).Append('\n');
        sb.Append("alldeps ").Append(string.Join(",", manifest.GetAllDependencies("hero"))).Append('\n');
        sb.Append("hash ").Append(manifest.GetAssetBundleHash("hero").ToString()).Append(' ').Append(manifest.GetAssetBundleHash("none").ToString())
          .Append('\n');
        bundle.Unload(true);
        }
        catch (Exception e)
        {
            sb.Append("threw ").Append(e).Append('\n');
        }
        return sb.ToString();
    }
}
