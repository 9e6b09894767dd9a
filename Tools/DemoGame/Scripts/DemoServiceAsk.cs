using System;
using System.Collections;
using QorvaEngine;
using QorvaEngine.Networking;

// What the services probes share: with "-servicesSeenUrl <URL>" on the command line, ask that URL
// until it answers "yes" (a bounded number of times, 50 ms of real time apart), then log the outcome.
public static class DemoServiceAsk
{
    const int kMaxAsks = 600;

    public static IEnumerator UntilSeen(string probe, string what)
    {
        string[] args = Environment.GetCommandLineArgs();
        int at = Array.IndexOf(args, "-servicesSeenUrl");
        if (at < 0 || at + 1 >= args.Length)
            yield break;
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
        Debug.Log(probe + ": the service has the " + what + ": " + seen);
    }
}
