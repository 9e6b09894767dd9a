using System;
using System.Globalization;
using QorvaEngine;

// On the demo's particle system. With "-particle-frames N" it gives the game's clock a fixed frame
// rate (unless one is set already), plays the system once the rate holds, and after each of the
// next N particle updates logs the frame's delta time, the particle count (with the game object's
// name) and the first particles (their records, then their colours).
// Without the option it does nothing, so the rest of the demo runs as it always did.
public class DemoParticles : MonoBehaviour
{
    const int kRecords = 4;
    ParticleSystem m_System;
    ParticleSystem.Particle[] m_Records = new ParticleSystem.Particle[kRecords];
    int m_Frames;
    int m_Logged;
    bool m_Playing;

    static string F(float v) { return v.ToString("R", CultureInfo.InvariantCulture); }

    void Awake()
    {
        string[] args = Environment.GetCommandLineArgs();
        int at = Array.IndexOf(args, "-particle-frames");
        if (at < 0 || at + 1 >= args.Length || !int.TryParse(args[at + 1], NumberStyles.Integer, CultureInfo.InvariantCulture, out m_Frames))
            m_Frames = 0;
        if (m_Frames > 0 && Time.captureFramerate == 0)
            Time.captureFramerate = 50;
        m_System = GetComponent<ParticleSystem>();
    }

    void Update()
    {
        if (m_Frames <= 0 || m_Playing || Time.captureFramerate <= 0)
            return;
        m_System.Play();
        m_Playing = true;
        Debug.Log("DemoParticles: playing, seed " + m_System.randomSeed + ", auto seed " + m_System.useAutoRandomSeed);
    }

    // After the frame's particle update has started; reading the particles completes it.
    void LateUpdate()
    {
        if (!m_Playing || m_Logged >= m_Frames)
            return;
        ++m_Logged;
        int n = m_System.GetParticles(m_Records);
        string text = "DemoParticles: frame " + m_Logged + " dt " + F(Time.deltaTime) + " count " + m_System.particleCount + " system " +
                      gameObject.name;
        for (int i = 0; i < n; ++i)
        {
            ParticleSystem.Particle p = m_Records[i];
            text += "\nDemoParticles: particle " + i + " " + F(p.position.x) + " " + F(p.position.y) + " " + F(p.position.z) + " " +
                    F(p.velocity.x) + " " + F(p.velocity.y) + " " + F(p.velocity.z) + " " + F(p.startSize) + " " +
                    F(p.remainingLifetime) + " " + F(p.startLifetime) + " " + p.randomSeed;
            Color32 c = p.startColor;
            text += "\nDemoParticles: colour " + i + " " + c.r + " " + c.g + " " + c.b + " " + c.a;
        }
        Debug.Log(text);
    }
}
