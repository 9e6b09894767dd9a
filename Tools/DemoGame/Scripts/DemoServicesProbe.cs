using System;
using System.Collections;
using QorvaEngine;
using QorvaEngine.Connect;
using QorvaEngine.Networking;

// The connected-services test game's probe: it logs the game's connect settings as the scripts see
// them, lets the player run for two seconds of real time (so that the session has foreground time
// to report) and quits. With "-servicesSeenUrl <URL>" it first asks that URL until the answer is
// "yes" (the test's stand-in service says so once it has the events it waits for), so that the
// quit never races the uploads the test checks.
public class DemoServicesProbe : MonoBehaviour
{
    const float kRunSeconds = 2.0f;
    const int kMaxAsks = 600;

    IEnumerator Start()
    {
        Debug.Log("DemoServicesProbe: test mode " + QorvaConnectSettings.testMode + " config " + QorvaConnectSettings.testConfigUrl +
                  " events " + QorvaConnectSettings.testEventUrl + " analytics " + QorvaAnalyticsSettings.enabled +
                  " crash reports " + CrashReportingSettings.enabled);
        float start = Time.realtimeSinceStartup;
        while (Time.realtimeSinceStartup - start < kRunSeconds)
            yield return null;

        string[] args = Environment.GetCommandLineArgs();
        int at = Array.IndexOf(args, "-servicesSeenUrl");
        if (at >= 0 && at + 1 < args.Length)
        {
            bool seen = false;
            for (int i = 0; i < kMaxAsks && !seen; ++i)
            {
                QorvaWebRequest ask = QorvaWebRequest.Get(args[at + 1]);
                yield return ask.Send();
                seen = ask.downloadHandler.text == "yes";
                ask.Dispose();
                if (!seen)
                {
                    float waitStart = Time.realtimeSinceStartup;
                    while (Time.realtimeSinceStartup - waitStart < 0.05f)
                        yield return null;
                }
            }
            Debug.Log("DemoServicesProbe: the service has the events: " + seen);
        }
        Debug.Log("DemoServicesProbe: quitting after " + (Time.realtimeSinceStartup - start).ToString("F0") + " s");
        Application.Quit();
    }
}
