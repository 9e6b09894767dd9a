using System;
using System.Reflection;
using QorvaEngine;
using QorvaEngine.SceneManagement;

// A behaviour that needs a body and a box collider on its object.
[RequireComponent(typeof(Rigidbody), typeof(BoxCollider))]
public class DemoNeedsBody : MonoBehaviour
{
}

// At most one of these (or of a class derived from it) on an object.
[DisallowMultipleComponent]
public class DemoOnlyOne : MonoBehaviour
{
}

public class DemoOnlyOneToo : DemoOnlyOne
{
}

// Logs the OnMouse* messages it gets (OnMouseOver and OnMouseDrag once each time they start).
public class DemoMouseTarget : MonoBehaviour
{
    int overs;
    int drags;

    void OnMouseEnter() { Debug.Log("DemoMouseTarget: enter"); }
    void OnMouseOver() { if (overs++ == 0) Debug.Log("DemoMouseTarget: over"); }
    void OnMouseExit() { Debug.Log("DemoMouseTarget: exit after " + overs + " frames over"); overs = 0; }
    void OnMouseDown() { Debug.Log("DemoMouseTarget: down"); drags = 0; }
    void OnMouseDrag() { if (drags++ == 0) Debug.Log("DemoMouseTarget: drag"); }
    void OnMouseUp() { Debug.Log("DemoMouseTarget: up"); }
    void OnMouseUpAsButton() { Debug.Log("DemoMouseTarget: up as button"); }
}

// The script events test game's script (DemoScriptEvents.h). In the first scene ("Events") it
// checks the component attributes and its stack trace, makes the mouse target and, on its fourth
// frame, loads the second scene (not with "-stay-in-first-scene"); in the second ("Panel") it says
// it started. With "-mouse-search-allocations" it runs the player's per-frame search for the object
// under the mouse a thousand times on its second frame and logs what the search allocated.
public class DemoScriptEvents : MonoBehaviour
{
    static bool s_Listening;
    int frame;

    static string Name(Scene scene) { return scene.IsValid() ? scene.name : "(none)"; }

    void Awake()
    {
        if (!s_Listening)
        {
            s_Listening = true;
            SceneManager.sceneLoaded += (scene, mode) =>
                Debug.Log("DemoScriptEvents: loaded " + Name(scene) + " mode " + (int)mode + " active " + Name(SceneManager.GetActiveScene()));
            SceneManager.sceneUnloaded += scene => Debug.Log("DemoScriptEvents: unloaded " + Name(scene));
            SceneManager.activeSceneChanged += (from, to) => Debug.Log("DemoScriptEvents: active " + Name(from) + " -> " + Name(to));
            RectTransform.reapplyDrivenProperties += driven => Debug.Log("DemoScriptEvents: reapply " + (driven != null ? driven.name : "null"));
        }
        Debug.Log("DemoScriptEvents: awake " + name);
    }

    void Start()
    {
        Debug.Log("DemoScriptEvents: start " + name);
        if (name != "Events")
            return;
        transform.position = new Vector3(0f, -50f, 0f);

        DemoNeedsBody needs = gameObject.AddComponent<DemoNeedsBody>();
        Rigidbody body = GetComponent<Rigidbody>();
        Debug.Log("DemoScriptEvents: requires behaviour " + (needs != null) + " body " + (body != null) + " collider " + (GetComponent<BoxCollider>() != null));
        if (body != null)
        {
            body.useGravity = false;
            Destroy(body);
        }

        DemoOnlyOne first = gameObject.AddComponent<DemoOnlyOne>();
        DemoOnlyOne second = gameObject.AddComponent<DemoOnlyOne>();
        DemoOnlyOneToo derived = gameObject.AddComponent<DemoOnlyOneToo>();
        Debug.Log("DemoScriptEvents: single first " + (first != null) + " second " + (second != null) + " derived " + (derived != null));

        string trace = StackTraceUtility.ExtractStackTrace();
        Debug.Log("DemoScriptEvents: trace " + (trace.StartsWith("DemoScriptEvents:Start") ? "starts at Start" : trace.Replace('\n', '|')));

        GameObject eye = new GameObject("Eye");
        Camera view = eye.AddComponent<Camera>();
        view.backgroundColor = new Color(0f, 0f, 0f, 1f);
        GameObject box = new GameObject("Box");
        box.transform.position = new Vector3(0f, 0f, 5f);
        box.AddComponent<BoxCollider>().size = new Vector3(2f, 2f, 2f);
        box.AddComponent<DemoMouseTarget>();
        Debug.Log("DemoScriptEvents: mouse target ready");
    }

    // The search the player runs once a frame (a mouse target exists, so it looks for the object
    // under the mouse), called through a delegate made once: the calls themselves allocate nothing.
    static void LogMouseSearchAllocations()
    {
        Type type = typeof(MonoBehaviour).Assembly.GetType("QorvaEngine.SendMouseEvents");
        MethodInfo method = type != null ? type.GetMethod("DoSendMouseEvents", BindingFlags.Static | BindingFlags.NonPublic) : null;
        if (method == null)
        {
            Debug.Log("DemoScriptEvents: no mouse search found");
            return;
        }
        Action<int> search = (Action<int>)Delegate.CreateDelegate(typeof(Action<int>), method);
        search(0);
        long before = GC.GetAllocatedBytesForCurrentThread();
        for (int i = 0; i < 1000; ++i)
            search(0);
        long allocated = GC.GetAllocatedBytesForCurrentThread() - before;
        Debug.Log("DemoScriptEvents: mouse search over " + Camera.allCamerasCount + " cameras allocated " + allocated + " bytes in 1000 frames");
    }

    void Update()
    {
        if (name != "Events")
            return;
        ++frame;
        if (Input.GetMouseButtonUp(0))
            Debug.Log("DemoScriptEvents: button released");
        if (frame == 1)
            Debug.Log("DemoScriptEvents: body kept " + (GetComponent<Rigidbody>() != null));
        if (frame == 2 && Array.IndexOf(Environment.GetCommandLineArgs(), "-mouse-search-allocations") >= 0)
            LogMouseSearchAllocations();
        if (frame == 4 && Array.IndexOf(Environment.GetCommandLineArgs(), "-stay-in-first-scene") < 0)
            SceneManager.LoadScene(1);
    }
}
