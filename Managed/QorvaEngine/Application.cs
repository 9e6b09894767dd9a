using System;
using System.Text;

namespace QorvaEngine
{
    public enum RuntimePlatform { OSXEditor = 0, OSXPlayer = 1, WindowsPlayer = 2, WindowsEditor = 7, LinuxPlayer = 13 }

    public enum NetworkReachability { NotReachable = 0, ReachableViaCarrierDataNetwork = 1, ReachableViaLocalAreaNetwork = 2 }

    public enum ApplicationInstallMode { Unknown = 0, Store = 1, DeveloperBuild = 2, Adhoc = 3, Enterprise = 4, Editor = 5 }

    public enum ApplicationSandboxType { Unknown = 0, NotSandboxed = 1, Sandboxed = 2, SandboxBroken = 3 }

    public enum StackTraceLogType { None = 0, ScriptOnly = 1, Full = 2 }

    public enum SystemLanguage
    {
        Afrikaans = 0, Arabic = 1, Basque = 2, Belarusian = 3, Bulgarian = 4, Catalan = 5, Chinese = 6, Czech = 7, Danish = 8,
        Dutch = 9, English = 10, Estonian = 11, Faroese = 12, Finnish = 13, French = 14, German = 15, Greek = 16, Hebrew = 17,
        Hungarian = 18, Icelandic = 19, Indonesian = 20, Italian = 21, Japanese = 22, Korean = 23, Latvian = 24,
        Lithuanian = 25, Norwegian = 26, Polish = 27, Portuguese = 28, Romanian = 29, Russian = 30, SerboCroatian = 31,
        Slovak = 32, Slovenian = 33, Spanish = 34, Swedish = 35, Thai = 36, Turkish = 37, Ukrainian = 38, Vietnamese = 39,
        ChineseSimplified = 40, ChineseTraditional = 41, Unknown = 42
    }

    // The running application: quitting, paths, settings and the command line.
    public sealed partial class Application
    {
        public delegate void AdvertisingIdentifierCallback(string advertisingId, bool trackingEnabled, string errorMsg);

        public delegate void LogCallback(string condition, string stackTrace, LogType type);

        static LogCallback s_LogCallbackHandler;
        static LogCallback s_LogCallbackHandlerThreaded;

        // Log entries written on the main thread.
        public static event LogCallback logMessageReceived
        {
            add { s_LogCallbackHandler += value; SetLogCallbackDefined(true); }
            remove { s_LogCallbackHandler -= value; }
        }

        // Log entries written on any thread (the handler must be thread safe).
        public static event LogCallback logMessageReceivedThreaded
        {
            add { s_LogCallbackHandlerThreaded += value; SetLogCallbackDefined(true); }
            remove { s_LogCallbackHandlerThreaded -= value; }
        }

        public static void RegisterLogCallback(LogCallback handler)
        {
            if (s_LogCallbackHandler != null)
                logMessageReceived -= s_LogCallbackHandler;
            if (handler != null)
                logMessageReceived += handler;
        }

        // The engine's log forwarder calls this for every entry once a handler was added.
        static void CallLogCallback(string logString, string stackTrace, LogType type, bool invokedOnMainThread)
        {
            if (invokedOnMainThread && s_LogCallbackHandler != null)
                s_LogCallbackHandler(logString, stackTrace, type);
            LogCallback threaded = s_LogCallbackHandlerThreaded;
            if (threaded != null)
                threaded(logString, stackTrace, type);
        }

        public static float GetStreamProgressForLevel(string levelName) { return GetStreamProgressForLevelByName(levelName); }
        public static bool CanStreamedLevelBeLoaded(string levelName) { return CanStreamedLevelBeLoadedByName(levelName); }
        public static void CaptureScreenshot(string filename) { CaptureScreenshot(filename, 0); }

        internal static UserAuthorization GetUserAuthorizationRequestMode() { return (UserAuthorization)GetUserAuthorizationRequestMode_Internal(); }

        public static void ExternalCall(string functionName, params object[] args)
        {
            var script = new StringBuilder(functionName).Append('(');
            for (int i = 0; args != null && i < args.Length; ++i)
            {
                if (i > 0)
                    script.Append(',');
                script.Append(args[i] == null ? "null" : "\"" + args[i] + "\"");
            }
            Internal_ExternalCall(script.Append(");").ToString());
        }
    }

    // Calls the listeners of a scripted event: each method handle of the listener array on the
    // target; one that throws is logged and the next still runs.
    internal sealed partial class WeakListenerBindings
    {
    }
}
