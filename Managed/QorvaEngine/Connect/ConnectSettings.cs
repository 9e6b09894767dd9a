namespace QorvaEngine.Connect
{
    // The game's connected-services settings. Each property reads or writes the one settings
    // manager of the game (false or an empty string without it); a changed test URL applies the
    // next time the analytics client starts, a changed crash-reporting value at the next session.
    public static partial class QorvaConnectSettings
    {
    }

    // Whether the game reports analytics.
    public static partial class QorvaAnalyticsSettings
    {
    }

    // Whether the game uses in-app purchasing, and whether in test mode.
    public static partial class QorvaPurchasingSettings
    {
    }

    // Whether exceptions are reported, and where to.
    public static partial class CrashReportingSettings
    {
    }
}
