using System;
using System.Collections;
using QorvaEngine;

// Shows the engine's clock at work from a script: on its first Update it starts a coroutine that
// yields one frame and then waits a quarter of a second, and schedules an Invoke half a second
// later; FixedUpdate reports its first step. Every line carries the script's own measure of real
// time since the first Update, its own count of Update calls and the engine's game time, so a run's
// log shows the delays both as a player sees them and as the engine's clock counts them.
//
// Each frame does at least 0.05 ms of work here, as a real game's frame does: game time never
// advances by less than 0.01 ms a frame, so the empty frames of a batch run (a few microseconds
// each) would otherwise carry game time ahead of real time.
public class DemoTimer : MonoBehaviour
{
    const double kFrameWorkMs = 0.05;

    DateTime m_Start;
    DateTime m_LastUpdate;
    int m_Frame;
    int m_FixedSteps;

    void FixedUpdate()
    {
        if (++m_FixedSteps == 1)
            Report("first FixedUpdate");
    }

    void Update()
    {
        while ((DateTime.UtcNow - m_LastUpdate).TotalMilliseconds < kFrameWorkMs)
        {
        }
        m_LastUpdate = DateTime.UtcNow;
        ++m_Frame;
        if (m_Frame != 1)
            return;
        m_Start = DateTime.UtcNow;
        Report("Invoke(\"Fire\", 0.5) scheduled");
        Invoke("Fire", 0.5f);
        StartCoroutine(Timeline());
    }

    IEnumerator Timeline()
    {
        Report("coroutine started");
        yield return null;
        Report("coroutine resumed after yield null");
        yield return new WaitForSeconds(0.25f);
        Report("coroutine resumed after WaitForSeconds(0.25)");
    }

    void Fire()
    {
        Report("Invoke fired");
    }

    void Report(string what)
    {
        double ms = m_Frame == 0 ? 0.0 : (DateTime.UtcNow - m_Start).TotalMilliseconds;
        Debug.Log("DemoTimer: " + what + " at " + ms.ToString("F3", System.Globalization.CultureInfo.InvariantCulture) +
                  " ms, frame " + m_Frame + ", game time " +
                  Time.time.ToString("F4", System.Globalization.CultureInfo.InvariantCulture) + " s");
    }
}
