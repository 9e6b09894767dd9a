using System;
using System.Collections;
using QorvaEngine;
using QorvaEngine.Advertisements;
using QorvaEngine.Analytics;
using QorvaEngine.Connect;

// The connected-services test game's probe: it logs the game's connect settings as the scripts see
// them, sends analytics (a custom event, a transaction, the user's gender) and logs the answers,
// lets the player run for two seconds of real time (so that the session has foreground time to
// report; "-servicesRunSeconds <s>" sets another time) and quits. With "-servicesSeenUrl <URL>" it
// first asks that URL until the answer is "yes" (the test's stand-in service says so once it has
// the events it waits for), so that the quit never races the uploads the test checks.
public class DemoServicesProbe : MonoBehaviour
{
    const float kRunSeconds = 2.0f;

    // The stored ads settings, then what changes when a script sets them (only the iOS and Android
    // bits can change; platform 40 reads bit 8; no ad can ever show on this platform).
    static void LogAds()
    {
        Debug.Log("DemoServicesProbe: ads enabled " + QorvaAdsManager.enabled + " start " + QorvaAdsManager.initializeOnStartup +
                  " test " + QorvaAdsManager.testMode + " ios " + QorvaAdsManager.IsPlatformEnabled(8) + " android " +
                  QorvaAdsManager.IsPlatformEnabled(11) + " ids " + QorvaAdsManager.GetGameId(8) + " " + QorvaAdsManager.GetGameId(11) +
                  " can show " + QorvaAdsInternal.CanShowAds("video"));
        QorvaAdsManager.SetPlatformEnabled(7, false);
        QorvaAdsManager.SetPlatformEnabled(8, false);
        QorvaAdsManager.SetGameId(11, "1111");
        QorvaAdsManager.enabled = false;
        Debug.Log("DemoServicesProbe: ads changed: platform 7 " + QorvaAdsManager.IsPlatformEnabled(7) + " platform 8 " +
                  QorvaAdsManager.IsPlatformEnabled(8) + " platform 40 " + QorvaAdsManager.IsPlatformEnabled(40) + " android id " +
                  QorvaAdsManager.GetGameId(11) + " other id '" + QorvaAdsManager.GetGameId(2) + "' enabled " + QorvaAdsManager.enabled);
    }

    IEnumerator Start()
    {
        Debug.Log("DemoServicesProbe: test mode " + QorvaConnectSettings.testMode + " config " + QorvaConnectSettings.testConfigUrl +
                  " events " + QorvaConnectSettings.testEventUrl + " analytics " + QorvaAnalyticsSettings.enabled +
                  " crash reports " + CrashReportingSettings.enabled);
        LogAds();
        // A custom event with parameters, a transaction with a receipt and the user's gender.
        var analytics = new QorvaAnalyticsHandler();
        var custom = new CustomEventData("probe_started");
        custom.Add("coins", 12);
        custom.Add("where", "start");
        Debug.Log("DemoServicesProbe: analytics custom " + (int)analytics.SendCustomEvent(custom) + " transaction " +
                  (int)analytics.Transaction("gem_pack", 0.99, "EUR", "receipt-data", "receipt-signature") + " gender " +
                  (int)analytics.SetUserGender(Gender.Female));
        custom.Dispose();
        analytics.Dispose();
        float runSeconds = kRunSeconds;
        string[] args = Environment.GetCommandLineArgs();
        int at = Array.IndexOf(args, "-servicesRunSeconds");
        if (at >= 0 && at + 1 < args.Length)
            runSeconds = float.Parse(args[at + 1], System.Globalization.CultureInfo.InvariantCulture);
        float start = Time.realtimeSinceStartup;
        while (Time.realtimeSinceStartup - start < runSeconds)
            yield return null;

        yield return StartCoroutine(DemoServiceAsk.UntilSeen("DemoServicesProbe", "events"));
        Debug.Log("DemoServicesProbe: quitting after " + (Time.realtimeSinceStartup - start).ToString("F0") + " s");
        Application.Quit();
    }
}
