using System;
using System.Collections;
using System.Text;
using QorvaEngine;

// The trace the hosted tests read: "Class:Event" entries separated by spaces.
public static class Trace
{
    static StringBuilder text = new StringBuilder();

    public static void Add(object who, string what)
    {
        if (text.Length > 0)
            text.Append(' ');
        text.Append(who is string ? (string)who : who.GetType().Name).Append(':').Append(what);
    }

    public static void Mark(string marker)
    {
        if (text.Length > 0)
            text.Append(' ');
        text.Append('[').Append(marker).Append(']');
    }

    public static string Take()
    {
        string s = text.ToString();
        text.Length = 0;
        return s;
    }
}

// Records every lifecycle call.
public class Recorder : MonoBehaviour
{
    protected virtual void Awake() { Trace.Add(this, "Awake"); }
    protected virtual void OnEnable() { Trace.Add(this, "OnEnable"); }
    protected virtual void Start() { Trace.Add(this, "Start"); }
    protected virtual void Update() { Trace.Add(this, "Update"); }
    protected virtual void FixedUpdate() { Trace.Add(this, "FixedUpdate"); }
    protected virtual void LateUpdate() { Trace.Add(this, "LateUpdate"); }
    protected virtual void OnDisable() { Trace.Add(this, "OnDisable"); }
    protected virtual void OnDestroy() { Trace.Add(this, "OnDestroy"); }
}

public class SecondRecorder : Recorder {}

// A second copy of this assembly, loaded from its file's bytes as a game reloading a mod does.
public static class AssemblyCopies
{
    public static Type LoadRecorderCopy(string path)
    {
        return System.Reflection.Assembly.Load(System.IO.File.ReadAllBytes(path)).GetType("Recorder");
    }

    // GenericScript<int> of this assembly, and of a second copy loaded from the file's bytes.
    public static Type ClosedGenericScript() { return typeof(GenericScript<>).MakeGenericType(typeof(int)); }

    public static Type ClosedGenericScriptOfCopy(string path)
    {
        return System.Reflection.Assembly.Load(System.IO.File.ReadAllBytes(path)).GetType("GenericScript`1").MakeGenericType(typeof(int));
    }
}

public class ThrowingAwake : Recorder
{
    protected override void Awake()
    {
        Trace.Add(this, "Awake");
        throw new InvalidOperationException("awake failed");
    }
}

// Disables itself in its second Update.
public class SelfDisabler : Recorder
{
    int updates;
    protected override void Update()
    {
        base.Update();
        if (++updates == 2)
            enabled = false;
    }
}

// Destroys itself in its first Update.
public class SelfDestroyer : Recorder
{
    protected override void Update()
    {
        base.Update();
        Destroy(this);
    }
}

// Starts disabled; Enabler turns it on during an Update.
public class Sleeper : Recorder
{
    public static Sleeper instance;
    protected override void Awake()
    {
        base.Awake();
        instance = this;
    }
}

public class Enabler : MonoBehaviour
{
    void Update()
    {
        if (Sleeper.instance != null && !Sleeper.instance.enabled)
        {
            Trace.Add(this, "EnableSleeper");
            Sleeper.instance.enabled = true;
        }
    }
}

// Only Start: reaches its Start through the scheduled delayed call.
public class StartOnly : MonoBehaviour
{
    void Start() { Trace.Add(this, "Start"); }
}

// Throws in Update each frame; later frames still call it.
public class ThrowingUpdate : MonoBehaviour
{
    void Update()
    {
        Trace.Add(this, "Update");
        throw new ArgumentException("update failed");
    }
}

// Signature problems the script cache reports once per class.
public class BadSignatures : MonoBehaviour
{
    IEnumerator Update() { yield return null; }
    void LateUpdate(int x) {}
    IEnumerator Start() { Trace.Add(this, "Start1"); yield return null; Trace.Add(this, "Start2"); }
    void OnApplicationQuit(int x) {}
    void OnLevelWasLoaded(int level) { Trace.Add(this, "Level" + level); }
    void OnApplicationPause(bool paused) { Trace.Add(this, "Pause" + paused); }
}

public class BaseWithUpdate : MonoBehaviour
{
    public void Update() { Trace.Add("Base", "Update"); }
}

public class DerivedWithStaticUpdate : BaseWithUpdate
{
    public static new void Update() { Trace.Add("Derived", "StaticUpdate"); }
}

public class DerivedWithOwnUpdate : BaseWithUpdate
{
    public new void Update() { Trace.Add("Derived", "Update"); }
}

public abstract class AbstractScript : MonoBehaviour {}
public class GenericScript<T> : MonoBehaviour {}
public class NotAScript {}

// Coroutines of every yield kind; each records its steps.
public class CoroutineRunner : MonoBehaviour
{
    public static string which = "";

    void Start()
    {
        if (which == "null") StartCoroutine(YieldNull());
        if (which == "number") StartCoroutine(YieldNumber());
        if (which == "seconds") StartCoroutine(YieldSeconds());
        if (which == "endofframe") StartCoroutine(YieldEndOfFrame());
        if (which == "fixed") StartCoroutine(YieldFixed());
        if (which == "nested") StartCoroutine(Outer());
        if (which == "nestedinstant") StartCoroutine(OuterInstant());
        if (which == "never") { Coroutine c = StartCoroutine(NeverYields()); Trace.Add("Start", c == null ? "null" : "coroutine"); }
        if (which == "byname") StartCoroutine("Named", 7);
        if (which == "throwing") StartCoroutine(Throwing());
        if (which == "waitcoroutine") StartCoroutine(WaitForOther());
        if (which == "stopbyname") { StartCoroutine("Named", 1); StopCoroutine("Named"); }
        if (which == "forever") StartCoroutine(Forever());
    }

    IEnumerator YieldNull() { Trace.Add("co", "a"); yield return null; Trace.Add("co", "b"); yield return null; Trace.Add("co", "c"); }
    IEnumerator YieldNumber() { Trace.Add("co", "a"); yield return 5; Trace.Add("co", "b"); }
    IEnumerator YieldSeconds() { Trace.Add("co", "a"); yield return new WaitForSeconds(1.0f); Trace.Add("co", "b"); }
    IEnumerator YieldEndOfFrame() { Trace.Add("co", "a"); yield return new WaitForEndOfFrame(); Trace.Add("co", "b"); }
    IEnumerator YieldFixed() { Trace.Add("co", "a"); yield return new WaitForFixedUpdate(); Trace.Add("co", "b"); }
    IEnumerator Outer() { Trace.Add("outer", "a"); yield return Inner(); Trace.Add("outer", "b"); }
    IEnumerator Inner() { Trace.Add("inner", "a"); yield return null; Trace.Add("inner", "b"); yield return null; Trace.Add("inner", "c"); }
    IEnumerator OuterInstant() { Trace.Add("outer", "a"); yield return Instant(); Trace.Add("outer", "b"); }
    IEnumerator Instant() { Trace.Add("inner", "a"); yield break; }
    IEnumerator NeverYields() { Trace.Add("co", "ran"); yield break; }
    IEnumerator Named(int value) { Trace.Add("named", "v" + value); yield return null; Trace.Add("named", "end"); }
    IEnumerator Throwing() { Trace.Add("co", "a"); yield return null; throw new InvalidOperationException("step failed"); }
    IEnumerator WaitForOther()
    {
        Coroutine other = StartCoroutine(YieldNull());
        Trace.Add("waiter", "a");
        yield return other;
        Trace.Add("waiter", "b");
    }
    IEnumerator Forever() { while (true) { Trace.Add("co", "tick"); yield return null; } }
}

// Invoke and InvokeRepeating.
public class Invoker : MonoBehaviour
{
    public static string which = "";
    void Start()
    {
        if (which == "once") Invoke("Once", 1.0f);
        if (which == "repeat") InvokeRepeating("Rep", 0.5f, 1.0f);
        if (which == "zero") InvokeRepeating("Once", 0.0f, 0.0f);
        if (which == "negative")
        {
            try { InvokeRepeating("Once", 0.0f, -1.0f); }
            catch (QorvaException e) { Trace.Add("raised", e.Message); }
        }
        if (which == "cancel") { Invoke("Once", 1.0f); InvokeRepeating("Once", 0.5f, 1.0f); Trace.Add("invoking", IsInvoking("Once").ToString()); CancelInvoke("Once"); Trace.Add("invoking", IsInvoking("Once").ToString()); }
        if (which == "parameters") Invoke("WithParameter", 0.0f);
    }
    void Once() { Trace.Add("Once", IsInvoking("Once").ToString()); }
    void Rep() { Trace.Add("Rep", "call"); }
    void WithParameter(int x) { Trace.Add("WithParameter", "called"); }
}

// Messages sent by name.
public class Receiver : MonoBehaviour
{
    void Hit(int amount) { Trace.Add(gameObject.name, "Hit" + amount); }
    void Ping() { Trace.Add(gameObject.name, "Ping"); }
    IEnumerator Later() { Trace.Add(gameObject.name, "Later1"); yield return null; Trace.Add(gameObject.name, "Later2"); }
}

public class ScriptAsset : ScriptableObject
{
    void Awake() { Trace.Add(this, "Awake"); }
    void OnEnable() { Trace.Add(this, "OnEnable"); }
    void OnDisable() { Trace.Add(this, "OnDisable"); }
    void OnDestroy() { Trace.Add(this, "OnDestroy"); }
    public static ScriptAsset MakeWithNew() { return new ScriptAsset(); }
}

// One Update per frame for the invocation benchmark.
public class BenchUpdater : MonoBehaviour
{
    public int count;
    public void Update() { count++; }
}

public static class CoroutineSetup
{
    public static void Set(string which) { CoroutineRunner.which = which; }
    public static void SetInvoker(string which) { Invoker.which = which; }
    public static void WaitForFinalizers() { GC.Collect(); GC.WaitForPendingFinalizers(); }
}

// Raises through native bindings that the tests register.
public static class RaiseProbe
{
    [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)]
    public extern static void RaiseNull(string text);
    [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)]
    public extern static void RaiseEngine(string text);
    [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)]
    public extern static void RaiseNullObject();
    [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)]
    public extern static void RaiseIfNull(int isNull);

    public static string Catch(int which, string text)
    {
        try
        {
            if (which == 0) RaiseNull(text);
            else if (which == 1) RaiseEngine(text);
            else if (which == 2) RaiseNullObject();
            else RaiseIfNull(text == null ? 1 : 0);
            return "none";
        }
        catch (Exception e)
        {
            return e.GetType().Name + ":" + e.Message.Length + ":" + e.Message.Substring(0, Math.Min(12, e.Message.Length));
        }
    }

    public static string Repeat(string s, int count) { return new StringBuilder().Insert(0, s, count).ToString(); }

    // One binding for every raise of the engine: `which` picks it, `text` is its message or argument.
    [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)]
    public extern static void RaiseKind(int which, string text);

    // The caught exception's namespace, type and whole message, or "none".
    public static string CatchKind(int which, string text)
    {
        try
        {
            RaiseKind(which, text);
            return "none";
        }
        catch (Exception e)
        {
            return e.GetType().Namespace + "|" + e.GetType().Name + "|" + e.Message;
        }
    }
}

// What scripts see of an object handed to them.
public static class TypeProbe
{
    public static string FullName(object o) { return o == null ? "null" : o.GetType().FullName; }
}

public static class FormatProbe
{
    public static string FloatText() { try { return 1.5f.ToString(); } catch (Exception e) { return e.ToString(); } }
}

// Calls the object utilities on its own game object and component, as scripts do.
public class UtilityProbe : MonoBehaviour
{
    public static UtilityProbe instance;
    void Awake() { instance = this; }

    public static void UnloadOwnGameObject() { Resources.UnloadAsset(instance.gameObject); }
    public static void UnloadSelf() { Resources.UnloadAsset(instance); }

    // Destroys the game object at once, then calls both utilities again on the dead wrappers.
    public static string DestroyImmediateThenCallAgain()
    {
        GameObject go = instance.gameObject;
        UtilityProbe self = instance;
        QorvaEngine.Object.DestroyImmediate(go);
        string seen = (go == null) + " " + (self == null);
        QorvaEngine.Object.DestroyImmediate(go);
        Resources.UnloadAsset(self);
        return seen;
    }
}

// Tag names through the native conversion that the tests register.
public static class TagProbe
{
    [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)]
    public extern static int Tag(string name);

    public static string Lookup(string name)
    {
        try { return Tag(name == "<null>" ? null : name).ToString(); }
        catch (Exception e) { return e.GetType().Name + ": " + e.Message; }
    }
}

// What scripts hold for the unused-asset collection: assets held by a static field (and what that
// asset's field holds), by a field of a live behaviour, by a running coroutine's local, and dropped
// ones (one holding another).
public class HeldAsset : ScriptableObject
{
    public HeldAsset next;
}

public class AssetKeeper : MonoBehaviour
{
    public static HeldAsset byStatic;
    public static AssetKeeper instance;
    public static int byCoroutineID;
    public static bool coroutineSawItAlive;
    public HeldAsset byField;

    void Awake() { instance = this; }

    IEnumerator Start()
    {
        HeldAsset local = ScriptableObject.CreateInstance<HeldAsset>();
        byCoroutineID = local.GetInstanceID();
        for (;;)
        {
            yield return null;
            coroutineSawItAlive = local != null;
        }
    }

    public static string Make()
    {
        byStatic = ScriptableObject.CreateInstance<HeldAsset>();
        byStatic.next = ScriptableObject.CreateInstance<HeldAsset>();
        instance.byField = ScriptableObject.CreateInstance<HeldAsset>();
        HeldAsset dropped = ScriptableObject.CreateInstance<HeldAsset>();
        dropped.next = ScriptableObject.CreateInstance<HeldAsset>();
        int[] ids = {byStatic.GetInstanceID(), byStatic.next.GetInstanceID(), instance.byField.GetInstanceID(), byCoroutineID,
                     dropped.GetInstanceID(), dropped.next.GetInstanceID()};
        var text = new StringBuilder();
        foreach (int id in ids)
            text.Append(id).Append(' ');
        return text.ToString();
    }

    public static bool CoroutineSawItAlive() { return coroutineSawItAlive; }

    public static void Release()
    {
        byStatic = null;
        instance.byField = null;
    }
}
