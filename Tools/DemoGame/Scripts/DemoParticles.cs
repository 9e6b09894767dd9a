using System;
using System.Collections.Generic;
using System.Globalization;
using QorvaEngine;

// On the demo's particle system. With "-particle-frames N" it gives the game's clock a fixed frame
// rate (unless one is set already), plays the system once the rate holds, and after each of the
// next N particle updates logs the frame's delta time, the particle count (with the game object's
// name) and the first particles (their records, then their colours), and the frame's number.
// With "listenOnly" set (on a sub-emitter, which its parent plays) it only logs the system's
// collisions: per OnParticleCollision the other game object and its events' hit points. With
// "changeFrame" it changes the system's emission rate and colour over lifetime after that frame.
// Its OnParticleTrigger stops the particles that entered a trigger (velocity 0, written back) and
// logs how many entered and left.
// With "-particle-family" it builds an effect of systems at run time (a root "FamilyRoot" with the
// children "FamilySparks" and "FamilySmoke", an inactive child "FamilyInactive", and "FamilyHidden"
// below a child object without a system) and drives it through Play, Stop, Clear, IsAlive and
// Simulate with and without the children, logging every system's state after each step.
// Without the options it does nothing, so the rest of the demo runs as it always did.
public class DemoParticles : MonoBehaviour
{
    const int kRecords = 4;
    public int listenOnly;
    // After logging frame changeFrame (0: never) the emission rate and the colour over lifetime
    // (one colour) change through the module structs.
    public int changeFrame;
    public float changedRate;
    public float changedTintR, changedTintG, changedTintB, changedTintA;
    ParticleCollisionEvent[] m_Events = new ParticleCollisionEvent[64];
    List<ParticleSystem.Particle> m_Entered = new List<ParticleSystem.Particle>();
    List<ParticleSystem.Particle> m_Exited = new List<ParticleSystem.Particle>();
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
        if (Array.IndexOf(args, "-particle-family") >= 0 && listenOnly == 0)
        {
            if (Time.captureFramerate == 0)
                Time.captureFramerate = 50;
            m_Family = new Family();
        }
    }

    Family m_Family;

    // The run-time effect and its steps, one step a frame (some a few frames after the one before,
    // so that playing systems have emitted).
    class Family
    {
        readonly ParticleSystem m_Root, m_Sparks, m_Smoke, m_Inactive, m_Hidden;
        readonly ParticleSystem[] m_All;
        int m_Frame;

        static ParticleSystem Make(string name, Transform parent)
        {
            GameObject go = new GameObject(name);
            if (parent != null)
                go.transform.parent = parent;
            ParticleSystem system = go.AddComponent<ParticleSystem>();
            system.playOnAwake = false;
            system.loop = true;
            system.startLifetime = 5f;
            system.emissionRate = 50f;
            system.Stop(false);
            system.Clear(false);
            return system;
        }

        public Family()
        {
            m_Root = Make("FamilyRoot", null);
            m_Sparks = Make("FamilySparks", m_Root.transform);
            m_Smoke = Make("FamilySmoke", m_Root.transform);
            m_Inactive = Make("FamilyInactive", m_Root.transform);
            m_Inactive.gameObject.SetActive(false);
            GameObject holder = new GameObject("FamilyHolder");
            holder.transform.parent = m_Root.transform;
            m_Hidden = Make("FamilyHidden", holder.transform);
            m_All = new ParticleSystem[] { m_Root, m_Sparks, m_Smoke, m_Inactive, m_Hidden };
        }

        void Log(string step)
        {
            string text = "DemoParticleFamily: step " + step + " alive " + (m_Root.IsAlive() ? 1 : 0) + " " + (m_Root.IsAlive(false) ? 1 : 0);
            foreach (ParticleSystem s in m_All)
                text += "\nDemoParticleFamily: " + step + " " + s.gameObject.name + " playing " + (s.isPlaying ? 1 : 0) + " stopped " +
                        (s.isStopped ? 1 : 0) + " paused " + (s.isPaused ? 1 : 0) + " count " + s.particleCount + " time " + F(s.time);
            Debug.Log(text);
        }

        public void Step()
        {
            ++m_Frame;
            switch (m_Frame)
            {
            case 1: m_Root.Play(); Log("play"); break;
            case 4: Log("played"); m_Root.Stop(); Log("stop"); break;
            case 7: Log("stopping"); m_Root.Stop(true, ParticleSystemStopBehavior.StopEmittingAndClear); Log("stopclear"); break;
            case 8: m_Root.Play(false); Log("playself"); break;
            case 9: m_Root.Play(); break;
            case 12: m_Root.Clear(false); Log("clearself"); m_Root.Clear(); Log("clear"); break;
            case 15: m_Root.Stop(false, ParticleSystemStopBehavior.StopEmittingAndClear); Log("stopself"); break;
            case 16: m_Root.Pause(); Log("pause"); break;
            case 17: m_Root.Stop(true, ParticleSystemStopBehavior.StopEmittingAndClear); m_Root.Simulate(0.5f, true); Log("simulate"); break;
            case 18: m_Root.Simulate(0.25f, false); Log("simulateself"); break;
            case 19: m_Root.Simulate(0.125f); Log("simulatedefault"); break;
            }
        }
    }

    void Update()
    {
        if (m_Family != null)
        {
            m_Family.Step();
            return;
        }
        if (m_Frames <= 0 || m_Playing || Time.captureFramerate <= 0 || listenOnly != 0)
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
        text += "\nDemoParticles: clock " + m_Logged + " " + Time.frameCount;
        Debug.Log(text);
        if (changeFrame > 0 && m_Logged == changeFrame)
            ChangeModules();
    }

    void ChangeModules()
    {
        ParticleSystem.EmissionModule emission = m_System.emission;
        emission.rate = new ParticleSystem.MinMaxCurve(changedRate);
        ParticleSystem.ColorOverLifetimeModule colour = m_System.colorOverLifetime;
        colour.enabled = true;
        colour.color = new ParticleSystem.MinMaxGradient(new Color(changedTintR, changedTintG, changedTintB, changedTintA));
        ParticleSystem.MinMaxCurve rate = emission.rate;
        Color tint = colour.color.color;
        Debug.Log("DemoParticles: changed " + gameObject.name + " rate " + F(rate.constant) + " mode " + (int)rate.mode + " colour " + F(tint.r) +
                  " " + F(tint.g) + " " + F(tint.b) + " " + F(tint.a) + " enabled " + colour.enabled);
    }

    // The trigger module's callback: the particles that entered stop where they are (their velocity
    // written back as 0); the counts of those that entered and left are logged.
    void OnParticleTrigger()
    {
        if (m_Frames <= 0)
            return;
        int entered = m_System.GetTriggerParticles(ParticleSystemTriggerEventType.Enter, m_Entered);
        int exited = m_System.GetTriggerParticles(ParticleSystemTriggerEventType.Exit, m_Exited);
        if (entered + exited == 0)
            return;
        for (int i = 0; i < entered; ++i)
        {
            ParticleSystem.Particle p = m_Entered[i];
            p.velocity = Vector3.zero;
            m_Entered[i] = p;
        }
        m_System.SetTriggerParticles(ParticleSystemTriggerEventType.Enter, m_Entered);
        Debug.Log("DemoParticles: trigger " + Time.frameCount + " system " + gameObject.name + " enter " + entered + " exit " + exited);
    }

    void OnParticleCollision(GameObject other)
    {
        if (m_Frames <= 0)
            return;
        int n = m_System.GetCollisionEvents(other, m_Events);
        string text = "DemoParticles: collisions " + Time.frameCount + " system " + gameObject.name + " other " + other.name + " events " + n +
                      " of " + m_System.GetSafeCollisionEventSize();
        for (int i = 0; i < n; ++i)
        {
            ParticleCollisionEvent e = m_Events[i];
            text += "\nDemoParticles: hit " + i + " " + F(e.intersection.x) + " " + F(e.intersection.y) + " " + F(e.intersection.z) + " " +
                    F(e.normal.x) + " " + F(e.normal.y) + " " + F(e.normal.z) + " " + e.colliderComponent.name;
        }
        Debug.Log(text);
    }
}
