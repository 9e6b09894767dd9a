using System;

namespace QorvaEngine
{
    public enum LogType
    {
        Error = 0,
        Assert = 1,
        Warning = 2,
        Log = 3,
        Exception = 4
    }

    // Writes script messages into the engine's log.
    internal sealed partial class DebugLogHandler
    {
    }

    public static partial class Debug
    {
        public static void Log(object message) { DebugLogHandler.Internal_Log(LogType.Log, Text(message), null); }
        public static void Log(object message, Object context) { DebugLogHandler.Internal_Log(LogType.Log, Text(message), context); }
        public static void LogWarning(object message) { DebugLogHandler.Internal_Log(LogType.Warning, Text(message), null); }
        public static void LogWarning(object message, Object context) { DebugLogHandler.Internal_Log(LogType.Warning, Text(message), context); }
        public static void LogError(object message) { DebugLogHandler.Internal_Log(LogType.Error, Text(message), null); }
        public static void LogError(object message, Object context) { DebugLogHandler.Internal_Log(LogType.Error, Text(message), context); }
        public static void LogException(Exception exception) { DebugLogHandler.Internal_LogException(exception, null); }
        public static void LogException(Exception exception, Object context) { DebugLogHandler.Internal_LogException(exception, context); }
        public static void LogFormat(string format, params object[] args) { Log(string.Format(format, args)); }
        public static void LogWarningFormat(string format, params object[] args) { LogWarning(string.Format(format, args)); }
        public static void LogErrorFormat(string format, params object[] args) { LogError(string.Format(format, args)); }

        public static void LogAssertion(object message) { DebugLogHandler.Internal_Log(LogType.Assert, Text(message), null); }
        public static void Assert(bool condition)
        {
            if (!condition)
                DebugLogHandler.Internal_Log(LogType.Assert, "Assertion failed", null);
        }
        public static void Assert(bool condition, object message)
        {
            if (!condition)
                DebugLogHandler.Internal_Log(LogType.Assert, Text(message), null);
        }

        // Lines are drawn only in the editor's scene view: the player draws nothing.
        public static void DrawLine(Vector3 start, Vector3 end) { DrawLine(start, end, new Color(1f, 1f, 1f, 1f), 0f, true); }
        public static void DrawLine(Vector3 start, Vector3 end, Color color) { DrawLine(start, end, color, 0f, true); }
        public static void DrawLine(Vector3 start, Vector3 end, Color color, float duration) { DrawLine(start, end, color, duration, true); }
        public static void DrawLine(Vector3 start, Vector3 end, Color color, float duration, bool depthTest)
        {
            INTERNAL_CALL_DrawLine(ref start, ref end, ref color, duration, depthTest);
        }
        public static void DrawRay(Vector3 start, Vector3 dir) { DrawLine(start, start + dir, new Color(1f, 1f, 1f, 1f), 0f, true); }
        public static void DrawRay(Vector3 start, Vector3 dir, Color color) { DrawLine(start, start + dir, color, 0f, true); }

        static string Text(object message) { return message == null ? "Null" : message.ToString(); }
    }
}
