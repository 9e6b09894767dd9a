using System;
using System.Globalization;
using System.IO;
using System.Runtime.InteropServices;
using System.Text;

namespace QorvaEngine
{
    // A 128-bit hash (asset-bundle versions, content hashes): four 32-bit words in memory order.
    [StructLayout(LayoutKind.Sequential)]
    public partial struct Hash128
    {
        uint m_u32_0;
        uint m_u32_1;
        uint m_u32_2;
        uint m_u32_3;

        public Hash128(uint u32_0, uint u32_1, uint u32_2, uint u32_3)
        {
            m_u32_0 = u32_0;
            m_u32_1 = u32_1;
            m_u32_2 = u32_2;
            m_u32_3 = u32_3;
        }

        public bool isValid { get { return m_u32_0 != 0 || m_u32_1 != 0 || m_u32_2 != 0 || m_u32_3 != 0; } }

        public override string ToString() { return Internal_Hash128ToString(m_u32_0, m_u32_1, m_u32_2, m_u32_3); }

        public static Hash128 Parse(string hashString)
        {
            Hash128 result;
            INTERNAL_CALL_Parse(hashString, out result);
            return result;
        }

        public static bool operator==(Hash128 a, Hash128 b)
        {
            return a.m_u32_0 == b.m_u32_0 && a.m_u32_1 == b.m_u32_1 && a.m_u32_2 == b.m_u32_2 && a.m_u32_3 == b.m_u32_3;
        }
        public static bool operator!=(Hash128 a, Hash128 b) { return !(a == b); }
        public override bool Equals(object other) { return other is Hash128 && this == (Hash128)other; }
        public override int GetHashCode() { return (int)(m_u32_0 ^ m_u32_1 ^ m_u32_2 ^ m_u32_3); }
    }

    // HTML colour texts: "#RGB", "#RGBA", "#RRGGBB", "#RRGGBBAA" and the named colours.
    public static partial class ColorUtility
    {
        public static bool TryParseHtmlString(string htmlString, out Color color)
        {
            Color32 c;
            bool parsed = DoTryParseHtmlColor(htmlString, out c);
            color = new Color(c.r / 255f, c.g / 255f, c.b / 255f, c.a / 255f);
            return parsed;
        }

        public static string ToHtmlStringRGB(Color color)
        {
            Color32 c = ToColor32(color);
            return string.Format(CultureInfo.InvariantCulture, "{0:X2}{1:X2}{2:X2}", c.r, c.g, c.b);
        }

        public static string ToHtmlStringRGBA(Color color)
        {
            Color32 c = ToColor32(color);
            return string.Format(CultureInfo.InvariantCulture, "{0:X2}{1:X2}{2:X2}{3:X2}", c.r, c.g, c.b, c.a);
        }

        static byte Channel(float v) { return (byte)(Mathf.Clamp01(v) * 255f + 0.5f); }
        static Color32 ToColor32(Color c) { return new Color32(Channel(c.r), Channel(c.g), Channel(c.b), Channel(c.a)); }
    }

    // Console output of scripts into the player's log: Init routes System.Console through it.
    internal sealed partial class QorvaLogWriter : TextWriter
    {
        public override Encoding Encoding { get { return Encoding.UTF8; } }
        public override void Write(char value) { WriteStringToQorvaLog(value.ToString()); }
        public override void Write(string s) { WriteStringToQorvaLog(s); }

        public static void Init() { Console.SetOut(new QorvaLogWriter()); }
    }

    // The engine's plug-in event queue, for managed code that talks to native plug-ins.
    public static partial class QorvaEventQueueSystem
    {
        public static IntPtr GetGlobalEventQueue()
        {
            IntPtr queue;
            INTERNAL_CALL_GetGlobalEventQueue(out queue);
            return queue;
        }
    }

    // A colour and depth surface: the render texture it belongs to (0 for the screen) and the surface.
    [StructLayout(LayoutKind.Sequential)]
    public partial struct RenderBuffer
    {
        internal int m_RenderTextureInstanceID;
        internal IntPtr m_BufferPtr;
    }

    // Crash reports kept from earlier runs; this player keeps none.
    public sealed partial class CrashReport
    {
        readonly string id;
        public readonly DateTime time;
        public readonly string text;

        CrashReport(string id, DateTime time, string text)
        {
            this.id = id;
            this.time = time;
            this.text = text;
        }

        public static CrashReport[] reports
        {
            get
            {
                string[] ids = GetReports();
                var list = new CrashReport[ids.Length];
                for (int i = 0; i < ids.Length; ++i)
                {
                    double seconds;
                    string text = GetReportData(ids[i], out seconds);
                    list[i] = new CrashReport(ids[i], new DateTime(1970, 1, 1, 0, 0, 0, DateTimeKind.Utc).AddSeconds(seconds), text);
                }
                return list;
            }
        }

        public static CrashReport lastReport
        {
            get
            {
                CrashReport[] all = reports;
                return all.Length > 0 ? all[all.Length - 1] : null;
            }
        }

        public static void RemoveAll()
        {
            foreach (CrashReport report in reports)
                report.Remove();
        }

        public void Remove() { RemoveReport(id); }
    }

    // Undo recording exists only in the editor.
    internal static partial class RuntimeUndo
    {
    }

    // The priority of a background thread (the loading thread, downloads).
    public enum ThreadPriority { Low = 0, BelowNormal = 1, Normal = 2, High = 4 }

    [Flags]
    public enum UserAuthorization { WebCam = 1, Microphone = 2 }
}

namespace QorvaEngine.Diagnostics
{
    // The connection to a profiling editor; this player has none.
    public static partial class PlayerConnection
    {
    }
}

namespace QorvaEngine
{
    // One ICMP echo to an IPv4 address, sent on a background thread; time stays -1 until the reply
    // came (and for good where the host refuses unprivileged echo sockets).
    [System.Runtime.InteropServices.StructLayout(System.Runtime.InteropServices.LayoutKind.Sequential)]
    public sealed partial class Ping
    {
        internal IntPtr m_Ptr;

        ~Ping() { DestroyPing(); }
    }
}

namespace QorvaEngine
{
    // One asset-bundle cache: its name, the bytes it uses and when it expires (seconds since 1970).
    [System.Runtime.InteropServices.StructLayout(System.Runtime.InteropServices.LayoutKind.Sequential)]
    public struct CacheIndex
    {
        public string name;
        public int bytesUsed;
        public int expires;
    }

    // The cache of downloaded asset bundles.
    public sealed partial class Caching
    {
        public static bool IsVersionCached(string url, Hash128 hash) { return INTERNAL_CALL_IsVersionCached(url, ref hash); }
        public static bool IsVersionCached(string url, int version) { return IsVersionCached(url, new Hash128(0, 0, 0, (uint)version)); }
        public static bool MarkAsUsed(string url, Hash128 hash) { return INTERNAL_CALL_MarkAsUsed(url, ref hash); }
        public static bool MarkAsUsed(string url, int version) { return MarkAsUsed(url, new Hash128(0, 0, 0, (uint)version)); }
    }
}
