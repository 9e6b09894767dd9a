using System;
using System.Collections;
using QorvaEngine;

// The crash-reporting test game's probe: it throws one exception in three frames and another in
// one frame (each from its own method, so each keeps one stack trace), then with
// "-servicesSeenUrl <URL>" asks that URL until the answer is "yes" (the test's stand-in service
// says so once it has the first reports) and quits; the repeats are reported at the quit.
public class DemoCrashProbe : MonoBehaviour
{
    int m_Frame;
    bool m_Asking;

    void Update()
    {
        ++m_Frame;
        if (m_Frame <= 3)
            ThrowFirst();
        else if (m_Frame == 4)
            ThrowSecond();
        else if (!m_Asking)
        {
            m_Asking = true;
            StartCoroutine(AskThenQuit());
        }
    }

    void ThrowFirst() { throw new InvalidOperationException("crash probe: the first exception"); }

    void ThrowSecond() { throw new ArgumentException("crash probe: the second exception"); }

    IEnumerator AskThenQuit()
    {
        yield return StartCoroutine(DemoServiceAsk.UntilSeen("DemoCrashProbe", "reports"));
        Debug.Log("DemoCrashProbe: quitting");
        Application.Quit();
    }
}
