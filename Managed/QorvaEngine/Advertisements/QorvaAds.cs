namespace QorvaEngine.Advertisements
{
    // The game's advertising settings. Each member reads or writes the one ads settings manager of
    // the game; without it the members answer a new settings object's values and setting changes
    // nothing. Platforms are runtime platform numbers (8 iOS, 11 Android).
    public static partial class QorvaAdsManager
    {
    }

    // The native side of the ads package: inert on this platform (no ad is ever ready to show).
    public static partial class QorvaAdsInternal
    {
    }
}
