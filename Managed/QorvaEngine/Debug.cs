using System;
using System.Runtime.CompilerServices;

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
    internal sealed class DebugLogHandler
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void Internal_Log(LogType level, string msg, Object obj);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void Internal_LogException(Exception exception, Object obj);
    }

    public static class Debug
    {
        public static void Log(object message) { DebugLogHandler.Internal_Log(LogType.Log, Text(message), null); }
        public static void Log(object message, Object context) { DebugLogHandler.Internal_Log(LogType.Log, Text(message), context); }
        public static void LogWarning(object message) { DebugLogHandler.Internal_Log(LogType.Warning, Text(message), null); }
        public static void LogError(object message) { DebugLogHandler.Internal_Log(LogType.Error, Text(message), null); }
        public static void LogException(Exception exception) { DebugLogHandler.Internal_LogException(exception, null); }

        static string Text(object message) { return message == null ? "Null" : message.ToString(); }
    }
}
