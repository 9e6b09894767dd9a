using System;
using System.Collections;
using QorvaEngine;
using QorvaEngine.Connect;

// The connected-services test game's probe: it logs the game's connect settings as the scripts see
// them, lets the player run for two seconds of real time (so that the session has foreground time
// to report) and quits. With "-servicesSeenUrl <URL>" it first asks that URL until the answer is
// "yes" (the test's stand-in service says so once it has the events it waits for), so that the
// quit never races the uploads the test checks.
public class DemoServicesProbe : MonoBehaviour
{
    const float kRunSeconds = 2.0f;

    IEnumerator Start()
    {
        Debug.Log("DemoServicesProbe: test mode " + QorvaConnectSettings.testMode + " config " + QorvaConnectSettings.testConfigUrl +
                  " events " + QorvaConnectSettings.testEventUrl + " analytics " + QorvaAnalyticsSettings.enabled +
                  " crash reports " + CrashReportingSettings.enabled);
        float start = Time.realtimeSinceStartup;
        while (Time.realtimeSinceStartup - start < kRunSeconds)
            yield return null;

        yield return StartCoroutine(DemoServiceAsk.UntilSeen("DemoServicesProbe", "events"));
        Debug.Log("DemoServicesProbe: quitting after " + (Time.realtimeSinceStartup - start).ToString("F0") + " s");
        Application.Quit();
    }
}
