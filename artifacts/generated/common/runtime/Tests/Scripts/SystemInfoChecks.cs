using System;
using System.Text;
using QorvaEngine;

// Checks of the system-information, profiler and sorting-layer bindings.
public static partial class BindingChecks
{
    public static string SystemInfoAnswers()
    {
        var sb = new StringBuilder();
        foreach (int format in new[] { 0, 1, 61, 62, -1 })
            sb.Append("texture ").Append(format).Append(' ').Append(Outcome(() => SystemInfo.SupportsTextureFormat(format))).Append('\n');
        foreach (int format in new[] { -1, 0, 22, 23 })
            sb.Append("render texture ").Append(format).Append(' ').Append(Outcome(() => SystemInfo.SupportsRenderTextureFormat(format))).Append('\n');
        sb.Append("machine ").Append(SystemInfo.processorCount > 0).Append(' ').Append(SystemInfo.systemMemorySize > 0).Append(' ')
          .Append(SystemInfo.operatingSystem.Length > 0).Append(' ').Append(SystemInfo.processorType.Length > 0).Append(' ')
          .Append(SystemInfo.deviceUniqueIdentifier.Length).Append(' ').Append(SystemInfo.deviceName == SystemInfo.deviceName).Append('\n');
        sb.Append("fixed ").Append(SystemInfo.deviceType).Append(' ').Append(SystemInfo.supportsAccelerometer).Append(' ')
          .Append(SystemInfo.supportsGyroscope).Append(' ').Append(SystemInfo.supportsLocationService).Append(' ')
          .Append(SystemInfo.supportsVibration).Append(' ').Append(SystemInfo.supportsAudio).Append('\n');
        Profiler.enabled = true;
        Profiler.logFile = "profile.log";
        sb.Append("profiler ").Append(Profiler.supported).Append(' ').Append(Profiler.enabled).Append(' ').Append(Profiler.logFile == null)
          .Append(' ').Append(Profiler.GetTotalReservedMemory() >= Profiler.GetTotalAllocatedMemory()).Append('\n');
        return sb.ToString();
    }

    public static string SortingLayerAnswers()
    {
        var sb = new StringBuilder();
        SortingLayer[] layers = SortingLayer.layers;
        sb.Append("layers ").Append(layers.Length).Append(' ').Append(layers[0].id).Append(' ').Append(layers[0].name).Append(' ').Append(layers[0].value).Append('\n');
        sb.Append("names ").Append(SortingLayer.IDToName(0)).Append(' ').Append(SortingLayer.IDToName(12345)).Append(' ')
          .Append(SortingLayer.NameToID("Default")).Append(' ').Append(SortingLayer.NameToID("Missing")).Append(' ')
          .Append(SortingLayer.GetLayerValueFromName("")).Append('\n');
        sb.Append("valid ").Append(SortingLayer.IsValid(0)).Append(' ').Append(SortingLayer.IsValid(12345)).Append('\n');
        return sb.ToString();
    }
}

// The sensors this player lacks, through the generated input declarations: the location record
// comes back by value.
public static partial class BindingChecks
{
    public static string SensorAnswers()
    {
        var sb = new StringBuilder();
        var location = new LocationService();
        LocationInfo last = location.lastData;
        sb.Append("location ").Append(location.isEnabledByUser).Append(' ').Append(location.status).Append(' ')
          .Append(last.latitude).Append(' ').Append(last.timestamp).Append('\n');
        var compass = new Compass();
        sb.Append("compass ").Append(compass.rawVector.x).Append(' ').Append(compass.enabled).Append(' ').Append(compass.trueHeading).Append('\n');
        Quaternion attitude = Input.gyro.attitude;
        sb.Append("gyro ").Append(attitude.w).Append(' ').Append(Input.gyro.enabled).Append(' ').Append(Input.isGyroAvailable).Append('\n');
        sb.Append("keys ").Append(Outcome(() => Input.GetKey((KeyCode)(-3)))).Append(" | ").Append(Outcome(() => Input.GetMouseButton(7)))
          .Append(" | ").Append(Input.GetKey(KeyCode.None)).Append('\n');
        return sb.ToString();
    }

    // The joystick names scripts see: their count, then the names.
    public static string JoystickNames()
    {
        string[] names = Input.GetJoystickNames();
        return names.Length + ":" + string.Join("|", names);
    }
}

// Ping: an address that is not numeric IPv4 gets no reply and stays not done; a destroyed ping is not done and
// has no request any more.
public static partial class BindingChecks
{
    public static string PingAnswers()
    {
        var sb = new StringBuilder();
        // A ping without an answer never becomes done: a short look shows it stays so.
        var ping = new Ping("not an address");
        for (int i = 0; i < 200 && !ping.isDone; ++i)
            System.Threading.Thread.Sleep(5);
        sb.Append("invalid ").Append(ping.isDone).Append(' ').Append(ping.time).Append(' ').Append(ping.ip).Append('\n');
        ping.DestroyPing();
        sb.Append("destroyed ").Append(ping.isDone).Append(' ').Append(Outcome(() => { int t = ping.time; })).Append(' ')
          .Append(Outcome(() => ping.DestroyPing())).Append('\n');
        var loopback = new Ping("127.0.0.1");
        sb.Append("loopback ").Append(loopback.ip).Append(' ').Append(loopback.time >= -1).Append('\n');
        loopback.DestroyPing();
        return sb.ToString();
    }
}

// Strings through a binding both ways (a game object's name): ASCII around the conversion's
// 256-character step, non-ASCII, a surrogate pair, and null.
public static partial class BindingChecks
{
    public static string StringRoundTrips()
    {
        var sb = new StringBuilder();
        var texts = new[] { new string('a', 255), new string('b', 256), new string('c', 257), new string('d', 4096), "h\u00e9llo \u6f22\u5b57",
                            "emoji \U0001F600 end", "", "nul\0inside" };
        var go = new GameObject();
        foreach (string text in texts)
        {
            go.name = text;
            sb.Append(text.Length).Append(' ').Append(go.name == text).Append('\n');
        }
        go.name = null;
        sb.Append("null [").Append(go.name).Append("]\n");
        return sb.ToString();
    }

    // The same texts for the native comparison with the runtime's own conversion.
    public static string[] ConversionTexts()
    {
        return new[] { new string('a', 256), new string('b', 257), "h\u00e9llo \u6f22\u5b57", "emoji \U0001F600 end", "lone \uD800 surrogate", "" };
    }
}

public static partial class BindingChecks
{
    public static string CachingAnswers()
    {
        var sb = new StringBuilder();
        sb.Append("fixed ").Append(Caching.DeleteFromCache("http://x/a.bundle")).Append(' ').Append(Caching.GetVersionFromCache("http://x/a.bundle")).Append('\n');
        sb.Append("cached ").Append(Caching.IsVersionCached("http://x/a.bundle", 3)).Append('\n');
        CacheIndex[] index = Caching.index;
        sb.Append("index ").Append(index.Length).Append(' ').Append(!string.IsNullOrEmpty(index[0].name)).Append(' ').Append(index[0].bytesUsed).Append('\n');
        Caching.expirationDelay = 3600;
        Caching.maximumAvailableDiskSpace = 1 << 20;
        sb.Append("settings ").Append(Caching.expirationDelay).Append(' ').Append(Caching.maximumAvailableDiskSpace).Append(' ')
          .Append(Caching.spaceOccupied).Append(' ').Append(Caching.spaceUsed).Append('\n');
        bool enabled = Caching.enabled;
        Caching.enabled = false;
        sb.Append("enabled ").Append(enabled).Append(' ').Append(Caching.enabled).Append(' ').Append(Caching.ready).Append('\n');
        Caching.enabled = true;
        return sb.ToString();
    }
}
