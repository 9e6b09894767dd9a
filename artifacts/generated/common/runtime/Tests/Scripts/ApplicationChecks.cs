using System;
using System.Collections.Generic;
using System.Globalization;
using System.Reflection;
using System.Runtime.InteropServices;
using System.Text;
using QorvaEngine;

// Checks of the application, log, hash, colour, display and crash-report bindings.
public static partial class BindingChecks
{
    const BindingFlags AnyStatic = BindingFlags.Public | BindingFlags.NonPublic | BindingFlags.Static;

    static object CallInternal(Type type, string method, params object[] arguments)
    {
        try
        {
            return type.GetMethod(method, AnyStatic).Invoke(null, arguments);
        }
        catch (TargetInvocationException e)
        {
            throw e.InnerException;
        }
    }

    static Type EngineType(string name) { return typeof(QorvaEngine.Object).Assembly.GetType(name, true); }

    // Every log type through DebugLogHandler.Internal_Log, a logged exception and the two forced
    // crash modes that return, as the managed log callback sees them: "text type" a line. Entries
    // of other texts (the engine's own) are left out.
    public static string LogCallbackSeesEveryType()
    {
        var seen = new List<string>();
        Application.LogCallback handler = (condition, stackTrace, type) => {
            if (condition.StartsWith("probe") || condition.Contains("Intentionally") || condition.Contains("ProbeException"))
                seen.Add(condition + " " + type);
        };
        Application.logMessageReceived += handler;
        Type logHandler = EngineType("QorvaEngine.DebugLogHandler");
        for (int t = 0; t <= 5; ++t)
            CallInternal(logHandler, "Internal_Log", (LogType)t, "probe" + t, null);
        Debug.LogException(new InvalidOperationException("ProbeException"));
        CallInternal(typeof(Application), "ForceCrash", 1);
        CallInternal(typeof(Application), "ForceCrash", 7);
        Application.logMessageReceived -= handler;
        // Removed: nothing more arrives.
        Debug.Log("probe after");
        return string.Join("\n", seen.ToArray());
    }

    static readonly List<string> s_ThreadedHeard = new List<string>();
    static readonly List<string> s_MainHeard = new List<string>();
    static int s_ListeningThread;
    static Application.LogCallback s_ThreadedListener, s_MainListener;

    // Listens to "worker probe" entries through both callbacks: the threaded one records the text,
    // the type and whether it ran on the thread that started listening (the main thread).
    public static string ListenToEveryThread()
    {
        s_ThreadedHeard.Clear();
        s_MainHeard.Clear();
        s_ListeningThread = System.Threading.Thread.CurrentThread.ManagedThreadId;
        s_ThreadedListener = (condition, stackTrace, type) => {
            if (!condition.StartsWith("worker probe"))
                return;
            string where = System.Threading.Thread.CurrentThread.ManagedThreadId == s_ListeningThread ? "main" : "other";
            lock (s_ThreadedHeard)
                s_ThreadedHeard.Add(condition + " " + type + " " + where);
        };
        s_MainListener = (condition, stackTrace, type) => {
            if (condition.StartsWith("worker probe"))
                lock (s_MainHeard)
                    s_MainHeard.Add(condition);
        };
        Application.logMessageReceivedThreaded += s_ThreadedListener;
        Application.logMessageReceived += s_MainListener;
        return "listening";
    }

    public static string StopListening()
    {
        Application.logMessageReceivedThreaded -= s_ThreadedListener;
        Application.logMessageReceived -= s_MainListener;
        lock (s_ThreadedHeard)
            lock (s_MainHeard)
                return string.Join("\n", s_ThreadedHeard.ToArray()) + "\nmain-thread callback heard " + s_MainHeard.Count + ": " +
                       string.Join(",", s_MainHeard.ToArray());
    }

    // Text through the console writer, CR LF and lone CR cases; the native test reads standard output.
    public static string WriteThroughLogWriter()
    {
        Type writer = EngineType("QorvaEngine.QorvaLogWriter");
        CallInternal(writer, "WriteStringToQorvaLog", "<a\r\nb>");
        CallInternal(writer, "WriteStringToQorvaLog", "\r");
        CallInternal(writer, "WriteStringToQorvaLog", (string)null);
        CallInternal(writer, "WriteStringToQorvaLog", "<c\rd>");
        return "";
    }

    public static string HashesAndColours()
    {
        var sb = new StringBuilder();
        sb.Append(new Hash128(1, 2, 0xdeadbeef, 0xffffffff).ToString()).Append('\n');
        Hash128 h = Hash128.Parse("00112233445566778899aabbccddeeff");
        sb.Append(h.ToString()).Append(' ').Append(h.isValid).Append('\n');
        sb.Append(Hash128.Parse("0f").ToString()).Append('\n');
        sb.Append(Hash128.Parse("").isValid).Append('\n');
        foreach (string text in new[] { "#FF8000", "#f80", "#ff800080", "#f808", "red", "#12345", "nonsense", "" })
        {
            object[] args = { text, null };
            bool ok = (bool)typeof(ColorUtility).GetMethod("DoTryParseHtmlColor", AnyStatic).Invoke(null, args);
            Color32 c = (Color32)args[1];
            sb.Append(text).Append(' ').Append(ok).Append(' ').Append(c.r).Append(',').Append(c.g).Append(',').Append(c.b)
              .Append(',').Append(c.a).Append('\n');
        }
        Color parsed;
        ColorUtility.TryParseHtmlString("#336699", out parsed);
        sb.Append(ColorUtility.ToHtmlStringRGB(parsed)).Append(' ').Append(ColorUtility.ToHtmlStringRGBA(parsed)).Append('\n');
        return sb.ToString();
    }

    // The display list as the player hands it over (indices 0, 1, then -1 and 5 outside the table):
    // system and rendering sizes per display.
    public static string DisplaySizes()
    {
        typeof(Display).GetMethod("RecreateDisplayList", AnyStatic).Invoke(null, new object[] { new IntPtr[] { (IntPtr)0, (IntPtr)1, (IntPtr)(-1), (IntPtr)5 } });
        var sb = new StringBuilder();
        foreach (Display d in Display.displays)
            sb.Append(d.systemWidth).Append('x').Append(d.systemHeight).Append(' ').Append(d.renderingWidth).Append('x')
              .Append(d.renderingHeight).Append('\n');
        return sb.ToString();
    }

    // Answers of the application that the hosted environment fixes (two scenes in the build settings).
    public static string ApplicationAnswers()
    {
        var sb = new StringBuilder();
        foreach (int i in new[] { -1, 0, 1, 2 })
            sb.Append(Application.GetStreamProgressForLevel(i).ToString(CultureInfo.InvariantCulture)).Append(' ')
              .Append(Application.CanStreamedLevelBeLoaded(i)).Append('\n');
        foreach (string name in new[] { "Second", "assets/first", "Missing" })
            sb.Append(name).Append(' ').Append(Application.CanStreamedLevelBeLoaded(name)).Append('\n');
        sb.Append("debug ").Append(Debug.isDebugBuild).Append('\n');
        sb.Append("console ").Append(Debug.developerConsoleVisible).Append('\n');
        sb.Append("splash ").Append(Application.isShowingSplashScreen).Append('\n');
        sb.Append("loading ").Append(Application.isLoadingLevel).Append('\n');
        sb.Append("webcam ").Append(Application.HasUserAuthorization(UserAuthorization.WebCam | UserAuthorization.Microphone)).Append('\n');
        AsyncOperation request = Application.RequestUserAuthorization(UserAuthorization.WebCam);
        sb.Append("request ").Append(request.isDone).Append(' ').Append(request.progress.ToString(CultureInfo.InvariantCulture)).Append('\n');
        sb.Append("reports ").Append(CrashReport.reports.Length).Append(' ').Append(CrashReport.lastReport == null).Append('\n');
        sb.Append("connected ").Append(QorvaEngine.Diagnostics.PlayerConnection.connected).Append('\n');
        sb.Append("queue ").Append(QorvaEventQueueSystem.GetGlobalEventQueue() == IntPtr.Zero).Append('\n');
        return sb.ToString();
    }

    // Listeners called through WeakListenerBindings: the first throws, the second and third still run,
    // in order, with the arguments; a null target calls nothing.
    public class ListenerTarget
    {
        public readonly List<string> calls = new List<string>();
        public void Throws(string a, int b) { calls.Add("throws"); throw new InvalidOperationException("listener"); }
        public void First(string a, int b) { calls.Add("first " + a + " " + b); }
        public void Second(string a, int b) { calls.Add("second " + a + " " + b); }
    }

    public static string WeakListeners()
    {
        var target = new ListenerTarget();
        Type t = typeof(ListenerTarget);
        IntPtr[] methods = { t.GetMethod("Throws").MethodHandle.Value, t.GetMethod("First").MethodHandle.Value, t.GetMethod("Second").MethodHandle.Value };
        GCHandle handle = GCHandle.Alloc(methods);
        Type bindings = EngineType("QorvaEngine.WeakListenerBindings");
        CallInternal(bindings, "InvokeCallbacks", target, GCHandle.ToIntPtr(handle), new object[] { "x", 7 });
        CallInternal(bindings, "InvokeCallbacks", null, GCHandle.ToIntPtr(handle), new object[] { "y", 8 });
        handle.Free();
        return string.Join("\n", target.calls.ToArray());
    }
}
