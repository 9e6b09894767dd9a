using System;
using System.Collections.Generic;
using System.Runtime.InteropServices;
using System.Threading;
using QorvaEngine;

// The roots the unused-asset collection must see, as games use them: a texture of its own colour
// held through each, read back after the collections and, by the next level's script
// (DemoBundleNext), after a single-mode load; and two lamps whose cookies only the lamps hold, one
// of the first scene and one kept across loads. DemoBundleLoader drives them.
public static class DemoAssetRootsGeneric<T>
{
    public static List<Texture2D> list;
}

public class DemoAssetRootsOuter<T>
{
    public static class Inner
    {
        public static Texture2D tex;
    }
}

public class DemoAssetRootsConfig
{
    public Texture2D icon;
}

public class DemoAssetRootsSingleton<T> where T : new()
{
    public static T instance;
}

public static class DemoAssetRoots
{
    public static readonly string[] kKinds = {"generic static", "nested generic static", "generic singleton", "thread static", "handle",
                                              "pinned handle", "domain data", "static closure", "dictionary", "thread local"};
    [ThreadStatic] static Texture2D s_PerThread;
    static GCHandle s_Handle;
    static GCHandle s_Pinned;
    static Func<Texture2D> s_Closure;
    static Dictionary<string, Texture2D> s_Dictionary;
    static Thread s_Thread;
    static Texture2D s_FromThread;
    static readonly ManualResetEvent s_Started = new ManualResetEvent(false);
    static readonly ManualResetEvent s_Release = new ManualResetEvent(false);

    // The lamps whose cookies only native references hold: one in the first scene, one kept across
    // loads (with a child below it); the texture count before the roots were made.
    public const string kLevelLamp = "Bundle Level Lamp";
    public const string kKeptLamp = "Bundle Kept Lamp";
    public const string kKeptChild = "Bundle Kept Lamp Child";
    const int kLevelCookie = 11;
    const int kKeptCookie = 12;
    public static int Baseline;

    public static Color32 ColourOf(int kind) { return new Color32((byte)(20 + kind * 20), (byte)(200 - kind * 15), (byte)(kind * 7), 255); }

    public static Texture2D Make(int kind)
    {
        var t = new Texture2D(4, 4, TextureFormat.RGBA32, false);
        var pixels = new Color32[16];
        for (int i = 0; i < pixels.Length; ++i)
            pixels[i] = ColourOf(kind);
        t.SetPixels32(pixels);
        t.Apply(false, false);
        t.name = "Root" + kind;
        return t;
    }

    static Func<Texture2D> Capture(Texture2D t) { return () => t; }

    // Holds one texture through each kind (the thread's in a local of the thread); `dropped` more
    // are made and held by nothing.
    public static void Hold(int dropped)
    {
        DemoAssetRootsGeneric<int>.list = new List<Texture2D> { Make(0) };
        DemoAssetRootsOuter<string>.Inner.tex = Make(1);
        DemoAssetRootsSingleton<DemoAssetRootsConfig>.instance = new DemoAssetRootsConfig { icon = Make(2) };
        s_PerThread = Make(3);
        s_Handle = GCHandle.Alloc(Make(4));
        s_Pinned = GCHandle.Alloc(Make(5), GCHandleType.Pinned);
        AppDomain.CurrentDomain.SetData("DemoAssetRoots", Make(6));
        s_Closure = Capture(Make(7));
        s_Dictionary = new Dictionary<string, Texture2D> { { "kept", Make(8) } };
        Texture2D forThread = Make(9);
        s_Started.Reset();
        s_Release.Reset();
        s_Thread = new Thread(() => Keep(forThread));
        s_Thread.Start();
        s_Started.WaitOne(60000);
        forThread = null;
        for (int i = 0; i < dropped; ++i)
            Make(100 + i);
    }

    // The thread's only reference is its local until it is released; then it hands it over.
    static void Keep(Texture2D handed)
    {
        Texture2D local = handed;
        handed = null;
        s_Started.Set();
        s_Release.WaitOne(60000);
        s_FromThread = local;
    }

    static Texture2D Held(int kind)
    {
        switch (kind)
        {
            case 0: return DemoAssetRootsGeneric<int>.list[0];
            case 1: return DemoAssetRootsOuter<string>.Inner.tex;
            case 2: return DemoAssetRootsSingleton<DemoAssetRootsConfig>.instance.icon;
            case 3: return s_PerThread;
            case 4: return (Texture2D)s_Handle.Target;
            case 5: return (Texture2D)s_Pinned.Target;
            case 6: return (Texture2D)AppDomain.CurrentDomain.GetData("DemoAssetRoots");
            case 7: return s_Closure();
            case 8: return s_Dictionary["kept"];
            default: return s_FromThread;
        }
    }

    // Each kind's texture alive with its own pixels ("kind ok" or "kind lost"); the thread hands its
    // local over first.
    public static string Check(bool endThread)
    {
        if (endThread)
        {
            s_Release.Set();
            s_Thread.Join(60000);
        }
        var parts = new List<string>();
        for (int kind = 0; kind < kKinds.Length; ++kind)
        {
            if (kind == 9 && !endThread)
                continue;
            Texture2D t = Held(kind);
            bool ok = t != null && t.GetPixels32()[5].Equals(ColourOf(kind));
            parts.Add(kKinds[kind] + (ok ? " ok" : " lost"));
        }
        return string.Join(", ", parts.ToArray());
    }

    // Textures made and held by nothing.
    public static void Drop(int count)
    {
        for (int i = 0; i < count; ++i)
            Make(200 + i);
    }

    static GameObject Lamp(string name, int cookie)
    {
        var lamp = new GameObject(name);
        Light light = lamp.AddComponent<Light>();
        light.type = LightType.Spot;  // a point light takes only cube cookies
        light.cookie = Make(cookie);
        return lamp;
    }

    // A lamp in the running scene and one kept across loads, each with a cookie no script holds;
    // the refusals and no-ops of keeping: a child's component (which stays anyway, below its kept
    // root), null, and an object already destroyed. Answers what each refused call threw.
    public static string MakeLamps()
    {
        Lamp(kLevelLamp, kLevelCookie);
        GameObject kept = Lamp(kKeptLamp, kKeptCookie);
        QorvaEngine.Object.DontDestroyOnLoad(kept);
        var child = new GameObject(kKeptChild);
        child.transform.SetParent(kept.transform, false);
        var gone = new GameObject("Bundle Gone Lamp");
        QorvaEngine.Object.DestroyImmediate(gone);
        var thrown = new List<string>();
        foreach (QorvaEngine.Object target in new QorvaEngine.Object[] {child.transform, null, gone})
        {
            try
            {
                QorvaEngine.Object.DontDestroyOnLoad(target);
                thrown.Add("none");
            }
            catch (Exception e)
            {
                thrown.Add(e.GetType().Name);
            }
        }
        return string.Join(" ", thrown.ToArray());
    }

    // "ok" when the named lamp's cookie has its own pixels, "lost" when the cookie is gone or
    // wrong, "no lamp" when the lamp is.
    public static string LampCookie(string name)
    {
        GameObject lamp = GameObject.Find(name);
        if (lamp == null)
            return "no lamp";
        Texture2D cookie = lamp.GetComponent<Light>().cookie as Texture2D;
        int kind = name == kKeptLamp ? kKeptCookie : kLevelCookie;
        return cookie != null && cookie.GetPixels32()[5].Equals(ColourOf(kind)) ? "ok" : "lost";
    }

    // The kept lamp goes too, with its child and its cookie.
    public static void DestroyKeptLamp()
    {
        GameObject lamp = GameObject.Find(kKeptLamp);
        if (lamp != null)
            QorvaEngine.Object.DestroyImmediate(lamp);
    }

    public static void Release()
    {
        DemoAssetRootsGeneric<int>.list = null;
        DemoAssetRootsOuter<string>.Inner.tex = null;
        DemoAssetRootsSingleton<DemoAssetRootsConfig>.instance = null;
        s_PerThread = null;
        s_Handle.Free();
        s_Pinned.Free();
        AppDomain.CurrentDomain.SetData("DemoAssetRoots", null);
        s_Closure = null;
        s_Dictionary = null;
        s_FromThread = null;
        s_Thread = null;
    }
}
